// Remote settings between processes: this process's login (with the running
// program's remote-settings manager and windows) and client processes "bob"
// and "carol" on the loopback conference server and relay. This side asks bob
// for his settings and then his lists one at a time; bob asks this side for
// every kind and for a change while this side's main queue is held. A change
// sent from the overview to both is refused by one and never answered by the
// other.
#include <QComboBox>
#include <QPushButton>

#include "../session/LoopbackRoomSupport.h"
#include "RemoteStgTestSupport.h"
#include "platform/Localization.h"
#include "remotestg/RemoteStgAllWindowController.h"
#include "remotestg/RemoteStgManager.h"
#include "remotestg/RemoteStgOneWindowController.h"
#include "remotestg/RemoteStgWindows.h"

namespace login_test {
namespace {

using namespace quorix::test;

std::string FreeLine(int code, const std::string& from, int value, const std::string& text) {
    return "EVENT FreeMessageData " + std::to_string(code) + " " + from + " " + std::to_string(value) + " " +
           EscapeArg(text);
}

class RemoteStgEndToEnd : public LoopbackRoomTest {
protected:
    // Logs this side in, with the program's remote-settings manager, to a
    // room that offers remote settings; the manager, or null.
    RemoteStgManager* logInMe() {
        configureRoom("me", {{"MODE_REMOTESTG", "Y"}, {"MODE_REMOTESTG_READONLY_ITEM", "0"}});
        LoginManagerFeatures features;
        features.remoteStgManager = &RemoteStgManager::make;
        me = std::make_unique<LoginManager>(std::move(features));
        if (!logIn(*me, delegate, "me")) return nullptr;
        return dynamic_cast<RemoteStgManager*>(me->remoteStgManager());
    }

    RecordingDelegate delegate;
    std::unique_ptr<LoginManager> me;
};

TEST_F(RemoteStgEndToEnd, SettingsListsAndChangesTravelBetweenTwoClients) {
    ASSERT_TRUE(relay.listening());
    RemoteStgManager* manager = logInMe();
    ASSERT_NE(manager, nullptr);

    std::unique_ptr<ClientProcess> bobProcess = enterSpeaking("bob", "Bob");
    ASSERT_TRUE(bobProcess);
    ClientProcess& bob = *bobProcess;
    ASSERT_TRUE(WaitUntil([&] { return me->getUserInfo("bob") != nullptr; }));
    auto answer = [&](int value, const std::string& text) {
        bob.send("cmd free 10042 me " + std::to_string(value) + " " + EscapeArg(text));
    };

    // ---- This side asks bob: settings, then the lists he reported, one at a time ----
    manager->sendRemoteStgRequest(me->getUserInfo("bob"));
    size_t from = bob.lines().size();
    ASSERT_EQ(bob.waitLine("EVENT FreeMessageData 10041", 10000, from), FreeLine(10041, "me", 1, ""));
    from = bob.lines().size();
    answer(
        0,
        "#OS=Other 1\n#TYPE=1\n#MICVOL=20\n#MICDEV=Mic\n#SPKDEV=Out\n#CAMDEV=Cam\n#FPS=10\n#RESO=320 * 240\n"
        "#IMGNUM=1\n");
    const struct {
        int kind;
        const char* answer;
    } chain[] = {
        {2, "#MICNUM=1\n#ACTIVE=1\n#DATA=Mic\n"},
        {3, "#SPKNUM=1\n#ACTIVE=1\n#DATA=Out\n"},
        {4, "#CAMNUM=2\n#ACTIVE=1\n#DATA=Cam\nCam 2\n"},
        {5, "#RESONUM=1\n#ACTIVE=1\n#DATA=320 * 240\n"},
        {6, "#FPSNUM=2\n#ACTIVE=2\n#DATA=5\n10\n"},
        {7, nullptr},  // image numbers: refused, the chain ends
    };
    for (const auto& step : chain) {
        ASSERT_EQ(bob.waitLine("EVENT FreeMessageData 10041", 10000, from),
                  FreeLine(10041, "me", step.kind, ""))
            << "kind " << step.kind;
        // One request at a time: nothing further before the answer.
        from = bob.lines().size();
        if (step.answer) {
            EXPECT_TRUE(bob.waitLine("EVENT FreeMessageData 10041", 300, from).empty());
            answer(0, step.answer);
        } else {
            answer(-1, "");
        }
    }
    EXPECT_TRUE(bob.waitLine("EVENT FreeMessageData 10041", 1500, from).empty());
    const auto entry = manager->getUserInfo("bob");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->paramInfo.micVolume, 20);
    EXPECT_EQ(entry->paramInfo.osName, QString("Other 1"));
    ASSERT_TRUE(entry->cameraDeviceList);
    EXPECT_EQ(entry->cameraDeviceList->list, (QStringList{"Cam", "Cam 2"}));
    ASSERT_TRUE(entry->fpsList);
    EXPECT_EQ(entry->fpsList->active, 2);
    EXPECT_FALSE(entry->imgNumList);

