/*
 * Drives the document-sharing window. It builds a web page view, a page-picture view with its tool
 * bar, and a footer of drawing tools inside one root widget, then switches between the web view
 * (display mode 0) and the picture view (mode 1). buildContent must run before loadContent, which
 * fills the widgets from mDocShareData and creates the notificator dispatcher last; the overlay
 * and scroll-following handlers that check mNotificator stay idle until then. The operator's own
 * actions are written into the shared data and reported to delegate_, while the notificator
 * callbacks apply the shared document, page, scroll point, size and zoom to this window. Page
 * files come through mFileDownloader, whose finishDownload passes them to setImageItem.
 */
#include "docshare/DocShareController.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "docshare/DSImageScale.h"
#include "docshare/DSNotificator.h"
#include "docshare/DSTextPage.h"
#include "docshare/WebEnginePageView.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/MainBundle.h"
#include "services/LogFileManager.h"
#include "services/QuorixUtils.h"

namespace {

// These are the object names of the image tool bar's widgets; onClickImageToolItem tells its
// buttons apart by them, and imageToolButton finds a button by them.
const QString kIdSearch = QStringLiteral("id_docshare_tool_search");
const QString kIdPage = QStringLiteral("id_docshare_image_tool_page");
const QString kIdZoom = QStringLiteral("id_docshare_image_tool_zoom_scale");
const QString kIdPrevious = QStringLiteral("id_docshare_image_tool_previous");
const QString kIdNext = QStringLiteral("id_docshare_image_tool_next");
const QString kIdZoomOut = QStringLiteral("id_docshare_image_tool_zoom_out");
const QString kIdZoomIn = QStringLiteral("id_docshare_image_tool_zoom_in");
const QString kIdAdjustWidth = QStringLiteral("id_docshare_image_tool_adjust_width");
const QString kIdFitWindow = QStringLiteral("id_docshare_image_tool_fit_window");
const QString kIdDownload = QStringLiteral("id_docshare_image_tool_download");

QString normaliseUrl(const QString& url) {
    QString out = url;
    if (!out.startsWith(QStringLiteral("http://")) && !out.startsWith(QStringLiteral("https://")))
        out.prepend(QStringLiteral("http://"));
    return out.trimmed();
}

void setButtonImage(QToolButton* button, const QString& image) {
    // The image name is kept as a property even when no PNG of that name is in the bundle; in that
    // case the icon stays as it was.
    button->setProperty("imageName", image);
    if (const auto path = MainBundle::pathForResource(image, QStringLiteral("png")))
        button->setIcon(QIcon(*path));
}

// Forwards the focus-in of the page and zoom fields as the beginning of their editing.
class FieldFocusFilter : public QObject {
public:
    // The filter is a child of the field, so it is destroyed with the field. It returns false, so
    // the field still gets its focus event.
    FieldFocusFilter(DocShareController* owner, QLineEdit* field)
        : QObject(field), owner_(owner), field_(field) {
        field->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == field_ && event->type() == QEvent::FocusIn) owner_->controlTextDidBeginEditing(field_);
        return false;
    }

private:
    DocShareController* owner_;
    QLineEdit* field_;
};

// Hands the show, move and resize events of a widget to a function; consumes none.
class WidgetEventFollower : public QObject {
public:
    // The follower is a child of the watched widget, so it lives exactly as long as that widget.
    WidgetEventFollower(QWidget* watched, std::function<void(QEvent::Type)> onEvent)
        : QObject(watched), onEvent_(std::move(onEvent)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show || type == QEvent::Resize || type == QEvent::Move) onEvent_(type);
        return false;
    }

private:
    std::function<void(QEvent::Type)> onEvent_;
};

}  // namespace

DocShareController::DocShareController(DocShareParams params)
    : delegate_(params.delegate),
      mDefaultWindowRect(params.rect),
      mLoginUrlStr(params.loginUrl),
      mDefaultUrl(params.defaultUrl),
      mHostUrl(params.hostUrl),
      mRoomCategory(params.roomCategory),
      mDocShareData(params.dsData),
      mMaxUploadSize(std::int64_t(params.maxUploadSize) * 1048576),
      mIsEnabledSave(params.isEnabledSave),
      mIsEnabledPrint(params.isEnabledPrint),
      mIsWebinar(params.isWebinar),
      makeWebPageView_(std::move(params.makeWebPageView)),
      notificatorSource_(params.notificator ? params.notificator : &DSNotificator::sharedNotificator()),
      mFileDownloader(std::make_unique<DSFileDownloader>()),
      self_(std::make_shared<DocShareController*>(this)) {
    // A caller that passes no factory gets web-engine page views.
    if (!makeWebPageView_) makeWebPageView_ = WebEnginePageView::factory();
    mFileDownloader->setDelegate(this);
}

DocShareController::~DocShareController() {
    *self_ = nullptr;
    tearDown();
    // The downloader's delegate is cleared last, after tearDown has cancelled its transfer.
    mFileDownloader->setDelegate(nullptr);
}

void DocShareController::log(const char* line) const {
    // Every line of this controller is written at level 2.
    LogFileManager::write(QString::fromLatin1(line), 2, false);
}

// ---- Building ----

