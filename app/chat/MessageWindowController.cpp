/*
 * Runs the message window: a list of conversations on the left, the selected conversation's
 * messages as chat bubbles on the right, and an editor above them that sends to the selected
 * partner through the delegate. selected_ indexes conversations_ and is shared by the list, the
 * bubbles and the editor; -1 means no conversation and keeps the editor disabled. Conversations
 * come from the delegate and from updateData, and possible new partners in destinations_ follow
 * participant reports from the list dispatcher. Each change of selected_ is mirrored into the list
 * under the reloading_ flag so the list's selection handler does not run again, and then the
 * bubbles are rebuilt.
 */
#include "chat/MessageWindowController.h"

#include <QCursor>
#include <QIcon>
#include <QKeyEvent>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QToolButton>

#include "chat/ChatText.h"
#include "platform/Localization.h"
#include "platform/MainBundle.h"
#include "platform/View.h"
#include "ui/CommonAlert.h"
#include "ui/PlaceholderView.h"

// Takes the list by value and removes only the first entry whose user id is myId, skipping null
// entries; a list without that entry comes back unchanged.
std::vector<UserInfoRef> MessageWindowController::removeMyInfoFromListArray(std::vector<UserInfoRef> list,
                                                                            const QString& myId) {
    for (auto it = list.begin(); it != list.end(); ++it)
        if (*it && (*it)->userId() == myId) {
            list.erase(it);
            break;
        }
    return list;
}

MessageWindowController::MessageWindowController(const QRectF& frame, UserInfoRef myInfo, int roomCategory,
                                                 std::vector<MessageInfoRef> conversations,
                                                 const std::vector<UserInfoRef>& userList, bool enable,
                                                 QObject* parent)
    : QObject(parent),
      myInfo_(std::move(myInfo)),
      roomCategory_(roomCategory),
      enable_(enable),
      conversations_(std::move(conversations)) {
    // Room category 1 keeps the whole user list, own entry included, while other categories drop
    // the own entry. The same split decides which dispatcher report refreshes destinations_ later.
    // myInfo_ must not be null here.
    destinations_ = roomCategory_ != 1 ? removeMyInfoFromListArray(userList, myInfo_->userId()) : userList;

    window_ = new Window(
        frame, WindowStyleTitled | WindowStyleClosable | WindowStyleMiniaturizable | WindowStyleResizable);
    window_->setObjectName(QStringLiteral("messageWindow"));
    window_->setTitle(LocalizedString("dfMESSEAGE"));

    auto* toolbar = new QToolBar(window_);
    toolbar->setObjectName(QStringLiteral("message_toolbar_id"));
    toolbar->setMovable(false);
    createButton_ = new QToolButton(toolbar);
    createButton_->setObjectName(QStringLiteral("message_toolbar_id_create"));
    createButton_->setToolTip(LocalizedString("dfSELECTDESTINATION"));
    createButton_->setText(LocalizedString("dfSELECTDESTINATION"));
    if (const auto path =
            MainBundle::pathForResource(QStringLiteral("create_newmessage"), QStringLiteral("png")))
        createButton_->setIcon(QIcon(*path));
    // Without the icon the button falls back to its text and only its height is fixed; with the
    // icon it gets a fixed 44 by 28 size.
    if (createButton_->icon().isNull()) {
        createButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
        createButton_->setFixedHeight(28);
    } else {
        createButton_->setFixedSize(44, 28);
    }
    // A window opened with enable false can start no new conversation from this button.
    createButton_->setEnabled(enable_);
    connect(createButton_, &QToolButton::clicked, this, [this] { onClickNewMessage(); });
    toolbar->addWidget(createButton_);
    if (window_->layout()) window_->layout()->setMenuBar(toolbar);

    auto* root = new View();
    root->setObjectName(QStringLiteral("messageContent"));
    window_->setContentView(root);
    root->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);

    talkList_ = new QListWidget(root);
    talkList_->setObjectName(QStringLiteral("talkList"));
    talkList_->setProperty("columnIdentifier", QStringLiteral("column_id_talk_list"));
    talkList_->setTextElideMode(Qt::ElideRight);
    talkList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(talkList_, &QListWidget::itemSelectionChanged, this, [this] { tableViewSelectionDidChange(); });
    // The first colour is for own lines; sizes are not rounded up, and others' lines sit at the
    // row's x.
    chatArea_ = new ChatBubbleList(QColor::fromRgbF(0, 0.6f, 1.0f, 0.7f),
                                   QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.1f), false, false, root);
    chatArea_->setObjectName(QStringLiteral("chatArea"));
    editorArea_ = new QPlainTextEdit(root);
    editorArea_->setObjectName(QStringLiteral("editorArea"));
    editorArea_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: transparent; border: 1px solid #c8c8c8; }"));
    editorArea_->installEventFilter(this);
    connect(editorArea_, &QPlainTextEdit::textChanged, this, [this] { editorTextChanged(); });
    placeHolder_ = new PlaceholderView(editorArea_->viewport());
    placeHolder_->setObjectName(QStringLiteral("placeHolder"));

    window_->setFrame(frame, false);
    // The editor starts disabled because no conversation is selected yet. layoutViews needs all
    // children made and ends by loading the (empty) bubbles.
    changeEditorState(false);
    reloadTalkList();
    layoutViews();
    listDispatcher_ = std::make_unique<ListNotificatorDispatcher>(ListNotificator::sharedNotificator());
    listDispatcher_->setDelegate(this);
    window_->setDelegate(this);
}

