/*
 * Builds the chat pane by hand: a bubble list of the lines, a plain-text editor and a save and a
 * send button, placed at fixed offsets by layOut. In the webinar pane the buttons show and keep a
 * focus marker; in the window they stay hidden and Return sends. The reader's scroll position is
 * kept as a fraction of the content height. willResizeSuper records it and refreshTable restores
 * it, while relayingOut_ stops the view's own scrolling from overwriting it. Sends go through
 * editEnd to the delegate, and saves go through the save panel and a worker queue. New lines can
 * light a stylesheet frame accent that a 500 ms single-shot timer or a click removes.
 */
#include "chat/TextBoxViewController.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <cmath>

#include "chat/ChatText.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/SaveFolder.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"
#include "services/LogFileManager.h"
#include "services/LogMessage.h"
#include "services/SettingNotificator.h"
#include "ui/CommonAlert.h"
#include "ui/PlaceholderView.h"

TextBoxViewController::TextBoxViewController(UserInfoRef user, std::vector<TextBoxDataRef> lines,
                                             bool saveDisable, bool isWebinar,
                                             const std::optional<QColor>& noticeColor, bool isNotify,
                                             bool isNotifySetting, QWidget* parent)
    : View(parent),
      user_(std::move(user)),
      lines_(std::move(lines)),
      saveDisable_(saveDisable),
      isWebinar_(isWebinar) {
    setObjectName(QStringLiteral("textbox_id"));
    setAttribute(Qt::WA_StyledBackground, true);
    // Without a notice colour the accent is an opaque red.
    frameAccentColor_ = noticeColor ? *noticeColor : QColor::fromRgbF(0.9f, 0, 0, 1.0f);
    isNotificationOn_ = isNotify;
    // The stored setting can only turn notices off or on when both isNotify and isNotifySetting
    // are true and the key exists. For example, true, true and a stored 0 give off.
    if (isNotify && isNotifySetting && UserDefaults::standard().hasKey(QStringLiteral("KeyNotifyChat")))
        isNotificationOn_ = UserDefaults::standard().integerForKey(QStringLiteral("KeyNotifyChat")) != 0;
    setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    // The dispatcher reports the settings window's chat-notice change through didChangeChatNotify;
    // the destructor detaches it.
    settingNotices_ = std::make_unique<SettingNotificatorDispatcher>(&SettingNotificator::sharedNotificator());
    settingNotices_->setDelegate(this);

    chatArea_ = new ChatBubbleList(QColor::fromRgbF(0, 0.8f, 1.0f, 0.3f),
                                   QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.1f), true, true, this);
    chatArea_->setObjectName(QStringLiteral("chatArea"));

    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName(QStringLiteral("editor"));
    editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: white; border: 1px solid #c8c8c8; }"));
    // The filter lets eventFilter take Return, Shift+Return, Tab and focus-in before the editor
    // sees them.
    editor_->installEventFilter(this);
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] { editorTextChanged(); });

    saveBtn_ = new QPushButton(this);
    saveBtn_->setObjectName(QStringLiteral("saveBtn"));
    saveBtn_->setText(LocalizedString("dfSAVE"));
    saveBtn_->setToolTip(LocalizedString("dfSAVE"));
    saveBtn_->installEventFilter(this);
    sendBtn_ = new QPushButton(this);
    sendBtn_->setObjectName(QStringLiteral("sendBtn"));
    sendBtn_->setText(LocalizedString("dfSEND"));
    sendBtn_->setToolTip(LocalizedString("dfSEND"));
    sendBtn_->installEventFilter(this);
    connect(sendBtn_, &QPushButton::clicked, this, [this] { OnClickSendBtn(); });
    if (isWebinar_) {
        // With saving disabled the save button is hidden and its click is never connected.
        if (saveDisable_) {
            saveBtn_->hide();
            saveBtn_->setEnabled(false);
        } else {
            connect(saveBtn_, &QPushButton::clicked, this, [this] { onClickSaveBtn(); });
        }
        // Both buttons start without the focus marker.
        setFocusStatus(saveBtn_, false);
        setFocusStatus(sendBtn_, false);
    } else {
        // The window's toolbar saves; Return sends.
        saveBtn_->hide();
        saveBtn_->setEnabled(false);
        sendBtn_->hide();
        sendBtn_->setEnabled(false);
    }

    accentTimer_.setSingleShot(true);
    // Single-shot, so one accent is removed once, 500 ms after the timer starts.
    accentTimer_.setInterval(500);
    connect(&accentTimer_, &QTimer::timeout, this, [this] { removeFrameAccent(); });

    savePanel_ = [this](const QString& proposed) -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(
            this, QString(), SaveFolder::proposedPath(proposed + QStringLiteral(".txt")),
            QStringLiteral("Text (*.txt)"));
        // An empty path from the dialog means cancelled; only a chosen path is remembered for the
        // next proposal.
        if (path.isEmpty()) return std::nullopt;
        SaveFolder::remember(path);
        return path;
    };
    isKeyWindow_ = [this] { return window() && window()->isActiveWindow(); };

    // No notice comes before a resize starts here, so the position is taken
    // whenever the reader scrolls; a relayout puts it back and keeps it.
    connect(chatArea_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Without this guard, every relayout's scroll change would be recorded as if the reader
        // had scrolled.
        if (!relayingOut_) willResizeSuper();
    });

    resize(465, 380);
    // Lays out scrolled to the newest line and records that position.
    reloadUI(true);
    willResizeSuper();
}