void DocShareController::buildContent(QWidget* root, QWidget* navigation) {
    // The root's vertical layout holds, from top to bottom: the optional navigation bar, the web
    // view, the image tool bar, the page-picture area and the footer. The web view and the picture
    // area both have stretch 1, and changeDispMode shows one and hides the other.
    root_ = root;
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (navigation) layout->addWidget(navigation);

    webPageView_ = makeWebPageView_();
    QWidget* web = webPageView_->widget();
    web->setObjectName(QStringLiteral("webPageView"));
    layout->addWidget(web, 1);

    // The image tool bar.
    imageToolBar_ = new QWidget(root);
    imageToolBar_->setObjectName(QStringLiteral("imageToolBar"));
    auto* bar = new QHBoxLayout(imageToolBar_);
    bar->setContentsMargins(6, 2, 6, 2);
    auto makeButton = [this](QWidget* parent, const QString& id, const QString& text) {
        auto* b = new QToolButton(parent);
        b->setObjectName(id);
        b->setText(text);
        b->setAutoRaise(true);
        // Every image tool button reports its own object name, which onClickImageToolItem uses to
        // choose the action.
        connect(b, &QToolButton::clicked, this, [this, id] { onClickImageToolItem(id); });
        return b;
    };
    previousButton_ = makeButton(imageToolBar_, kIdPrevious, QStringLiteral("\u25C0"));
    nextButton_ = makeButton(imageToolBar_, kIdNext, QStringLiteral("\u25B6"));
    currentPageText_ = new QLineEdit(imageToolBar_);
    currentPageText_->setObjectName(kIdPage);
    currentPageText_->setFixedWidth(48);
    currentPageText_->setAlignment(Qt::AlignRight);
    totalPageText_ = new QLabel(imageToolBar_);
    totalPageText_->setObjectName(QStringLiteral("totalPageText"));
    zoomOutButton_ = makeButton(imageToolBar_, kIdZoomOut, QStringLiteral("\u2212"));
    zoomInButton_ = makeButton(imageToolBar_, kIdZoomIn, QStringLiteral("+"));
    scaleText_ = new QLineEdit(imageToolBar_);
    scaleText_->setObjectName(kIdZoom);
    scaleText_->setFixedWidth(64);
    scaleText_->setAlignment(Qt::AlignRight);
    adjustWidthButton_ = makeButton(imageToolBar_, kIdAdjustWidth, QStringLiteral("\u2194"));
    fitWindowButton_ = makeButton(imageToolBar_, kIdFitWindow, QStringLiteral("\u2922"));
    downloadButton_ = makeButton(imageToolBar_, kIdDownload, QStringLiteral("PDF"));
    bar->addWidget(previousButton_);
    bar->addWidget(nextButton_);
    bar->addWidget(currentPageText_);
    bar->addWidget(totalPageText_);
    bar->addWidget(zoomOutButton_);
    bar->addWidget(zoomInButton_);
    bar->addWidget(scaleText_);
    bar->addWidget(adjustWidthButton_);
    bar->addWidget(fitWindowButton_);
    bar->addStretch(1);
    bar->addWidget(downloadButton_);
    layout->addWidget(imageToolBar_);
    // Both fields record the text at focus-in as the value to restore, check each keystroke, and
    // apply the value when editing ends.
    for (QLineEdit* field : {currentPageText_.data(), scaleText_.data()}) {
        new FieldFocusFilter(this, field);
        connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
        // Return and the loss of focus both end an editing; only the first counts.
        connect(field, &QLineEdit::editingFinished, this, [this, field] {
            // controlTextDidEndEditing clears the recorded text. The editingFinished that follows
            // when the field loses focus therefore finds nothing recorded and is ignored.
            if (field == scaleText_ ? bool(srcScaleText) : bool(srcPageText)) controlTextDidEndEditing(field);
        });
    }

    // The page-image area and its scroll area.
    fileImageView_ = new DSImageView(root);
    fileImageView_->setObjectName(QStringLiteral("fileImageView"));
    auto* area = new QVBoxLayout(fileImageView_);
    area->setContentsMargins(0, 0, 0, 0);
    scrollArea_ = new QScrollArea(fileImageView_);
    scrollArea_->setObjectName(QStringLiteral("scrollArea"));
    // The picture keeps the size that applyPictureSize gives it, so the scroll area scrolls it
    // instead of stretching it.
    scrollArea_->setWidgetResizable(false);
    scrollArea_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    area->addWidget(scrollArea_);
    layout->addWidget(fileImageView_, 1);
    mImageView = new FlipImageView();
    mImageView->setObjectName(QStringLiteral("imageView"));
    scrollArea_->setWidget(mImageView);
    // User scrolling of the picture goes to didChangeScrollViewBounds, which shares it when this
    // window is the operator's.
    connect(scrollArea_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { didChangeScrollViewBounds(); });
    connect(scrollArea_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { didChangeScrollViewBounds(); });
    fileImageView_->setResizeHandler([this] { didResizeImageArea(); });
    // The overlays over a web page sit beside the web view and take its frame.
    new WidgetEventFollower(web, [this](QEvent::Type) {
        if (mNotificator) layOverlays();
    });
    new WidgetEventFollower(root, [this](QEvent::Type type) {
        if (type == QEvent::Show && mNotificator) rootDidAppear();
    });

    // The footer: the drawing tools.
    footer_ = new QWidget(root);
    footer_->setObjectName(QStringLiteral("footer"));
    auto* foot = new QHBoxLayout(footer_);
    foot->setContentsMargins(6, 2, 6, 2);
    auto makeFooter = [&](const char* id, const char* text) {
        auto* b = new QToolButton(footer_);
        b->setObjectName(QString::fromLatin1(id));
        b->setText(QString::fromUtf8(text));
        b->setAutoRaise(true);
        foot->addWidget(b);
        return b;
    };
    // The footer buttons get only their names and labels here; connectDrawTools wires them, and
    // footerButton finds them by these names.
    penButton_ = makeFooter("id_docshare_draw_tool_pen", "Pen");
    penWidthButton_ = makeFooter("id_docshare_draw_tool_pen_width", "\u2261");
    penColorButton_ = makeFooter("id_docshare_draw_tool_pen_color", "\u25A0");
    drawClearButton_ = makeFooter("id_docshare_draw_tool_clear", "Clear");
    eraserButton_ = makeFooter("id_docshare_draw_tool_eraser", "Eraser");
    eraserWidthButton_ = makeFooter("id_docshare_draw_tool_eraser_width", "\u2261");
    foot->addStretch(1);
    pointerButton_ = makeFooter("id_docshare_draw_tool_pointer", "Pointer");
    pointerButton_->setCheckable(true);
    drawButton_ = makeFooter("id_docshare_draw_tool_draw", "Draw");
    drawButton_->setCheckable(true);
    forceDisplayButton_ = makeFooter("id_docshare_draw_tool_force_display", "Force display");
    layout->addWidget(footer_);
    connectDrawTools();
}

