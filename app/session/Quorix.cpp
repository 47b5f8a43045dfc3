/*
 * Keeps one process-wide bridge object, created under a mutex, and a global atomic receiver that
 * every GetInstance call replaces. The core's callbacks are captureless lambdas that turn borrowed
 * C strings and buffers into Qt values and forward them to that receiver. Status moves from none
 * to initialised through Init, to logged in through Login, and back through Logout and Term. A
 * login rebuilds the own camera on the main thread, and a failed login or a logout terminates it.
 * Decoded video frames are checked against the buffer's size before they are read in place.
 */
#include "session/Quorix.h"

#include <QByteArray>
#include <QImage>
#include <QStringDecoder>

#include "interface/QuorixCoreAPI.h"
#include "media/CameraSettings.h"
#include "platform/CancelScope.h"
#include "platform/Dispatch.h"
#include "session/OwnCameraCapture.h"
#include "services/QuorixUtils.h"

namespace {

// Guards only the creation of gInstance. The instance lives in this file's anonymous namespace and
// nothing here deletes it.
std::mutex gInstanceMutex;
Quorix* gInstance = nullptr;
// Atomic because callbacks read it on the core's threads while GetInstance and releaseReceiver
// write it from other threads.
std::atomic<QuorixInterface*> gReceiver{nullptr};

// A null pointer gives a null QString, which is distinct from an empty one; invalid UTF-8 is
// decoded leniently.
QString text(const char* s) { return s != nullptr ? QString::fromUtf8(s) : QString(); }

// A text that is not UTF-8 counts as missing (a null text), not as a text of
// replacement characters.
QString strictText(const char* s) {
    if (s == nullptr) return QString();
    // Stateless, so each call starts from a clean decoder and no partial sequence carries over
    // from an earlier text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(QByteArrayView(s));
    return decoder.hasError() ? QString() : decoded;
}

QByteArray bytes(const void* data, int length) {
    // A null pointer or a length of zero or less gives an empty array; any other input is copied,
    // so it outlives the core's buffer.
    if (data == nullptr || length <= 0) return QByteArray();
    return QByteArray(static_cast<const char*>(data), length);
}

// The user pointer is the `this` that Init passes to QuorixCoreInit.
Quorix* bridge(void* user) { return static_cast<Quorix*>(user); }

// Lets the media callbacks drop frames that arrive while not logged in, for example during Logout.
bool loggedIn(void* user) { return user != nullptr && bridge(user)->status() == Quorix::StatusLoggedIn; }

// Sends one event to the receiver of the moment, when there is one.
template <typename F>
void forward(F&& send) {
    // Loads the receiver once per event, so one event goes to a single receiver even if it is
    // swapped meanwhile. With no receiver the event is dropped.
    if (QuorixInterface* r = gReceiver.load()) send(*r);
}

QStringList textList(int count, const char** items) {
    QStringList list;
    // A null array gives `count` empty strings, while a null entry gives a null string. A count of
    // zero or less gives an empty list; for example, count 2 with a null array gives ["", ""].
    for (int i = 0; i < count; ++i) list.append(items != nullptr ? text(items[i]) : QString(""));
    return list;
}

void onVideoInput(uint8_t* pixels, int size, int width, int height, void*) {
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    // Copies width × height × 4 bytes: a 640 × 480 frame copies 1,228,800. `size` is forwarded as
    // received.
    const QByteArray frame = bytes(pixels, width * height * 4);
    forward([&](QuorixInterface& r) { r.OnVideoInput(frame, size, width, height); });
}

ST_FUNCLIST makeCallbackTable() {
    // Value-initialised, so the slot left unset stays null. The lambdas capture nothing, which
    // lets them convert to the table's function pointers.
    ST_FUNCLIST t{};
    t.OnEnterMember = [](const char* id, const char* name, const char* type, void*) {
        // Texts are converted inside the forwarding lambda, so nothing is converted when no
        // receiver is set.
        forward([&](QuorixInterface& r) { r.OnEnterMember(text(id), text(name), text(type)); });
    };
    t.OnLeaveMember = [](const char* id, void*) { forward([&](QuorixInterface& r) { r.OnLeaveMember(text(id)); }); };
    t.OnStartSpeech = [](int slot, const char* id, const char* name, const char* type, bool camera, bool mic,
                         void*) {
        forward([&](QuorixInterface& r) { r.OnStartSpeech(slot, text(id), text(name), text(type), camera, mic); });
    };
    t.OnStopSpeech = [](int slot, void*) { forward([&](QuorixInterface& r) { r.OnStopSpeech(slot); }); };
    t.OnChangeOwner = [](const char* id, void*) { forward([&](QuorixInterface& r) { r.OnChangeOwner(text(id)); }); };
    t.OnPushOut = [](void*) { forward([&](QuorixInterface& r) { r.OnPushOut(); }); };
    t.OnForceLeave = [](const char* id, const char* name, void*) {
        // The id is decoded strictly, so an id that is not UTF-8 arrives as a null string; the
        // name stays lenient.
        forward([&](QuorixInterface& r) { r.OnForceLeave(strictText(id), text(name)); });
    };
    t.OnSpeechReserveResult = [](int result, void*) {
        forward([&](QuorixInterface& r) { r.OnSpeechReserveResult(result); });
    };
    t.OnSpeechReserve = [](const char* id, const char* name, bool camera, bool mic, void*) {
        forward([&](QuorixInterface& r) { r.OnSpeechReserve(text(id), text(name), camera, mic); });
    };
    t.OnSpeechReserveCancel = [](int value, const char* id, void*) {
        forward([&](QuorixInterface& r) { r.OnSpeechReserveCancel(value, text(id)); });
    };
    t.OnSpeechNominateResult = [](int result, void*) {
        forward([&](QuorixInterface& r) { r.OnSpeechNominateResult(result); });
    };
    t.OnSpeechNominate = [](int kind, void*) { forward([&](QuorixInterface& r) { r.OnSpeechNominate(kind); }); };
    t.OnSpeechEnd = [](void*) { forward([&](QuorixInterface& r) { r.OnSpeechEnd(); }); };
    t.OnMessage = [](const char* id, const char* name, const char* message, void*) {
        forward([&](QuorixInterface& r) { r.OnMessage(text(id), text(name), text(message)); });
    };
    t.OnRecvFreeMessage = [](uint32_t code, const char* id, void*) {
        forward([&](QuorixInterface& r) { r.OnRecvFreeMessage(code, text(id)); });
    };
    t.OnRecvFreeMessageData = [](uint32_t code, const char* id, int value, const char* data, void*) {
        forward([&](QuorixInterface& r) { r.OnRecvFreeMessageData(code, text(id), value, text(data)); });
    };
    t.OnHold = [](const char* s, void*) { forward([&](QuorixInterface& r) { r.OnHold(text(s)); }); };
    t.OnHoldRelease = [](const char* s, void*) { forward([&](QuorixInterface& r) { r.OnHoldRelease(text(s)); }); };
    t.OnHoldStatusHold = [](const char* s, void*) {
        forward([&](QuorixInterface& r) { r.OnHoldStatusHold(text(s)); });
    };
    t.OnHoldStatusRelease = [](const char* s, void*) {
        forward([&](QuorixInterface& r) { r.OnHoldStatusRelease(text(s)); });
    };
    t.OnEndCall = [](const char* s, void*) { forward([&](QuorixInterface& r) { r.OnEndCall(text(s)); }); };
    t.OnWindowSync = [](const char* a, const char* b, const char* c, void*) {
        forward([&](QuorixInterface& r) { r.OnWindowSync(text(a), text(b), text(c)); });
    };
    t.OnQuestionStart = [](const char* id, const char* question, bool anonymous, bool multi, int count,
                           const char** selections, void*) {
        // The choices are converted before the receiver check, and `count` is forwarded as
        // received even when it is zero or less.
        const QStringList choices = textList(count, selections);
        forward([&](QuorixInterface& r) {
            r.OnQuestionStart(text(id), text(question), anonymous, multi, count, choices);
        });
    };
    t.OnQuestionStop = [](const char* id, void*) { forward([&](QuorixInterface& r) { r.OnQuestionStop(text(id)); }); };
    t.OnQuestionAnswer = [](const char* id, int answer, const char* s, void*) {
        forward([&](QuorixInterface& r) { r.OnQuestionAnswer(text(id), answer, text(s)); });
    };
    t.OnQuestionReceived = [](const char* id, void*) {
        forward([&](QuorixInterface& r) { r.OnQuestionReceived(text(id)); });
    };
    t.OnVideoOutput = [](int client, uint8_t* pixels, int size, int width, int height, int dstWidth, int dstHeight,
                         void* user) {
        // Frames after logout are dropped before any decoding.
        if (!loggedIn(user)) return;
        // The core reuses its buffer after this call; the picture only borrows
        // it, and whoever keeps a picture beyond the call copies it.
        const QImage image = Quorix::decodedView(pixels, size, width, height, dstWidth, dstHeight);
        // A frame whose sizes do not fit its buffer is dropped silently.
        if (image.isNull()) return;
        forward([&](QuorixInterface& r) { r.OnVideoOutput(client, image); });
    };
    t.OnAudioOutput = [](int level, uint8_t* pcm, int size, void* user) {
        if (!loggedIn(user)) return;
        const QByteArray data = bytes(pcm, size);
        // The forwarded length is that of the copy, so a null buffer or a size of zero or less
        // arrives as 0.
        forward([&](QuorixInterface& r) { r.OnAudioOutput(level, data, data.size()); });
    };
    t.OnAudioInitialized = [](int slot, void*) { forward([&](QuorixInterface& r) { r.OnAudioInitialized(slot); }); };
    t.OnAudioVolume = [](int slot, int level, void* user) {
        if (!loggedIn(user)) return;
        forward([&](QuorixInterface& r) { r.OnAudioVolume(slot, level); });
    };
    t.OnTextBoxData = [](const char* id, const char* name, const char* message, const char* font, void*) {
        forward([&](QuorixInterface& r) { r.OnTextBoxData(text(id), text(name), text(message), text(font)); });
    };
    t.OnTextBoxActive = [](const char* id, const char* name, void*) {
        forward([&](QuorixInterface& r) { r.OnTextBoxActive(text(id), text(name)); });
    };
    t.OnDocShareData = [](const char* id, const char* block, void*) {
        forward([&](QuorixInterface& r) { r.OnDocShareData(text(id), text(block)); });
    };
    t.OnDocShareStartResult = [](int result, void*) {
        forward([&](QuorixInterface& r) { r.OnDocShareStartResult(result); });
    };
    t.OnDocShareStart = [](const char* id, const char* name, void*) {
        forward([&](QuorixInterface& r) { r.OnDocShareStart(text(id), text(name)); });
    };
    t.OnDocShareStop = [](const char* id, void*) { forward([&](QuorixInterface& r) { r.OnDocShareStop(text(id)); }); };
    t.OnAPShareStart = [](uint16_t first, uint16_t stype, uint16_t width, uint16_t height, uint16_t left,
                          uint16_t top, uint16_t right, uint16_t bottom, const char* sharerId, const char* sharerName,
                          const char* operatorId, const char* operatorName, void*) {
        forward([&](QuorixInterface& r) {
            r.OnAPShareStart(first, stype, width, height, left, top, right, bottom, text(sharerId),
                             text(sharerName), text(operatorId), text(operatorName));
        });
    };
    t.OnAPShareStop = [](int kind, const char* id, const char* name, void*) {
        forward([&](QuorixInterface& r) { r.OnAPShareStop(kind, text(id), text(name)); });
    };
    t.OnAPShareRect = [](uint16_t left, uint16_t top, uint16_t right, uint16_t bottom, uint8_t* pixels, int length,
                         void*) {
        const QByteArray data = bytes(pixels, length);
        // As with audio, a null buffer or a length of zero or less is forwarded as an empty array
        // of size 0.
        forward([&](QuorixInterface& r) { r.OnAPShareRect(left, top, right, bottom, data, data.size()); });
    };
    t.OnAPShareKeyFrame = [](uint16_t left, uint16_t top, uint16_t right, uint16_t bottom, void*) {
        forward([&](QuorixInterface& r) { r.OnAPShareKeyFrame(left, top, right, bottom); });
    };
    t.OnAPShareResize = [](uint16_t left, uint16_t top, uint16_t right, uint16_t bottom, void*) {
        forward([&](QuorixInterface& r) { r.OnAPShareResize(left, top, right, bottom); });
    };
    // OnAPShareGetRect stays empty.
    t.OnAPShareControlChange = [](const char* id, const char* name, void*) {
        forward([&](QuorixInterface& r) { r.OnAPShareControlChange(text(id), text(name)); });
    };
    t.OnASStartRefuse = [](uint32_t v, void*) { forward([&](QuorixInterface& r) { r.OnASStartRefuse(v); }); };
    t.OnASStartPermit = [](uint32_t v, void*) { forward([&](QuorixInterface& r) { r.OnASStartPermit(v); }); };
    t.OnASControlReq = [](uint32_t kind, const char* id, const char* name, void*) {
        forward([&](QuorixInterface& r) { r.OnASControlReq(kind, text(id), text(name)); });
    };
    t.OnASControlRes = [](uint32_t result, const char* id, const char* name, void*) {
        forward([&](QuorixInterface& r) { r.OnASControlRes(result, text(id), text(name)); });
    };
    t.OnASControlRet = [](void*) { forward([&](QuorixInterface& r) { r.OnASControlRet(); }); };
    t.OnASMouseEvent = [](uint16_t kind, uint16_t x, uint16_t y, void*) {
        forward([&](QuorixInterface& r) { r.OnASMouseEvent(kind, x, y); });
    };
    t.OnASMouseWheelEvent = [](int delta, void*) {
        forward([&](QuorixInterface& r) { r.OnASMouseWheelEvent(delta); });
    };
    t.OnASClipBoardText = [](const char* s, void*) {
        // QByteArray(const char*) copies up to the first NUL. The clipboard stays raw bytes and is
        // not decoded as UTF-8.
        const QByteArray data = s != nullptr ? QByteArray(s) : QByteArray();
        forward([&](QuorixInterface& r) { r.OnASClipBoardText(data); });
    };
    t.OnASKeyEvent = [](uint32_t key, uint32_t upDown, void*) {
        forward([&](QuorixInterface& r) { r.OnASKeyEvent(key, upDown); });
    };
    t.OnManyMtgStartRes = [](short code, short sub, const char* id, const char* name, void*) {
        forward([&](QuorixInterface& r) { r.OnManyMtgStartRes(code, sub, text(id), text(name)); });
    };
    t.OnManyMtgStart = [](short code, short sub, const char* id, const char* name, void*) {
        forward([&](QuorixInterface& r) { r.OnManyMtgStart(code, sub, text(id), text(name)); });
    };
    t.OnManyMtgStop = [](short code, short sub, const char* id, const char* name, void*) {
        forward([&](QuorixInterface& r) { r.OnManyMtgStop(code, sub, text(id), text(name)); });
    };
    t.OnManyMtgListRes = [](short code, short sub, int count, const char** ids, const char** names, void*) {
        const QStringList idList = textList(count, ids);
        const QStringList nameList = textList(count, names);
        // Both lists have `count` entries and arrive at the receiver under the name OnManyListRes.
        forward([&](QuorixInterface& r) { r.OnManyListRes(code, sub, idList, nameList); });
    };
    t.OnUserPermissionCmd = [](const char* id, const char* to, int cmd, int code, int func, int permit, void*) {
        forward([&](QuorixInterface& r) { r.OnUserPermissionCmd(text(id), text(to), cmd, code, func, permit); });
    };
    t.OnError = [](int kind, int errorNo, const char* message, void*) {
        forward([&](QuorixInterface& r) { r.OnError(kind, errorNo, text(message)); });
    };
    t.OnDebug = [](const char* s, void*) { forward([&](QuorixInterface& r) { r.OnDebug(text(s)); }); };
    t.OnQuorixLog = [](int level, const char* line, void*) {
        forward([&](QuorixInterface& r) { r.OnQuorixLog(level, text(line)); });
    };
    return t;
}

}  // namespace

