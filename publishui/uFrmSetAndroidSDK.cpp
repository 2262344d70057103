/*
 * Builds and runs the dialog that asks for the Android SDK folder: one tab with a tip, a download
 * link and a path row, with OK and Cancel below. Every edit of the path re-checks the folder with
 * IsAndroidSdkFolder and lets showState swap the icon and tooltip beside it. Showing the dialog
 * translates it and loads the stored path from the TUser it was given; OK writes the edited path
 * back before accepting, while Cancel closes and leaves TUser untouched.
 */
#include "uFrmSetAndroidSDK.h"

#include "AppUtils.h"
#include "uUserConfig.h"
#include "uWinDialogs.h"
#include "uWinTranslate.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

TfrmSetAndroidSDK::TfrmSetAndroidSDK(TUser &user, QWidget *parent)
    : QDialog(parent), fUser(user)
{
    setObjectName(QStringLiteral("frmSetAndroidSDK"));
    setWindowTitle(QStringLiteral("Android SDK root path"));
    // A fixed-size dialog with a title, system menu and close button but no minimise or maximise
    // buttons.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    const QString icons = ProgramFolder() + QStringLiteral("icons/");
    // Both pixmaps are rendered once at the 20 by 20 size of imgPathOK, so showState only has to
    // swap them.
    ilOkNot[0] = QIcon(icons + QStringLiteral("sdk_folder_good.svg")).pixmap(20, 20);
    ilOkNot[1] = QIcon(icons + QStringLiteral("sdk_folder_bad.svg")).pixmap(20, 20);

    auto *pgcSetAS = new QTabWidget;
    pgcSetAS->setObjectName(QStringLiteral("pgcSetAS"));
    auto *tsSetAS = new QWidget;
    tsSetAS->setObjectName(QStringLiteral("tsSetAS"));
    pgcSetAS->addTab(tsSetAS, QStringLiteral("Set android sdk root path"));

    auto *imgTips = new QLabel;
    imgTips->setObjectName(QStringLiteral("imgTips"));
    imgTips->setFixedSize(40, 40);
    imgTips->setPixmap(QIcon(icons + QStringLiteral("tip_bulb.svg")).pixmap(40, 40));
    auto *lblTips = new QLabel(QStringLiteral("If you have installed \"Android SDK\", we can do zip-align for "
                                              "your android application."));
    lblTips->setObjectName(QStringLiteral("lblTips"));
    lblTips->setWordWrap(true);

    auto *lblCanDownload = new QLabel(QStringLiteral("You can download \"Android SDK\" from "));
    lblCanDownload->setObjectName(QStringLiteral("lblCanDownload"));
    // A plain label showing the address itself, styled like a link rather than using a rich-text
    // anchor, so its click is handled through the event filter below.
    lblDownloadSDK = new QLabel(DownloadAddress());
    lblDownloadSDK->setObjectName(QStringLiteral("lblDownloadSDK"));
    lblDownloadSDK->setStyleSheet(QStringLiteral("QLabel { color: #1E88E5; text-decoration: underline; }"));
    lblDownloadSDK->setCursor(Qt::PointingHandCursor);
    lblDownloadSDK->setToolTip(QStringLiteral("Open the download page in the browser"));
    // Without this filter the label ignores clicks; eventFilter opens the address on a left-button
    // release over it.
    lblDownloadSDK->installEventFilter(this);

    auto *lblAsPath = new QLabel(QStringLiteral("Path:"));
    lblAsPath->setObjectName(QStringLiteral("lblAsPath"));
    edtAsPath = new QLineEdit;
    edtAsPath->setObjectName(QStringLiteral("edtAsPath"));
    lblAsPath->setBuddy(edtAsPath);
    auto *btnBroswer = new QPushButton(QStringLiteral("..."));
    btnBroswer->setObjectName(QStringLiteral("btnBroswer"));
    btnBroswer->setToolTip(QStringLiteral("Choose the folder"));
    btnBroswer->setFixedWidth(36);
    imgPathOK = new QLabel;
    imgPathOK->setObjectName(QStringLiteral("imgPathOK"));
    imgPathOK->setFixedSize(20, 20);

    auto *page = new QVBoxLayout(tsSetAS);
    page->setContentsMargins(16, 16, 16, 16);
    page->setSpacing(14);
    auto *tipRow = new QHBoxLayout;
    tipRow->setSpacing(12);
    tipRow->addWidget(imgTips, 0, Qt::AlignTop);
    auto *tipText = new QVBoxLayout;
    tipText->setSpacing(6);
    tipText->addWidget(lblTips);
    auto *downloadRow = new QHBoxLayout;
    downloadRow->setSpacing(0);
    downloadRow->addWidget(lblCanDownload);
    downloadRow->addWidget(lblDownloadSDK);
    downloadRow->addStretch(1);
    tipText->addLayout(downloadRow);
    tipRow->addLayout(tipText, 1);
    page->addLayout(tipRow);
    page->addStretch(1);
    auto *pathRow = new QHBoxLayout;
    pathRow->setSpacing(8);
    pathRow->addWidget(lblAsPath);
    pathRow->addWidget(edtAsPath, 1);
    pathRow->addWidget(btnBroswer);
    pathRow->addWidget(imgPathOK);
    page->addLayout(pathRow);
    page->addStretch(1);

    auto *btnOK = new QPushButton(QStringLiteral("OK"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // As the default button, OK is triggered by Enter in the path edit.
    btnOK->setDefault(true);
    btnOK->setMinimumWidth(88);
    auto *btnCancel = new QPushButton(QStringLiteral("Cancel"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setMinimumWidth(88);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(12, 12, 12, 12);
    main->setSpacing(12);
    main->addWidget(pgcSetAS, 1);
    main->addLayout(buttons);

    connect(edtAsPath, &QLineEdit::textChanged, this, &TfrmSetAndroidSDK::edtAsPathChange);
    connect(btnBroswer, &QPushButton::clicked, this, &TfrmSetAndroidSDK::btnBroswerClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmSetAndroidSDK::btnOKClick);
    // Cancel goes straight to reject, so fUser.androidSdk keeps its old value.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Starts with the not-good icon so imgPathOK is never blank before showEvent loads and checks
    // the stored path.
    showState(false);
    // At least 571 by 288, larger if the layout asks for more, and fixed so the window cannot be
    // resized.
    setFixedSize(sizeHint().expandedTo(QSize(571, 288)));
}

bool TfrmSetAndroidSDK::IsAndroidSdkFolder(const QString &folder)
{
    // An empty path is rejected outright, so an empty edit shows the not-good icon instead of
    // probing relative to the working directory.
    if (folder.isEmpty())
        return false;
    const QString root = AddTrailingBackslash(folder);
    // isFile is false both when the name is missing and when it is a folder, so only an actual
    // zipalign file counts.
    if (QFileInfo(root + QStringLiteral("tools/zipalign")).isFile())
        return true;
    const QDir buildTools(root + QStringLiteral("build-tools"));
    // Each version folder under build-tools is tried in turn; for example, a folder with
    // build-tools/x/zipalign but no tools/zipalign fails the first test and passes here. A missing
    // build-tools folder gives an empty list and so false.
    for (const QString &version : buildTools.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFileInfo(buildTools.filePath(version) + QStringLiteral("/zipalign")).isFile())
            return true;
    }
    return false;
}

QString TfrmSetAndroidSDK::DownloadAddress()
{
    return QStringLiteral("https://developer.android.com/studio");
}

void TfrmSetAndroidSDK::showEvent(QShowEvent *event)
{
    // Translated on every show, before the path is loaded, so the tooltip text set by showState is
    // whatever the translation leaves.
    TranslateWindow(this, QStringLiteral("uFrmSetAndroidSDK"));
    edtAsPath->setText(fUser.androidSdk);
    // setText emits textChanged only when the text differs, so without this call a stored path
    // equal to the current text would leave the icon from an earlier check.
    edtAsPathChange(); // also when the text did not change
    QDialog::showEvent(event);
}

bool TfrmSetAndroidSDK::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release on the link label is handled; every other event and watched
    // object falls through to QDialog.
    if (watched == lblDownloadSDK && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Dialogs().openUrl(QUrl(DownloadAddress()));
        // Returning true consumes the release so nothing else acts on it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmSetAndroidSDK::edtAsPathChange() { showState(IsAndroidSdkFolder(edtAsPath->text())); }

void TfrmSetAndroidSDK::showState(bool good)
{
    imgPathOK->setPixmap(ilOkNot[good ? 0 : 1]);
    imgPathOK->setToolTip(good ? QStringLiteral("This folder holds zipalign.")
                               : QStringLiteral("zipalign was not found in this folder."));
}

void TfrmSetAndroidSDK::btnBroswerClick()
{
    const QString folder = BrowseForFolder(this, QStringLiteral("select android sdk path"));
    // An empty result from the folder chooser leaves the edit as it was.
    if (!folder.isEmpty())
        edtAsPath->setText(AddTrailingBackslash(folder));
}

void TfrmSetAndroidSDK::btnOKClick()
{
    const QString text = edtAsPath->text();
    // Empty or whitespace-only text stores an empty string, which IsAndroidSdkFolder rejects;
    // other text is stored untrimmed with a trailing separator added, for example "C:\sdk" becomes
    // "C:\sdk\".
    fUser.androidSdk = text.trimmed().isEmpty() ? QString() : AddTrailingBackslash(text);
    accept();
}
