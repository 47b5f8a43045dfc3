// A new user in the demo room (scripts/run.sh on a private X display, with a
// runtime folder of the test's own, so the single-instance socket is never a
// developer's): the meeting must go on when a link that cannot be read
// arrives and when scripts/run.sh is started a second time, and a scripted
// participant whose process is killed leaves the window. The participant
// who comes after the guest shares its screen: the viewer window opens and
// shows the whole picture, moving. A many-meeting demo room opens with its
// split view.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QPointF>
#include <QRegularExpression>
#include <QStringList>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "fixtures/app/AppTestSupport.h"
#include "fixtures/app/XvfbSupport.h"

namespace {

using namespace std::chrono_literals;

// Bright areas of at least 80 x 60 (a tile with a participant's picture: the
// pictures keep every colour above 60 in one channel and are in colour; the
// grid is dark, and a tile without a picture is dark with the grey camera-off
// mark), found in blocks of 4 x 4 pixels.
int pictureCount(const QImage& img) {
    constexpr int kBlock = 4;
    const int bw = img.width() / kBlock, bh = img.height() / kBlock;
    std::vector<char> seen(size_t(bw * bh), 0);
    const auto bright = [&](int bx, int by) {
        const QRgb p = img.pixel(bx * kBlock + kBlock / 2, by * kBlock + kBlock / 2);
        return std::max({qRed(p), qGreen(p), qBlue(p)}) >= 60;
    };
    const auto colourful = [&](int bx, int by) {
        const QRgb p = img.pixel(bx * kBlock + kBlock / 2, by * kBlock + kBlock / 2);
        return std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) >= 50;
    };
    int count = 0;
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            if (seen[size_t(by * bw + bx)] || !bright(bx, by)) continue;
            QRect box(bx, by, 1, 1);
            std::vector<QPoint> stack{{bx, by}};
            seen[size_t(by * bw + bx)] = 1;
            int blocks = 0, coloured = 0;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                box = box.united(QRect(p, QSize(1, 1)));
                ++blocks;
                coloured += colourful(p.x(), p.y()) ? 1 : 0;
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + d;
                    if (q.x() < 0 || q.y() < 0 || q.x() >= bw || q.y() >= bh) continue;
                    char& s = seen[size_t(q.y() * bw + q.x())];
                    if (s || !bright(q.x(), q.y())) continue;
                    s = 1;
                    stack.push_back(q);
                }
            }
            // The own tile's camera-off mark is grey: a picture is in colour.
            if (box.width() * kBlock >= 80 && box.height() * kBlock >= 60 && coloured * 4 >= blocks) ++count;
        }
    return count;
}

// Where the demo room's shared square (magenta) is in a picture: the middle of
// the pixels of its colour, and how many there are.
struct Square {
    int pixels = 0;
    QPointF centre;
    QRect bounds;
    // Nothing covers part of it (a dialog of the room over the viewer would
    // cut a corner off and move the centre).
    bool whole() const {
        return pixels >= 1600 && std::abs(bounds.width() - bounds.height()) <= 3 &&
               pixels * 10 >= bounds.width() * bounds.height() * 9;
    }
};
Square sharedSquare(const QImage& img) {
    Square s;
    double sx = 0, sy = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (qRed(p) < 200 || qGreen(p) > 80 || qBlue(p) < 200) continue;
            ++s.pixels;
            sx += x;
            sy += y;
            s.bounds = s.bounds.united(QRect(x, y, 1, 1));
        }
    if (s.pixels > 0) s.centre = QPointF(sx / s.pixels, sy / s.pixels);
    return s;
}

