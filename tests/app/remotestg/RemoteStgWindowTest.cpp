// The remote-settings windows: the one-participant window's rows, heights
// and change dictionary, its 5-second wait and closing; the all-participants
// table, bulk area and bulk change; the consent alert; and the conference
// side that keeps them (one consent at a time). Rendered offscreen and
// checked as a user would see them.
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <thread>

#include "RemoteStgTestSupport.h"
#include "remotestg/RemoteStgAllWindowController.h"
#include "remotestg/RemoteStgConfirmAlert.h"
#include "remotestg/RemoteStgOneWindowController.h"
#include "remotestg/RemoteStgWindows.h"
#include "platform/Localization.h"
#include "ui/CommonAlert.h"
#include "ui/InfoAlertWindow.h"

namespace remotestg_test {
namespace {

using namespace std::chrono_literals;
using One = RemoteStgOneWindowController;
using All = RemoteStgAllWindowController;
using F = RemoteStgFlgInfo;

// Places a screenshot next to the test binary. For example, "remotestg_one_window" becomes
// "<binary dir>/remotestg_one_window.png".
QString grabPath(const char* name) {
    return QString::fromUtf8(QUORIX_TEST_BINARY_DIR) + "/" + name + ".png";
}

// Bob's entry as his client reports it.
RemoteStgUserInfo BobEntry() {
    // No speaker device list is set, and the speaker device "Speaker X" appears in no list. The
    // window tests rely on this to show a speaker value that cannot be selected.
    RemoteStgUserInfo e(User("bob"), std::nullopt);
    RemoteStgParamInfo& p = e.paramInfo;
    p.osName = "Mac 14.1";
    p.cameraOnOff = 1;
    p.cameraDevice = "Cam 1";
    p.fps = 15;
    p.resolution = QSizeF(320, 240);
    p.micOnOff = 0;
    p.micVolume = 70;
    p.micDevice = "Mic A";
    p.echoCancel = 1;
    p.speakerOnOff = 1;
    p.speakerVolume = 50;
    p.speakerDevice = "Speaker X";
    // Sets each of the eleven enabled flags through a pointer to member, so every reported row is
    // editable.
    for (auto f : {&F::bCamOnOff, &F::bCamDev, &F::bFps, &F::bReso, &F::bMicOnOff, &F::bMicVol, &F::bMicDev,
                   &F::bEcho, &F::bSpkOnOff, &F::bSpkVol, &F::bSpkDev})
        e.enabledFlg.*f = true;
    e.cameraDeviceList = RemoteStgListInfo{{"Cam 1", "Cam 2"}, 1, false};
    e.resolutionList = RemoteStgListInfo{{"320 * 240", "640 * 480"}, 1, false};
    e.fpsList = RemoteStgListInfo{{"5", "15", "30"}, 2, false};
    e.micDeviceList = RemoteStgListInfo{{"Mic A", "Mic B"}, 1, false};
    return e;
}
// Turns each delegate call into a text line and keeps a pointer to the window that last asked to
// close.
struct RecordingOneDelegate : RemoteStgOneWindowControllerDelegate {
    void sendRemoteStgUpdateReq(const UserInfoRef& u) override {
        lines.push_back("update " + u->userId().toStdString());
    }
    void sendRemoteStgChangeReq(const QString& id, const RemoteStgItems& items) override {
        lines.push_back("change " + id.toStdString() + " " + Items(items));
    }
    void onCloseRemoteStgOneWindow(One* w, bool forced) override {
        lines.push_back(std::string("close ") + (forced ? "forced" : "user"));
        closed = w;
    }
    std::vector<std::string> lines;
    One* closed = nullptr;
};

// Holds a manual dispatcher, so queued notifications and timers run only when a test calls
// runPending or advance.
class OneWindowTest : public ::testing::Test {
protected:
    OneWindowTest() { ensureQtApplication(); }
    ScopedManualDispatcher dispatcher;
    RecordingOneDelegate delegate;
};

TEST(RemoteStgOneLayoutTest, HeightsFollowTheShownRows) {
    // Builds a visibility mask by asking the predicate about each row index in turn.
    auto shownWhere = [](std::function<bool(int)> pred) {
        std::array<bool, One::kRowCount> shown{};
        for (int i = 0; i < One::kRowCount; ++i) shown[size_t(i)] = pred(i);
        return shown;
    };
    // No entry: the ten rows that are not reported-only.
    One::Layout l = One::layoutFor(shownWhere([](int i) { return !One::rows()[size_t(i)].reportedOnly; }));
    // Traced: 156 + 128 + 128 + 0 gives sum = 412. The content is sum + 74 = 486, which is under
    // the cap, so the scroll area takes all of it. The window adds 62, giving 548 = 412 + 136.
    EXPECT_EQ(l.areaHeight, (std::array<double, 4>{156, 128, 128, 0}));
    EXPECT_EQ(l.sum, 412);
    EXPECT_EQ(l.contentHeight, 486);
    EXPECT_EQ(l.scrollHeight, 486);
    EXPECT_EQ(l.windowHeight, 548);  // S + 136
    // Areas stack other, microphone, speaker, camera from the bottom; rows from 12 up in 28s.
    EXPECT_EQ(l.areaBottom, (std::array<double, 4>{256, 128, 0, 0}));
    // Index 0 sits on index 1 (256 = 128 + 128), and index 1 sits on index 2 at 0, so the top edge
    // is 256 + 156 = 412 = sum. Rows rise in 28s from 12, so CAMDEV at 96 is the fourth row, 12 +
    // 3 × 28.
    EXPECT_EQ(l.rowBottom[size_t(One::rowIndex("RESO"))], 12);
    EXPECT_EQ(l.rowBottom[size_t(One::rowIndex("CAMDEV"))], 96);
    EXPECT_EQ(l.rowBottom[size_t(One::rowIndex("MICVOL"))], 12);

    // The camera rows hidden: no camera area, the speaker area on top.
    l = One::layoutFor(shownWhere([](int i) {
        // Keeps the ten rows that are not reported-only, minus those in the camera area.
        return !One::rows()[size_t(i)].reportedOnly && One::rows()[size_t(i)].area != One::CameraArea;
    }));
    EXPECT_EQ(l.areaHeight[One::CameraArea], 0);
    EXPECT_EQ(l.areaBottom[One::SpeakerArea] + l.areaHeight[One::SpeakerArea], l.sum);

    // Every row: S + 74 = 810 is above 780, so the scroll area stops there.
    l = One::layoutFor(shownWhere([](int) { return true; }));
    // With every row, 736 + 74 = 810 is over the 780 cap. The scroll area stops at 780, and the
    // window is 780 + 62 = 842.
    EXPECT_EQ(l.sum, 736);
    EXPECT_EQ(l.contentHeight, 810);
    EXPECT_EQ(l.scrollHeight, 780);
    EXPECT_EQ(l.windowHeight, 842);
}

TEST(RemoteStgOneChangeTest, ChangeDictionaryHoldsWhatDiffers) {
    const RemoteStgUserInfo e = BobEntry();
    // Starts from the values an unedited window would show, then applies the given overrides.
    auto values = [&](std::initializer_list<std::pair<const char*, std::optional<QString>>> set) {
        std::array<std::optional<QString>, One::kRowCount> v;
        // Unchanged controls show the current values.
        v[size_t(One::rowIndex("CAMDEV"))] = "Cam 1";
        v[size_t(One::rowIndex("CAMONOFF"))] = "ON";
        v[size_t(One::rowIndex("FPS"))] = "15";
        v[size_t(One::rowIndex("RESO"))] = "320 * 240";
        v[size_t(One::rowIndex("SPKDEV"))] = std::nullopt;  // not among its entries: no selection
        v[size_t(One::rowIndex("SPKONOFF"))] = "ON";
        v[size_t(One::rowIndex("SPKVOL"))] = "50";
        v[size_t(One::rowIndex("MICDEV"))] = "Mic A";
        v[size_t(One::rowIndex("MICONOFF"))] = "OFF";
        v[size_t(One::rowIndex("MICVOL"))] = "70";
        v[size_t(One::rowIndex("ECHO"))] = "ON";
        for (const auto& [key, value] : set) v[size_t(One::rowIndex(key))] = value;
        return v;
    };
    struct Case {
        std::vector<std::pair<const char*, std::optional<QString>>> set;
        RemoteStgFlgInfo hide;
        const char* expected;
    };
    RemoteStgFlgInfo hideReso;
    hideReso.bReso = true;
    // Traces through changeItems. " 640 * 480 " loses all its spaces and is sent as "640*480". A
    // hidden RESO row sends nothing. "640x480" does not parse as a size and is dropped. "070"
    // equals the reported 70, so it is no change. But "070" against the speaker's 50 is sent
    // exactly as typed. ON and OFF become 1 and 0. The output keys come out in alphabetical order.
    const Case cases[] = {
        {{}, {}, ""},
        {{{"RESO", " 640 * 480 "}}, {}, "RESO=640*480;"},
        {{{"RESO", "640 * 480"}}, hideReso, ""},
        {{{"RESO", "640x480"}}, {}, ""},
        {{{"MICVOL", "070"}}, {}, ""},
        {{{"SPKVOL", "050"}}, {}, ""},
        {{{"SPKVOL", "070"}}, {}, "SPKVOL=070;"},
        {{{"FPS", "30"}, {"MICONOFF", "ON"}, {"CAMDEV", "Cam 2"}}, {}, "CAMDEV=Cam 2;FPS=30;MICONOFF=1;"},
        {{{"ECHO", "OFF"}, {"CAMONOFF", "OFF"}}, {}, "CAMONOFF=0;ECHO=0;"},
        {{{"SPKDEV", "Speaker Y"}}, {}, "SPKDEV=Speaker Y;"},
        {{{"ZOOM", "2"}}, {}, ""},  // not reported
    };
    // Each case starts from the unedited values, so one case's edits never leak into the next.
    for (const Case& c : cases) {
        auto v = values({});
        for (const auto& [key, value] : c.set) v[size_t(One::rowIndex(key))] = value;
        EXPECT_EQ(Items(One::changeItems(e, c.hide, v)), c.expected);
    }
    // Read-only rows take no part.
    RemoteStgUserInfo ro = e;
    // A read-only row is skipped even though 10 differs from the reported 70.
    ro.readOnlyFlg.bMicVol = true;
    auto v = values({});
    v[size_t(One::rowIndex("MICVOL"))] = "10";
    EXPECT_EQ(Items(One::changeItems(ro, {}, v)), "");
}

TEST_F(OneWindowTest, WithoutAnEntryTheBasicRowsAreDisabledAndEmpty) {
    One window(User("bob"), std::nullopt, {});
    window.setDelegate(&delegate);
    window.show();
    int shown = 0;
    // Number rows are checked through their text field and all other rows through their combo box.
    // Each combo must be empty before any entry has arrived.
    for (int i = 0; i < One::kRowCount; ++i) {
        const auto& r = One::rows()[size_t(i)];
        QWidget* control =
            r.kind == One::NumberRow ? static_cast<QWidget*>(window.fieldAt(i)) : window.comboAt(i);
        EXPECT_EQ(control->isVisible(), !r.reportedOnly) << r.name;
        if (control->isVisible()) {
            EXPECT_FALSE(control->isEnabled()) << r.name;
        }
        if (window.comboAt(i)) {
            EXPECT_EQ(window.comboAt(i)->count(), 0) << r.name;
        }
        shown += control->isVisible();
    }
    // Ten rows are visible, the same ten as the layout test's first case, so the height matches
    // that case's 548.
    EXPECT_EQ(shown, 10);
    EXPECT_EQ(window.areaView(One::OtherArea)->isVisible(), false);
    EXPECT_EQ(window.height(), 548);
    EXPECT_FALSE(window.requestChangeBtn()->isEnabled());
    EXPECT_TRUE(window.updateInfoBtn()->isEnabled());

    // The entry arrives: the window fills and lays itself out again.
    RemoteStgUserInfo e = BobEntry();
    // Notices go through the queued dispatcher, so runPending is needed before checking. Carol's
    // entry must leave Bob's window empty.
    RemoteStgNotificator::sharedNotificator().requestChangeUserInfoNotification("carol", e);  // somebody else
    dispatcher->runPending();
    EXPECT_FALSE(window.stgInfo());
    RemoteStgNotificator::sharedNotificator().requestChangeUserInfoNotification("bob", e);
    dispatcher->runPending();
    ASSERT_TRUE(window.stgInfo());
    const int echo = One::rowIndex("ECHO");
    EXPECT_TRUE(window.comboAt(echo)->isVisible());
    EXPECT_EQ(window.comboAt(echo)->currentText(), "ON");
    // Only ECHO is added by the entry, so the window grows by one 28-point row.
    EXPECT_EQ(window.height(), 548 + 28);  // one more row in the microphone area
    EXPECT_EQ(window.comboAt(One::rowIndex("CAMDEV"))->count(), 2);
    EXPECT_EQ(window.comboAt(One::rowIndex("RESO"))->currentText(), "320 * 240");
    EXPECT_EQ(window.comboAt(One::rowIndex("SPKDEV"))->currentText(), "Speaker X");  // the value alone
    EXPECT_EQ(window.fieldAt(One::rowIndex("MICVOL"))->text(), "70");
    EXPECT_EQ(window.stepperAt(One::rowIndex("MICVOL"))->value(), 70);
    EXPECT_TRUE(window.comboAt(One::rowIndex("MICONOFF"))->isEnabled());
    EXPECT_EQ(window.comboAt(One::rowIndex("MICONOFF"))->currentText(), "OFF");
    EXPECT_EQ(window.findChild<QLabel*>("osNameLbl")->text(), "Mac 14.1");

    // A list for this participant refills its row and ends a wait.
    window.onClickUpdateInfo();
    EXPECT_TRUE(window.isWaiting());
    RemoteStgNotificator::sharedNotificator().requestChangeListInfoNotification(
        "bob", REMOTESTG_LIST_SPK, RemoteStgListInfo{{"Speaker X", "Speaker Y"}, 1, false});
    dispatcher->runPending();
    EXPECT_FALSE(window.isWaiting());
    EXPECT_TRUE(window.updateInfoBtn()->isEnabled());
    EXPECT_EQ(window.comboAt(One::rowIndex("SPKDEV"))->count(), 2);
    EXPECT_EQ(delegate.lines, std::vector<std::string>{"update bob"});

    // Saves a screenshot, then samples a pixel near the bottom-left corner for the background
    // colour.
    QImage picture = window.grab().toImage();
    ASSERT_TRUE(picture.save(grabPath("remotestg_one_window")));
    // The grey background and the filled rows are there.
    EXPECT_EQ(picture.pixelColor(2, picture.height() - 2).red(), 250);
    window.close();
}

// With Bob's entry, every reported row starts out matching, so the first click sends nothing.
TEST_F(OneWindowTest, ChangeButtonSendsEditsAndWaitsFiveSeconds) {
    One window(User("bob"), BobEntry(), {});
    window.setDelegate(&delegate);
    window.show();
    // Nothing edited: nothing is sent, the update button waits 5 seconds.
    window.onClickRequestChange();
    EXPECT_TRUE(delegate.lines.empty());
    EXPECT_FALSE(window.requestChangeBtn()->isEnabled());
    EXPECT_FALSE(window.updateInfoBtn()->isEnabled());
    // The wait lasts exactly 5000 ms: the button is still disabled at 4999 ms and enabled one
    // millisecond later.
    dispatcher->advance(4999ms);
    EXPECT_FALSE(window.updateInfoBtn()->isEnabled());
    dispatcher->advance(1ms);
    EXPECT_TRUE(window.updateInfoBtn()->isEnabled());

    // The stepper writes its field and enables the change button; the video size goes without spaces.
    window.stepperAt(One::rowIndex("SPKVOL"))->setValue(80);
    EXPECT_EQ(window.fieldAt(One::rowIndex("SPKVOL"))->text(), "80");
    EXPECT_TRUE(window.requestChangeBtn()->isEnabled());
    // Index 1 of Bob's resolution list is "640 * 480", which is sent as "640*480" beside the
    // stepped speaker volume.
    window.comboAt(One::rowIndex("RESO"))->setCurrentIndex(1);
    window.onClickRequestChange();
    EXPECT_EQ(delegate.lines, std::vector<std::string>{"change bob RESO=640*480;SPKVOL=80;"});
    // The answer ends the wait early.
    EXPECT_TRUE(window.isWaiting());
    // Even a refusal ends the wait before the 5 seconds run out.
    window.respondedChangeReq(false);
    EXPECT_FALSE(window.isWaiting());
    EXPECT_TRUE(window.updateInfoBtn()->isEnabled());
    window.close();
}

// Sends one key press per character, using Qt::Key_0 plus the digit's offset. For example, '8'
// becomes Qt::Key_8 with text "8". Only the digits 0 to 9 map to their own key codes.
void typeInto(QWidget* field, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (ch.unicode() - u'0'), Qt::NoModifier, QString(ch));
        QApplication::sendEvent(field, &press);
    }
}

