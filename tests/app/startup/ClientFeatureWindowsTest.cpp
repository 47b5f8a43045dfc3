#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>
#include <atomic>
#include <thread>

#include "app/conference/ConferenceWindowTestSupport.h"
#include "app/docshare/DocShareWindowTestSupport.h"
#include "app/remotestg/RemoteStgTestSupport.h"
#include "appshare/APShareClient.h"
#include "conference/MainViewController.h"
#include "conference/PopupUserMenu.h"
#include "docshare/DocShareManager.h"
#include "fixtures/app/AppTestSupport.h"
#include "model/QuestionnaireInfo.h"
#include "participants/ClientListWindowController.h"
#include "permission/PermissionManager.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/UserDefaults.h"
#include "recording/RecordingFeature.h"
#include "remotestg/RemoteStgAllWindowController.h"
#include "remotestg/RemoteStgManager.h"
#include "remotestg/RemoteStgOneWindowController.h"
#include "remotestg/RemoteStgWindows.h"
#include "startup/AppDelegate.h"
#include "settings/SettingWindowController.h"
#include "startup/ClientFeatureWindows.h"
#include "tiles/VideoInfo.h"
#include "ui/AlertWindow.h"
#include "ui/CommonAlert.h"

namespace {

QAction* findAction(QMenuBar* bar, const QString& title) {
    for (QAction* top : bar->actions()) {
        if (!top->menu()) continue;
        for (QAction* item : top->menu()->actions()) {
            if (item->text() == title) return item;
        }
    }
    return nullptr;
}

}  // namespace

TEST(ClientFeatureWindowsTest, PreferencesItemOpensOneSettingsWindowThatCloseReleases) {
    ensureQtApplication();
    TemporaryHome home;
    ScopedManualDispatcher dispatcher;
    ClientFeatureWindows windows;
    AppDelegate delegate;
    delegate.setPreferencesAction([&windows] { windows.launchSettingWindow(); });
    QWidget parent;
    QMenuBar* bar = delegate.makeMainMenu(&parent);
    QAction* preferences = findAction(bar, LocalizedString("dfMENU_PREFERENCES"));
    ASSERT_NE(preferences, nullptr);

    preferences->trigger();
    SettingWindowController* first = windows.settingWindowController();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->window()->isVisible());
    // Before any login: audio, video and connection.
    auto* tabs = first->window()->findChild<QTabWidget*>("sections");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->count(), 3);

    preferences->trigger();  // the same window again
    EXPECT_EQ(windows.settingWindowController(), first);

    // Cancel without a conference window closes it; the closing releases it.
    first->onClickCancelButton();
    EXPECT_EQ(windows.settingWindowController(), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    preferences->trigger();
    EXPECT_NE(windows.settingWindowController(), nullptr);
}

