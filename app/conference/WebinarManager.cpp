/*
 * Converts a webinar layout between a mode number with its function-main flag and the
 * colon-separated sync text "video:content:textbox". It keeps the last sync text under a mutex and
 * hands layout changes and outgoing texts to a delegate. convertFromModeToSyncdata and
 * updataAndConvertStrWinSync write the stored text; convertFromStrWinSyncToMode and
 * sendWebinarFreeMsg read it. make wires a manager to a LoginManager through a delegate that the
 * manager owns.
 */
#include "conference/WebinarManager.h"

#include <QStringList>
#include <climits>
#include <iterator>

#include "session/LoginManager.h"

namespace {

// The leading decimal number of a field: optional white space and sign, then
// digits; 0 without digits. Long digit runs saturate instead of overflowing.
long long fieldValue(const QString& field) {
    int i = 0;
    const int n = int(field.size());
    while (i < n && field[i].isSpace()) ++i;
    bool negative = false;
    // A sign counts only right after the leading white space: " -12x" gives -12, and "x5" gives 0.
    if (i < n && (field[i] == u'+' || field[i] == u'-')) negative = field[i++] == u'-';
    long long value = 0;
    for (; i < n && field[i] >= u'0' && field[i] <= u'9'; ++i) {
        // Once the value reaches LLONG_MAX / 100, further digits are skipped, so the result stays
        // below LLONG_MAX and its negation stays in range.
        if (value < LLONG_MAX / 100) value = value * 10 + (field[i].unicode() - u'0');
    }
    return negative ? -value : value;
}

// The login controller as the manager's delegate.
class WebinarManagerLoginDelegate final : public WebinarManagerDelegate {
public:
    explicit WebinarManagerLoginDelegate(LoginManager& login) : login_(login) {}
    void onChangeLayoutOfWebinarView(bool isFuncMain, int mode) override {
        login_.onChangeLayoutOfWebinarView(isFuncMain, mode);
    }
    void sendFreeMsg(const QString& text) override { login_.sendFreeMsg(text); }

private:
    LoginManager& login_;
};

}  // namespace

QString WebinarManager::syncText(bool isFuncMain, int mode) {
    // The fields of modes 1..14: video pane, content, text box. A video pane
    // of kBeside is 1 (video left) or 2 (content left) by the flag.
    constexpr int kBeside = -1;
    struct Fields {
        int a, b, c;
    };
    static constexpr Fields kFields[] = {
        {1, -1, 0},       // WEBINAR_MODE_VIDEO
        {0, 0, 0},        // WEBINAR_MODE_DS
        {0, 1, 0},        // WEBINAR_MODE_WB
        {0, 2, 0},        // WEBINAR_MODE_AP
        {kBeside, 0, 0},  // WEBINAR_MODE_VIDEO_DS
        {kBeside, 1, 0},  // WEBINAR_MODE_VIDEO_WB
        {kBeside, 2, 0},  // WEBINAR_MODE_VIDEO_AP
        {1, -1, 1},       // WEBINAR_MODE_VIDEO_TB
        {0, 0, 1},        // WEBINAR_MODE_DS_TB
        {0, 1, 1},        // WEBINAR_MODE_WB_TB
        {0, 2, 1},        // WEBINAR_MODE_AP_TB
        {kBeside, 0, 1},  // WEBINAR_MODE_VIDEO_DS_TB
        {kBeside, 1, 1},  // WEBINAR_MODE_VIDEO_WB_TB
        {kBeside, 2, 1},  // WEBINAR_MODE_VIDEO_AP_TB
    };
    static_assert(std::size(kFields) == WEBINAR_MODE_VIDEO_AP_TB);
    Fields f = kFields[0];  // mode 0 and every other value: the video grid alone
    if (mode >= WEBINAR_MODE_VIDEO && mode <= WEBINAR_MODE_VIDEO_AP_TB) f = kFields[mode - 1];
    // Worked example: mode 5 takes row 4, {kBeside, 0, 0}; with isFuncMain true the pane becomes 2
    // and the text is "2:0:0".
    if (f.a == kBeside) f.a = isFuncMain ? 2 : 1;
    return QStringLiteral("%1:%2:%3").arg(f.a).arg(f.b).arg(f.c);
}