TEST_F(OneWindowTest, ATypedVolumeCountsAsAStepAndTheAnswerOrItsAbsenceIsTold) {
    // Clears any alerts left over and flushes the queue, so warningTexts() starts empty.
    CommonAlert::sharedInstance().hideAllAlert();
    dispatcher->runPending();
    One window(User("bob"), BobEntry(), {});
    window.setDelegate(&delegate);
    window.show();
    QLineEdit* volume = window.fieldAt(One::rowIndex("SPKVOL"));
    QSpinBox* arrows = window.stepperAt(One::rowIndex("SPKVOL"));
    volume->setFocus();
    // Selecting everything first makes the typed digits replace the reported "50".
    volume->selectAll();
    typeInto(volume, "80");
    EXPECT_EQ(volume->text(), "80");
    EXPECT_TRUE(window.requestChangeBtn()->isEnabled());
    // A reading that arrives meanwhile keeps what the user typed.
    RemoteStgNotificator::sharedNotificator().requestChangeUserInfoNotification("bob", BobEntry());
    dispatcher->runPending();
    EXPECT_EQ(volume->text(), "80");
    // The arrows go on from the typed number.
    arrows->stepUp();
    EXPECT_EQ(volume->text(), "81");
    window.requestChangeBtn()->click();
    EXPECT_EQ(delegate.lines, std::vector<std::string>{"change bob SPKVOL=81;"});

    // Refused: the user is told; accepted: the rows show it, no warning.
    struct Case {
        const char* what;
        std::optional<bool> answer;  // none: no answer at all
        QString warning;
    };
    const Case cases[] = {
        {"refused", false, LocalizedFormat("dfREMOTESTG_CHANGE_REFUSED", QString("Name bob"))},
        {"accepted", true, QString()},
        {"silence", std::nullopt, LocalizedFormat("dfREMOTESTG_CHANGE_NO_ANSWER", QString("Name bob"))},
    };
    // The "refused" case reuses the change already sent by the click above. The other two cases
    // type a new value and click again. A warning must not appear before kChangeAnswerMs. After it
    // passes, a refusal or silence each leave exactly one warning naming "Name bob", while an
    // acceptance leaves none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommonAlert::sharedInstance().hideAllAlert();
        dispatcher->runPending();
        if (std::string(c.what) != "refused") {
            volume->selectAll();
            typeInto(volume, c.answer ? "30" : "20");
            window.requestChangeBtn()->click();
        }
        dispatcher->advance(std::chrono::milliseconds(One::kChangeAnswerMs - 1));
        EXPECT_TRUE(warningTexts().isEmpty()) << "nothing to tell before the answer or the time-out";
        if (c.answer) window.respondedChangeReq(*c.answer);
        dispatcher->advance(std::chrono::milliseconds(One::kChangeAnswerMs));
        EXPECT_EQ(warningTexts(), c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
    }
    CommonAlert::sharedInstance().hideAllAlert();
    dispatcher->runPending();
    window.close();
}

