// The user menu's size and return items in the program's own conference
// window: a participant's video popped out at full size and back to its
// pixel size stays in a frameless window, and "Return all videos" is offered
// while any video is out and brings every one back.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "app/conference/ConferenceWindowTestSupport.h"
#include "conference/FullSizeView.h"
#include "conference/MainViewController.h"
#include "conference/PopupUserMenu.h"
#include "startup/ClientFeatureWindows.h"
#include "tiles/VideoInfo.h"
#include "tiles/VideoView.h"

namespace login_test {
namespace {

class UserMenuPopupsTest : public ConferenceWindowTest<ClientFeatureWindows> {
protected:
    UserMenuPopupsTest() {
        openWindow();
        windows->setController(controller.get());
    }
    MainViewController* area() const { return dynamic_cast<MainViewController*>(controller->videoArea()); }

    // Chooses an item of the menu the window builds for the participant's
    // tile (the own one: the self menu); false when it is missing or disabled.
    bool choose(const QString& userId, int tag) {
        const UserInfoRef target = userId == login().myInfo()->userId()
                                       ? login().myInfo()
                                       : std::make_shared<UserInfo>(userId, userId, QStringLiteral("S0"));
        std::unique_ptr<PopupUserMenu> menu(controller->makePopupUserMenu(target, USER_MENU_TYPE_SPEAKER));
        if (!menu) return false;
        menu->update();
        MenuItem* item = menu->findItem(tag);
        if (item == nullptr || !item->isEnabled()) return false;
        item->trigger();
        dispatcher->runPending();
        return true;
    }
    bool offered(const QString& userId, int tag) {
        const UserInfoRef target = userId == login().myInfo()->userId()
                                       ? login().myInfo()
                                       : std::make_shared<UserInfo>(userId, userId, QStringLiteral("S0"));
        std::unique_ptr<PopupUserMenu> menu(controller->makePopupUserMenu(target, USER_MENU_TYPE_SPEAKER));
        MenuItem* item = menu ? menu->findItem(tag) : nullptr;
        if (item == nullptr) return false;
        menu->update();
        return item->isEnabled();
    }
    VideoInfo* tileOf(const QString& id) const {
        for (VideoInfo* t : area()->videoList())
            if (t->speaker() != nullptr && t->speaker()->userId() == id) return t;
        return nullptr;
    }
};

TEST_F(UserMenuPopupsTest, OriginalSizeAndReturnAllVideosBringPoppedOutVideosBack) {
    logInWith({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"CLASSNAME", "Room A"}});
    controller->window()->show();
    runLoginQueues();
    login().OnStartSpeech(1, "ben", "Ben", "S0", true, true);
    login().OnStartSpeech(2, "chiara", "Chiara", "S0", true, true);
    runLoginQueues();
    ASSERT_NE(area(), nullptr);
    VideoInfo* ben = tileOf(QStringLiteral("ben"));
    ASSERT_NE(ben, nullptr);
    QImage picture(320, 240, QImage::Format_RGBA8888_Premultiplied);
    picture.fill(Qt::green);
    controller->updateVideo(1, picture, QString());
    dispatcher->runPending();
    const QString me = login().myInfo()->userId();

    // Nothing out: nothing to return, and no pixel size to go back to.
    EXPECT_FALSE(offered(me, USER_MENU_ALL_POPUP_END));
    EXPECT_FALSE(offered(QStringLiteral("ben"), USER_MENU_ORIGINAL_SIZE));

    // Ben at full size from his slot; Esc puts him back into it.
    ASSERT_TRUE(choose(QStringLiteral("ben"), USER_MENU_FULL_SIZE));
    ASSERT_EQ(area()->popupVideoList().size(), 1u);
    FullSizeView* popup = area()->popupVideoList().front();
    EXPECT_EQ(popup->mode(), FULLSIZE_MODE_SCREEN);
    EXPECT_TRUE(offered(QStringLiteral("ben"), USER_MENU_ORIGINAL_SIZE));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(popup, &esc);
    EXPECT_TRUE(area()->popupVideoList().empty());
    EXPECT_EQ(ben->video()->window(), controller->window());
    EXPECT_FALSE(offered(QStringLiteral("ben"), USER_MENU_ORIGINAL_SIZE));

    // At full size again, "Original size" puts him back too.
    ASSERT_TRUE(choose(QStringLiteral("ben"), USER_MENU_FULL_SIZE));
    ASSERT_EQ(area()->popupVideoList().size(), 1u);
    ASSERT_TRUE(choose(QStringLiteral("ben"), USER_MENU_ORIGINAL_SIZE));
    EXPECT_TRUE(area()->popupVideoList().empty());
    EXPECT_EQ(ben->video()->window(), controller->window());

    // Popped out by a double click, his window keeps his picture's size.
    area()->videoDoubleClick(ben->speaker());
    ASSERT_EQ(area()->popupVideoList().size(), 1u);
    popup = area()->popupVideoList().front();
    ASSERT_TRUE(choose(QStringLiteral("ben"), USER_MENU_ORIGINAL_SIZE));
    ASSERT_EQ(area()->popupVideoList().size(), 1u);
    EXPECT_EQ(area()->popupVideoList().front()->frame().size(), QSizeF(320, 240));

    // One of three videos out: all can be returned, and all can be popped out.
    EXPECT_TRUE(offered(me, USER_MENU_ALL_POPUP));
    ASSERT_TRUE(choose(me, USER_MENU_ALL_POPUP_END)) << "Return all videos is not offered with a video out";
    EXPECT_TRUE(area()->popupVideoList().empty());
    EXPECT_FALSE(area()->checkPopupVideo(QStringLiteral("ben")));
    EXPECT_NE(ben->video()->window(), popup);
    EXPECT_EQ(ben->video()->window(), controller->window());

    // Every video out and back.
    ASSERT_TRUE(choose(me, USER_MENU_ALL_POPUP));
    EXPECT_EQ(area()->popupVideoList().size(), 3u);
    EXPECT_FALSE(offered(me, USER_MENU_ALL_POPUP));
    ASSERT_TRUE(choose(me, USER_MENU_ALL_POPUP_END));
    EXPECT_TRUE(area()->popupVideoList().empty());
}

}  // namespace
}  // namespace login_test