namespace login_test {
namespace {

// The bridge keeping the questionnaire answers and the floor commands it was
// asked to send.
struct AnswerBridge : FakeBridge {
    bool SpeechEnd(const QString& id) override { return floor("end " + id); }
    bool SpeechNominate(int kind, const QString& id) override {
        return floor("nominate " + QString::number(kind) + " " + id);
    }
    bool SpeechReserveCancel(const QString& id) override { return floor("cancel " + id); }
    bool floor(const QString& command) {
        std::lock_guard lock(mu);
        floorCommands.push_back(command);
        return true;
    }
    QStringList sentFloor() {
        std::lock_guard lock(mu);
        return floorCommands;
    }
    QStringList floorCommands;
    bool AnswerQuestionnaire(const QString& to, int count, const QString& text) override {
        std::lock_guard lock(mu);
        answers.push_back(to + " " + QString::number(count) + " " + text);
        return true;
    }
    QStringList sentAnswers() {
        std::lock_guard lock(mu);
        return answers;
    }
    QStringList answers;
};

// The program's own feature windows behind a logged-in conference window.
class ProgramFeatureWindowsTest : public ConferenceWindowTest<ClientFeatureWindows, AnswerBridge> {
protected:
    ProgramFeatureWindowsTest() {
        LoginManagerFeatures features;
        features.docShareManager = &DocShareManager::make;
        features.permissionManager = &PermissionManager::make;
        features.remoteStgManager = &RemoteStgManager::make;
        features.recordingManager = &RecordingFeature::make;
        features.questionnaireInfo = [](LoginManager&) { return std::make_unique<QuestionnaireInfo>(); };
        openWindow(features);
        windows->setController(controller.get());
        windows->docShareWindows().setWebPageViewFactory([] { return std::make_unique<FakeWebPageView>(); });
    }
    // The webinar list window, opened from the conference window and shown
    // once the floor events have come (null: none opened).
    ClientListWindowController* showWebinarList() {
        runLoginQueues();
        CommonAlert::sharedInstance().hideAllAlert();
        windows->launchListWindow();
        ClientListWindowController* list = windows->participantWindows().clientListWindow();
        if (list != nullptr) list->window()->show();
        return list;
    }
};

TEST_F(ProgramFeatureWindowsTest, TheFloorsLossClosesTheWebinarDocumentView) {
    logInWith({});
    EXPECT_FALSE(windows->hasDocShareWebinarView());
    ConferenceFeatureWindows::DocShareLaunch launch;
    launch.frame = QRectF(0, 0, 800, 600);
    launch.isWebinar = true;
    windows->launchDocShareWindow(launch, false);
    EXPECT_TRUE(windows->hasDocShareWebinarView());
    EXPECT_NE(windows->webinarDocShareView(), nullptr);
    windows->closeDocShareWindow();
    EXPECT_FALSE(windows->hasDocShareWebinarView());
    EXPECT_FALSE(windows->isDocShareWindowOpen());
}

// The document-sharing start address the settings window shows: the one the
// user stored, else the room's.
TEST_F(ProgramFeatureWindowsTest, TheStartAddressIsTheStoredOneElseTheRooms) {
    const struct {
        const char* stored;  // nullptr: none stored
        const char* room;    // nullptr: the room names none
        const char* shown;
    } cases[] = {
        {nullptr, "http://room.example/", "http://room.example/"},
        {"http://mine.example/", "http://room.example/", "http://mine.example/"},
        {"", "http://room.example/", "http://room.example/"},  // an empty stored address is none
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        if (c.stored)
            UserDefaults::standard().setString(QStringLiteral("SettingView_defaultURL"),
                                               QString::fromUtf8(c.stored));
        else
            UserDefaults::standard().removeObjectForKey(QStringLiteral("SettingView_defaultURL"));
        std::vector<std::pair<std::string, std::string>> config;
        if (c.room) config.emplace_back("DOCSHARE_DEFAULT_URL", c.room);
        logInWith(config);
        if (HasFatalFailure()) return;
        EXPECT_EQ(ClientFeatureWindows::settingParams(controller->loginManager()).dsDefaultUrl,
                  QString::fromUtf8(c.shown));
    }
}

// Closing the document window from its title bar releases the whole window
// controller (the document-sharing part included); the next launch makes a new one.
TEST_F(ProgramFeatureWindowsTest, ClosingTheDocumentWindowReleasesItsController) {
    logInWith({});
    ConferenceFeatureWindows::DocShareLaunch launch;
    launch.frame = QRectF(0, 0, 800, 600);
    windows->launchDocShareWindow(launch, false);
    QPointer<DocShareWindowController> first = windows->docShareWindows().windowController();
    ASSERT_NE(first, nullptr);
    bool released = false;
    QObject::connect(first.data(), &QObject::destroyed, [&released] { released = true; });
    ASSERT_NE(first->window(), nullptr);
    first->window()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(released);
    EXPECT_EQ(first, nullptr);
    EXPECT_FALSE(windows->isDocShareWindowOpen());

    windows->launchDocShareWindow(launch, false);
    EXPECT_NE(windows->docShareWindows().windowController(), nullptr);
    windows->closeDocShareWindow();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ProgramFeatureWindowsTest, TheOwnFloorOffersControlOfAWatchedShareAndLosingItWithdrawsIt) {
    logInWith({{"MODE_SMARTPHONE_AP_SHARE", "Y"}});
    LoginManager* login = controller->loginManager();
    EXPECT_FALSE(windows->hasAPShareViewer());
    std::thread([&] {
        login->OnAPShareStart(0, 1, 1600, 900, 0, 0, 1600, 900, "ann", "Ann", "ann", "Ann");
    }).join();
    dispatcher->runPending();
    ASSERT_TRUE(windows->hasAPShareViewer());
    auto viewer = std::dynamic_pointer_cast<APShareClient>(controller->apShareClient());
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(windows->hasAPShareWebinarView()) << "outside webinars the share has a window";

    const auto me = std::make_shared<SpeakerInfo>(CLIENT_NO_SELF, *login->myInfo());
    controller->onEndSpeech(me);
    dispatcher->runPending();
    EXPECT_EQ(viewer->controlRequestStatus(), 0) << "without the floor no control request";
    controller->onStartSpeech(me);
    dispatcher->runPending();
    EXPECT_EQ(viewer->controlRequestStatus(), 1) << "the floor offers the control request again";

    std::thread([&] { login->OnAPShareStop(0, "ann", "Ann"); }).join();
    dispatcher->runPending();
    EXPECT_FALSE(windows->hasAPShareViewer());
}

// The chair's windows for granting rights and reading others' settings close
// when the chair passes to someone else and the user holds no grant of its own;
// while the user keeps the chair they stay.
TEST_F(ProgramFeatureWindowsTest, LosingTheChairClosesThePermissionAndRemoteSettingsWindows) {
    logInWith({{"OWNER", "me"}, {"MODE_USER_PERMISSION", "Y"}, {"MODE_REMOTESTG", "Y"}});
    LoginManager* login = controller->loginManager();
    ASSERT_TRUE(login->isOwner());
    controller->launchUserPermissionSetWindow(false);
    controller->launchRemoteStgAllWindow();
    dispatcher->runPending();
    ASSERT_NE(windows->permissionSetWindow(), nullptr);
    ASSERT_NE(windows->remoteStgWindows().allWindow(), nullptr);
    EXPECT_TRUE(windows->permissionSetWindow()->isVisible());

    // Another participant's change of chair away from someone else leaves them.
    std::thread([&] { login->OnChangeOwner("me"); }).join();
    dispatcher->runPending();
    EXPECT_NE(windows->permissionSetWindow(), nullptr);

    std::thread([&] { login->OnChangeOwner("bob"); }).join();
    dispatcher->runPending();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(windows->permissionSetWindow(), nullptr);
    EXPECT_EQ(windows->remoteStgWindows().allWindow(), nullptr);
}

// Chooses an item of the own participant's menu, as the user does.
void chooseOwnMenuItem(StartViewController& controller, int tag) {
    std::unique_ptr<PopupUserMenu> menu(
        controller.makePopupUserMenu(controller.loginManager()->myInfo(), USER_MENU_TYPE_SPEAKER));
    ASSERT_NE(menu, nullptr);
    menu->update();
    MenuItem* item = menu->findItem(tag);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
}

// The record item of the own menu opens the save panel in the user's home,
// not the process's working folder, and the next one where the user last
// chose to record (remembered for the next run too).
TEST_F(ProgramFeatureWindowsTest, TheRecordingPanelStartsAtHomeThenWhereTheUserLastRecorded) {
    TemporaryHome home;
    logInWith({{"OWNER", "me"}, {"RECORDING", "Y"}});
    LoginRecordingManager* recording = login().recordingManager();
    ASSERT_NE(recording, nullptr);
    QTemporaryDir dir;
    const QString kept = dir.filePath("kept");
    ASSERT_TRUE(QDir().mkpath(kept));
    {
        FileDialogAnswers answers({kept + "/mine", QString()});
        chooseOwnMenuItem(*controller, USER_MENU_RECORDING);
        runLoginQueues();
        ASSERT_EQ(answers.started.size(), 1) << "no recording panel";
        recording->stopAllRecording();
        runLoginQueues();
        chooseOwnMenuItem(*controller, USER_MENU_RECORDING);
        runLoginQueues();
        ASSERT_EQ(answers.started.size(), 2) << "no second recording panel";
        EXPECT_EQ(answers.started[0], QDir(QDir::homePath()).absolutePath());
        EXPECT_NE(answers.started[0], QDir::currentPath());
        EXPECT_EQ(answers.started[1], QDir(kept).absolutePath());
    }
    recording->stopAllRecording();
    runLoginQueues();
}

// The chair's table of everyone's settings, opened from the own menu: every
// column's title shows whole in every view, and this client calls itself
// Linux, not another system.
TEST_F(ProgramFeatureWindowsTest, TheRemoteSettingsTableShowsEveryTitleWholeAndThisClientAsLinux) {
    logInWith({{"OWNER", "me"}, {"MODE_REMOTESTG", "Y"}});
    chooseOwnMenuItem(*controller, USER_MENU_REMOTESTG_ALL);
    runLoginQueues();
    RemoteStgAllWindowController* all = windows->remoteStgWindows().allWindow();
    ASSERT_NE(all, nullptr);
    all->show();
    auto* table = all->findChild<QTableWidget*>(QStringLiteral("allSettingList"));
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(processEventsUntil([&] {
        dispatcher->runPending();
        return table->rowCount() > 0;
    })) << "the own settings are not listed";
    QHeaderView* header = table->horizontalHeader();
    const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (const char* view : {"itemButtonCamera", "itemButtonSpeaker", "itemButtonMic"}) {
        SCOPED_TRACE(view);
        auto* button = all->findChild<QPushButton*>(QString::fromLatin1(view));
        ASSERT_NE(button, nullptr);
        button->click();
        QCoreApplication::processEvents();
        int os = -1;
        for (int i = 0; i < table->columnCount(); ++i) {
            const QTableWidgetItem* title = table->horizontalHeaderItem(i);
            ASSERT_NE(title, nullptr);
            if (title->data(Qt::UserRole).toString() == "id_remotestg_all_table_os") os = i;
            const int needed = QFontMetrics(header->font()).horizontalAdvance(title->text()) + margins;
            EXPECT_GE(header->sectionSize(i), needed) << "cut: " << title->text().toStdString();
        }
        QDir().mkpath(QStringLiteral(QUORIX_TEST_BINARY_DIR "/ui-screenshots"));
        all->grab().save(
            QStringLiteral(QUORIX_TEST_BINARY_DIR "/ui-screenshots/remote-settings-%1.png").arg(view));
        ASSERT_GE(os, 0);
        ASSERT_NE(table->item(0, os), nullptr);
        EXPECT_TRUE(table->item(0, os)->text().startsWith("Linux "))
            << table->item(0, os)->text().toStdString();
    }
}

// The overview lists the user's own row and "select all" ticks it; a double
// click on it opens the user's own window. A change of the own settings from
// either window is applied at once and answered there: when the wait for the
// answers is over, nobody is told that the user did not answer.
TEST_F(ProgramFeatureWindowsTest, AChangeOfTheOwnRowIsAnsweredInBothRemoteSettingsWindows) {
    logInWith({{"OWNER", "me"}, {"MODE_REMOTESTG", "Y"}});
    CommonAlert::sharedInstance().hideAllAlert();
    chooseOwnMenuItem(*controller, USER_MENU_REMOTESTG_ALL);
    runLoginQueues();
    RemoteStgWindows& stg = windows->remoteStgWindows();
    RemoteStgAllWindowController* all = stg.allWindow();
    ASSERT_NE(all, nullptr);
    all->show();
    ASSERT_TRUE(processEventsUntil([&] {
        dispatcher->runPending();
        return all->table()->rowCount() > 0;
    })) << "the own settings are not listed";
    const QString me = login().myInfo()->userName();
    const QStringList notTold{LocalizedFormat("dfREMOTESTG_CHANGE_NO_ANSWER", me),
                              LocalizedFormat("dfREMOTESTG_CHANGE_REFUSED", me)};
    // Waits out the time for an answer; what the user was told of the own change.
    auto toldAfterTheWait = [&] {
        dispatcher->runPending();
        dispatcher->advance(std::chrono::milliseconds(RemoteStgOneWindowController::kChangeAnswerMs));
        dispatcher->runPending();
        QStringList told;
        for (const QString& text : remotestg_test::warningTexts())
            if (notTold.contains(text)) told << text;
        return told.join(" | ").toStdString();
    };

    // The overview: everybody ticked, the speaker switched to what it is.
    all->onClickDispBulkMenuButton();
    all->onClickAllUserCheckButton(true);
    ASSERT_EQ(all->selectedUsers(), QStringList{"me"});
    QComboBox* speaker = all->popup(RemoteStgAllWindowController::SpeakerOnOff);
    speaker->setCurrentIndex(speaker->findText(login().getCurrentSpkOnOff() ? "ON" : "OFF"));
    all->onStgItemAction();
    ASSERT_TRUE(all->requestChangeButton()->isEnabled());
    all->requestChangeButton()->click();
    EXPECT_EQ(toldAfterTheWait(), "") << "from the overview";

    // The own window, opened from the own row, changes the microphone volume.
    all->onStgListDoubleClick(0);
    RemoteStgOneWindowController* own = nullptr;
    for (const auto& w : stg.oneWindows())
        if (w && w->userInfo() && w->userInfo()->userId() == "me") own = w;
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(processEventsUntil([&] {
        dispatcher->runPending();
        return own->stepperAt(RemoteStgOneWindowController::rowIndex("MICVOL"))->isEnabled();
    })) << "the own microphone volume is not shown";
    QSpinBox* volume = own->stepperAt(RemoteStgOneWindowController::rowIndex("MICVOL"));
    volume->setValue(volume->value() == 37 ? 38 : 37);
    ASSERT_TRUE(own->requestChangeBtn()->isEnabled());
    own->requestChangeBtn()->click();
    EXPECT_EQ(toldAfterTheWait(), "") << "from the own window";
    EXPECT_FALSE(own->isAwaitingChangeAnswer());

    CommonAlert::sharedInstance().hideAllAlert();
    stg.closeAll();
    dispatcher->runPending();
}

bool docShareStartOffered() {
    for (AlertWindow* w : CommonAlert::sharedInstance().alertWindowArry())
        if (w->alertIdentifier() == "alert_id_docshare_start") return true;
    return false;
}

// Changes of the own grants arrive on the permission receive thread while the
// user opens and closes the document window; a grant offers to start sharing
// only while the window is open.
TEST_F(ProgramFeatureWindowsTest, GrantsFromTheReceiveThreadMeetTheDocumentWindowOpeningAndClosing) {
    logInWith({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"OWNER", "owner-id"}});
    ConferenceFeatureWindows::DocShareLaunch launch;
    launch.frame = QRectF(0, 0, 800, 600);
    const auto settle = [&] {
        dispatcher->runPending();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        for (int i = 0; i < 100; ++i) {
            controller->onPermissionChange({{0, i % 2 == 0}});
            std::this_thread::yield();
        }
        done = true;
    });
    while (!done) {
        windows->launchDocShareWindow(launch, false);
        settle();
        windows->closeDocShareWindow();
        settle();
    }
    receiver.join();
    settle();
    CommonAlert::sharedInstance().hideAllAlert();
    settle();

