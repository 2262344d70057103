#pragma once
// The About box: the product, its version, what it does and its web page.
#include <QDialog>
#include <QString>

class QLabel;

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *parent = nullptr);

    // The product's web page, opened from the About box.
    static QString WebAddress();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *lblWebSite = nullptr;
};
