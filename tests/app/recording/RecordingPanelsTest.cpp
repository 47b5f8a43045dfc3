// The record button's save panel and start sheet: the offered file types and
// targets, the preselection from the stored and the room defaults, what
// choosing an item changes, the accessory's layout as drawn, and the sheet's
// start and cancel.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "fixtures/app/AppTestSupport.h"
#include "platform/UserDefaults.h"
#include "recording/RecordingChoices.h"
#include "recording/RecordingMenuPanel.h"
#include "recording/RecordingRules.h"
#include "recording/RecordingSettingWindowController.h"

namespace {

// Collects the tags of the offered items in their order, so a whole list can be compared with one
// expected vector.
std::vector<std::int64_t> tags(const std::vector<RecordingChoiceItem>& items) {
    std::vector<std::int64_t> out;
    for (const auto& i : items) out.push_back(i.tag);
    return out;
}

// Reads each combo entry's item data as a tag, in display order, so the widget's list can be
// checked against the same expected tags as the plain item lists.
std::vector<std::int64_t> tags(const QComboBox* box) {
    std::vector<std::int64_t> out;
    for (int i = 0; i < box->count(); ++i) out.push_back(box->itemData(i).toLongLong());
    return out;
}

// Choice parameters for the user's own tile with desktop, MP4 and video-only recording all
// allowed; the name Ann shows up later in the titles and in the default file name.
RecordingChoiceParams own() {
    RecordingChoiceParams p;
    p.isSelf = true;
    p.targetName = QStringLiteral("Ann");
    p.isRecDesktop = p.isRecMp4 = p.isRecVideoOnly = true;
    return p;
}

TEST(RecordingChoicesTest, OfferedItems) {
    using V = std::vector<std::int64_t>;
    // Each row holds the fileTypeItems flags and the tags they should offer. Tag 1 comes only with
    // both flags on, and tag 2 only for the own tile.
    struct Case {
        bool isSelf, mp4, videoOnly;
        V types;
    } typeCases[] = {
        {true, true, true, V{0, 1, 2, 3}},
        {true, false, false, V{0, 2}},
        {false, true, true, V{0, 1, 3}},  // no audio-only for another participant's tile
        {false, false, false, V{0, 3}},
    };
    // The streamed flags name the failing row, since a bare vector mismatch would not say which
    // case it came from.
    for (const auto& c : typeCases)
        EXPECT_EQ(tags(RecordingChoices::fileTypeItems(c.isSelf, c.mp4, c.videoOnly)), c.types)
            << c.isSelf << c.mp4 << c.videoOnly;

    // In category 0, targets 0 and 1 are always offered and target 2 needs desktop recording. In
    // category 2, target 0 needs both the speaker flag and one-user recording.
    struct TargetCase {
        int category;
        bool speaker, oneUser, desktop;
        V targets;
    } targetCases[] = {
        {0, false, false, true, V{0, 1, 2}}, {0, false, false, false, V{0, 1}},
        {2, false, true, true, V{1, 2}},  // many-meeting room, not a speaker
        {2, true, false, false, V{1}},    // speaker, but the room does not record one user
        {2, true, true, true, V{0, 1, 2}},
    };
    for (const auto& c : targetCases)
        EXPECT_EQ(tags(RecordingChoices::targetItems(c.category, c.speaker, c.oneUser, c.desktop)), c.targets)
            << c.category << c.speaker << c.oneUser;

    // Room format to file tag: 3 gives 2 and 2 gives 1, while 1, 0 and the unknown 7 all fall back
    // to tag 0.
    const std::pair<int, std::int64_t> formats[] = {{3, 2}, {2, 1}, {1, 0}, {0, 0}, {7, 0}};
    for (auto [format, tag] : formats) EXPECT_EQ(RecordingChoices::roomDefaultFileTag(format), tag) << format;
}

TEST(RecordingMenuPanelTest, OwnTilePreselectsAndFollowsChoices) {
    ensureQtApplication();
    // The stored keys start absent in a fresh home, which is what makes this panel the first
    // press.
    TemporaryHome home;
    RecordingChoiceParams p = own();
    p.recDefaultFormat = 2;  // MP4
    p.recDefaultType = 1;    // the conference window
    RecordingMenuPanel panel;
    panel.dispRecordingMenuPanel(p, nullptr);

    auto* type = panel.findChild<QComboBox*>(QStringLiteral("id_rec_filetype"));
    auto* target = panel.findChild<QComboBox*>(QStringLiteral("id_rec_target"));
    auto* note = panel.findChild<QLabel*>(QStringLiteral("id_rec_note"));
    ASSERT_TRUE(type && target && note);
    EXPECT_EQ(tags(type), (std::vector<std::int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(tags(target), (std::vector<std::int64_t>{0, 1, 2}));
    // First press: the room default is shown and the stored key is created with MOV.
    EXPECT_EQ(panel.selectedFileType(), Rec::REC_FILE_TYPE_MP4);
    // The panel's getter and the combo's current entry must agree.
    EXPECT_EQ(type->currentData().toLongLong(), Rec::REC_FILE_TYPE_MP4);
    EXPECT_TRUE(UserDefaults::standard().hasKey(QStringLiteral("KeyRecordingFileTypeSelf")));
    // The stored key holds 0 (MOV) even though MP4 is shown, so the room default changes only what
    // is preselected, not what is saved.
    EXPECT_EQ(UserDefaults::standard().integerForKey(QStringLiteral("KeyRecordingFileTypeSelf")), 0);
    EXPECT_EQ(panel.selectedTarget(), Rec::REC_TARGET_CONF);
    // The note is visible for the conference target chosen from recDefaultType 1.
    EXPECT_FALSE(note->isHidden());

    // Audio only switches the target off; MOV switches it on again.
    type->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the test
    // emits it itself to run the panel's handler.
    emit type->activated(2);
    EXPECT_EQ(panel.selectedFileType(), Rec::REC_FILE_TYPE_AUDIO);
    // Audio only needs no picture source, so the target combo is disabled.
    EXPECT_FALSE(target->isEnabled());
    type->setCurrentIndex(0);
    emit type->activated(0);
    EXPECT_TRUE(target->isEnabled());
    target->setCurrentIndex(0);
    emit target->activated(0);
    EXPECT_EQ(panel.selectedTarget(), Rec::REC_TARGET_SELF);
    // The note is hidden for the self target (tag 0) and reappears below for the desktop target
    // (tag 2).
    EXPECT_TRUE(note->isHidden());
    target->setCurrentIndex(2);
    emit target->activated(2);
    EXPECT_FALSE(note->isHidden());

    // The chosen file gets the extension of the chosen type.
    QTemporaryDir dir;
    panel.setDirectory(dir.path());
    panel.selectFile(dir.filePath(QStringLiteral("talk")));
    // The typed base name gets the MOV extension of the current type.
    EXPECT_EQ(panel.getSavePath(), dir.filePath(QStringLiteral("talk.mov")));
    type->setCurrentIndex(2);
    emit type->activated(2);
    // Switching to audio only rewrites the same path with the m4a extension.
    EXPECT_EQ(panel.getSavePath(), dir.filePath(QStringLiteral("talk.m4a")));
    // Choosing in the panel stores nothing, so the test saves the type itself the way the caller
    // would.
    RecordingChoices::saveFileType(true, panel.selectedFileType());  // what the manager stores
    EXPECT_EQ(UserDefaults::standard().integerForKey(QStringLiteral("KeyRecordingFileTypeSelf")), 2);

    // The next press starts from the stored type.
    RecordingMenuPanel again;
    again.dispRecordingMenuPanel(p, nullptr);
    // The stored audio type (2) wins over the room default, which would map format 2 to MP4.
    EXPECT_EQ(again.selectedFileType(), Rec::REC_FILE_TYPE_AUDIO);
}

TEST(RecordingMenuPanelTest, AccessoryLayoutAsDrawn) {
    ensureQtApplication();
    TemporaryHome home;
    RecordingMenuPanel panel;
    panel.dispRecordingMenuPanel(own(), nullptr);
    QWidget* accessory = panel.accessoryView();
    ASSERT_NE(accessory, nullptr);
    // For the own tile the accessory has three 30-pixel rows: file type, target and note.
    EXPECT_EQ(accessory->size(), QSize(380, 120));
    // Bottom-up frames flipped to the widget: (110, H-75) 270 x 30 lies 45 from the top.
    EXPECT_EQ(panel.findChild<QComboBox*>(QStringLiteral("id_rec_filetype"))->geometry(),
              QRect(110, 10, 270, 30));
    EXPECT_EQ(panel.findChild<QComboBox*>(QStringLiteral("id_rec_target"))->geometry(),
              QRect(110, 45, 270, 30));
    // The note spans the full width at the bottom: a bottom-up y of 0 flips to 120 - 0 - 30 = 90.
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("id_rec_note"))->geometry(), QRect(0, 90, 380, 30));
    // The title is built from targetName.
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("Record(Ann)"));
    EXPECT_TRUE(panel.isAncestorOf(accessory));

