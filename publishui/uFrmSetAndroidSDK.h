#pragma once
// The Android SDK folder: shows at once whether the folder holds zipalign,
// and stores it in TUser on OK.
#include <QDialog>
#include <QPixmap>
#include <QString>

class QLabel;
class QLineEdit;
class TUser;

class TfrmSetAndroidSDK : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSetAndroidSDK(TUser &user, QWidget *parent = nullptr);

    // True when folder holds tools/zipalign, or build-tools/<version>/zipalign
    // as current SDKs lay it out.
    static bool IsAndroidSdkFolder(const QString &folder);
    // The page the download link opens.
    static QString DownloadAddress();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void edtAsPathChange();
    void showState(bool good);
    void btnBroswerClick();
    void btnOKClick();

    TUser &fUser;
    QPixmap ilOkNot[2]; // 0 good, 1 not good
    QLabel *lblDownloadSDK = nullptr;
    QLineEdit *edtAsPath = nullptr;
    QLabel *imgPathOK = nullptr;
};
