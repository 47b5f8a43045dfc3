// Launch links that cannot be used: what the user is told, what the log
// keeps, and a conference that goes on when one arrives while it runs.
#include "conference/StartViewController.h"
#include "platform/Localization.h"
#include "platform/StringFormat.h"
#include "services/LogFileManager.h"
#include "services/QuorixUtils.h"

// Maps an error kind and code to a localized reason. Each kind has a fallback: a parameter error
// with a code other than -101 or -102 gets reason 103, a config error other than -201 gets the
// generic config text, and a token error other than -302 gets reason 301. For example,
// LOGIN_ERROR_TOKEN with -305 gives reason 301, and an unknown kind gives an empty string.
QString StartViewController::launchFailureReason(int kind, int code) {
    switch (kind) {
        case LOGIN_ERROR_PARAMETER:
            if (code == -101) return LocalizedString("dfLAUNCH_REASON_101");
            if (code == -102) return LocalizedString("dfLAUNCH_REASON_102");
            return LocalizedString("dfLAUNCH_REASON_103");
        case LOGIN_ERROR_CONFIG:
            if (code == -201) return LocalizedString("dfLAUNCH_REASON_201");
            return LocalizedString("dfLAUNCH_REASON_CONFIG");
        case LOGIN_ERROR_TOKEN:
            if (code == -302) return LocalizedString("dfLAUNCH_REASON_302");
            return LocalizedString("dfLAUNCH_REASON_301");
        default:
            return QString();
    }
}

void StartViewController::showWindowForLogin() {
    // A window that is already visible is left where it is; only a hidden one is ordered front.
    if (window_ && !window_->isVisible()) window_->orderFrontRegardless();
}

void StartViewController::bringWindowForward() {
    if (!window_) return;
    // A minimized window is restored before it is ordered front.
    if (window_->isMinimized()) window_->showNormal();
    window_->orderFrontRegardless();
}

void StartViewController::refuseLaunchLink(int code) {
    // The reason is always looked up as a parameter error, whatever produced the code.
    const QString reason = launchFailureReason(LOGIN_ERROR_PARAMETER, code);
    LogFileManager::write(StringWithFormat(QStringLiteral("Launch link refused (%d): %@"), code, reason), 1,
                          false);
    // The window is brought forward before the modal alert opens.
    bringWindowForward();
    // The alert has three lines: the refusal heading, the prepare-login message for the code, and
    // the reason.
    services_.runModalAlert(LocalizedString("dfLAUNCH_REFUSED") + u'\n' +
                            QuorixUtils::GetMessageForPrepareLoginFailed(code) + u'\n' + reason);
}
