// The running program: the application delegate, the conference window and
// the receiver of launch links, wired together. `main` builds one; a start
// while another instance runs only hands its link over.
#pragma once

#include <QStringList>
#include <memory>

#include "platform/URLEventReceiver.h"
#include "startup/OnScreenWindows.h"

class AppDelegate;
class TerminationSignal;
class StartViewController;

class QuorixApplication {
public:
    explicit QuorixApplication(const QStringList& arguments);
    ~QuorixApplication();

    // Hands this start's link (or reopen) to a running instance, if any.
    URLEventReceiver::HandOff handOffToRunningInstance();
    // Becomes the running instance: builds the window, opens this start's link.
    void start();
    // Called once before the event loop ends.
    void willTerminate();
    // After the event loop: ends what still runs (a login is given up). False
    // when a login did not end in time and the process must end at once.
    bool prepareForExit();

    AppDelegate* delegate() const { return delegate_.get(); }
    StartViewController* controller() const { return controller_.get(); }
    // 0, or 1 when the program ends after a failed join.
    int exitStatus() const;

private:
    URLEventReceiver::Event startEvent_;
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<URLEventReceiver> receiver_;
    std::unique_ptr<StartViewController> controller_;
    std::unique_ptr<TerminationSignal> terminationSignal_;
    std::unique_ptr<OnScreenWindows> onScreen_;
    bool terminated_ = false;
};