// The format source reads CameraSettings each time it is called, so changed settings take effect
// at the next CreateCamera.
Quorix::Quorix()
    : mpCameraView(std::make_unique<OwnCameraCapture>()), cameraFormat_([](int direction) {
          return BridgeCameraFormat{CameraSettings::getWidth(direction), CameraSettings::getHeight(direction),
                                    CameraSettings::getFrameRate(direction)};
      }) {}

// Only the first call creates the bridge and calls QuorixCore_OnLoad, both under the mutex. Every
// call replaces the receiver, so the last caller wins, and a null receiver drops all events.
Quorix* Quorix::GetInstance(QuorixInterface* receiver) {
    std::lock_guard lock(gInstanceMutex);
    if (gInstance == nullptr) {
        gInstance = new Quorix();
        QuorixCore_OnLoad();
    }
    gReceiver.store(receiver);
    return gInstance;
}

QuorixInterface* Quorix::receiver() { return gReceiver.load(); }

void Quorix::releaseReceiver(QuorixInterface* receiver) {
    QuorixInterface* expected = receiver;
    // Clears only when `receiver` is still installed. If GetInstance has meanwhile set a newer
    // receiver, the newer one stays.
    gReceiver.compare_exchange_strong(expected, nullptr);
}

int Quorix::Init() {
    // Only from StatusNone; a second Init returns -1 without touching the core.
    if (status_.load() != StatusNone) return -1;
    // The callback table is built fresh for each Init.
    const int result = QuorixCoreInit("Mac", this, makeCallbackTable());
    if (result == 0) status_.store(StatusInitialized);
    std::lock_guard lock(userAgentMutex_);
    // The stored user agent is cleared whether or not the core started.
    m_UserAgent.clear();
    return result;
}

