// Saved window layouts: the stored form of a layout and of its frames, the
// keys by room and user, and the lookup of the start-up layout's frames.

#include <gtest/gtest.h>

#include <QDataStream>
#include <limits>

#include "fixtures/app/AppTestSupport.h"
#include "platform/UserDefaults.h"
#include "services/DataSaveManager.h"
#include "services/SaveLayoutInfo.h"

namespace {

// layout() leaves the third and fifth frames empty, which the start-up lookup cases rely on when
// they expect zero rectangles.
const QRectF kMain(100, 200, 800, 600), kList(10, 20, 300, 400), kTB(5, 6, 200, 150), kDS(40, 50, 640, 480);

SaveLayoutInfo layout(const QString& title, const QRectF& main = kMain) {
    return SaveLayoutInfo(title, main, kList, QRectF(), kDS, QRectF());
}

TEST(SaveLayoutInfo, FramesRoundTripThroughTheStoredDictionary) {
    const SaveLayoutInfo made("Desk", kMain, kList, kTB, kDS, QRectF());
    const QVariantMap dict = made.dict();
    // Six entries are the title plus all five frames, which shows that empty frames are stored
    // too.
    EXPECT_EQ(dict.size(), 6);
    EXPECT_EQ(dict.value("KeySaveLayoutTitle").toString(), "Desk");
    const SaveLayoutInfo read(dict);
    EXPECT_EQ(read.title(), "Desk");
    EXPECT_EQ(read.dict(), dict);
    EXPECT_EQ(read.mainWindowRect(), kMain);
    EXPECT_EQ(read.userListWindowRect(), kList);
    EXPECT_EQ(read.tbWindowRect(), kTB);
    EXPECT_EQ(read.dsWindowRect(), kDS);
    EXPECT_EQ(read.wbWindowRect(), QRectF());

    // Fractional frames keep every digit.
    const QRectF fine(0.125, -33.75, 1e3 / 3, 2.5);
    // A frame stored as data keeps its doubles exactly, so even 1e3 / 3 compares equal after the
    // round trip.
    EXPECT_EQ(SaveLayoutInfo::fromDataToRect(SaveLayoutInfo::fromRectToData(fine)), fine);

    // Data that is no stored frame gives the zero rectangle.
    const QByteArray good = SaveLayoutInfo::fromRectToData(kMain);
    QByteArray wrongTag = good;
    wrongTag[0] = 'X';
    QByteArray notFinite;
    {
        QDataStream out(&notFinite, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::BigEndian);
        out << quint32(0x52656374) << 1.0 << std::numeric_limits<double>::quiet_NaN() << 3.0 << 4.0;
    }
    // Stored frames must have the exact length: one byte short, one byte extra, a changed first
    // byte, a NaN coordinate or plain text all read as the zero rectangle.
    for (const QByteArray& bad : {QByteArray(), good.left(good.size() - 1), good + "x", wrongTag, notFinite,
                                  QByteArray("KeySaveLayoutRectMain")})
        EXPECT_EQ(SaveLayoutInfo::fromDataToRect(bad), QRectF()) << bad.toHex().toStdString();
    // A frame key whose value is not stored frame data reads as the zero rectangle rather than
    // failing.
    const SaveLayoutInfo damaged(QVariantMap{{"KeySaveLayoutTitle", "x"}, {"KeySaveLayoutRectMain", "junk"}});
    EXPECT_EQ(damaged.mainWindowRect(), QRectF());
}

TEST(SaveLayoutInfo, LayoutsRoundTripThroughTheSettingsStore) {
    TemporaryHome home;
    // The arguments are room category, user, layouts and launch index, and the launch index is
    // stored exactly as given.
    DataSaveManager::saveLayouts(0, "u1", {layout("One"), layout("Two", QRectF(1, 2, 3, 4))}, 2);
    DataSaveManager::saveLayouts(2, "", {layout("Many")}, 1);
    UserDefaults::resetStandard();  // read back from the file

    EXPECT_TRUE(UserDefaults::standard().hasKey("KeySaveLayoutArrayNormalu1"));
    EXPECT_EQ(UserDefaults::standard().integerForKey("KeySaveLayoutLaunchNormalu1"), 2);
    const std::vector<SaveLayoutInfo> normal = DataSaveManager::loadLayouts(0, "u1");
    ASSERT_EQ(normal.size(), 2u);
    EXPECT_EQ(normal[0].title(), "One");
    EXPECT_EQ(normal[1].mainWindowRect(), QRectF(1, 2, 3, 4));
    EXPECT_EQ(normal[0].userListWindowRect(), kList);
    EXPECT_EQ(normal[0].dict(), layout("One").dict());
    EXPECT_EQ(DataSaveManager::loadLayoutLaunchIndex(0, "u1"), 2);
    ASSERT_EQ(DataSaveManager::loadLayouts(2, "").size(), 1u);
    // A category with nothing saved gives an empty list and a launch index of 0.
    EXPECT_TRUE(DataSaveManager::loadLayouts(1, "u1").empty());
    EXPECT_EQ(DataSaveManager::loadLayoutLaunchIndex(1, "u1"), 0);
}

TEST(SaveLayoutInfo, KeysByRoomCategory) {
    // Category 0 maps to Normal, 1 to Seminar and every other value to Manymtg, with the user
    // appended without a separator.
    EXPECT_EQ(SaveLayoutInfo::arrayKey(0, "u1"), "KeySaveLayoutArrayNormalu1");
    EXPECT_EQ(SaveLayoutInfo::launchKey(0, "u1"), "KeySaveLayoutLaunchNormalu1");
    EXPECT_EQ(SaveLayoutInfo::arrayKey(1, ""), "KeySaveLayoutArraySeminar");
    EXPECT_EQ(SaveLayoutInfo::launchKey(1, "x"), "KeySaveLayoutLaunchSeminarx");
    for (int other : {2, 3, -1}) {
        EXPECT_EQ(SaveLayoutInfo::arrayKey(other, ""), "KeySaveLayoutArrayManymtg");
        EXPECT_EQ(SaveLayoutInfo::launchKey(other, ""), "KeySaveLayoutLaunchManymtg");
    }
}

// The start-up lookup, case by case.
TEST(SaveLayoutInfo, TheStartUpLayoutsFrames) {
    TemporaryHome home;
    // Saved layouts apply only when MODE_SAVE_LAYOUT is "Y"; MODE_SAVE_LAYOUT_ALLUSER "Y" switches
    // to the keys without a user suffix.
    const QVariantMap on{{"MODE_SAVE_LAYOUT", "Y"}};
    const QVariantMap shared{{"MODE_SAVE_LAYOUT", "Y"}, {"MODE_SAVE_LAYOUT_ALLUSER", "Y"}};
    // Launch index 2 picks the second layout, B, whose main frame is kMain, not A's 700x500. The
    // index counts from 1, so 0 means no start-up layout.
    DataSaveManager::saveLayouts(0, "u1", {layout("A", QRectF(0, 0, 700, 500)), layout("B")}, 2);
    DataSaveManager::saveLayouts(0, "u2", {layout("C")}, 2);  // index beyond the one layout
    DataSaveManager::saveLayouts(0, "", {layout("Shared", QRectF(9, 9, 900, 900))}, 1);
    DataSaveManager::saveLayouts(1, "u1", {layout("Small", QRectF(0, 0, 100, 100))}, 1);
    DataSaveManager::saveLayouts(2, "u1", {layout("Small", QRectF(0, 0, 100, 100))}, 1);
    DataSaveManager::saveLayouts(0, "u3", {layout("None")}, 0);
    // The 400x300 minimum rejects the 100x100 main frame in category 2 but not in the seminar
    // category.
    const auto minimum = [] { return QSizeF(400, 300); };
    const struct {
        QVariantMap conf;
        int category;
        const char* user;
        QString key;
        QRectF expected;
    } cases[] = {
        {on, 0, "u1", SaveLayoutInfo::kRectMain, kMain},                       // the second layout
        {on, 0, "u1", SaveLayoutInfo::kRectList, kList},                       //
        {on, 0, "u1", SaveLayoutInfo::kRectTB, QRectF()},                      // hidden when saved
        {on, 0, "u1", SaveLayoutInfo::kRectDS, kDS},                           //
        {on, 0, "u1", SaveLayoutInfo::kRectWB, QRectF()},                      //
        {on, 0, "u1", QStringLiteral("KeySomethingElse"), QRectF()},           //
        {QVariantMap{}, 0, "u1", SaveLayoutInfo::kRectMain, QRectF()},         // layouts not used
        {on, 0, "u2", SaveLayoutInfo::kRectMain, QRectF()},                    // index 2 of one layout
        {on, 0, "u3", SaveLayoutInfo::kRectMain, QRectF()},                    // index 0
        {on, 0, "u9", SaveLayoutInfo::kRectMain, QRectF()},                    // nothing stored
        {shared, 0, "u1", SaveLayoutInfo::kRectMain, QRectF(9, 9, 900, 900)},  // no suffix
        {on, 1, "u1", SaveLayoutInfo::kRectMain, QRectF(0, 0, 100, 100)},      // seminar: smaller is kept
        {on, 2, "u1", SaveLayoutInfo::kRectMain, QRectF()},                    // many-meeting: too small
    };
    for (const auto& c : cases) {
        // The Room carries the configuration, category and user. The lookup answers the named
        // frame of the chosen layout, and the zero rectangle for unknown keys, empty frames or any
        // case with no layout.
        const SaveLayoutInfo::Room room{c.conf, c.category, QString::fromLatin1(c.user)};
        EXPECT_EQ(SaveLayoutInfo::savedFrame(c.key, room, minimum), c.expected)
            << c.category << " " << c.user << " " << c.key.toStdString();
    }
}

}  // namespace
