// The demo room: a conference on this machine alone, so that the client can
// be seen at work without a conference service. It runs the loopback web
// service (room configuration, start and completion notices, version check),
// conference server and media relay of the tests on 127.0.0.1 at ephemeral
// ports, starts one scripted participant (quorix_demo_participant, built
// beside this program) at once and a second one when the guest of the link
// has entered (with participants=N, N from 2 to 8, N - 2 more present from
// the start, without the floor script), writes the launch link that joins the
// room as the guest on a
// line of its own, and runs until SIGINT or SIGTERM, when it ends the
// participants and then the services, and exits with 0. The first
// participant shares a document of three page pictures that the web service
// serves (45 s after the guest's entry), and turns its pages; it also issues
// a questionnaire (the first 15 s after its login), closes it a few seconds
// after it is answered and issues the next a minute later, and each
// participant answers the questionnaires of others. The participants are
// willing: they announce their permissions to the chair and take its grants,
// let the chair read and change their device settings, let a viewer who asks
// operate a shared screen, share their screens when asked, and leave when
// sent away. The second participant shares its screen (a moving picture)
// 25 s after it is in, so that the windows of the scripted features open one
// after another, after the conference window has shown the room alone. Files
// the guest uploads for sharing become documents of plain page pictures. A
// participant whose process ends on its own (killed, or failed) is reaped at
// once and its departure told.
//
// With --webinar=A:B:C the room is a webinar room owned by the guest, whose
// window starts with the layout "A:B:C" (video pane, content, text box;
// "1:1:0": the video grid beside the whiteboard); the first participant asks
// for the floor now and then.
//
// With --webinar-attendee=A:B:C the guest attends a webinar room owned by the
// first participant, a scripted owner: it shows the layout "A:B:C" to each
// newcomer, grants the floor to a guest who raises the hand and takes it back
// later, goes on to the layout of its shared screen and the text box
// ("1:2:1"), shares its screen there and stops again, pauses the webinar for a
// while by giving up its floor, and writes in the text box throughout.
//
// With --auto-record=M the room allows local recording and asks for the
// automatic recording mode M (1 to 13: e.g. 5 the own video as MP4 on entry,
// 8 each other participant's video as MP4 when it starts), saved in the
// client's default folder for automatic recordings.
//
// With --lines-every=MS every participant writes a line in the text box every
// MS (at least 100; 0: none) instead of every four seconds, so that a long
// text box can be watched growing.
//
// With many=N (1 to 8) the room is a many-meeting room instead: N scripted
// participants are in it from the start (no document, no floor requests, no
// questionnaires, no shared screen), each sending its picture and tone, so
// that the many-meeting display styles can be seen. It goes with neither of
// the other options.
//
// Lines on standard output: "demo-room: ..." for people, the link (beginning
// "quorix://"), "PARTICIPANT <name> <process id>" for each participant
// started, "demo-room: <name> has left" when one ends before the room, and
// "STOPPED" at the end.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "LaunchLink.h"
#include "PagePicture.h"
#include "StopSignals.h"
#include "fixtures/ClientProcess.h"
#include "fixtures/ConfServerFixture.h"
#include "fixtures/RelayFixture.h"
#include "fixtures/WebServiceFixture.h"