void Quorix::Term() {
    // A logout and a reconnect's new bridge may end the core at the same time.
    std::lock_guard lock(termMutex_);
    // Logout runs first, so the camera and the core's login end before QuorixCoreTerm; the status
    // returns to none only after the core has ended.
    if (status_.load() == StatusNone) return;
    Logout();
    QuorixCoreTerm();
    status_.store(StatusNone);
}

int Quorix::Login(const QuorixLoginParams& p) {
    const int s = status_.load();
    if (s == StatusNone) return QUORIXCORE_ERR_NO_CORE;
    if (s == StatusLoggedIn) return QUORIXCORE_ERR_LOGGED_IN;

    bool cameraReady = false;
    // The camera is rebuilt on the main thread, inline when already there. Otherwise this thread
    // waits in sync, which makes writing cameraReady through a reference sound. A cancelled wait
    // ends the login without calling the core.
    if (mainQueue().isCurrent()) {
        cameraReady = SetCamera();
    } else {
        // A login given up while it waits (the program quits) goes no further.
        if (!mainQueue().sync([this, &cameraReady] { cameraReady = SetCamera(); }, CancelScope::current()))
            return QUORIXCORE_ERR_NO_CORE;
    }
    // Stored before the core call, so userAgent() reports the agent that this login sends.
    const QString agent = QuorixUtils::GetAppUserAgent();
    {
        std::lock_guard lock(userAgentMutex_);
        m_UserAgent = agent;
    }
    // These arrays keep the UTF-8 bytes alive for the whole core call, since only their constData
    // pointers go to the core.
    const QByteArray ua = agent.toUtf8(), host = p.strAddr.toUtf8(), uid = p.strUserId.toUtf8(),
                     pw = p.strPassword.toUtf8(), name = p.strUserName.toUtf8(), appVersion = p.strAppVersion.toUtf8(),
                     support = p.strSupportFunc.toUtf8();
    const QByteArray proxy = p.strProxyInfoJson ? p.strProxyInfoJson->toUtf8() : QByteArray();
    const QByteArray option = p.strOption ? p.strOption->toUtf8() : QByteArray();
    // An absent proxy or option goes to the core as a null pointer, while a present but empty one
    // goes as a pointer to "".
    const int result = QuorixCoreLogin(ua.constData(), host.constData(), p.iPort, p.iFirstConnectType,
                                       p.strProxyInfoJson ? proxy.constData() : nullptr, uid.constData(),
                                       pw.constData(), name.constData(), "S0", p.iTopRoomId, p.iRoomId, p.iVersion,
                                       appVersion.constData(), cameraReady, true, false, p.iRoomSamplingRate,
                                       support.constData(), p.strOption ? option.constData() : nullptr);
    if (result != 0) {
        // A failed login terminates the camera that SetCamera built, and the status stays
        // initialised.
        DeleteCamera();
    } else {
        status_.store(StatusLoggedIn);
    }
    return result;
}

