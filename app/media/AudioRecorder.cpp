/*
 * Captures the microphone through a unit bound by the shared device manager, cuts the stream into
 * even-sized chunks, and passes each chunk to a plain callback. Delivery runs on a serial queue,
 * with optional echo control applied first. setupRecorder resets everything and keeps its
 * arguments for changeRecorderMode. It then binds the unit, switching to the server's echo-cancel
 * device in mode 1 when possible, sizes the chunks from the bound rate, and creates fresh delivery
 * state. A generation counter shared with queued tasks lets stop discard undelivered chunks, and a
 * pending counter caps the backlog.
 */
#include "media/AudioRecorder.h"

#include <QStringList>
#include <chrono>

#include "media/AudioChunks.h"
#include "media/AudioDeviceManager.h"
#include "platform/AudioUnit.h"
#include "platform/Dispatch.h"
#include "platform/StringFormat.h"
#include "services/LogFileManager.h"
#include "services/LogMessage.h"

namespace {

constexpr int kAudioRecorderLogError = 0;
constexpr int kAudioRecorderLogInfo = 2;

AudioDeviceManager& audioRecorderDevices() {
    return AudioDeviceManager::sharedInstance();
}

std::int64_t hostClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

AudioRecorder::AudioRecorder() = default;

AudioRecorder::~AudioRecorder() { resetRecorder(); }

QString AudioRecorder::currentDeviceUid() const {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    return currentDeviceUid_;
}

bool AudioRecorder::isCapturing() const { return unit_ && unit_->isRunning(); }

std::int64_t AudioRecorder::setupRecorder(std::int64_t mode, std::uint32_t sampleRate,
                                          const std::optional<QString>& defaultDevUid,
                                          const std::optional<QString>& forceDevKeyword, bool /*isRetry*/,
                                          std::uint32_t captureInterval, Callback callbackFunc, void* userData,
                                          bool isModeOpus) {
    // Read before the reset clears it, so a recorder that was running starts again after the new
    // set-up.
    const std::int64_t previous = status_.load();
    resetRecorder();
    // These arguments are kept so that changeRecorderMode can repeat the set-up with only the mode
    // changed.
    mode_.store(mode);
    sampleRate_ = sampleRate;
    captureInterval_ = captureInterval;
    callback_ = callbackFunc;
    userData_ = userData;
    isModeOpus_ = isModeOpus;

    // On failure the status stays kNotSetUp and both rates read -1.
    if (!setupAudioUnit(mode, sampleRate, defaultDevUid, forceDevKeyword)) {
        unit_.reset();
        deviceSampleRate_.store(-1.0);
        recordSampleRate_.store(-1.0);
        return AUDIO_SETUP_ERR_UNIT;
    }

    const double rate = recordSampleRate_.load();
    if (isModeOpus) {
        // Chunks are sized from the rate the device was bound at, not the requested one: 48000 Hz
        // gives 2880 samples for 60 ms, which is 5760 bytes.
        chunkBytes_ = std::uint32_t(rate * 60 / 1000 * 2);
    } else {
        // An interval above a second would divide by zero: one chunk per second at most.
        std::uint32_t perSecond = captureInterval > 0 ? 1000 / captureInterval : 0;
        // At 48000 Hz with a 200 ms interval, 96000 / 5 = 19200 bytes.
        chunkBytes_ = std::uint32_t(rate * 2 / std::max<std::uint32_t>(perSecond, 1));
    }
    // Rounded down to a whole number of samples: 11025 Hz at 20 ms gives 22050 / 50 = 441, kept as
    // 440.
    chunkBytes_ &= ~std::uint32_t(1);
    chunk_.clear();
    chunk_.reserve(int(chunkBytes_));
    // Each set-up gets a fresh queue and fresh counters. Tasks queued earlier hold their own
    // counters and never touch the new ones.
    delivery_ = DispatchQueue::createSerial("audio_recorder");
    generation_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    pending_ = std::make_shared<std::atomic<int>>(0);
    status_.store(kSetUp);

    std::int64_t answer = 0;
    // A failed restart still leaves the recorder set up, logs success and returns 3.
    if (previous == kRunning && start() != 0) answer = AUDIO_SETUP_ERR_START;
    LogFileManager::write(StringWithFormat(kLogMsgAudioSettingSuccessInput, int(mode)), kAudioRecorderLogInfo,
                          false);
    return answer;
}

bool AudioRecorder::setupAudioUnit(std::int64_t mode, std::uint32_t sampleRate, const std::optional<QString>& device,
                                   const std::optional<QString>& keyword) {
    unit_ = std::make_unique<AudioUnit>(
        audioRecorderDevices().hardware(),
        AudioHardware::CaptureCallback(
            [this](const std::uint8_t* pcm, std::size_t bytes) { recordingCallback(pcm, bytes); }));
    // The others are those of the last input list, even for a device chosen by the user.
    auto binding = audioRecorderDevices().bindPreferred(*unit_, false, keyword, device, sampleRate,
                                                        audioRecorderDevices().inputDeviceList());
    std::optional<QString> bound;
    if (binding) {
        bound = binding->uid;
        recordSampleRate_.store(binding->rate);
    }
    if (!bound) {
        LogFileManager::write(QString::fromUtf8(kLogMsgAudioDeviceNotFound), kAudioRecorderLogError, false);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        currentDeviceUid_ = *bound;
    }
    // The device's own rate is kept apart from the rate that capture was bound at.
    deviceSampleRate_.store(audioRecorderDevices().getDeviceSampleRate(false, *bound));
    LogFileManager::write(StringWithFormat(kLogMsgAudioSettingInput,
                                           audioRecorderDevices().getDeviceName(*bound).value_or(*bound),
                                           int(recordSampleRate_.load())),
                          kAudioRecorderLogInfo, false);

    coreEcho_ = false;
    if (mode == 1) {
        // Capture moves to the filtered device the server offers. If the unit cannot switch to it,
        // the filter is stopped and the unit is rebound to the original device. Only a failure of
        // that second binding fails the set-up.
        if (std::optional<QString> filtered = audioRecorderDevices().startEchoCancel(*bound, unit_.get())) {
            if (unit_->setCurrentDevice(*filtered, int(recordSampleRate_.load()))) {
                echoPair_ = EchoPair{*filtered, QString()};
            } else {
                audioRecorderDevices().stopEchoCancel();
                if (!unit_->setCurrentDevice(*bound, int(recordSampleRate_.load()))) {
                    LogFileManager::write(StringWithFormat(kLogMsgAudioInitErrRecorder, -1),
                                          kAudioRecorderLogError, false);
                    return false;
                }
            }
        }
        coreEcho_ = !echoPair_ && echo_.valid();
        if (coreEcho_)
            LogFileManager::write(StringWithFormat(kLogMsgAudioCoreEchoControl,
                                                   audioRecorderDevices().getDeviceName(*bound).value_or(*bound)),
                                  kAudioRecorderLogInfo, false);
    }
    return true;
}

std::int64_t AudioRecorder::start() {
    if (status_.load() == kNotSetUp || !unit_) return 1;
    if (status_.load() == kRunning) return 0;
    if (!unit_->start()) {
        LogFileManager::write(StringWithFormat(kLogMsgAudioInitErrRecorder, -1), kAudioRecorderLogError,
                              false);
        return AUDIO_SETUP_ERR_START;
    }
    status_.store(kRunning);
    return 0;
}

void AudioRecorder::stop() {
    if (status_.load() != kRunning) return;
    unit_->stop();  // no capture cycle runs after this
    generation_->fetch_add(1);  // undelivered chunks are dropped
    // The half-filled chunk is dropped only once the capture cycle that owns it can no longer run.
    chunk_.clear();
    status_.store(kStopped);
}

void AudioRecorder::resetRecorder() {
    // Nothing to undo when never set up, so the destructor after a failed or absent set-up returns
    // at once.
    if (status_.load() == kNotSetUp && !unit_) return;
    stop();
    if (echoPair_) {
        // First: the filter's state names this unit until it is stopped.
        audioRecorderDevices().stopEchoCancel();
        echoPair_.reset();
    }
    unit_.reset();
    if (delivery_) {
        // When this returns no chunk callback is running any more.
        delivery_->sync([] {});
        delivery_.reset();
    }
    chunk_.clear();
    chunkBytes_ = 0;
    coreEcho_ = false;
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        currentDeviceUid_.clear();
    }
    deviceSampleRate_.store(-1.0);
    recordSampleRate_.store(-1.0);
    status_.store(kNotSetUp);
    mode_.store(1);
    startRecording_.store(false);
}

