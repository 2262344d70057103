/*
 * Declares the publish wizard, a modal dialog walked page by page with Back and Next, and a label
 * that behaves as a link for its clickable captions. A caller sets the publisher, and optionally
 * whether ads are offered, before running the dialog, as RunBuildGame does; the pages then read
 * and store that publisher's settings through user(). Next dispatches to one step per page. While
 * a key-store tool or the build runs, the dialog is busy, tracked by fBusy with the saved focus
 * and progress count beside it.
 */
#pragma once
// The publish wizard: key store, key, package settings, build, result.
#include "uUserConfig.h"

#include <QDialog>
#include <QLabel>
#include <memory>

// Forward declarations are enough here because every widget member below is a pointer; only the
// implementation needs the full Qt headers.
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class TKeyTool;
class TPublish;

// A label that reads and acts like a link; its text stays plain, so translation
// files set it like any caption.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(const QString &text, QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    // QLabel has no click signal of its own, so a mouse release here is the only way the label can
    // raise clicked.
    void mouseReleaseEvent(QMouseEvent *event) override;
};

class TfrmPublish : public QDialog {
    Q_OBJECT
public:
    // Enumerators take the values 0 to 4 in the order the wizard walks them, so they can be
    // compared with the int that currentPage returns.
    enum Page { pgSelectKeystore, pgSelectKey, pgNewKey, pgCreateAndSign, pgSignResult };

    explicit TfrmPublish(QWidget *parent = nullptr);
    // Defined out of line because destroying the unique_ptr in fKeytool needs TKeyTool to be a
    // complete type, and this header only forward-declares it.
    ~TfrmPublish() override;

    // Not owned. Its settings (TUser) are the ones the wizard reads and stores.
    void setPublisher(TPublish *publisher);
    TPublish *publisher() const { return Fpublisher; }
    // False hides the ad check box and the ad group.
    void setAdAds(bool adAds);
    bool adAds() const { return FadAds; }

    int currentPage() const;
    // A key-store tool or the build is running.
    bool isBusy() const { return fBusy; }

public slots:
    // QDialog routes the Escape key to reject, so this override governs Escape as well as explicit
    // cancels.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    QWidget *createHeader();
    QWidget *createSelectKeystorePage();
    QWidget *createSelectKeyPage();
    QWidget *createNewKeyPage();
    QWidget *createCreateAndSignPage();
    QWidget *createSignResultPage();
    QFrame *createTipPanel(const QString &name, const QStringList &lines, QWidget *page);

    // Returns by reference, so whatever a page writes goes straight into the settings store in use
    // rather than into a copy.
    TUser &user();
    void setPage(Page page);
    void setBusy(bool busy);

    void UpdateButtons();
    void UpdateInformation();
    void ShowToolError(const QString &text);
    void showProgress(const QString &text);

    void storeChoiceClick();
    void keyToolChange();
    void edtMagazineNameChange();
    void chkShowPswdClick();
    void btnNextClick();
    void btnBackClick();
    void btnSelLocationClick();
    void btnSelNewLocationClick();
    void btnBrowseClick();
    void lblHowToBuildClick();
    void lblOpenFolderClick();
    void lblOpenMarketClick();
    void lblTestSuggestClick();

    // The steps of Next, one per page; each leaves the page to show next.
    void nextFromSelectKeystore();
    void nextFromSelectKey();
    void nextFromNewKey();
    void nextFromCreateAndSign();

    int validity() const;

    TPublish *Fpublisher = nullptr;
    // Starts true, so the ad check box and ad group show unless setAdAds(false) is called.
    bool FadAds = true;
    // Owned by the dialog and released with it.
    std::unique_ptr<TKeyTool> fKeytool;
    QString fStoreName;
    QString fStorePass;
    QString fKeyName;
    QString fKeyPass;

    TUser fOwnUser;  // only for a publisher without settings
    bool fBusy = false;
    QWidget *fFocusBeforeBusy = nullptr;
    int fProgressSteps = 0;
    QObject *fEnterPressedIn = nullptr;  // Enter acts on release only after a press here

    // Header.
    QFrame *pnlHint = nullptr;
    QLabel *imgHeader = nullptr;
    QLabel *lblCreateNewHint = nullptr;
    QLabel *imgError = nullptr;
    QLabel *lblInformation = nullptr;
    TLinkLabel *lblHowToBuild = nullptr;

    QStackedWidget *nbPublish = nullptr;

    // Page 0.
    QRadioButton *rbUseExistsStore = nullptr;
    QLabel *lblSelectKey = nullptr;
    QLineEdit *edtLocation = nullptr;
    QPushButton *btnSelLocation = nullptr;
    QLabel *lblPassword = nullptr;
    QLineEdit *edtPassword = nullptr;
    QRadioButton *rbCreateNewStore = nullptr;
    QLabel *imgKeystore = nullptr;

    // Page 1.
    QLabel *lblSelectKeyHint = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *cbbSelectKey = nullptr;
    QLabel *lblKeyPassword = nullptr;
    QLineEdit *edtKeyPassword = nullptr;

    // Page 2.
    QLabel *lblLocation = nullptr;
    QLineEdit *edtNewLocation = nullptr;
    QToolButton *btnSelNewLocation = nullptr;
    QLabel *lblNewPassword = nullptr;
    QLineEdit *edtNewPassword = nullptr;
    QCheckBox *chkShowPswd = nullptr;
    QLabel *lblNewConfirm = nullptr;
    QLineEdit *edtNewConfirm = nullptr;
    QLabel *lblValidity = nullptr;
    QLineEdit *edtVaidity = nullptr;
    QLineEdit *edtCN = nullptr;
    QLineEdit *edtOU = nullptr;
    QLineEdit *edtO = nullptr;
    QLineEdit *edtL = nullptr;
    QLineEdit *edtST = nullptr;
    QLineEdit *edtC = nullptr;

    // Page 3.
    QLabel *lblMagazineName = nullptr;
    QLineEdit *edtMagazineName = nullptr;
    QLabel *lblDestPath = nullptr;
    QLineEdit *edtDestPath = nullptr;
    QToolButton *btnBrowse = nullptr;
    QLabel *lblPackagePrefix = nullptr;
    QLineEdit *edtPackagePrefix = nullptr;
    QLabel *lblPackageName = nullptr;
    QLineEdit *edtPackageName = nullptr;
    QLabel *lblVersionCode = nullptr;
    QSpinBox *udVersionCode = nullptr;
    QLabel *lblVersionName = nullptr;
    QLineEdit *edtVersionName = nullptr;
    QCheckBox *chkEmbedAd = nullptr;
    QGroupBox *grpAdCompany = nullptr;
    QRadioButton *rbAdmob = nullptr;
    QLabel *lblAdmobPublish = nullptr;
    QLineEdit *edtAdmobPublish = nullptr;
    QLabel *imgNameTips = nullptr;
    QLabel *imgPackageTips = nullptr;
    QLabel *imgPackageNameTips = nullptr;
    QFrame *pnlNameTips = nullptr;
    QFrame *pnlPackageTips = nullptr;
    QFrame *pnlPackageNameTips = nullptr;

    // Page 4.
    QLabel *lblSuccess = nullptr;
    TLinkLabel *lblOpenFolder = nullptr;
    TLinkLabel *lblOpenMarket = nullptr;
    TLinkLabel *lblTestSuggest = nullptr;

    // Buttons and the build's progress.
    QProgressBar *pbBuild = nullptr;
    QPushButton *btnBack = nullptr;
    QPushButton *btnNext = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};