void Quorix::Logout() {
    if (status_.load() != StatusLoggedIn) return;
    // The status falls before teardown, so loggedIn() stops video, audio and volume callbacks
    // while the camera and the core's login end.
    status_.store(StatusInitialized);
    DeleteCamera();
    QuorixCoreLogout();
}

int Quorix::GetConnectionError() { return QuorixCoreGetConnectionError(); }

QString Quorix::userAgent() const {
    std::lock_guard lock(userAgentMutex_);
    return m_UserAgent;
}

void Quorix::setCameraView(std::unique_ptr<BridgeCamera> camera) { mpCameraView = std::move(camera); }

void Quorix::setCameraFormatSource(std::function<BridgeCameraFormat(int)> source) {
    // Affects only later CreateCamera calls; a running camera keeps its format.
    cameraFormat_ = std::move(source);
}

bool Quorix::CreateCamera() {
    if (!mpCameraView) return false;
    // The requested rate is stored before init, so cameraFrameRate() reports it even when init
    // fails.
    const BridgeCameraFormat format = cameraFormat_(2);
    frameRate_.store(format.frameRate);
    return mpCameraView->init(&onVideoInput, this, 2, format.width, format.height, format.frameRate);
}

void Quorix::DeleteCamera() {
    if (mpCameraView) mpCameraView->Term();
}