namespace {

using namespace quorix::test;

// The room as the link and the web service name it.
constexpr const char* kGuestId = "guest";
constexpr const char* kGuestName = "Guest";
constexpr const char* kTopRoom = "1";
constexpr const char* kRoom = "1";
constexpr const char* kOption = R"({"roomlist_max":"8"})";
// The token the conference server's login reply carries, which the relay
// start requests repeat.
constexpr const char* kToken = "demo-room";

struct Participant {
    const char* id;
    const char* name;
    int toneHz;
};
// The shared document: its share file and pages under the web service.
constexpr int kDocumentPages = 3;
constexpr const char* kDocumentPath = "/conv/demo/share.xml";
constexpr const char* kHelpPath = "/help/demo-room.txt";
constexpr Participant kPresent = {"aiko", "Aiko", 440};
constexpr Participant kArriving = {"ben", "Ben", 660};
// Those a larger room has from the start as well.
constexpr Participant kMore[] = {{"chika", "Chika", 523}, {"dai", "Dai", 587},   {"emi", "Emi", 698},
                                 {"fumi", "Fumi", 784},   {"goro", "Goro", 880}, {"hana", "Hana", 988}};
constexpr int kMaxParticipants = 2 + int(sizeof kMore / sizeof kMore[0]);
// When the scripted features start, after the login of their participant.
constexpr int kFirstQuestionMs = 15000;
// The first participant's requests for the floor: each is an alert that takes
// the keyboard (and closes an open menu), so after the first one, soon after
// the guest's entry, they come only every few minutes.
constexpr int kFirstFloorRequestMs = 15000;
constexpr int kFloorRequestEveryMs = 180000;
constexpr int kShareAfterMs = 25000;
// The document, after the guest's entry: the conference window shows the
// room alone first.
constexpr int kDocumentAfterMs = 45000;
// The participants of a many-meeting room.
constexpr Participant kCrowd[] = {
    {"aiko", "Aiko", 440}, {"ben", "Ben", 550},     {"chiara", "Chiara", 660}, {"dev", "Dev", 770},
    {"emi", "Emi", 880},   {"farid", "Farid", 990}, {"greta", "Greta", 1100},  {"hiro", "Hiro", 1210},
};
constexpr int kMaxCrowd = int(std::size(kCrowd));
constexpr const char* kManyOption = R"({"roomlist_max":"16"})";

void Say(const std::string& text) {
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string Beside(const char* program) {
    char exe[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    const std::string path = n > 0 ? std::string(exe, size_t(n)) : std::string();
    return path.substr(0, path.rfind('/') + 1) + program;
}

// The webinar layout text of --webinar or --webinar-attendee (empty: an
// ordinary meeting), and whether the guest attends (a scripted owner) or owns it.
std::string g_webinar;
bool g_attendee = false;

// The layout mode of the text "a:b:c" (0: none), as the client reads it.
int WebinarMode(const std::string& text) {
    int a = 0, b = 0, c = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%d", &a, &b, &c) != 3) return 0;
    const int content = b == -1 ? 0 : b >= 0 && b <= 2 ? b + 1 : -1;
    if (content < 0) return 0;
    const bool textBox = c != 0;
    if (a == 0) return content == 0 ? 0 : (textBox ? 8 : 1) + content;
    if (a == 1 || a == 2) {
        if (content == 0) return a == 1 ? (textBox ? 8 : 1) : 0;
        return (textBox ? 11 : 4) + content;
    }
    return 0;
}

// The room's owner: a scripted participant when the guest attends a webinar.
const char* OwnerId() {
    return !g_webinar.empty() && g_attendee ? kPresent.id : kGuestId;
}
// How often each participant writes a line in the text box (--lines-every).
int g_linesEveryMs = 4000;
// The automatic recording mode of --auto-record (0: none).
int g_autoRecord = 0;

// The participants of a many-meeting room (many=N); 0: another kind of room.
int g_many = 0;

const char* RoomOption() {
    return g_many > 0 ? kManyOption : kOption;
}

ConfServerScript RoomScript(const RelayFixture& relay) {
    ConfServerScript s;
    s.loginBody.assign(CONF_LOGIN_RES_SIZE, 0);
    std::copy(kToken, kToken + std::char_traits<char>::length(kToken), s.loginBody.begin());
    s.keyLevel = 2;
    s.keyText = "DemoRoomKey";
    s.owner = OwnerId();
    for (size_t i = 0; i < CONF_RELAY_COUNT; ++i) s.relays[i] = {relay.addr(), relay.port(i)};
    s.keepMessages = false;
    return s;
}

void ServeRoom(WebServiceFixture& web, uint16_t confPort, int participants) {
    const bool webinar = !g_webinar.empty();
    const bool many = g_many > 0;
    std::vector<std::pair<std::string, std::string>> params{
        {"status", "0"},
        {"SERVERIP", "127.0.0.1:" + std::to_string(confPort)},
        {"CATEGORY", many      ? "2"
                     : webinar ? "1"
                               : "0"},
        {"MODE_WEBINAR", webinar ? "Y" : "N"},
        {"OWNER", OwnerId()},
        {"USERLISTMODE", "Y"},
        {"MAXPARTICIPANT", many ? "16" : std::to_string(std::max(8, participants + 1))},
        {"MODE_OPUS", "Y"},
        {"COMPANYNAME", "Demo"},
        {"CLASSNAME", many ? "Demo many-meeting room" : "Demo room"},
        {"OPTION_STR", RoomOption()},
        // Shared screens are shown, fitted to the viewer window.
        {"MODE_SMARTPHONE_AP_SHARE", "Y"},
        {"AS_START_FIT", "Y"},
        // The help button opens the room's help page.
        {"HELPMACURL", web.baseUrl() + std::string(kHelpPath).substr(1)},
    };
    // Every feature of the client is switched on, so that each can be tried:
    // the header's settings, documents, text box, messages, screen sharing,
    // help and exit buttons, and in the user menus recording, questionnaires,
    // remote settings, permissions, display control, sharing requests and
    // sending away. The guest owns the room, so it holds the chair for those
    // that need it (the chair is not free for all).
    for (const char* key :
         {"CONFIGMODE", "DOCSHAREMODE", "TEXTBOXMODE", "MODE_SMARTPHONE_TEXTBOX", "SEND_MESSAGE",
          "MODE_SMARTPHONE_SEND_MESSAGE", "ASMODE", "MODE_AS_REQUIRE", "MODE_MANY_MTG_AS", "HELPMODE", "EXITMODE",
          "RECORDING", "QUESTION", "MODE_REMOTESTG", "MODE_USER_PERMISSION", "MODE_DISPCONTROL", "FORCE_LEAVE",
          "MODE_BG_BLUR"})
        params.push_back({key, "Y"});
    params.push_back({"CAPTAIN_FREE", "N"});
    if (g_autoRecord != 0) params.push_back({"MODE_AUTO_SAVE_REC", std::to_string(g_autoRecord)});
    if (many) params.push_back({"MODE_MANY_MTG_SPEAKER", "5"});
    if (webinar) {
        // The webinar's hand button and the owner's start-up layout.
        params.push_back({"MODE_WEBINAR_RESERVE_BTN", "Y"});
        params.push_back({"MODE_WEBINAR_STARTUP", std::to_string(WebinarMode(g_webinar))});
        params.push_back({"MODE_WEBINAR_FUNC_MAIN_START", g_webinar.rfind("2:", 0) == 0 ? "Y" : "N"});
    }
    web.setReply(WebServiceFixture::kCommonParamPath,
                 WebReply::xml(WebServiceFixture::commonParamXml(params)));
    std::vector<std::string> pages;
    for (int k = 0; k < kDocumentPages; ++k) {
        const std::string path = "/conv/demo/p" + std::to_string(k) + ".bmp";
        web.setReply(path, WebReply::binary(demo_room::MakePageBmp(k, 960, 720)));
        pages.push_back(web.baseUrl() + path.substr(1));
    }
    web.setReply(kDocumentPath, WebReply::xml(WebServiceFixture::shareFileXml(pages)));
    // Files the guest shares are turned into page-image documents. The
    // service's address ends in "/", so the client posts to "//uploader/".
    web.serveDocumentUploads("/uploader/");
    web.serveDocumentUploads("//uploader/");
    web.setReply(WebServiceFixture::kNoticePath, WebReply::text("RESULT=0"));
    web.setReply(kHelpPath,
                 WebReply::text("Quorix demo room: every feature of the client is switched on here. "
                                "The room runs on this machine only.\n"));
    web.setReply(WebServiceFixture::kUpdatePath,
                 WebReply::xml(WebServiceFixture::updateCheckXml(QUORIX_VERSION, QUORIX_VERSION)));
}

std::unique_ptr<ClientProcess> StartParticipant(const Participant& p, uint16_t confPort,
                                                const std::string& document = std::string()) {
    // Outside a many-meeting room the participant already present asks for
    // the floor now and then, issues questionnaires and welcomes each newcomer
    // with a private message; the one who comes after the guest shares its
    // screen. A webinar's scripted owner holds the floor and shares itself.
    const bool lead = g_many == 0 && p.id == kPresent.id;
    const bool scriptedOwner = lead && !g_webinar.empty() && g_attendee;
    const bool sharer = g_many == 0 && g_webinar.empty() && p.id == kArriving.id;
    std::vector<std::string> args{"port=" + std::to_string(confPort),
                                  std::string("user=") + p.id,
                                  std::string("name=") + p.name,
                                  std::string("top=") + kTopRoom,
                                  std::string("room=") + kRoom,
                                  std::string("option=") + RoomOption(),
                                  R"(support={"mode_opus":true})",
                                  "tone=" + std::to_string(p.toneHz),
                                  "floor=" + std::to_string(lead && !scriptedOwner ? kFloorRequestEveryMs : 0),
                                  std::string("question=") + (lead ? "60000" : "0"),
                                  std::string("greet=") + (lead ? "1" : "0"),
                                  std::string("share=") + (sharer ? "1" : "0"),
                                  std::string("confirm=") + kGuestId,
                                  std::string("chair=") + OwnerId(),
                                  "every=" + std::to_string(g_linesEveryMs)};
    // The scripted features come one after another rather than all in the
    // guest's first second: the welcome as the guest enters, a floor request
    // some 15 s after the entry (then one every three minutes), the document
    // 45 s after the entry, the shared screen 25 s after the second
    // participant's login and the first questionnaire 15 s after the first one's.
    if (lead) args.push_back("questionfirst=" + std::to_string(kFirstQuestionMs));
    if (lead && !scriptedOwner) args.push_back("floorfirst=" + std::to_string(kFirstFloorRequestMs));
    if (sharer) args.push_back("shareafter=" + std::to_string(kShareAfterMs));
    if (scriptedOwner) {
        args.push_back("webinar=" + g_webinar);
        args.push_back("owner=1");
    }
    if (!document.empty()) {
        args.push_back("document=" + document);
        if (g_webinar.empty()) args.push_back("docafter=" + std::to_string(kDocumentAfterMs));
        args.push_back("pages=" + std::to_string(kDocumentPages));
    }
    auto process = std::make_unique<ClientProcess>(Beside("quorix_demo_participant"), args);
    // A participant logs in within a second or two; on a loaded machine (a
    // test run beside a build) it may take many times that, and a room that
    // gave up on it early would miss a participant. Eight participants at
    // most stay within the ten minutes scripts/run.sh waits for the link.
    const std::string login = process->waitLine("LOGIN", 60000);
    if (login != "LOGIN 0") {
        Say(std::string("demo-room: ") + p.name + " could not log in (" +
            (login.empty() ? "no answer" : login) + ")");
        return nullptr;
    }
    Say(std::string("PARTICIPANT ") + p.name + " " + std::to_string(process->pid()));
    Say(std::string("demo-room: ") + p.name + " is in the room");
    return process;
}

}  // namespace

int main(int argc, char** argv) {
    int count = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        bool webinarOption = false;
        for (const std::string webinarKey : {"--webinar=", "--webinar-attendee="}) {
            if (arg.rfind(webinarKey, 0) == 0 && arg.size() > webinarKey.size() &&
                arg.find_first_not_of("-0123456789:", webinarKey.size()) == std::string::npos &&
                std::count(arg.begin(), arg.end(), ':') == 2) {
                g_webinar = arg.substr(webinarKey.size());
                g_attendee = webinarKey == "--webinar-attendee=";
                webinarOption = true;
            }
        }
        if (webinarOption) continue;
        const std::string recordKey = "--auto-record=";
        if (arg.rfind(recordKey, 0) == 0) {
            const std::string mode = arg.substr(recordKey.size());
            const int m = mode.size() <= 2 && mode.find_first_not_of("0123456789") == std::string::npos
                              ? std::atoi(mode.c_str())
                              : 0;
            if (m >= 1 && m <= 13) {
                g_autoRecord = m;
                continue;
            }
        }
        const std::string linesKey = "--lines-every=";
        if (arg.rfind(linesKey, 0) == 0) {
            const std::string value = arg.substr(linesKey.size());
            if (!value.empty() && value.size() <= 6 && value.find_first_not_of("0123456789") == std::string::npos) {
                g_linesEveryMs = std::atoi(value.c_str());
                continue;
            }
        }
        const std::string manyKey = "many=";
        if (arg.rfind(manyKey, 0) == 0) {
            const std::string value = arg.substr(manyKey.size());
            const bool digits = !value.empty() && value.size() <= 2 &&
                                value.find_first_not_of("0123456789") == std::string::npos;
            g_many = digits ? std::atoi(value.c_str()) : -1;
            if (g_many < 1 || g_many > kMaxCrowd) {
                std::fprintf(stderr, "usage: quorix_demo_room many=N, N from 1 to %d\n", kMaxCrowd);
                return 2;
            }
            continue;
        }
        const std::string key = "participants=";
        const int n = arg.rfind(key, 0) == 0 ? std::atoi(arg.c_str() + key.size()) : 0;
        if (n < 2 || n > kMaxParticipants) {
            std::fprintf(
                stderr,
                "usage: quorix_demo_room [participants=N] [--webinar=A:B:C | --webinar-attendee=A:B:C]"
                " [--auto-record=R] [--lines-every=MS] | many=M, N from 2 to %d, R from 1 to 13, M from 1 to %d"
                " (e.g. --webinar=1:1:0)\n",
                kMaxParticipants, kMaxCrowd);
            return 2;
        }
        count = n;
    }
    // A many-meeting room has its own crowd and is no webinar.
    if (g_many > 0 && (count != 2 || !g_webinar.empty())) {
        std::fprintf(stderr,
                     "usage: quorix_demo_room: many=N goes with neither participants= nor --webinar=\n");
        return 2;
    }

    // Every thread and child started from here on inherits SIGINT and SIGTERM
    // blocked (the participants read them the same way).
    const int signals = demo_room::BlockStopSignals();
    if (signals < 0) {
        std::perror("demo-room: signalfd");
        return 1;
    }

    int status = 0;
    {
        RelayScript relayScript;
        relayScript.keepMessages = false;
        // A viewer who asks to operate a shared screen and is let does so.
        relayScript.arbitrateSharingControl = true;
        RelayFixture relay(relayScript);
        ConfServerFixture conf(RoomScript(relay));
        WebServiceFixture web;
        if (!relay.listening() || !conf.listening() || !web.start()) {
            Say("demo-room: could not listen on 127.0.0.1");
            return 1;
        }
        ServeRoom(web, conf.port(), count);
        Say("demo-room: a loopback stand-in for a conference service, on this machine only");
        if (g_autoRecord != 0)
            Say("demo-room: the room asks for automatic recording (mode " + std::to_string(g_autoRecord) + ")");
        Say("demo-room: web service " + web.baseUrl() +
            ", conference server 127.0.0.1:" + std::to_string(conf.port()) +
            ", media relay 127.0.0.1:" + std::to_string(relay.port(0)) + "-" + std::to_string(relay.port(4)));

        std::vector<std::pair<std::string, std::unique_ptr<ClientProcess>>> participants;
        const std::string document = web.baseUrl() + std::string(kDocumentPath).substr(1);
        if (g_many > 0) {
            for (int i = 0; i < g_many; ++i)
                if (auto p = StartParticipant(kCrowd[i], conf.port()))
                    participants.emplace_back(kCrowd[i].name, std::move(p));
        } else {
            if (auto p = StartParticipant(kPresent, conf.port(), document))
                participants.emplace_back(kPresent.name, std::move(p));
            for (int i = 0; i < count - 2; ++i)
                if (auto p = StartParticipant(kMore[i], conf.port()))
                    participants.emplace_back(kMore[i].name, std::move(p));
        }
        Say(demo_room::LaunchLink({"Quorix", kGuestId, "demo", kGuestName, kTopRoom, kRoom, web.baseUrl(), "",
                                   "", "", std::string("key=") + kToken}));
        Say("demo-room: the link above joins the room as the guest; Ctrl-C (SIGINT) or SIGTERM stops the "
            "room");

        bool arrived = false;
        for (;;) {
            pollfd fd = {signals, POLLIN, 0};
            if (::poll(&fd, 1, 200) != 0) break;  // a stop signal (or a failed wait)
            if (!arrived && conf.waitEntered(kGuestId, 0)) {
                arrived = true;
                Say("demo-room: the guest has entered");
                // A many-meeting room has its crowd from the start.
                if (g_many == 0)
                    if (auto p = StartParticipant(kArriving, conf.port()))
                        participants.emplace_back(kArriving.name, std::move(p));
            }
            for (auto p = participants.begin(); p != participants.end();) {
                if (!p->second->exited()) {
                    ++p;
                    continue;
                }
                Say("demo-room: " + p->first + " has left");
                p = participants.erase(p);
            }
        }
        Say("demo-room: stopping");
        for (auto& p : participants)
            if (p.second->finish() != 0) status = 1;
        participants.clear();
        web.stop();
    }  // the conference server and the relay end with their last connections
    ::close(signals);
    Say("STOPPED");
    return status;
}
