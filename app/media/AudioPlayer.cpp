/*
 * Cuts the mixed PCM stream into fixed-size chunks, queues them, and plays them out in the output
 * unit's render cycle. setupPlayer first resets the player, then sizes the chunks, binds a new
 * unit through the shared device manager, and restarts playback if it was running. setBuffer feeds
 * the queue and render drains it. stop and resetPlayer empty it once the unit no longer calls
 * back. Two counters steer which offered chunks are dropped and which fetched chunks repeat. Each
 * rendered cycle also goes to the echo functions and, while recording, to the delegate.
 */
#include "media/AudioPlayer.h"

#include <QStringList>
#include <chrono>
#include <cstring>

#include "media/AudioChunks.h"
#include "media/AudioDeviceManager.h"
#include "platform/AudioUnit.h"
#include "platform/StringFormat.h"
#include "services/LogFileManager.h"
#include "services/LogMessage.h"

namespace {

constexpr int kAudioPlayerLogError = 0;
constexpr int kAudioPlayerLogInfo = 2;

AudioDeviceManager& audioPlayerDevices() {
    return AudioDeviceManager::sharedInstance();
}

}  // namespace

AudioPlayer::AudioPlayer() = default;

AudioPlayer::~AudioPlayer() { resetPlayer(); }

bool AudioPlayer::isPlaying() const { return unit_ && unit_->isRunning(); }

QString AudioPlayer::currentDeviceUid() const {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    return currentDeviceUid_;
}

std::size_t AudioPlayer::queuedCount() const {
    std::lock_guard<std::mutex> lock(listMutex_);
    return list_.size();
}

std::int64_t AudioPlayer::setupPlayer(std::uint32_t sampleRate, const std::optional<QString>& defaultDevUid,
                                      const std::optional<QString>& forceDevKeyword, bool isRetry,
                                      std::uint32_t captureInterval) {
    // The status is read before resetPlayer sets it back to kNotSetUp, so a player that was
    // running starts again after the new set-up.
    const std::int64_t previous = status_.load();
    resetPlayer();
    sampleRate_ = sampleRate;
    // An interval above a second would divide by zero: one chunk per second at most.
    std::uint32_t perSecond = captureInterval > 0 ? 1000 / captureInterval : 0;
    // Two bytes per 16-bit mono sample for one capture interval: 48000 Hz with a 20 ms interval
    // gives 96000 / 50 = 1920 bytes.
    chunkBytes_ = std::uint32_t(std::uint64_t(sampleRate) * 2 / std::max<std::uint32_t>(perSecond, 1));
    // At 11025 Hz and 20 ms, 22050 / 50 = 441 bytes would split a sample; the extra byte makes it
    // 442.
    if (sampleRate == 11025) chunkBytes_ += 1;
    filling_.clear();
    postCount_.store(0);
    fetchCount_.store(0);

    // On failure setupAudioUnit has already released the unit, so the player stays not set up and
    // returns 2.
    if (!setupAudioUnit(sampleRate, defaultDevUid, forceDevKeyword, isRetry)) return 2;
    status_.store(kSetUp);
    if (previous == kRunning && start() != 0) return 3;
    LogFileManager::write(QString::fromUtf8(kLogMsgAudioSettingSuccessOutput), kAudioPlayerLogInfo, false);
    return 0;
}

bool AudioPlayer::setupAudioUnit(std::uint32_t sampleRate, const std::optional<QString>& device,
                                 const std::optional<QString>& keyword, bool isRetry) {
    unit_ = std::make_unique<AudioUnit>(
        audioPlayerDevices().hardware(),
        AudioHardware::RenderCallback([this](std::uint8_t* out, std::size_t bytes) { render(out, bytes); }));
    audioPlayerDevices().setPlaybackUnit(unit_.get());
    // The current output device list is passed only on a retry. The rate actually bound can differ
    // from the requested one, and playSampleRate reports the bound rate.
    auto binding = audioPlayerDevices().bindPreferred(
        *unit_, true, keyword, device, sampleRate,
        isRetry ? std::optional<QStringList>(audioPlayerDevices().getOutputDevices()) : std::nullopt);
    std::optional<QString> bound;
    if (binding) {
        bound = binding->uid;
        playSampleRate_.store(binding->rate);
    }
    // The unit is unbound from the manager before it is destroyed, so the manager never keeps a
    // pointer to a freed unit.
    if (!bound) {
        LogFileManager::write(StringWithFormat(kLogMsgAudioInitErrPlayer, 0), kAudioPlayerLogError, false);
        audioPlayerDevices().setPlaybackUnit(nullptr);
        unit_.reset();
        playSampleRate_.store(-1.0);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        currentDeviceUid_ = *bound;
    }
    LogFileManager::write(StringWithFormat(kLogMsgAudioSettingOutput,
                                           audioPlayerDevices().getDeviceName(*bound).value_or(*bound),
                                           int(playSampleRate_.load())),
                          kAudioPlayerLogInfo, false);
    return true;
}