bool Quorix::StartCamera() { return mpCameraView ? mpCameraView->Start() : false; }

void Quorix::StopCamera() {
    if (mpCameraView) mpCameraView->Stop();
}

bool Quorix::hasCameraDevice() const { return !QuorixUtils::getCameraDevices().isEmpty(); }

bool Quorix::SetCamera() {
    if (!mpCameraView) return false;
    // After rebuilding, the camera is started only if it was playing before, and the start's
    // result is returned. An idle camera is rebuilt but left stopped.
    const bool wasPlaying = mpCameraView->IsPlaying();
    DeleteCamera();
    const bool created = CreateCamera();
    if (created && wasPlaying) return StartCamera();
    return created;
}

bool Quorix::setSelfVideoSize(int width, int height) {
    if (mpCameraView) mpCameraView->SetVideoSize(width, height);
    // Returns true whether or not a camera exists.
    return true;
}

bool Quorix::setSelfVideoFrameRate(int frameRate) {
    // The rate is stored even without a camera, so the next CreateCamera's own format replaces it.
    frameRate_.store(frameRate);
    if (mpCameraView) mpCameraView->SetFrameRate(frameRate);
    return true;
}

void Quorix::setSpeakerVolume(int slot, float fVolume) {
    if (slot == -100) return;
    // The level is scaled by 3 before it goes to the core: 0.5 becomes a boost of 1.5.
    QuorixCoreSetAudioBoostLevel(slot, double(fVolume * 3.0f));
}

