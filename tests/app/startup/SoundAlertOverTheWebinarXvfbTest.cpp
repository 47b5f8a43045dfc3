// A guest who attends the demo room's webinar (scripts/run.sh
// --webinar-attendee=1:1:0) on a machine where no sound server runs, on a
// private X display with a window manager: the alert about the sound devices
// opens as the guest enters, and the owner's layout, applied after it, shows
// the conference window anew. The alert stays above the conference window,
// and the screen shows its text.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "fixtures/app/AppTestSupport.h"
#include "fixtures/app/XvfbSupport.h"
#include "ui/AlertWindow.h"

namespace {

using namespace std::chrono_literals;

class SoundAlertOverTheWebinarXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(QString::fromStdString(build_ + "/tools/demo-room/quorix_demo_room")))
            GTEST_SKIP() << "built without the demo room";
        ASSERT_FALSE(server_.display().isEmpty()) << "Xvfb did not start";
        home_ = QDir::tempPath() + QStringLiteral("/quorix-sound-alert-%1").arg(::getpid());
        // The sound server's socket names a file that is not there.
        std::vector<std::string> env = xvfb::newUserEnvironment(home_, server_.display(), build_);
        env.push_back("PULSE_SERVER=unix:" + home_.toStdString() + "/no-sound-server");
        const std::string h = home_.toStdString();
        wm_ = xvfb::startOpenbox(server_.display(), h + "/wm.log");
        ASSERT_TRUE(xvfb::windowManagerUp(server_.display())) << "openbox did not start";
        run_ = std::make_unique<xvfb::ProcessGroup>(
            std::vector<std::string>{source_ + "/scripts/run.sh", "--webinar-attendee=1:1:0"}, env, h + "/run.log");
    }
    void TearDown() override {
        run_.reset();
        wm_.reset();
        if (!HasFailure()) removeTestFolder(home_);
    }

    QString clientLog() const { return programLog(home_ + "/data"); }
    std::string where() const { return "see " + home_.toStdString(); }

    // The program's windows from the bottom of the stack up, and where the
    // conference window (titled after the room) and the sound alert (the
    // program's name, the alerts' width) are in it; -1 for one not shown.
    struct Stack {
        std::vector<xvfb::TopWindow> windows;
        int conference = -1;
        int alert = -1;
        std::string text() const {
            std::string out;
            for (const xvfb::TopWindow& w : windows)
                out += "\n  \"" + w.title.toStdString() + "\" frame " + std::to_string(w.frame.x()) + "," +
                       std::to_string(w.frame.y()) + " " + std::to_string(w.frame.width()) + "x" +
                       std::to_string(w.frame.height());
            return out;
        }
    };
    Stack stack() const {
        Stack s;
        for (const xvfb::TopWindow& w : xvfb::topWindows(server_.display())) {
            if (w.program != QStringLiteral("quorix")) continue;
            const int at = int(s.windows.size());
            s.windows.push_back(w);
            if (w.title.endsWith(QStringLiteral(" - Quorix"))) s.conference = at;
            if (w.title == QStringLiteral("Quorix") &&
                std::abs(w.content.width() - AlertWindow::kContentWidth) <= 1)
                s.alert = at;
        }
        return s;
    }

    const std::string source_ = QUORIX_SOURCE_DIR;
    const std::string build_ = QUORIX_TEST_BINARY_DIR;
    xvfb::Server server_;
    QString home_;
    std::unique_ptr<xvfb::ProcessGroup> wm_;
    std::unique_ptr<xvfb::ProcessGroup> run_;
};

// The whiteboard pane (light grey) on the right of a grab of the conference
// window and not on its left: the owner's layout is applied.
bool showsTheWhiteboard(const QImage& window) {
    int left = 0, right = 0;
    for (int y = 0; y < window.height(); y += 4)
        for (int x = 0; x < window.width(); x += 4) {
            const QRgb p = window.pixel(x, y);
            if (std::abs(qRed(p) - 192) + std::abs(qGreen(p) - 192) + std::abs(qBlue(p) - 192) < 40)
                ++(x < window.width() / 2 ? left : right);
        }
    return right > 20 * left + 500;
}

