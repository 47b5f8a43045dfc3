// Permission commands as other participants send them: requests, answers and
// reports of any code and flags, from the chair or anybody, addressed to the
// user, to nobody in particular or to someone else, while participants come
// and go. A command addressed to someone else never changes the user's own
// grants, and the user is never told of such a change.
#include <fuzzer/FuzzedDataProvider.h>

#include <QCoreApplication>
#include <QString>
#include <QVariantMap>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "FuzzSupport.h"
#include "permission/PermissionManager.h"
#include "platform/Dispatch.h"

namespace {

// A property that fails prints its text, file and line to stderr and aborts, so libFuzzer keeps
// the input that broke it.
#define Check(holds) ((holds) ? void(0) : quorix::fuzz::Broken(#holds, __FILE__, __LINE__))

// The delegate counts how many entries each report of the user's own permissions carries; the test
// compares `changes` before and after a command to see whether the user was told of a change.
struct Session final : PermissionManagerDelegate {
    void sendPermissionCmd(const QString& userId, int, int, int, int) override {
        quorix::fuzz::Count(size_t(userId.size()));
    }
    // Adds the size of the map, so a report with two entries raises the count by 2 and an empty
    // report leaves it unchanged.
    void onChangeMyPermission(const std::map<int, bool>& permissions) override { changes += permissions.size(); }
    size_t changes = 0;
};

// Counts the items of every notice the view receives; like `changes`, it must stay the same across
// a command addressed to someone else.
struct Window final : PermissionManagerViewInterface {
    void onPermissionChange(const QString&, const std::map<int, bool>& items) override { notices += items.size(); }
    size_t notices = 0;
};

// Every participant built here uses its id for both of the first two arguments and the same "S0"
// for the third.
UserInfoRef User(const QString& id) {
    return std::make_shared<UserInfo>(id, id, QStringLiteral("S0"));
}

}  // namespace

// One application object is built once and serves every input of the process.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScopedManualDispatcher main;
    FuzzedDataProvider in(data, size);
    Session session;
    Window window;
    PermissionManager manager;
    manager.setDelegate(&session);
    manager.setViewInterface(&window);
    // All four modes are on; the category is one of 0, 1 or 2.
    QVariantMap config{{QStringLiteral("MODE_USER_PERMISSION"), QStringLiteral("Y")},
                       {QStringLiteral("DOCSHAREMODE"), QStringLiteral("Y")},
                       {QStringLiteral("ASMODE"), QStringLiteral("Y")},
                       {QStringLiteral("MODE_REMOTESTG"), QStringLiteral("Y")},
                       {QStringLiteral("CATEGORY"), QString::number(in.ConsumeIntegralInRange(0, 2))}};
    // Each maximum is either left out or set to an int8_t from the input, so zero and negative
    // values also reach the manager.
    for (const char* key : {"MODE_USER_PERMISSION_DS_MAX", "MODE_USER_PERMISSION_AS_MAX",
                            "MODE_USER_PERMISSION_REMOTESTG_MAX"})
        if (in.ConsumeBool()) config.insert(QString::fromLatin1(key), QString::number(in.ConsumeIntegral<int8_t>()));
    manager.setParameters(User(QStringLiteral("me")), config);
    // "ghost" and the empty id are not present at the start; they join only through the add step
    // below.
    manager.setUser({User(QStringLiteral("chair")), User(QStringLiteral("ann"))});

    static const char* const kIds[] = {"me", "", "chair", "ann", "ghost"};
    while (in.remaining_bytes() > 0) {
        const QString sender = QString::fromLatin1(in.PickValueInArray(kIds));
        const QString addressee = QString::fromLatin1(in.PickValueInArray(kIds));
        // Values 2 and 3 both send a command, so about half of the steps are commands and the rest
        // are arrivals and departures.
        switch (in.ConsumeIntegralInRange(0, 3)) {
            case 0:
                manager.addUser(User(sender));
                break;
            case 1:
                manager.deleteUser(sender);
                break;
            default: {
                bool before[3];
                // The three grants are read before the command so that they can be compared with
                // the grants afterwards.
                for (int t = 0; t < 3; ++t) before[t] = manager.getPermission(t);
                const size_t changes = session.changes, notices = window.notices;
                const int command = in.ConsumeIntegralInRange(-1, 4), code = in.ConsumeIntegralInRange(-1, 3);
                manager.recvPermissionCmd(sender, addressee, command, code, in.ConsumeIntegral<int>(),
                                          in.ConsumeIntegral<int>());
                // Runs the work the command posted to the main queue, so that a change made later
                // by that work is also caught by the checks.
                main->runPending();
                // A command addressed to the user, or with an empty addressee, may change grants;
                // only commands addressed to someone else are held to the rule.
                if (!addressee.isEmpty() && addressee != QStringLiteral("me")) {
                    for (int t = 0; t < 3; ++t) Check(manager.getPermission(t) == before[t]);
                    Check(session.changes == changes);
                    Check(window.notices == notices);
                }
                break;
            }
        }
    }
    main->runPending();
    quorix::fuzz::Count(window.notices + session.changes);
    manager.setViewInterface(nullptr);
    manager.setDelegate(nullptr);
    return 0;
}