// What of the demo room's whole shared picture a grab of the viewer shows. The
// picture is 800 x 450: a dark desk (32, 36, 48) with lighter grid lines
// (70, 78, 96) at every 50th column and row, "SHARED SCREEN" in white on a
// dark band from (34, 34) to (508, 88), and the moving 120-pixel magenta
// square between rows 270 and 390. Empty when the grab shows all of it, else
// what is missing.
QString missingFromSharedPicture(const QImage& img) {
    const auto sum = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return 0;
        const QRgb p = img.pixel(x, y);
        return qRed(p) + qGreen(p) + qBlue(p);
    };
    // The canvas: where the desk's colour is (its first row and column are grid).
    QRect desk;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (std::abs(qRed(p) - 32) > 14 || std::abs(qGreen(p) - 36) > 14 || std::abs(qBlue(p) - 48) > 14)
                continue;
            desk = desk.united(QRect(x, y, 1, 1));
        }
    const Square square = sharedSquare(img);
    if (desk.width() < 100 || square.pixels < 400) return QStringLiteral("no desk or no square");
    // The desk's extent gives the scale; the square, which is always whole,
    // must agree with it (a scaled-down square loses a little of its colour
    // at its edges), so a canvas that shows only a part around the square
    // fails here.
    const double scale = desk.width() / 799.0;
    const double squareScale = std::sqrt(double(square.pixels)) / 120.0;
    if (squareScale / scale > 1.12 || squareScale / scale < 0.8 ||
        std::abs(double(desk.height()) / desk.width() - 449.0 / 799) > 0.03)
        return QStringLiteral("the desk is %1 x %2 at (%3, %4), the square %5 pixels: not the whole picture")
            .arg(desk.width())
            .arg(desk.height())
            .arg(desk.x())
            .arg(desk.y())
            .arg(square.pixels);
    long long black = 0;
    for (int y = desk.top(); y <= desk.bottom(); ++y)
        for (int x = desk.left(); x <= desk.right(); ++x) black += sum(x, y) < 30 ? 1 : 0;
    if (black * 20 > (long long)desk.width() * desk.height())
        return QStringLiteral("%1 of the canvas's %2 pixels are black")
            .arg(black)
            .arg(desk.width() * desk.height());
    const QPointF origin = QPointF(desk.topLeft()) - QPointF(scale, scale);
    const auto at = [&](double sx, double sy) {
        return QPoint(int(std::lround(origin.x() + sx * scale)), int(std::lround(origin.y() + sy * scale)));
    };
    // How much lighter than the desk beside it a grid line is, averaged
    // along a stretch of it clear of the label and the square.
    const auto lineContrast = [&](bool vertical, int line, int from, int to) {
        double total = 0;
        for (int t = from; t < to; ++t) {
            const QPoint on = vertical ? at(line, t) : at(t, line);
            const QPoint off = vertical ? at(line + 25, t) : at(t, line + 25);
            int lit = 0;
            for (int d = -2; d <= 2; ++d)
                lit = std::max(lit, vertical ? sum(on.x() + d, on.y()) : sum(on.x(), on.y() + d));
            total += lit - sum(off.x(), off.y());
        }
        return total / (to - from);
    };
    QStringList faint;
    for (int k = 1; k < 16; ++k)
        if (lineContrast(true, 50 * k, 155, 195) < 25) faint << QStringLiteral("column %1").arg(50 * k);
    // Two stretches of each row: the square can cover only one of them.
    for (int k = 1; k < 9; ++k)
        if (std::max(lineContrast(false, 50 * k, 605, 645), lineContrast(false, 50 * k, 705, 745)) < 25)
            faint << QStringLiteral("row %1").arg(50 * k);
    if (faint.size() > 2) return QStringLiteral("grid lines missing: ") + faint.join(QStringLiteral(", "));
    // The label: its lit cells are about a quarter of its band.
    long long white = 0;
    const QPoint bandTop = at(34, 34), bandEnd = at(508, 88);
    for (int y = bandTop.y(); y < bandEnd.y(); ++y)
        for (int x = bandTop.x(); x < bandEnd.x(); ++x) white += sum(x, y) >= 600 ? 1 : 0;
    const long long band = (long long)(bandEnd.x() - bandTop.x()) * (bandEnd.y() - bandTop.y());
    if (white * 10 < band) return QStringLiteral("the label has %1 white pixels in %2").arg(white).arg(band);
    return {};
}

