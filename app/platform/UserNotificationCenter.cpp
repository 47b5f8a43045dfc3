/*
 * Sends desktop notifications through the freedesktop notification service on the session bus and
 * routes clicks on them back to a delegate. add posts a notification, and delivered_, shared under
 * mutex_, maps each server-given id to the caller's identifier. The bus signals look ids up in
 * delivered_ to report clicks or forget closed notifications, and the remove methods close ids
 * taken out of it. Authorization checks run on the global dispatch queue, and each is counted by a
 * RunningQuery so that application teardown waits for them.
 */
#include "platform/UserNotificationCenter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantMap>
#include <chrono>
#include <condition_variable>
#include <memory>

#include "platform/Dispatch.h"
#include "platform/MainBundle.h"

namespace {

const QString kUserNotificationCenterService = QStringLiteral("org.freedesktop.Notifications");
const QString kUserNotificationCenterPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kUserNotificationCenterInterface = QStringLiteral("org.freedesktop.Notifications");
// Each bus call blocks at most this long; teardown waits twice this, 4000 ms, for running queries.
constexpr int kCallTimeoutMs = 2000;

// Bus queries still running on worker threads. The application object waits
// for them as it goes: a query that set up the bus connection, or is still
// talking to it, while the process tears down Qt's type registry crashes the
// bus thread.
std::mutex gQueriesMutex;
std::condition_variable gQueriesDone;
int gQueriesRunning = 0;

// Returns once the count reaches zero or after 4000 ms, whichever comes first, so a query that
// never ends cannot hold up exit for good.
void waitForRunningQueries() {
    std::unique_lock lock(gQueriesMutex);
    gQueriesDone.wait_for(lock, std::chrono::milliseconds(2 * kCallTimeoutMs),
                          [] { return gQueriesRunning == 0; });
}

// A scoped counter. It is created on the asking thread before the job is queued, so the count is
// already non-zero if the program exits before a worker picks the job up. It is released with the
// last shared pointer to it, held by the queued job.
class RunningQuery {
public:
    RunningQuery() {
        std::lock_guard lock(gQueriesMutex);
        ++gQueriesRunning;
    }
    ~RunningQuery() {
        std::lock_guard lock(gQueriesMutex);
        if (--gQueriesRunning == 0) {
            gQueriesDone.notify_all();
        }
    }
    RunningQuery(const RunningQuery&) = delete;
    RunningQuery& operator=(const RunningQuery&) = delete;
};

// This is a blocking call; a timeout or a missing service comes back as an error message, which
// callers tell apart by its type.
QDBusMessage call(const QString& method, const QVariantList& arguments) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(kUserNotificationCenterService, kUserNotificationCenterPath,
                                       kUserNotificationCenterInterface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, kCallTimeoutMs);
}

}  // namespace

UserNotificationCenter::UserNotificationCenter() {
    // The first use of the bus starts Qt's bus thread and sets the connection up
    // there. Doing it here, on the thread that asks for the center (the main
    // thread), finishes that set-up before any query runs in the background and
    // before the program can exit.
    (void)QDBusConnection::sessionBus().isConnected();
    // Post routines run while the application object is being destroyed.
    qAddPostRoutine(waitForRunningQueries);
}

UserNotificationCenter& UserNotificationCenter::current() {
    // Lives as long as the process; its bus signals are received on the main
    // thread whichever thread asked first.
    static auto* center = [] {
        auto* created = new UserNotificationCenter();
        if (QCoreApplication* app = QCoreApplication::instance()) {
            created->moveToThread(app->thread());
        }
        return created;
    }();
    return *center;
}

// Any reply to GetServerInformation counts as permission; the error text is set only on failure.
bool UserNotificationCenter::serviceAnswers(QString* error) const {
    if (!QDBusConnection::sessionBus().isConnected()) {
        *error = QStringLiteral("no session bus");
        return false;
    }
    const QDBusMessage reply = call(QStringLiteral("GetServerInformation"), {});
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *error = reply.errorMessage();
        return false;
    }
    return true;
}

