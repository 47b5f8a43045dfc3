// A scripted participant of the demo room with share=1 shares its screen
// through the sharing data path: another participant of the room sees the
// share start with the picture's size, then the picture itself, with the
// magenta square in its colour (the viewer's pixels are blue, green, red, x)
// and moving. A viewer who opens the share after the first picture gets the
// whole picture, not only the parts that change from then on. Asked to share
// its screen, a participant answers as a willing user does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "SharedScreenPicture.h"
#include "ScriptedParticipantRoom.h"
#include "fixtures/ClientProcess.h"

using namespace quorix::test;

namespace {

struct Square {
    int pixels = 0;
    double left = 0, top = 0;  // the first column and row of the colour
};

// The magenta square in a dump of blue, green, red, x pixels.
Square FindSquare(const std::vector<uint8_t>& bgrx, int width) {
    Square s;
    int left = width, top = 1 << 30;
    for (size_t i = 0; i + 3 < bgrx.size(); i += 4) {
        if (bgrx[i] < 200 || bgrx[i + 1] > 80 || bgrx[i + 2] < 200) continue;
        ++s.pixels;
        const int x = int(i / 4) % width, y = int(i / 4) / width;
        left = std::min(left, x);
        top = std::min(top, y);
    }
    s.left = left;
    s.top = top;
    return s;
}

std::vector<uint8_t> Dump(ClientProcess& viewer, const std::string& path) {
    if (viewer.waitLine("DUMPED", 10000, viewer.lines().size()).empty()) return {};
    return FileBytes(path);
}

// The mean difference per colour byte between a viewer's dump (blue, green,
// red, x) and the shared picture (red, green, blue, x) over the rows the
// square never crosses.
double StillRowsDifference(const std::vector<uint8_t>& bgrx, const std::vector<uint8_t>& rgbx) {
    constexpr int w = demo_room::kSharedScreenWidth, h = demo_room::kSharedScreenHeight;
    const int top = h - demo_room::kSharedSquareSide - 60;
    if (bgrx.size() != rgbx.size() || bgrx.size() != size_t(w) * h * 4) return 255;
    double total = 0;
    long long count = 0;
    for (int y = 0; y < h; ++y) {
        if (y >= top && y < top + demo_room::kSharedSquareSide) continue;
        for (int x = 0; x < w; ++x) {
            const size_t i = (size_t(y) * w + x) * 4;
            for (int c = 0; c < 3; ++c)
                total += std::abs(int(bgrx[i + size_t(2 - c)]) - int(rgbx[i + size_t(c)]));
            count += 3;
        }
    }
    return total / double(count);
}

}  // namespace