// scripts/run.sh in the demo room, as a user of its own on a private display.
class DemoRoomXvfb : public ::testing::Test {
protected:
    // The options scripts/run.sh is given.
    virtual std::vector<std::string> runArgs() const { return {}; }
    void SetUp() override {
        if (!QFile::exists(QString::fromStdString(build_ + "/tools/demo-room/quorix_demo_room")))
            GTEST_SKIP() << "built without the demo room";
        ASSERT_FALSE(server_.display().isEmpty()) << "Xvfb did not start";
        home_ =
            QDir::tempPath() +
            QStringLiteral("/quorix-demo-xvfb-%1-%2")
                .arg(::getpid())
                .arg(QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        QDir(home_).removeRecursively();
        QDir().mkpath(home_ + "/runtime");
        QFile::setPermissions(home_ + "/runtime",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const std::string h = home_.toStdString();
        env_ = {"DISPLAY=" + server_.display().toStdString(), "QT_QPA_PLATFORM=xcb",
                "QUORIX_BUILD_DIR=" + build_, "QUORIX_PREBUILT=1", "XDG_CONFIG_HOME=" + h + "/config",
                "XDG_DATA_HOME=" + h + "/data", "XDG_RUNTIME_DIR=" + h + "/runtime",
                // A process that only hands its link over ends through main().
                "ASAN_OPTIONS=detect_leaks=0"};
        std::vector<std::string> first = env_;
        first.push_back("QUORIX_DEMO_LOG=" + h + "/room.log");
        std::vector<std::string> command{source_ + "/scripts/run.sh"};
        for (const std::string& a : runArgs()) command.push_back(a);
        run_ = std::make_unique<xvfb::ProcessGroup>(command, first, h + "/run.log");
    }
    void TearDown() override {
        run_.reset();
        if (!HasFailure()) removeTestFolder(home_);
    }

    QString clientLog() const { return programLog(home_ + "/data"); }
    QString roomLog() const { return readTextFile(home_ + "/room.log"); }
    // The pictures in the conference window, titled after the room: the
    // document and shared-screen windows the room also opens cover part of
    // it, so it is raised and counted once the client has drawn what they
    // covered (on a loaded machine that can take seconds); -1 until then.
    int pictures() const {
        const std::optional<QRect> rect = xvfb::raisedAndDrawn(server_.display(), QStringLiteral(" - Quorix"), 20s);
        if (!rect || rect->width() < 300 || rect->height() < 200) return -1;
        return pictureCount(xvfb::grabScreen(server_.display()).copy(*rect));
    }
    // The viewer window of Ben's shared screen, raised and grabbed once drawn;
    // null while there is none.
    QImage sharedScreen() const {
        const std::optional<QRect> rect =
            xvfb::raisedAndDrawn(server_.display(), QStringLiteral("(operated by Ben)"), 20s);
        if (!rect || rect->width() < 200 || rect->height() < 100) return {};
        return xvfb::grabScreen(server_.display()).copy(*rect);
    }
    // The screen and the windows from the bottom of the stack up, for whoever
    // reads a failure: the grab is saved as `name` in the test's folder.
    std::string showScreen(const QString& name) const {
        xvfb::raisedAndDrawn(server_.display(), QStringLiteral(" - Quorix"), 20s);
        xvfb::grabScreen(server_.display()).save(home_ + "/" + name);
        QStringList stack;
        for (const xvfb::TopWindow& w : xvfb::topWindows(server_.display())) stack << w.title;
        return "the screen is " + (home_ + "/" + name).toStdString() + ", its windows from the bottom up: " +
               stack.join(QStringLiteral(", ")).toStdString();
    }
    // Logged in, with both scripted participants' pictures on screen.
    bool inTheMeeting() {
        const bool in = waitUntil(
            [&] {
                return clientLog().contains("Login process end.") && roomLog().contains("PARTICIPANT Ben ") &&
                       pictures() == 2;
            },
            200s);
        if (!in) ADD_FAILURE() << "not in the meeting; " << showScreen(QStringLiteral("not-in-the-meeting.png"));
        return in;
    }
    std::string where() const { return "see " + home_.toStdString(); }

    const std::string source_ = QUORIX_SOURCE_DIR;
    const std::string build_ = QUORIX_TEST_BINARY_DIR;
    xvfb::Server server_;
    QString home_;
    std::vector<std::string> env_;
    std::unique_ptr<xvfb::ProcessGroup> run_;
};

TEST_F(DemoRoomXvfb, AnUnreadableLinkAndASecondRunLeaveTheMeetingGoingOn) {
    ASSERT_TRUE(inTheMeeting()) << where();
    const std::string h = home_.toStdString();

    // A link that cannot be read reaches the running client: it is refused,
    // and nothing is left.
    // A second program starts as the first did (on a loaded machine that
    // alone takes a minute or more) before it hands the link over.
    xvfb::ProcessGroup garbage({build_ + "/app/quorix", "quorix://garbage"}, env_, h + "/garbage.log");
    EXPECT_TRUE(waitUntil([&] { return !garbage.running(); }, 200s)) << "the second client did not hand over";
    EXPECT_TRUE(waitUntil([&] { return clientLog().contains("Launch link refused (-101)"); }, 60s))
        << where();

    // A second scripts/run.sh finds the running client and leaves its meeting alone.
    xvfb::ProcessGroup second({source_ + "/scripts/run.sh"}, env_, h + "/second-run.log");
    EXPECT_TRUE(waitUntil([&] { return !second.running(); }, 200s)) << where();
    EXPECT_TRUE(readTextFile(home_ + "/second-run.log").contains("already running")) << where();

    std::this_thread::sleep_for(5s);  // whatever a new login would have done by now
    EXPECT_TRUE(run_->running()) << where();
    EXPECT_EQ(clientLog().count("Login process start("), 1) << "the client left its meeting; " << where();
    EXPECT_FALSE(roomLog().contains("has left")) << where();
    int shown = -1;
    if (!waitUntil(
            [&] {
                shown = pictures();
                return shown == 2;
            },
            30s))
        ADD_FAILURE() << "the others' pictures are gone (" << shown << " pictures); "
                      << showScreen(QStringLiteral("pictures-gone.png"));
}

TEST_F(DemoRoomXvfb, TheSharedScreenMovesAndAParticipantWhoseProcessIsKilledLeavesTheWindow) {
    ASSERT_TRUE(inTheMeeting()) << where();

    // Ben's shared screen: the viewer window shows his whole picture, with
    // the magenta square whole (120 x 120 at any fit above a third) and, a
    // second later, elsewhere. The viewer comes after Ben's first picture
    // (he shares 25 s after his login), so all but the square's
    // neighbourhood reaches it only as the whole picture it asks for when it
    // opens.
    QImage first;
    Square before;
    QString missing = QStringLiteral("no grab");
    EXPECT_TRUE(waitUntil(
        [&] {
            first = sharedScreen();
            before = sharedSquare(first);
            missing = missingFromSharedPicture(first);
            return before.whole() && missing.isEmpty();
        },
        120s))
        << "no whole shared screen with its square (" << before.pixels << " pixels; " << missing.toStdString()
        << "); " << where();
    first.save(QString::fromStdString(build_ + "/demo-room-shared-screen-1.png"));
    // The viewer opens at the picture's own size (800 x 450; the screen has
    // room for it) with its toolbar, a light band 40 pixels high, above it.
    EXPECT_EQ(first.size(), QSize(800, 490)) << where();
    for (const int x : {first.width() / 4, first.width() / 2, first.width() * 3 / 4})
        EXPECT_GE(qGray(first.pixel(x, 20)), 180) << "no toolbar above the picture at x " << x;
    Square after;
    EXPECT_TRUE(waitUntil(
        [&] {
            QImage second = sharedScreen();
            after = sharedSquare(second);
            second.save(QString::fromStdString(build_ + "/demo-room-shared-screen-2.png"));
            missing = missingFromSharedPicture(second);
            return after.whole() && std::abs(after.centre.x() - before.centre.x()) >= 8 &&
                   std::abs(after.centre.y() - before.centre.y()) <= 2.0 && missing.isEmpty();
        },
        30s))
        << "the shared square does not move over the whole picture (" << missing.toStdString() << "); "
        << where();
    EXPECT_NEAR(after.centre.y(), before.centre.y(), 2.0) << "the square moves only from side to side";

    // The viewer has shown what it must; closed, as a user closes it, it
    // covers no tile that is counted below.
    const QString viewer = QStringLiteral("(operated by Ben)");
    EXPECT_TRUE(xvfb::closeWindowTitled(server_.display(), viewer));
    EXPECT_TRUE(waitUntil([&] { return !xvfb::windowTitled(server_.display(), viewer); }, 30s))
        << "the viewer did not close; " << where();

    static const QRegularExpression line(QStringLiteral("PARTICIPANT Aiko (\\d+)"));
    const QRegularExpressionMatch m = line.match(roomLog());
    ASSERT_TRUE(m.hasMatch()) << where();
    ASSERT_EQ(::kill(pid_t(m.captured(1).toInt()), SIGKILL), 0);

    EXPECT_TRUE(waitUntil([&] { return roomLog().contains("demo-room: Aiko has left"); }, 30s)) << where();
    EXPECT_TRUE(waitUntil([&] { return clientLog().contains("Recv Msg:aiko(Aiko) stopped speech."); }, 30s))
        << where();
    int shown = -1;
    const bool gone = waitUntil(
        [&] {
            shown = pictures();
            return shown == 1;
        },
        60s);
    if (!gone) ADD_FAILURE() << "Aiko's tile stays (" << shown << " pictures); " << showScreen(QStringLiteral("aiko-stays.png"));
    EXPECT_TRUE(run_->running());
}

// The demo room as a webinar room that the guest attends: its owner's first
// layout "1:1:0" puts the video grid on the left and the whiteboard pane on
// the right.
class DemoWebinarXvfb : public DemoRoomXvfb {
protected:
    std::vector<std::string> runArgs() const override { return {"--webinar-attendee=1:1:0"}; }
};

TEST_F(DemoWebinarXvfb, TheOwnersLayoutPutsTheWhiteboardBesideTheVideo) {
    const QColor grey(Qt::lightGray), blue(33, 150, 243);
    const auto near = [](QRgb p, const QColor& c) {
        return std::abs(qRed(p) - c.red()) + std::abs(qGreen(p) - c.green()) + std::abs(qBlue(p) - c.blue()) <
               40;
    };
    // Points of `c` in the left and right halves of the conference window.
    const auto halves = [&](const QImage& img, const QColor& c) {
        std::pair<int, int> n{0, 0};
        for (int y = 0; y < img.height(); y += 4)
            for (int x = 0; x < img.width(); x += 4)
                if (near(img.pixel(x, y), c)) ++(x < img.width() / 2 ? n.first : n.second);
        return n;
    };
    QImage shot;
    const bool placed = waitUntil(
        [&] {
            if (!clientLog().contains("Login process end.") ||
                !roomLog().contains("shows the webinar layout 1:1:0"))
                return false;
            const std::optional<QRect> rect =
                xvfb::raisedAndDrawn(server_.display(), QStringLiteral(" - Quorix"), 20s);
            if (!rect || rect->width() < 300 || rect->height() < 200) return false;
            shot = xvfb::grabScreen(server_.display()).copy(*rect);
            const auto [left, right] = halves(shot, grey);
            return right > 20 * left + 500 && halves(shot, blue).second > 20;
        },
        200s);
    if (!shot.isNull()) shot.save(home_ + "/webinar-window.png");
    EXPECT_TRUE(placed) << "no whiteboard pane on the right; " << where();
    EXPECT_TRUE(run_->running());
}

// The demo room as a many-meeting room of eight scripted participants: the
// conference window shows the split view, its grey divider across the whole
// window, and a picture for each participant in the room (eight unless a
// participant's login timed out).
class DemoManyXvfb : public DemoRoomXvfb {
protected:
    std::vector<std::string> runArgs() const override { return {"--many"}; }
};

// The rows of a picture that are the split view's divider: grey (128) across
// at least nine tenths of the width.
std::vector<int> dividerRows(const QImage& img) {
    std::vector<int> rows;
    for (int y = 0; y < img.height(); ++y) {
        int grey = 0;
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (qRed(p) == 128 && qGreen(p) == 128 && qBlue(p) == 128) ++grey;
        }
        if (grey * 10 >= img.width() * 9) rows.push_back(y);
    }
    return rows;
}

// The participants' yellow squares in a picture (one in each participant's
// tile; tiles of a many-meeting grid stand too close for pictureCount to part
// them): areas of at least 100 yellow pixels.
int yellowSquares(const QImage& img) {
    const auto yellow = [&](int x, int y) {
        const QRgb p = img.pixel(x, y);
        return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 90;
    };
    std::vector<char> seen(size_t(img.width() * img.height()), 0);
    std::vector<std::pair<QRect, int>> parts;
    int count = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            if (seen[size_t(y * img.width() + x)] || !yellow(x, y)) continue;
            int pixels = 0;
            QRect bounds;
            std::vector<QPoint> stack{{x, y}};
            seen[size_t(y * img.width() + x)] = 1;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                ++pixels;
                bounds = bounds.united(QRect(p, QSize(1, 1)));
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + d;
                    if (q.x() < 0 || q.y() < 0 || q.x() >= img.width() || q.y() >= img.height()) continue;
                    char& s = seen[size_t(q.y() * img.width() + q.x())];
                    if (s || !yellow(q.x(), q.y())) continue;
                    s = 1;
                    stack.push_back(q);
                }
            }
            if (pixels >= 10) parts.push_back({bounds, pixels});
        }
    // A name label over a square cuts it into pieces: pieces within a label's
    // height of each other are one square.
    std::vector<int> group(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) group[i] = int(i);
    const auto root = [&](int i) {
        while (group[size_t(i)] != i) i = group[size_t(i)];
        return i;
    };
    for (size_t i = 0; i < parts.size(); ++i)
        for (size_t j = i + 1; j < parts.size(); ++j)
            if (parts[i].first.adjusted(-12, -12, 12, 12).intersects(parts[j].first))
                group[size_t(root(int(j)))] = root(int(i));
    std::map<int, int> pixelsOf;
    for (size_t i = 0; i < parts.size(); ++i) pixelsOf[root(int(i))] += parts[i].second;
    for (const auto& [g, n] : pixelsOf) count += n >= 100 ? 1 : 0;
    return count;
}

