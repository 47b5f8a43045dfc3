// The document-sharing manager between several participants: each manager's
// texts travel as the relay records the core builds and are rebuilt at every
// addressee as the core rebuilds them, so the receivers read what a real
// receiver reads. Rights, start and stop, receipt and the answers to a
// newcomer, with the notices each participant's window gets.
#include <gtest/gtest.h>

#include <deque>

#include "control/DocShareRecords.h"
#include "control/VpexProtocol.h"
#include "docshare/DSNotificator.h"
#include "docshare/DSNotificatorDispatcher.h"
#include "docshare/DocShareDataparse.h"
#include "docshare/DocShareManager.h"
#include "platform/Dispatch.h"

namespace {

// Declared ahead because each Member keeps a reference to the bus that carries its texts.
class Bus;

// One participant: a manager, its delegate on the bus and a window that records its notices.
struct Member : DocShareManagerDelegate, DSNotificatorDispatcherDelegate {
    // Client numbers are the addresses the relay uses; info is built from this->id because the
    // parameter has already been moved into the member.
    Member(Bus& bus, QString id, uint32_t clientNo)
        : bus(bus),
          id(std::move(id)),
          clientNo(clientNo),
          info(std::make_shared<UserInfo>(this->id, this->id + "-name", "S0")),
          dispatcher(&notificator) {
        manager.setDelegate(this);
        manager.setNotificator(&notificator);
        manager.setMyInfo(info);
        dispatcher.setDelegate(this);
    }
    // The manager is destroyed only after this body runs; detaching first keeps any call it makes
    // then from reaching a member that is being torn down.
    ~Member() override { manager.setDelegate(nullptr); }

    // The chair and speakable flags are plain fields, so tests switch a member's role by setting
    // them.
    bool isConferenceOwner() const override { return chair; }
    bool isSpeakable() const override { return speakable; }
    UserInfoRef checkOwnerInfo(const QString& userId) const override;
    void sendDocShareData(const QString& text) override;
    void onDocShareActive() override { notices.push_back("active"); }

    void didChangeOperator(DSNotificatorDispatcher*, const UserInfoRef& u) override {
        // A null user is recorded as "operator none".
        notices.push_back("operator " + (u ? u->userId().toStdString() : std::string("none")));
    }
    void didChangeDocument(DSNotificatorDispatcher*, const DSDocumentRef& d) override {
        notices.push_back("document " + d->documentUrl().toStdString());
    }
    void didChangePageInfo(DSNotificatorDispatcher*, std::int64_t p) override {
        notices.push_back("page " + std::to_string(p));
    }
    void didChangeDocSize(DSNotificatorDispatcher*, const QSizeF& s) override {
        // Sizes are cast to int, so a received 800.25 would read "800".
        notices.push_back("size " + std::to_string(int(s.width())) + "x" + std::to_string(int(s.height())));
    }
    void didChangeScrollPoint(DSNotificatorDispatcher*, const QPointF& p) override {
        notices.push_back("scroll " + std::to_string(int(p.x())) + "," + std::to_string(int(p.y())));
    }
    void didChangeZoomRange(DSNotificatorDispatcher*, std::int64_t z) override {
        notices.push_back("zoom " + std::to_string(z));
    }
    void didChangePaintMode(DSNotificatorDispatcher*, bool on) override {
        notices.push_back("paint " + std::to_string(on));
    }
    void didChangePointerMode(DSNotificatorDispatcher*, bool on) override {
        notices.push_back("pointer " + std::to_string(on));
    }
    void didChangeDrawData(DSNotificatorDispatcher*, const QList<QVariantMap>& d, const QPointF&) override {
        notices.push_back("draw " + std::to_string(d.size()));
    }
    void didClearDrawData(DSNotificatorDispatcher*) override { notices.push_back("clear"); }
    void didChangePointerOrigin(DSNotificatorDispatcher*, const QPointF& o, const QPointF& s) override {
        notices.push_back("pointer at " + std::to_string(int(o.x())) + "," + std::to_string(int(o.y())) +
                          " scroll " + std::to_string(int(s.x())) + "," + std::to_string(int(s.y())));
    }
    void didChangeDrawable(DSNotificatorDispatcher*, bool on) override {
        notices.push_back("drawable " + std::to_string(on));
    }

