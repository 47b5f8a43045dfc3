// The running program's windows and the saved layouts: an arrangement of the
// conference, list, text-box and document windows captured in one conference
// and chosen for start-up places those windows at the next start; windows a
// layout does not hold, and rooms that do not use layouts, open at their own
// places. The plain list window's own place and size follow the room's size.
#include <gtest/gtest.h>

#include <QPointer>

#include "app/conference/ConferenceWindowTestSupport.h"
#include "app/docshare/DocShareWindowTestSupport.h"
#include "conference/FeatureWindowPlacement.h"
#include "conference/MVHeaderView.h"
#include "docshare/DocShareManager.h"
#include "platform/Localization.h"
#include "platform/UserDefaults.h"
#include "platform/Window.h"
#include "services/DataSaveManager.h"
#include "startup/ClientFeatureWindows.h"
#include "startup/ClientFeatures.h"

namespace login_test {
namespace {

using Config = std::vector<std::pair<std::string, std::string>>;

QRectF frameOf(QWidget* window) {
    auto* w = qobject_cast<Window*>(window);
    return w ? w->frame() : QRectF();
}

class SavedLayout : public ConferenceWindowTest<ClientFeatureWindows> {
protected:
    SavedLayout() { start(); }

    // A new start of the program: a new conference window and feature windows.
    void start() {
        LoginManagerFeatures features = ClientFeatures::make();
        features.docShareManager = &DocShareManager::make;
        // A kernel version, as the program reports the system it runs on.
        openWindow(features, [](StartViewController::Services& s) { s.osVersion = [] { return QString("6.8.0"); }; });
        windows->setController(controller.get());
        windows->docShareWindows().setWebPageViewFactory([] { return std::make_unique<FakeWebPageView>(); });
    }
    void restart() {
        closeWindow();
        UserDefaults::resetStandard();  // read back from the file
        start();
    }

    // The list window opens at the login (USERLISTMODE); the text box and
    // the document window from the conference window.
    void openTheFeatureWindows() {
        controller->onClickFunctionMenu(HEADER_TAG_TEXT_BOX);
        controller->launchDocShareWindow(true);
        dispatcher->runPending();
        ASSERT_NE(windows->listWindow(), nullptr);
        ASSERT_NE(windows->textBoxWindow(), nullptr);
        ASSERT_NE(windows->docShareWindow(), nullptr);
    }

    // The current arrangement stored as the only layout of normal rooms and
    // chosen for start-up, as the settings window's layout section writes it.
    void saveTheArrangement(const QString& title) {
        const SaveLayoutInfo layout = controller->getSaveLayoutInfo(title);
        const QString suffix = login().myInfo()->userId();
        DataSaveManager::saveLayouts(0, suffix, {layout}, 1);
    }