    // ---- Bob asks this side for every kind; the main queue is never run meanwhile ----
    for (int kind = 1; kind <= 10; ++kind) {
        from = bob.lines().size();
        bob.send("cmd free 10041 me " + std::to_string(kind) + " ~");
        const std::string line = bob.waitLine("EVENT FreeMessageData 10042", 10000, from);
        if (kind <= 6) {
            EXPECT_EQ(line.rfind("EVENT FreeMessageData 10042 me 0 ", 0), 0u) << kind << ": " << line;
            EXPECT_NE(line, FreeLine(10042, "me", 0, "")) << kind;
        } else {
            EXPECT_EQ(line, FreeLine(10042, "me", -1, "")) << kind;
        }
    }

    // ---- A change request while the main queue is held for 2 s: the receive thread goes on ----
    from = bob.lines().size();
    const auto held = std::chrono::steady_clock::now();
    bob.send("cmd free 10043 me 1 " + EscapeArg("#TYPE=0\n#MICVOL=050\n#SPKVOL=5a\n"));
    bob.send("cmd free 10041 me 1 ~");
    EXPECT_FALSE(bob.waitLine("EVENT FreeMessageData 10042", 2000, from).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - held, 2s);
    std::this_thread::sleep_until(held + 2s);  // the main queue stays held for its 2 s
    EXPECT_TRUE(bob.waitLine("EVENT FreeMessageData 10044", 0, from).empty());
    dispatcher->waitAndRunPending(20ms);
    EXPECT_EQ(bob.waitLine("EVENT FreeMessageData 10044", 10000, from),
              FreeLine(10044, "me", 0, "#TYPE=0\n#MICVOL=50\n"));

    me->logout(false);
    bob.send("quit");
    EXPECT_EQ(bob.finish(), 0);
    EXPECT_TRUE(relay.failures().empty());
    me->setDelegate(nullptr);
}

// The overview sends one change to Bob and Carol. Bob refuses it and Carol
// never answers: the user learns of Bob's refusal when it comes and of
// Carol's silence when the wait for her answer is over, each by name.
TEST_F(RemoteStgEndToEnd, AChangeSentFromTheOverviewTellsEachRefusalAndEachSilence) {
    ASSERT_TRUE(relay.listening());
    RemoteStgManager* manager = logInMe();
    ASSERT_NE(manager, nullptr);
    RemoteStgWindows windows([&] { return me.get(); }, [] { return QRectF(); });
    windows.attach(*me);
    CommonAlert::sharedInstance().hideAllAlert();

    std::unique_ptr<ClientProcess> bob = enterSpeaking("bob", "Bob");
    std::unique_ptr<ClientProcess> carol = enterSpeaking("carol", "Carol");
    ASSERT_TRUE(bob && carol);
    ASSERT_TRUE(WaitUntil([&] { return me->getUserInfo("bob") && me->getUserInfo("carol"); }));
    // Each has a row in the overview once asked for its settings.
    manager->sendRemoteStgRequest(me->getUserInfo("bob"));
    manager->sendRemoteStgRequest(me->getUserInfo("carol"));
    windows.launchRemoteStgAllWindow(false);
    RemoteStgAllWindowController* all = windows.allWindow();
    ASSERT_NE(all, nullptr);
    dispatcher->runPending();

    all->onClickDispBulkMenuButton();
    all->onClickUserCheckBtn("bob", true);
    all->onClickUserCheckBtn("carol", true);
    all->popup(RemoteStgAllWindowController::CameraOnOff)->setCurrentIndex(2);
    all->onStgItemAction();
    ASSERT_TRUE(all->requestChangeButton()->isEnabled());
    const size_t bobFrom = bob->lines().size(), carolFrom = carol->lines().size();
    all->requestChangeButton()->click();
    EXPECT_FALSE(bob->waitLine("EVENT FreeMessageData 10043", 10000, bobFrom).empty());
    EXPECT_FALSE(carol->waitLine("EVENT FreeMessageData 10043", 10000, carolFrom).empty());

    const std::string refused = LocalizedFormat("dfREMOTESTG_CHANGE_REFUSED", QString("Bob")).toStdString();
    const std::string silent = LocalizedFormat("dfREMOTESTG_CHANGE_NO_ANSWER", QString("Carol")).toStdString();
    const auto warnings = [] { return remotestg_test::warningTexts().join(" | ").toStdString(); };
    bob->send("cmd free 10044 me -1 ~");
    EXPECT_TRUE(runUntil([&] { return !warnings().empty(); })) << "Bob's refusal is not told";
    EXPECT_EQ(warnings(), refused) << "Carol may still answer";
    dispatcher->advance(std::chrono::milliseconds(RemoteStgOneWindowController::kChangeAnswerMs));
    EXPECT_EQ(warnings(), refused + " | " + silent);

    CommonAlert::sharedInstance().hideAllAlert();
    dispatcher->runPending();
    windows.closeAll();
    windows.detach(*me);
    me->logout(false);
    for (ClientProcess* c : {bob.get(), carol.get()}) {
        c->send("quit");
        EXPECT_EQ(c->finish(), 0);
    }
    me->setDelegate(nullptr);
}

}  // namespace
}  // namespace login_test