    // The types of the texts this member sent, with their addressee ("all" or the client number).
    std::vector<std::string> sentTypes() const {
        std::vector<std::string> out;
        for (const QString& t : sent) {
            const QVariantMap m = DocShareDataparse::getMessageElements(t);
            const QString key = m.value("Key").toString();
            out.push_back(m.value("Type").toString().toStdString() +
                          (key == "-1" ? "" : " >" + key.toStdString()));
        }
        return out;
    }

    Bus& bus;
    QString id;
    uint32_t clientNo;
    UserInfoRef info;
    bool chair = false, speakable = true;
    DSNotificator notificator;
    DocShareManager manager;
    DSNotificatorDispatcher dispatcher;
    // Every text the manager hands to the bus, recorded before delivery, including ones that are
    // later dropped.
    std::vector<QString> sent;
    // Filled only when the manual main dispatcher runs, that is inside pump or clear.
    std::vector<std::string> notices;
};

// The relay between the members: texts are queued and delivered in order when the test pumps.
class Bus {
public:
    Member& add(const QString& id) {
        // Numbers follow the order of adding: alice is 1, bob 2, carol 3.
        members_.push_back(std::make_unique<Member>(*this, id, uint32_t(members_.size() + 1)));
        return *members_.back();
    }
    void send(Member& from, const QString& text) {
        from.sent.push_back(text);
        queue_.push_back({&from, text});
    }
    // Delivers everything queued and what it causes; answers how many texts were carried.
    int pump() {
        int n = 0;
        while (!queue_.empty()) {
            auto [from, text] = queue_.front();
            queue_.pop_front();
            ++n;
            std::vector<uint8_t> record;
            uint32_t target = 0;
            const DSBuild built =
                BuildDocShareRecord(text.toStdString(), from->id.toStdString(), record, target);
            // A text the core cannot build fails the test and is still counted; one it cannot
            // rebuild is skipped quietly.
            EXPECT_EQ(built, DSBuild::Ok) << text.toStdString();
            if (built != DSBuild::Ok) continue;
            std::string received;
            if (DocShareRecordToText(record.data(), record.size(), from->clientNo, received) != DSParse::Ok)
                continue;
            for (auto& m : members_)
                if (m.get() != from && (target == VPEX_TARGET_ALL || target == m->clientNo))
                    m->manager.OnDocShareData(from->id, QString::fromStdString(received));
        }
        // Queued main-queue work, such as the window notices, runs only here, after all texts have
        // been delivered.
        main->runPending();
        return n;
    }
    UserInfoRef find(const QString& id) const {
        for (auto& m : members_)
            if (m->id == id) return m->info;
        // Null for an id that is not on the bus, such as "zed".
        return nullptr;
    }
    // Forgets what every member sent and was told.
    void clear() {
        // Pending work is run first, so notices from earlier pumps are flushed and then discarded
        // rather than showing up later.
        main->runPending();
        for (auto& m : members_) m->sent.clear(), m->notices.clear();
    }

private:
    // Work posted to the main queue waits here until runPending is called.
    ScopedManualDispatcher main;
    std::deque<std::pair<Member*, QString>> queue_;
    std::vector<std::unique_ptr<Member>> members_;
};

UserInfoRef Member::checkOwnerInfo(const QString& userId) const {
    return bus.find(userId);
}
void Member::sendDocShareData(const QString& text) {
    bus.send(*this, text);
}

using Lines = std::vector<std::string>;

// A shares a page; B and C follow.
struct Share : ::testing::Test {
    Bus bus;
    Member& a = bus.add("alice");
    Member& b = bus.add("bob");
    Member& c = bus.add("carol");

    // The operator's window stores the page in the model, then the manager sends it.
    void show(const QString& url, std::int64_t page = -1) {
        a.manager.dsData().appendCurrentDocument(std::make_shared<DSDocument>(url));
        // A page of -1 is stored as 0 in the model but passed on as -1 to the manager.
        a.manager.dsData().setCurrentPageNumber(page < 0 ? 0 : page);
        a.manager.updateDocument(url, page);
    }