    Window* conferenceWindow() const { return controller->window(); }
};

const Config kSavingRoom{{"CATEGORY", "0"}, {"MAXPARTICIPANT", "6"}, {"USERLISTMODE", "Y"},
                         {"DOCSHAREMODE", "Y"}, {"MODE_SAVE_LAYOUT", "Y"}};

// Frames in bottom-up screen coordinates, apart from each other's defaults.
const QRectF kMain(20, 150, 700, 372), kList(590, 250, 190, 300), kTextBox(10, 10, 465, 300),
    kDocument(100, 40, 680, 480);

TEST_F(SavedLayout, TheStartUpLayoutPlacesAllFourWindowsAtTheNextStart) {
    logInWith(kSavingRoom);
    ASSERT_NO_FATAL_FAILURE(openTheFeatureWindows());
    conferenceWindow()->setFrame(kMain);
    qobject_cast<Window*>(windows->listWindow())->setFrame(kList);
    qobject_cast<Window*>(windows->textBoxWindow())->setFrame(kTextBox);
    qobject_cast<Window*>(windows->docShareWindow())->setFrame(kDocument);
    saveTheArrangement("Desk");

    restart();
    logInWith(kSavingRoom);
    ASSERT_NO_FATAL_FAILURE(openTheFeatureWindows());
    EXPECT_EQ(conferenceWindow()->frame(), kMain);
    EXPECT_EQ(frameOf(windows->listWindow()), kList);
    EXPECT_EQ(frameOf(windows->textBoxWindow()), kTextBox);
    EXPECT_EQ(frameOf(windows->docShareWindow()), kDocument);

    // A window the user closed and opens again takes the frame it closed
    // with, not the layout's.
    const QRectF moved(400, 260, 200, 280);
    auto* list = qobject_cast<Window*>(windows->listWindow());
    list->setFrame(moved);
    list->closeWindow();
    dispatcher->runPending();
    controller->onClickFunctionMenu(HEADER_TAG_USER_LIST);
    dispatcher->runPending();
    EXPECT_EQ(frameOf(windows->listWindow()), moved);
}

TEST_F(SavedLayout, WindowsTheLayoutDoesNotHoldOpenAtTheirOwnPlaces) {
    // Captured while only the conference window was open.
    logInWith({{"CATEGORY", "0"}, {"MAXPARTICIPANT", "6"}, {"MODE_SAVE_LAYOUT", "Y"}});
    conferenceWindow()->setFrame(kMain);
    saveTheArrangement("Only the room");
    const struct {
        const char* what;
        Config room;
        QRectF main;
    } cases[] = {
        {"the layout without the other windows", kSavingRoom, kMain},
        {"a room that does not use layouts",
         {{"CATEGORY", "0"}, {"MAXPARTICIPANT", "6"}, {"USERLISTMODE", "Y"}, {"DOCSHAREMODE", "Y"}},
         QRectF()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        logInWith(c.room);
        ASSERT_NO_FATAL_FAILURE(openTheFeatureWindows());
        if (!c.main.isNull()) EXPECT_EQ(conferenceWindow()->frame(), c.main);
        const double screenHeight = Window::screenHeight();
        const QRectF main = conferenceWindow()->frame();
        // The list beside the conference view at the top of the screen.
        EXPECT_EQ(frameOf(windows->listWindow()), QRectF(main.width(), screenHeight - 224, 200, 224));
        // The text box below the conference window, the document window at
        // the top of the screen (both kept on it).
        EXPECT_EQ(frameOf(windows->textBoxWindow()),
                  FeatureWindowPlacement::textBoxRect({}, {}, screenHeight, screenHeight - main.y()));
        // (The document window moves its title bar onto the screen: the
        // desktop's frame may shift it by that much.)
        const QRectF document =
            FeatureWindowPlacement::docShareRect({}, {}, QRectF(0, 0, main.width(), 0), screenHeight);
        const QRectF shown = frameOf(windows->docShareWindow());
        EXPECT_EQ(shown.size(), document.size());
        EXPECT_NEAR(shown.x(), document.x(), 28);
        EXPECT_NEAR(shown.y(), document.y(), 28);
    }
}

// The plain list window of a room without a saved layout: 200 wide beside
// the conference view, its height by the room's size, under its own title.
TEST_F(SavedLayout, TheListWindowsPlaceSizeAndTitleFollowTheRoom) {
    const struct {
        const char* maxParticipants;
        double height;
    } cases[] = {{"2", 224}, {"10", 224}, {"15", 324}, {"11", 424}, {"30", 424}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxParticipants);
        restart();
        logInWith({{"CATEGORY", "0"}, {"MAXPARTICIPANT", c.maxParticipants}});
        ASSERT_EQ(windows->listWindow(), nullptr) << "opened only on request without USERLISTMODE";
        controller->onClickFunctionMenu(HEADER_TAG_USER_LIST);
        dispatcher->runPending();
        auto* list = qobject_cast<Window*>(windows->listWindow());
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->isVisible());
        const double viewWidth = conferenceWindow()->frame().width();
        EXPECT_EQ(list->frame(), QRectF(viewWidth, Window::screenHeight() - c.height, 200, c.height));
        EXPECT_EQ(list->windowTitle(), LocalizedString("dfMAINVIEW_SELECT_LIST1"));
        EXPECT_FALSE(list->frame().intersects(conferenceWindow()->frame()));
    }
}

}  // namespace
}  // namespace login_test
