// One scripted participant of the demo room (one core per process): logs in
// with the key=value arguments of the test client (fixtures/CoreClientArgs.h)
// and, until its standard input ends or SIGINT or SIGTERM arrives, takes the
// floor and sends
//   a moving picture: 640 x 480 at 15 pictures a second, its name written in it;
//   a tone: tone=HZ (default 440) for one second in every four, silence between,
//           coded as Opus at 48 kHz in 60 ms frames (the room's codec);
//   a line in the text box: every=MS (default 4000, at least 100; 0: none), the
//   first one second in;
//   with floor=MS, a request for the floor every MS, given back half a period
//   later; the first half a period after its login, or with floorfirst=MS
//   that long after the first other participant enters;
//   with question=MS, questionnaires, the first questionfirst=MS (default
//   5000) after its login, each closed once answered and the next MS after
//   (QuestionnaireScript);
//   with greet=1, a private message of welcome to each participant who enters;
//   with webinar=A:B:C, the webinar layout text "A:B:C" to the room when a
//   participant enters (the room's owner does so), repeated every 10 s;
//   with owner=1 beside it, the webinar's scripted owner (WebinarOwnerScript):
//   it grants the floor to whoever asks and takes it back later, changes the
//   layout every step=MS (default 10000), shares its screen in the sharing
//   layout and stops again, and pauses the webinar by giving up its floor.
// With document=URL (a share file) and pages=N it starts document sharing,
// shows that document and turns to the next page every turn=MS (default
// 5000), going back to the first after the last; a participant who comes later
// follows from the next turn. With docafter=MS beside it, the sharing starts
// MS after the first other participant enters instead of at once.
// It behaves as a willing participant: it answers a chair's requests for its
// device settings and lists and lets the chair change them (its microphone
// switched off silences its tone, its camera switched off stops its picture),
// announces its permissions to the chair (chair=ID, the room's chair at the
// start; it follows changes of chair) and takes the grants the chair gives,
// and, while it shares its screen, lets a viewer who asks operate it, two
// seconds after the request. Asked by another participant to share its
// screen, it permits the request and shares at the asker's start order, or
// declines while it shares already or another participant's share runs. Sent
// away by the chair, it leaves. It obeys what a client obeys: a viewer's
// request to stop its share stops it, the chair's end of its speech ends it
// (and its share), the floor granted to it starts its speech again, and the
// chair's display control switches what it shows, which it writes under its
// name in its picture and answers.
// With share=1 it shares its screen (shareafter=MS after its login, default at
// once; operating it itself) through the sharing data path: an 800 x 450
// picture with a magenta square moving across it, 10 pictures a second, and
// the whole picture again whenever a viewer opens the share or asks for a
// fresh picture; the share
// stops when the participant leaves.
// It writes "LOGIN <code>" after the login and "TERM" when it has left; a
// failed login ends it with status 1. What it hears of the room's mix goes to
// standard error (the room's log): "demo-room: <name> hears <Hz> Hz" each time
// the strongest tone of a loud second changes.
#include <poll.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DisplayOrder.h"
#include "FloorScript.h"
#include "PictureLabel.h"
#include "QuestionnaireScript.h"
#include "RemoteSettingsScript.h"
#include "SharedScreenPicture.h"
#include "StopSignals.h"
#include "WebinarOwnerScript.h"
#include "fixtures/CoreClientArgs.h"
#include "fixtures/ToneAnalysis.h"
#include "fixtures/ToneSource.h"
#include "fixtures/VideoPattern.h"
#include "interface/QuorixCoreAPI.h"

