// The permission window on a live table: its width per enabled function,
// ticks and unticks, closing without applying, hyphens at a maximum, the
// select-all row, search with an ideographic space, the sort by a column,
// the apply pause on the main queue's clock, a participant who leaves with a
// pending change, and the window as it is drawn (grabbed offscreen and
// saved under the build folder as permission-window.png).
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "fixtures/app/AppTestSupport.h"
#include "permission/PermissionManager.h"
#include "permission/PermissionSetWindowController.h"
#include "platform/Dispatch.h"
#include "services/LogFileManager.h"
#include "ui/CustomCheckButton.h"

namespace {

using namespace std::chrono_literals;
// Short names for the three permission types. The tests' expected permit values show a tick in DS
// as 1, in AS as 2 and in remote settings as 4, so DS and remote settings together on one
// participant read 5.
constexpr int DS = PERMISSION_TYPE_DS;
constexpr int AS = PERMISSION_TYPE_AS;
constexpr int PermissionSetWindowRS = PERMISSION_TYPE_REMOTESTG;

// Stands in as both the manager's and the window's delegate. It records each outgoing command as
// "to code permit", logs the size of each apply request and counts closes.
struct Delegate : PermissionManagerDelegate, PermissionSetWindowControllerDelegate {
    void sendPermissionCmd(const QString& to, int, int code, int, int permit) override {
        sent << QString("%1 %2 %3").arg(to).arg(code).arg(permit);
    }
    void sendPermissionChangeReq(const PermissionDataList& list) override {
        applied.push_back(list.size());
        // Handing the list back to the manager is what produces the per-participant commands
        // recorded in sent; without it, an apply would record only a size.
        manager->sendChangePermissionWithList(list);
    }
    void onClosePermissionSetWindow(PermissionSetWindowController*) override { ++closed; }
    PermissionManager* manager = nullptr;
    QStringList sent;
    std::vector<size_t> applied;
    int closed = 0;
};

class PermissionSetWindowTest : public testing::Test {
protected:
    // Qt must exist before any widget is built, and the log is reset so each test starts on a
    // fresh file. The manager and the delegate are then linked both ways.
    PermissionSetWindowTest() {
        ensureQtApplication();
        LogFileManager::resetForTesting();
        LogFileManager::createLogFile();
        delegate.manager = &manager;
        manager.setDelegate(&delegate);
    }
    ~PermissionSetWindowTest() override {
        // The window goes first, while the manager whose table it points at and the delegate it
        // calls still exist.
        window.reset();
        manager.setDelegate(nullptr);
        LogFileManager::resetForTesting();
    }
    // The chair "me" with the given room keys and participants (id, name),
    // each announcing `enable` and no grant.
    void enter(const QVariantMap& more, const std::vector<std::pair<QString, QString>>& people,
               int enable = 7) {
        // Every function is on by default. Keys in more replace these, since QVariantMap::insert
        // overwrites an existing key, so {"ASMODE","N"} turns one function off.
        QVariantMap config{
            {"MODE_USER_PERMISSION", "Y"}, {"DOCSHAREMODE", "Y"}, {"ASMODE", "Y"}, {"MODE_REMOTESTG", "Y"}};
        for (auto it = more.begin(); it != more.end(); ++it) config.insert(it.key(), it.value());
        manager.setParameters(std::make_shared<UserInfo>("me", "Chair Me", USER_TYPE_S0), config);
        for (const auto& [id, name] : people) {
            manager.addUser(std::make_shared<UserInfo>(id, name, USER_TYPE_S0));
            // An enable of 7 sets all three function bits (1, 2 and 4), so each participant's
            // client supports everything; the final 0 leaves nothing granted.
            manager.recvPermissionCmd(id, "me", 3, 2, enable, 0);
        }
        // Notices from the manager wait on the manual queue; running them here lets the table
        // settle before a window opens.
        dispatcher->runPending();
    }
    void open() {
        // The window works directly on the manager's permission table, which is why a tick shows
        // at once in permit().
        window = std::make_unique<PermissionSetWindowController>(&manager.permissionInfo(), QVariantMap{});
        window->setDelegate(&delegate);
        window->show();
    }
    CustomCheckButton* cell(const QString& id, int type) {
        // Cells are found by object name: "check_", then the column id for the type, then the user
        // id. A missing cell gives null.
        return window->findChild<CustomCheckButton*>(
            QString("check_%1_%2").arg(PermissionSetWindowController::columnIdForType(type), id));
    }
    void click(const QString& id, int type) {
        CustomCheckButton* b = cell(id, type);
        // In a void helper, an ASSERT failure returns from this helper only; the test itself goes
        // on.
        ASSERT_NE(b, nullptr) << id.toStdString();
        b->click();
    }
    // Dereferences the entry without a check, so the id must still be in the table; the last test
    // re-adds u4 before reading it.
    int permit(const QString& id) { return manager.permissionInfo().getPermissionData(id)->permitFlgs(); }
    QStringList shownIds() const {
        QStringList ids;
        // Follows the window's display order, so the result reflects the current search filter and
        // sort.
        for (const PermissionDataRef& e : window->dispList()) ids << e->userId();
        return ids;
    }

