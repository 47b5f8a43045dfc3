/*
 * Shows the room's participants in a window with three tabs of tables (clients, speakers and those
 * waiting to speak) and turns clicks into requests to clientListDelegate_. The tables are filled
 * from mListArry, mSpeakerListArray and mReserveListArray. The list notices or setListArray
 * replace these before the affected tables are reloaded, and the client table's marks depend on
 * all three. The chosen participant is kept as a table, a user id and a row (miSelectedRow); the
 * buttons and popup menus act on that row and clear it afterwards.
 */
#include "participants/ClientListWindowController.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/Localization.h"
#include "platform/Menu.h"
#include "platform/View.h"

namespace {
constexpr int kRowHeight = 20;
constexpr int kClientListWindowControllerIconColumnWidth = 28;
}  // namespace

// The buttons start disabled and only the chair's updates enable them. The dispatcher is made
// last, after the tables that its notices reload.
ClientListWindowController::ClientListWindowController(const QRectF& frame, UserInfoRef myInfo,
                                                       const QString& ownerId, int roomCategory,
                                                       bool captainFree, bool webinar, QObject* parent)
    : QObject(parent),
      mMyUserInfo(std::move(myInfo)),
      mOwnerUserIdStr(ownerId),
      miRoomCategory(roomCategory),
      mbIsCaptainFree(captainFree),
      mbIsWebinar(webinar) {
    window_ = new Window(frame, WindowStyleTitled | WindowStyleClosable | WindowStyleResizable);
    window_->setObjectName(QStringLiteral("clientListWindow"));
    window_->setTitle(LocalizedString("dfLISTWINDOW_TITLE"));
    QPalette pal = window_->palette();
    pal.setColor(QPalette::Window, QColor::fromRgbF(0.98f, 0.98f, 0.98f, 1.0f));
    window_->setPalette(pal);
    window_->setAutoFillBackground(true);
    window_->setDelegate(this);

    auto* content = new View();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(5, 5, 5, 5);
    tabs_ = new QTabWidget(content);
    tabs_->setObjectName(QStringLiteral("clientListTabs"));
    layout->addWidget(tabs_);

    clientTable_ = makeTable("clientTable", true);
    tabs_->addTab(clientTable_, LocalizedString("dfCLIENTLIST_TAB_CLIENT"));

    auto* speakerPage = new QWidget();
    auto* speakerLayout = new QVBoxLayout(speakerPage);
    speakerLayout->setContentsMargins(0, 0, 0, 0);
    speakerTable_ = makeTable("speakerTable", true);
    removeBtn_ = new QPushButton(LocalizedString("dfREMOVE"), speakerPage);
    removeBtn_->setObjectName(QStringLiteral("removeBtn"));
    removeBtn_->setEnabled(false);
    speakerLayout->addWidget(speakerTable_);
    speakerLayout->addWidget(removeBtn_, 0, Qt::AlignRight);
    tabs_->addTab(speakerPage, LocalizedString("dfCLIENTLIST_TAB_SPEAKER"));

    auto* reservePage = new QWidget();
    auto* reserveLayout = new QVBoxLayout(reservePage);
    reserveLayout->setContentsMargins(0, 0, 0, 0);
    reserveTable_ = makeTable("reserveTable", false);
    allowBtn_ = new QPushButton(LocalizedString("dfALLOW"), reservePage);
    allowBtn_->setObjectName(QStringLiteral("allowBtn"));
    allowBtn_->setEnabled(false);
    denyBtn_ = new QPushButton(LocalizedString("dfDENY"), reservePage);
    denyBtn_->setObjectName(QStringLiteral("denyBtn"));
    denyBtn_->setEnabled(false);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(allowBtn_);
    buttons->addWidget(denyBtn_);
    reserveLayout->addWidget(reserveTable_);
    reserveLayout->addLayout(buttons);
    tabs_->addTab(reservePage, LocalizedString("dfCLIENTLIST_TAB_RESERVE"));

    window_->setContentView(content);
    connect(removeBtn_, &QPushButton::clicked, this, [this] { onClickRemoveBtn(); });
    connect(allowBtn_, &QPushButton::clicked, this, [this] { onClickAllowBtn(); });
    connect(denyBtn_, &QPushButton::clicked, this, [this] { onClickDenyBtn(); });
    // Switching tabs drops every selection, so no button or menu acts on a row of a hidden tab.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { deselectAll(); });

    mNotificator = std::make_unique<ListNotificatorDispatcher>(ListNotificator::sharedNotificator());
    mNotificator->setDelegate(this);
}