TEST_F(OneWindowTest, ClosesWhenTheParticipantLeaves) {
    // The model first holds Bob, so the first notice must leave the window open. After Bob is
    // removed, the window asks its delegate to close with forced false. The window is deleted by
    // the test itself.
    RemoteStgInfo model;
    model.addUserSettings(User("bob"), std::nullopt, false);
    auto* window = new One(User("bob"), BobEntry(), {});
    window->setDelegate(&delegate);
    window->show();
    RemoteStgNotificator::sharedNotificator().requestChangeStgInfoNotification(&model);
    dispatcher->runPending();
    EXPECT_TRUE(delegate.lines.empty());
    model.removeUserSettings("bob");
    RemoteStgNotificator::sharedNotificator().requestChangeStgInfoNotification(&model);
    dispatcher->runPending();
    EXPECT_EQ(delegate.lines, std::vector<std::string>{"close user"});
    delete window;

    One forced(User("carol"), std::nullopt, {});
    forced.setDelegate(&delegate);
    forced.show();
    // forceClose reports forced = true, unlike the close that happens when a participant leaves.
    forced.forceClose();
    EXPECT_EQ(delegate.lines.back(), "close forced");
}

TEST(RemoteStgAllLayoutTest, BulkAreaPlacesTheShownPopups) {
    struct Case {
        const char* mask;
        std::optional<double> cameraTitle, speakerTitle, micTitle;
        std::array<std::optional<double>, All::kPopupCount> popup;
    };
    // Compared with case "0", case "100" hides one popup, and every position after it moves up 36.
    // The microphone title goes from 284 to 248 and the last popup from 352 to 316.
    const Case cases[] = {
        {"0", 4, 176, 284, {72, 108, 144, 244, 352}},
        {"d",
         std::nullopt,
         4,
         112,
         {std::nullopt, std::nullopt, std::nullopt, 72, 180}},    // camera rows hidden
        {"100", 4, 176, 248, {72, 108, 144, std::nullopt, 316}},  // speaker switch hidden: microphone up 36
        {"10", 4, 176, std::nullopt, {72, 108, 144, 244, std::nullopt}},
        {"5", 4, 104, 212, {std::nullopt, std::nullopt, 72, 172, 280}},
    };
    for (const Case& c : cases) {
        // Each mask string is parsed by fromMask, and every position is compared, with
        // std::nullopt standing for a hidden item.
        const All::BulkLayout l = All::bulkLayoutFor(RemoteStgFlgInfo::fromMask(QString(c.mask)));
        EXPECT_EQ(l.cameraTitle, c.cameraTitle) << c.mask;
        EXPECT_EQ(l.speakerTitle, c.speakerTitle) << c.mask;
        EXPECT_EQ(l.micTitle, c.micTitle) << c.mask;
        EXPECT_EQ(l.popup, c.popup) << c.mask;
    }
}