    TemporaryHome home;
    // Queued work and timers run only on runPending or advance, which lets each test choose when
    // notices arrive and how much time passes.
    ScopedManualDispatcher dispatcher;
    Delegate delegate;
    PermissionManager manager;
    // Declared last, so even without the destructor's reset it would be destroyed before the
    // manager and delegate it refers to.
    std::unique_ptr<PermissionSetWindowController> window;
    // Four participants; with the chair "me", the table has five.
    const std::vector<std::pair<QString, QString>> people{
        {"u1", "Alice Smith"}, {"u2", "Bob Jones"}, {"u3", "Alice Jones"}, {"u4", "Carol Smith"}};
};

}  // namespace

TEST_F(PermissionSetWindowTest, WidthFollowsTheFunctionsEnabledLocally) {
    struct Case {
        QVariantMap config;
        int functions, width;
    };
    // Turning off DOCSHAREMODE and ASMODE leaves only remote settings, one function column; each
    // following case adds one more.
    const Case cases[] = {
        {{{"DOCSHAREMODE", "N"}, {"ASMODE", "N"}}, 1, 500},
        {{{"ASMODE", "N"}}, 2, 654},
        {{}, 3, 830},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        enter(c.config, people);
        open();
        EXPECT_EQ(window->width(), c.width);
        EXPECT_EQ(PermissionSetWindowController::contentWidthFor(c.functions), c.width);
        // One column per enabled function, after the 260-wide name column.
        EXPECT_EQ(window->settingTable()->columnCount(), 1 + c.functions);
        EXPECT_EQ(window->settingTable()->columnWidth(0), 260);
        EXPECT_EQ(window->settingTable()->rowCount(), 1 + 5) << "the select-all row and five participants";
        // The window is dropped before the next case re-enters the same people.
        window.reset();
    }
    // Five functions are checked only through the width function; no window is built for them.
    EXPECT_EQ(PermissionSetWindowController::contentWidthFor(5), 964);
}

TEST_F(PermissionSetWindowTest, TickUntickAndCloseWithoutApplying) {
    enter({}, people);
    open();
    EXPECT_FALSE(window->applyButton()->isEnabled());
    click("u1", PermissionSetWindowRS);
    EXPECT_EQ(permit("u1"), 4) << "the table's entry changes at once";
    EXPECT_EQ(window->changeList().size(), 1u);
    EXPECT_TRUE(window->applyButton()->isEnabled());
    EXPECT_EQ(cell("u1", PermissionSetWindowRS)->type(), CustomCheckButton::Checked);
    click("u1", PermissionSetWindowRS);
    EXPECT_EQ(permit("u1"), 0);
    // Unticking back to the original value removes the entry instead of recording a change that
    // does nothing, so the apply button goes off again.
    EXPECT_TRUE(window->changeList().empty());
    EXPECT_FALSE(window->applyButton()->isEnabled());

    click("u1", DS);
    click("u2", AS);
    click("u1", PermissionSetWindowRS);
    EXPECT_EQ(permit("u1"), 5);
    // Entries are per participant, not per tick: u1's two ticks make one entry and u2's tick makes
    // another.
    EXPECT_EQ(window->changeList().size(), 2u);
    // Closing without applying puts every changed entry back and sends nothing.
    window->close();
    EXPECT_EQ(delegate.closed, 1);
    EXPECT_EQ(permit("u1"), 0);
    EXPECT_EQ(permit("u2"), 0);
    EXPECT_TRUE(delegate.sent.isEmpty());
}