    // A fixed size keeps the screenshot's dimensions and the half-height check below the same on
    // every run.
    panel.resize(760, 560);
    panel.show();
    // Converting to RGB32 makes pixel() return plain opaque colours that can be compared directly.
    const QImage shot = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The directory is created first, because QImage::save fails into a missing directory.
    QDir().mkpath(QStringLiteral(QUORIX_TEST_BINARY_DIR "/recording-screenshots"));
    EXPECT_TRUE(shot.save(QStringLiteral(QUORIX_TEST_BINARY_DIR "/recording-screenshots/save-panel.png")));
    // The accessory is drawn inside the panel, below its file list.
    const QRect where(accessory->mapTo(&panel, QPoint(0, 0)), accessory->size());
    // The accessory's rectangle, mapped into panel coordinates, must lie wholly inside the grabbed
    // image.
    EXPECT_TRUE(QRect(QPoint(0, 0), shot.size()).contains(where)) << where.x() << "," << where.y();
    EXPECT_GT(where.top(), shot.height() / 2);
    const QImage part = shot.copy(where);
    // The point (215, 25) lies inside the file-type combo (x 110 to 380, y 10 to 40), while (2, 2)
    // is outside every control.
    EXPECT_NE(part.pixel(115 + 100, 25), part.pixel(2, 2));  // the pop-up is painted, not background
    panel.hide();
}

