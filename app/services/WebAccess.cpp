/*
 * Performs HTTP(S) requests through libcurl in two ways: blocking static calls, and one
 * asynchronous transfer per object. The blocking path is sendSynchronizedHTTPRequest, then perform
 * with a memory sink, then perform with a sink. That last call builds an easy handle, feeds status
 * and body to an HTTPTransferSink through onData, and watches a cancel flag through onProgress. On
 * the asynchronous side, start runs the same perform on a global queue with a Forwarder sink that
 * posts every event to the main queue. There, didReceiveResponse, didReceiveData and didComplete
 * update the object and report to the delegate and to notifications. A shared Transfer record
 * carries the cancel flag and the owner pointer, and endTransfer clears that pointer so that
 * events still queued are dropped.
 */
#include "services/WebAccess.h"

#include "platform/CancelScope.h"

#include <curl/curl.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/CancelScope.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemProxy.h"
#include "services/Common.h"
#include "services/QuorixUtils.h"

namespace {

// Process-wide time-outs copied by every perform call; the mutex serialises readers and writers on
// different threads.
std::mutex gTimeOutsMutex;
WebAccess::TimeOuts gTimeOuts;

// curl_global_init has to run before any easy handle; call_once makes it run once even when the
// first requests start on several threads together.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one perform call that its curl callbacks share through the user pointer; it lives on
// perform's stack for the whole of curl_easy_perform.
struct CurlTransfer {
    CURL* curl = nullptr;
    HTTPTransferSink* sink = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    bool responded = false;
    bool stopped = false;  // the sink ended the transfer
};

// Gives the sink the response code on the first call only, and answers whether the transfer may go
// on; later calls answer true without asking the sink again.
bool deliverResponse(CurlTransfer& t) {
    if (t.responded) return true;
    t.responded = true;
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (!t.sink->didReceiveResponse(status)) t.stopped = true;
    return !t.stopped;
}

// curl's write callback: any return other than n makes curl end with a write error, so returning 0
// is how a sink stops the transfer. The status always reaches the sink before the first chunk.
size_t onData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<CurlTransfer*>(user);
    const size_t n = size * count;
    if (!deliverResponse(*t)) return 0;
    if (!t->sink->didReceiveData(data, n)) {
        t->stopped = true;
        return 0;  // ends the transfer with a write error
    }
    return n;
}

// A nonzero return makes curl_easy_perform abort, so a set cancel flag ends the request at curl's
// next progress call.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<CurlTransfer*>(user);
    return t->cancel && t->cancel->load() ? 1 : 0;
}

// Keeps a whole reply in memory, up to the limit.
class MemorySink : public HTTPTransferSink {
public:
    // Checked before appending, so the body never exceeds kMaxReplyBytes. For example, 10 bytes
    // short of the limit plus a 20-byte chunk answers false, and perform answers nothing.
    bool didReceiveData(const char* data, size_t size) override {
        if (body.size() + static_cast<qint64>(size) > WebAccess::kMaxReplyBytes) return false;
        body.append(data, static_cast<qsizetype>(size));
        return true;
    }
    QByteArray body;
};

// These deleters let unique_ptr free the handle and the header list on every return path of
// perform.
struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

// Reads the scheme's own variable (lower case first, then upper case, both trimmed). For example,
// with https_proxy empty and HTTPS_PROXY "pac+…", the value is a script, so the system settings
// are asked.
std::optional<QByteArray> WebAccess::proxyFor(const QUrl& url, const std::function<QByteArray(const char*)>& env,
                                              const ProxyResolver& systemProxies) {
    const bool https = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    const auto variable = [&env](const char* lower, const char* upper) {
        QByteArray value = env(lower).trimmed();
        return value.isEmpty() ? env(upper).trimmed() : value;
    };
    const QByteArray scheme = https ? variable("https_proxy", "HTTPS_PROXY") : variable("http_proxy", "HTTP_PROXY");
    const bool script = scheme.toLower().startsWith("pac+");
    // An address curl can use: curl reads it (with no_proxy) itself. A script
    // is no address curl could use: it would fail every request.
    if (!script && (!scheme.isEmpty() || !variable("all_proxy", "ALL_PROXY").isEmpty())) return std::nullopt;
    const auto entries = systemProxies(url.toString());
    if (entries) {
        for (const SystemProxyEntry& e : *entries) {
            // A "none" entry ahead of any HTTP entry means the system wants a direct connection,
            // so the search stops and the empty result follows.
            if (e.type == QLatin1String(SystemProxy::kProxyTypeNone)) break;
            // Only HTTP-type entries with both host and port become a proxy address; entries of
            // other types are skipped and the loop goes on.
            if (e.host && e.port && (e.type == u"HTTP" || e.type == u"PROXY"))
                return QStringLiteral("http://%1:%2").arg(*e.host).arg(*e.port).toUtf8();
        }
    }
    // An empty address, not nothing: perform passes it as CURLOPT_PROXY, which also turns off
    // curl's own reading of the proxy variables.
    return QByteArray("");
}