TEST_F(PermissionSetWindowTest, AtTheMaximumTheOtherCellsBecomeHyphens) {
    enter({{"MODE_USER_PERMISSION_REMOTESTG_MAX", "2"}}, people);
    open();
    // A type with a maximum has a label in the first row, not a select-all cell.
    EXPECT_EQ(window->findChild<CustomCheckButton*>("select_all_id_remotestg_column"), nullptr);
    ASSERT_NE(window->findChild<QPushButton*>("max_id_remotestg_column"), nullptr);
    // Columns without a maximum keep their select-all cell.
    EXPECT_NE(window->findChild<CustomCheckButton*>("select_all_id_ds_column"), nullptr);

    click("u1", PermissionSetWindowRS);
    click("u2", PermissionSetWindowRS);
    // With two of two granted, every unticked cell in the column, the chair's included, becomes a
    // disabled hyphen.
    for (const char* id : {"u3", "u4", "me"}) {
        EXPECT_EQ(cell(id, PermissionSetWindowRS)->type(), CustomCheckButton::Disabled) << id;
        EXPECT_FALSE(cell(id, PermissionSetWindowRS)->isEnabled());
    }
    window->onClickUserCheckBtn("u3", PermissionSetWindowRS);  // what a click would do, were the cell enabled
    // Even when called directly, the handler refuses a grant past the maximum.
    EXPECT_EQ(permit("u3"), 0);
    // Withdrawing one grant drops the count below the maximum, and the hyphens return to normal
    // cells.
    click("u1", PermissionSetWindowRS);
    EXPECT_EQ(cell("u3", PermissionSetWindowRS)->type(), CustomCheckButton::Normal);
    click("u3", PermissionSetWindowRS);
    EXPECT_EQ(permit("u3"), 4);

    // A participant whose client lacks a function has an empty, disabled cell.
    manager.recvPermissionCmd("u4", "me", 3, 2, 1, 0);
    dispatcher->runPending();
    EXPECT_EQ(cell("u4", AS)->type(), CustomCheckButton::Invalid);
    // The handler also refuses a function the client lacks.
    window->onClickUserCheckBtn("u4", AS);
    EXPECT_EQ(permit("u4"), 0);
}

TEST_F(PermissionSetWindowTest, SelectAllGrantsAndWithdrawsTheShownParticipants) {
    enter({}, people);
    manager.recvPermissionCmd("u4", "me", 3, 2, 4, 0);  // no document sharing on u4's client
    dispatcher->runPending();
    open();
    auto* all = window->findChild<CustomCheckButton*>("select_all_id_ds_column");
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->type(), CustomCheckButton::Normal);
    all->click();
    // Select-all grants only to participants whose client supports the function. u4 announced 4,
    // remote settings only, and is skipped.
    for (const char* id : {"me", "u1", "u2", "u3"}) EXPECT_EQ(permit(id) & 1, 1) << id;
    EXPECT_EQ(permit("u4"), 0);
    // Fetched again by name, so the check does not depend on the old pointer after the click
    // updated the table.
    all = window->findChild<CustomCheckButton*>("select_all_id_ds_column");
    EXPECT_EQ(all->type(), CustomCheckButton::Checked);
    all->click();
    for (const char* id : {"me", "u1", "u2", "u3"}) EXPECT_EQ(permit(id), 0) << id;
    // Withdrawing everything returns each entry to its original value, so nothing is pending.
    EXPECT_TRUE(window->changeList().empty());
}

