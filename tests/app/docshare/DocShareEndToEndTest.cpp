// Document sharing between conference windows in separate processes
// (quorix_docshare_client: the program's manager and window, one core each)
// on the loopback conference server and relay: the idle chair answers a
// newcomer with the default, A starts and shares a page, B follows it with
// a notice for each document, and a later newcomer is answered alone with
// the current document; B's window reproduces the page, zoom and scroll of
// A's page-image document.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <map>
#include <sstream>

#include "../session/LoginTestSupport.h"
#include "DocShareWindowTestSupport.h"
#include "control/DocShareRecords.h"
#include "control/VpexProtocol.h"
#include "fixtures/ClientProcess.h"
#include "fixtures/ConfServerFixture.h"
#include "fixtures/RelayFixture.h"

namespace login_test {
namespace {

using namespace quorix::test;

struct Sent {
    std::string from, type;
    uint32_t target;
    int index;
};

// The document-sharing texts the relay carried, as a receiver reads them.
std::vector<Sent> sentTexts(const RelayFixture& relay) {
    std::vector<Sent> out;
    for (const RelayMessage& m : relay.messages(VPEX_WEB_ESCORT_DATA)) {
        std::string text;
        if (DocShareRecordToText(m.body.data(), m.body.size(), m.header.sender, text) != DSParse::Ok)
            continue;
        const size_t end = text.find("\r\n");
        const std::string first = text.substr(0, end);
        out.push_back(
            {m.userId, first.rfind("Type: ", 0) == 0 ? first.substr(6) : first, m.header.target, m.index});
    }
    return out;
}

std::string last(const ClientProcess& p, const std::string& prefix) {
    const std::vector<std::string> lines = p.lines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->rfind(prefix, 0) == 0) return *it;
    return std::string();
}

std::string allLines(const ClientProcess& p) {
    std::string out;
    for (const std::string& l : p.lines()) out += l + " | ";
    return out;
}

template <typename Pred>
bool waitUntil(Pred done, std::chrono::milliseconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The loopback room: conference server, relay and web service, with "a" as
// the chair; each participant is a client process with a home of its own.
std::string png(QColor colour) {
    QImage image(1200, 1600, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

const char* const kPageColours[] = {"#d23232", "#32aa32", "#3232d2"};

// The parts of a "VIEW <page> <zoom> <x>,<y> <colour>" line.
struct View {
    std::string page, zoom, scroll, colour;
};
View view(const std::string& line) {
    View v;
    std::istringstream in(line.substr(line.find(' ') + 1));
    in >> v.page >> v.zoom >> v.scroll >> v.colour;
    return v;
}

class DocShareEndToEnd : public LoginTestBase {
protected:
    DocShareEndToEnd() {
        EXPECT_TRUE(relay.listening());
        ConfServerScript script;
        for (int i = 0; i < 5; ++i) script.relays[i] = {relay.addr(), relay.port(i)};
        script.owner = "a";
        conf = std::make_unique<ConfServerFixture>(script);
        web.setConfig({{"SERVERIP", "127.0.0.1:" + std::to_string(conf->port())},
                       {"CATEGORY", "0"},
                       {"OWNER", "a"},
                       {"MAXPARTICIPANT", "8"},
                       {"OPTION_STR", R"({"roomlist_max":"8"})"}});
        EXPECT_TRUE(homes.isValid());
    }
    ~DocShareEndToEnd() override {
        for (auto& [id, p] : clients) p->send("quit");
        for (auto& [id, p] : clients) EXPECT_EQ(p->finish(20000), 0) << id;
    }

    // `extra`: further arguments of the client (web=engine: the program's own web view).
    bool join(const char* id, const std::vector<std::string>& extra = {}) {
        const QString link = LaunchLink({"Quorix", id, "secret", QString("User ") + QString(id).toUpper(),
                                         "7", "8", web.address(), "", "", "", "key=tok123"});
        const QString home = homes.path() + "/" + id;
        QDir().mkpath(home);
        std::vector<std::string> args{"link=" + link.toStdString(), "home=" + home.toStdString()};
        args.insert(args.end(), extra.begin(), extra.end());
        clients[id] = std::make_unique<ClientProcess>(FixtureProgram("quorix_docshare_client"), args);
        return clients[id]->sawLine("LOGIN", 60000);
    }
    std::vector<Sent> sentBy(const std::string& from, const std::string& type) const {
        std::vector<Sent> out;
        for (const Sent& s : sentTexts(relay))
            if (s.from == from && s.type == type) out.push_back(s);
        return out;
    }
    ClientProcess& client(const char* id) { return *clients[id]; }
    // Waits until the last "VIEW" line of a client satisfies `pred`.
    template <typename Pred>
    bool shows(const char* id, Pred pred) {
        return waitUntil([&] {
            const std::string line = last(client(id), "VIEW");
            return !line.empty() && pred(view(line));
        });
    }

    // A and B enter, A starts and shows a document of three page pictures, one
    // colour each (kPageColours), from the loopback web service; B shows its
    // first page.
    void shareColouredDocument(bool withB = true) {
        std::vector<std::string> pages;
        for (int k = 0; k < 3; ++k) {
            const std::string path = "/conv/doc/p" + std::to_string(k) + ".png";
            web.server.setReply(path, WebReply::binary(png(QColor(kPageColours[k]))));
            pages.push_back(web.server.baseUrl() + path.substr(1));
        }
        web.server.setReply("/conv/doc/share.xml", WebReply::xml(WebServiceFixture::shareFileXml(pages)));
        ASSERT_TRUE(join("a"));
        if (withB) {
            ASSERT_TRUE(join("b"));
            ASSERT_TRUE(waitUntil([&] { return !sentBy("a", "WEBESCORT_USEDEFAULT").empty(); }));
        }
        client("a").send("start");
        ASSERT_TRUE(waitUntil([&] { return last(client("a"), "STARTED") == "STARTED 1"; }));
        if (withB) {
            ASSERT_TRUE(waitUntil([&] { return last(client("b"), "STARTED") == "STARTED 0"; }));
        }
        // A's window is open: it shows the start page.
        ASSERT_TRUE(waitUntil([&] { return !last(client("a"), "WEB").empty(); })) << context();
        client("a").send("document " + documentUrl());
        ASSERT_TRUE(shows("a", [&](const View& v) { return v.page == "1" && v.colour == kPageColours[0]; }));
        if (withB) {
            ASSERT_TRUE(shows("b", [&](const View& v) {
                return v.page == "1" && v.colour == kPageColours[0];
            })) << context();
        }
    }
    std::string documentUrl() const { return web.server.baseUrl() + "conv/doc/share.xml"; }
    // Asks a client for a line that answers a command; the answer that follows the command.
    std::string ask(const char* id, const std::string& command, const std::string& answer) {
        const size_t before = client(id).lines().size();
        client(id).send(command);
        std::string line;
        waitUntil([&] {
            const std::vector<std::string> lines = client(id).lines();
            for (size_t i = before; i < lines.size(); ++i)
                if (lines[i].rfind(answer, 0) == 0) return !(line = lines[i]).empty();
            return false;
        });
        return line;
    }
    // The colour a client shows at a point of the page ("-": not in view).
    std::string shownColour(const char* id, double x, double y) {
        const std::string at = std::to_string(int(x)) + " " + std::to_string(int(y));
        const std::string line = ask(id, "pagepixel " + at, "PAGEPIXEL " + at + " ");
        return line.empty() ? std::string() : line.substr(line.rfind(' ') + 1);
    }
    // Waits until a client shows `colour` at a page point.
    bool showsColour(const char* id, double x, double y, const std::string& colour) {
        return waitUntil([&] { return shownColour(id, x, y) == colour; }, 20s);
    }
    std::string context() {
        std::string out;
        for (const auto& [id, p] : clients) out += id + ": " + allLines(*p) + "\n";
        return out;
    }

    RelayFixture relay;
    std::unique_ptr<ConfServerFixture> conf;
    RoomWebService web;
    QTemporaryDir homes;
    std::map<std::string, std::unique_ptr<ClientProcess>> clients;
};

TEST_F(DocShareEndToEnd, AStartsAndSharesBFollowsAndANewcomerIsAnsweredAlone) {
    ASSERT_TRUE(join("a"));
    ASSERT_TRUE(join("b"));
    // B asks on entering; A, the chair with no share, answers B alone with the default.
    ASSERT_TRUE(waitUntil([&] { return !sentBy("b", "WEBESCORT_REQUEST").empty(); }));
    ASSERT_TRUE(waitUntil([&] { return !sentBy("a", "WEBESCORT_USEDEFAULT").empty(); }));
    const Sent answer = sentBy("a", "WEBESCORT_USEDEFAULT")[0];
    EXPECT_EQ(answer.target, relay.clientId("b", answer.index));
    EXPECT_EQ(last(*clients["a"], "STARTED"), "");

    // A starts: the relay accepts (result 0); A shares a page and B follows it.
    clients["a"]->send("start");
    ASSERT_TRUE(waitUntil([&] { return last(*clients["a"], "STARTED") == "STARTED 1"; }));
    clients["a"]->send("share http://web.example/page.html");
    // A's window shared its start page when the share began; B follows every
    // document, with one notice each, and ends on A's page.
    const std::string page = "http://web.example/page.html";
    ASSERT_TRUE(waitUntil([&] { return last(*clients["a"], "DOCS").ends_with(" " + page); }));
    const std::string aDocs = last(*clients["a"], "DOCS");
    ASSERT_TRUE(waitUntil([&] { return last(*clients["b"], "DOCS") == aDocs; }))
        << "A: " << allLines(*clients["a"]) << "\nB: " << allLines(*clients["b"]);
    EXPECT_EQ(last(*clients["b"], "STARTED"), "STARTED 0");
    const std::string count = aDocs.substr(5, aDocs.find(' ', 5) - 5);
    ASSERT_TRUE(waitUntil([&] { return last(*clients["b"], "NOTICES") == "NOTICES " + count; }));

    // C enters later: its request is answered by A, to C only.
    const size_t pagesBefore = sentBy("a", "WEBESCORT").size();
    ASSERT_TRUE(join("c"));
    ASSERT_TRUE(
        waitUntil([&] { return last(*clients["c"], "DOCS") == "DOCS 1 http://web.example/page.html"; }));
    ASSERT_TRUE(waitUntil([&] { return last(*clients["c"], "NOTICES") == "NOTICES 1"; }));
    const auto pages = sentBy("a", "WEBESCORT");
    ASSERT_EQ(pages.size(), pagesBefore + 1);
    EXPECT_EQ(pages.back().target, relay.clientId("c", pages.back().index));
    EXPECT_NE(pages.back().target, uint32_t(VPEX_TARGET_ALL));
    // B heard nothing more.
    EXPECT_EQ(last(*clients["b"], "DOCS"), aDocs);
    EXPECT_EQ(last(*clients["b"], "NOTICES"), "NOTICES " + count);
}

TEST_F(DocShareEndToEnd, TheFollowerReproducesTheOperatorsPageZoomAndScroll) {
    ASSERT_NO_FATAL_FAILURE(shareColouredDocument());
    // With the pointer on, zoom and scroll are shared too.
    client("a").send("pointer");
    client("a").send("next");
    ASSERT_TRUE(shows("b", [&](const View& v) { return v.page == "2" && v.colour == kPageColours[1]; }))
        << context();
    client("a").send("zoom 250");
    ASSERT_TRUE(shows("b", [](const View& v) { return v.zoom == "250"; })) << context();
    ASSERT_TRUE(shows("a", [](const View& v) { return v.zoom == "250"; })) << context();
    client("a").send("scroll 120 900");
    ASSERT_TRUE(shows("a", [](const View& v) { return v.scroll == "120,900"; })) << context();
    ASSERT_TRUE(shows("b", [](const View& v) { return v.scroll == "120,900"; })) << context();
    const View atB = view(last(client("b"), "VIEW"));
    EXPECT_EQ(atB.page, "2");
    EXPECT_EQ(atB.colour, kPageColours[1]);

    // The follower only asked what a newcomer asks.
    for (const Sent& s : sentTexts(relay))
        if (s.from == "b") {
            EXPECT_EQ(s.type, "WEBESCORT_REQUEST");
        }
}

TEST_F(DocShareEndToEnd, AStrokeDrawnAtAShowsAtBInTheSamePlace) {
    ASSERT_NO_FATAL_FAILURE(shareColouredDocument());
    client("a").send("draw");
    ASSERT_TRUE(waitUntil([&] { return last(client("a"), "STROKES") == "STROKES 0"; })) << context();
    ASSERT_TRUE(waitUntil([&] { return last(client("b"), "STROKES") == "STROKES 0"; })) << context();
    const View atA = view(last(client("a"), "VIEW"));
    ASSERT_TRUE(shows("b", [&](const View& v) { return v.zoom == atA.zoom; })) << context();

    // A horizontal stroke at A's page area; B places the one stroke it receives.
    client("a").send("stroke 60 100 300 100");
    ASSERT_TRUE(waitUntil([&] { return last(client("b"), "STROKES") == "STROKES 1"; })) << context();
    const auto pixel = [&](const char* id, const std::string& at) {
        client(id).send("pixel " + at);
        std::string line;
        waitUntil([&] { return !(line = last(client(id), "PIXEL " + at + " ")).empty(); });
        return line.substr(line.rfind(' ') + 1);
    };
    const std::string inkAtA = pixel("a", "180 100");
    EXPECT_NE(inkAtA, kPageColours[0]) << context();
    EXPECT_EQ(pixel("b", "180 100"), inkAtA) << context();
    // Beside the stroke and past its end, the page shows.
    EXPECT_EQ(pixel("b", "180 140"), kPageColours[0]);
    EXPECT_EQ(pixel("b", "340 100"), kPageColours[0]);
}

// The pen is black; pages are single colours (kPageColours) and web pages
// bands of colour (fakePageColour).
const std::string kInk = "#000000";

std::string webColour(double x, double y) {
    return fakePageColour(QPointF(x, y)).name().toStdString();
}

TEST_F(DocShareEndToEnd, ANewcomerWhileDrawingIsOnShowsTheStrokesAtTheSamePagePlace) {
    ASSERT_NO_FATAL_FAILURE(shareColouredDocument(false));
    client("a").send("draw");
    ASSERT_TRUE(waitUntil([&] { return last(client("a"), "STROKES") == "STROKES 0"; })) << context();
    client("a").send("pagestroke 100 200 500 200");
    ASSERT_TRUE(waitUntil([&] { return last(client("a"), "STROKES") == "STROKES 1"; })) << context();

    // B enters while drawing is on: the mode reaches it before its window and its page.
    ASSERT_TRUE(join("b"));
    ASSERT_TRUE(shows("b", [&](const View& v) { return v.page == "1" && v.colour == kPageColours[0]; }))
        << context();
    ASSERT_TRUE(waitUntil([&] { return last(client("b"), "STROKES") == "STROKES 0"; })) << context();
    client("a").send("pagestroke 100 400 500 400");
    ASSERT_TRUE(waitUntil([&] { return last(client("b"), "STROKES") == "STROKES 1"; })) << context();
    EXPECT_EQ(shownColour("a", 300, 400), kInk);
    EXPECT_TRUE(showsColour("b", 300, 400, kInk)) << context();
    EXPECT_EQ(shownColour("b", 300, 440), kPageColours[0]);
    EXPECT_EQ(shownColour("b", 560, 400), kPageColours[0]);

    // B's window opened again shows the strokes drawn from then on, in place.
    client("b").send("reopen");
    ASSERT_TRUE(waitUntil([&] { return last(client("b"), "STROKES") == "STROKES 0"; })) << context();
    ASSERT_TRUE(shows("b", [&](const View& v) { return v.colour == kPageColours[0]; })) << context();
    client("a").send("pagestroke 100 600 500 600");
    ASSERT_TRUE(waitUntil([&] { return last(client("b"), "STROKES") == "STROKES 1"; })) << context();
    EXPECT_TRUE(showsColour("b", 300, 600, kInk)) << context();
    EXPECT_EQ(shownColour("b", 300, 640), kPageColours[0]);
}

TEST_F(DocShareEndToEnd, AStrokeDrawnAtTwoAndAHalfTimesShowsAtTheSamePagePlaceAtB) {
    ASSERT_NO_FATAL_FAILURE(shareColouredDocument());
    client("a").send("draw");
    ASSERT_TRUE(waitUntil([&] { return last(client("b"), "STROKES") == "STROKES 0"; })) << context();
    client("a").send("zoom 250");
    ASSERT_TRUE(shows("b", [](const View& v) { return v.zoom == "250"; })) << context();
    client("a").send("scroll 300 500");
    ASSERT_TRUE(shows("b", [](const View& v) { return v.scroll == "300,500"; })) << context();
    // Page (150..350, 300) is in view at A: (385..885, 760) of the picture.
    client("a").send("pagestroke 150 300 350 300");
    ASSERT_TRUE(waitUntil([&] { return last(client("b"), "STROKES") == "STROKES 1"; })) << context();
    EXPECT_EQ(shownColour("a", 275, 300), kInk);
    EXPECT_TRUE(showsColour("b", 275, 300, kInk)) << context();
    EXPECT_EQ(shownColour("b", 275, 320), kPageColours[0]);
    EXPECT_EQ(shownColour("b", 380, 300), kPageColours[0]);
    // Zoomed again, B keeps the stroke on the same page pixels.
    client("a").send("zoom 120");
    ASSERT_TRUE(shows("b", [](const View& v) { return v.zoom == "120"; })) << context();
    client("a").send("scroll 0 100");
    ASSERT_TRUE(shows("b", [](const View& v) { return v.scroll == "0,100"; })) << context();
    EXPECT_TRUE(showsColour("b", 275, 300, kInk)) << context();
    EXPECT_EQ(shownColour("b", 275, 320), kPageColours[0]);
}

TEST_F(DocShareEndToEnd, AStrokeOnAScrolledWebPageStaysOnItsContentAndIsSavedWithTheWholePage) {
    ASSERT_NO_FATAL_FAILURE(shareColouredDocument());
    const std::string page = "http://web.example/long.html";
    client("a").send("web " + page);
    ASSERT_TRUE(waitUntil([&] { return last(client("b"), "DOCS").ends_with(" " + page); })) << context();
    ASSERT_TRUE(waitUntil([&] { return last(client("b"), "WEB") == "WEB 0,0"; })) << context();
    client("a").send("draw");
    ASSERT_TRUE(waitUntil([&] { return last(client("b"), "STROKES") == "STROKES 0"; })) << context();
    client("a").send("webscroll 0 600");
    ASSERT_TRUE(waitUntil([&] { return last(client("b"), "WEB") == "WEB 0,600"; })) << context();
    client("a").send("pagestroke 100 750 300 750");
    ASSERT_TRUE(waitUntil([&] { return last(client("b"), "STROKES") == "STROKES 1"; })) << context();
    EXPECT_EQ(shownColour("a", 200, 750), kInk);
    EXPECT_TRUE(showsColour("b", 200, 750, kInk)) << context();
    EXPECT_EQ(shownColour("b", 200, 780), webColour(200, 780));
    // A scrolls on: B's page and stroke move together.
    client("a").send("webscroll 0 450");
    ASSERT_TRUE(waitUntil([&] { return last(client("b"), "WEB") == "WEB 0,450"; })) << context();
    EXPECT_TRUE(showsColour("b", 200, 750, kInk)) << context();
    EXPECT_EQ(shownColour("b", 200, 780), webColour(200, 780));
    EXPECT_EQ(shownColour("b", 200, 720), webColour(200, 720));

    // A saves the page: the whole page, the stroke where it was drawn.
    const QString saved = homes.path() + "/saved.png";
    ASSERT_EQ(ask("a", "save " + saved.toStdString(), "SAVED "), "SAVED 1") << context();
    const QImage picture(saved);
    ASSERT_EQ(picture.size(), QSize(780, 2000));
    EXPECT_EQ(picture.pixelColor(200, 750).name().toStdString(), kInk);
    EXPECT_EQ(picture.pixelColor(200, 780).name().toStdString(), webColour(200, 780));
    EXPECT_EQ(picture.pixelColor(350, 750).name().toStdString(), webColour(350, 750));
    // Far outside what A had in view.
    EXPECT_EQ(picture.pixelColor(700, 1950).name().toStdString(), webColour(700, 1950));
    EXPECT_EQ(picture.pixelColor(50, 20).name().toStdString(), webColour(50, 20));
}

TEST_F(DocShareEndToEnd, ThePointerFollowsTheOperatorsMouseAcrossPagesZoomsAndWebPages) {
    ASSERT_NO_FATAL_FAILURE(shareColouredDocument());
    client("a").send("pointer");
    // Moves A's mouse over its page area and waits until B shows the pointer at A's origin.
    const auto follows = [&](int x, int y) {
        const std::string origin =
            ask("a", "mouse " + std::to_string(x) + " " + std::to_string(y), "ORIGIN ");
        if (origin.empty()) return ::testing::AssertionFailure() << "no origin at A";
        int ax = 0, ay = 0;
        std::sscanf(origin.c_str(), "ORIGIN %d %d", &ax, &ay);
        // B places the icon on whole points of its shown page: at a small zoom
        // that is up to two page pixels off.
        const auto near = [&] {
            int bx = -100, by = -100;
            std::sscanf(last(client("b"), "POINTER").c_str(), "POINTER %d %d", &bx, &by);
            return std::abs(bx - ax) <= 2 && std::abs(by - ay) <= 2;
        };
        if (!waitUntil(near, 20s))
            return ::testing::AssertionFailure() << "B: " << last(client("b"), "POINTER") << " A: " << origin;
        return ::testing::AssertionSuccess();
    };
    // B paints the icon on its next turn of the main queue: looked for until it shows.
    const auto iconShown = [&](const std::string& pageColour) {
        return waitUntil(
            [&] {
                const std::string line = ask("b", "pointerpixel", "POINTERPIXEL ");
                return line != "POINTERPIXEL -" && line != "POINTERPIXEL " + pageColour;
            },
            20s);
    };
    client("a").send("next");
    ASSERT_TRUE(shows("b", [&](const View& v) { return v.page == "2" && v.colour == kPageColours[1]; }))
        << context();
    EXPECT_TRUE(follows(200, 150)) << context();
    EXPECT_TRUE(iconShown(kPageColours[1]));
    client("a").send("zoom 250");
    ASSERT_TRUE(shows("b", [](const View& v) { return v.zoom == "250"; })) << context();
    EXPECT_TRUE(follows(300, 200)) << context();
    EXPECT_TRUE(iconShown(kPageColours[1]));

    const std::string page = "http://web.example/long.html";
    client("a").send("web " + page);
    ASSERT_TRUE(waitUntil([&] { return last(client("b"), "DOCS").ends_with(" " + page); })) << context();
    ASSERT_TRUE(waitUntil([&] { return !last(client("b"), "WEB").empty(); })) << context();
    EXPECT_TRUE(follows(250, 120)) << context();
    client("a").send("document " + documentUrl());
    ASSERT_TRUE(shows("b", [&](const View& v) { return v.page == "1" && v.colour == kPageColours[0]; }))
        << context();
    EXPECT_TRUE(follows(120, 90)) << context();
    EXPECT_TRUE(iconShown(kPageColours[0]));
}

TEST_F(DocShareEndToEnd, AFileSharedAtAIsUploadedAndBGetsTheDocument) {
    // The room's service address ends in a page name: uploads go to its folder.
    web.server.serveDocumentUploads("//uploader/");
    ASSERT_NO_FATAL_FAILURE(shareColouredDocument());
    const std::string before = last(client("b"), "DOCS");

    const QString file = homes.path() + "/minutes of the day.pdf";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("%PDF-1.4 minutes\n");
    out.close();
    client("a").send("sharefile " + file.toStdString());

    // The service converted the upload into /conv/u1/; B shows its first page.
    const std::string document = web.server.baseUrl() + "conv/u1/share.xml";
    ASSERT_TRUE(waitUntil([&] { return last(client("b"), "DOCS").ends_with(" " + document); })) << context();
    ASSERT_EQ(web.server.uploads().size(), 1u);
    EXPECT_TRUE(web.server.uploads()[0].fileName.ends_with(".pdf")) << web.server.uploads()[0].fileName;
    EXPECT_EQ(web.server.uploads()[0].bytes, "%PDF-1.4 minutes\n");
    const auto count = [](const std::string& docs) { return std::stoi(docs.substr(5)); };
    EXPECT_EQ(count(last(client("b"), "DOCS")), count(before) + 1);
    EXPECT_TRUE(waitUntil([&] { return last(client("a"), "DOCS") == last(client("b"), "DOCS"); }))
        << context();
    ASSERT_TRUE(shows("b", [](const View& v) { return v.page == "1" && v.colour != kPageColours[0]; }))
        << context();
}

// Saving and printing a web page on the web engine, which photographs the
// page piece by piece while it scrolls it through: the room hears nothing of
// that scrolling, and a window that the room closes meanwhile ends the save
// or print cleanly.
class DocShareCaptureEndToEnd : public DocShareEndToEnd {
protected:
    // A page of `height` points in bands of grey, from the loopback web service.
    std::string servePage(const std::string& path, int height) {
        std::string body = "<!DOCTYPE html><html><head><style>body{margin:0}div{height:200px}</style></head><body>";
        for (int y = 0; y < height; y += 200)
            body += "<div style='background:#" + std::string((y / 200) % 2 ? "a0a0a0" : "e0e0e0") + "'></div>";
        body += "</body></html>";
        WebReply reply = WebReply::text(body);
        reply.contentType = "text/html; charset=utf-8";
        web.server.setReply(path, reply);
        return web.server.baseUrl() + path.substr(1);
    }
    // A and B enter (with these client arguments) and A starts the share.
    void enterAndStart(const std::vector<std::string>& argsA, const std::vector<std::string>& argsB) {
        ASSERT_TRUE(join("a", argsA));
        ASSERT_TRUE(join("b", argsB));
        ASSERT_TRUE(waitUntil([&] { return !sentBy("a", "WEBESCORT_USEDEFAULT").empty(); }));
        client("a").send("start");
        ASSERT_TRUE(waitUntil([&] { return last(client("a"), "STARTED") == "STARTED 1"; })) << context();
        ASSERT_TRUE(waitUntil([&] { return last(client("b"), "STARTED") == "STARTED 0"; })) << context();
        ASSERT_TRUE(waitUntil([&] { return !last(client("a"), "WEB").empty(); }, 60s)) << context();
    }
    // The lines a client wrote from the `from`th on.
    std::vector<std::string> linesFrom(const char* id, size_t from) {
        const std::vector<std::string> lines = client(id).lines();
        return std::vector<std::string>(lines.begin() + std::ptrdiff_t(std::min(from, lines.size())), lines.end());
    }

    // B, on the engine, saves or prints a tall page that A shares; once B is
    // scrolling through it, A stops the share, which closes B's window.
    void closeWhileKeeping(const std::string& command, const std::string& begun, const std::string& ended) {
        ASSERT_NO_FATAL_FAILURE(enterAndStart({}, {"web=engine"}));
        const std::string page = servePage("/tall.html", 16000);
        client("a").send("web " + page);
        ASSERT_TRUE(waitUntil([&] { return last(client("b"), "DOCS").ends_with(" " + page); })) << context();
        ASSERT_TRUE(waitUntil(
            [&] {
                int w = 0, h = 0;
                return std::sscanf(last(client("b"), "PAGESIZE ").c_str(), "PAGESIZE %dx%d", &w, &h) == 2 &&
                       h >= 16000;
            },
            60s))
            << context();
        const QString path = homes.path() + "/kept";
        const size_t from = client("b").lines().size();
        client("b").send(command + " " + path.toStdString());
        // B's page scrolls under its capture: then A stops.
        ASSERT_TRUE(waitUntil(
            [&] {
                bool capturing = false;
                for (const std::string& l : linesFrom("b", from)) {
                    int x = 0, y = 0;
                    capturing = capturing || l == begun;
                    if (capturing && std::sscanf(l.c_str(), "WEB %d,%d", &x, &y) == 2 && y > 0) return true;
                }
                return false;
            },
            60s))
            << context();
        client("a").send("stop");
        ASSERT_TRUE(waitUntil([&] { return !last(client("b"), ended).empty(); }, 60s)) << context();
        EXPECT_EQ(last(client("b"), ended), ended + " 0") << context();
        EXPECT_FALSE(QFile::exists(path));
        // The user is told; the process ends without a sanitizer's report (its exit code, at the end).
        EXPECT_TRUE(waitUntil(
            [&] { return last(client("b"), "WARNING") == "WARNING alert_id_docshare_closed_while_keeping"; }))
            << context();
    }
};

TEST_F(DocShareCaptureEndToEnd, ASaveWithThePointerOnSendsNoScrollAndTheViewEndsWhereItBegan) {
    ASSERT_NO_FATAL_FAILURE(enterAndStart({"web=engine"}, {}));
    client("a").send("pointer");
    const std::string page = servePage("/tall.html", 3000);
    client("a").send("web " + page);
    ASSERT_TRUE(waitUntil([&] { return last(client("b"), "DOCS").ends_with(" " + page); })) << context();
    // A scrolls once the engine has laid the page out; B follows.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (last(client("a"), "WEB") == "WEB 0,900") return true;
            client("a").send("webscroll 0 900");
            return waitUntil([&] { return last(client("a"), "WEB") == "WEB 0,900"; }, 1s);
        },
        60s))
        << context();
    ASSERT_TRUE(waitUntil([&] { return last(client("b"), "WEB") == "WEB 0,900"; })) << context();
    const size_t scrollsBefore = sentBy("a", "WEBESCORT_SCROLL").size();
    const size_t fromB = client("b").lines().size();

    const QString saved = homes.path() + "/saved.png";
    ASSERT_EQ(ask("a", "save " + saved.toStdString(), "SAVED "), "SAVED 1") << context();
    EXPECT_EQ(QImage(saved).height(), 3000);
    ASSERT_TRUE(waitUntil([&] { return last(client("a"), "WEB") == "WEB 0,900"; })) << context();
    // A scroll after the save: the room hears that one, and nothing before it.
    client("a").send("webscroll 0 300");
    ASSERT_TRUE(waitUntil([&] { return last(client("b"), "WEB") == "WEB 0,300"; })) << context();
    EXPECT_EQ(sentBy("a", "WEBESCORT_SCROLL").size(), scrollsBefore + 1);
    for (const std::string& l : linesFrom("b", fromB))
        if (l.rfind("WEB ", 0) == 0) {
            EXPECT_EQ(l, "WEB 0,300");
        }
}

TEST_F(DocShareCaptureEndToEnd, ASaveThatTheRoomClosesEndsCleanlyWithNothingWritten) {
    closeWhileKeeping("save", "SAVING", "SAVED");
}

TEST_F(DocShareCaptureEndToEnd, APrintThatTheRoomClosesEndsCleanlyWithNothingPrinted) {
    closeWhileKeeping("print", "PRINTING", "PRINTED");
}

}  // namespace
}  // namespace login_test