    ASSERT_FALSE(windows->isDocShareWindowOpen());
    std::thread([&] { controller->onPermissionChange({{0, true}}); }).join();
    settle();
    EXPECT_FALSE(docShareStartOffered()) << "no window, no offer";
    windows->launchDocShareWindow(launch, false);
    settle();
    ASSERT_TRUE(windows->isDocShareWindowOpen());
    std::thread([&] { controller->onPermissionChange({{0, true}}); }).join();
    settle();
    EXPECT_TRUE(docShareStartOffered());
    CommonAlert::sharedInstance().hideAllAlert();
    windows->closeDocShareWindow();
    settle();
}

// The former chair's editor and result window close; the answer window of a
// questionnaire the user has not answered yet stays, and the answer still goes.
TEST_F(ProgramFeatureWindowsTest, AChairChangeClosesTheIssuingWindowsAndKeepsAnUnansweredQuestionnaire) {
    logInWith({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"OWNER", "me"}});
    LoginManager* login = controller->loginManager();
    QuestionnaireWindows& ques = windows->questionnaireWindows();
    const auto settle = [&] {
        dispatcher->runPending();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    std::thread([&] {
        login->OnStartSpeech(2, "ann", "Ann", "S0", true, true);
        login->OnQuestionStart("ann", "Tea?", false, false, 2, {"yes", "no"});
    }).join();
    windows->launchQuestionnaireWindow();  // the chair starts writing one of its own
    settle();
    ASSERT_NE(ques.editor(), nullptr);
    QPointer<QuesAnswerWindowController> answer = ques.answerWindow();
    ASSERT_FALSE(answer.isNull());

    std::thread([&] { login->OnChangeOwner("ann"); }).join();  // as the receive thread delivers it
    settle();
    EXPECT_EQ(ques.editor(), nullptr) << "issuing belongs to the chair";
    ASSERT_FALSE(answer.isNull()) << "the unanswered questionnaire is kept";
    EXPECT_EQ(ques.answerWindow(), answer.data());
    EXPECT_TRUE(answer->window()->isVisible());
    answer->answerButton(0)->click();
    answer->submitAnswerBtn()->click();
    settle();
    EXPECT_EQ(bridge.sentAnswers(), QStringList{"ann 1 1"});
}

}  // namespace
}  // namespace login_test

