// A conference window on a scripted bridge and a stand-in web service, with a
// recording stand-in for its feature windows: the set-up shared by the tests
// of the window's answers to login events.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/session/LoginTestSupport.h"
#include "app/ui/UiTestSupport.h"
#include "conference/StartViewController.h"
#include "platform/NotificationCenter.h"
#include "ui/CommonAlert.h"

namespace login_test {

template <typename Windows, typename Bridge = FakeBridge>
class ConferenceWindowTest : public LoginTestBase {
protected:
    ~ConferenceWindowTest() override {
        if (controller) {
            controller->loginManager()->waitForLoginQueue();
            dispatcher->runPending();
            controller.reset();
        }
        CommonAlert::sharedInstance().hideAllAlert();
        dispatcher->runPending();
    }

    // Opens the window; its login is made with these features on `bridge`.
    void openWindow(LoginManagerFeatures features = {}) {
        StartViewController::Services s;
        s.makeLoginManager = [this, features] {
            return std::make_unique<LoginManager>(features, [this](QuorixInterface*) { return &bridge; });
        };
        auto w = std::make_unique<Windows>();
        windows = w.get();
        s.windows = std::move(w);
        s.runModalAlert = [](const QString&) { return int(AlertFirstButtonReturn); };
        s.terminate = [] {};
        s.osVersion = [] { return QStringLiteral("11.2.0"); };
        controller = std::make_unique<StartViewController>(std::move(s));
        controller->viewDidLoad();
    }

    // Follows a launch link for "me" into a room with this configuration and
    // runs the login to its end.
    void logInWith(const std::vector<std::pair<std::string, std::string>>& config) {
        web.setConfig(config);
        QVariantMap info{{"object", LaunchLink(LinkFields(web.address(), "me"))}};
        NotificationCenter::defaultCenter().post("notification_name_kick_scheme", nullptr, info);
        for (int i = 0; i < 5; ++i) {
            dispatcher->runPending();
            controller->loginManager()->waitForLoginQueue();
        }
        dispatcher->runPending();
        ASSERT_EQ(controller->loginManager()->status(), LOGIN_STATUS_LOGGED_IN);
    }

    LoginManager& login() { return *controller->loginManager(); }

    ScopedManualDispatcher dispatcher;
    RoomWebService web;
    Bridge bridge;
    Windows* windows = nullptr;
    std::unique_ptr<StartViewController> controller;
};

}  // namespace login_test