TextBoxViewController::~TextBoxViewController() {
    // Stops setting notices from reaching a half-destroyed object.
    settingNotices_->setDelegate(nullptr);
    // The children go after this object: no more of their events here.
    for (QObject* child : {static_cast<QObject*>(editor_.data()), static_cast<QObject*>(saveBtn_.data()),
                           static_cast<QObject*>(sendBtn_.data())})
        if (child) child->removeEventFilter(this);
    accentTimer_.stop();
}

// ---- Layout ----

void TextBoxViewController::reloadUI(bool scrollToLast) {
    // Only the outermost call clears the flag. A reloadUI reached while updateData or another
    // reloadUI holds relayingOut_ leaves it set for that caller.
    const bool outer = !relayingOut_;
    relayingOut_ = true;
    layOut(scrollToLast);
    if (outer) relayingOut_ = false;
    // Scrolled to the last line: that is where the next resize starts from.
    if (scrollToLast) willResizeSuper();
}

void TextBoxViewController::layOut(bool scrollToLast) {
    const double w = width(), h = height();
    double editorWidth = w - 10;
    // In the pane the width leaves room for both buttons when save is shown or enabled, otherwise
    // for send alone. isVisible is false until the view is shown, so !saveDisable_ counts too.
    // Width 465 gives 455 in the window, 347 with save and 391 without, each leaving a 5-point gap
    // before the first button.
    if (isWebinar_) editorWidth = saveBtn_->isVisible() || !saveDisable_ ? w - 118 : w - 74;
    View::setFrameOf(editor_, QRectF(5, 5, std::max(10.0, editorWidth), 57));
    if (!placeholder_) {
        // Created on the first layout as a child of the editor's viewport, so it sits over the
        // text area.
        placeholder_ = new PlaceholderView(editor_->viewport());
        placeholder_->setObjectName(QStringLiteral("placeholder"));
    }
    placeholder_->setGeometry(4, 2, std::max(0, editor_->width() - 12), 20);
    // The hint shows only when the editor is empty and unfocused.
    placeholder_->setVisible(editor_->document()->isEmpty() && !editor_->hasFocus());
    if (isWebinar_) {
        View::setFrameOf(sendBtn_, QRectF(w - 64, 5, 59, 28));
        View::setFrameOf(saveBtn_, QRectF(w - 108, 5, 40, 28));
    }
    // 67 is the editor's 5-point top margin, 57-point height and a 5-point gap.
    View::setFrameOf(chatArea_, QRectF(0, 67, w, std::max(0.0, h - 67)));
    refreshTable(scrollToLast);
}