void DocShareController::loadContent() {
    webPageView_->setDelegate(this);
    // Without drawing or pointer mode the picture fits the width (mode 1). With either mode on, it
    // keeps a fixed scale (mode 0), so the shared zoom range can be applied.
    fileImageView_->setDispMode(!mDocShareData->isDrawingOn() && !mDocShareData->isPointerOn() ? 1 : 0);
    fileImageView_->hide();
    setImageviewToolbarBtnHidden(true);
    // The zoom shown starts from the shared zoom range.
    scaleRange_ = int(mDocShareData->zoomRange());

    searchField_->setText(mDefaultUrl);
    searchField_->clearFocus();
    setFooterTool();

    // With no current document, the default page is opened and recorded only if this window has
    // the operation right. The operator always restarts on the recorded default page. A follower
    // shows the current document: a type 1 document as a downloaded page picture, any other as a
    // web page.
    const DSDocumentRef current = mDocShareData->getCurrentDocument();
    if (!current) {
        loadWebPage(true, mDefaultUrl, mDocShareData->hasOperationRight());
    } else if (mDocShareData->hasOperationRight()) {
        loadWebPage(true, mDefaultUrl, true);
    } else {
        changeDispMode(current->type() == 1 ? 1 : 0);
        if (current->type() == 1) {
            mFileDownloader->downloadImage(current, int(mDocShareData->currentPageNumber()));
            setImageOperationTool();
        } else {
            webPageView_->load(current->documentUrl());
            if (!isViewTwin()) searchField_->setText(current->documentUrl());
        }
    }
    // The dispatcher is created only after the views are filled, so no notification reaches a
    // window that is still half built.
    mNotificator = std::make_unique<DSNotificatorDispatcher>(notificatorSource_);
    mNotificator->setDelegate(this);
    // The modes may have been switched on before this window existed.
    layOverlays();
}

void DocShareController::releaseWebView() {
    // tearDown runs first, so the view is stopped and its delegate is cleared before the view is
    // released.
    tearDown();
    webPageView_.reset();
}

void DocShareController::tearDown() {
    // webPageView_ is null after releaseWebView, so the destructor's second tearDown skips this
    // step.
    if (webPageView_) {
        webPageView_->stopLoading();
        webPageView_->setDelegate(nullptr);
    }
    removeMouseMoveMonitor();
    closeColorPanel();
    pdfDownloader_.cancel();
    // The dispatcher's delegate is cleared before it is destroyed, so it cannot call back into
    // this controller while it goes.
    if (mNotificator) {
        mNotificator->setDelegate(nullptr);
        mNotificator.reset();
    }
    mFileDownloader->cancel();
    deleteProgressIndicatorWindow();
}

void DocShareController::startDocShare() {
    loadWebPage(true, mDefaultUrl, mDocShareData->hasOperationRight());
}

// ---- Display: web pages and the document list ----

void DocShareController::changeDispMode(long mode) {
    // Mode 0 shows the web view and mode 1 shows the page picture with its tool bar; any other
    // value is only recorded. Entering mode 1 empties the address field, since a page picture has
    // no address to show.
    if (mode == 0) {
        webPageView_->widget()->show();
        fileImageView_->hide();
        setImageviewToolbarBtnHidden(true);
    } else if (mode == 1) {
        webPageView_->widget()->hide();
        fileImageView_->show();
        setImageviewToolbarBtnHidden(false);
        searchField_->setText(QString());
        searchField_->clearFocus();
    }
    mDispMode = mode;
    if (mNotificator) layOverlays();
}

bool DocShareController::isUploadedDocumentUrl(const QString& url) const {
    // An empty login URL would match every address, so it means that no address counts as
    // uploaded.
    if (mLoginUrlStr.isEmpty()) return false;
    // Both forms are accepted, with and without a slash after the login URL.
    return url.contains(mLoginUrlStr + QStringLiteral("uploader/files/")) ||
           url.contains(mLoginUrlStr + QStringLiteral("/uploader/files/"));
}

QSizeF DocShareController::webSharedSize() const {
    const QSizeF doc = webPageView_->documentSize();
    // The shared width is the document width plus 20; the height is the document's own.
    return QSizeF(doc.width() + 20, doc.height());
}

void DocShareController::loadWebPage(bool load, const QString& url, bool isSave) {
    // The uploaded test uses the address as given, before normaliseUrl adds a scheme.
    const bool uploaded = isUploadedDocumentUrl(url);
    const QString address = normaliseUrl(url);
    if (isSave) {
        auto document = std::make_shared<DSDocument>(address);
        const DSDocumentRef latest = mDocShareData->getLatestDocument();
        // Opening the default page again, when the latest document already is that page, adds no
        // duplicate document. The current file number then points at the existing last entry.
        const bool startPageAgain = latest && latest->documentUrl() == mDefaultUrl && address == mDefaultUrl;
        if (!startPageAgain) mDocShareData->addDocument(document);
        mDocShareData->setCurrentFileNumber(std::int64_t(mDocShareData->documents().size()) - 1);
        mDocShareData->setSharedSize(currentSharedSize());
        // A page number of -1 tells the delegate that the document is a web page and not a page
        // picture.
        if (delegate_) delegate_->updateDocument(address, -1);
    }
    if (!address.endsWith(QStringLiteral("about:blank"))) {
        // With load false the web view is already navigating on its own (see
        // decidePolicyForNavigation), so only the record and the address field are updated.
        if (load) {
            webPageView_->load(address);
            if (mDispMode == 1) changeDispMode(0);
        }
        // Uploaded files are shown with an empty address field instead of their server path.
        searchField_->setText(uploaded ? QString() : address);
    }
    if (mDispMode == 1) changeDispMode(0);
    updateToolBar();
}