ClientListWindowController::~ClientListWindowController() {
    // The notices stop first, so none reaches this object while it is torn down. The window's
    // delegate is cleared before the window is deleted, so the window calls nothing back here.
    mNotificator.reset();
    if (window_) {
        window_->setDelegate(nullptr);
        delete window_.data();
    }
}

QTableWidget* ClientListWindowController::makeTable(const char* name, bool withIcon) {
    // With an icon there are two columns, a fixed 28-pixel mark column and a stretched name
    // column; otherwise there is only the name column.
    auto* table = new QTableWidget(0, withIcon ? 2 : 1);
    table->setObjectName(QString::fromLatin1(name));
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table->setShowGrid(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setTextElideMode(Qt::ElideRight);
    table->setIconSize(QSize(25, 25));
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (withIcon) {
        table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
        table->setColumnWidth(0, kClientListWindowControllerIconColumnWidth);
    }
    table->horizontalHeader()->setSectionResizeMode(withIcon ? 1 : 0, QHeaderView::Stretch);
    // Presses on the rows and the focus they give: see eventFilter.
    table->installEventFilter(this);
    table->viewport()->installEventFilter(this);
    connect(table, &QTableWidget::itemSelectionChanged, this, [this, table] {
        // setRowCount and setItem change the selection during a reload. Those changes are ignored,
        // and keepSelection sets the selection afterwards.
        if (reloading_) return;
        const QList<QTableWidgetItem*> selected = table->selectedItems();
        if (selected.isEmpty()) {
            // An emptied selection clears the record only when this table held it, so clearing one
            // table while another holds the choice keeps the other's choice.
            if (selectedTable_ == table) {
                miSelectedRow = -1;
                selectedTable_ = nullptr;
                selectedUserId_.reset();
            }
            return;
        }
        const int row = selected.first()->row();
        const UserInfoRef user = userOfRow(table, row);
        selectedTable_ = table;
        selectedUserId_ = user ? std::optional<QString>(user->userId()) : std::nullopt;
        // The own speaker row can be selected but stands for nobody here.
        const bool ownSpeaker =
            table == speakerTable_ && user && mMyUserInfo && user->userId() == mMyUserInfo->userId();
        miSelectedRow = ownSpeaker ? kOwnSpeakerRow : row;
    });
    return table;
}

ListMark ClientListWindowController::clientMarkFor(const QString& userId, const QString& ownerId,
                                                   const std::vector<SpeakerInfoRef>& speakers,
                                                   const std::vector<UserInfoRef>& reservers) {
    // The checks go in order. The owner is always Chair; with no speakers nobody else gets a mark,
    // even someone waiting; Speaking is tested before Waiting, so a user in both lists shows
    // Speaking.
    if (userId == ownerId) return ListMark::Chair;
    if (speakers.empty()) return ListMark::None;
    for (const SpeakerInfoRef& s : speakers)
        if (s->userId() == userId) return ListMark::Speaking;
    for (const UserInfoRef& u : reservers)
        if (u->userId() == userId) return ListMark::Waiting;
    return ListMark::None;
}

UserInfoRef ClientListWindowController::clientAt(int row) const {
    // Row 0 is the own user and row r is mListArry[r - 1]; with three clients the table has rows 0
    // to 3.
    if (row == 0) return mMyUserInfo;
    if (row < 0 || size_t(row - 1) >= mListArry.size()) return nullptr;
    return mListArry[size_t(row - 1)];
}

UserInfoRef ClientListWindowController::userOfRow(QTableWidget* table, int row) const {
    // Only the client table has the own user's row on top; the other tables map rows straight to
    // their lists.
    if (table == clientTable_) return clientAt(row);
    if (row < 0) return nullptr;
    if (table == speakerTable_)
        return size_t(row) < mSpeakerListArray.size() ? mSpeakerListArray[size_t(row)] : nullptr;
    if (table == reserveTable_)
        return size_t(row) < mReserveListArray.size() ? mReserveListArray[size_t(row)] : nullptr;
    return nullptr;
}

// After a reload the selection stays with its participant, wherever the list
// put him, or goes when he left. A table without a chosen participant shows
// no selection and has no current row: when the current row goes, the table
// would highlight a neighbour the user never chose, and a click on him would
// then change nothing, so that no button would act on him.
void ClientListWindowController::keepSelection(QTableWidget* table) {
    if (selectedTable_ == table && selectedUserId_) {
        for (int r = 0; r < table->rowCount(); ++r) {
            const UserInfoRef user = userOfRow(table, r);
            if (user && user->userId() == *selectedUserId_) {
                table->selectRow(r);
                return;
            }
        }
        miSelectedRow = -1;
        selectedTable_ = nullptr;
        selectedUserId_.reset();
    }
    table->clearSelection();
    table->selectionModel()->clearCurrentIndex();
}

bool ClientListWindowController::isChair() const {
    return mMyUserInfo && mMyUserInfo->userId() == mOwnerUserIdStr;
}

// ---- Tables ----

namespace {
// The table takes ownership of the new items in place of those it held at these cells. A null mark
// still fills the icon cell with an empty item, and the own user's name is drawn in blue.
void setRow(QTableWidget* table, int row, const UserInfoRef& user, const QString& me, const QPixmap* mark) {
    int column = 0;
    if (mark != nullptr) {
        auto* icon = new QTableWidgetItem();
        if (!mark->isNull()) icon->setData(Qt::DecorationRole, *mark);
        table->setItem(row, column++, icon);
    }
    auto* name = new QTableWidgetItem(user->userName());
    if (user->userId() == me) name->setForeground(QColor(Qt::blue));
    table->setItem(row, column, name);
}
}  // namespace

void ClientListWindowController::reloadClientTable() {
    reloading_ = true;
    const QString me = mMyUserInfo ? mMyUserInfo->userId() : QString();
    // There is one row more than there are clients, for the own user's row 0; when there is no own
    // user, that row is skipped.
    const int rows = static_cast<int>(mListArry.size()) + 1;
    clientTable_->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        const UserInfoRef user = clientAt(r);
        if (!user) continue;
        const QPixmap mark = ListWindow::markImage(
            clientMarkFor(user->userId(), mOwnerUserIdStr, mSpeakerListArray, mReserveListArray));
        setRow(clientTable_, r, user, me, &mark);
    }
    // reloading_ is lowered before keepSelection, so the selection that keepSelection sets is
    // recorded by the table's handler.
    reloading_ = false;
    keepSelection(clientTable_);
}

