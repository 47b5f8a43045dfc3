// The document-sharing window on the real web engine, with pages from the
// loopback web service: links clicked by the operator and by a follower,
// links that ask for a new window, the start page and about:blank.
//
// The engine's renderer processes run without their sandbox: the tests may
// run as root, where the sandbox refuses to start.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QMouseEvent>
#include <QWebEngineView>
#include <algorithm>
#include <memory>

#include "DocShareWindowTestSupport.h"
#include "docshare/DSNotificator.h"
#include "docshare/DocShareWindowController.h"
#include "docshare/WebEnginePageView.h"
#include "fixtures/WebServiceFixture.h"

using quorix::test::WebReply;
using quorix::test::WebServiceFixture;

// The engine's own code frees some of its objects with a size other than the
// one it allocated them with; AddressSanitizer would stop the program there.
extern "C" __attribute__((used)) const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}

namespace {

class DesktopOpener : public QObject {
    Q_OBJECT
public:
    std::vector<QString> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url.toString()); }
};

// A page whose links fill their boxes; it counts the clicks that reach it
// (window.taken).
WebReply html(const std::string& body) {
    WebReply r = WebReply::text(
        "<!DOCTYPE html><html><head><style>body{margin:0}a{position:absolute;left:0;"
        "width:300px;height:100px;display:block;background:#ccc}</style><script>"
        "document.addEventListener('click',()=>{window.taken=(window.taken||0)+1},true);"
        "</script></head><body>" +
        body + "</body></html>");
    r.contentType = "text/html; charset=utf-8";
    return r;
}

class WebEnginePageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureDocShareApplication();
        ASSERT_TRUE(web.start());
        web.setReply("/start",
                     html("<a id='same' href='/second' style='top:0'>same</a>"
                          "<a id='popup' href='/popup' target='_blank' style='top:200px'>popup</a>"));
        web.setReply("/second", html("<p>second</p>"));
        web.setReply("/popup", html("<p>popup</p>"));
    }
    QString url(const std::string& path) const {
        return QString::fromStdString(web.baseUrl() + path.substr(1));
    }

    std::unique_ptr<DocShareWindowController> makeWindow() {
        DocShareParams p;
        p.rect = QRectF(100, 100, 800, 600);
        p.loginUrl = QString::fromStdString(web.baseUrl());
        p.defaultUrl = url("/start");
        p.dsData = &data;
        p.delegate = &manager;
        p.notificator = &notificator;
        auto w = std::make_unique<DocShareWindowController>(p);
        auto* view = qobject_cast<QWebEngineView*>(w->webPageView()->widget());
        QObject::connect(view, &QWebEngineView::loadStarted, [this] {
            ++loads_.started;
            loads_.loading = true;
        });
        QObject::connect(view, &QWebEngineView::loadFinished, [this] { loads_.loading = false; });
        w->showWindow();
        return w;
    }
    // Waits until the engine has shown `path` (the web service has answered it and the page finished
    // loading: a page still loading takes a click and does nothing with it). When it has not, says what
    // the view shows instead.
    ::testing::AssertionResult waitLoaded(DocShareWindowController& w, const std::string& path) {
        const auto view = [&] { return qobject_cast<QWebEngineView*>(w.webPageView()->widget()); };
        if (processEventsUntil(
                [&] {
                    return view() && view()->url().path() == QString::fromStdString(path) &&
                           !web.requestsFor(path).empty() && loads_.started > 0 && !loads_.loading;
                },
                60000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the view shows " << (view() ? view()->url().toString().toStdString() : "no page") << " titled \""
               << (view() ? view()->page()->title().toStdString() : "") << "\"; " << web.requestsFor(path).size()
               << " requests for " << path;
    }
    // A click of the left button at a point of the page.
    void click(DocShareWindowController& w, QPoint at) {
        auto* view = qobject_cast<QWebEngineView*>(w.webPageView()->widget());
        QWidget* target = view->focusProxy() ? view->focusProxy() : view;
        QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }

    // The engine takes input only once the page has been drawn: clicks until
    // the page has taken one, then waits for `done`. A click the page took is
    // never followed by another, so a slow machine does not follow the same
    // link twice (a loaded machine has been seen to start the load seconds
    // after the click).
    bool clickUntil(DocShareWindowController& w, QPoint at, const std::function<bool()>& done) {
        auto* view = qobject_cast<QWebEngineView*>(w.webPageView()->widget());
        const int started = loads_.started;
        // The page's count of the clicks it took, asked for one answer at a
        // time; the answer may come after this function has returned.
        struct Asked {
            int taken = 0;
            bool waiting = false;
        };
        const auto asked = std::make_shared<Asked>();
        const auto pageTookIt = [&] {
            if (!asked->waiting) {
                asked->waiting = true;
                view->page()->runJavaScript(QStringLiteral("window.taken || 0"), [asked](const QVariant& v) {
                    asked->taken = std::max(asked->taken, v.toInt());
                    asked->waiting = false;
                });
            }
            return asked->taken > 0;
        };
        bool ok = false;
        for (int i = 0; i < 40 && !ok; ++i) {
            click(w, at);
            ok = processEventsUntil([&] { return loads_.started > started || done() || pageTookIt(); }, 3000);
        }
        return ok && processEventsUntil(done, 60000);
    }

    // The view's loads so far, and whether one is under way.
    struct Loads {
        int started = 0;
        bool loading = false;
    } loads_;
    TemporaryHome home;
    WebServiceFixture web;
    DocShareData data;
    DSNotificator notificator;
    DocShareCallLog manager;
};

TEST_F(WebEnginePageViewTest, TheOperatorsLinkIsSharedAndAFollowersIsIgnored) {
    data.setHasOperationRight(true);
    auto window = makeWindow();
    ASSERT_TRUE(waitLoaded(*window, "/start"));
    // The start page is shared once, and once only.
    ASSERT_EQ(data.documents().size(), 1);
    EXPECT_EQ(manager.calls,
              std::vector<std::string>{"updateDocument " + url("/start").toStdString() + " -1"});
    // Sharing loads the start page again; a click meets the page once it has.
    const int loadsBefore = loads_.started;
    window->startDocShare();
    ASSERT_TRUE(processEventsUntil([&] { return loads_.started > loadsBefore && !loads_.loading; }, 60000));
    EXPECT_EQ(data.documents().size(), 1);
    manager.calls.clear();

    ASSERT_TRUE(clickUntil(*window, QPoint(50, 50), [&] { return !web.requestsFor("/second").empty(); }));
    ASSERT_TRUE(waitLoaded(*window, "/second"));
    ASSERT_EQ(data.documents().size(), 2);
    EXPECT_EQ(data.getLatestDocument()->documentUrl(), url("/second"));
    EXPECT_EQ(data.currentFileNumber(), 1);
    EXPECT_EQ(manager.calls,
              std::vector<std::string>{"updateDocument " + url("/second").toStdString() + " -1"});
    EXPECT_EQ(window->searchField()->text(), url("/second"));

    // The follower stays on the shared page.
    window->toolbarItem("id_docshare_tool_back")->click();
    ASSERT_TRUE(waitLoaded(*window, "/start"));
    data.setHasOperationRight(false);
    manager.calls.clear();
    web.clearRequests();
    // The page takes clicks again (its new-window link reaches the opener), but not its link.
    DesktopOpener opener;
    QDesktopServices::setUrlHandler("http", &opener, "open");
    const bool ready = clickUntil(*window, QPoint(50, 250), [&] { return !opener.opened.empty(); });
    QDesktopServices::unsetUrlHandler("http");
    ASSERT_TRUE(ready);
    click(*window, QPoint(50, 50));
    processEventsFor(1500);
    EXPECT_TRUE(web.requestsFor("/second").empty());
    EXPECT_EQ(data.documents().size(), 2);
    EXPECT_TRUE(manager.calls.empty());
}

TEST_F(WebEnginePageViewTest, ANewWindowLinkGoesToTheDesktopsOpener) {
    DesktopOpener opener;
    QDesktopServices::setUrlHandler("http", &opener, "open");
    auto window = makeWindow();  // a follower: the link opens for anyone
    ASSERT_TRUE(waitLoaded(*window, "/start"));
    const bool opened = clickUntil(*window, QPoint(50, 250), [&] { return !opener.opened.empty(); });
    QDesktopServices::unsetUrlHandler("http");
    ASSERT_TRUE(opened);
    for (const QString& opened : opener.opened) EXPECT_EQ(opened, url("/popup"));
    processEventsFor(500);
    EXPECT_TRUE(web.requestsFor("/popup").empty());  // no second web window loaded it
    EXPECT_EQ(qobject_cast<QWebEngineView*>(window->webPageView()->widget())->url(), QUrl(url("/start")));
}

TEST_F(WebEnginePageViewTest, AboutBlankIsListedButNeverLoaded) {
    data.setHasOperationRight(true);
    auto window = makeWindow();
    ASSERT_TRUE(waitLoaded(*window, "/start"));
    window->loadWebPage(true, "about:blank", true);
    processEventsFor(1000);
    EXPECT_EQ(data.getLatestDocument()->documentUrl(), "http://about:blank");
    EXPECT_EQ(qobject_cast<QWebEngineView*>(window->webPageView()->widget())->url(), QUrl(url("/start")));
    EXPECT_EQ(window->searchField()->text(), url("/start"));
}

TEST_F(WebEnginePageViewTest, ASavedPageIsTheWholePageWithItsStrokes) {
    // A page three times as tall as the window: green above, blue from 1500 points on.
    web.setReply("/tall", html("<div style='height:1500px;background:#00c800'></div>"
                               "<div style='height:600px;background:#0000c8'></div>"));
    data.setHasOperationRight(true);
    data.setIsDrawingOn(true);
    data.setIsDrawable(true);
    auto window = makeWindow();
    window->loadWebPage(true, url("/tall"), true);
    ASSERT_TRUE(waitLoaded(*window, "/tall"));
    ASSERT_TRUE(
        processEventsUntil([&] { return window->webPageView()->documentSize().height() >= 2100; }, 30000));
    ASSERT_TRUE(
        processEventsUntil([&] { return window->drawingView() && window->drawingView()->height() >= 2100; }));
    // A red stroke low on the page, out of view.
    window->drawingView()->drawData(QVariantMap{
        {"Width", "9"}, {"Color", "255, 0, 0"}, {"Pos00000", "20, 1800"}, {"Pos00001", "300, 1800"}});

    const QString path = home.path() + "/tall.png";
    window->setSavePanel([&](const QString&, const QString&) { return std::optional<QString>(path); });
    window->selectFormat(4);
    const QImage saved(path);
    ASSERT_GE(saved.height(), 2100);
    const auto near = [](QColor c, QColor want) {
        return std::abs(c.red() - want.red()) < 16 && std::abs(c.green() - want.green()) < 16 &&
               std::abs(c.blue() - want.blue()) < 16;
    };
    EXPECT_TRUE(near(saved.pixelColor(100, 200), QColor(0, 200, 0)))
        << saved.pixelColor(100, 200).name().toStdString();
    EXPECT_TRUE(near(saved.pixelColor(100, 1200), QColor(0, 200, 0)))
        << saved.pixelColor(100, 1200).name().toStdString();
    EXPECT_TRUE(near(saved.pixelColor(100, 2000), QColor(0, 0, 200)))
        << saved.pixelColor(100, 2000).name().toStdString();
    EXPECT_TRUE(near(saved.pixelColor(150, 1800), QColor(255, 0, 0)))
        << saved.pixelColor(150, 1800).name().toStdString();
    EXPECT_TRUE(near(saved.pixelColor(150, 1830), QColor(0, 0, 200)));
}

// A script run in the shown page answers its result as text once the page has
// run it; a script that fails or gives nothing answers nothing.
TEST_F(WebEnginePageViewTest, AScriptsResultIsWaitedForAndAnsweredAsText) {
    auto window = makeWindow();
    ASSERT_TRUE(waitLoaded(*window, "/start"));
    auto* page = dynamic_cast<WebEnginePageView*>(window->webPageView());
    ASSERT_NE(page, nullptr);
    const struct {
        const char* script;
        std::optional<QString> result;
    } cases[] = {
        {"6 * 7", QStringLiteral("42")},
        {"document.getElementById('same').textContent + '!'", QStringLiteral("same!")},
        {"location.pathname", QStringLiteral("/start")},
        {"throw new Error('no')", std::nullopt},
        {"undefined", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString(QString::fromLatin1(c.script)), c.result)
            << c.script;
}

}  // namespace

#include "WebEnginePageViewTest.moc"
