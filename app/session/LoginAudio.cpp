/*
 * Adapts an AudioManager to the LoginAudioManager interface that LoginManager uses. Most methods
 * forward straight to the manager, and reads of volumes, echo mode and devices go through its
 * AudioInfo snapshot. Data flows back the other way too: captured audio reaches the owner through
 * the static capture callback, and the manager's delegate reports (speaker rate, player and
 * recorder sample copies) are relayed to the owner. The echo framing is built from two lambdas
 * that call the owner's echo functions and is handed to the manager when it is constructed.
 */
#include "session/LoginAudio.h"

#include "session/LoginManager.h"

// echo_ is declared before manager_, so it is built first and its functions exist when the manager
// receives them. The capture callback is a static function with `this` passed as its user pointer.
LoginAudio::LoginAudio(LoginManager& owner)
    : owner_(owner),
      echo_([this](const std::int16_t* in, std::int16_t* out) { return owner_.echoCapture(in, out); },
            [this](const std::int16_t* frame) { owner_.echoPlayback(frame); }),
      manager_(std::make_unique<AudioManager>(&LoginAudio::onCaptured, this)) {
    manager_->setDelegate(this);
    manager_->setEchoFunctions(echo_.functions());
}

LoginAudio::~LoginAudio() {
    // The delegate is cleared, and the manager is destroyed here rather than by member
    // destruction, while owner_ and echo_ are still alive.
    manager_->setDelegate(nullptr);
    manager_.reset();  // the capture and playback end before this object goes
}

std::unique_ptr<LoginAudioManager> LoginAudio::make(LoginManager& owner) {
    return std::make_unique<LoginAudio>(owner);
}

void LoginAudio::onCaptured(const std::uint8_t* pcm, int size, int sampleRate, void* user, double gain) {
    // A null buffer, a size of zero or less, or a missing user pointer drops the frame. Otherwise
    // the bytes are copied into a QByteArray before they go to the owner.
    if (pcm == nullptr || size <= 0 || user == nullptr) return;
    auto* self = static_cast<LoginAudio*>(user);
    self->owner_.onAudioInput(QByteArray(reinterpret_cast<const char*>(pcm), size), gain, sampleRate);
}

void LoginAudio::setup(int roomSampling, const QVariantMap& configData) {
    manager_->setup(roomSampling, configData);
    // The echo rate is taken from the rate the manager holds after its setup, not from
    // roomSampling, so setup must come first.
    echo_.setRate(manager_->roomSampleRate);
}
void LoginAudio::start() {
    manager_->start();
}
void LoginAudio::reset() {
    manager_->reset();
}
int LoginAudio::roomSampleRate() const {
    return manager_->roomSampleRate;
}

void LoginAudio::playAudio(int level, const QByteArray& pcm) {
    manager_->playAudio(level, reinterpret_cast<const std::uint8_t*>(pcm.constData()), int(pcm.size()));
}

float LoginAudio::inputVolume() const {
    return manager_->audioInfoSnapshot().inputVolume;
}
float LoginAudio::outputVolume() const {
    return manager_->audioInfoSnapshot().outputVolume;
}
void LoginAudio::setMicVolume(float volume) {
    manager_->setMicVolume(volume);
}
void LoginAudio::setSpeakerVolume(float volume) {
    manager_->setSpeakerVolume(volume);
}
int64_t LoginAudio::echoCancelMode() const {
    return manager_->audioInfoSnapshot().echoCancelMode;
}
QStringList LoginAudio::deviceNameList(bool output) const {
    return manager_->audioInfoSnapshot().getDeviceNameList(output);
}
std::vector<std::pair<QString, QString>> LoginAudio::devices(bool output) const {
    std::vector<std::pair<QString, QString>> list;
    // One snapshot serves the whole loop, and each entry is (device uid, device name) from the
    // chosen direction.
    const AudioInfo info = manager_->audioInfoSnapshot();
    for (const AudioDeviceInfo& d : output ? info.outputDevices : info.inputDevices)
        list.emplace_back(d.deviceUid, d.deviceName);
    return list;
}

bool LoginAudio::setMicDeviceWithName(const QString& name) {
    return manager_->setMicDeviceWithName(name);
}
bool LoginAudio::setSpeakerDeviceWithName(const QString& name) {
    return manager_->setSpeakerDeviceWithName(name);
}
void LoginAudio::setEchoCancelMode(int64_t mode, int64_t level) {
    manager_->setEchoCancelMode(mode, level);
}
void LoginAudio::startRecording(bool on) {
    manager_->startRecording(on);
}
void LoginAudio::changeAudioSettings(const std::optional<AudioDeviceInfo>& input,
                                     const std::optional<AudioDeviceInfo>& output, int64_t echoCancelMode,
                                     int64_t echoCancelLevel, int64_t noiseReductionMode) {
    manager_->changeAudioSettings(input, output, echoCancelMode, echoCancelLevel, noiseReductionMode);
}

AudioInfo LoginAudio::audioInfo() const { return manager_->audioInfoSnapshot(); }

void LoginAudio::setViewInterface(AudioManagerViewInterface* view) { manager_->setViewInterface(view); }

void LoginAudio::onChangeSpeakerSamplingRate(int rate) {
    owner_.onChangeSpeakerSamplingRate(rate);
}

// The rate is truncated to int (44100.0 becomes 44100), and the presentation time is dropped.
void LoginAudio::onAudioPlayerSampleBuffer(const QByteArray& pcm, double sampleRate, std::int64_t) {
    owner_.onAudioPlayerSampleBuffer(pcm, int(sampleRate));
}

void LoginAudio::onAudioRecoderSampleBuffer(const QByteArray& pcm, double sampleRate, std::int64_t) {
    owner_.onAudioRecoderSampleBuffer(pcm, int(sampleRate));
}