void TextBoxViewController::refreshTable(bool scrollToLast) {
    const QScrollBar* bar = chatArea_->verticalScrollBar();
    // Bubbles measure against three quarters of the view's width less 20, for example 328.75 at
    // width 465.
    chatArea_->setMeasureWidth(width() * 3.0 / 4.0 - 20);
    std::vector<ChatBubbleItem> items;
    items.reserve(lines_.size());
    // The whole item list is rebuilt from lines_ on every refresh.
    for (const TextBoxDataRef& line : lines_)
        items.push_back({line->name(), line->date(), line->message(), line->isSelf()});
    chatArea_->setItems(items);
    if (scrollToLast) {
        chatArea_->scrollToLast();
    } else {
        // Content height in scroll units is maximum plus pageStep, read after setItems. For
        // example, maximum 600, pageStep 300 and fraction 0.5 restore value 450.
        const double total = bar->maximum() + bar->pageStep();
        chatArea_->verticalScrollBar()->setValue(int(total * willResizeScrollY_));
    }
}

void TextBoxViewController::willResizeSuper() {
    const QScrollBar* bar = chatArea_->verticalScrollBar();
    const double total = bar->maximum() + bar->pageStep();
    // Value 450 with maximum 600 and pageStep 300 records 0.5; no content records 0.
    const double y = total > 0 ? bar->value() / total : 0;
    willResizeScrollY_ = std::isnan(y) ? 0 : y;
}

void TextBoxViewController::resizeEvent(QResizeEvent* event) {
    View::resizeEvent(event);
    // A resize keeps the reader's relative position instead of jumping to the last line.
    reloadUI(false);
}

// ---- Lines ----

void TextBoxViewController::updateData(bool forced, const std::optional<std::vector<TextBoxDataRef>>& lines) {
    // No lines leaves the list untouched; forced still applies below.
    if (lines) {
        lines_ = *lines;
        // The jump to the last line happens under relayingOut_, then the new position is recorded
        // explicitly.
        relayingOut_ = true;
        refreshTable(true);
        relayingOut_ = false;
        willResizeSuper();
        if (isWebinar_) {
            // When the send button holds the marker, as after OnClickSendBtn in the pane, focus
            // returns to the editor and no accent shows.
            if (hasFocusMarker(sendBtn_)) {
                setFocusStatus(sendBtn_, false);
                editor_->setFocus();
            } else if (isNotificationOn_) {
                showFrameAccent();
                // The timer starts only when the window is key. Otherwise the accent stays until a
                // click in the pane or a later line in a key window.
                if (isKeyWindow_ && isKeyWindow_()) startFrameAccentTimer();
            }
        }
    }
    // forced raises the separate window only; the pane is never brought forward here.
    if (forced && !isWebinar_ && window()) {
        window()->show();
        window()->raise();
    }
}

void TextBoxViewController::showFrameAccent() {
    accentShown_ = true;
    // The selector matches the objectName set in the constructor, so only this view's frame
    // changes.
    setStyleSheet(QStringLiteral("#textbox_id { border: 2px solid %1; }").arg(frameAccentColor_.name()));
}

void TextBoxViewController::startFrameAccentTimer() {
    // A second line while the timer runs takes the accent away again.
    if (accentTimer_.isActive()) removeFrameAccent();
    accentTimer_.start();
}

void TextBoxViewController::removeFrameAccent() {
    accentShown_ = false;
    setStyleSheet(QStringLiteral("#textbox_id { border: 1px solid transparent; }"));
    // Stopping also cancels a pending timeout when the accent is removed by a click or a restart.
    accentTimer_.stop();
}

// ---- Editing and sending ----

QString TextBoxViewController::editorText() const {
    // Paragraphs as typed line ends; soft line breaks (U+2028) stay.
    QString text = editor_->document()->toRawText();
    text.replace(QChar(0x2029), QLatin1Char('\n'));
    return text;
}

