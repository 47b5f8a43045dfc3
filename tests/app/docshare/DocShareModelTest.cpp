// The model's resets and pending stroke, the documents' type, and the
// notices: on the main thread, in the order asked, to a delegate that may
// answer only some of them.
#include <gtest/gtest.h>

#include <thread>

#include "docshare/DSNotificator.h"
#include "docshare/DSNotificatorDispatcher.h"
#include "docshare/DocShareData.h"
#include "platform/Dispatch.h"

namespace {

// A new model starts at zoom 100, pen width 5 and eraser width 10, with no documents, so both the
// current and the latest document are null. The three pen colour channels are checked through
// their sum, which is 0.
TEST(DocShareModelTest, NewModelHasItsFirstValues) {
    DocShareData d;
    EXPECT_EQ(d.zoomRange(), 100);
    EXPECT_EQ(d.penColorR() + d.penColorG() + d.penColorB(), 0);
    EXPECT_EQ(d.penWidth(), 5);
    EXPECT_EQ(d.eraserWidth(), 10);
    EXPECT_TRUE(d.documents().isEmpty());
    EXPECT_EQ(d.getCurrentDocument(), nullptr);
    EXPECT_EQ(d.getLatestDocument(), nullptr);
}

// Fills every field with a value other than its first one.
void fill(DocShareData& d) {
    d.setIsDrawAll(true);
    d.setIsPageSwitchable(true);
    d.setIsStarted(true);
    d.setHasOperationRight(true);
    d.setHasViewingRight(true);
    d.setHasPageOperationRight(true);
    d.setIsDrawingOn(true);
    d.setIsDrawable(true);
    d.setIsPointerOn(true);
    // A pending stroke point is added, so the reset can be seen emptying the list that is waiting
    // to be sent.
    d.addDrawPoint({1, 2});
    d.setOwnerInfo(std::make_shared<UserInfo>("op", "Op", "S0"));
    d.addDocument(std::make_shared<DSDocument>("http://h/a"));
    d.addDocument(std::make_shared<DSDocument>("http://h/b"));
    // Index 1 selects the second document. The partial reset keeps both documents, so the current
    // one is still the one ending in "/b".
    d.setCurrentFileNumber(1);
    d.setCurrentPageNumber(4);
    d.setZoomRange(150);
    d.appendDrawData({{"Type", "WEBWBRD_DATA"}});
    d.setPenColorR(1);
    d.setPenWidth(8);
    d.setEraserWidth(20);
    d.setScrollPoint({3, 4});
    d.setSharedSize({800, 600});
    d.setPointerOrigin({5, 6});
}

TEST(DocShareModelTest, FullAndPartialReset) {
    // Each pass builds and fills a fresh model, so the full and the partial reset are checked on
    // the same starting values. SCOPED_TRACE labels any failure with the kind of reset.
    for (bool all : {true, false}) {
        SCOPED_TRACE(all ? "full" : "partial");
        DocShareData d;
        fill(d);
        d.resetDocData(all);
        // Cleared either way.
        EXPECT_FALSE(d.isStarted());
        EXPECT_FALSE(d.hasOperationRight());
        EXPECT_FALSE(d.hasViewingRight());
        EXPECT_FALSE(d.hasPageOperationRight());
        EXPECT_FALSE(d.isDrawingOn());
        EXPECT_FALSE(d.isPointerOn());
        EXPECT_EQ(d.sendDrawPointCount(), 0);
        EXPECT_FALSE(d.sendDrawPoint());
        EXPECT_EQ(d.ownerInfo(), nullptr);
        EXPECT_EQ(d.currentPageNumber(), 0);
        EXPECT_EQ(d.zoomRange(), 100);
        EXPECT_TRUE(d.drawDataArray().isEmpty());
        EXPECT_EQ(d.scrollPoint(), QPointF());
        EXPECT_EQ(d.sharedSize(), QSizeF(0, 0));
        EXPECT_EQ(d.pointerOrigin(), QPointF());
        // The room options stay in both.
        EXPECT_TRUE(d.isDrawAll());
        EXPECT_TRUE(d.isPageSwitchable());
        // Kept by the partial reset only.
        EXPECT_EQ(d.documents().size(), all ? 0 : 2);
        EXPECT_EQ(d.currentFileNumber(), all ? 0 : 1);
        EXPECT_EQ(d.isDrawable(), !all);
        EXPECT_EQ(d.penColorR(), all ? 0 : 1);
        EXPECT_EQ(d.penWidth(), all ? 5 : 8);
        EXPECT_EQ(d.eraserWidth(), all ? 10 : 20);
        // The current document is only dereferenced when the documents were kept. After a full
        // reset it is null.
        if (!all) {
            EXPECT_EQ(d.getCurrentDocument()->documentUrl(), "http://h/b");
        }
    }
}

TEST(DocShareModelTest, AddDrawPointTruncatesAndIgnoresNegativePoints) {
    DocShareData d;
    // Coordinates are cut toward zero and not rounded: 12.9 becomes 12 and 3.2 becomes 3. Each
    // point becomes one "Pos: x, y" line ending in CRLF.
    d.addDrawPoint({12.9, 3.2});
    EXPECT_EQ(d.sendDrawPoint(), QString("Pos: 12, 3\r\n"));
    // A point with a negative x or a negative y is dropped, so the count stays at 1. Zero is still
    // accepted, as the next point shows.
    d.addDrawPoint({-0.5, 10});
    d.addDrawPoint({10, -1});
    EXPECT_EQ(d.sendDrawPointCount(), 1);
    d.addDrawPoint({0, 7});
    EXPECT_EQ(d.sendDrawPoint(), QString("Pos: 12, 3\r\nPos: 0, 7\r\n"));
    EXPECT_EQ(d.sendDrawPointCount(), 2);
    // After clearing, the pending text is empty (a false optional), not an empty string, and the
    // count goes back to 0.
    d.clearSendDrawPoint();
    EXPECT_FALSE(d.sendDrawPoint());
    EXPECT_EQ(d.sendDrawPointCount(), 0);
}

TEST(DocShareModelTest, DocumentTypeOnlyForLowerCaseXmlExtension) {
    // Only a path whose last segment ends in lower-case ".xml" gives type 1, and a query after it
    // does not matter. Upper case, another extension, a bare "xml" segment, or ".xml" in a middle
    // segment all give 0.
    const std::pair<const char*, int> cases[] = {
        {"http://h/docs/a/share.xml", 1},
        {"http://h/docs/a/share.XML", 0},
        {"http://h/docs/a/share.xml?x=1", 1},
        {"http://h/page.html", 0},
        {"http://h/xml", 0},
        {"http://h/a.xml/b", 0},
    };
    for (auto& [url, type] : cases) EXPECT_EQ(DSDocument(url).type(), type) << url;
}

TEST(DocShareModelTest, CurrentDocumentInfoNeedsBothValuesAndAValidIndex) {
    DocShareData d;
    // A null document is not added to the list.
    d.addDocument(nullptr);
    EXPECT_TRUE(d.documents().isEmpty());
    auto doc = std::make_shared<DSDocument>("http://h/s.xml");
    d.addDocument(doc);
    // Without the info map the file path is not stored either, so both values are needed before
    // either one is set.
    d.setCurrentDocumentInfo(QString("/tmp/p1.png"), std::nullopt);
    EXPECT_FALSE(doc->filePath());
    d.setCurrentDocumentInfo(QString("/tmp/p1.png"), QVariantMap{{"pagecnt", "3"}});
    EXPECT_EQ(doc->filePath(), QString("/tmp/p1.png"));
    EXPECT_EQ(doc->documentInfo()->value("pagecnt"), "3");
    // Index 5 is out of range with one document, so getCurrentDocument is null. getLatestDocument
    // still returns the last document added, whatever the index.
    d.setCurrentFileNumber(5);
    EXPECT_EQ(d.getCurrentDocument(), nullptr);
    EXPECT_EQ(d.getLatestDocument(), doc);
}

// Records every call as a line with the thread it came on.
struct AllMethods : DSNotificatorDispatcherDelegate {
    // One formatted line per delegate call, in arrival order, so the whole sequence can be
    // compared with one expected list.
    std::vector<std::string> calls;
    bool offMain = false;
    void add(std::string s) {
        // Set if any call runs outside the main queue, and never cleared, so a single stray call
        // fails the test.
        if (!mainQueue().isCurrent()) offMain = true;
        calls.push_back(std::move(s));
    }
    void didChangeOperator(DSNotificatorDispatcher*, const UserInfoRef& u) override {
        // A null user becomes "none". The last request in requestAll sends that case.
        add("operator " + (u ? u->userId().toStdString() : std::string("none")));
    }
    void didChangeOperation(bool a, bool b, bool c) override {
        // std::to_string prints each bool as 0 or 1, so (false, true, true) is recorded as
        // "operation 011".
        add("operation " + std::to_string(a) + std::to_string(b) + std::to_string(c));
    }
    void didChangeDocument(DSNotificatorDispatcher*, const DSDocumentRef& d) override {
        add("document " + d->documentUrl().toStdString());
    }
    void didChangePageInfo(DSNotificatorDispatcher*, std::int64_t p) override {
        add("page " + std::to_string(p));
    }
    void didReloadPage(DSNotificatorDispatcher*) override { add("reload"); }
    void didStopLoading(DSNotificatorDispatcher*) override { add("stop"); }
    void didChangeDocSize(DSNotificatorDispatcher*, const QSizeF& s) override {
        add("size " + std::to_string(int(s.width())) + "x" + std::to_string(int(s.height())));
    }
    void didChangeScrollPoint(DSNotificatorDispatcher*, const QPointF& p) override {
        add("scroll " + std::to_string(int(p.x())) + "," + std::to_string(int(p.y())));
    }
    void didChangeZoomRange(DSNotificatorDispatcher*, std::int64_t z) override {
        add("zoom " + std::to_string(z));
    }
    void didChangePaintMode(DSNotificatorDispatcher*, bool on) override {
        add("paint " + std::to_string(on));
    }
    void didChangeDrawData(DSNotificatorDispatcher*, const QList<QVariantMap>& d, const QPointF& p) override {
        // Only the number of maps and the point's y are kept: two maps and (0, 9) become "draw 2
        // 9".
        add("draw " + std::to_string(d.size()) + " " + std::to_string(int(p.y())));
    }
    void didClearDrawData(DSNotificatorDispatcher*) override { add("clear"); }
    void didChangePointerMode(DSNotificatorDispatcher*, bool on) override {
        add("pointer " + std::to_string(on));
    }
    void didChangePointerOrigin(DSNotificatorDispatcher*, const QPointF& o, const QPointF& s) override {
        // Only the x of each point is kept: origin (7, 8) and second point (4, 5) become "origin 7
        // 4".
        add("origin " + std::to_string(int(o.x())) + " " + std::to_string(int(s.x())));
    }
    void didChangeDrawable(DSNotificatorDispatcher*, bool on) override {
        add("drawable " + std::to_string(on));
    }
};

// Asks for every notice once, in the order of the table of notices.
void requestAll(DSNotificator& n) {
    // The operator is sent first with a user and again last with null, so the order check also
    // covers both ends of the sequence.
    n.requestChangeOperatorNotification(std::make_shared<UserInfo>("op", "Op", "S0"));
    n.requestChangeOperationNotification(false, true, true);
    n.requestChangeDocumentNotification(std::make_shared<DSDocument>("http://h/d"));
    n.requestChangePageInfoNotification(3);
    n.requestReloadPageNotification();
    n.requestStopLoadingNotification();
    n.requestChangeDocSizeNotification({800, 600});
    n.requestChangeScrollPointNotification({0, 120});
    n.requestChangeZoomRangeNotification(200);
    n.requestChangePaintModeNotification(true);
    n.requestChangeDrawDataNotification({QVariantMap{}, QVariantMap{}}, {0, 9});
    n.requestClearDrawDataNotification();
    n.requestChangePointerModeNotification(false);
    n.requestChangePointerOriginNotification({7, 8}, {4, 5});
    n.requestChangeDrawableNotification(true);
    n.requestChangeOperatorNotification(nullptr);
}

TEST(DocShareModelTest, NoticesArriveOnTheMainThreadInOrder) {
    // The main queue is run by hand here. Posted work stays queued until runPending, which lets
    // the test check that nothing was delivered early.
    ScopedManualDispatcher main;
    DSNotificator notificator;
    // This notificator is never attached to the dispatcher. Its stop request must not reach the
    // delegate, so the expected list holds only one "stop".
    DSNotificator other;
    DSNotificatorDispatcher dispatcher(&notificator);
    AllMethods delegate;
    dispatcher.setDelegate(&delegate);
    // Asked from another thread, as the relay's receive thread does; another
    // notificator's notices are not this dispatcher's.
    std::thread receiver([&] {
        requestAll(notificator);
        other.requestStopLoadingNotification();
    });
    // Joining first means every request has been made before the main queue runs.
    receiver.join();
    EXPECT_TRUE(delegate.calls.empty());  // nothing before the main thread runs
    main->runPending();
    const std::vector<std::string> expected{
        "operator op",  "operation 011", "document http://h/d", "page 3",     "reload",
        "stop",         "size 800x600",  "scroll 0,120",        "zoom 200",   "paint 1",
        "draw 2 9",     "clear",         "pointer 0",           "origin 7 4", "drawable 1",
        "operator none"};
    // All 16 requests arrive once each, in the order they were made, with their arguments
    // formatted as above.
    EXPECT_EQ(delegate.calls, expected);
    EXPECT_FALSE(delegate.offMain);
}

TEST(DocShareModelTest, DelegateWithOnlySomeMethodsGetsOnlyThose) {
    // Only didChangeDocument is overridden. The base's other methods cannot be pure, or this
    // struct could not be instantiated, and the 15 other notices must pass it by without error.
    struct OnlyDocument : DSNotificatorDispatcherDelegate {
        std::vector<std::string> urls;
        void didChangeDocument(DSNotificatorDispatcher*, const DSDocumentRef& d) override {
            urls.push_back(d->documentUrl().toStdString());
        }
    };
    ScopedManualDispatcher main;
    DSNotificator notificator;
    DSNotificatorDispatcher dispatcher(&notificator);
    OnlyDocument delegate;
    dispatcher.setDelegate(&delegate);
    requestAll(notificator);
    main->runPending();
    // Out of the 16 requests, only the one document notice reaches this delegate.
    EXPECT_EQ(delegate.urls, std::vector<std::string>{"http://h/d"});
    // Without a delegate, and after the dispatcher is gone, notices are dropped.
    dispatcher.setDelegate(nullptr);
    requestAll(notificator);
    // The requests still put work on the main queue, as runPending reports more than zero tasks
    // run. Nothing here is handed to a delegate.
    EXPECT_GT(main->runPending(), 0);
}

}  // namespace