std::optional<std::pair<bool, int>> WebinarManager::readSyncText(const QString& text) {
    const QStringList fields = text.split(u':');
    // Fields past the third are ignored; a text with fewer than three gives no layout, so
    // updataAndConvertStrWinSync drops it.
    if (fields.size() < 3) return std::nullopt;
    const long long a = fieldValue(fields[0]), b = fieldValue(fields[1]);
    const bool textBox = fieldValue(fields[2]) != 0;
    // Content -1 (none), 0 document, 1 whiteboard, 2 shared screen.
    const auto pick = [&](int none, int ds, int wb, int ap) {
        switch (b) {
            case -1:
                return none;
            case 0:
                return ds;
            case 1:
                return wb;
            case 2:
                return ap;
            default:
                return int(WEBINAR_MODE_NONE);
        }
    };
    // Pane 2 is the content-left pane of syncText, so it reports isFuncMain true; tracing "2:0:0"
    // goes through pick(0, 5, 6, 7) with content 0 to (true, 5), the inverse of the example in
    // syncText.
    switch (a) {
        case 0:
            return std::make_pair(false, textBox ? pick(0, 9, 10, 11) : pick(0, 2, 3, 4));
        case 1:
            // Without content, pane 1 is the video alone: mode 1, or 8 with the text box.
            return std::make_pair(false, textBox ? pick(8, 12, 13, 14) : pick(1, 5, 6, 7));
        case 2:
            return std::make_pair(true, textBox ? pick(0, 12, 13, 14) : pick(0, 5, 6, 7));
        default:
            // An unknown pane still yields a layout with WEBINAR_MODE_NONE, unlike a text that is
            // too short.
            return std::make_pair(false, int(WEBINAR_MODE_NONE));
    }
}

std::unique_ptr<LoginWebinarManager> WebinarManager::make(LoginManager& login) {
    auto manager = std::make_unique<WebinarManager>();
    // The owned delegate must exist before setDelegate stores its raw pointer; it lives exactly as
    // long as the manager.
    manager->ownedDelegate_ = std::make_unique<WebinarManagerLoginDelegate>(login);
    manager->setDelegate(manager->ownedDelegate_.get());
    return manager;
}

void WebinarManager::convertFromModeToSyncdata(bool isFuncMain, int mode) {
    const QString text = syncText(isFuncMain, mode);
    const std::lock_guard<std::mutex> lock(mutex_);
    strWinSync_ = text;
}

std::optional<std::pair<bool, int>> WebinarManager::convertFromStrWinSyncToMode() const {
    return readSyncText(strWinSync());
}

void WebinarManager::updataAndConvertStrWinSync(const QString& text) {
    const std::optional<std::pair<bool, int>> layout = readSyncText(text);
    // An unreadable text changes neither the stored text nor the view.
    if (!layout) return;
    WebinarManagerDelegate* delegate;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        strWinSync_ = text;
        delegate = delegate_;
    }
    // The delegate is copied under the lock and called after the lock is released, so a callback
    // that calls strWinSync or setDelegate cannot block on the non-recursive mutex.
    if (delegate != nullptr) delegate->onChangeLayoutOfWebinarView(layout->first, layout->second);
}

void WebinarManager::sendWebinarFreeMsg() {
    QString text;
    WebinarManagerDelegate* delegate;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // The text and the delegate are read under one lock, so they come from the same moment;
        // the send happens outside it.
        text = strWinSync_;
        delegate = delegate_;
    }
    if (delegate != nullptr) delegate->sendFreeMsg(text);
}

QString WebinarManager::strWinSync() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return strWinSync_;
}

void WebinarManager::setDelegate(WebinarManagerDelegate* delegate) {
    const std::lock_guard<std::mutex> lock(mutex_);
    delegate_ = delegate;
}

WebinarManagerDelegate* WebinarManager::delegate() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return delegate_;
}