// Names match case-insensitively. A matching field keeps its place and spelling and only its value
// changes; otherwise the pair is appended.
void URLRequest::setValue(const QByteArray& value, const QByteArray& field) {
    for (auto& h : headers) {
        if (h.first.compare(field, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    headers.append({field, value});
}

// The first match wins. An absent field and an empty value both answer an empty array.
QByteArray URLRequest::valueForHTTPHeaderField(const QByteArray& field) const {
    for (auto& h : headers)
        if (h.first.compare(field, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

// Swaps under the lock and answers the previous pair, so a caller can restore it. A request
// already running keeps the values it copied.
WebAccess::TimeOuts WebAccess::setTimeOuts(TimeOuts timeOuts) {
    std::lock_guard lock(gTimeOutsMutex);
    return std::exchange(gTimeOuts, timeOuts);
}

WebAccess::TimeOuts WebAccess::timeOuts() {
    std::lock_guard lock(gTimeOutsMutex);
    return gTimeOuts;
}

// StrictMode makes a malformed address an invalid QUrl, which perform then refuses without sending
// anything.
URLRequest WebAccess::CreateRequest(const QString& url, const std::optional<QString>& body) {
    URLRequest request;
    request.url = QUrl(url, QUrl::StrictMode);
    request.setValue(QuorixUtils::GetAppUserAgent().toUtf8(), "User-Agent");
    if (body) {
        request.HTTPMethod = "POST";
        request.HTTPBody = body->toUtf8();
    }
    return request;
}

// An HTTP error status still yields its body, since perform fails only when the transport fails.
std::optional<QByteArray> WebAccess::sendSynchronizedHTTPRequest(const QString& url,
                                                                 const std::optional<QString>& body) {
    auto response = perform(CreateRequest(url, body));
    if (!response) return std::nullopt;
    return std::move(response->body);
}

std::optional<HTTPResponse> WebAccess::perform(const URLRequest& request, const std::atomic<bool>* cancel) {
    MemorySink sink;
    auto status = perform(request, sink, cancel);
    if (!status) return std::nullopt;
    return HTTPResponse{*status, std::move(sink.body)};
}

// Uses a new easy handle on each call. The URL is checked before curl is initialised, so a refused
// address never reaches curl.
std::optional<long> WebAccess::perform(const URLRequest& request, HTTPTransferSink& sink,
                                       const std::atomic<bool>* cancel) {
    // Work that was cancelled (a login at quit) ends its request too.
    if (cancel == nullptr) cancel = CancelScope::current();
    // A flag already set answers nothing without opening a connection.
    if (cancel != nullptr && cancel->load()) return std::nullopt;
    const QString scheme = request.url.scheme().toLower();
    if (!request.url.isValid() || (scheme != u"http" && scheme != u"https") || request.url.host().isEmpty())
        return std::nullopt;
    initCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return std::nullopt;
    CURL* c = curl.get();

    const QByteArray url = request.url.toEncoded();
    // Copied once, so a setTimeOuts during this transfer does not change it.
    const TimeOuts limits = timeOuts();
    CurlTransfer transfer{c, &sink, cancel};

    curl_slist* headerHead = nullptr;
    for (auto& [field, value] : request.headers) {
        // The user agent goes through CURLOPT_USERAGENT below instead of the header list.
        if (field.compare("User-Agent", Qt::CaseInsensitive) == 0) continue;
        curl_slist* next = curl_slist_append(headerHead, (field + ": " + value).constData());
        // When the append fails, curl leaves the old list as it was; the unique_ptr does not own
        // it yet, so it is freed here.
        if (!next) {
            curl_slist_free_all(headerHead);
            return std::nullopt;
        }
        headerHead = next;
    }
    std::unique_ptr<curl_slist, SlistDeleter> headerList(headerHead);
    const QByteArray userAgent = request.valueForHTTPHeaderField("User-Agent");

    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // Stops curl from using signals for its time-outs, because perform runs on worker threads too.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Both the first request and every redirect target are limited to http and https.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // Idle mode. The connect time-out is the smaller of the two limits, and a transfer below 1
    // byte/s for the interval's whole seconds ends, with no total time-out. For example, 10000 ms
    // gives 10 s; 500 ms is raised to 1 s by max.
    if (request.timeoutInterval) {
        const long idle = static_cast<long>(request.timeoutInterval->count());
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                         std::min(idle, static_cast<long>(limits.connect.count())));
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, idle / 1000));
    } else {
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    }
    // An empty string accepts every encoding curl supports, and curl decodes before the write
    // callback, so sinks see plain bytes.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    if (!userAgent.isEmpty()) curl_easy_setopt(c, CURLOPT_USERAGENT, userAgent.constData());
    if (headerList) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());
    std::optional<QByteArray> scriptProxy;
    if (request.directConnection) {
        curl_easy_setopt(c, CURLOPT_PROXY, "");
    } else if ((scriptProxy = WebAccess::proxyFor(
                    request.url, [](const char* name) { return qgetenv(name); },
                    [](const QString& url) { return SystemProxy::copyProxiesForURL(url, nullptr); }))) {
        // When proxyFor answers nothing, no proxy option is set and curl reads the environment
        // itself.
        curl_easy_setopt(c, CURLOPT_PROXY, scriptProxy->constData());
    }
    if (request.HTTPMethod == "POST") {
        // The size is given explicitly, so curl does not measure the body with strlen.
        // CURLOPT_POSTFIELDS does not copy the body, so request.HTTPBody must stay unchanged until
        // curl_easy_perform returns.
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.HTTPBody.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.HTTPBody.constData());
    } else if (request.HTTPMethod != "GET") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.HTTPMethod.constData());
        if (!request.HTTPBody.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.HTTPBody.size()));
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.HTTPBody.constData());
        }
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    if (cancel) {
        // Curl calls the transfer-info callback only when progress is switched on, and it is
        // switched on only when there is a flag to watch.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    }

    // A transfer that a sink stopped answers nothing even though a status is known.
    if (curl_easy_perform(c) != CURLE_OK || transfer.stopped) return std::nullopt;
    // A reply without a body reaches the sink here.
    if (!deliverResponse(transfer)) return std::nullopt;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// No characters are excluded, so only unreserved ones stay as they are: "a b&c" becomes
// "a%20b%26c".
QString WebAccess::encodeQueryValue(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Keys are not encoded and the order is kept. For example, {{"q","a b"},{"n","1"}} gives
// "q=a%20b&n=1"; an empty list gives "".
QString WebAccess::queryString(std::initializer_list<std::pair<QString, QString>> items) {
    QString out;
    for (auto& [key, value] : items) {
        if (!out.isEmpty()) out += u'&';
        out += key + u'=' + encodeQueryValue(value);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Asynchronous side

namespace {

const QString kNotifyLoadRequest = QStringLiteral("webaccess_fifnish_load_req");
const QString kNotifyLoad = QStringLiteral("webaccess_fifnish_load");

// Only 4xx and 5xx count as refusals; curl follows redirects itself.
bool webAccessIsErrorStatus(long status) {
    return status >= 400 && status <= 599;
}

// A name for a downloaded file: the address's last path component, never a
// path of its own (the address comes from another participant).
std::optional<QString> downloadFileName(const QUrl& url) {
    // Slashes and NULs are replaced, so the name stays a single component. An address ending in
    // "/" has an empty name and answers nothing.
    QString name = url.fileName(QUrl::FullyDecoded);
    name.replace(u'/', u'_').replace(QChar(0), u'_');
    if (name.isEmpty() || name == u"." || name == u"..") return std::nullopt;
    return name;
}

}  // namespace

// The running transfer. `owner` is set only while the transfer is its owner's
// current one; it is read and cleared on the main thread only.
struct WebAccess::Transfer {
    // Read by the worker's callbacks while the main thread sets it, hence atomic.
    std::atomic<bool> cancel{false};
    WebAccess* owner = nullptr;
};

WebAccess::WebAccess() = default;

// Clearing the owner here makes events still queued find no object to call.
WebAccess::~WebAccess() {
    endTransfer();
}

// Setting cancel stops curl at its next progress or data callback. Clearing owner drops events
// already posted. The worker holds its own shared_ptr, so the record outlives this reset.
void WebAccess::endTransfer() {
    if (!transfer_) return;
    transfer_->cancel = true;
    transfer_->owner = nullptr;
    transfer_.reset();
}

void WebAccess::downloadCancel() {
    // While set, the event handlers ignore everything, and the next fileDownload or
    // loadRequestByConnection does nothing once and clears it.
    mCancelReq = true;
    endTransfer();
}

void WebAccess::downloadUnavailableCancel() {
    mCancelReq = false;
}

void WebAccess::fileDownload(const QString& url) {
    // A pending cancel is used up here: this one call is skipped.
    if (mCancelReq) {
        mCancelReq = false;
        return;
    }
    mFileDownloadNow = true;
    mLoadRequest = false;
    // The status stays -1 until a response arrives.
    mHttpStatus = -1;
    URLRequest request = CreateRequest(url);
    const auto folder = Common::getCommonAppDirectory(Common::kDirectoryDocumentSharing);
    const auto name = downloadFileName(request.url);
    // This failure is posted only as a notification, with status 0 and code -120; the delegate is
    // not called.
    if (!folder || !name) {
        NotificationCenter::defaultCenter().post(
            kNotifyLoadRequest, this,
            {{QStringLiteral("KeyHttpStatus"), 0},
             {QStringLiteral("KeyErrDetail"), LocalizedFormat("dfDOCSHARE_UPLOAD_FAIL", "-2")},
             {QStringLiteral("KeyErrCode"), -120}});
        return;
    }
    mFilePath = *folder + u'/' + *name;
    // The file is opened lazily, at the first data chunk, or at completion when the body is empty.
    mFile.reset();
    start(std::move(request));
}

void WebAccess::loadRequest(const QString& url) {
    mLoadRequest = true;
    mHttpStatus = -1;
    mResponceData.clear();
    start(CreateRequest(url));
}

void WebAccess::loadRequestByConnection(const QString& url) {
    if (mCancelReq) {
        mCancelReq = false;
        return;
    }
    // url is captured by value because the load runs after this call returns.
    mainQueue().async(this, [this, url] { loadRequest(url); });
}

void WebAccess::multipartUpload(URLRequest request) {
    request.setValue(QuorixUtils::GetAppUserAgent().toUtf8(), "User-Agent");
    mLoadRequest = true;
    mHttpStatus = -1;
    mResponceData.clear();
    start(std::move(request));
}

void WebAccess::start(URLRequest request) {
    // Ending the previous transfer first makes its queued events drop, because its owner is
    // cleared.
    endTransfer();  // one transfer at a time
    auto transfer = std::make_shared<Transfer>();
    transfer->owner = this;
    transfer_ = transfer;
    mLoadingNowStat = true;
    request.timeoutInterval = kTransferTimeout;
    // Read now, so the worker's size cap follows the mode at start even if the flag changes later.
    const bool inMemory = mLoadRequest;

    // Runs on a worker; every event moves to the main queue, where it is dropped
    // when this object is gone or a newer transfer has started.
    class Forwarder : public HTTPTransferSink {
    public:
        Forwarder(std::shared_ptr<Transfer> t, bool inMemory) : t_(std::move(t)), inMemory_(inMemory) {}
        // Posts the status, then stops curl on 4xx or 5xx before the error body is read; a 404 is
        // reported as such, and perform answers nothing.
        bool didReceiveResponse(long status) override {
            post([status](WebAccess& w) { w.didReceiveResponse(status); });
            return !webAccessIsErrorStatus(status) && !t_->cancel;
        }
        bool didReceiveData(const char* data, size_t size) override {
            // The in-memory cap is enforced on the worker, since the main side appends without a
            // limit; downloads to a file have no cap.
            received_ += static_cast<qint64>(size);
            if (inMemory_ && received_ > kMaxReplyBytes) return false;
            // The chunk is copied because curl reuses its buffer once the callback returns.
            QByteArray chunk(data, static_cast<qsizetype>(size));
            post([chunk](WebAccess& w) { w.didReceiveData(chunk); });
            return !t_->cancel;
        }
        void post(std::function<void(WebAccess&)> step) {
            // The task holds its own shared_ptr, so the record lives until the event runs; owner
            // is read only here, on the main thread.
            mainQueue().async([t = t_, step = std::move(step)] {
                if (t->owner) step(*t->owner);
            });
        }

    private:
        std::shared_ptr<Transfer> t_;
        bool inMemory_;
        qint64 received_ = 0;
    };

    DispatchQueue::global().async([transfer, request = std::move(request), inMemory] {
        Forwarder forwarder(transfer, inMemory);
        const bool ok = perform(request, forwarder, &transfer->cancel).has_value();
        // Completion is always posted. After a refusal or an endTransfer, owner is null and the
        // post is dropped.
        forwarder.post(
            [ok](WebAccess& w) { w.didComplete(ok, ok ? QString() : QStringLiteral("transfer failed")); });
    });
}

void WebAccess::didReceiveResponse(long status) {
    if (mCancelReq) return;
    mHttpStatus = status;
    // Success statuses only record the code; an error status reports at once, and the transfer's
    // later events are dropped.
    if (!webAccessIsErrorStatus(status)) return;
    // The server refused: the transfer ends at once.
    endTransfer();
    mLoadingNowStat = false;
    if (mLoadRequest) {
        // The response data is still empty here, because the worker stopped curl before the body.
        reportLoad(status, QString(), 0);
    } else {
        mFileDownloadNow = false;
        // A refused download reaches the delegate only; no notification is posted.
        if (delegate_) delegate_->WebAccessDidFinishLoading(*this, mFilePath, status);
    }
}

void WebAccess::didReceiveData(const QByteArray& data) {
    if (mCancelReq) return;
    if (mLoadRequest) {
        mResponceData.append(data);
        return;
    }
    if (!mFile) {
        mFile = std::make_unique<QFile>(mFilePath);
        if (!mFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            // didComplete(false) ends the transfer, removes the path and reports; later chunks are
            // dropped.
            didComplete(false, mFile->errorString());
            return;
        }
    }
    // A short write counts as a failure, just as a failed open does.
    if (mFile->write(data) != data.size()) didComplete(false, mFile->errorString());
}

void WebAccess::didComplete(bool ok, const QString& error) {
    // A null transfer_ means the transfer has already ended, so a second completion reports
    // nothing.
    if (mCancelReq || !transfer_) return;
    endTransfer();
    mLoadingNowStat = false;
    if (mLoadRequest) {
        reportLoad(mHttpStatus, ok ? QString() : error, ok ? 0 : -1);
        return;
    }
    mFileDownloadNow = false;
    if (ok && !mFile) {  // an empty document
        mFile = std::make_unique<QFile>(mFilePath);
        ok = mFile->open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    if (mFile) {
        // The flush result is folded into ok, so a failed flush also removes the file.
        ok = mFile->flush() && ok;
        mFile->close();
    }
    mFile.reset();
    // A broken download must not pass for the document: it is removed.
    if (!ok) QFile::remove(mFilePath);
    // Reported after the removal, so a failed download reports an empty path.
    reportDownload(mHttpStatus);
    if (!ok) mFilePath.clear();
}

// The delegate is told first, then the notification carries the same status and error values.
void WebAccess::reportLoad(long status, const QString& errDetail, int errCode) {
    if (delegate_) delegate_->WebAccessDidFinishloadRequest(*this, status, errDetail, mResponceData, errCode);
    NotificationCenter::defaultCenter().post(kNotifyLoadRequest, this,
                                             {{QStringLiteral("KeyHttpStatus"), static_cast<qint64>(status)},
                                              {QStringLiteral("KeyErrDetail"), errDetail},
                                              {QStringLiteral("KeyErrCode"), errCode}});
}

void WebAccess::reportDownload(long status) {
    // The path is passed only when the file exists on disk.
    const QString path = QFile::exists(mFilePath) ? mFilePath : QString();
    if (delegate_) delegate_->WebAccessDidFinishLoading(*this, path, status);
    NotificationCenter::defaultCenter().post(kNotifyLoad, this,
                                             {{QStringLiteral("KeyHttpStatus"), static_cast<qint64>(status)},
                                              {QStringLiteral("KeyFilePath"), path}});
}
