/*
 * Builds the document-sharing window: a navigation row of tool buttons and a search field above
 * the content, with each control wired to an action of the DocShareController base. Outside a
 * webinar every navigation control is hidden but still created, so toolbar updates can always
 * reach them. The toolbar is enabled from the shared model's operator right, drawing state and
 * document position. Under a received document size, the web page is either pinned to that width
 * and centred, or set to that document width and reloaded.
 */
#include "docshare/DocShareViewController.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>

#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "ui/CommonAlert.h"

DocShareViewController::DocShareViewController(DocShareParams params)
    : DocShareController(std::move(params)) {
    auto* root = new QWidget();
    root->setObjectName(QStringLiteral("docShareView"));
    root->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    navigation_ = new QWidget(root);
    navigation_->setObjectName(QStringLiteral("docShareNavigation"));
    auto* row = new QHBoxLayout(navigation_);
    row->setContentsMargins(6, 2, 6, 2);
    // Each button gets an object name, which button() later finds it by.
    auto make = [&](const char* name, const char* text) {
        auto* b = new QToolButton(navigation_);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(text));
        row->addWidget(b);
        return b;
    };
    backButton_ = make("backButton", "\u25C0");
    nextPageButton_ = make("nextPageButton", "\u25B6");
    stopButton_ = make("stopButton", "\u2715");
    reloadButton_ = make("reloadButton", "\u21BB");
    searchField_ = new QLineEdit(navigation_);
    searchField_->setObjectName(QStringLiteral("id_docshare_tool_search"));
    row->addWidget(searchField_, 1);
    shareButton_ = make("shareButton", "Share");
    saveButton_ = make("saveButton", "Save");
    printButton_ = make("printButton", "Print");
    connect(backButton_, &QToolButton::clicked, this, [this] { onClickBack(); });
    connect(nextPageButton_, &QToolButton::clicked, this, [this] { onClickNext(); });
    connect(stopButton_, &QToolButton::clicked, this, [this] { onClickStop(); });
    connect(reloadButton_, &QToolButton::clicked, this, [this] { onClickReload(); });
    connect(shareButton_, &QToolButton::clicked, this, [this] { shareFilesOnDevice(); });
    connect(saveButton_, &QToolButton::clicked, this, [this] {
        log("[DocShare]Save button was clicked.");
        // The menu deletes itself when closed, so repeated clicks leave no menus behind.
        QMenu* menu = createFormatMenu(rootView());
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(QCursor::pos());
    });
    connect(printButton_, &QToolButton::clicked, this, [this] {
        log("[DocShare]Print button was clicked.");
        printCurrentDocument();
    });
    connect(searchField_, &QLineEdit::returnPressed, this, [this] { onActionSearchField(); });
    if (!mIsWebinar) {
        for (QWidget* w : {static_cast<QWidget*>(backButton_), static_cast<QWidget*>(nextPageButton_),
                           static_cast<QWidget*>(stopButton_), static_cast<QWidget*>(reloadButton_),
                           static_cast<QWidget*>(saveButton_), static_cast<QWidget*>(printButton_),
                           static_cast<QWidget*>(shareButton_), static_cast<QWidget*>(searchField_)})
            w->hide();
    }
    // Content is built around the navigation row before anything is loaded into it.
    buildContent(root, navigation_);
    loadContent();
}

// The web view is released before the root widget, whose deletion also removes every child
// control.
DocShareViewController::~DocShareViewController() {
    releaseWebView();
    delete rootView();
}

// Null when there is no navigation row or no tool button of that name; the search field is not a
// tool button.
QToolButton* DocShareViewController::button(const QString& name) const {
    return navigation_ ? navigation_->findChild<QToolButton*>(name) : nullptr;
}

// A viewer that joins while marks are shown asks the operator for the sizes it needs to place
// them.
void DocShareViewController::viewDidAppear() {
    if (!mDocShareData->hasOperationRight() &&
        (mDocShareData->isDrawingOn() || mDocShareData->isPointerOn()) && delegate_)
        delegate_->requestDocSize();
}

void DocShareViewController::rootDidAppear() {
    layOverlays();
    viewDidAppear();
}

void DocShareViewController::closeAction() {
    tearDown();
}

void DocShareViewController::updateToolBar() {
    // Deferred to the main queue, with this as context, so calls from other threads touch no
    // widget.
    mainQueue().async(this, [this] { updateToolBarNow(); });
}

void DocShareViewController::updateToolBarNow() {
    const bool drawing = mDocShareData->isDrawingOn();
    const bool op = mDocShareData->hasOperationRight();
    const std::int64_t index = mDocShareData->currentFileNumber();
    const std::int64_t count = mDocShareData->documents().size();
    // With index 0 of 3 documents back is off and next on; at index 2 next is off. While drawing,
    // every navigation control is disabled, even for the operator.
    backButton_->setEnabled(!drawing && op && index > 0);
    nextPageButton_->setEnabled(!drawing && op && index + 1 < count);
    stopButton_->setEnabled(!drawing && op);
    reloadButton_->setEnabled(!drawing && op);
    saveButton_->setEnabled(mIsEnabledSave);
    printButton_->setEnabled(mIsEnabledPrint);
    shareButton_->setEnabled(!drawing && op);
    setEnabledEditable(searchField_, op && !drawing);
}

QSizeF DocShareViewController::currentSharedSize() const {
    // In image mode the pixel size of a loaded image wins; otherwise the web page's size is used.
    if (mDispMode == 1 && !mContentImage.isNull()) return QSizeF(mContentImage.size());
    return webSharedSize();
}

void DocShareViewController::showErrorMessage(const QString& message, const QString& title) {
    // Alerts appear only in a webinar; an empty title is passed as none.
    if (mIsWebinar)
        CommonAlert::sharedInstance().showModalAlert(
            this, title.isEmpty() ? std::nullopt : std::optional(title), message, std::nullopt);
}

void DocShareViewController::followDocSize(const QSizeF& size) {
    // Only the web display mode follows a shared size.
    if (mDispMode != 0) return;
    QWidget* web = webPageView_->widget();
    const double viewWidth = rootView()->width();
    // A wider view pins the web widget and centres it, e.g. view 1000 and size 800 place it at
    // (1000 - 770) / 2 = 115.
    if (viewWidth > size.width()) {
        webWidthPinned_ = true;
        web->setFixedWidth(int(size.width()));
        web->move(int((viewWidth - (size.width() - 30)) / 2), web->y());
    } else {
        releaseWebViewWidth();
        // Set again after the release, so a later releaseWebViewWidth undoes the document width
        // too.
        webWidthPinned_ = true;
        webPageView_->setDocumentWidth(size.width() - 30);
        webPageView_->reloadFromOrigin();
    }
}

void DocShareViewController::releaseWebViewWidth() {
    // Does nothing unless a width was pinned, so repeated calls are harmless.
    if (!webWidthPinned_ || !webPageView_) return;
    webWidthPinned_ = false;
    QWidget* web = webPageView_->widget();
    web->setMinimumWidth(0);
    web->setMaximumWidth(QWIDGETSIZE_MAX);
    webPageView_->setDocumentWidth(0);
}

void DocShareViewController::setWindowResizable(bool resizable) {
    if (viewAction_) viewAction_->setWindowResizeBtnStatus(resizable);
}

QString DocShareViewController::pdfNamePrefix() const {
    return LocalizedString("dfMAINVIEW_MENUBTN_DOCSHARE");
}