void TextBoxViewController::editorTextChanged() {
    // setPlainText below emits textChanged again; the flag ends that re-entry.
    if (cutting_) return;
    const QString text = editorText();
    if (!text.isEmpty() && placeholder_) placeholder_->hide();
    // The limit counts UTF-16 units. Text of 600 units is passed to cutToUnits with 512, and the
    // cursor is moved to the end because setPlainText resets it.
    if (text.size() <= kMaxUnits) return;
    cutting_ = true;
    editor_->setPlainText(ChatText::cutToUnits(text, kMaxUnits));
    editor_->moveCursor(QTextCursor::End);
    cutting_ = false;
}

void TextBoxViewController::editEnd() {
    const QString raw = editorText();
    // Blank text is not sent: the editor empties, loses focus and shows its hint.
    if (ChatText::isBlank(raw)) {
        editor_->clear();
        editor_->clearFocus();
        placeholder_->show();
        return;
    }
    const QString text = ChatText::replaceLineSeparators(raw);
    // On failure the text stays in the editor so it can be corrected.
    if (!ChatText::hasUtf8Form(text)) {
        CommonAlert::sharedInstance().showModalSheet(
            window(), std::nullopt, LocalizedString("dfTEXTBOX_SENDMESSAGE_ERR_ALERTMESSASE"),
            LocalizedString("dfTEXTBOX_SENDMESSAGE_ERR_ALERTINFORMATION"), QStringLiteral("OK"), nullptr, {});
        return;
    }
    // Without a delegate the text is still cleared.
    if (delegate_) delegate_->sendTextBoxData(text);
    editor_->clear();
    placeholder_->show();
    // The window keeps typing in the editor; the pane leaves focus to the send button's marker.
    if (!isWebinar_) editor_->setFocus();
}

void TextBoxViewController::OnClickSendBtn() {
    editEnd();
    // The marker is set after editEnd, which cleared the editor.
    if (isWebinar_) setFocusStatus(sendBtn_, true);
}

void TextBoxViewController::onClickForceDisplayBtn() {
    if (delegate_) delegate_->forceDisplayTextBox();
}

// ---- Saving ----

std::optional<QString> TextBoxViewController::getSaveData() const {
    return ChatText::makeSaveTextFormat(lines_);
}

void TextBoxViewController::onClickSaveBtn() {
    setFocusStatus(saveBtn_, false);
    // The proposed name comes from the localised title and the current time. Without a panel,
    // nothing is saved.
    const auto path = savePanel_ ? savePanel_(ChatText::saveFileName(LocalizedString("dfTEXTBOX_TITLE"),
                                                                     QDateTime::currentDateTime()))
                                 : std::nullopt;
    if (!path) return;
    // Logged only once a path is chosen.
    LogFileManager::write(QString::fromLatin1(kLogMsgTBSaveBtn), 2, false);
    // Composed here from the lines the view shows, written on a worker; the
    // outcome comes back on the main queue.
    const QString text = ChatText::makeSaveTextFormat(lines_);
    // The view may be gone before the write ends; the main-queue step then does nothing.
    QPointer<TextBoxViewController> self(this);
    DispatchQueue::global().async([self, target = *path, text] {
        const std::optional<QString> error = ChatText::writeTextFile(target, text);
        mainQueue().async([self, target, error] {
            if (self) self->didWriteSave(target, error);
        });
    });
}

void TextBoxViewController::didWriteSave(const QString& path, const std::optional<QString>& error) {
    // A failure logs, shows the error and leaves lastSavedPath_ at the previous save.
    if (error) {
        LogFileManager::write(
            StringWithFormat(QStringLiteral("[TextBox]Save failed: %@ (%@)"), path, *error), 0, false);
        CommonAlert::sharedInstance().showModalSheet(window(), std::nullopt,
                                                     LocalizedString("dfTEXTBOX_SAVE_ERR"), *error,
                                                     QStringLiteral("OK"), nullptr, {});
        return;
    }
    lastSavedPath_ = path;
}

// ---- Focus marker, keys and clicks ----

