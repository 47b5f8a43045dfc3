#include "docshare/WebEnginePageView.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>
#include <cmath>

#include "docshare/DSWebEnginePage.h"

WebEnginePageView::WebEnginePageView() : view_(new QWebEngineView()) {
    view_->setObjectName(QStringLiteral("webPageView"));
    page_ = new DSWebEnginePage(view_);
    view_->setPage(page_);
    QObject::connect(page_, &QWebEnginePage::loadFinished, view_, [this](bool ok) {
        if (documentWidth_ > 0) applyDocumentWidth();
        if (delegate_) delegate_->didFinishLoad(ok);
    });
    QObject::connect(page_, &QWebEnginePage::scrollPositionChanged, view_, [this](const QPointF&) {
        if (delegate_ && !capturing_) delegate_->didChangeWebViewBounds();
    });
    QObject::connect(page_, &QWebEnginePage::contentsSizeChanged, view_, [this](const QSizeF&) {
        if (delegate_) delegate_->didChangeDocumentSize();
    });
}

WebEnginePageView::~WebEnginePageView() {
    delegate_ = nullptr;
    if (view_) page_->setDelegate(nullptr);
    delete view_.data();
}

WebPageViewFactory WebEnginePageView::factory() {
    return [] { return std::make_unique<WebEnginePageView>(); };
}

QWidget* WebEnginePageView::widget() {
    return view_;
}

void WebEnginePageView::setDelegate(WebPageViewDelegate* delegate) {
    delegate_ = delegate;
    if (view_) page_->setDelegate(delegate);
}

void WebEnginePageView::load(const QString& url) {
    if (!view_) return;
    page_->setHasRequest(true);
    view_->load(QUrl(url));
}

void WebEnginePageView::stopLoading() {
    if (!view_) return;
    view_->stop();
}

void WebEnginePageView::reload() {
    if (!view_) return;
    view_->reload();
}

void WebEnginePageView::reloadFromOrigin() {
    if (!view_) return;
    page_->triggerAction(QWebEnginePage::ReloadAndBypassCache);
}

QSizeF WebEnginePageView::documentSize() const {
    if (!view_) return QSizeF();
    const QSizeF contents = page_->contentsSize();
    return QSizeF(std::max(contents.width(), double(view_->width())),
                  std::max(contents.height(), double(view_->height())));
}

void WebEnginePageView::setDocumentWidth(double width) {
    documentWidth_ = std::max(0.0, width);
    if (view_) applyDocumentWidth();
}

void WebEnginePageView::applyDocumentWidth() {
    const QString width =
        documentWidth_ > 0 ? QStringLiteral("'%1px'").arg(int(documentWidth_)) : QStringLiteral("''");
    page_->runJavaScript(
        QStringLiteral(
            "document.documentElement.style.width = %1; document.documentElement.style.minWidth = %1;")
            .arg(width));
}

QPointF WebEnginePageView::visibleOrigin() const {
    if (!view_) return QPointF();
    return page_->scrollPosition();
}

void WebEnginePageView::scrollToPoint(const QPointF& point) {
    if (!view_) return;
    page_->runJavaScript(
        QStringLiteral("window.scrollTo(%1, %2);").arg(point.x(), 0, 'f', 1).arg(point.y(), 0, 'f', 1));
}

QString WebEnginePageView::url() const {
    if (!view_) return QString();
    return page_->url().toString();
}

namespace {

// Runs the event loop for a while (the engine paints in its own time).
void waitFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

std::optional<QString> WebEnginePageView::stringByEvaluatingJavaScriptFromString(const QString& script) {
    if (!view_) return std::nullopt;
    struct Wait {
        bool done = false;
        std::optional<QString> result;
        QEventLoop loop;
    };
    // The wait outlives a page that goes away while it runs: the engine
    // then never answers.
    auto wait = std::make_shared<Wait>();
    const QMetaObject::Connection gone =
        QObject::connect(page_, &QObject::destroyed, &wait->loop, [wait] { wait->loop.quit(); });
    const QMetaObject::Connection ended = QObject::connect(
        page_, &QWebEnginePage::renderProcessTerminated, &wait->loop, [wait] { wait->loop.quit(); });
    page_->runJavaScript(script, [wait](const QVariant& value) {
        if (value.isValid() && !value.isNull()) wait->result = value.toString();
        wait->done = true;
        wait->loop.quit();
    });
    if (!wait->done) wait->loop.exec(QEventLoop::ExcludeUserInputEvents);
    QObject::disconnect(gone);
    QObject::disconnect(ended);
    return wait->done ? wait->result : std::nullopt;
}

QImage WebEnginePageView::documentPicture() {
    // The engine shows only what is in view: the page is photographed piece
    // by piece, scrolled to each, without its scroll bars, and put together.
    // The waits run the event loop, and the window that owns this view may
    // close meanwhile and delete it: after each wait only locals are used
    // until the view is known to be there still. The delegate hears nothing
    // of the scrolling, and the page is back where it was before this returns.
    constexpr int kMaxSide = 16384;
    if (!view_ || view_->width() <= 0 || view_->height() <= 0 || capturing_) return QImage();
    const QPointer<QWebEngineView> view = view_;
    DSWebEnginePage* const page = page_;
    const QSize doc(std::min(int(std::ceil(documentSize().width())), kMaxSide),
                    std::min(int(std::ceil(documentSize().height())), kMaxSide));
    if (doc.isEmpty()) return QImage();
    capturing_ = true;
    QWebEngineSettings* settings = page->settings();
    const bool scrollBars = settings->testAttribute(QWebEngineSettings::ShowScrollBars);
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    const QPointF before = page->scrollPosition();
    // Scrolls the page and waits until it is there; false when the view went away.
    const auto scrollAndWait = [&view, page](const QPointF& want) {
        page->runJavaScript(QStringLiteral("window.scrollTo(%1, %2);")
                                .arg(want.x(), 0, 'f', 1)
                                .arg(want.y(), 0, 'f', 1));
        QElapsedTimer waited;
        waited.start();
        while (view && page->scrollPosition() != want && waited.elapsed() < 2000) waitFor(10);
        return !view.isNull();
    };
    QImage picture(doc, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    const QSize shown = view->size();
    for (int y = 0; y < doc.height(); y += shown.height()) {
        for (int x = 0; x < doc.width(); x += shown.width()) {
            const QPointF want(std::min(x, std::max(0, doc.width() - shown.width())),
                               std::min(y, std::max(0, doc.height() - shown.height())));
            if (!scrollAndWait(want)) return QImage();
            waitFor(100);  // the frame of the new position
            if (!view) return QImage();
            painter.drawImage(page->scrollPosition(), view->grab().toImage());
        }
    }
    painter.end();
    const bool back = scrollAndWait(before);
    if (!back) return QImage();
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, scrollBars);
    capturing_ = false;
    return picture;
}
