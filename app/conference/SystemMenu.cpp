/*
 * Puts a microphone item on the status bar whose menu offers ON and OFF. Choosing either item
 * re-marks both items from the last state given to changeMicStatus and asks the delegate to start
 * or stop speaking. Only a later changeMicStatus call records the new state and updates the marks,
 * picture and tool tip. Teardown detaches the menu before both objects are freed.
 */
#include "conference/SystemMenu.h"

#include <QIcon>

#include "platform/Menu.h"
#include "platform/StatusItem.h"

namespace {
constexpr long kTagOn = 0;
constexpr long kTagOff = 1;
constexpr int kImageSize = 16;
}  // namespace

SystemMenu::SystemMenu()
    : mSystemMicOnOffMenu(std::make_unique<Menu>()), mSystemStatusItem(StatusItem::create()) {
    mSystemMicOnOffMenu->setObjectName(QStringLiteral("system_mic_menu"));
    mSystemMicOnOffMenu->addItem(QStringLiteral("ON"), kTagOn, QString(),
                                 [this](MenuItem* item) { turnOnMic(item); });
    mSystemMicOnOffMenu->addItem(QStringLiteral("OFF"), kTagOff, QString(),
                                 [this](MenuItem* item) { turnOffMic(item); });
    setImage(QStringLiteral("statusbar_speaker_off"));
    mSystemStatusItem->setToolTip(QStringLiteral("ONで発言開始、OFFで発言終了します"));
    mSystemStatusItem->setMenu(mSystemMicOnOffMenu.get());
    mSystemStatusItem->setVisible(false);
}

SystemMenu::~SystemMenu() {
    callReleaseObjects();
}

void SystemMenu::callReleaseObjects() {
    if (mSystemStatusItem) {
        // The menu is detached before the item is released and is freed afterwards, so the item
        // never points to a freed menu.
        mSystemStatusItem->setMenu(nullptr);
        mSystemStatusItem.reset();
    }
    mSystemMicOnOffMenu.reset();
}

void SystemMenu::setImage(const QString& name) {
    imageName_ = name;
    // Loaded from the Qt resources as images/<name>.png and scaled to a 16-by-16 pixmap.
    const QIcon picture(QStringLiteral(":/images/%1.png").arg(name));
    mSystemStatusItem->setImage(QIcon(picture.pixmap(kImageSize, kImageSize)));
}

void SystemMenu::showSystemMicMenu() {
    mSystemStatusItem->setVisible(true);
}

void SystemMenu::changeMicStatus(bool on) {
    micOn_ = on;
    // Exactly one of the two items is marked On at any time.
    mSystemMicOnOffMenu->itemWithTag(kTagOn)->setState(on ? MenuItem::On : MenuItem::Off);
    mSystemMicOnOffMenu->itemWithTag(kTagOff)->setState(on ? MenuItem::Off : MenuItem::On);
    setImage(on ? QStringLiteral("statusbar_speaker_on") : QStringLiteral("statusbar_speaker_off"));
    mSystemStatusItem->setToolTip(on ? QStringLiteral("発言中") : QStringLiteral("発言停止中"));
}

// Choosing an item toggles its mark; the marks show the microphone until
// the delegate changes it.
void SystemMenu::turnOnMic(MenuItem*) {
    changeMicStatus(micOn_);
    if (delegate_ != nullptr) delegate_->sendReqStartSpeaking();
}

void SystemMenu::turnOffMic(MenuItem*) {
    changeMicStatus(micOn_);
    if (delegate_ != nullptr) delegate_->sendReqStopSpeaking();
}