TEST(DemoRoomShare, AParticipantSharesAMovingPictureThatAViewerReceives) {
    ScriptedParticipantRoom room;
    ASSERT_TRUE(room.relay.listening());
    ClientProcess viewer(FixtureProgram("quorix_test_client"), room.args("guest", "Guest"));
    ASSERT_EQ(viewer.waitLine("LOGIN", 30000), "LOGIN 0");
    ClientProcess ben(room.participantProgram(), room.args("ben", "Ben", {"share=1"}));
    ASSERT_EQ(ben.waitLine("LOGIN", 30000), "LOGIN 0");

    constexpr int w = demo_room::kSharedScreenWidth, h = demo_room::kSharedScreenHeight;
    const std::string start = viewer.waitLine("EVENT APShareStart", 20000);
    EXPECT_EQ(start, "EVENT APShareStart 0 1 " + std::to_string(w) + " " + std::to_string(h) + " 0 0 " +
                         std::to_string(w) + " " + std::to_string(h) + " ben Ben ben Ben");

    const std::string path = ::testing::TempDir() + "demo-room-share-" + std::to_string(::getpid()) + ".bgrx";
    const auto square = [&] {
        viewer.send("dumpshare " + path);
        const std::vector<uint8_t> picture = Dump(viewer, path);
        return picture.size() == size_t(w) * h * 4 ? FindSquare(picture, w) : Square{};
    };
    const int whole = demo_room::kSharedSquareSide * demo_room::kSharedSquareSide;
    Square first;
    // Generous bounds: a loaded machine delays the first picture by tens of seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while ((first = square()).pixels < whole * 9 / 10 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_GE(first.pixels, whole * 9 / 10) << "no magenta square in the received picture";
    EXPECT_LE(first.pixels, whole * 11 / 10);
    EXPECT_NEAR(first.top, h - demo_room::kSharedSquareSide - 60, 2);

    Square later;
    const auto moveEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // A dump read while the client writes it is no picture: look again.
    while (((later = square()).pixels < whole * 9 / 10 || std::abs(later.left - first.left) < 8) &&
           std::chrono::steady_clock::now() < moveEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_GE(std::abs(later.left - first.left), 8) << "the square does not move";
    EXPECT_NEAR(later.top, first.top, 2);
    std::remove(path.c_str());

    EXPECT_EQ(ben.finish(20000), 0);
}

TEST(DemoRoomShare, AViewerWhoOpensTheShareAfterTheFirstPictureGetsTheWholePicture) {
    ScriptedParticipantRoom room;
    ASSERT_TRUE(room.relay.listening());
    ClientProcess viewer(FixtureProgram("quorix_test_client"), room.args("guest", "Guest"));
    ASSERT_EQ(viewer.waitLine("LOGIN", 30000), "LOGIN 0");
    ClientProcess ben(room.participantProgram(), room.args("ben", "Ben", {"share=1"}));
    ASSERT_EQ(ben.waitLine("LOGIN", 30000), "LOGIN 0");
    ASSERT_FALSE(viewer.waitLine("EVENT APShareStart", 20000).empty());

    const std::string path = ::testing::TempDir() + "demo-room-late-" + std::to_string(::getpid()) + ".bgrx";
    const std::vector<uint8_t> still = demo_room::SharedScreenPicture(0);
    const auto difference = [&] {
        viewer.send("dumpshare " + path);
        return StillRowsDifference(Dump(viewer, path), still);
    };
    const auto whole = [&] {
        double left = 255;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((left = difference()) > 4.0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return left;
    };
    // Ben's first picture is let through (rectangles that come before the
    // start event are not kept, so it may not show), then the viewer opens
    // the share only now: what it had is gone, and of the pictures after the
    // first only the square's rows change.
    whole();
    viewer.send("clearshare");
    ASSERT_FALSE(viewer.waitLine("CLEARED", 10000).empty());

    // Opening the share (the start permit a viewer sends) brings the whole
    // picture again: desk, grid and label, within what the JPEG coding changes.
    viewer.send("ascmd permit");
    EXPECT_EQ(viewer.waitLine("ASCMD permit", 10000), "ASCMD permit 1");
    EXPECT_LE(whole(), 4.0) << "the viewer has not got the whole picture";
    std::remove(path.c_str());

    EXPECT_EQ(ben.finish(20000), 0);
}

// Asked to share its screen, a participant acknowledges and permits the
// request and shares once the asker orders the start, as a client whose user
// says yes. While it shares already, or another participant's share runs, it
// declines the request and the order.
TEST(DemoRoomShare, AParticipantAskedToShareItsScreenSharesItOrDeclines) {
    ScriptedParticipantRoom room;
    ASSERT_TRUE(room.relay.listening());
    ClientProcess guest(FixtureProgram("quorix_test_client"), room.args("guest", "Guest"));
    ASSERT_EQ(guest.waitLine("LOGIN", 30000), "LOGIN 0");
    ClientProcess aiko(room.participantProgram(), room.args("aiko", "Aiko", {"every=0"}));
    ASSERT_EQ(aiko.waitLine("LOGIN", 30000), "LOGIN 0");
    ASSERT_TRUE(room.conf.waitEntered("aiko", 30000));
    // Sends `code` to Aiko; her answer: 10020 when she acknowledged (and
    // then permitted) the request, 10022 when she declined.
    const auto ask = [&](int code) {
        const size_t from = guest.lines().size();
        guest.send("cmd freemsg " + std::to_string(code) + " aiko");
        const std::string answer = guest.waitLine("EVENT FreeMessage 1002", 20000, from);
        if (answer == "EVENT FreeMessage 10020 aiko" &&
            guest.waitLine("EVENT FreeMessage 10021 aiko", 20000, from).empty())
            return std::string("acknowledged, not permitted");
        return answer.empty() ? std::string("no answer") : answer;
    };
    // Aiko learns of another's share from the relay, the guest's request
    // comes through the conference server: asks until she answers `answer`.
    const auto askUntil = [&](int code, const std::string& answer) {
        std::string last;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((last = ask(code)) != answer && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return last;
    };
    const auto shares = [&](const std::string& who, size_t from) {
        return guest.waitLine("EVENT APShareStart", 20000, from).find(" " + who + " ") != std::string::npos;
    };

    size_t from = guest.lines().size();
    EXPECT_EQ(ask(10019), "EVENT FreeMessage 10020 aiko");
    guest.send("cmd freemsg 10004 aiko");
    ASSERT_TRUE(shares("aiko", from)) << "Aiko does not share";

    // She shares already: she declines.
    EXPECT_EQ(ask(10019), "EVENT FreeMessage 10022 aiko");

    // Ben's share runs: she declines a request and an order alike.
    guest.send("cmd freemsg 10024 aiko");
    ASSERT_FALSE(guest.waitLine("EVENT APShareStop 0 aiko", 20000, from).empty()) << "Aiko shares on";
    from = guest.lines().size();
    ClientProcess ben(room.participantProgram(), room.args("ben", "Ben", {"share=1", "every=0"}));
    ASSERT_EQ(ben.waitLine("LOGIN", 30000), "LOGIN 0");
    ASSERT_TRUE(shares("ben", from)) << "Ben does not share";
    EXPECT_EQ(askUntil(10019, "EVENT FreeMessage 10022 aiko"), "EVENT FreeMessage 10022 aiko");
    EXPECT_EQ(ask(10004), "EVENT FreeMessage 10022 aiko");

    // Once Ben's share has ended she is free to share again.
    guest.send("cmd freemsg 10024 ben");
    ASSERT_FALSE(guest.waitLine("EVENT APShareStop 0 ben", 20000, from).empty()) << "Ben shares on";
    EXPECT_EQ(askUntil(10019, "EVENT FreeMessage 10020 aiko"), "EVENT FreeMessage 10020 aiko");

    guest.send("quit");
    EXPECT_EQ(guest.finish(20000), 0);
    EXPECT_EQ(ben.finish(20000), 0);
    EXPECT_EQ(aiko.finish(20000), 0);
}
