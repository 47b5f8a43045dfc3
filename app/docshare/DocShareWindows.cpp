/*
 * Holds at most one document-sharing controller at a time: a separate window, or, for a webinar
 * launch, a view that the conference window's layout embeds. Each is built on the manager reached
 * through the conference window's login, with this object as its view action. The window reports
 * its closing here, and the view asks here to lock or unlock the conference window's resizing.
 * Every path to the conference window goes through the controller_ callback, and when any link in
 * it is null the call does nothing.
 */
#include "docshare/DocShareWindows.h"

#include "docshare/DocShareManager.h"
#include "docshare/WebEnginePageView.h"

DocShareWindows::DocShareWindows(std::function<StartViewController*()> controller)
    : controller_(std::move(controller)), webFactory_(WebEnginePageView::factory()) {}

// The view action is cleared before the window is deleted, so the window being deleted no longer
// has this object to call back.
DocShareWindows::~DocShareWindows() {
    if (window_) {
        window_->setViewAction(nullptr);
        delete window_.data();
    }
    delete view_.data();
}

// Null when any link is missing, or when the login's manager is not a DocShareManager.
DocShareManager* DocShareWindows::manager() const {
    StartViewController* c = controller_ ? controller_() : nullptr;
    LoginManager* login = c ? c->loginManager() : nullptr;
    return login ? dynamic_cast<DocShareManager*>(login->docShareManager()) : nullptr;
}

void DocShareWindows::startDocShare() {
    StartViewController* c = controller_ ? controller_() : nullptr;
    if (LoginManager* login = c ? c->loginManager() : nullptr) login->startDocShare();
}

QWidget* DocShareWindows::docShareWindow() const {
    return window_ ? window_->window() : nullptr;
}

// Does nothing without a manager. An existing window is only asked to start sharing and is shown
// again. A new controller is made only when neither a window nor a view exists, so a second launch
// never makes a second one.
void DocShareWindows::launchDocShareWindow(const DocShareLaunch& launch, bool startedHere) {
    DocShareManager* m = manager();
    if (!m) return;
    if (startedHere && window_) window_->startDocShare();
    if (!window_ && !view_) {
        DocShareParams params;
        params.rect = launch.frame;
        params.loginUrl = launch.loginUrl;
        params.defaultUrl = launch.defaultUrl;
        params.hostUrl = launch.hostUrl;
        params.roomCategory = launch.roomCategory;
        params.dsData = &m->dsData();
        params.maxUploadSize = launch.maxUploadSize;
        params.isEnabledSave = launch.isEnabledSave;
        params.isEnabledPrint = launch.isEnabledPrint;
        params.isWebinar = true;
        params.makeWebPageView = webFactory_;
        params.delegate = m;
        if (launch.isWebinar) {
            view_ = new DocShareViewController(params);
            view_->setDelegate(m);
            view_->setViewAction(this);
            // The webinar layout has no place for the view yet: it is made
            // and kept, and shows nothing.
        } else {
            window_ = new DocShareWindowController(params);
            window_->setDelegate(m);
            window_->setViewAction(this);
            // A seminar's listener cannot close the window while another operates.
            if (launch.roomCategory == 1 && !m->dsData().hasOperationRight())
                window_->window()->setStyleMask(window_->window()->styleMask() & ~WindowStyleClosable);
        }
    }
    if (window_) window_->showWindow();
    // A webinar view is started only once it exists, so a first launch with startedHere both makes
    // it and starts it.
    if (launch.isWebinar && startedHere && view_) view_->startDocShare();
}

void DocShareWindows::stopDocShareWindow() {
    if (view_) {
        view_->closeAction();
        view_->deleteLater();
        view_ = nullptr;
    }
    if (window_) window_->close();
}

void DocShareWindows::closeWebinarDocShareView() {
    if (!view_) return;
    StartViewController* c = controller_ ? controller_() : nullptr;
    if (LoginManager* login = c ? c->loginManager() : nullptr) login->stopDocShare();
    view_->closeAction();
    // The view is detached from the layout before its deferred deletion, so the pane leaves the
    // layout at once. Resizing is then given back, since the view may have turned it off.
    view_->view()->setParent(nullptr);
    view_->deleteLater();
    view_ = nullptr;
    setWindowResizeBtnStatus(true);
}

QWidget* DocShareWindows::launchWebinarWhiteboard() {
    if (!whiteboard_) whiteboard_ = std::make_unique<WBViewController>();
    return whiteboard_->view();
}

// The frame is read before the window is scheduled for deletion. With no window, the conference
// window gets an empty rect.
void DocShareWindows::onCloseDocShareWindow() {
    QRectF frame;
    if (window_) {
        frame = window_->window()->frame();
        window_->setViewAction(nullptr);
        window_->deleteLater();
        window_ = nullptr;
    }
    if (view_) {
        view_->closeAction();
        view_->deleteLater();
        view_ = nullptr;
    }
    if (StartViewController* c = controller_ ? controller_() : nullptr) c->onCloseDocShareWindow(frame);
}

void DocShareWindows::setWindowResizeBtnStatus(bool resizable) {
    StartViewController* c = controller_ ? controller_() : nullptr;
    if (!c || !c->window()) return;
    Window* w = c->window();
    w->setStyleMask(resizable ? (w->styleMask() | WindowStyleResizable)
                              : (w->styleMask() & ~WindowStyleResizable));
}
