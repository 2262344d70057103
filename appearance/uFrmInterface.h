#pragma once
// The game's look and texts: pictures, static ad, note speed and the in-game
// texts in the author's language. Reads TUser when shown and writes it only on OK.
#include <QDialog>
#include <QString>
#include <vector>

class QLabel;
class QLineEdit;
class QCheckBox;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QGridLayout;
class TUser;

class TfrmInterface : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInterface(TUser &user, QWidget *parent = nullptr);

    // The template's picture folders (with a trailing separator).
    const QString &drawablePath() const { return FdrawablePath; }
    const QString &mdrawablePath() const { return FmdrawablePath; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TPictureSetting {
        QLineEdit *edit = nullptr;
        QLabel *preview = nullptr;
        QString defaultPath;
        QString TUser::*property = nullptr;
        bool browseFromStored = false; // "..." starts in the stored picture's folder when the box is empty
        QString caption;
        // What the box showed and what TUser held when the window was shown:
        // an untouched box stores the value it started from.
        QString shownAtStart;
        QString storedAtStart;
    };

    void addPictureRow(QGridLayout *grid, int row, TPictureSetting &picture, const QString &name,
                       const QString &label, const QString &editName, const QString &previewName,
                       QSize previewSize, const QString &sizeHint);
    void refreshPreview(TPictureSetting &picture);
    void browsePicture(TPictureSetting &picture);
    QString valueToStore(const TPictureSetting &picture) const;
    void chkStaticAdClick();
    void lvInMenusSelectItem();
    void edtMenuValueChange(const QString &text);
    void btnOKClick();

    TUser &fUser;
    QString FdrawablePath;
    QString FmdrawablePath;
    std::vector<TPictureSetting> fPictures; // game icon, logo, ad bar, key up, key down

    QTabWidget *pgcInterface = nullptr;
    QCheckBox *chkStaticAd = nullptr;
    QLabel *lblAdUrl = nullptr;
    QLineEdit *edtAdUrl = nullptr;
    QSpinBox *udMoveSpeed = nullptr;
    QLineEdit *edtMoveSpeed = nullptr;
    QLineEdit *edtMenuValue = nullptr;
    QTableWidget *lvInMenus = nullptr;
};
