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

    bool join(const char* id) {
        const QString link = LaunchLink({"Quorix", id, "secret", QString("User ") + QString(id).toUpper(),
                                         "7", "8", web.address(), "", "", "", "key=tok123"});
        const QString home = homes.path() + "/" + id;
        QDir().mkpath(home);
        clients[id] = std::make_unique<ClientProcess>(
            FixtureProgram("quorix_docshare_client"),
            std::vector<std::string>{"link=" + link.toStdString(), "home=" + home.toStdString()});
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
    void shareColouredDocument() {
        std::vector<std::string> pages;
        for (int k = 0; k < 3; ++k) {
            const std::string path = "/conv/doc/p" + std::to_string(k) + ".png";
            web.server.setReply(path, WebReply::binary(png(QColor(kPageColours[k]))));
            pages.push_back(web.server.baseUrl() + path.substr(1));
        }
        web.server.setReply("/conv/doc/share.xml", WebReply::xml(WebServiceFixture::shareFileXml(pages)));
        ASSERT_TRUE(join("a"));
        ASSERT_TRUE(join("b"));
        ASSERT_TRUE(waitUntil([&] { return !sentBy("a", "WEBESCORT_USEDEFAULT").empty(); }));
        client("a").send("start");
        ASSERT_TRUE(waitUntil([&] { return last(client("a"), "STARTED") == "STARTED 1"; }));
        ASSERT_TRUE(waitUntil([&] { return last(client("b"), "STARTED") == "STARTED 0"; }));
        client("a").send("document " + web.server.baseUrl() + "conv/doc/share.xml");
        ASSERT_TRUE(shows("b", [&](const View& v) { return v.page == "1" && v.colour == kPageColours[0]; }))
            << context();
    }
    std::string context() { return "A: " + allLines(client("a")) + "\nB: " + allLines(client("b")); }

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

}  // namespace
}  // namespace login_test
