/*
 * Builds the table and selection handling shared by the floor lists: subclasses supply rowUsers,
 * and reloadData fills the icon and name columns from it, marking the owner with an icon when
 * ownerIcon is set and the own user in blue. The selection is kept in miSelectedRow beside the
 * table's own highlight, with kOwnRowSelected for the own row. Clicks on a cell select through
 * cellClicked, presses on empty table space or the view clear the selection, and right presses go
 * to the subclass. The destructor clears the dispatcher's delegate so it stops calling back into
 * this view.
 */
#include "conference/FloorListView.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

#include "conference/FloorListButton.h"
#include "platform/Localization.h"
#include "platform/MainBundle.h"

namespace {
constexpr double kIconColumnWidth = 20;
constexpr int kIconSize = 12;
}  // namespace

FloorListView::FloorListView(const QRectF& frame, const QString& headerTitle, bool ownerIcon, QWidget* parent)
    : View(frame, parent), ownerIcon_(ownerIcon) {
    const double x = 0, w = frame.width(), h = frame.height();
    mTableview = new QTableWidget(0, 2, this);
    mTableview->setObjectName(QStringLiteral("floorListTable"));
    // Bottom-up, the table's lower edge sits 40 above the view's bottom (room for the buttons) and
    // its top 5 below the view's top, with 5 at each side; fitFuncBtns later moves the lower edge.
    View::setFrameOf(mTableview, QRectF(x + 5, 40, w - 10, h - 45));
    View::setAutoresizingMaskOf(mTableview, ViewHeightSizable);
    mTableview->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mTableview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mTableview->setHorizontalHeaderLabels({QString(), headerTitle});
    mTableview->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    mTableview->horizontalHeader()->setSectionsMovable(false);
    mTableview->setColumnWidth(0, int(kIconColumnWidth));
    // The name column takes what the icon column leaves of the table's width w - 10.
    mTableview->setColumnWidth(1, int(w - 10 - kIconColumnWidth));
    mTableview->verticalHeader()->hide();
    mTableview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mTableview->setSelectionMode(QAbstractItemView::SingleSelection);
    mTableview->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTableview->setWordWrap(false);
    mTableview->setTextElideMode(Qt::ElideRight);
    // The filter on the viewport sees presses before the table does, so right presses and presses
    // below the last row are caught first.
    mTableview->viewport()->installEventFilter(this);
    connect(mTableview, &QTableWidget::cellClicked, this, [this](int row, int) { selectRow(row); });
    mNotificator = std::make_unique<ListNotificatorDispatcher>(ListNotificator::sharedNotificator());
    mNotificator->setDelegate(this);
}

FloorListView::~FloorListView() {
    mNotificator->setDelegate(nullptr);
}

QPushButton* FloorListView::makeFuncBtn(const QRectF& frame, const QString& title, const QString& name) {
    auto* button = new FloorListButton(title, this);
    button->setObjectName(name);
    View::setFrameOf(button, frame);
    return button;
}

void FloorListView::fitFuncBtns(const std::vector<QPushButton*>& buttons, const QStringList& titles) {
    if (buttons.empty()) return;
    // Every button is measured at the first one's width, so the buttons are expected to share it;
    // the height is the tallest any of titles needs, not only the titles shown now.
    auto* first = static_cast<FloorListButton*>(buttons.front());
    double height = 0;
    for (const QString& title : titles) height = std::max(height, double(first->heightFor(title)));
    for (QPushButton* button : buttons) {
        const QRectF frame = View::frameOf(button);
        View::setFrameOf(button, QRectF(frame.x(), frame.y(), frame.width(), height));
    }
    // The table keeps its margins: 10 above the buttons, 5 below the top.
    const QRectF table = View::frameOf(mTableview);
    // Bottom-up, the first button's y is its lower edge, so y + height is its top. Example:
    // buttons at y 5, 30 high, put the table's bottom at 45 and, in a 300-high view, make it 250
    // high.
    const double bottom = View::frameOf(first).y() + height + 10;
    View::setFrameOf(mTableview, QRectF(table.x(), bottom, table.width(), frame().height() - bottom - 5));
}

bool FloorListView::isOwner() const {
    return mMyUserInfo != nullptr && mMyUserInfo->userId() == mOwnerUserIdStr;
}

bool FloorListView::isOwnUser(const UserInfoRef& user) const {
    return user != nullptr && mMyUserInfo != nullptr && user->userId() == mMyUserInfo->userId();
}

void FloorListView::deselectRow() {
    miSelectedRow = kNoSelection;
    mTableview->clearSelection();
}

void FloorListView::selectRow(int row) {
    const std::vector<UserInfoRef> users = rowUsers();
    if (row < 0 || row >= int(users.size())) return;
    mTableview->selectRow(row);
    // The own row is stored as kOwnRowSelected rather than its index, so validSelectedRow reports
    // no selection although the table shows the row highlighted.
    miSelectedRow = isOwnUser(users[size_t(row)]) ? kOwnRowSelected : row;
}

int FloorListView::validSelectedRow() const {
    // rowUsers is asked anew, so an index left from a longer list fails once the list shrinks; the
    // negative markers fail the first test.
    if (miSelectedRow < 0 || miSelectedRow >= qint64(rowUsers().size())) return -1;
    return int(miSelectedRow);
}

void FloorListView::reloadData() {
    const std::vector<UserInfoRef> users = rowUsers();
    // setRowCount drops rows beyond the new count; setItem below replaces the items of the rows
    // that remain.
    mTableview->setRowCount(int(users.size()));
    const auto icon =
        MainBundle::pathForResource(QStringLiteral("video_mark_special"), QStringLiteral("png"));
    for (size_t r = 0; r < users.size(); ++r) {
        const UserInfoRef& user = users[r];
        auto* iconItem = new QTableWidgetItem();
        if (ownerIcon_ && user->userId() == mOwnerUserIdStr && icon)
            iconItem->setIcon(QIcon(QPixmap(*icon).scaled(kIconSize, kIconSize)));
        mTableview->setItem(int(r), 0, iconItem);
        auto* name = new QTableWidgetItem(user->userName());
        if (isOwnUser(user)) name->setForeground(Qt::blue);
        mTableview->setItem(int(r), 1, name);
    }
    // The selection stays on its row while the row exists.
    const int row = validSelectedRow();
    if (row >= 0) mTableview->selectRow(row);
}

void FloorListView::mousePressEvent(QMouseEvent* event) {
    View::mousePressEvent(event);
    // Only presses on the view's own area reach here, not those taken by the table or buttons.
    deselectRow();
}

bool FloorListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mTableview->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // position() is in viewport coordinates, which rowAt expects; it gives -1 below the last
        // row.
        const int row = mTableview->rowAt(int(mouse->position().y()));
        if (mouse->button() == Qt::RightButton) {
            rightMouseDown();
            // Returning true keeps the table from handling the right press as well.
            return true;
        }
        // A click on no row clears the selection.
        if (row < 0) deselectRow();
    }
    // Left presses go on to the table, whose cellClicked then calls selectRow.
    return View::eventFilter(watched, event);
}