void UserNotificationCenter::requestAuthorization(std::function<void(bool, const QString&)> completion) {
    auto query = std::make_shared<RunningQuery>();
    DispatchQueue::global().async([this, query, completion = std::move(completion)] {
        QString error;
        // The completion runs on the worker thread, not the main thread.
        const bool granted = serviceAnswers(&error);
        if (completion) {
            completion(granted, error);
        }
    });
}

void UserNotificationCenter::getAuthorizationStatus(std::function<void(bool)> completion) {
    auto query = std::make_shared<RunningQuery>();
    DispatchQueue::global().async([this, query, completion = std::move(completion)] {
        QString error;
        const bool authorized = serviceAnswers(&error);
        if (completion) {
            completion(authorized);
        }
    });
}

void UserNotificationCenter::setDelegate(UserNotificationCenterDelegate* delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

void UserNotificationCenter::add(const QString& identifier, const QString& title, const QString& subtitle,
                                 const QString& body) {
    {
        std::lock_guard lock(mutex_);
        // The signal matches are added once, on the first notification, under the lock so that two
        // concurrent first calls cannot connect twice.
        if (!listening_) {
            auto bus = QDBusConnection::sessionBus();
            bus.connect(kUserNotificationCenterService, kUserNotificationCenterPath,
                        kUserNotificationCenterInterface, QStringLiteral("ActionInvoked"), this,
                        SLOT(onActionInvoked(uint, QString)));
            bus.connect(kUserNotificationCenterService, kUserNotificationCenterPath,
                        kUserNotificationCenterInterface, QStringLiteral("NotificationClosed"), this,
                        SLOT(onNotificationClosed(uint, uint)));
            listening_ = true;
        }
    }
    // With a title, the subtitle heads the body: "A", "B", "C" gives summary "A" and text "B\nC".
    // Without one, the subtitle becomes the summary: "", "B", "C" gives "B" and "C".
    const QString summary = title.isEmpty() ? subtitle : title;
    QString text = title.isEmpty() ? QString() : subtitle;
    if (!text.isEmpty() && !body.isEmpty()) {
        text += u'\n';
    }
    text += body;
    // Replaces-id 0 asks for a new notification; "default" is the click action with an empty
    // label; -1 leaves expiry to the server.
    const QDBusMessage reply =
        call(QStringLiteral("Notify"),
             {MainBundle::name(), uint(0), QString(), summary, text,
              QStringList{QStringLiteral("default"), QString()}, QVariantMap(), int(-1)});
    // Several ids may map to one identifier, which is why removal by identifier scans every entry.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        std::lock_guard lock(mutex_);
        delivered_.insert(reply.arguments().first().toUInt(), identifier);
    }
}

void UserNotificationCenter::close(uint id) {
    call(QStringLiteral("CloseNotification"), {id});
}

void UserNotificationCenter::removeDeliveredNotifications(const QString& identifier) {
    QList<uint> ids;
    {
        std::lock_guard lock(mutex_);
        for (auto it = delivered_.begin(); it != delivered_.end();) {
            if (it.value() == identifier) {
                ids.append(it.key());
                it = delivered_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The calls run outside the lock because each one can block for up to 2000 ms.
    for (uint id : ids) {
        close(id);
    }
}

void UserNotificationCenter::removeAllDeliveredNotifications() {
    QList<uint> ids;
    {
        std::lock_guard lock(mutex_);
        ids = delivered_.keys();
        delivered_.clear();
    }
    for (uint id : ids) {
        close(id);
    }
}

// Any action on one of this program's notifications reports just its identifier.
void UserNotificationCenter::onActionInvoked(uint id, const QString& action) {
    (void)action;
    QString identifier;
    UserNotificationCenterDelegate* delegate = nullptr;
    {
        std::lock_guard lock(mutex_);
        const auto it = delivered_.constFind(id);
        if (it == delivered_.constEnd()) {
            return;  // another application's notification
        }
        identifier = *it;
        // The delegate is called outside the lock, so it may call back into the center without
        // deadlocking on the non-recursive mutex.
        delegate = delegate_;
    }
    if (delegate != nullptr) {
        delegate->didReceiveNotificationResponse(identifier);
    }
}

void UserNotificationCenter::onNotificationClosed(uint id, uint reason) {
    (void)reason;
    std::lock_guard lock(mutex_);
    // The id is forgotten whatever the reason; an id that is not present is ignored.
    delivered_.remove(id);
}
