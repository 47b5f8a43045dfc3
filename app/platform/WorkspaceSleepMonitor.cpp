/*
 * Relays the system's sleep and wake announcements to two callbacks. start stores the callbacks
 * and subscribes to the PrepareForSleep signal on the system bus, prepareForSleep picks a callback
 * by the signal's flag, and stop unsubscribes; the destructor also runs stop. observing_ records
 * whether a subscription is held, so stop does nothing without one and start may be called again.
 */
#include "platform/WorkspaceSleepMonitor.h"

#include <QDBusConnection>

namespace {
const QString kWorkspaceSleepMonitorService = QStringLiteral("org.freedesktop.login1");
const QString kWorkspaceSleepMonitorPath = QStringLiteral("/org/freedesktop/login1");
const QString kWorkspaceSleepMonitorInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSignal = QStringLiteral("PrepareForSleep");
}  // namespace

WorkspaceSleepMonitor::WorkspaceSleepMonitor(QObject* parent) : QObject(parent) {}

WorkspaceSleepMonitor::~WorkspaceSleepMonitor() {
    stop();
}

bool WorkspaceSleepMonitor::start(std::function<void()> willSleep, std::function<void()> didWake) {
    // Dropping an earlier subscription first keeps a repeated start from connecting the slot twice
    // and getting each signal twice.
    stop();
    willSleep_ = std::move(willSleep);
    didWake_ = std::move(didWake);
    QDBusConnection bus = QDBusConnection::systemBus();
    // The callbacks are kept even when the bus is unreachable, but nothing will call them.
    if (!bus.isConnected()) return false;
    // Any sender: logind owns the name, and a test's stand-in sends from its own connection.
    observing_ = bus.connect(QString(), kWorkspaceSleepMonitorPath, kWorkspaceSleepMonitorInterface, kSignal,
                             this, SLOT(prepareForSleep(bool)));
    return observing_;
}

void WorkspaceSleepMonitor::stop() {
    if (!observing_) return;
    QDBusConnection::systemBus().disconnect(QString(), kWorkspaceSleepMonitorPath,
                                            kWorkspaceSleepMonitorInterface, kSignal, this,
                                            SLOT(prepareForSleep(bool)));
    observing_ = false;
}

// true announces that the system is about to sleep, false that it has woken; a callback that is
// not set is skipped.
void WorkspaceSleepMonitor::prepareForSleep(bool sleeping) {
    if (sleeping) {
        if (willSleep_) willSleep_();
    } else if (didWake_) {
        didWake_();
    }
}