// How the alert's content reads on the screen: its light background, and
// dark text inside its margins (nothing of another window lies over it).
struct AlertInk {
    int light = 0, text = 0, total = 0;
    bool readable() const { return light * 10 >= total * 7 && text >= 100; }
};
AlertInk inkOf(const QImage& alert) {
    AlertInk ink;
    const QRect inside = alert.rect().adjusted(20, 20, -20, -20);
    for (int y = 0; y < alert.height(); ++y)
        for (int x = 0; x < alert.width(); ++x) {
            const QRgb p = alert.pixel(x, y);
            ink.light += std::min({qRed(p), qGreen(p), qBlue(p)}) >= 220 ? 1 : 0;
            ink.text += inside.contains(x, y) && std::max({qRed(p), qGreen(p), qBlue(p)}) < 110 ? 1 : 0;
            ++ink.total;
        }
    return ink;
}

TEST_F(SoundAlertOverTheWebinarXvfb, TheOwnersLayoutLeavesTheSoundAlertAboveTheConferenceWindow) {
    ASSERT_TRUE(waitUntil([&] { return clientLog().contains("Login process end."); }, 200s)) << where();
    ASSERT_TRUE(waitUntil([&] { return clientLog().contains("[Audio Device]"); }, 60s))
        << "no sound device failed; " << where();

    // The owner's layouts take the document the owner shares away and put it
    // back, and each change once showed the conference window anew. The
    // owner sends its layout every ten seconds and changes it every thirty:
    // once the layout has changed twice after the document's first record
    // reached the client, and come once more, both changes have been applied.
    // (The document's page is not waited for: it has been seen not to load
    // within minutes on a loaded machine.)
    const auto layoutsAfterTheDocument = [&] {
        const QString log = clientLog();
        static const QRegularExpression sync(QStringLiteral("\\[Webinar\\]Recv sync\\(([^)]*)\\)"));
        const qsizetype document = log.indexOf(QStringLiteral("Received the DS data message"));
        if (document < 0) return 0;
        QString last;
        int changes = 0, since = 0;
        for (auto m = sync.globalMatch(log, document); m.hasNext();) {
            const QString layout = m.next().captured(1);
            if (!last.isEmpty() && layout != last) ++changes, since = 0;
            else if (changes > 0) ++since;
            last = layout;
        }
        return changes >= 2 && since >= 1 ? 2 : 0;
    };
    ASSERT_TRUE(waitUntil([&] { return layoutsAfterTheDocument() >= 2; }, 240s))
        << "the owner's layout did not follow the document; " << where();
    // The whiteboard is on the screen in the conference window's place.
    Stack s;
    const bool applied = waitUntil(
        [&] {
            s = stack();
            if (s.conference < 0 || s.alert < 0) return false;
            const QImage screen = xvfb::grabScreen(server_.display());
            return !screen.isNull() && showsTheWhiteboard(screen.copy(s.windows[size_t(s.conference)].content));
        },
        120s);
    ASSERT_TRUE(applied) << "no conference window with the whiteboard beside a sound alert" << s.text() << "; "
                         << where();

    // The alert is above the conference window, and one grab of the screen
    // shows its text on its own background.
    QImage screen;
    AlertInk ink;
    const bool above = waitUntil(
        [&] {
            screen = xvfb::grabScreen(server_.display());
            s = stack();
            if (screen.isNull() || s.conference < 0 || s.alert < s.conference) return false;
            ink = inkOf(screen.copy(s.windows[size_t(s.alert)].content));
            return ink.readable();
        },
        60s, 500ms);
    if (!screen.isNull()) screen.save(QString::fromStdString(build_) + "/sound-alert-over-the-webinar.png");
    EXPECT_GT(s.alert, s.conference) << "the sound alert is below the conference window (bottom up):" << s.text();
    EXPECT_TRUE(above) << "the alert's place shows " << ink.light << " background pixels of " << ink.total << " and "
                       << ink.text << " of text; see sound-alert-over-the-webinar.png; " << where();
    EXPECT_TRUE(run_->running()) << where();
}

}  // namespace