TEST_F(DemoManyXvfb, TheRoomOpensWithTheSplitViewAndEachParticipantsPicture) {
    QImage shot, screen;
    int seen = -1, in = 0;
    std::vector<int> divider;
    const bool open = waitUntil(
        [&] {
            // The room gives its link once each participant is in or has
            // given up (a participant's login may time out on a loaded machine).
            in = int(roomLog().count("PARTICIPANT "));
            if (!clientLog().contains("Login process end.") || in < 1) return false;
            const std::optional<QRect> rect =
                xvfb::raisedAndDrawn(server_.display(), QStringLiteral(" - Quorix"), 20s);
            screen = xvfb::grabScreen(server_.display());
            if (!rect || rect->width() < 300 || rect->height() < 200) return false;
            shot = screen.copy(*rect);
            seen = yellowSquares(shot);
            divider = dividerRows(shot);
            return seen == in && !divider.empty();
        },
        300s);
    if (!shot.isNull()) shot.save(QString::fromStdString(build_ + "/demo-room-many.png"));
    if (!screen.isNull()) screen.save(home_ + "/screen.png");
    EXPECT_TRUE(open) << seen << " pictures of " << in << ", " << divider.size() << " divider rows; "
                      << where();
    // One divider, four points thick, between the panes (the saved style
    // is none: the speakers above the participants).
    ASSERT_FALSE(divider.empty()) << where();
    EXPECT_EQ(divider.back() - divider.front(), 3) << where();
    EXPECT_GT(divider.front(), shot.height() / 5) << where();
    EXPECT_LT(divider.back(), shot.height() - shot.height() / 5) << where();
    EXPECT_FALSE(roomLog().contains("has left")) << where();
    EXPECT_TRUE(run_->running());
}

}  // namespace