namespace {

using Clock = std::chrono::steady_clock;
using quorix::test::ClientArgs;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFps = 15;
constexpr int kAudioRate = 48000;
constexpr int kAudioFrame = 2880;           // 60 ms
constexpr uint32_t kEnteringRoom = 10006;   // the free message a participant who enters sends
constexpr uint32_t kWebinarLayout = 10059;  // the free message that carries a webinar room's layout
// A viewer's request that the sharer stop its share, and the same order sent
// as a sharing command.
constexpr uint32_t kStopShareRequest = 10024;
constexpr uint32_t kStopShareOrder = 10005;
// The sharing-request dialogue: a participant's request that another share,
// the asked one's acknowledgement, permit and refusal, the request withdrawn,
// and the asker's order to start once permitted.
constexpr uint32_t kShareRequest = 10019;
constexpr uint32_t kShareAck = 10020;
constexpr uint32_t kSharePermit = 10021;
constexpr uint32_t kShareReject = 10022;
constexpr uint32_t kShareCancel = 10023;
constexpr uint32_t kShareStartOrder = 10004;
// The chair's display control: a request, and the participant's answer.
constexpr uint32_t kDisplayRequest = 10061;
constexpr uint32_t kDisplayAnswer = 10062;

// The questionnaires, told by the core's callbacks.
demo_room::QuestionnaireScript* g_questions = nullptr;

void Line(const std::string& text) {
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The participant's devices as the chair sees and changes them.
demo_room::RemoteSettingsScript* g_devices = nullptr;

// What the participant's window shows as the chair's display control asked
// (empty: nothing asked yet), written under its name in its picture.
struct Display {
    std::mutex mu;
    std::string shown;
};
Display g_display;

// What others ask of the participant as of a client (filled on the core's
// thread, obeyed from the main loop): a stop of its share, the end of its
// speech, the floor granted, and display-control requests (sender, text).
struct Orders {
    std::mutex mu;
    bool stopShare = false;
    bool endSpeech = false;
    bool floorGranted = false;
    std::vector<std::pair<std::string, std::string>> display;
};
Orders g_orders;

void SendPictures(const std::atomic<bool>& running, const std::string& name) {
    const auto period = std::chrono::microseconds(1000000 / kFps);
    auto due = Clock::now();
    // One picture's buffer for all frames: a fresh one each frame costs more
    // than the drawing (pages mapped anew every frame under a sanitizer).
    std::vector<uint8_t> pixels;
    for (int frame = 0; running; ++frame) {
        if (!g_devices->cameraOn()) {
            due += period;
            std::this_thread::sleep_until(due);
            continue;
        }
        MakeVideoPattern(pixels, kWidth, kHeight, frame);
        // Below the middle: the tile shows the participant's name in its top band.
        demo_room::DrawLabel(pixels, kWidth, kHeight, 24, kHeight / 2 + 60, 6, name);
        std::string shown;
        {
            std::lock_guard<std::mutex> lock(g_display.mu);
            shown = g_display.shown;
        }
        if (!shown.empty()) demo_room::DrawLabel(pixels, kWidth, kHeight, 24, kHeight / 2 + 120, 3, "shows " + shown);
        QuorixCoreSendVideo(pixels.data(), int(pixels.size()), kWidth, kHeight, kFps, 0, 0);
        due += period;
        std::this_thread::sleep_until(due);
    }
}

// The screen share's pictures; the sharing encoder sends only the blocks that
// changed since the last one.
void SendSharedScreen(const std::atomic<bool>& running) {
    constexpr auto period = std::chrono::milliseconds(100);
    auto due = Clock::now();
    std::vector<uint8_t> pixels;
    for (int frame = 0; running; ++frame) {
        demo_room::SharedScreenPicture(pixels, frame);
        QuorixCoreASSendShowRect(0, 0, demo_room::kSharedScreenWidth, demo_room::kSharedScreenHeight,
                                 pixels.data());
        due += period;
        std::this_thread::sleep_until(due);
    }
}

void SendSound(const std::atomic<bool>& running, double hz) {
    const auto period = std::chrono::microseconds(int64_t(kAudioFrame) * 1000000 / kAudioRate);
    const int framesPerSecond = kAudioRate / kAudioFrame;
    quorix::test::ToneSource tone(hz, kAudioRate);
    std::vector<int16_t> pcm(kAudioFrame);
    auto due = Clock::now();
    for (int frame = 0; running; ++frame) {
        tone.fill(pcm.data(), pcm.size(),
                  g_devices->microphoneOn() && frame % (4 * framesPerSecond) < framesPerSecond);
        QuorixCoreSendAudio(reinterpret_cast<const uint8_t*>(pcm.data()), uint32_t(pcm.size() * 2), 1.0,
                            kAudioRate);
        due += period;
        std::this_thread::sleep_until(due);
    }
}

// The text block of one text-box line, as the client writes it.
std::string TextBoxBlock(const std::string& userId, const std::string& userName, const std::string& message) {
    return "Type: TEXTBOXMESSAGE\r\nSrceUserID: " + userId + "\r\nSrceUserName: " + userName +
           "\r\nFontHeight: -10\r\nFontWidth: 0\r\nFontEscapement: 0\r\nFontOrientation: 0\r\n"
           "FontWeight: FALSE\r\nFontItalic: FALSE\r\nFontUnderline: FALSE\r\nFontStrikeOut: FALSE\r\n"
           "FontCharSet: 128\r\nFontOutPrecision: 3\r\nFontClipPrecision: 2\r\nFontQuality: 1\r\n"
           "FontPitchAndFamily: 18\r\nFontFaceName: Sans\r\nFontColor: 0,0,0\r\nFontSize: 9\r\nMessage: " +
           message + "\r\n\r\n";
}

// The document-sharing texts of the operator showing page `page` of a document.
std::string DocumentText(const std::string& url) {
    return "Type: WEBESCORT\r\nKey: -1\r\nUrl: " + url + "\r\nTarget: ," + url + "\r\n\r\n";
}
std::string PageText(const std::string& url, int page) {
    return "Type: WEBESCORT_PAGE_INFO\r\nKey: -1\r\nUrl: " + url + "\r\nPage: " + std::to_string(page) +
           "\r\n\r\n";
}

// The room's mix as the core hands it over (200 ms a call); the callback only copies.
struct Heard {
    std::mutex mu;
    std::vector<int16_t> pcm;
    int rate = 0;
    int lastHz = 0;
    int quietSeconds = 0;
};
Heard g_heard;

// The participants who entered and wait for their welcome (filled on the
// core's thread, sent from the main loop).
struct Arrivals {
    std::mutex mu;
    std::vector<std::string> waiting, greeted;
};
Arrivals g_arrivals;

// Requests for the floor that the webinar's owner has not answered yet
// (filled on the core's thread, answered from the main loop).
struct FloorRequests {
    std::mutex mu;
    std::vector<std::string> waiting;
};
FloorRequests g_floorRequests;

// Requests for the participant's device settings, as the remote-settings
// window of a chair sends them (filled on the core's thread, answered from
// the main loop): the requester and the kind asked for.
constexpr uint32_t kSettingsRequest = 10041;
constexpr uint32_t kSettingsAnswer = 10042;
constexpr uint32_t kChangeRequest = 10043;
constexpr uint32_t kChangeAnswer = 10044;
struct SettingsRequests {
    std::mutex mu;
    struct Request {
        std::string from;
        uint32_t code;
        int kind;  // the request kind, or a change request's parameter
        std::string text;
    };
    std::vector<Request> waiting;
};
SettingsRequests g_settingsRequests;

// The participant's permissions: it announces them to the chair (which
// needs to know the participant first: the announcement goes a few seconds
// after the chair appears, and once more later) and takes the chair's grants.
constexpr int kPermissionCommand = 3;     // every command of a client
constexpr int kPermissionChange = 1;      // the chair's grants
constexpr int kPermissionState = 2;       // a participant's announcement
constexpr int kPermissionFunctions = 7;   // document and screen sharing, remote settings
struct Permissions {
    std::mutex mu;
    std::string chair;
    int permitted = 0;
    std::vector<Clock::time_point> announceAt;
    std::vector<std::string> told;  // log lines from the core's thread
};
Permissions g_permissions;

// Requests that the participant share its screen and orders to start the
// share (filled on the core's thread, answered from the main loop): the
// asker and the message; and the other participant whose share runs (empty:
// none), who keeps the participant from sharing.
struct ShareRequests {
    std::mutex mu;
    std::vector<std::pair<std::string, uint32_t>> waiting;
    std::string otherSharer;
};
ShareRequests g_shareRequests;

// Requests to operate the shared screen, answered from the main loop.
struct ControlRequests {
    std::mutex mu;
    struct Request {
        std::string id, name;
        Clock::time_point due;
    };
    std::vector<Request> waiting;
};
ControlRequests g_controlRequests;

// A text's lines on one line, for the room's log.
std::string Flat(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Who sent the participant away (empty: nobody).
std::mutex g_sentAwayMu;
std::string g_sentAwayBy;

// The screen share: its pictures go out on a thread of their own while it runs.
class ScreenShare {
public:
    explicit ScreenShare(std::string user, std::string name)
        : user_(std::move(user)), name_(std::move(name)) {}
    ~ScreenShare() { stop(); }
    bool running() const { return thread_.joinable(); }
    // True when the share runs afterwards.
    bool start() {
        if (running()) return true;
        if (!QuorixCoreASSendStart(0, 1, demo_room::kSharedScreenWidth, demo_room::kSharedScreenHeight, 0, 0,
                                   demo_room::kSharedScreenWidth, demo_room::kSharedScreenHeight,
                                   user_.c_str(), name_.c_str(), user_.c_str(), name_.c_str())) {
            std::fprintf(stderr, "demo-room: %s could not share its screen\n", name_.c_str());
            std::fflush(stderr);
            return false;
        }
        std::fprintf(stderr, "demo-room: %s shares its screen\n", name_.c_str());
        std::fflush(stderr);
        on_ = true;
        thread_ = std::thread([this] { SendSharedScreen(on_); });
        return true;
    }
    // The share's stop goes out once its pictures have stopped.
    void stop() {
        if (!running()) return;
        on_ = false;
        thread_.join();
        QuorixCoreASSendStop(0, user_.c_str(), name_.c_str());
        std::fprintf(stderr, "demo-room: %s stops sharing its screen\n", name_.c_str());
        std::fflush(stderr);
    }

private:
    const std::string user_, name_;
    std::atomic<bool> on_{false};
    std::thread thread_;
};

// Called once a second: the strongest tone of the last second's loud part,
// reported when it changes (or sounds again after a quiet spell).
void ReportWhatWasHeard(const std::string& name) {
    std::vector<int16_t> pcm;
    int rate = 0;
    {
        std::lock_guard<std::mutex> lock(g_heard.mu);
        pcm.swap(g_heard.pcm);
        rate = g_heard.rate;
    }
    if (rate <= 0) return;
    // A guest's microphone may come through the desktop's echo canceller and
    // gain control much quieter than the participants' own tones.
    const std::vector<int16_t> loud = quorix::test::LoudPart(pcm, rate, 150);
    if (loud.size() < size_t(rate / 4)) {
        if (++g_heard.quietSeconds >= 2) g_heard.lastHz = 0;
        return;
    }
    g_heard.quietSeconds = 0;
    const int hz = int(quorix::test::PeakFrequency(loud, rate, 100, 2000));
    if (std::abs(hz - g_heard.lastHz) <= 10) return;
    g_heard.lastHz = hz;
    std::fprintf(stderr, "demo-room: %s hears %d Hz\n", name.c_str(), hz);
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
    ClientArgs arg = quorix::test::ParseClientArgs(argc, argv);
    arg.emplace("tone", "440");
    arg.emplace("every", "4000");
    const std::string user = arg["user"];
    const std::string name = arg["name"];

    // Every thread started from here on keeps SIGINT and SIGTERM blocked.
    const int signals = demo_room::BlockStopSignals();
    if (signals < 0) return 1;

    QuorixCore_OnLoad();
    ST_FUNCLIST table{};
    table.OnError = [](int code, int errorNo, const char* text, void*) {
        std::fprintf(stderr, "participant: connection error %d (%d) %s\n", code, errorNo,
                     text != nullptr ? text : "");
    };
    table.OnAudioOutput = [](int, uint8_t* pcm, int size, void*) {
        std::lock_guard<std::mutex> lock(g_heard.mu);
        const int16_t* p = reinterpret_cast<const int16_t*>(pcm);
        g_heard.rate = size / 2 * 5;  // 200 ms a mix
        if (g_heard.pcm.size() < size_t(g_heard.rate) * 4)
            g_heard.pcm.insert(g_heard.pcm.end(), p, p + size / 2);
    };
    demo_room::QuestionnaireScript questions(user, name, quorix::test::IntArg(arg, "question", 0),
                                             quorix::test::IntArg(arg, "questionfirst", 5000));
    g_questions = &questions;
    utsname system{};
    std::string release = ::uname(&system) == 0 ? system.release : "";
    // The version numbers alone, as the client gives its own.
    release = release.substr(0, release.find_first_not_of("0123456789."));
    demo_room::RemoteSettingsScript devices(name, "Linux " + release);
    g_devices = &devices;
    static std::string self;
    self = user;
    {
        std::lock_guard<std::mutex> lock(g_permissions.mu);
        g_permissions.chair = arg.count("chair") ? arg["chair"] : std::string();
        // A chair already in the room hears of this participant as it logs in.
        g_permissions.announceAt = {Clock::now() + std::chrono::seconds(3)};
    }
    table.OnQuestionStart = [](const char* id, const char*, bool, bool multi, int count, const char**,
                               void*) { g_questions->onStart(id ? id : "", multi, count); };
    table.OnQuestionReceived = [](const char* id, void*) { g_questions->onReceived(id ? id : ""); };
    table.OnQuestionStop = [](const char* id, void*) { g_questions->onStop(id ? id : ""); };
    table.OnLeaveMember = [](const char* id, void*) { g_questions->onLeave(id ? id : ""); };
    table.OnForceLeave = [](const char* id, const char* name, void*) {
        std::lock_guard<std::mutex> lock(g_sentAwayMu);
        g_sentAwayBy = name != nullptr && *name != 0 ? name : id != nullptr ? id : "?";
    };
    table.OnChangeOwner = [](const char* id, void*) {
        if (id == nullptr) return;
        std::lock_guard<std::mutex> lock(g_permissions.mu);
        g_permissions.chair = id;
        if (g_permissions.chair != self) g_permissions.announceAt.push_back(Clock::now() + std::chrono::seconds(1));
    };
    table.OnUserPermissionCmd = [](const char* id, const char* to, int cmd, int code, int, int permit, void*) {
        if (to == nullptr || self != to || cmd != kPermissionCommand || code != kPermissionChange || permit < 0)
            return;
        std::lock_guard<std::mutex> lock(g_permissions.mu);
        g_permissions.permitted = permit & kPermissionFunctions;
        g_permissions.told.push_back("is granted " + std::to_string(g_permissions.permitted) + " by " +
                                     (id != nullptr ? id : "?") +
                                     " (1 documents, 2 screen sharing, 4 remote settings)");
    };
    table.OnASControlReq = [](uint32_t, const char* id, const char* name, void*) {
        if (id == nullptr || *id == 0) return;
        std::lock_guard<std::mutex> lock(g_controlRequests.mu);
        g_controlRequests.waiting.push_back(
            {id, name != nullptr ? name : "", Clock::now() + std::chrono::seconds(2)});
    };
    table.OnQuestionAnswer = [](const char* id, int count, const char* text, void*) {
        g_questions->onAnswer(id ? id : "", count, text ? text : "");
    };
    table.OnSpeechReserve = [](const char* id, const char*, bool, bool, void*) {
        if (id == nullptr) return;
        std::lock_guard<std::mutex> lock(g_floorRequests.mu);
        g_floorRequests.waiting.push_back(id);
    };
    table.OnRecvFreeMessage = [](uint32_t code, const char* id, void*) {
        if (code == kEnteringRoom) g_questions->onEnteringRoom(id ? id : "");
        if (code == kStopShareRequest || code == kStopShareOrder) {
            std::lock_guard<std::mutex> lock(g_orders.mu);
            g_orders.stopShare = true;
        }
        if (id == nullptr || *id == 0 || self == id) return;
        if (code == kShareRequest || code == kShareStartOrder) {
            std::lock_guard<std::mutex> lock(g_shareRequests.mu);
            g_shareRequests.waiting.emplace_back(id, code);
        }
        if (code == kShareCancel) {
            // A request withdrawn before its answer goes unanswered.
            std::lock_guard<std::mutex> lock(g_shareRequests.mu);
            auto& w = g_shareRequests.waiting;
            w.erase(std::remove(w.begin(), w.end(), std::pair<std::string, uint32_t>(id, kShareRequest)), w.end());
        }
    };
    table.OnSpeechEnd = [](void*) {
        std::lock_guard<std::mutex> lock(g_orders.mu);
        g_orders.endSpeech = true;
    };
    table.OnSpeechNominate = [](int, void*) {
        std::lock_guard<std::mutex> lock(g_orders.mu);
        g_orders.floorGranted = true;
    };
    table.OnRecvFreeMessageData = [](uint32_t code, const char* id, int value, const char* text, void*) {
        // A request to everyone comes back to its sender too.
        if (id == nullptr || self == id) return;
        if (code == kDisplayRequest) {
            std::lock_guard<std::mutex> lock(g_orders.mu);
            g_orders.display.emplace_back(id, text != nullptr ? text : "");
            return;
        }
        if (code != kSettingsRequest && code != kChangeRequest) return;
        std::lock_guard<std::mutex> lock(g_settingsRequests.mu);
        g_settingsRequests.waiting.push_back({id, code, value, text != nullptr ? text : ""});
    };
    // With webinar=<layout text> the participant owns a webinar room and
    // tells each newcomer the room's layout.
    static std::string layout;
    layout = arg.count("webinar") ? arg["webinar"] : std::string();
    table.OnEnterMember = [](const char* id, const char*, const char*, void*) {
        if (id == nullptr) return;
        const std::string who = id;
        {
            // The chair learns of the participant once it has it in its list.
            std::lock_guard<std::mutex> lock(g_permissions.mu);
            if (who == g_permissions.chair)
                for (int s : {3, 10}) g_permissions.announceAt.push_back(Clock::now() + std::chrono::seconds(s));
        }
        std::lock_guard<std::mutex> lock(g_arrivals.mu);
        if (std::find(g_arrivals.greeted.begin(), g_arrivals.greeted.end(), who) == g_arrivals.greeted.end()) {
            g_arrivals.greeted.push_back(who);
            g_arrivals.waiting.push_back(who);
        }
    };
    // With confirm=<user id> a share of that user is watched as a viewer
    // watches it: the confirmation lets the sharer's share begin. The relay
    // passes it to everyone, so only the shares of the one client that
    // waits for it (the guest) are confirmed.
    static std::string confirmed;
    confirmed = arg.count("confirm") ? arg["confirm"] : std::string();
    table.OnAPShareStart = [](uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t,
                              const char* sharerId, const char*, const char*, const char*, void*) {
        if (sharerId != nullptr && !confirmed.empty() && confirmed == sharerId)
            QuorixCoreAPShareSendCommand(0, "AS_START_PERMIT_START");
        if (sharerId == nullptr || self == sharerId) return;
        std::lock_guard<std::mutex> lock(g_shareRequests.mu);
        g_shareRequests.otherSharer = sharerId;
    };
    table.OnAPShareStop = [](int, const char* sharerId, const char*, void*) {
        std::lock_guard<std::mutex> lock(g_shareRequests.mu);
        if (sharerId == nullptr || g_shareRequests.otherSharer == sharerId) g_shareRequests.otherSharer.clear();
    };
    // A viewer that opens the share (0) or asks for a fresh picture (1) gets
    // the whole picture: one that joins after the first picture would else
    // see only the parts that change from then on.
    table.OnASStartPermit = [](uint32_t value, void*) {
        if (value == 0 || value == 1)
            QuorixCoreASSendKeyFrame(0, 0, demo_room::kSharedScreenWidth, demo_room::kSharedScreenHeight);
    };
    QuorixCoreInit("Mac", nullptr, table);
    const int code = quorix::test::LoginCore(arg, "QuorixDemo/1.0");
    Line("LOGIN " + std::to_string(code));
    if (code != 0) {
        QuorixCoreTerm();
        return 1;
    }
    QuorixCoreStartSpeech();
    bool speaking = true;
    const int floorPeriod = quorix::test::IntArg(arg, "floor", 0);
    const int floorFirst = quorix::test::IntArg(arg, "floorfirst", -1);
    std::unique_ptr<demo_room::FloorScript> floor;
    if (floorFirst < 0) floor = std::make_unique<demo_room::FloorScript>(user, name, floorPeriod, floorPeriod / 2);

    std::atomic<bool> running{true};
    std::thread pictures([&] { SendPictures(running, name); });
    std::thread sound([&] { SendSound(running, quorix::test::IntArg(arg, "tone", 440)); });
    ScreenShare screen(user, name);
    auto shareAt = quorix::test::IntArg(arg, "share", 0) == 0
                       ? Clock::time_point::max()
                       : Clock::now() + std::chrono::milliseconds(std::max(0, quorix::test::IntArg(arg, "shareafter", 0)));
    // The webinar's scripted owner.
    std::unique_ptr<demo_room::WebinarOwnerScript> owner;
    if (!layout.empty() && quorix::test::IntArg(arg, "owner", 0) != 0)
        owner = std::make_unique<demo_room::WebinarOwnerScript>(
            layout, std::chrono::milliseconds(std::max(2000, quorix::test::IntArg(arg, "step", 10000))),
            std::chrono::milliseconds(std::max(2000, quorix::test::IntArg(arg, "hold", 15000))),
            Clock::now() + std::chrono::seconds(2));
    const auto say = [&](const std::string& what) {
        std::fprintf(stderr, "demo-room: %s %s\n", name.c_str(), what.c_str());
        std::fflush(stderr);
    };

    const std::string document = arg.count("document") ? arg["document"] : std::string();
    const int pages = std::max(1, quorix::test::IntArg(arg, "pages", 1));
    const int turn = std::max(1000, quorix::test::IntArg(arg, "turn", 5000));
    const int docAfter = std::max(0, quorix::test::IntArg(arg, "docafter", 0));
    // Waits for the first other participant when the sharing starts after one.
    auto docStartAt = document.empty() || docAfter > 0 ? Clock::time_point::max() : Clock::now();
    int page = 0;

    const int every = quorix::test::IntArg(arg, "every", 4000);
    auto nextLine = every > 0 ? Clock::now() + std::chrono::seconds(1) : Clock::time_point::max();
    auto nextHearing = Clock::now() + std::chrono::seconds(1);
    auto nextTurn = Clock::time_point::max();
    int lines = 0;
    auto nextQuestion = Clock::now();
    auto nextLayout = Clock::time_point::max();
    for (;;) {
        // Answers and acknowledgements are due within half a second.
        if (Clock::now() >= docStartAt) {
            QuorixCoreStartDocShare();
            std::fprintf(stderr, "demo-room: %s shares a document\n", name.c_str());
            std::fflush(stderr);
            docStartAt = Clock::time_point::max();
            nextTurn = Clock::now() + std::chrono::seconds(2);
        }
        const auto due = std::min({nextLine, nextHearing, nextTurn, nextQuestion, shareAt, docStartAt,
                                   owner ? owner->nextDue() : Clock::time_point::max(),
                                   Clock::now() + std::chrono::milliseconds(500)});
        const int wait =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count());
        pollfd fds[2] = {{0, POLLIN, 0}, {signals, POLLIN, 0}};
        const int ready = ::poll(fds, 2, std::max(0, wait));
        if (ready < 0) break;
        {
            std::lock_guard<std::mutex> lock(g_sentAwayMu);
            if (!g_sentAwayBy.empty()) {
                say("was sent away by " + g_sentAwayBy + " and leaves");
                break;
            }
        }
        if (fds[1].revents != 0) break;
        if (fds[0].revents != 0) {
            char buf[256];
            if (::read(0, buf, sizeof buf) <= 0) break;  // the room closed our input
        }
        if (Clock::now() >= nextHearing) {
            std::vector<std::string> arrived;
            {
                std::lock_guard<std::mutex> lock(g_arrivals.mu);
                arrived.swap(g_arrivals.waiting);
            }
            for (const std::string& who : arrived) {
                if (who == user) continue;
                if (!document.empty() && docAfter > 0 && nextTurn == Clock::time_point::max() &&
                    docStartAt == Clock::time_point::max())
                    docStartAt = Clock::now() + std::chrono::milliseconds(docAfter);
                if (!floor) floor = std::make_unique<demo_room::FloorScript>(user, name, floorPeriod, floorFirst);
                if (!layout.empty()) {
                    const bool told = QuorixCoreSendFreeMessageData(kWebinarLayout, "", 0, layout.c_str());
                    std::fprintf(stderr, "demo-room: %s shows the webinar layout %s%s\n", name.c_str(),
                                 layout.c_str(), told ? "" : " (not sent)");
                    nextLayout = Clock::now() + std::chrono::seconds(10);
                }
                if (quorix::test::IntArg(arg, "greet", 0) == 0) continue;
                const bool sent = QuorixCoreSendMessage(
                    who.c_str(), ("Welcome! This is a private message from " + name + ".").c_str());
                std::fprintf(stderr, "demo-room: %s welcomes %s%s\n", name.c_str(), who.c_str(),
                             sent ? "" : " (not sent)");
                std::fflush(stderr);
            }
            ReportWhatWasHeard(name);
            nextHearing += std::chrono::seconds(1);
        }
        if (Clock::now() >= nextTurn) {
            QuorixCoreSendDocShareData(DocumentText(document).c_str());
            QuorixCoreSendDocShareData(PageText(document, page).c_str());
            std::fprintf(stderr, "demo-room: %s shows page %d\n", name.c_str(), page + 1);
            std::fflush(stderr);
            page = (page + 1) % pages;
            nextTurn += std::chrono::milliseconds(turn);
        }
        if (owner) {
            std::vector<std::string> requests;
            {
                std::lock_guard<std::mutex> lock(g_floorRequests.mu);
                requests.swap(g_floorRequests.waiting);
            }
            for (const std::string& who : requests) owner->onFloorRequest(who, Clock::now());
            using Action = demo_room::WebinarOwnerScript::Action;
            for (const Action& a : owner->tick(Clock::now())) {
                switch (a.kind) {
                    case Action::ShowLayout:
                        layout = a.text;
                        QuorixCoreSendFreeMessageData(kWebinarLayout, "", 0, layout.c_str());
                        say("shows the webinar layout " + layout);
                        nextLayout = Clock::now() + std::chrono::seconds(10);
                        break;
                    case Action::StartShare:
                        screen.start();
                        break;
                    case Action::StopShare:
                        screen.stop();
                        break;
                    case Action::StartSpeech:
                        QuorixCoreStartSpeech();
                        speaking = true;
                        say("takes the floor again: the webinar goes on");
                        break;
                    case Action::StopSpeech:
                        screen.stop();
                        QuorixCoreStopSpeech();
                        speaking = false;
                        say("gives up the floor: the webinar pauses");
                        break;
                    case Action::GrantFloor:
                        QuorixCoreSpeechNominate(0, a.text.c_str());
                        QuorixCoreSpeechReserveCancel(a.text.c_str());
                        say("grants the floor to " + a.text);
                        break;
                    case Action::TakeFloorBack:
                        QuorixCoreSpeechEnd(a.text.c_str());
                        say("takes the floor back from " + a.text);
                        break;
                }
            }
        }
        // A client whose video area was not ready yet when the layout came
        // takes the repeated one.
        if (!layout.empty() && Clock::now() >= nextLayout) {
            QuorixCoreSendFreeMessageData(kWebinarLayout, "", 0, layout.c_str());
            nextLayout += std::chrono::seconds(10);
        }
        nextQuestion = questions.tick(Clock::now());
        {
            std::vector<SettingsRequests::Request> asked;
            {
                std::lock_guard<std::mutex> lock(g_settingsRequests.mu);
                asked.swap(g_settingsRequests.waiting);
            }
            for (const SettingsRequests::Request& r : asked) {
                const demo_room::RemoteSettingsScript::Answer a =
                    r.code == kChangeRequest ? devices.change(r.kind, r.text) : devices.request(r.kind);
                QuorixCoreSendFreeMessageData(r.code == kChangeRequest ? kChangeAnswer : kSettingsAnswer,
                                              r.from.c_str(), a.result, a.text.c_str());
                if (r.code == kChangeRequest && a.result == 0)
                    say("lets " + r.from + " change its settings: " + Flat(a.text));
            }
        }
        {
            std::vector<std::string> told;
            std::string chair;
            int permitted = 0;
            bool announce = false;
            {
                std::lock_guard<std::mutex> lock(g_permissions.mu);
                told.swap(g_permissions.told);
                auto& at = g_permissions.announceAt;
                const auto due = std::remove_if(at.begin(), at.end(), [](Clock::time_point t) { return t <= Clock::now(); });
                announce = due != at.end();
                at.erase(due, at.end());
                chair = g_permissions.chair;
                permitted = g_permissions.permitted;
            }
            for (const std::string& line : told) say(line);
            if (announce && !chair.empty() && chair != user)
                QuorixCoreSendUserPermissionCmd(user.c_str(), chair.c_str(), kPermissionCommand, kPermissionState,
                                                kPermissionFunctions, permitted);
        }
        {
            std::vector<ControlRequests::Request> due;
            {
                std::lock_guard<std::mutex> lock(g_controlRequests.mu);
                auto& w = g_controlRequests.waiting;
                const auto ready = std::stable_partition(
                    w.begin(), w.end(), [](const ControlRequests::Request& r) { return r.due > Clock::now(); });
                due.assign(ready, w.end());
                w.erase(ready, w.end());
            }
            for (const ControlRequests::Request& r : due) {
                if (!screen.running()) continue;  // asked of whoever shares
                QuorixCoreASSendControlRes(0, r.id.c_str(), r.name.c_str());
                say("lets " + r.id + " operate its shared screen");
            }
        }
        {
            // Asked to share, it permits when it is free to share, and shares
            // when the asker then orders the start (an order nobody asked it
            // to permit is taken as a willing user takes it); while it shares
            // already, or another participant's share runs, it declines.
            std::vector<std::pair<std::string, uint32_t>> asked;
            std::string other;
            {
                std::lock_guard<std::mutex> lock(g_shareRequests.mu);
                asked.swap(g_shareRequests.waiting);
                other = g_shareRequests.otherSharer;
            }
            for (const auto& [from, code] : asked) {
                if (screen.running() || !other.empty()) {
                    QuorixCoreSendFreeMessage(kShareReject, from.c_str());
                    say("declines to share its screen as " + from + " asks: " +
                        (screen.running() ? "it shares already" : other + " shares"));
                } else if (code == kShareRequest) {
                    QuorixCoreSendFreeMessage(kShareAck, from.c_str());
                    QuorixCoreSendFreeMessage(kSharePermit, from.c_str());
                    say("will share its screen as " + from + " asks");
                } else if (!screen.start()) {
                    QuorixCoreSendFreeMessage(kShareReject, from.c_str());
                }
            }
        }
        {
            Orders asked;
            {
                std::lock_guard<std::mutex> lock(g_orders.mu);
                std::swap(asked.stopShare, g_orders.stopShare);
                std::swap(asked.endSpeech, g_orders.endSpeech);
                std::swap(asked.floorGranted, g_orders.floorGranted);
                asked.display.swap(g_orders.display);
            }
            if (asked.stopShare && screen.running()) {
                say("stops sharing its screen as a viewer asks");
                screen.stop();
            }
            if (asked.endSpeech && speaking) {
                screen.stop();
                QuorixCoreStopSpeech();
                speaking = false;
                say("ends its speech as the chair asks");
            }
            if (asked.floorGranted && !speaking) {
                QuorixCoreStartSpeech();
                speaking = true;
                say("takes the floor it was granted");
            }
            for (const auto& [from, text] : asked.display) {
                const std::string shown = demo_room::ShownOnDisplay(text);
                if (!shown.empty()) {
                    std::lock_guard<std::mutex> lock(g_display.mu);
                    g_display.shown = shown;
                }
                QuorixCoreSendFreeMessageData(kDisplayAnswer, from.c_str(), shown.empty() ? 1 : 0, "");
                say(shown.empty() ? "cannot show what " + from + " asks: " + Flat(text)
                                  : "shows " + shown + " as " + from + " asks");
            }
        }
        if (Clock::now() >= shareAt) {
            screen.start();
            shareAt = Clock::time_point::max();
        }
        if (Clock::now() >= nextLine) {
            ++lines;
            QuorixCoreSendTextBoxData(
                TextBoxBlock(user, name, "Hello from " + name + ", line " + std::to_string(lines) + ".")
                    .c_str());
            nextLine += std::chrono::milliseconds(std::max(100, every));
        }
    }
    running = false;
    // The share's stop goes first, so that it is on its way well before the logout.
    screen.stop();
    pictures.join();
    sound.join();
    if (floor) floor->stop();
    QuorixCoreLogout();
    QuorixCoreTerm();
    g_questions = nullptr;
    g_devices = nullptr;
    ::close(signals);
    Line("TERM");
    return 0;
}