void DocShareController::onActionSearchField() {
    log("[DocShare]Share the entered URL.");
    // Nothing is shared without a search field, without the operation right, or while drawing is
    // on.
    if (!searchField_ || !mDocShareData->hasOperationRight() || mDocShareData->isDrawingOn()) return;
    const QString typed = searchField_->text();
    QNetworkRequest request{QUrl(typed)};
    request.setHeader(QNetworkRequest::UserAgentHeader, QuorixUtils::GetAppUserAgent());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain; charset=utf-8"));
    // The typed text is posted as plain UTF-8 to the typed address itself, which tests whether
    // that address answers.
    QNetworkReply* reply = network_.post(request, typed.toUtf8());
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // Any answer of the server counts, whatever its status; only no answer is a failure.
        const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        const QString error = reply->errorString();
        mainQueue().async(this, [this, answered, error] {
            if (answered) {
                // The address is read from the field again when the answer arrives, so whatever
                // the field holds by then is what gets loaded.
                loadWebPage(true, searchField_->text(), true);
            } else {
                showErrorMessage(error);
            }
        });
    });
}

void DocShareController::loadDocument() {
    const DSDocumentRef document = mDocShareData->getCurrentDocument();
    if (!document) return;
    // Type 1 documents are page pictures and type 0 are web pages; any other type leaves the
    // display as it is.
    if (document->type() == 1) {
        if (mDispMode == 0) changeDispMode(1);
        fileImageView_->setDispMode(1);
        // The picture shown is the shared current page, counted from 0.
        mFileDownloader->downloadImage(document, int(mDocShareData->currentPageNumber()));
        setImageOperationTool();
        if (delegate_) delegate_->updateDocument(document->documentUrl(), mDocShareData->currentPageNumber());
        if (!isViewTwin()) updateToolBar();
    } else if (document->type() == 0) {
        if (mDispMode == 1) changeDispMode(0);
        webPageView_->load(document->documentUrl());
        if (!isViewTwin()) searchField_->setText(document->documentUrl());
        if (delegate_) delegate_->updateDocument(document->documentUrl(), -1);
        updateToolBar();
    }
}

void DocShareController::onClickBack() {
    log("[DocShare]Back button was clicked.");
    const std::int64_t index = mDocShareData->currentFileNumber();
    // At the first document there is nothing further back. Moving to another document always
    // starts at its first page.
    if (index <= 0) return;
    mDocShareData->setCurrentFileNumber(index - 1);
    mDocShareData->setCurrentPageNumber(0);
    loadDocument();
}

void DocShareController::onClickNext() {
    log("[DocShare]Forward button was clicked.");
    const std::int64_t index = mDocShareData->currentFileNumber();
    // At the last document there is nothing further forward.
    if (index + 1 >= std::int64_t(mDocShareData->documents().size())) return;
    mDocShareData->setCurrentFileNumber(index + 1);
    mDocShareData->setCurrentPageNumber(0);
    loadDocument();
}

void DocShareController::onClickStop() {
    log("[DocShare]Stop button was clicked.");
    // The delegate is told first, so the stop is shared as well as applied here.
    if (delegate_) delegate_->stopLoading();
    webPageView_->stopLoading();
}

void DocShareController::onClickReload() {
    log("[DocShare]Reload button was clicked.");
    if (delegate_) delegate_->reloadPage();
    webPageView_->reload();
}

bool DocShareController::decidePolicyForNavigation(const QUrl& url, bool isLinkClick, bool frameHasRequest) {
    // Requests that do not come from a frame request are always allowed, and so are navigations
    // that are not link clicks.
    if (!frameHasRequest) return true;
    if (!isLinkClick) return true;
    if (!mDocShareData->hasOperationRight()) return false;  // followers stay on the shared page
    // An operator's link click is recorded and shared, but not loaded again: the view goes on with
    // the navigation that returning true allows.
    loadWebPage(false, url.toString(), true);
    updateToolBar();
    return true;
}

void DocShareController::decidePolicyForNewWindow(const QUrl& url, bool isLinkClick) {
    // Only a link click that asks for a new window opens; it goes to the system's browser and not
    // into this view.
    if (isLinkClick) QDesktopServices::openUrl(url);
}

void DocShareController::didFinishLoad(bool) {
    // A page loaded while the pointer is on and drawing is off takes the shared scroll point. In
    // the twin view, the operator also shares the page's document size.
    if (!mDocShareData->isDrawingOn() && mDocShareData->isPointerOn()) {
        webPageView_->scrollToPoint(mDocShareData->scrollPoint());
        if (isViewTwin() && mDocShareData->hasOperationRight()) {
            mDocShareData->setSharedSize(webSharedSize());
            if (delegate_) delegate_->changeDocSize(mDocShareData->sharedSize());
        }
    }
    // The page loaded may be another one or of another size.
    if (mNotificator) layOverlays();
}

// ---- Page pictures and zoom ----

