// A start with a launch link that cannot be used, no other instance running:
// the program on a private X display with a window manager shows the error
// alone, whole on the screen, and no empty conference window beside it; the
// error confirmed, the program ends.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

#include <X11/keysym.h>

#include "fixtures/app/AppTestSupport.h"
#include "fixtures/app/XvfbInput.h"
#include "fixtures/app/XvfbSupport.h"

namespace {

using namespace std::chrono_literals;

constexpr int kAlertScreenWidth = 1280, kAlertScreenHeight = 800;

// A link of the program's scheme whose payload is `fields`, each enclosed in
// quotes, joined by spaces, in Base64.
std::string linkOf(const QStringList& fields) {
    QStringList enclosed;
    for (const QString& f : fields) enclosed << "\"" + f + "\"";
    return "quorix://launch?p=" + enclosed.join(' ').toUtf8().toBase64().toStdString();
}

struct UnusableLink {
    const char* name;
    std::vector<std::string> arguments;  // after the program's name
    const char* logged;                  // what the log says of it
};

void PrintTo(const UnusableLink& c, std::ostream* os) {
    *os << c.name;
}

class UnusableLinkXvfb : public ::testing::TestWithParam<UnusableLink> {};

TEST_P(UnusableLinkXvfb, TheErrorShowsAloneOnTheScreenAndEndsTheProgram) {
    const UnusableLink& c = GetParam();
    xvfb::Server server{QStringLiteral("1280x800x24")};
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    const QString home = QDir::tempPath() + QStringLiteral("/quorix-unusable-link-%1-%2").arg(::getpid()).arg(c.name);
    QDir(home).removeRecursively();
    QDir().mkpath(home + "/runtime");
    QFile::setPermissions(home + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const std::string h = home.toStdString(), display = server.display().toStdString();
    xvfb::ProcessGroup wm({"openbox"}, {"DISPLAY=" + display}, h + "-wm.log");
    ASSERT_TRUE(xvfb::windowManagerUp(server.display())) << "openbox did not start";

    std::vector<std::string> argv{QUORIX_TEST_BINARY_DIR "/app/quorix"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    xvfb::ProcessGroup program(argv,
                               {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "HOME=" + h,
                                "XDG_CONFIG_HOME=" + h + "/config", "XDG_DATA_HOME=" + h + "/data",
                                "XDG_RUNTIME_DIR=" + h + "/runtime", "ASAN_OPTIONS=detect_leaks=0"},
                               h + "/program.log");
    const auto windows = [&] {
        std::vector<xvfb::TopWindow> out;
        for (const xvfb::TopWindow& w : xvfb::topWindows(server.display()))
            if (w.program == QStringLiteral("quorix")) out.push_back(w);
        return out;
    };
    const auto describe = [&] {
        std::string out;
        for (const xvfb::TopWindow& w : windows())
            out += "\n  \"" + w.title.toStdString() + "\" frame " + std::to_string(w.frame.x()) + "," +
                   std::to_string(w.frame.y()) + " " + std::to_string(w.frame.width()) + "x" +
                   std::to_string(w.frame.height());
        return out + "\n  see " + h;
    };
    ASSERT_TRUE(waitUntil([&] { return programLog(home + "/data").contains(QLatin1String(c.logged)); }, 120s))
        << describe();
    ASSERT_TRUE(waitUntil([&] { return !windows().empty(); }, 60s)) << describe();
    // Whatever else the start would show has had its time.
    std::this_thread::sleep_for(3s);
    const QImage screen = xvfb::grabScreen(server.display());
    screen.save(QStringLiteral(QUORIX_TEST_BINARY_DIR "/unusable-link-%1.png").arg(c.name));

    const std::vector<xvfb::TopWindow> shown = windows();
    ASSERT_EQ(shown.size(), 1u) << "the error is not alone:" << describe();
    const xvfb::TopWindow& alert = shown.front();
    EXPECT_TRUE(QRect(0, 0, kAlertScreenWidth, kAlertScreenHeight).contains(alert.frame))
        << "not whole on the screen" << describe();
    // A message box, drawn: more than its background in its content.
    EXPECT_LT(alert.content.width(), 900) << describe();
    const QImage box = screen.copy(alert.content);
    const QRgb ground = box.pixel(4, 4);
    int inked = 0;
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x) inked += box.pixel(x, y) != ground ? 1 : 0;
    EXPECT_GT(inked, 200) << "the error shows nothing" << describe();

    // Confirmed with the keyboard (its one button is the default), the
    // program ends.
    // (Until the window has the focus a key goes nowhere: pressed again.)
    EXPECT_TRUE(waitUntil(
        [&] {
            if (!program.running()) return true;
            xvfb::activate(server.display(), alert.id);
            xvfb::pressKey(server.display(), XK_Return);
            return false;
        },
        60s, 1s))
        << "still running:" << describe();
    if (!HasFailure()) QDir(home).removeRecursively();
}

INSTANTIATE_TEST_SUITE_P(
    Links, UnusableLinkXvfb,
    ::testing::Values(UnusableLink{"not-base64", {"quorix://launch?p=%%not-base64%%"}, "Login failed (-101)"},
                      UnusableLink{"three-fields", {linkOf({"Quorix", "user-1", "secret"})}, "Login failed (-102)"},
                      UnusableLink{"empty-link", {""}, "Launch without a link"}),
    [](const ::testing::TestParamInfo<UnusableLink>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

}  // namespace