void ClientListWindowController::reloadSpeakerTable() {
    reloading_ = true;
    const QString me = mMyUserInfo ? mMyUserInfo->userId() : QString();
    speakerTable_->setRowCount(static_cast<int>(mSpeakerListArray.size()));
    for (size_t r = 0; r < mSpeakerListArray.size(); ++r) {
        const SpeakerInfoRef& s = mSpeakerListArray[r];
        // In the speaker table only the owner gets a mark.
        const QPixmap mark =
            ListWindow::markImage(s->userId() == mOwnerUserIdStr ? ListMark::Chair : ListMark::None);
        setRow(speakerTable_, int(r), s, me, &mark);
    }
    reloading_ = false;
    keepSelection(speakerTable_);
}

void ClientListWindowController::reloadReserveTable() {
    reloading_ = true;
    const QString me = mMyUserInfo ? mMyUserInfo->userId() : QString();
    reserveTable_->setRowCount(static_cast<int>(mReserveListArray.size()));
    // The reserve table has no icon column, so no mark is passed.
    for (size_t r = 0; r < mReserveListArray.size(); ++r)
        setRow(reserveTable_, int(r), mReserveListArray[r], me, nullptr);
    reloading_ = false;
    keepSelection(reserveTable_);
}

void ClientListWindowController::updateRemoveBtn() {
    // Only the chair's buttons change; for everyone else they stay disabled as made. isChair also
    // makes sure mMyUserInfo is set before the loop reads it.
    if (!isChair()) return;
    bool other = false;
    // Remove is enabled when at least one speaker other than the own user is listed, whether or
    // not a row is chosen.
    for (const SpeakerInfoRef& s : mSpeakerListArray) other = other || s->userId() != mMyUserInfo->userId();
    removeBtn_->setEnabled(other);
}