void DocShareController::setImageItem(const DSDocumentRef& document, std::int64_t scale) {
    if (!document) return;
    const auto path = document->filePath();
    if (!path) return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) return;
    // The file is read whole so the same bytes can be tried first as a picture and then as text.
    const QByteArray data = file.readAll();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Data that no picture format recognises (a server's error page, say)
    // makes no page: the previous one stays.
    if (!reader.canRead()) return;
    QImage picture = reader.read();
    if (picture.isNull() || picture.width() == 0 || picture.height() == 0) {
        // A picture that gives no pixels (it declares no size): its data is
        // shown as text, when it is Shift_JIS text.
        const auto text = DSTextPage::decodeShiftJis(data);
        if (!text) return;
        // The text is laid out at the current width of the picture area, so it wraps to fit.
        picture = DSTextPage::render(*text, fileImageView_->width());
        if (picture.isNull()) return;
    }
    mContentImage = picture;
    mImageView->setImage(mContentImage, mContentImage.size());
    // The flag stays set only until the event loop turns once more, so scroll changes caused by
    // the new picture are not taken for the user's.
    mIsResizedImageView = true;
    QTimer::singleShot(0, this, [this] { mIsResizedImageView = false; });

    const auto info = document->documentInfo();
    // A missing info map or a non-numeric "pagecnt" gives 0 pages, which disables both page
    // buttons.
    mTotalPageCount = info ? info->value(QStringLiteral("pagecnt")).toString().toInt() : 0;
    setImageOperationTool();
    // In width or window fit the size is recomputed for the new picture; at a fixed scale the
    // given percent is applied.
    if (fileImageView_->dispMode() != 0) {
        changeImageDispMode(fileImageView_->dispMode());
    } else {
        setImageScale(scale);
    }
    // A new page starts at its top left. A follower in drawing or pointer mode, outside the twin
    // view, then goes to the operator's scroll point.
    scrollPictureTo(QPointF(0, 0));
    if (!isViewTwin() && !mDocShareData->hasOperationRight() &&
        (mDocShareData->isDrawingOn() || mDocShareData->isPointerOn()))
        scrollPictureTo(mDocShareData->scrollPoint());
    if (mNotificator) layOverlays();
}

void DocShareController::applyPictureSize(QSizeF size) {
    mIsResizedImageView = true;
    mImageView->setDisplaySize(size);
    // Scroll changes that follow from this resize are not the user's.
    QTimer::singleShot(0, this, [this] { mIsResizedImageView = false; });
}

void DocShareController::reportZoomIfOperator() {
    if (!mDocShareData->hasOperationRight()) return;
    if (!mDocShareData->isPointerOn() && !mDocShareData->isDrawingOn()) return;
    // Only the operator, and only while the pointer or drawing is on, writes and shares the zoom
    // range, because only then do followers follow it.
    mDocShareData->setZoomRange(scaleRange_);
    if (delegate_) delegate_->changeZoomRange(mDocShareData->zoomRange());
}

void DocShareController::setImageScale(std::int64_t percent) {
    // Setting a percent always leaves both fit modes for the fixed scale, mode 0.
    fileImageView_->setDispMode(0);
    scaleText_->setText(QStringLiteral("%1%").arg(percent));
    scaleRange_ = int(percent);
    if (!mContentImage.isNull())
        applyPictureSize(DSImageScale::scaledSizeForPercent(mContentImage.size(), percent));
    if (mNotificator) layOverlays();
    // The current scroll values are set again after the resize, so the scroll bars keep them
    // within the picture's new range.
    scrollPictureTo(pictureOrigin());
    reportZoomIfOperator();
}

void DocShareController::changeImageDispMode(long mode) {
    fileImageView_->setDispMode(mode);
    adjustImageSize();
    setImageOperationTool();
}

void DocShareController::adjustImageSize() {
    // At a fixed scale, or without a picture, there is nothing to fit.
    if (fileImageView_->dispMode() == 0 || mContentImage.isNull()) return;
    const QScrollBar* vertical = scrollArea_->verticalScrollBar();
    const QScrollBar* horizontal = scrollArea_->horizontalScrollBar();
    // The fit ratio is computed with the thickness of each scroll bar passed in, so the picture
    // can fit beside the bars.
    const double ratio = DSImageScale::fitRatio(QSizeF(fileImageView_->size()), vertical->sizeHint().width(),
                                                horizontal->sizeHint().height(), mContentImage.size(),
                                                fileImageView_->dispMode());
    applyPictureSize(DSImageScale::scaledSize(mContentImage.size(), ratio));
    // The small addition keeps a ratio that should be whole from falling just short: 0.75 computed
    // as 0.7499999999 gives 75% and not 74%.
    scaleRange_ = int(std::floor(ratio * 100.0 + 1e-9));
    scaleText_->setText(QStringLiteral("%1%").arg(scaleRange_));
    if (mNotificator) layOverlays();
    scrollPictureTo(pictureOrigin());
    reportZoomIfOperator();
}

void DocShareController::setCurrentPageNumber(std::int64_t page) {
    // Pages exist only for the picture display, mode 1. Outside it the call changes nothing.
    if (mDispMode != 1) return;
    mDocShareData->setCurrentPageNumber(page);
    // Outside the twin view the new page is shared here. Callers in the twin view share it
    // themselves after updating the tools.
    if (!isViewTwin() && delegate_) delegate_->changePageInfo(mDocShareData->currentPageNumber());
    setImageOperationTool();
    if (const DSDocumentRef document = mDocShareData->getCurrentDocument())
        mFileDownloader->downloadImage(document, int(page));
}