    // Only op starts with the operation right; the others start as followers of op, and what the
    // start caused is delivered and then forgotten.
    void startAt(Member& op) {
        op.manager.startDocShare(op.info, true, false);
        for (Member* m : {&a, &b, &c})
            if (m != &op) m->manager.startDocShare(op.info, false, false);
        bus.pump();
        bus.clear();
    }
};

TEST_F(Share, FollowingStartsFromTheOperatorsPageWithOneDocumentAndNotices) {
    a.manager.startDocShare(a.info, true, false);
    ASSERT_TRUE(a.manager.hasOperationRight());
    show("http://web.example/page.html?a=1");
    // Showing a page sends the document and the pointer and paint modes, both to all.
    EXPECT_EQ(a.sentTypes(), (Lines{"WEBESCORT", "WEBESCORT_PMODE"}));
    bus.pump();
    for (Member* m : {&b, &c}) {
        DocShareData& d = m->manager.dsData();
        EXPECT_TRUE(d.isStarted());
        EXPECT_FALSE(d.hasViewingRight());
        EXPECT_FALSE(d.hasOperationRight());
        EXPECT_EQ(d.ownerInfo(), a.info);
        ASSERT_EQ(d.documents().size(), 1);
        EXPECT_EQ(d.getCurrentDocument()->documentUrl(), "http://web.example/page.html?a=1");
        EXPECT_EQ(d.getCurrentDocument()->type(), 0);
        EXPECT_EQ(m->notices,
                  (Lines{"active", "operator alice", "document http://web.example/page.html?a=1"}));
    }
    // The same page again adds nothing; an earlier page that is not the current one is added again.
    show("http://web.example/page.html?a=1");
    show("http://web.example/share/s.xml", 0);
    show("http://web.example/page.html?a=1");
    bus.pump();
    // The same page twice counts once, but page.html after s.xml is appended again: three
    // documents, the third current at index 2.
    EXPECT_EQ(b.manager.dsData().documents().size(), 3);
    EXPECT_EQ(b.manager.dsData().currentFileNumber(), 2);
}

// The operator's model is set by hand without starting, so no start reaches bob; bob, never
// started, ignores the zoom and scroll and keeps the default zoom 100.
TEST_F(Share, IdleParticipantIgnoresStateMessages) {
    a.manager.dsData().setIsStarted(true);
    a.manager.dsData().setHasOperationRight(true);
    a.manager.dsData().setZoomRange(200);
    a.manager.changeZoomRange(200);
    a.manager.changeScrollPoint({});
    bus.pump();
    EXPECT_FALSE(b.manager.isStarted());
    EXPECT_EQ(b.manager.dsData().zoomRange(), 100);
    EXPECT_TRUE(b.notices.empty());
}

TEST_F(Share, NewcomerIsAnsweredAloneByTheOperator) {
    startAt(a);
    a.manager.dsData().appendCurrentDocument(std::make_shared<DSDocument>("http://web.example/s/share.xml"));
    a.manager.dsData().setCurrentPageNumber(2);
    // C has just joined: idle, it asks everybody.
    c.manager.stopDocShare(true);
    bus.clear();
    c.manager.sendDocShareMessage("WEBESCORT_REQUEST", 0, std::nullopt);
    bus.pump();
    // The answer is addressed to carol's client number 3 alone, so bob neither hears nor answers
    // anything.
    EXPECT_EQ(a.sentTypes(), (Lines{"WEBESCORT >3", "WEBESCORT_PAGE_INFO >3"}));
    EXPECT_TRUE(b.sentTypes().empty());
    EXPECT_TRUE(b.notices.empty());
    EXPECT_EQ(c.manager.dsData().getCurrentDocument()->documentUrl(), "http://web.example/s/share.xml");
    EXPECT_EQ(c.manager.dsData().currentPageNumber(), 2);
    EXPECT_EQ(c.notices,
              (Lines{"active", "operator alice", "document http://web.example/s/share.xml", "page 2"}));

    // With the pointer on the operator adds its modes, size and zoom.
    bus.clear();
    a.manager.dsData().setIsPointerOn(true);
    a.manager.dsData().setSharedSize({1024.5, 768});
    c.manager.sendDocShareMessage("WEBESCORT_REQUEST", 0, std::nullopt);
    bus.pump();
    EXPECT_EQ(a.sentTypes(), (Lines{"WEBESCORT >3", "WEBESCORT_PAGE_INFO >3", "WEBESCORT_PMODE >3",
                                    "WEBESCORT_SIZING >3", "WEBESCORT_ZOOM >3"}));
    // Sizes travel as whole numbers: 1024.5 arrives as 1024.
    EXPECT_EQ(c.manager.dsData().sharedSize(), QSizeF(1024, 768));  // fractions do not travel
    EXPECT_TRUE(c.manager.dsData().isPointerOn());
}

TEST_F(Share, OperatorWithNothingToShowAnswersNothingAndBlankPageAnswersDefault) {
    startAt(a);
    c.manager.sendDocShareMessage("WEBESCORT_REQUEST", 0, std::nullopt);
    bus.pump();
    // With no current document the operator stays silent.
    EXPECT_TRUE(a.sentTypes().empty());
    a.manager.dsData().appendCurrentDocument(std::make_shared<DSDocument>("about:blank"));
    c.manager.sendDocShareMessage("WEBESCORT_REQUEST", 0, std::nullopt);
    bus.pump();
    EXPECT_EQ(a.sentTypes(), (Lines{"WEBESCORT_USEDEFAULT >3"}));
}

TEST_F(Share, IdleChairAnswersTheDefaultAndStaysIdle) {
    a.chair = true;
    // A request from client 12 as the relay rebuilds it.
    const QString request = "Type: WEBESCORT_REQUEST\r\nKey: 12\r\n";
    // The relay puts the requester's client number in Key, so the chair addresses its answer to
    // 12.
    a.manager.OnDocShareData("zed", request);
    b.manager.OnDocShareData("zed", request);
    EXPECT_EQ(a.sentTypes(), (Lines{"WEBESCORT_USEDEFAULT >12"}));
    EXPECT_TRUE(b.sentTypes().empty());
    EXPECT_FALSE(a.manager.isStarted());
    // A following chair answers the default too; a following non-chair does not.
    startAt(c);
    a.manager.OnDocShareData("zed", request);
    b.manager.OnDocShareData("zed", request);
    EXPECT_EQ(a.sentTypes(), (Lines{"WEBESCORT_USEDEFAULT >12"}));
    EXPECT_TRUE(b.sentTypes().empty());
}

TEST_F(Share, ScrollSizingAndZoomAsReceived) {
    startAt(a);
    DocShareData& d = b.manager.dsData();
    d.setScrollPoint({30, 40});
    struct Case {
        const char* text;
        QPointF scroll;
        QSizeF size;
        std::int64_t zoom;
    };
    // Each row is applied on top of the rows before it.
    const Case cases[] = {
        {"Type: WEBESCORT_SCROLL\r\nScrollSize: -1,250\r\n", {30, 250}, {0, 0}, 100},
        {"Type: WEBESCORT_SCROLL\r\nScrollSize: 250\r\n", {30, 250}, {0, 0}, 100},
        {"Type: WEBESCORT_SCROLL\r\nScrollSize: 7,-1\r\n", {7, 250}, {0, 0}, 100},
        {"Type: WEBESCORT_SIZING\r\nSize: 0,600\r\n", {7, 250}, {0, 0}, 100},
        {"Type: WEBESCORT_SIZING\r\nSize: 800,600\r\n", {7, 250}, {800, 600}, 100},
        {"Type: WEBESCORT_SIZING\r\nSize: 2000000000,3\r\n",
         {7, 250},
         {DocShareManager::kMaxSharedSide, 3},
         100},
        {"Type: WEBESCORT_ZOOM\r\nZoomRate: 200\r\n", {7, 250}, {DocShareManager::kMaxSharedSide, 3}, 200},
        {"Type: WEBESCORT_ZOOM\r\nZoomRate: 0\r\n", {7, 250}, {DocShareManager::kMaxSharedSide, 3}, 200},
        {"Type: WEBESCORT_ZOOM\r\nZoomRate: -50\r\n", {7, 250}, {DocShareManager::kMaxSharedSide, 3}, 200},
        {"Type: WEBESCORT_ZOOM\r\nZoomRate: 10000\r\n", {7, 250}, {DocShareManager::kMaxSharedSide, 3}, 200},
        {"Type: WEBESCORT_ZOOM\r\nZoomRate: 9999\r\n", {7, 250}, {DocShareManager::kMaxSharedSide, 3}, 9999},
        {"Type: WEBESCORT_ZOOM\r\nZoomRate: 1\r\n", {7, 250}, {DocShareManager::kMaxSharedSide, 3}, 1},
    };
    for (const Case& c : cases) {
        b.manager.OnDocShareData("alice", c.text);
        EXPECT_EQ(d.scrollPoint(), c.scroll) << c.text;
        EXPECT_EQ(d.sharedSize(), c.size) << c.text;
        EXPECT_EQ(d.zoomRange(), c.zoom) << c.text;
    }
    bus.pump();
    // Rejected rows and rows that change nothing give no notice; 20000 is kMaxSharedSide after the
    // int cast.
    EXPECT_EQ(b.notices, (Lines{"scroll 30,250", "scroll 7,250", "size 800x600", "size 20000x3", "zoom 200",
                                "zoom 9999", "zoom 1"}));
}

TEST_F(Share, PaintModeMakesFollowersDrawableOnlyInDrawAllRooms) {
    for (bool drawAll : {false, true}) {
        SCOPED_TRACE(drawAll ? "draw all" : "operator only");
        // The draw-all option is read at the follower, so only bob's setting matters for bob's
        // drawing right.
        b.manager.setOptions({{"DOCSHARE_DRAW_ALL", drawAll ? "Y" : "N"}});
        startAt(a);
        b.manager.OnDocShareData("alice",
                                 "Type: WEBESCORT_PMODE\r\nPointerMode: FALSE\r\nPaintMode: true\r\n");
        EXPECT_FALSE(b.manager.dsData().isDrawingOn());  // lower case counts as off
        a.manager.dsData().setIsDrawingOn(true);
        a.manager.changeDrawingMode(true);
        bus.pump();
        EXPECT_TRUE(b.manager.dsData().isDrawingOn());
        // Paint mode alone gives a follower the drawing right only in a draw-all room.
        EXPECT_EQ(b.manager.dsData().isDrawable(), drawAll);
        b.speakable = false;
        b.manager.changeSpeaker(false);
        // Losing the speaker role takes the drawing right away; getting it back restores it only
        // in a draw-all room.
        EXPECT_FALSE(b.manager.dsData().isDrawable());
        b.speakable = true;
        b.manager.changeSpeaker(true);
        EXPECT_EQ(b.manager.dsData().isDrawable(), drawAll);
        // Everyone stops so the next iteration starts from idle.
        a.manager.stopDocShare(false);
        b.manager.stopDocShare(false);
        c.manager.stopDocShare(false);
        bus.pump();
    }
}

TEST_F(Share, StrokeTravelsAndIsStoredWhilePaintModeIsOn) {
    startAt(a);
    a.manager.dsData().setIsDrawingOn(true);
    a.manager.dsData().setIsDrawable(true);
    a.manager.changeDrawingMode(true);
    bus.pump();
    bus.clear();
    DocShareData& ad = a.manager.dsData();
    ad.setPenColorR(1.0);
    ad.setPenWidth(7.9);
    ad.addDrawPoint({10, 20});
    ad.addDrawPoint({30.7, 40.2});
    // Sending empties the model's pending points.
    a.manager.drawData(0);
    EXPECT_EQ(ad.sendDrawPointCount(), 0);
    ASSERT_EQ(a.sent.size(), 1u);
    // Width 7.9 goes as 7, colour 1.0 as 255, and each point is truncated: 30.7, 40.2 becomes 30,
    // 40.
    EXPECT_EQ(a.sent[0],
              "Type: WEBWBRD_DATA\r\nKey: -1\r\nScroll: 0, 0\r\nStyle: 0\r\nWidth: 7\r\n"
              "Color: 255, 0, 0\r\nPos: 10, 20\r\nPos: 30, 40\r\n\r\n\r\n");
    bus.pump();
    const QList<QVariantMap> strokes = b.manager.dsData().drawDataArray();
    ASSERT_EQ(strokes.size(), 1);
    EXPECT_EQ(strokes[0].value("Color"), "255,0,0");
    EXPECT_EQ(strokes[0].value("Width"), "7");
    // The second point is stored under Pos00001, with its coordinates joined by a comma and no
    // space.
    EXPECT_EQ(strokes[0].value("Pos00001"), "30,40");
    EXPECT_EQ(b.notices, (Lines{"draw 1"}));
    // The whiteboard clear empties the strokes; a page clear only tells the window.
    a.manager.clearDrawing();
    bus.pump();
    // The stroke list is empty again once the clear has been delivered.
    EXPECT_TRUE(b.manager.dsData().drawDataArray().isEmpty());
}

TEST_F(Share, StrokeArrivingWhilePaintModeIsOffIsNeitherStoredNorDrawn) {
    startAt(a);
    ASSERT_FALSE(b.manager.dsData().isDrawingOn());
    // This stroke is sent straight onto the bus, without going through the operator's manager.
    bus.send(a, "Type: WEBWBRD_DATA\r\nScroll: 0, 0\r\nStyle: 0\r\nWidth: 3\r\n"
                "Color: 0, 0, 0\r\nPos: 10, 20\r\n\r\n");
    bus.pump();
    EXPECT_TRUE(b.manager.dsData().drawDataArray().isEmpty());
    EXPECT_EQ(b.notices, Lines{});
}

// Any participant can send any 32-bit pointer or scroll point; the receiver's
// core reads the pointer's coordinates unsigned, so -1 arrives as 4294967295.
// Points beyond any page never reach the window, which turns them into int
// pixels after scaling; points on the page still do.
TEST_F(Share, PointerAndStrokePointsBeyondAnyPageAreDropped) {
    startAt(a);
    DocShareData& d = b.manager.dsData();
    d.setIsPointerOn(true);
    d.setIsDrawingOn(true);
    // Each text has a coordinate beyond any page: an unsigned -1 or the 32-bit minimum for the
    // pointer, a pointer scroll of the 32-bit maximum, a stroke scroll of the 32-bit minimum, and
    // a scroll of 2000000000.
    const char* dropped[] = {
        "Type: WEBWBRD_MOUSE_POINT\r\nMousePoint: -1, -1\r\nUserName: a\r\nScrollPoint: 0, 0\r\n\r\n",
        "Type: WEBWBRD_MOUSE_POINT\r\nMousePoint: 5, -2147483648\r\nUserName: a\r\nScrollPoint: 0, 0\r\n\r\n",
        "Type: WEBWBRD_MOUSE_POINT\r\nMousePoint: 5, 6\r\nUserName: a\r\nScrollPoint: 2147483647, 0\r\n\r\n",
        "Type: WEBWBRD_DATA\r\nScroll: -2147483648, 0\r\nStyle: 0\r\nWidth: 3\r\nColor: 0, 0, 0\r\n"
        "Pos: 10, 20\r\n\r\n",
        "Type: WEBESCORT_SCROLL\r\nScroll: 2000000000, 5\r\n\r\n",
    };
    for (const char* text : dropped) bus.send(a, text);
    bus.pump();
    EXPECT_EQ(b.notices, Lines{});
    EXPECT_TRUE(d.drawDataArray().isEmpty());
    EXPECT_EQ(d.pointerOrigin(), QPointF());

    // -1 keeps bob's x of 0, so the scroll notice reads "0,700".
    bus.send(a, "Type: WEBESCORT_SCROLL\r\nScroll: -1, 700\r\n\r\n");
    bus.send(a, "Type: WEBWBRD_MOUSE_POINT\r\nMousePoint: 1999800, 6\r\nUserName: a\r\n"
                "ScrollPoint: -1, -1\r\n\r\n");
    bus.pump();
    // A pointer scroll of -1, -1 lies within the scroll bounds and is passed on as it came.
    EXPECT_EQ(b.notices, (Lines{"scroll 0,700", "pointer at 1999800,6 scroll -1,-1"}));
}

// Each bound of every received page point, on each axis: a coordinate at the
// bound is applied, one just past it is dropped (the pointer lies on the page,
// so it starts at 0; a scroll may go either way).
TEST_F(Share, EachBoundOfAReceivedPointOnEachAxis) {
    startAt(a);
    DocShareData& d = b.manager.dsData();
    d.setIsPointerOn(true);
    d.setIsDrawingOn(true);
    // The largest coordinate any received point may have; a scroll may also go down to its
    // negative.
    const long most = long(DocShareManager::kMaxPagePoint);
    const auto mouse = [](long x, long y) {
        return QString("Type: WEBWBRD_MOUSE_POINT\r\nMousePoint: %1, %2\r\nUserName: a\r\nScrollPoint: 0, 0\r\n\r\n")
            .arg(x)
            .arg(y);
    };
    const auto mouseScroll = [](long x, long y) {
        return QString("Type: WEBWBRD_MOUSE_POINT\r\nMousePoint: 5, 6\r\nUserName: a\r\nScrollPoint: %1, %2\r\n\r\n")
            .arg(x)
            .arg(y);
    };
    const auto stroke = [](long x, long y) {
        return QString("Type: WEBWBRD_DATA\r\nScroll: %1, %2\r\nStyle: 0\r\nWidth: 3\r\nColor: 0, 0, 0\r\n"
                       "Pos: 10, 20\r\n\r\n")
            .arg(x)
            .arg(y);
    };
    const auto scroll = [](long x, long y) {
        return QString("Type: WEBESCORT_SCROLL\r\nScroll: %1, %2\r\n\r\n").arg(x).arg(y);
    };
    struct Case {
        QString text;
        bool applied;
    };
    const Case cases[] = {
        {mouse(0, 6), true},               {mouse(-1, 6), false},
        {mouse(most, 6), true},            {mouse(most + 1, 6), false},
        {mouse(5, 0), true},               {mouse(5, -1), false},
        {mouse(5, most), true},            {mouse(5, most + 1), false},
        {mouseScroll(-most, 0), true},     {mouseScroll(-most - 1, 0), false},
        {mouseScroll(most, 0), true},      {mouseScroll(most + 1, 0), false},
        {mouseScroll(0, -most), true},     {mouseScroll(0, -most - 1), false},
        {mouseScroll(0, most), true},      {mouseScroll(0, most + 1), false},
        {stroke(-most, 0), true},          {stroke(-most - 1, 0), false},
        {stroke(most, 0), true},           {stroke(most + 1, 0), false},
        {stroke(0, -most), true},          {stroke(0, -most - 1), false},
        {stroke(0, most), true},           {stroke(0, most + 1), false},
        {scroll(-most, 0), true},          {scroll(-most - 1, 0), false},
        {scroll(most, 0), true},           {scroll(most + 1, 0), false},
        {scroll(0, -most), true},          {scroll(0, -most - 1), false},
        {scroll(0, most), true},           {scroll(0, most + 1), false},
    };
    for (const Case& c : cases) {
        // Cleared before each case, so a notice can only come from that case's text.
        bus.clear();
        bus.send(a, c.text);
        bus.pump();
        EXPECT_EQ(!b.notices.empty(), c.applied) << c.text.toStdString();
    }
}

TEST_F(Share, PageInfoAtTheOperatorIsAppliedAndSentAgain) {
    startAt(a);
    a.manager.dsData().appendCurrentDocument(std::make_shared<DSDocument>("http://web.example/s/share.xml"));
    const QString page = "Type: WEBESCORT_PAGE_INFO\r\nUrl: http://web.example/s/share.xml\r\nPage: %1\r\n";
    // Page 0 is already current at the operator, so nothing is resent.
    a.manager.OnDocShareData("bob", page.arg(0));
    EXPECT_TRUE(a.sentTypes().empty());
    a.manager.OnDocShareData("bob", page.arg(3));
    EXPECT_EQ(a.manager.dsData().currentPageNumber(), 3);
    // A different page is applied and sent again to everyone, without an addressee.
    EXPECT_EQ(a.sentTypes(), (Lines{"WEBESCORT_PAGE_INFO"}));
    EXPECT_TRUE(a.sent[0].contains("Page: 3\r\n"));
}

TEST_F(Share, PageTurningNeedsTheRight) {
    // The page-switching option is set at bob only, which is why carol gets no page right below.
    b.manager.setOptions({{"MODE_USER_PERMISSION_DS_PAGE_SWITCHABLE", "Y"}});
    startAt(a);
    // Without the right a follower's page turn sends nothing.
    b.manager.changePageInfo(1);
    EXPECT_TRUE(b.sent.empty());
    b.manager.changeDocSharePermission(true);
    EXPECT_TRUE(b.manager.dsData().hasPageOperationRight());
    b.manager.changePageInfo(1);
    EXPECT_EQ(b.sentTypes(), (Lines{"WEBESCORT_PAGE_INFO"}));
    // Without the room option nobody but the operator turns pages.
    c.manager.changeDocSharePermission(true);
    EXPECT_FALSE(c.manager.dsData().hasPageOperationRight());
}

// A follower's window performs the same operations as the operator's when it
// loads, resizes or scrolls the shared page: none of them reaches the room.
TEST_F(Share, AFollowerSendsNoDocumentChangesAndDoesNotEchoWhatItLoaded) {
    startAt(a);
    show("http://web.example/shared.html", 2);
    bus.pump();
    bus.clear();
    DocShareData& d = b.manager.dsData();
    ASSERT_FALSE(d.hasOperationRight());
    ASSERT_NE(d.getCurrentDocument(), nullptr);
    d.setIsPointerOn(true);
    d.setIsDrawingOn(true);
    // The follower's window loads the document it received.
    b.manager.updateDocument(d.getCurrentDocument()->documentUrl(), 2);
    b.manager.reloadPage();
    b.manager.stopLoading();
    b.manager.changePageInfo(3);
    b.manager.forceDisplay();
    b.manager.changeDocSize({640, 480});
    b.manager.changeScrollPoint({10, 20});
    b.manager.changeZoomRange(200);
    b.manager.changePointerMode(false);
    b.manager.movePointer({5, 6});
    EXPECT_EQ(b.sentTypes(), Lines{});
    // Nothing was queued, so pump carries no texts.
    EXPECT_EQ(bus.pump(), 0);
    EXPECT_EQ(a.notices, Lines{});
}

TEST_F(Share, OperatorStopSendsModesOffThenClear) {
    startAt(a);
    a.manager.dsData().setIsPointerOn(true);
    a.manager.stopDocShare(false);
    ASSERT_EQ(a.sentTypes(), (Lines{"WEBESCORT_PMODE", "WEBESCORT_CLEAR"}));
    // Both modes go out switched off, in upper case, before the clear.
    EXPECT_TRUE(a.sent[0].contains("PointerMode: FALSE\r\nPaintMode: FALSE\r\n"));
    EXPECT_FALSE(a.manager.isStarted());
    // After stopping, the operator can view again and no owner is kept.
    EXPECT_TRUE(a.manager.dsData().hasViewingRight());
    EXPECT_EQ(a.manager.ownerInfo(), nullptr);
    // A follower's stop sends nothing.
    b.manager.stopDocShare(false);
    EXPECT_TRUE(b.sent.empty());
}

TEST_F(Share, WindowOperationsSendTheModelsValues) {
    startAt(a);
    DocShareData& d = a.manager.dsData();
    d.appendCurrentDocument(std::make_shared<DSDocument>("http://web.example/p.html"));
    d.setSharedSize({800.25, 600});
    d.setScrollPoint({12.7, 99.9});
    d.setZoomRange(150);
    d.setPointerOrigin({5.5, 6.5});
    // The arguments are ignored: each text carries the value from the operator's model.
    a.manager.changeDocSize({});
    a.manager.changeScrollPoint({});
    a.manager.changeZoomRange(0);
    a.manager.movePointer({});  // pointer mode is off at the followers: not applied there
    a.manager.forceDisplay();
    a.manager.requestDocSize();  // only a follower asks
    // Size goes with six decimals, scroll and pointer are truncated to whole numbers, and the
    // pointer carries the user's display name.
    const std::vector<QString> expected{
        "Type: WEBESCORT_SIZING\r\nKey: -1\r\nSize: 800.250000, 600.000000\r\n\r\n",
        "Type: WEBESCORT_SCROLL\r\nKey: -1\r\nScroll: 12, 99\r\n\r\n",
        "Type: WEBESCORT_ZOOM\r\nKey: -1\r\nZoomRate: 150\r\n\r\n",
        "Type: WEBWBRD_MOUSE_POINT\r\nKey: -1\r\nMousePoint: 5, 6\r\nUserName: alice-name\r\nScrollPoint: "
        "12, 99\r\n"
        "\r\n\r\n",
        "Type: WEBESCORT_ACTIVE\r\nKey: -1\r\nUrl: http://web.example/p.html\r\nTarget: "
        ",http://web.example/p.html\r\n"
        "\r\n",
    };
    EXPECT_EQ(a.sent, expected);
    bus.pump();
    // 800.25 arrives as 800 because the receiver reads sizes as whole numbers.
    EXPECT_EQ(b.manager.dsData().sharedSize(), QSizeF(800, 600));
    EXPECT_EQ(b.manager.dsData().scrollPoint(), QPointF(12, 99));
    EXPECT_EQ(b.manager.dsData().zoomRange(), 150);
    EXPECT_EQ(b.notices, (Lines{"size 800x600", "scroll 12,99", "zoom 150",
                                "document http://web.example/p.html", "active"}));
    // A follower's request for the size is answered by the operator to all.
    bus.clear();
    // A follower's request for the size is answered by the operator with its modes and its scroll,
    // both to everyone.
    b.manager.requestDocSize();
    bus.pump();
    EXPECT_EQ(a.sentTypes(), (Lines{"WEBESCORT_PMODE", "WEBESCORT_SCROLL"}));
}

}  // namespace