// A zero fps, volume or size shows an empty cell. A micOnOff of 2 shows "OFF". An unknown column
// id gives std::nullopt, which differs from an empty QString.
TEST(RemoteStgAllLayoutTest, CellsShowEmptyForZeroAndOffForOtherValues) {
    RemoteStgUserInfo e = BobEntry();
    e.paramInfo.fps = 0;
    e.paramInfo.speakerVolume = 0;
    e.paramInfo.micOnOff = 2;
    e.paramInfo.resolution = QSizeF(0, 0);
    EXPECT_EQ(All::cellText("id_remotestg_all_table_framerate", e), QString());
    EXPECT_EQ(All::cellText("id_remotestg_all_table_spk_vol", e), QString());
    EXPECT_EQ(All::cellText("id_remotestg_all_table_mic_onoff", e), QString("OFF"));
    EXPECT_EQ(All::cellText("id_remotestg_all_table_video", e), QString());
    EXPECT_EQ(All::cellText("id_remotestg_all_table_camera_onoff", e), QString("ON"));
    EXPECT_EQ(All::cellText("id_remotestg_all_table_mic_vol", e), QString("70"));
    EXPECT_EQ(All::cellText("id_bogus", e), std::nullopt);
}

// Supplies two frame rates and two video sizes. It records the calls that send a change, open one
// participant's window and close the window.
struct RecordingAllDelegate : RemoteStgAllWindowControllerDelegate {
    void sendRemoteStgUpdateReqAll() override { lines.push_back("updateAll"); }
    void sendRemoteStgChangeReqAll(const QStringList& ids, const RemoteStgItems& items) override {
        lines.push_back("changeAll " + ids.join(',').toStdString() + " " + Items(items));
    }
    QStringList getStrFrameRateList() override { return {"5", "15"}; }
    std::vector<QSize> getStrVideoSizeList() override { return {{320, 240}, {640, 480}}; }
    void showRemoteStgOneWindow(const UserInfoRef& u) override {
        lines.push_back("one " + u->userId().toStdString());
    }
    void onCloseRemoteStgAllWindow(All*) override { lines.push_back("closeAll"); }
    std::vector<std::string> lines;
};