void DocShareController::onClickImageToolItem(const QString& id) {
    const std::int64_t page = mDocShareData->currentPageNumber();
    if (id == kIdPrevious) {
        log("[DocShare]Page operation: Previous page button was clicked.");
        if (page > 0) {
            setCurrentPageNumber(page - 1);
            if (isViewTwin()) {
                setImageOperationTool();
                if (delegate_) delegate_->changePageInfo(mDocShareData->currentPageNumber());
            }
        }
    } else if (id == kIdNext) {
        log("[DocShare]Page operation: Following page button was clicked.");
        if (page < mTotalPageCount - 1) {
            setCurrentPageNumber(page + 1);
            if (isViewTwin()) {
                setImageOperationTool();
                if (delegate_) delegate_->changePageInfo(mDocShareData->currentPageNumber());
            }
        }
    } else if (id == kIdZoomOut || id == kIdZoomIn) {
        // Zooming stops exactly at the limits. A value past a limit, set by typing or by a fit, is
        // passed on to DSImageScale as it is.
        if (id == kIdZoomOut && scaleRange_ == kScaleMin) return;
        if (id == kIdZoomIn && scaleRange_ == kScaleMax) return;
        const int scale = id == kIdZoomOut ? DSImageScale::zoomOut(scaleRange_, kScaleRate, kScaleMin)
                                           : DSImageScale::zoomIn(scaleRange_, kScaleRate, kScaleMax);
        scaleRange_ = scale;
        setImageScale(scale);
        // Zooming leaves the fit modes. At mode 0 adjustImageSize does nothing, so this call only
        // refreshes the tool bar.
        changeImageDispMode(0);
    } else if (id == kIdAdjustWidth) {
        changeImageDispMode(1);
    } else if (id == kIdFitWindow) {
        changeImageDispMode(2);
    } else if (id == kIdDownload) {
        const QString url = currentPdfUrl();
        if (!url.isEmpty()) downloadPdfFile(url);
    }
}

void DocShareController::setImageviewToolbarBtnHidden(bool hidden) {
    imageToolBar_->setHidden(hidden);
}

void DocShareController::setEnabledEditable(QLineEdit* field, bool on) {
    field->setEnabled(on);
    field->setReadOnly(!on);
}

void DocShareController::setImageOperationTool() {
    // The tools belong to the picture display and are left untouched while a web page is shown.
    if (mDispMode != 1) return;
    const bool op = mDocShareData->hasOperationRight();
    const bool drawing = mDocShareData->isDrawingOn();
    const bool pageRight = hasPageRight();
    const std::int64_t page = mDocShareData->currentPageNumber();
    // Page buttons need the page right, no drawing, and a page before or after the current one.
    // Pages are counted from 0 inside and shown from 1.
    previousButton_->setEnabled(pageRight && !drawing && page > 0);
    nextButton_->setEnabled(pageRight && !drawing && page < mTotalPageCount - 1);
    totalPageText_->setText(totalPageFormat().arg(mTotalPageCount));
    // The page text is not overwritten while the user is editing it, that is, while it has focus
    // and its starting text is recorded.
    if (!currentPageText_->hasFocus() || !srcPageText) currentPageText_->setText(QString::number(page + 1));
    setEnabledEditable(currentPageText_, pageRight && !drawing);
    // The operator can always zoom; others can zoom only while drawing is off.
    const bool zoom = op || !drawing;
    zoomInButton_->setEnabled(zoom);
    zoomOutButton_->setEnabled(zoom);
    if (!scaleText_->hasFocus() || !srcScaleText) scaleText_->setText(QStringLiteral("%1%").arg(scaleRange_));
    setEnabledEditable(scaleText_, zoom);
    const long mode = fileImageView_->dispMode();
    setButtonImage(adjustWidthButton_,
                   mode == 1 ? QStringLiteral("setwidth_select") : QStringLiteral("setwidth"));
    // A fit button is disabled while its own mode is on, and its "_select" image marks that mode.
    adjustWidthButton_->setEnabled(zoom && mode != 1);
    setButtonImage(fitWindowButton_,
                   mode == 2 ? QStringLiteral("setsize_select") : QStringLiteral("setsize"));
    fitWindowButton_->setEnabled(zoom && mode != 2);
    downloadButton_->setEnabled(mIsEnabledSave && !currentPdfUrl().isEmpty());
}

void DocShareController::setFooterTool() {
    const bool drawable = mDocShareData->isDrawable();
    const bool drawing = mDocShareData->isDrawingOn();
    const bool op = mDocShareData->hasOperationRight();
    penButton_->setEnabled(drawable);
    // mDrawMode 0 is the pen and 1 is the eraser. Each tool's width (and the pen's colour) can be
    // chosen only while that tool is the current one.
    setButtonImage(penButton_,
                   drawing && mDrawMode == 0 ? QStringLiteral("pen_select") : QStringLiteral("pen"));
    penWidthButton_->setEnabled(drawable && mDrawMode == 0);
    penColorButton_->setEnabled(drawable && mDrawMode == 0);
    drawClearButton_->setEnabled(drawable);
    eraserButton_->setEnabled(drawable);
    setButtonImage(eraserButton_,
                   drawing && mDrawMode == 1 ? QStringLiteral("eraser_select") : QStringLiteral("eraser"));
    eraserWidthButton_->setEnabled(drawable && mDrawMode == 1);
    // Pointer, draw and force display are the operator's controls. Force display is also disabled
    // while drawing.
    pointerButton_->setEnabled(op);
    pointerButton_->setChecked(mDocShareData->isPointerOn());
    drawButton_->setEnabled(op);
    drawButton_->setChecked(drawing);
    forceDisplayButton_->setEnabled(op && !drawing);
    if (isViewTwin() && mIsWebinar) forceDisplayButton_->hide();
}

QToolButton* DocShareController::imageToolButton(const QString& identifier) const {
    // Before buildContent there is no tool bar, and the lookup gives null. Only buttons are found
    // this way; the two text fields are line edits.
    return imageToolBar_ ? imageToolBar_->findChild<QToolButton*>(identifier) : nullptr;
}

QToolButton* DocShareController::footerButton(const QString& identifier) const {
    return footer_ ? footer_->findChild<QToolButton*>(identifier) : nullptr;
}