namespace login_test {
namespace {

const std::vector<std::pair<std::string, std::string>> kChairedWebinar = {
    {"CATEGORY", "1"}, {"MODE_WEBINAR", "Y"}, {"OWNER", "me"}, {"USERLISTMODE", "Y"}};

// A press and release of the left button on a row of a table, as the window
// system delivers them.
void clickRow(QTableWidget* table, int row) {
    ASSERT_NE(table->item(row, table->columnCount() - 1), nullptr);
    const QPoint at = table->visualItemRect(table->item(row, table->columnCount() - 1)).center();
    sendClick(table->viewport(), Qt::LeftButton, at);
}

// The row of a table that shows `name` (-1: none).
int rowOf(QTableWidget* table, const QString& name) {
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->item(r, table->columnCount() - 1)->text() == name) return r;
    return -1;
}

// The chair of a webinar chooses a participant in the list window with the
// mouse and presses a button: the floor command goes out for that
// participant. A right click on a row still opens its menu.
TEST_F(ProgramFeatureWindowsTest, TheWebinarListsButtonsActOnTheRowChosenWithTheMouse) {
    logInWith(kChairedWebinar);
    login().OnStartSpeech(5, "u2", "Two", "S0", true, true);
    login().OnStartSpeech(6, "u4", "Four", "S0", true, true);
    login().OnSpeechReserve("u3", "Three", true, true);
    login().OnSpeechReserve("u5", "Five", true, true);
    ClientListWindowController* list = showWebinarList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->window()->frame().center(), Window::mainScreenFrame().center())
        << "the webinar list window opens centred on the screen";
    const struct {
        const char* what;
        QTableWidget* table;
        QPushButton* button;
        QString name;
        QString sent;
    } cases[] = {
        {"remove", list->speakerTable(), list->removeBtn(), "Four", "end u4"},
        {"allow", list->reserveTable(), list->allowBtn(), "Five", "nominate 0 u5"},
        {"deny", list->reserveTable(), list->denyBtn(), "Three", "cancel u3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list->tabView()->setCurrentWidget(c.table->parentWidget());
        const int row = rowOf(c.table, c.name);
        ASSERT_GE(row, 0);
        clickRow(c.table, row);
        EXPECT_TRUE(QApplication::activePopupWidget() == nullptr) << "a left click opens no menu";
        const qsizetype before = bridge.sentFloor().size();
        ASSERT_TRUE(c.button->isEnabled());
        sendClick(c.button, Qt::LeftButton, c.button->rect().center());
        runLoginQueues();
        const QStringList sent = bridge.sentFloor().mid(before);
        EXPECT_EQ(sent, QStringList{c.sent});
        EXPECT_TRUE(c.table->selectedItems().isEmpty());
    }

    // The row's menu: on a right click, for the participant under it.
    list->tabView()->setCurrentWidget(list->speakerTable()->parentWidget());
    QTableWidget* speakers = list->speakerTable();
    const int two = rowOf(speakers, "Two");
    ASSERT_GE(two, 0);
    const QPoint at = speakers->visualItemRect(speakers->item(two, speakers->columnCount() - 1)).center();
    sendClick(speakers->viewport(), Qt::RightButton, at);
    auto* menu = qobject_cast<PopupUserMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "no menu for the speaker";
    EXPECT_NE(menu->findItem(USER_MENU_STOP_NOMINATE), nullptr);
    menu->close();
    EXPECT_TRUE(speakers->selectedItems().isEmpty());
    EXPECT_EQ(list->selectedRow(), -1);
}

// The chair ends the floor of the last speaker of the list, with Remove or
// from his menu; when the server ends it, the speaker above him is not chosen
// in his place: Remove asks nothing until the chair clicks a row, and then it
// ends that participant's floor.
TEST_F(ProgramFeatureWindowsTest, AfterASpeakersFloorEndsRemoveActsOnlyOnTheRowChosenNext) {
    logInWith(kChairedWebinar);
    login().OnStartSpeech(5, "u2", "Two", "S0", true, true);
    ClientListWindowController* list = showWebinarList();
    ASSERT_NE(list, nullptr);
    list->tabView()->setCurrentWidget(list->speakerTable()->parentWidget());
    QTableWidget* speakers = list->speakerTable();
    for (const bool fromMenu : {false, true}) {
        SCOPED_TRACE(fromMenu ? "End the speech from the menu" : "Remove");
        login().OnStartSpeech(6, "u4", "Four", "S0", true, true);
        runLoginQueues();
        const int four = rowOf(speakers, "Four");
        ASSERT_EQ(four, speakers->rowCount() - 1);
        const qsizetype before = bridge.sentFloor().size();
        const auto sent = [&] { return bridge.sentFloor().mid(before).join(", ").toStdString(); };
        if (fromMenu) {
            const QPoint at = speakers->visualItemRect(speakers->item(four, speakers->columnCount() - 1)).center();
            sendClick(speakers->viewport(), Qt::RightButton, at);
            auto* menu = qobject_cast<PopupUserMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            ASSERT_NE(menu->findItem(USER_MENU_STOP_NOMINATE), nullptr);
            menu->findItem(USER_MENU_STOP_NOMINATE)->trigger();
            menu->close();
        } else {
            clickRow(speakers, four);
            sendClick(list->removeBtn(), Qt::LeftButton, list->removeBtn()->rect().center());
        }
        runLoginQueues();
        EXPECT_EQ(sent(), "end u4");
        std::thread([&] { login().OnStopSpeech(6); }).join();  // as the receive thread delivers it
        runLoginQueues();
        ASSERT_EQ(rowOf(speakers, "Four"), -1);
        EXPECT_TRUE(speakers->selectedItems().isEmpty()) << "a speaker the chair did not choose shows as chosen";
        ASSERT_TRUE(list->removeBtn()->isEnabled());
        sendClick(list->removeBtn(), Qt::LeftButton, list->removeBtn()->rect().center());
        runLoginQueues();
        EXPECT_EQ(sent(), "end u4") << "Remove acted on nobody's choice";
        clickRow(speakers, rowOf(speakers, "Two"));
        sendClick(list->removeBtn(), Qt::LeftButton, list->removeBtn()->rect().center());
        runLoginQueues();
        EXPECT_EQ(sent(), "end u4, end u2");
    }
}

// The chat page of the settings window is offered in a webinar whose text
// box notice may be set, not in a seminar room that is no webinar.
TEST_F(ProgramFeatureWindowsTest, OnlyAWebinarOffersTheChatPage) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> config;
        bool chat;
    } cases[] = {
        {"a webinar", {{"CATEGORY", "1"}, {"MODE_WEBINAR", "Y"}}, true},
        {"a seminar room", {{"CATEGORY", "1"}}, false},
        {"a normal room", {{"CATEGORY", "0"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto config = c.config;
        config.push_back({"MODE_WEBINAR_TEXTBOX_NOTIFY", "Y"});
        config.push_back({"MODE_WEBINAR_TEXTBOX_NOTIFY_SETTING", "Y"});
        logInWith(config);
        windows->launchSettingWindow();
        SettingWindowController* settings = windows->settingWindowController();
        ASSERT_NE(settings, nullptr);
        auto* pages = settings->window()->findChild<QTabWidget*>("sections");
        ASSERT_NE(pages, nullptr);
        bool chat = false;
        for (int i = 0; i < pages->count(); ++i)
            chat = chat || pages->widget(i)->objectName() == QStringLiteral("sectionChat");
        EXPECT_EQ(chat, c.chat);
        settings->onClickCancelButton();
        dispatcher->runPending();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The own tile offers its record button exactly in a room that records, also
// after a link into another room, and there the button opens the recording.
TEST_F(ProgramFeatureWindowsTest, TheOwnTilesRecordButtonFollowsEachRoom) {
    for (bool records : {false, true, false, true}) {
        SCOPED_TRACE(records ? "a room that records" : "a room that does not");
        std::vector<std::pair<std::string, std::string>> config = {{"OWNER", "me"}};
        if (records) config.push_back({"RECORDING", "Y"});
        logInWith(config);
        auto* area = dynamic_cast<MainViewController*>(controller->videoArea());
        ASSERT_NE(area, nullptr);
        VideoView* own = area->myVideo()->video();
        EXPECT_EQ(area->myVideo()->canChangeRecord(), records);
        EXPECT_EQ(own->showRecord(), records);
        if (!records) continue;
        FileDialogAnswers answers({QString()});
        area->myVideo()->optionClickAction(own, VIDEO_OPTION_RECORD);
        runLoginQueues();
        EXPECT_TRUE(processEventsUntil([&] { return answers.started.size() == 1; }, 20000))
            << "the record button opens no recording";
        if (LoginRecordingManager* recording = login().recordingManager()) recording->stopAllRecording();
        runLoginQueues();
    }
}

}  // namespace
}  // namespace login_test
