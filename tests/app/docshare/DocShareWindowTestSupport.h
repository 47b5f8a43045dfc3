#pragma once

// Helpers of the document-sharing window tests: a recording stand-in for the
// web view, a recording manager, and the parameters of a window on a model.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../../fixtures/app/AppTestSupport.h"
#include "../ui/UiTestSupport.h"
#include "docshare/DocShareController.h"
#include "docshare/WebPageView.h"

// The web engine shares its drawing contexts with the application, which must
// be said before the application object exists. Its renderer processes run
// without their sandbox, which refuses to start for root (the tests may run as
// root), and without a GPU.
inline void ensureDocShareApplicationAttributes() {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!QCoreApplication::instance()) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
inline QApplication& ensureDocShareApplication() {
    ensureDocShareApplicationAttributes();
    return ensureQtApplication();
}

// The colour of a stand-in web page at a point of its document: bands 100
// points tall and 200 wide, each of its own colour.
inline QColor fakePageColour(QPointF at) {
    const int row = int(at.y()) / 100, column = int(at.x()) / 200;
    return QColor::fromHsv((row * 47 + column * 13) % 360, 140, 220);
}

// Paints the document of a stand-in web page from its visible origin.
class FakePageWidget : public QWidget {
public:
    explicit FakePageWidget(std::function<QPointF()> origin) : origin_(std::move(origin)) {
        setObjectName("webPageView");
    }
    static void paintDocument(QPainter& painter, QRectF area, QPointF origin) {
        const QPointF start(std::floor((area.x() + origin.x()) / 100) * 100,
                            std::floor((area.y() + origin.y()) / 100) * 100);
        for (double y = start.y(); y < area.bottom() + origin.y(); y += 100)
            for (double x = std::floor(start.x() / 200) * 200; x < area.right() + origin.x(); x += 200)
                painter.fillRect(QRectF(QPointF(x, y) - origin, QSizeF(200, 100)),
                                 fakePageColour(QPointF(x, y)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintDocument(painter, QRectF(rect()), origin_());
    }

private:
    std::function<QPointF()> origin_;
};

// Records what the window asks of its web view; the test plays the page's part.
class FakeWebPageView : public WebPageView {
public:
    FakeWebPageView() : widget_(new FakePageWidget([this] { return origin; })) {}
    ~FakeWebPageView() override { delete widget_.data(); }
    QWidget* widget() override { return widget_; }
    void setDelegate(WebPageViewDelegate* d) override { delegate = d; }
    void load(const QString& url) override {
        loads.push_back(url.toStdString());
        current = url;
    }
    void stopLoading() override { ++stops; }
    void reload() override { ++reloads; }
    void reloadFromOrigin() override { ++reloads; }
    QSizeF documentSize() const override {
        return documentWidth > 0 ? QSizeF(documentWidth, docSize.height()) : docSize;
    }
    void setDocumentWidth(double w) override { documentWidth = w; }
    QPointF visibleOrigin() const override { return origin; }
    void scrollToPoint(const QPointF& p) override {
        scrolls.push_back(p);
        origin = p;
    }
    QString url() const override { return current; }
    QImage documentPicture() override {
        const QSize size = documentSize().toSize();
        if (size.isEmpty()) return QImage();
        QImage picture(size, QImage::Format_RGB32);
        QPainter painter(&picture);
        FakePageWidget::paintDocument(painter, QRectF(QPointF(0, 0), QSizeF(size)), QPointF(0, 0));
        return picture;
    }

    // The user clicks a link in the shown page: answers whether the engine may follow it.
    bool clickLink(const QString& url) {
        return delegate && delegate->decidePolicyForNavigation(QUrl(url), true, true);
    }

    QPointer<QWidget> widget_;
    WebPageViewDelegate* delegate = nullptr;
    std::vector<std::string> loads;
    int stops = 0, reloads = 0;
    QSizeF docSize{780, 2000};
    double documentWidth = 0;
    QPointF origin;
    std::vector<QPointF> scrolls;
    QString current;
};

// A stand-in web page that behaves like the engine: a load finishes soon
// after it starts, and scrolling stays within the document and is reported.
class LiveFakeWebPageView : public FakeWebPageView {
public:
    void load(const QString& url) override {
        FakeWebPageView::load(url);
        QTimer::singleShot(20, widget_, [this] {
            if (delegate) delegate->didFinishLoad(true);
        });
    }
    void scrollToPoint(const QPointF& p) override {
        const QSizeF doc = documentSize();
        const QPointF clamped(std::clamp(p.x(), 0.0, std::max(0.0, doc.width() - widget_->width())),
                              std::clamp(p.y(), 0.0, std::max(0.0, doc.height() - widget_->height())));
        const bool moved = clamped != origin;
        FakeWebPageView::scrollToPoint(clamped);
        widget_->update();
        if (moved && delegate) delegate->didChangeWebViewBounds();
    }
};

// The manager's side: records each operation as one line (not named after
// the application's RecordingManager: two classes of one name break the
// program at link time).
struct DocShareCallLog : DocShareControllerDelegate {
    std::vector<std::string> calls;
    void add(const std::string& s) { calls.push_back(s); }
    void updateDocument(const QString& url, std::int64_t page) override {
        add("updateDocument " + url.toStdString() + " " + std::to_string(page));
    }
    void reloadPage() override { add("reloadPage"); }
    void stopLoading() override { add("stopLoading"); }
    void changePageInfo(std::int64_t page) override { add("changePageInfo " + std::to_string(page)); }
    void forceDisplay() override { add("forceDisplay"); }
    void changeDocSize(const QSizeF& s) override {
        add("changeDocSize " + std::to_string(int(s.width())) + "x" + std::to_string(int(s.height())));
    }
    void changeScrollPoint(const QPointF& p) override {
        add("changeScrollPoint " + std::to_string(int(p.x())) + "," + std::to_string(int(p.y())));
    }
    void changeZoomRange(std::int64_t z) override { add("changeZoomRange " + std::to_string(z)); }
    void changePointerMode(bool on) override { add("changePointerMode " + std::to_string(on)); }
    void changeDrawingMode(bool on) override { add("changeDrawingMode " + std::to_string(on)); }
    void drawData(int mode) override { add("drawData " + std::to_string(mode)); }
    void clearDrawing() override { add("clearDrawing"); }
    void movePointer(const QPointF&) override { add("movePointer"); }
    void requestDocSize() override { add("requestDocSize"); }
};

// A picture of one colour with a black square at its top left corner (a tenth of its width).
inline QImage makePagePicture(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    for (int y = 0; y < h / 10; ++y)
        for (int x = 0; x < w / 10; ++x) image.setPixelColor(x, y, Qt::black);
    return image;
}

// The resident set of this process in bytes (0 when it cannot be read).
inline long residentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    long pages = 0, resident = 0;
    const int n = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return n == 2 ? resident * sysconf(_SC_PAGESIZE) : 0;
}
