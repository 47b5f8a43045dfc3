// The desktop's way of opening our URL scheme: the link arrives as the
// program's argument (the desktop entry runs "quorix %u"). One instance runs
// per user: a later start hands its link (or, started without one, a plain
// "reopen") to the running instance over a local socket and ends.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QLocalServer;

class URLEventReceiver : public QObject {
    Q_OBJECT

public:
    struct Event {
        bool reopen = false;          // a start without a link
        std::optional<QString> link;  // the link text of a URL event
    };

    // "$XDG_RUNTIME_DIR/quorix-instance-<uid>"; without a runtime folder the
    // same name in "<temporary folder>/quorix-<uid>", a folder that only this
    // user may enter (made with mode 0700). Empty when that folder belongs to
    // someone else or others may enter it: no instance is then handed a link.
    static QString socketPath();
    // The event of this start from its arguments (argument 1 is the link).
    static Event eventFromArguments(const QStringList& arguments);
    // What became of a start's event.
    enum class HandOff {
        Taken,       // a running instance answered that it took the event
        NoInstance,  // nobody listens (or the instance ended before answering)
        NoAnswer,    // an instance listens and has the event but did not answer in time
    };
    // Hands the event to a running instance. An instance that is connected
    // to has the event even when it is too busy to answer within
    // `answerTimeoutMs`: the caller must then not start a second instance.
    static HandOff sendToRunningInstance(const Event& event, int answerTimeoutMs = 30000);

    explicit URLEventReceiver(QObject* parent = nullptr);
    ~URLEventReceiver() override;

    // Becomes the running instance; false when the socket cannot be taken.
    bool listen(std::function<void(const Event&)> handler);

private:
    void readConnection();

    QLocalServer* server_ = nullptr;
    std::function<void(const Event&)> handler_;
};