TEST(RecordingMenuPanelTest, OtherTileHasNoTargetAndNeverAudioOnly) {
    ensureQtApplication();
    TemporaryHome home;
    // A stored audio type (possible for the own tile only) is not offered here:
    // the panel must not record audio only while it shows another type.
    UserDefaults::standard().setInteger(QStringLiteral("KeyRecordingFileTypeOther"),
                                        Rec::REC_FILE_TYPE_AUDIO);
    RecordingChoiceParams p = own();
    p.isSelf = false;
    p.targetName = QStringLiteral("Bob");
    RecordingMenuPanel panel;
    panel.dispRecordingMenuPanel(p, nullptr);
    // A height of 40 means only the file-type row is built, with no target row and no note.
    EXPECT_EQ(panel.accessoryView()->height(), 40);
    EXPECT_EQ(panel.findChild<QComboBox*>(QStringLiteral("id_rec_target")), nullptr);
    // With no target combo, the target is fixed to the other participant.
    EXPECT_EQ(panel.selectedTarget(), Rec::REC_TARGET_OTHER);
    auto* type = panel.findChild<QComboBox*>(QStringLiteral("id_rec_filetype"));
    EXPECT_EQ(panel.selectedFileType(), type->currentData().toLongLong());
    // Tag 2 is not among the other tile's types {0, 1, 3}, so the stored audio value must not be
    // the one selected.
    EXPECT_NE(panel.selectedFileType(), Rec::REC_FILE_TYPE_AUDIO);
}

TEST(RecordingSettingWindowTest, StartNeedsANameAndCancelEnds) {
    ensureQtApplication();
    TemporaryHome home;
    RecordingSettingWindowController sheet(own(), nullptr);
    auto* name = sheet.findChild<QLineEdit*>(QStringLiteral("fileNameField"));
    auto* type = sheet.findChild<QComboBox*>(QStringLiteral("fileType"));
    ASSERT_TRUE(name && type);
    // The default file name begins with the target's name and an underscore.
    EXPECT_TRUE(name->text().startsWith(QStringLiteral("Ann_"))) << name->text().toStdString();
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Record(Ann)"));

    int result = -1;
    // The result stays -1 until the dialog finishes, which tells "not finished" apart from 0 and
    // 1.
    QObject::connect(&sheet, &QDialog::finished, [&result](int r) { result = r; });
    sheet.show();
    // A name of only whitespace counts as no name.
    name->setText(QStringLiteral(" \t\n "));
    sheet.findChild<QPushButton*>(QStringLiteral("startBtn"))->click();
    EXPECT_EQ(result, -1);  // nothing happens
    // The sheet stays open after the refused start.
    EXPECT_TRUE(sheet.isVisible());

    name->setText(QStringLiteral(" talk "));
    type->setCurrentIndex(1);
    // Index 1 of {0, 1, 2, 3} is tag 1, MP4, which is what the start should store.
    emit type->activated(1);
    sheet.findChild<QPushButton*>(QStringLiteral("startBtn"))->click();
    EXPECT_EQ(result, 1);
    // The name comes back untrimmed, so the spaces count only for the emptiness check.
    EXPECT_EQ(sheet.getFileName(), QStringLiteral(" talk "));
    // Starting stores the chosen type under the own-tile key.
    EXPECT_EQ(UserDefaults::standard().integerForKey(QStringLiteral("KeyRecordingFileTypeSelf")),
              Rec::REC_FILE_TYPE_MP4);

    RecordingChoiceParams other = own();
    other.isSelf = false;
    RecordingSettingWindowController second(other, nullptr);
    int secondResult = -1;
    QObject::connect(&second, &QDialog::finished, [&secondResult](int r) { secondResult = r; });
    second.show();
    // For another participant's tile the target row is hidden rather than removed, yet the target
    // still reads as other.
    EXPECT_TRUE(second.findChild<QComboBox*>(QStringLiteral("target"))->isHidden());
    EXPECT_TRUE(second.findChild<QLabel*>(QStringLiteral("targetTitle"))->isHidden());
    EXPECT_EQ(second.selectedTarget(), Rec::REC_TARGET_OTHER);
    const QImage shot = second.grab().toImage();
    QDir().mkpath(QStringLiteral(QUORIX_TEST_BINARY_DIR "/recording-screenshots"));
    EXPECT_TRUE(
        shot.save(QStringLiteral(QUORIX_TEST_BINARY_DIR "/recording-screenshots/start-sheet-other.png")));
    second.findChild<QPushButton*>(QStringLiteral("cancelBtn"))->click();
    // Cancel finishes with 0 and Start with 1, the dialog's rejected and accepted codes.
    EXPECT_EQ(secondResult, 0);
    // Cancelling stores nothing for the other kind.
    EXPECT_EQ(UserDefaults::standard().integerForKey(QStringLiteral("KeyRecordingFileTypeOther")), 0);
}

}  // namespace