// The model holds "me" and Bob, so the table has two rows. Setting bMicOnOff in the flags passed
// to the window hides the microphone on/off popup and its title.
TEST_F(OneWindowTest, AllWindowTableViewsAndBulkChange) {
    RemoteStgInfo model;
    model.addUserSettings(User("me"), std::nullopt, true);
    model.setUserInfo("bob", BobEntry());
    RecordingAllDelegate allDelegate;
    RemoteStgFlgInfo manyMeeting;
    manyMeeting.bMicOnOff = true;  // a many-meeting room
    All window(User("me"), &model, manyMeeting, &allDelegate);
    window.show();
    EXPECT_EQ(window.width(), All::kWidthHidden);
    EXPECT_EQ(window.columnIds(),
              (QStringList{"id_remotestg_all_table_user", "id_remotestg_all_table_os",
                           "id_remotestg_all_table_camera_onoff", "id_remotestg_all_table_framerate",
                           "id_remotestg_all_table_video", "id_remotestg_all_table_camera_dev"}));
    ASSERT_EQ(window.table()->rowCount(), 2);
    // Row 1 is Bob, whose video column shows the reported "320 * 240". Row 0, the local
    // participant, gets the tinted background.
    EXPECT_EQ(window.table()->item(1, 4)->text(), "320 * 240");
    EXPECT_EQ(window.table()->item(0, 0)->background().color(), QColor::fromRgbF(1, 1, 0.7f));

    // The microphone button switches to display mode 2, and the last column becomes the microphone
    // device.
    window.findChild<QPushButton*>("itemButtonMic")->click();
    EXPECT_EQ(window.dispMode(), 2);
    EXPECT_EQ(window.columnIds().last(), "id_remotestg_all_table_mic_dev");

    // The bulk area: the check column comes first, the microphone popup stays hidden.
    window.onClickDispBulkMenuButton();
    EXPECT_EQ(window.width(), All::kWidthShown);
    EXPECT_EQ(window.columnIds().first(), "id_remotestg_all_table_check");
    EXPECT_FALSE(window.popup(All::MicOnOff)->isVisible());
    EXPECT_FALSE(window.findChild<QLabel*>("micTitle")->isVisible());
    // The video-size popup has three entries for the two sizes, so index 2 is 640 × 480. After the
    // request, the reset shows "---".
    EXPECT_EQ(window.popup(All::VideoSize)->count(), 3);
    EXPECT_FALSE(window.requestChangeButton()->isEnabled());
    // Ticking a user is not enough: the request button enables only after a popup choice is
    // reported through onStgItemAction.
    window.onClickUserCheckBtn("bob", true);
    EXPECT_FALSE(window.requestChangeButton()->isEnabled());  // nothing chosen yet
    window.popup(All::VideoSize)->setCurrentIndex(2);
    window.popup(All::CameraOnOff)->setCurrentIndex(2);
    window.onStgItemAction();
    EXPECT_TRUE(window.requestChangeButton()->isEnabled());
    window.onClickUserCheckBtn("me", true);
    EXPECT_FALSE(window.allUserCheckButton()->geometry().intersects(
        window.findChild<QLabel*>("cameraTitle")->geometry()));

    QImage picture = window.grab().toImage();
    ASSERT_TRUE(picture.save(grabPath("remotestg_all_window")));

    // The ids are listed in the order they were ticked, "bob,me". Sending resets both popups,
    // clears the selection and disables updates for 5000 ms.
    window.onClickRequestButton();
    EXPECT_EQ(allDelegate.lines, std::vector<std::string>{"changeAll bob,me CAMONOFF=0;RESO=640*480;"});
    EXPECT_EQ(window.popup(All::VideoSize)->currentText(), "---");
    EXPECT_EQ(window.popup(All::CameraOnOff)->currentText(), "---");
    EXPECT_TRUE(window.selectedUsers().isEmpty());
    EXPECT_FALSE(window.updateInfoButton()->isEnabled());
    dispatcher->advance(5000ms);
    EXPECT_TRUE(window.updateInfoButton()->isEnabled());

    // Ticking everybody and then hiding the area empties the selection.
    window.onClickAllUserCheckButton(true);
    // Ticking everybody lists the users in table order, "me" then "bob".
    EXPECT_EQ(window.selectedUsers(), (QStringList{"me", "bob"}));
    window.onClickDispBulkMenuButton();
    EXPECT_TRUE(window.selectedUsers().isEmpty());
    EXPECT_NE(window.columnIds().first(), "id_remotestg_all_table_check");

    // Double-clicking row 0 opens the local participant's own window.
    window.onStgListDoubleClick(0);
    EXPECT_EQ(allDelegate.lines.back(), "one me");
    window.close();
    EXPECT_EQ(allDelegate.lines.back(), "closeAll");
}