TEST_F(PermissionSetWindowTest, SearchWithAnIdeographicSpaceAndSortByAColumn) {
    enter({}, people);
    open();
    // Leading and trailing spaces and the ideographic space all separate words. Matching ignores
    // case and needs every word, so "alice smi" finds Alice Smith but not Alice Jones.
    window->searchField()->setText(QString::fromUtf8("  aLiCe\u3000smi "));
    EXPECT_EQ(shownIds(), QStringList{"u1"});
    EXPECT_TRUE(window->isSearching());
    EXPECT_EQ(window->settingTable()->rowCount(), 1) << "no select-all row while searching";
    window->searchField()->setText("jones");
    EXPECT_EQ(shownIds(), (QStringList{"u2", "u3"}));
    window->searchField()->setText("u4");
    EXPECT_EQ(shownIds(), QStringList{"u4"}) << "ids are searched too";
    window->searchField()->setText("nobody");
    EXPECT_TRUE(shownIds().isEmpty());
    EXPECT_FALSE(window->searchResultLabel()->isHidden());
    // A query of only an ideographic space counts as empty: the search ends, the label hides and
    // the select-all row returns, giving six rows.
    window->searchField()->setText(QString::fromUtf8("\u3000"));
    EXPECT_FALSE(window->isSearching());
    EXPECT_TRUE(window->searchResultLabel()->isHidden());
    EXPECT_EQ(window->settingTable()->rowCount(), 6);

    click("u3", PermissionSetWindowRS);
    click("u2", PermissionSetWindowRS);
    // Sorting by the remote-settings column puts ticked participants first, with u2 before u3 even
    // though u3 was ticked first, then the rest in their earlier order.
    window->tableViewDidClickTableColumn("id_remotestg_column");
    EXPECT_EQ(shownIds(), (QStringList{"u2", "u3", "me", "u1", "u4"}));
    // Setting and then clearing the text rebuilds the list, which restores the default order.
    window->searchField()->setText("u");
    window->searchField()->setText("");
    EXPECT_EQ(shownIds(), (QStringList{"me", "u1", "u2", "u3", "u4"}))
        << "a sort lasts until the next rebuild";
}

TEST_F(PermissionSetWindowTest, ApplySendsAndPausesTheButtonForThreeSeconds) {
    enter({}, people);
    open();
    click("u1", PermissionSetWindowRS);
    click("u2", DS);
    window->applyButton()->click();
    // One request carries both changes, and the manager sends one command per participant, with
    // code 1 and the new permit.
    EXPECT_EQ(delegate.applied, std::vector<size_t>{2});
    EXPECT_EQ(delegate.sent, (QStringList{"u1 1 4", "u2 1 1"}));
    EXPECT_TRUE(window->changeList().empty());
    EXPECT_FALSE(window->applyButton()->isEnabled());

    click("u3", PermissionSetWindowRS);
    EXPECT_FALSE(window->applyButton()->isEnabled()) << "ticks during the pause never enable it";
    // The pause runs on the manual clock. At 2990 ms the button stays off; at 3000 ms it comes on
    // because u3's tick is pending.
    dispatcher->advance(2990ms);
    EXPECT_FALSE(window->applyButton()->isEnabled());
    dispatcher->advance(10ms);
    EXPECT_TRUE(window->applyButton()->isEnabled());
    EXPECT_FALSE(window->isApplyPauseRunning());

    // A second apply restarts the pause; after it, nothing pending: disabled.
    window->applyButton()->click();
    // The second apply sent u3's change, so after the full pause nothing is pending and the button
    // stays off.
    dispatcher->advance(3000ms);
    EXPECT_FALSE(window->applyButton()->isEnabled());
    EXPECT_EQ(delegate.sent.size(), 3);
}

