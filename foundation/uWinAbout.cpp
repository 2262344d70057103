/*
 * Builds the About dialog in code: a 128-pixel picture beside a column with the title, version,
 * wrapped description and web address, and one OK button below that accepts. The address label is
 * styled as a link and watched by the dialog's own event filter. That filter hands a left click to
 * Dialogs().openUrl, so installed test dialogs see the request instead of a browser.
 */
#include "uWinAbout.h"

#include "AppUtils.h"
#include "uWinDialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

TfrmAbout::TfrmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About ") + AppTitle());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto *imgAbout = new QLabel;
    imgAbout->setObjectName(QStringLiteral("imgAbout"));
    imgAbout->setFixedSize(128, 128);
    // A missing or unreadable about.png gives a null pixmap, which leaves the fixed square blank
    // instead of failing.
    imgAbout->setPixmap(QPixmap(ProgramFolder() + QStringLiteral("icons/about.png")));

    auto *lblProduct = new QLabel(AppTitle());
    lblProduct->setObjectName(QStringLiteral("lblProduct"));
    QFont productFont = lblProduct->font();
    productFont.setPixelSize(26);
    productFont.setBold(true);
    lblProduct->setFont(productFont);
    lblProduct->setStyleSheet(QStringLiteral("color: #263238;"));

    // trimmed removes any surrounding whitespace or line end the version text carries before it
    // joins the label.
    auto *lblVersion = new QLabel(QStringLiteral("Version ") + GetVersionText().trimmed());
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setStyleSheet(QStringLiteral("color: #546E7A;"));
    lblVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *lblDescription = new QLabel(
        QStringLiteral("Make a rhythm game for Android phones from your own songs: place the notes while "
                       "the music plays, choose the game's pictures and texts, and build a signed package "
                       "ready to install. No programming needed."));
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    // A fixed width gives the wrapped description a definite line length, so its height and the
    // dialog's size hint are settled.
    lblDescription->setFixedWidth(300);

    // Kept as a member, unlike the other labels, because eventFilter compares each watched object
    // against it.
    lblWebSite = new QLabel(WebAddress());
    lblWebSite->setObjectName(QStringLiteral("lblWebSite"));
    lblWebSite->setStyleSheet(QStringLiteral("QLabel { color: #1E88E5; text-decoration: underline; }"));
    lblWebSite->setCursor(Qt::PointingHandCursor);
    lblWebSite->setToolTip(QStringLiteral("Open the web page in the browser"));
    lblWebSite->installEventFilter(this);

    auto *btnOK = new QPushButton(QStringLiteral("OK"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setMinimumWidth(88);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto *text = new QVBoxLayout;
    text->setSpacing(6);
    text->addWidget(lblProduct);
    text->addWidget(lblVersion);
    text->addSpacing(8);
    text->addWidget(lblDescription);
    text->addSpacing(8);
    text->addWidget(lblWebSite, 0, Qt::AlignLeft);
    text->addStretch(1);

    auto *top = new QHBoxLayout;
    top->setSpacing(20);
    top->addWidget(imgAbout, 0, Qt::AlignTop);
    top->addLayout(text, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(20, 20, 20, 16);
    main->setSpacing(16);
    main->addLayout(top);
    main->addLayout(buttons);
    // Taken after every layout is added. Fixing the size stops the dialog from being resized.
    setFixedSize(sizeHint());
}

QString TfrmAbout::WebAddress() { return QStringLiteral("https://tunorama.org/"); }

bool TfrmAbout::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release on the address label opens the page. Returning true consumes that
    // event; every other event goes to QDialog's filter.
    if (watched == lblWebSite && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Dialogs().openUrl(QUrl(WebAddress()));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