void ClientListWindowController::updateReserveBtns() {
    if (!isChair()) return;
    allowBtn_->setEnabled(!mReserveListArray.empty());
    denyBtn_->setEnabled(!mReserveListArray.empty());
}

void ClientListWindowController::setListArray(const std::vector<UserInfoRef>& clientList) {
    // Only the client table reloads; its marks use the speaker and reserve lists already held.
    mListArry = clientList;
    reloadClientTable();
}

void ClientListWindowController::setListArray(const std::vector<UserInfoRef>& clientList,
                                              const std::vector<SpeakerInfoRef>& speakerList,
                                              const std::vector<UserInfoRef>& reserveList) {
    // All three lists are replaced before any reload, since the client marks read the other two.
    mListArry = clientList;
    mSpeakerListArray = speakerList;
    mReserveListArray = reserveList;
    reloadClientTable();
    reloadSpeakerTable();
    reloadReserveTable();
    updateRemoveBtn();
    updateReserveBtns();
}

void ClientListWindowController::deselectAll() {
    for (QTableWidget* t : {clientTable_, speakerTable_, reserveTable_}) t->clearSelection();
    // Only miSelectedRow is reset here. The recorded table and id are cleared by the selection
    // handler as each table empties.
    miSelectedRow = -1;
}

// ---- The user's actions ----

Menu* ClientListWindowController::validateFirstResponder(QTableWidget* table) {
    // A menu needs a delegate and a selected row in this table. It is built for miSelectedRow, not
    // for the row under the pointer, and a null result from the delegate means no menu.
    if (clientListDelegate_ == nullptr || table == nullptr || table->selectedItems().isEmpty())
        return nullptr;
    const int row = miSelectedRow;
    Menu* menu = nullptr;
    if (table == clientTable_) {
        // Row 0 is the own user: no menu.
        if (row > 0 && size_t(row - 1) < mListArry.size())
            menu = clientListDelegate_->makePopupClientMenu(mListArry[size_t(row - 1)]);
    } else if (table == speakerTable_) {
        if (row >= 0 && size_t(row) < mSpeakerListArray.size())
            menu = clientListDelegate_->makePopupSpeakerMenu(mSpeakerListArray[size_t(row)]);
    } else if (table == reserveTable_) {
        if (row >= 0 && size_t(row) < mReserveListArray.size())
            menu = clientListDelegate_->makePopupReserverMenu(mReserveListArray[size_t(row)]);
    }
    if (menu == nullptr) return nullptr;
    // The menu deletes itself when it closes. The row it was opened for is deselected, so the
    // buttons no longer act on it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(QCursor::pos());
    table->clearSelection();
    miSelectedRow = -1;
    return menu;
}

