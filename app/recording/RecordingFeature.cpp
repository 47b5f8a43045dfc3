/*
 * Builds the recording manager for a login session. It wires a delegate that passes each recording
 * event on to the LoginManager, and an environment of callbacks that the manager queries for
 * camera size, screen geometry, screen capture and permissions. Screen geometry is read once here,
 * while camera size and permissions are read on each call.
 */
#include "recording/RecordingFeature.h"

#include <QGuiApplication>
#include <QScreen>

#include "media/CameraSettings.h"
#include "platform/Localization.h"
#include "recording/RecordingManager.h"
#include "recording/ScreenRecordingCapture.h"
#include "services/QuorixUtils.h"
#include "session/LoginManager.h"

namespace {

// Texts the manager names by their keys reach the user localised.
QString localized(const QString& text) {
    // Only strings beginning with "df" are treated as localisation keys; any other text, such as a
    // file system error message, reaches the LoginManager unchanged.
    return text.startsWith(QStringLiteral("df")) ? LocalizedStringForKey(text) : text;
}

class LoginRecordingDelegate final : public RecordingManagerDelegate {
public:
    explicit LoginRecordingDelegate(LoginManager& login) : login_(login) {}
    void onStartRecording(const RecordingInfoRef& info, std::int64_t fileType, std::int64_t target) override {
        // The manager reports file type and target as 64-bit values, which are narrowed to int for
        // the LoginManager.
        login_.onStartRecording(info, static_cast<int>(fileType), static_cast<int>(target));
    }
    void onStopRecording(const RecordingInfoRef& info, std::int64_t fileType, std::int64_t target,
                         bool isStopAudio) override {
        login_.onStopRecording(info, static_cast<int>(fileType), static_cast<int>(target), isStopAudio);
    }
    void onRecordingError(const QString& error) override { login_.onRecordingError(error); }
    void onRecordingErrorStr(const QString& message, const std::optional<QString>& title,
                             int alertType) override {
        // A missing title becomes an empty QString; a present title is localised by the same "df"
        // rule as the message.
        login_.onRecordingErrorStr(localized(message), title ? localized(*title) : QString(), alertType);
    }
    void updateRecSystemMenu() override { login_.updateRecSystemMenu(); }

private:
    LoginManager& login_;
};

}  // namespace

namespace RecordingFeature {

// The manager receives only a raw pointer to the delegate, so keepDelegate must hand it ownership
// to keep the delegate alive as long as the manager.
std::unique_ptr<LoginRecordingManager> make(LoginManager& login, const RecordingParams& params) {
    auto delegate = std::make_shared<LoginRecordingDelegate>(login);
    RecordingEnvironment env;
    // Reads the camera size anew on each call, passing 2 to both CameraSettings getters.
    env.cameraSize = [] { return QSize(CameraSettings::getWidth(2), CameraSettings::getHeight(2)); };
    // The main screen as it is at login (screens are read on the main thread only).
    QSize points(1280, 720);
    double scale = 1.0;
    // Without a primary screen the size stays at 1280x720 points with scale 1.0.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        points = screen->geometry().size();
        scale = screen->devicePixelRatio();
    }
    // Points and scale are captured by value, so later changes to the screen are not seen by the
    // manager.
    env.screenPoints = [points] { return points; };
    env.screenScale = [scale] { return scale; };
    env.screen = &ScreenRecordingCapture::shared();
    env.cameraAuthorized = [] { return QuorixUtils::checkIsAuthorizedCamera(); };
    env.screenRecordingAuthorized = [] { return QuorixUtils::checkIsAuthorizedScreenRecording(); };
    auto manager = std::make_unique<RecordingManager>(params, delegate.get(), std::move(env));
    manager->keepDelegate(std::move(delegate));
    return manager;
}

}  // namespace RecordingFeature