MessageWindowController::~MessageWindowController() {
    if (listDispatcher_) listDispatcher_->setDelegate(nullptr);
    if (editorArea_) editorArea_->removeEventFilter(this);
    // The window is owned here and deleted with the controller, with its delegate cleared first so
    // deletion reports nothing back.
    if (window_) {
        window_->setDelegate(nullptr);
        delete window_.data();
    }
}

void MessageWindowController::showWindow() {
    window_->show();
    window_->makeKeyAndOrderFront();
}

// ---- Layout ----

void MessageWindowController::layoutViews() {
    View* root = window_->contentView();
    if (!root) return;
    // The talk list fills the left kTalkListWidth points at full height. The editor sits 5 points
    // in from it and from the top and is 57 high, and the bubbles fill from y 67 down. With a root
    // 200 points wider than the list, the editor is 190 wide; widths never drop below 10.
    const double w = root->width(), h = root->height();
    View::setFrameOf(talkList_, QRectF(0, 0, kTalkListWidth, h));
    View::setFrameOf(editorArea_, QRectF(kTalkListWidth + 5, 5, std::max(10.0, w - kTalkListWidth - 10), 57));
    View::setFrameOf(chatArea_,
                     QRectF(kTalkListWidth, 67, std::max(10.0, w - kTalkListWidth), std::max(0.0, h - 67)));
    placeHolder_->setGeometry(4, 2, std::max(0, editorArea_->width() - 12), 20);
    // The bubbles are reloaded because their measure width depends on the new window width.
    reloadMessages();
}

void MessageWindowController::windowDidResize(Window*) {
    layoutViews();
}

// ---- Editor ----

void MessageWindowController::changeEditorState(bool enabled) {
    editorArea_->setReadOnly(!enabled);
    editorArea_->setEnabled(enabled);
    placeHolder_->setText(enabled ? LocalizedString("dfTEXTBOX_PLACEHOLDERSTRING")
                                  : LocalizedString("dfMSG_STARTUP_PLACEHOLDERTSTRING"));
    placeHolder_->setVisible(editorArea_->document()->isEmpty());
}

void MessageWindowController::editorTextChanged() {
    // setPlainText below emits textChanged again; cutting_ stops that nested call from cutting a
    // second time and moving the cursor.
    if (cutting_) return;
    QString text = editorArea_->document()->toRawText();
    placeHolder_->setVisible(text.isEmpty() && !editorArea_->hasFocus());
    // The limit counts UTF-16 code units, as QString::size does; longer text is replaced by
    // ChatText::cutToUnits of it, and the cursor moves to the end.
    if (text.size() <= kMaxUnits) return;
    cutting_ = true;
    editorArea_->setPlainText(ChatText::cutToUnits(text, kMaxUnits));
    editorArea_->moveCursor(QTextCursor::End);
    cutting_ = false;
}