// A left click chooses the row under the pointer, the row the buttons act
// on. The menu of a row opens on a right click on it, and on the press on the
// row still chosen from before that makes its table the focus; either way the
// menu's row is deselected and the press goes no further.
bool ClientListWindowController::eventFilter(QObject* watched, QEvent* event) {
    // The window system gives a table the focus before the press reaches it.
    if (event->type() == QEvent::FocusIn) {
        auto* table = qobject_cast<QTableWidget*>(watched);
        if (table != nullptr && static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
            // A focus given by a mouse press marks the table, so the press that follows counts as
            // the one that made it the focus.
            focusedByPress_ = table;
            // A press that went elsewhere (the table's frame or scroll bar)
            // leaves no mark for the next one.
            QMetaObject::invokeMethod(this, [this] { focusedByPress_ = nullptr; }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
    if (event->type() != QEvent::MouseButtonPress) return QObject::eventFilter(watched, event);
    QTableWidget* table = nullptr;
    for (QTableWidget* t : {clientTable_, speakerTable_, reserveTable_})
        if (t != nullptr && t->viewport() == watched) table = t;
    if (table == nullptr) return QObject::eventFilter(watched, event);
    // The press makes the table the focus when the focus-in just marked it, or when the table does
    // not have the focus yet.
    const bool becomesFocus = focusedByPress_ == table || !table->hasFocus();
    focusedByPress_ = nullptr;
    const auto* press = static_cast<QMouseEvent*>(event);
    // rowAt gives -1 below the last row.
    const int row = table->rowAt(int(press->position().y()));
    if (press->button() == Qt::RightButton) {
        // A right click off the rows is swallowed without changing the selection. On a row it
        // first selects that row, so the menu is built for it.
        if (row < 0) return true;
        table->selectRow(row);
        validateFirstResponder(table);
        return true;
    }
    // Any left press other than one on the already chosen row, as its table takes the focus, goes
    // on to the table and changes the choice as usual.
    const QList<QTableWidgetItem*> chosen = table->selectedItems();
    if (press->button() == Qt::LeftButton && becomesFocus && row >= 0 && !chosen.isEmpty() &&
        chosen.first()->row() == row) {
        // Setting the focus here sends a focus-in that marks the table again, so the mark is
        // cleared right after.
        table->setFocus(Qt::MouseFocusReason);
        focusedByPress_ = nullptr;
        // When no menu is made, as for the own client row, the press goes on to the table.
        if (validateFirstResponder(table) != nullptr) return true;
    }
    return QObject::eventFilter(watched, event);
}

void ClientListWindowController::onClickRemoveBtn() {
    // The row must still fall within the speaker list, which a notice may have shortened since the
    // row was chosen.
    const int row = miSelectedRow;
    if (row < 0 || size_t(row) >= mSpeakerListArray.size()) return;
    if (clientListDelegate_ != nullptr) clientListDelegate_->endSpeech(mSpeakerListArray[size_t(row)]);
    speakerTable_->clearSelection();
    miSelectedRow = -1;
}

void ClientListWindowController::onClickAllowBtn() {
    const int row = miSelectedRow;
    if (row < 0 || size_t(row) >= mReserveListArray.size()) return;
    // changeReserveState gets true here and false from the deny button, each time with the same
    // chosen reserver.
    if (clientListDelegate_ != nullptr)
        clientListDelegate_->changeReserveState(true, mReserveListArray[size_t(row)]);
    reserveTable_->clearSelection();
    miSelectedRow = -1;
}

void ClientListWindowController::onClickDenyBtn() {
    const int row = miSelectedRow;
    if (row < 0 || size_t(row) >= mReserveListArray.size()) return;
    if (clientListDelegate_ != nullptr)
        clientListDelegate_->changeReserveState(false, mReserveListArray[size_t(row)]);
    reserveTable_->clearSelection();
    miSelectedRow = -1;
}

void ClientListWindowController::windowWillClose(Window*) {
    // closing_ is set before the delegate hears of the close.
    closing_ = true;
    if (clientListDelegate_ != nullptr) clientListDelegate_->closeListWindow(QRectF());
}

// ---- List notices ----

void ClientListWindowController::didChangeSpeaker(ListNotificatorDispatcher*,
                                                  const SpeakerInfoList& speakerList) {
    // The client table reloads too, since its Speaking marks come from this list.
    mSpeakerListArray = speakerList;
    reloadClientTable();
    reloadSpeakerTable();
    updateRemoveBtn();
}

void ClientListWindowController::didChangeClient(ListNotificatorDispatcher*, const UserInfoList& clientList) {
    // setListArray reloads only the client table; the buttons are then recomputed.
    setListArray(clientList);
    updateRemoveBtn();
    updateReserveBtns();
}

void ClientListWindowController::didChangeReserver(ListNotificatorDispatcher*,
                                                   const UserInfoList& reserverList) {
    mReserveListArray = reserverList;
    // The client table's Waiting marks come from this list, so it reloads too.
    reloadClientTable();
    reloadReserveTable();
    updateReserveBtns();
}

void ClientListWindowController::didChangeOwner(ListNotificatorDispatcher*, const QString& ownerId) {
    // The client table's Chair mark follows the new owner, and isChair reads the new id from now
    // on.
    mOwnerUserIdStr = ownerId;
    reloadClientTable();
}