// ---- Editing the page and zoom fields ----

void DocShareController::controlTextDidBeginEditing(QLineEdit* field) {
    // The text at focus-in is the value that an invalid entry falls back to.
    if (field == scaleText_)
        srcScaleText = field->text();
    else if (field == currentPageText_)
        srcPageText = field->text();
}

void DocShareController::controlTextDidChange(QLineEdit* field) {
    const bool zoom = field == scaleText_;
    if (!zoom && field != currentPageText_) return;
    std::optional<QString>& src = zoom ? srcScaleText : srcPageText;
    std::optional<QString>& tmp = zoom ? tmpScaleText : tmpPageText;
    // When the focus-in was missed, the starting value is rebuilt from the current scale or page.
    if (!src)
        src = zoom ? QStringLiteral("%1%").arg(scaleRange_)
                   : QString::number(mDocShareData->currentPageNumber() + 1);
    const QString text = field->text();
    // A valid text becomes the fallback for the next keystroke. An invalid one goes back to the
    // last valid text once; if the next keystroke is invalid as well, it goes back to the starting
    // text. For example, with a start of "100%": "120%" is kept, "12x" goes back to "120%", and a
    // further "12y" goes back to "100%".
    if (zoom ? DSImageScale::isZoomText(text) : DSImageScale::isPageText(text)) {
        tmp = text;
    } else if (tmp) {
        field->setText(*tmp);
        tmp.reset();
    } else {
        field->setText(*src);
    }
}

void DocShareController::controlTextDidEndEditing(QLineEdit* field) {
    const bool zoom = field == scaleText_;
    if (!zoom && field != currentPageText_) return;
    if (zoom) {
        const int n = DSImageScale::getNumberString(field->text());
        // A typed scale inside the typed limits is applied at a fixed scale. Any other value puts
        // back the starting percent, rewritten from its number.
        if (n >= kTypedScaleMin && n <= kTypedScaleMax) {
            setImageScale(n);
            fileImageView_->setDispMode(0);
            setImageOperationTool();
        } else {
            field->setText(QStringLiteral("%1%").arg(DSImageScale::getNumberString(
                srcScaleText.value_or(QStringLiteral("%1%").arg(scaleRange_)))));
        }
        srcScaleText.reset();
        tmpScaleText.reset();
    } else {
        const QString text = field->text();
        bool ok = false;
        const int v = text.toInt(&ok);
        // A page number from 1 to the page count goes to that page, counted from 0. Anything else
        // puts back the starting number, parsed and printed again.
        if (!text.isEmpty() && ok && v >= 1 && v <= mTotalPageCount) {
            setCurrentPageNumber(v - 1);
            if (isViewTwin() && delegate_) delegate_->changePageInfo(mDocShareData->currentPageNumber());
        } else {
            const QString src = srcPageText.value_or(QString::number(mDocShareData->currentPageNumber() + 1));
            field->setText(QString::number(src.toLongLong()));
        }
        // Clearing the recorded texts ends this editing, so the later editingFinished from the
        // focus loss is ignored.
        srcPageText.reset();
        tmpPageText.reset();
    }
    // Focus is taken from the field, so a later keystroke cannot start a new editing unseen.
    if (QWidget* focused = focusRoot() ? focusRoot()->focusWidget() : nullptr) focused->clearFocus();
}

// ---- Following the operator ----

QPointF DocShareController::pictureOrigin() const {
    // The scroll bar values are the picture's coordinates of the visible top left.
    return QPointF(scrollArea_->horizontalScrollBar()->value(), scrollArea_->verticalScrollBar()->value());
}

void DocShareController::scrollPictureTo(QPointF point) {
    // Coordinates are cut to whole pixels, and each scroll bar keeps the value within its own
    // range.
    scrollArea_->horizontalScrollBar()->setValue(int(point.x()));
    scrollArea_->verticalScrollBar()->setValue(int(point.y()));
}

void DocShareController::didResizeImageArea() {
    // Fits follow the area's size only in the picture display and only while no shared mode is on.
    // With a shared mode on, the operator's scale is kept.
    if (!mNotificator || mDispMode != 1) return;
    if (mDocShareData->isDrawingOn() || mDocShareData->isPointerOn()) return;
    const QSizeF size = fileImageView_->size();
    // Only a change of size recomputes the fit; a move alone leaves the picture as it is.
    if (size == mImageViewDispSize) return;
    mImageViewDispSize = size;
    if (!mContentImage.isNull()) adjustImageSize();
}

void DocShareController::didChangeScrollViewBounds() {
    if (!mNotificator) return;
    if (mIsResizedImageView) return;  // the change came from our own resize
    if (mDispMode != 1) return;
    const bool drawing = mDocShareData->isDrawingOn(), pointer = mDocShareData->isPointerOn();
    if (!drawing && !pointer) return;  // a resize of the area is handled where it happens
    const QPointF origin = pictureOrigin();
    // Only the operator shares its scroll point, and only when it differs from the one already
    // recorded.
    if (mDocShareData->hasOperationRight() && origin != mDocShareData->scrollPoint()) {
        mDocShareData->setScrollPoint(origin);
        if (delegate_) delegate_->changeScrollPoint(origin);
    }
}

void DocShareController::didChangeWebViewBounds() {
    // The pointer icon keeps its place on the page while the page scrolls under it.
    placePointerIcon();
    const QPointF origin = webPageView_->visibleOrigin();
    // A negative origin is not shared.
    if (origin.x() < 0 || origin.y() < 0) return;
    // Only the operator shares web scrolling, and only in pointer mode; while drawing, the drawing
    // layer's scroll is used instead.
    if (!mDocShareData->hasOperationRight() || !mDocShareData->isPointerOn() || mDocShareData->isDrawingOn())
        return;
    mDocShareData->setScrollPoint(origin);
    if (delegate_) delegate_->changeScrollPoint(origin);
}