std::int64_t AudioPlayer::start() {
    // Returns 1 when not set up or without a unit, 0 when already running, and 3 when the unit
    // refuses to start.
    if (status_.load() == kNotSetUp || !unit_) return 1;
    if (status_.load() == kRunning) return 0;
    if (!unit_->start()) return 3;
    status_.store(kRunning);
    return 0;
}

void AudioPlayer::stop() {
    if (status_.load() != kRunning) return;
    unit_->stop();  // no render cycle runs after this
    status_.store(kStopped);
    // The queue and the chunk being played are emptied only after the unit has stopped, since the
    // render cycle alone touches the playing chunk.
    clearBuffer();
}

void AudioPlayer::resetPlayer() {
    if (status_.load() == kNotSetUp && !unit_) return;
    stop();
    if (unit_) {
        audioPlayerDevices().setPlaybackUnit(nullptr);
        unit_.reset();
    }
    clearBuffer();
    filling_.clear();
    postCount_.store(0);
    fetchCount_.store(0);
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        currentDeviceUid_.clear();
    }
    playSampleRate_.store(-1.0);
    startRecording_.store(false);
    status_.store(kNotSetUp);
}

void AudioPlayer::clearBuffer() {
    std::lock_guard<std::mutex> lock(listMutex_);
    playing_.reset();
    list_.clear();
}

void AudioPlayer::setBuffer(const std::uint8_t* pcm, std::uint32_t size) {
    if (status_.load() != kRunning || size == 0 || pcm == nullptr || chunkBytes_ == 0) return;
    // A refused chunk is simply freed.
    appendInChunks(filling_, chunkBytes_, pcm, size, [this](QByteArray full) { postPlayBuffer(std::move(full)); });
}

bool AudioPlayer::isPlayBufferDestroyLocked() const {
    const std::size_t queued = list_.size();
    // Runs with listMutex_ held. postCount_ is raised before this check, so refused offers count
    // too: with 30 queued, offer 75 is dropped and offer 76 is queued.
    return queued > kDropAllAbove || (queued > kDropSomeAbove && postCount_.load() % kDropEvery == 0);
}

bool AudioPlayer::postPlayBuffer(QByteArray chunk) {
    postCount_.fetch_add(1);
    auto record = std::make_unique<PlayBuff>();
    record->data = std::move(chunk);
    std::lock_guard<std::mutex> lock(listMutex_);
    if (isPlayBufferDestroyLocked()) return false;
    list_.push_back(std::move(record));
    return true;
}

std::unique_ptr<AudioPlayer::PlayBuff> AudioPlayer::getOverlapPlayBufferLocked() {
    // Every fetch counts, repeats included. The returned copy leaves the head in the queue, so it
    // plays twice: with 10 queued, fetch 15 returns a copy and fetch 16 takes the original. The
    // caller must hold listMutex_ with a non-empty queue.
    const std::uint32_t count = fetchCount_.fetch_add(1) + 1;
    if (list_.size() <= kRepeatAtMost && count % kRepeatEvery == 0) {
        return std::make_unique<PlayBuff>(*list_.front());
    }
    return nullptr;
}

void AudioPlayer::render(std::uint8_t* out, std::size_t bytes) {
    std::uint8_t* const begin = out;
    std::size_t n = bytes;
    while (n > 0) {
        if (!playing_) {
            std::lock_guard<std::mutex> lock(listMutex_);
            if (!list_.empty()) {
                playing_ = getOverlapPlayBufferLocked();
                if (!playing_) {
                    playing_ = std::move(list_.front());
                    list_.pop_front();
                }
            }
        }
        if (!playing_) {
            // An empty queue ends the cycle with silence for the remaining bytes, so the device
            // always receives a full buffer.
            std::memset(out, 0, n);
            break;
        }
        // A chunk can span cycles: with 120 bytes left of a 1920-byte chunk and 512 requested, 120
        // come from it and the next chunk supplies the other 392.
        std::size_t take = std::min(std::size_t(playing_->data.size() - playing_->pos), n);
        std::memcpy(out, playing_->data.constData() + playing_->pos, take);
        playing_->pos += int(take);
        out += take;
        n -= take;
        if (playing_->pos >= playing_->data.size()) playing_.reset();
    }
    // Both hooks see the whole cycle from its start, silence included; the echo functions get it
    // as bytes / 2 samples.
    if (echoActive_.load() && echo_.valid()) echo_.playback(reinterpret_cast<const std::int16_t*>(begin), int(bytes / 2), echo_.user);
    if (startRecording_.load()) {
        if (AudioPlayerDelegate* d = delegate_.load()) {
            auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
            d->audioPlayerSampleBuffer(QByteArray(reinterpret_cast<const char*>(begin), qsizetype(bytes)),
                                       playSampleRate_.load(), ns);
        }
    }
}