std::int64_t AudioRecorder::changeRecorderMode(std::int64_t mode) {
    // Uses the device the manager last bound for input and drops any forced keyword. It returns
    // setupRecorder's codes, and a recorder that was running is running again afterwards.
    return setupRecorder(mode, sampleRate_, audioRecorderDevices().inputDeviceUid(), std::nullopt, false,
                         captureInterval_, callback_, userData_, isModeOpus_);
}

void AudioRecorder::recordingCallback(const std::uint8_t* pcm, std::size_t bytes) {
    // Nothing is cut until set-up has provided a callback, a chunk size and a delivery queue.
    if (callback_ == nullptr || chunkBytes_ == 0 || !delivery_) return;
    // An odd trailing byte is dropped, so 1023 bytes are handled as 1022.
    const std::size_t n = bytes & ~std::size_t(1);  // whole samples
    appendInChunks(chunk_, chunkBytes_, pcm, n, [this](QByteArray full) { deliver(std::move(full)); });
    // The delegate's copy has the same even length and is stamped with the monotonic clock in
    // nanoseconds.
    if (startRecording_.load()) {
        if (AudioRecorderDelegate* d = delegate_.load()) {
            d->audioRecoderSampleBuffer(QByteArray(reinterpret_cast<const char*>(pcm), qsizetype(n)),
                                        recordSampleRate_.load(), hostClockNs());
        }
    }
}

void AudioRecorder::deliver(QByteArray chunk) {
    // At most 50 chunks wait on the queue; with 200 ms chunks that is ten seconds of audio.
    if (pending_->load() >= kMaxPendingChunks) return;  // the consumer stalls: newest audio is dropped
    pending_->fetch_add(1);
    // The task holds its own references to both counters, so it stays valid after a later set-up
    // replaces them. It also records the generation that was current when it was queued.
    delivery_->async([generation = generation_, expected = generation_->load(), pending = pending_,
                      callback = callback_, user = userData_, echo = coreEcho_ ? echo_ : AudioEchoFunctions{},
                      chunk = std::move(chunk)]() mutable {
        // The pending count drops before the generation check, so discarded chunks free their slot
        // too.
        pending->fetch_sub(1);
        if (generation->load() != expected) return;
        // Echo control gets a writable pointer to the chunk's size / 2 samples before the callback
        // sees them.
        if (echo.valid()) echo.capture(reinterpret_cast<std::int16_t*>(chunk.data()), int(chunk.size() / 2), echo.user);
        callback(reinterpret_cast<const std::uint8_t*>(chunk.constData()), int(chunk.size()), user);
    });
}