void TextBoxViewController::setFocusStatus(QPushButton* button, bool mark) {
    if (!button) return;
    // The marker is a dynamic property plus the default-button state. Setting it also takes focus
    // and draws a blue border; clearing drops both.
    button->setProperty("focusMarker", mark);
    button->setDefault(mark);
    if (mark) {
        button->setFocus();
        button->setStyleSheet(
            QStringLiteral("QPushButton { border: 2px solid #3b8ee8; border-radius: 4px; }"));
    } else {
        if (button->hasFocus()) button->clearFocus();
        button->setStyleSheet(QString());
    }
}

bool TextBoxViewController::hasFocusMarker(QPushButton* button) const {
    return button && button->property("focusMarker").toBool();
}

bool TextBoxViewController::eventFilter(QObject* watched, QEvent* event) {
    // Focusing the editor hides the hint before typing starts.
    if (event->type() == QEvent::FocusIn && watched == editor_ && placeholder_) placeholder_->hide();
    if (event->type() != QEvent::KeyPress) return View::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == editor_) {
        if (isReturn && !(key->modifiers() & Qt::ShiftModifier)) {
            // Return sends in the window; in the pane it breaks the line (the
            // pane's send button sends).
            if (isWebinar_) {
                editor_->insertPlainText(QStringLiteral("\n"));
            } else {
                editEnd();
            }
            return true;
        }
        if (isReturn && (key->modifiers() & Qt::ShiftModifier)) {
            // Shift+Return inserts a U+2028 soft break in both modes; editEnd later passes it
            // through replaceLineSeparators.
            editor_->insertPlainText(QString(QChar(0x2028)));
            return true;
        }
        // Tab from the editor moves the marker to a shown, unmarked save button, or else to send.
        if (key->key() == Qt::Key_Tab && isWebinar_) {
            if (saveBtn_->isVisible() && !hasFocusMarker(saveBtn_)) {
                setFocusStatus(saveBtn_, true);
            } else {
                setFocusStatus(saveBtn_, false);
                setFocusStatus(sendBtn_, true);
            }
            return true;
        }
        return false;
    }
    // Keys on the pane's buttons go through keyPressEvent and are consumed only if it accepted
    // them.
    if ((watched == saveBtn_ || watched == sendBtn_) && isWebinar_) {
        keyPressEvent(key);
        return key->isAccepted();
    }
    return View::eventFilter(watched, event);
}

void TextBoxViewController::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Tab goes from save to send. Backtab goes from send to save, or to the editor when save is
    // hidden, and from save to the editor. Return clicks the marked button.
    if (event->key() == Qt::Key_Tab && hasFocusMarker(saveBtn_)) {
        setFocusStatus(saveBtn_, false);
        setFocusStatus(sendBtn_, true);
    } else if (event->key() == Qt::Key_Backtab) {
        if (hasFocusMarker(sendBtn_)) {
            setFocusStatus(sendBtn_, false);
            if (saveBtn_->isVisible()) {
                setFocusStatus(saveBtn_, true);
            } else {
                editor_->setFocus();
            }
        } else if (hasFocusMarker(saveBtn_)) {
            setFocusStatus(saveBtn_, false);
            editor_->setFocus();
        }
    } else if (isReturn && hasFocusMarker(saveBtn_)) {
        onClickSaveBtn();
    } else if (isReturn && hasFocusMarker(sendBtn_)) {
        OnClickSendBtn();
    } else {
        // Other keys are ignored so they travel on to the parent.
        event->ignore();
        return;
    }
    event->accept();
}

void TextBoxViewController::mousePressEvent(QMouseEvent* event) {
    if (isWebinar_) {
        // A click in the pane clears the accent and both markers.
        removeFrameAccent();
        setFocusStatus(saveBtn_, false);
        setFocusStatus(sendBtn_, false);
    }
    // Unlike layOut, this ignores focus: an empty editor shows its hint.
    placeholder_->setVisible(editor_->document()->isEmpty());
    View::mousePressEvent(event);
}
