#pragma once

// The microphone item on the desktop's status bar in many-meeting rooms: a
// menu of "ON" (start speaking) and "OFF" (stop speaking), a picture and a
// tool tip that follow the microphone. Main thread only.

#include <QObject>
#include <QString>
#include <memory>

class Menu;
class MenuItem;
class StatusItem;

class SystemMenuDelegate {
public:
    virtual ~SystemMenuDelegate() = default;
    virtual void sendReqStartSpeaking() {}
    virtual void sendReqStopSpeaking() {}
};

class SystemMenu : public QObject {
    Q_OBJECT

public:
    // The item is built hidden, showing the microphone off.
    SystemMenu();
    ~SystemMenu() override;

    void showSystemMicMenu();
    void changeMicStatus(bool on);
    void turnOnMic(MenuItem* item);
    void turnOffMic(MenuItem* item);

    // Held weakly.
    void setSystemMenudelegate(SystemMenuDelegate* delegate) { delegate_ = delegate; }
    SystemMenuDelegate* systemMenudelegate() const { return delegate_; }

    Menu* menu() const { return mSystemMicOnOffMenu.get(); }
    StatusItem* statusItem() const { return mSystemStatusItem.get(); }
    // The resource name of the picture shown now.
    QString imageName() const { return imageName_; }

private:
    void setImage(const QString& name);
    void callReleaseObjects();

    std::unique_ptr<Menu> mSystemMicOnOffMenu;
    std::unique_ptr<StatusItem> mSystemStatusItem;
    SystemMenuDelegate* delegate_ = nullptr;
    QString imageName_;
    bool micOn_ = false;
};