bool Quorix::StartVideo(int value) { return QuorixCoreStartVideo(value); }
void Quorix::SetCameraDevice(const QString& uniqueID) {
    if (mpCameraView) mpCameraView->SetDevice(uniqueID);
}
void Quorix::SetCameraOffImg(bool off, const QImage& image) {
    if (mpCameraView) mpCameraView->SetCameraOffImg(off, image);
}
bool Quorix::StopVideo(int value) { return QuorixCoreStopVideo(value); }

ST_FUNCLIST Quorix::callbackTable() { return makeCallbackTable(); }

QImage Quorix::decodedView(const uint8_t* pixels, int size, int width, int height, int displayWidth,
                           int displayHeight) {
    // Rejects a null buffer, sizes of zero or less, and a picture larger than its display buffer.
    if (pixels == nullptr || width <= 0 || height <= 0 || displayWidth <= 0 || displayHeight <= 0 ||
        width > displayWidth || height > displayHeight)
        return QImage();
    // Computed in 64 bits so large sizes cannot overflow: a 1920 × 1080 display needs 8,294,400
    // bytes, and any shorter buffer gives a null image.
    const qint64 needed = qint64(displayWidth) * 4 * displayHeight;
    if (size < 0 || qint64(size) < needed) return QImage();
    // The top-left part, read in place at the display buffer's row length.
    return QImage(pixels, width, height, qsizetype(displayWidth) * 4, QImage::Format_RGBA8888_Premultiplied);
}

QImage Quorix::decodedImage(const uint8_t* pixels, int size, int width, int height, int displayWidth,
                            int displayHeight) {
    // copy() makes a deep copy, so the result outlives the core's buffer; a null view stays null.
    return decodedView(pixels, size, width, height, displayWidth, displayHeight).copy();
}