void DocShareController::didChangeDocumentSize() {
    // The drawing layer over a web page is as large as its document.
    if (mNotificator) layOverlays();
}

void DocShareController::didChangeOperator(DSNotificatorDispatcher*, const UserInfoRef& operatorInfo) {
    setTitleForOperator(operatorInfo);
    updateToolBar();
    setFooterTool();
    if (mDispMode == 1) setImageOperationTool();
    // A new operator, when that is this window, shares its current size and zoom at once, so the
    // followers match it.
    if (mDocShareData->hasOperationRight()) {
        mDocShareData->setSharedSize(currentSharedSize());
        if (delegate_) delegate_->changeDocSize(mDocShareData->sharedSize());
        mDocShareData->setZoomRange(scaleRange_);
        if (delegate_) delegate_->changeZoomRange(mDocShareData->zoomRange());
    }
    // The new operator tracks the mouse, the former one shows the pointer view.
    layOverlays();
    // With drawing on, the cursor changes to match the new operator.
    if (mDocShareData->isDrawingOn()) changeCursorImage();
}

void DocShareController::didChangeDocument(DSNotificatorDispatcher*, const DSDocumentRef& document) {
    if (!document) return;
    // A page still coming for the document shown until now would be put
    // into the new one (or a web page's view) when it ends.
    mFileDownloader->cancel();
    if (document->type() == 1) {
        fileImageView_->setDispMode(1);
        mFileDownloader->downloadImage(document, int(mDocShareData->currentPageNumber()));
        if (mDispMode == 0) changeDispMode(1);
    } else {
        // A web document that came by notification is loaded but not recorded again, since isSave
        // is false.
        loadWebPage(true, document->documentUrl(), false);
    }
}

void DocShareController::didChangePageInfo(DSNotificatorDispatcher*, std::int64_t pageNum) {
    const DSDocumentRef document = mDocShareData->getCurrentDocument();
    if (!document || document->type() != 1) return;
    // The page number arrives counted from 0 and is shown from 1.
    mFileDownloader->downloadImage(document, int(pageNum));
    currentPageText_->setText(QString::number(pageNum + 1));
}

void DocShareController::didStopLoading(DSNotificatorDispatcher*) {
    mFileDownloader->cancel();
    // The web view is stopped only while it is the one shown; a page-picture transfer was
    // cancelled above.
    if (mDispMode == 0) webPageView_->stopLoading();
}

void DocShareController::didChangeDocSize(DSNotificatorDispatcher*, const QSizeF& size) {
    followDocSize(size);
    layOverlays();
}

void DocShareController::didChangeScrollPoint(DSNotificatorDispatcher*, const QPointF& scroll) {
    if (!mDocShareData->isDrawingOn() && !mDocShareData->isPointerOn()) return;
    if (mDispMode == 1) {
        if (mContentImage.isNull()) return;
        const QPointF current = pictureOrigin();
        // A negative coordinate keeps the current value on that axis, so a point of (-1, 300)
        // scrolls only vertically.
        scrollPictureTo(
            QPointF(scroll.x() < 0 ? current.x() : scroll.x(), scroll.y() < 0 ? current.y() : scroll.y()));
    } else if (mDispMode == 0) {
        const QPointF current = webPageView_->visibleOrigin();
        QPointF point(scroll.x() < 0 ? current.x() : scroll.x(), scroll.y() < 0 ? current.y() : scroll.y());
        // In the twin view the point is scaled from the shared document size to this view's own.
        // With a shared width of 1000 and a local width of 1500, x 200 becomes 300. A shared size
        // of zero leaves the point unscaled.
        if (isViewTwin()) {
            const QSizeF doc = webPageView_->documentSize();
            const QSizeF shared = mDocShareData->sharedSize();
            if (shared.width() > 0 && shared.height() > 0)
                point = QPointF(point.x() * (doc.width() / shared.width()),
                                point.y() * (doc.height() / shared.height()));
        }
        // The page follows the drawing layer's scroll view when there is one.
        if (mDocShareData->isDrawingOn() && mScrollForDrawView)
            mScrollForDrawView->scrollToPoint(point);
        else
            webPageView_->scrollToPoint(point);
    }
}

void DocShareController::didChangeZoomRange(DSNotificatorDispatcher*, std::int64_t range) {
    // A zoom range changes only the picture display; web pages ignore it.
    if (mDispMode == 1) setImageScale(range);
}

// ---- Transfers ----

void DocShareController::finishDownload(const std::optional<QString>& path,
                                        const std::optional<QVariantMap>& info, int status, int, long) {
    // Any non-zero status is a failure: the error is shown and the current document keeps its old
    // file.
    if (status != 0) {
        LogFileManager::write(QStringLiteral("[DocShare]Failed to load URL."), 0, false);
        showErrorMessage(LocalizedString("dfERROR_WEBACCESS_IMAGEDL3"));
        return;
    }
    log("[DocShare]URL loaded.");
    // The path and info are stored on the current document before it is read back, so setImageItem
    // reads the new file.
    mDocShareData->setCurrentDocumentInfo(path, info);
    const DSDocumentRef document = mDocShareData->getCurrentDocument();
    if (document && document->type() == 1) {
        if (mDispMode != 1) changeDispMode(1);
        // The picture is shown at the current scale range.
        setImageItem(document, scaleRange_);
    } else if (path) {
        // A downloaded file that is not a page picture is opened in the web view from its local
        // path.
        webPageView_->load(QUrl::fromLocalFile(*path).toString());
    }
    // An uploaded picture has no PDF to download.
    if (path) updatePDFDLBtn(*path);
    updateToolBar();
}