TEST_F(PermissionSetWindowTest, APendingChangeOfADepartedParticipantIsDropped) {
    enter({}, people);
    open();
    click("u1", PermissionSetWindowRS);
    click("u2", PermissionSetWindowRS);
    // u1 leaves: the notice reaches the window, which drops the change.
    manager.deleteUser("u1");
    // Until this runs, u1's change stays in the list.
    dispatcher->runPending();
    EXPECT_EQ(window->changeList().size(), 1u);
    EXPECT_FALSE(shownIds().contains("u1"));

    // u2 leaves and the user applies before the notice arrives: nothing is
    // sent for u2, and the others still are.
    click("u3", AS);
    manager.deleteUser("u2");
    // Apply skips u2 even though its leave notice is still queued, while u3's change to AS (2)
    // goes out.
    window->applyButton()->click();
    EXPECT_EQ(delegate.sent, QStringList{"u3 1 2"});
    // Delivering the queued notice afterwards must not disturb the window.
    dispatcher->runPending();

    // Leaving with a pending change, then closing: nothing to put back, no crash.
    click("u4", DS);
    manager.deleteUser("u4");
    // A new entry under the same id. Closing must not write u4's old value back into it, so its
    // permit stays 0.
    manager.addUser(std::make_shared<UserInfo>("u4", "Carol again", USER_TYPE_S0));
    window->close();
    dispatcher->runPending();
    EXPECT_EQ(permit("u4"), 0);
}

TEST_F(PermissionSetWindowTest, TheWindowAsDrawn) {
    // A maximum of one, so ticking u1's remote settings turns the other cells in that column into
    // hyphens.
    enter({{"MODE_USER_PERMISSION_REMOTESTG_MAX", "1"}}, people);
    manager.recvPermissionCmd("u4", "me", 3, 2, 0, 0);  // a client without any function
    // Together with u4's enable of 0, this gives rows whose function cells are empty.
    manager.permissionInfo().getPermissionData("u3")->setIsSupportFunc(false);
    dispatcher->runPending();
    open();
    click("u1", PermissionSetWindowRS);
    click("u2", DS);
    window->resize(window->size());
    // Converted to ARGB32 so that pixel() gives plain 32-bit colours to test.
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QString dir = QStringLiteral(QUORIX_TEST_BINARY_DIR "/ui-screenshots");
    // mkpath creates the folder and any missing parents; a folder that already exists is fine.
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + "/permission-window.png"));

    // The check mark (blue) in u1's remote-settings cell, a hyphen (grey,
    // disabled) in u2's, and nothing in the empty cell of u3's document sharing.
    const auto inside = [&](QWidget* w) { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); };
    const auto count = [&](const QRect& r, auto match) {
        int n = 0;
        // QRect::bottom() and right() are the last pixels inside, so the inclusive loops cover
        // exactly the widget's area.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (match(QColor(shot.pixel(x, y)))) ++n;
        return n;
    };
    // Strong blue with low red and moderate green, as in the check mark.
    const auto blue = [](const QColor& c) { return c.blue() > 150 && c.red() < 100 && c.green() < 160; };
    const auto grey = [](const QColor& c) {
        // Channels within 12 of each other and red between 61 and 179: a mid grey that excludes a
        // white background and black text.
        return std::abs(c.red() - c.green()) < 12 && std::abs(c.green() - c.blue()) < 12 && c.red() < 180 &&
               c.red() > 60;
    };
    EXPECT_GT(count(inside(cell("u1", PermissionSetWindowRS)), blue), 20);
    EXPECT_GT(count(inside(cell("u2", PermissionSetWindowRS)), grey), 10);
    EXPECT_EQ(count(inside(cell("u2", PermissionSetWindowRS)), blue), 0);
    EXPECT_EQ(count(inside(cell("u3", DS)), blue), 0);
    EXPECT_EQ(count(inside(cell("u3", DS)), grey), 0);
    // The caution in red above the table.
    auto* caution = window->findChild<QLabel*>("cautionLabel");
    ASSERT_NE(caution, nullptr);
    // Strong red with little green, as in the caution text.
    EXPECT_GT(count(inside(caution), [](const QColor& c) { return c.red() > 180 && c.green() < 80; }), 20);
}