bool MessageWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editorArea_ && event->type() == QEvent::FocusIn) placeHolder_->hide();
    if (watched == editorArea_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Return or Enter without Shift sends and is consumed, so no line break is typed;
        // Shift+Return falls through to the editor and inserts one.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & Qt::ShiftModifier)) {
            sendEditorText();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void MessageWindowController::sendEditorText() {
    QString text = editorArea_->document()->toRawText();
    // The raw text separates paragraphs with U+2029, which is sent as a plain newline instead.
    text.replace(QChar(0x2029), QLatin1Char('\n'));
    // Text that ChatText::isBlank accepts is discarded unsent, and the placeholder goes back to
    // the writing prompt.
    if (ChatText::isBlank(text)) {
        editorArea_->clear();
        placeHolder_->setText(LocalizedString("dfTEXTBOX_PLACEHOLDERSTRING"));
        return;
    }
    // Text without a UTF-8 form is not sent and stays in the editor, with an alert sheet shown on
    // the window.
    if (!ChatText::hasUtf8Form(text)) {
        CommonAlert::sharedInstance().showModalSheet(
            window_, std::nullopt, LocalizedString("dfTEXTBOX_SENDMESSAGE_ERR_ALERTMESSASE"),
            LocalizedString("dfTEXTBOX_SENDMESSAGE_ERR_ALERTINFORMATION"), QStringLiteral("OK"), nullptr, {});
        return;
    }
    // The editor is cleared before the delegate gets the text; with no valid selection or no
    // delegate, the text is dropped after clearing.
    if (selected_ >= 0 && selected_ < int(conversations_.size()) && delegate_) {
        const QString partner = conversations_[selected_]->destUser()->userId();
        editorArea_->clear();
        delegate_->sendMessageData(partner, text);
        return;
    }
    editorArea_->clear();
}

// ---- Conversations ----

void MessageWindowController::reloadTalkList() {
    // clear and setCurrentRow emit itemSelectionChanged. reloading_ makes
    // tableViewSelectionDidChange ignore them, so selected_ is kept and restored into the rebuilt
    // list.
    reloading_ = true;
    talkList_->clear();
    for (const MessageInfoRef& c : conversations_) {
        auto* item = new QListWidgetItem(c->destUser()->userName(), talkList_);
        item->setSizeHint(QSize(int(kTalkListWidth), 20));
    }
    if (selected_ >= 0 && selected_ < talkList_->count()) talkList_->setCurrentRow(selected_);
    reloading_ = false;
}

void MessageWindowController::reloadMessages() {
    // Bubble texts are measured against three quarters of the width right of the list, less 16;
    // 400 points there gives 400 × 3 / 4 − 16 = 284.
    chatArea_->setMeasureWidth((window_->frame().width() - kTalkListWidth) * 3.0 / 4.0 - 16);
    std::vector<ChatBubbleItem> items;
    if (selected_ >= 0 && selected_ < int(conversations_.size())) {
        const QString me = myInfo_->userId();
        // A message counts as own when its writer's id equals mine. With no conversation selected,
        // the bubbles are emptied.
        for (const MessageDataRef& m : conversations_[selected_]->messages())
            items.push_back({m->user()->userName(), m->date(), m->message(), m->user()->userId() == me});
    }
    chatArea_->setItems(items);
    chatArea_->scrollToLast();
}

void MessageWindowController::selectRow(int row) {
    reloading_ = true;
    talkList_->setCurrentRow(row);
    reloading_ = false;
}

void MessageWindowController::updateData(const MessageInfoRef& info, bool isNotify) {
    if (!info) return;
    // An update replaces the conversation with the same partner id in place, keeping the list
    // order, or is appended as the new last row.
    const QString id = info->destUser()->userId();
    int index = -1;
    for (int i = 0; i < int(conversations_.size()); ++i)
        if (conversations_[i]->destUser()->userId() == id) {
            conversations_[i] = info;
            index = i;
            break;
        }
    if (index < 0) {
        conversations_.push_back(info);
        index = int(conversations_.size()) - 1;
    }
    reloadTalkList();
    // The first conversation to arrive becomes selected and enables the editor. An update to any
    // other conversation keeps the selection and raises a notice only when isNotify is set.
    if (selected_ < 0) {
        selected_ = index;
        changeEditorState(true);
    } else if (selected_ != index && isNotify && delegate_) {
        delegate_->showMessageInfo(
            LocalizedFormat("dfMSG_INCOMING_RECEIVEMESSAGE", info->destUser()->userName()));
    }
    selectRow(selected_);
    reloadMessages();
}

void MessageWindowController::selectUser(const QString& userId) {
    int index = -1;
    for (int i = 0; i < int(conversations_.size()); ++i)
        if (conversations_[i]->destUser()->userId() == userId) {
            index = i;
            break;
        }
    // A partner with no conversation yet gets one from the delegate, but only if they are in
    // destinations_; a missing partner or a null answer leaves the window unchanged.
    if (index < 0) {
        for (const UserInfoRef& d : destinations_)
            if (d->userId() == userId) {
                const MessageInfoRef info = delegate_ ? delegate_->startConversation(d) : nullptr;
                if (!info) break;
                conversations_.push_back(info);
                index = int(conversations_.size()) - 1;
                reloadTalkList();
                break;
            }
    }
    // Picking the already selected conversation neither reloads the bubbles nor touches the
    // editor.
    if (index < 0 || index == selected_) return;
    if (selected_ < 0) changeEditorState(true);
    selected_ = index;
    selectRow(index);
    reloadMessages();
}

QMenu* MessageWindowController::makeDestinationMenu() {
    // With no destinations there is no menu, so the button click does nothing.
    if (destinations_.empty()) return nullptr;
    // A new menu is built on each click, and the previous one is released with deleteLater.
    if (menu_) menu_->deleteLater();
    menu_ = new QMenu(window_);
    menu_->setObjectName(QStringLiteral("destinationMenu"));
    for (int i = 0; i < int(destinations_.size()); ++i) {
        const UserInfoRef& d = destinations_[i];
        QAction* action = menu_->addAction(d->userName());
        action->setObjectName(d->userId());
        action->setData(i);
        bool exists = false;
        for (const MessageInfoRef& c : conversations_)
            if (c->destUser()->userId() == d->userId()) exists = true;
        // Partners of type H0, and partners who already have a conversation, are listed but
        // disabled.
        action->setEnabled(d->userType() != u"H0" && !exists);
        const QString id = d->userId();
        // The action carries both the index and the id because a participant report may replace
        // destinations_ before the click.
        connect(action, &QAction::triggered, this, [this, i, id] { onSelectMenuItem(i, id); });
    }
    return menu_;
}

void MessageWindowController::onClickNewMessage() {
    if (QMenu* menu = makeDestinationMenu()) menu->popup(QCursor::pos());
}

void MessageWindowController::onSelectMenuItem(int tag, const QString& identifier) {
    UserInfoRef dest;
    // The index is used only if it still names the same id; otherwise the partner is looked up by
    // id, and a partner who has since left yields nothing.
    if (tag >= 0 && tag < int(destinations_.size()) && destinations_[tag]->userId() == identifier) {
        dest = destinations_[tag];
    } else {
        for (const UserInfoRef& d : destinations_)
            if (d->userId() == identifier) {
                dest = d;
                break;
            }
    }
    if (!dest || !delegate_) return;
    // The conversation lives in the conference's list, so it outlasts the window
    // and follows its partner's renaming.
    const MessageInfoRef info = delegate_->startConversation(dest);
    if (!info) return;
    // If the delegate returns a conversation whose partner is already listed, the last such row is
    // selected and nothing is added.
    int index = -1;
    for (int i = 0; i < int(conversations_.size()); ++i)
        if (conversations_[i]->destUser()->userId() == info->destUser()->userId()) index = i;
    if (index < 0) {
        conversations_.push_back(info);
        index = int(conversations_.size()) - 1;
    }
    if (selected_ < 0) changeEditorState(true);
    selected_ = index;
    reloadTalkList();
    selectRow(selected_);
    reloadMessages();
}

void MessageWindowController::tableViewSelectionDidChange() {
    // Changes caused by reloadTalkList and selectRow are ignored here.
    if (reloading_) return;
    const int row = talkList_->currentRow();
    const bool rowSelected = row >= 0 && !talkList_->selectedItems().isEmpty();
    // Losing the row selection clears selected_, empties the bubbles and disables the editor.
    if (!rowSelected) {
        selected_ = -1;
        reloadMessages();
        changeEditorState(false);
        return;
    }
    // The first selection enables the editor.
    if (selected_ < 0) {
        changeEditorState(true);
    } else if (selected_ != row && !editorArea_->document()->isEmpty()) {
        // Text written to another partner is not carried over.
        editorArea_->clear();
        placeHolder_->setText(LocalizedString("dfTEXTBOX_PLACEHOLDERSTRING"));
    }
    selected_ = row;
    reloadMessages();
}

// ---- Participants and closing ----

void MessageWindowController::didChangeSpeaker(ListNotificatorDispatcher*,
                                               const SpeakerInfoList& speakerList) {
    // Room category 1 takes its destinations from client reports, and other categories take
    // speaker reports minus my own entry. Open conversations are not touched.
    if (roomCategory_ == 1) return;
    std::vector<UserInfoRef> list(speakerList.begin(), speakerList.end());
    destinations_ = removeMyInfoFromListArray(std::move(list), myInfo_->userId());
}

void MessageWindowController::didChangeClient(ListNotificatorDispatcher*, const UserInfoList& clientList) {
    if (roomCategory_ != 1) return;
    destinations_ = clientList;
}

void MessageWindowController::windowWillClose(Window*) {
    // The dispatcher is dropped so no participant reports arrive after the delegate, which
    // releases this controller with deleteLater, hears of the close.
    if (listDispatcher_) listDispatcher_->setDelegate(nullptr);
    listDispatcher_.reset();
    if (delegate_) delegate_->onCloseMessageWindow(window_->frame());
}