TEST_F(OneWindowTest, ConfirmAlertListsItemsInOrderAndRefusesOnClose) {
    QStringList items, values;
    // ECHO is left out of the rows. The remaining two come out in the alert's own order, camera
    // before microphone, and "0" is shown as "OFF".
    RemoteStgConfirmAlert::rowsFor({{"MICVOL", "80"}, {"CAMONOFF", "0"}, {"ECHO", "1"}}, items, values);
    EXPECT_EQ(values, (QStringList{"OFF", "80"}));
    EXPECT_EQ(items.size(), 2);

    int answers = 0;
    bool last = true;
    struct Closing : RemoteStgConfirmAlertDelegate {
        void onCloseRemoteStgAlert(RemoteStgConfirmAlert*) override { ++closed; }
        int closed = 0;
    } closing;
    RemoteStgItems all = {{"MICVOL", "80"},  {"MICONOFF", "1"}, {"MICDEV", "m"},     {"SPKVOL", "3"},
                          {"SPKONOFF", "0"}, {"SPKDEV", "s"},   {"RESO", "640*480"}, {"FPS", "15"},
                          {"CAMONOFF", "1"}, {"CAMDEV", "c"}};
    {
        RemoteStgConfirmAlert alert("Bob", all, [&](bool yes) { ++answers, last = yes; });
        alert.setDelegate(&closing);
        alert.show();
        // The values follow a fixed row order, camera first, then speaker, then microphone, not
        // the input order, and "1" reads as "ON".
        EXPECT_EQ(alert.valueArray(),
                  (QStringList{"c", "ON", "15", "640*480", "s", "OFF", "3", "m", "ON", "80"}));
        EXPECT_EQ(alert.contentSize().width(), 445.5);
        // Every row is on view in the table.
        QTableWidget* table = alert.table();
        EXPECT_LE(table->rowViewportPosition(9) + table->rowHeight(9), table->viewport()->height());
        QImage picture = alert.grab().toImage();
        ASSERT_TRUE(picture.save(grabPath("remotestg_confirm_alert")));
        // Closing answers false once and notifies the delegate once. Destroying the alert at the
        // end of the scope does not answer again.
        alert.close();  // the close control: a refusal
        EXPECT_EQ(answers, 1);
        EXPECT_FALSE(last);
        EXPECT_EQ(closing.closed, 1);
    }
    EXPECT_EQ(answers, 1);  // once only
    // Each listed row makes the alert one line higher.
    RemoteStgConfirmAlert one("Bob", {{"MICVOL", "80"}}, [](bool) {});
    RemoteStgConfirmAlert two("Bob", {{"MICVOL", "80"}, {"SPKVOL", "8"}}, [](bool) {});
    EXPECT_GT(two.contentSize().height(), one.contentSize().height());
    EXPECT_LT(two.contentSize().height() - one.contentSize().height(), 40);

    RemoteStgConfirmAlert accepted("Bob", {{"MICVOL", "80"}}, [&](bool yes) { ++answers, last = yes; });
    // The accept button answers true, which makes the second answer in this test.
    accepted.findChild<QPushButton*>("acceptButton")->click();
    EXPECT_EQ(answers, 2);
    EXPECT_TRUE(last);
}

TEST_F(OneWindowTest, OneConsentAtATimeAcrossThreads) {
    RemoteStgWindows windows([] { return nullptr; }, [] { return QRectF(); });
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    // Eight threads ask for consent at the same time. The request that gets in first is kept, and
    // the other seven are refused during their own calls, so 7 refusals are counted right after
    // join. The kept alert is built only when the queue runs, and rejecting it makes the eighth
    // refusal.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            windows.showConfirmAlert("bob", {{"MICVOL", "5"}}, [&](bool yes) {
                if (!yes) ++refused;
            });
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(refused.load(), 7);
    EXPECT_TRUE(windows.isShowConfirmAlert());
    dispatcher->runPending();
    ASSERT_NE(windows.confirmAlert(), nullptr);
    windows.confirmAlert()->findChild<QPushButton*>("rejectButton")->click();
    EXPECT_EQ(refused.load(), 8);
    EXPECT_FALSE(windows.isShowConfirmAlert());
    dispatcher->runPending();
}

}  // namespace
}  // namespace remotestg_test
