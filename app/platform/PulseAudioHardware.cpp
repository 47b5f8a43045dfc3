/*
 * Presents the PulseAudio server's sinks and sources as the application's output and input
 * devices, all through one PulseAudioConnection. Device lists drop monitors and filter devices and
 * classify each device by its bus, profile and name. Volume, stream and echo-cancel calls first
 * look the device up by its server name, so a missing device fails before anything is changed.
 * Echo cancelling loads the server's echo-cancel module over a chosen input and output and records
 * the module index in a process-wide table keyed by the new capture name; removeEchoCancel takes
 * the entry out and unloads the module only after checking the index still names it.
 */
#include "platform/PulseAudioHardware.h"

#include <pulse/sample.h>
#include <unistd.h>

#include <QHash>
#include <atomic>
#include <mutex>

#include "platform/PulseAudioConnection.h"
#include "platform/PulseAudioStream.h"

namespace {

// Echo-cancel modules this process loaded, by the capture device they offer.
std::mutex& echoMutex() {
    // A function-local static, shared by every PulseAudioHardware instance; it guards the table
    // below.
    static std::mutex mutex;
    return mutex;
}
// Capture device name to module index; read and written only under echoMutex().
QHash<QString, std::uint32_t>& echoModules() {
    static QHash<QString, std::uint32_t> modules;
    return modules;
}

}  // namespace

// Uses the process-wide connection. The other constructor takes any connection, which must outlive
// this object because only a reference is kept.
PulseAudioHardware::PulseAudioHardware() : connection_(PulseAudioConnection::shared()) {}

PulseAudioHardware::PulseAudioHardware(PulseAudioConnection& connection) : connection_(connection) {}

// Checks run in this order and the first match wins: a USB device whose name mentions hdmi is
// still USB, and an HDMI output on a PCI card is HDMI, not BuiltIn.
AudioTransport PulseAudioHardware::transportOf(const PulseAudioDeviceInfo& info) {
    if (info.bus == QLatin1String("usb")) return AudioTransport::USB;
    if (info.bus == QLatin1String("bluetooth")) return AudioTransport::Bluetooth;
    if (info.profileName.contains(QLatin1String("hdmi"), Qt::CaseInsensitive) ||
        info.name.contains(QLatin1String("hdmi"), Qt::CaseInsensitive))
        return AudioTransport::HDMI;
    if (info.bus == QLatin1String("pci") || info.bus == QLatin1String("isa") ||
        info.bus == QLatin1String("platform") || info.formFactor == QLatin1String("internal"))
        return AudioTransport::BuiltIn;
    // A sound card whose attachment the server does not tell.
    if (info.deviceClass == QLatin1String("sound") && info.bus.isEmpty()) return AudioTransport::Unknown;
    return AudioTransport::Other;  // virtual and network devices
}

// Both the monitor flag and the device class are checked: a sink never carries the flag, but a
// class of monitor or filter still hides it.
bool PulseAudioHardware::isSelectable(const PulseAudioDeviceInfo& info) {
    return !info.isMonitor && info.deviceClass != QLatin1String("monitor") &&
           info.deviceClass != QLatin1String("filter");
}

std::optional<std::vector<AudioHardwareDevice>> PulseAudioHardware::devices(bool output) {
    auto list = output ? connection_.sinks() : connection_.sources();
    // None when the server could not be asked, which callers can tell apart from an empty device
    // list.
    if (!list) return std::nullopt;
    std::vector<AudioHardwareDevice> result;
    for (const PulseAudioDeviceInfo& info : *list) {
        if (!isSelectable(info)) continue;
        result.push_back({info.name, info.description, transportOf(info), double(info.rate)});
    }
    return result;
}

std::optional<QString> PulseAudioHardware::defaultDevice(bool output) {
    auto names = connection_.defaults();
    if (!names) return std::nullopt;
    QString name = output ? names->first : names->second;
    // A server without a default answers an empty name, reported as none.
    if (name.isEmpty()) return std::nullopt;
    return name;
}

std::optional<PulseAudioDeviceInfo> PulseAudioHardware::find(bool output, const QString& uid) {
    // An empty uid is refused without asking the server.
    if (uid.isEmpty()) return std::nullopt;
    return output ? connection_.sink(uid) : connection_.source(uid);
}

float PulseAudioHardware::volume(bool output, const QString& uid) {
    auto info = find(output, uid);
    // Unknown devices and unknown volumes give -1. Volumes above 1.0 are capped, e.g. 1.5 reads as
    // 1.0, matching the range setVolume accepts.
    if (!info || info->volume < 0) return -1.0f;
    return std::min(info->volume, 1.0f);
}

bool PulseAudioHardware::setVolume(bool output, const QString& uid, float volume) {
    // The lookup supplies the device's channel count, which the connection needs to give each
    // channel the same volume.
    auto info = find(output, uid);
    return info && connection_.setVolume(output, uid, info->channels, volume);
}

bool PulseAudioHardware::setMute(bool output, const QString& uid, bool mute) {
    // No lookup here: an empty uid is refused locally, and an unknown name fails at the server.
    return !uid.isEmpty() && connection_.setMute(output, uid, mute);
}

bool PulseAudioHardware::setNominalRate(bool, const QString&, double) {
    // The server picks its device rates itself and resamples every stream.
    return false;
}

// Our streams never fix their rate to the device's (no PA_STREAM_FIX_RATE):
// the server resamples between any rate it accepts and the device, so a
// 48 kHz stream on a 44.1 kHz sink still carries 48 kHz.
int PulseAudioHardware::streamRate(bool output, const QString& uid, int rate) {
    auto info = find(output, uid);
    if (!info) return 0;
    // A requested 48000 that pa_sample_rate_valid accepts is kept; 0, a negative rate or a
    // rejected one falls back to the device rate, e.g. 44100. 0 comes back only for an unknown
    // device.
    return rate > 0 && pa_sample_rate_valid(std::uint32_t(rate)) ? rate : int(info->rate);
}

std::unique_ptr<AudioHardwareStream> PulseAudioHardware::createCaptureStream(const QString& uid, int rate,
                                                                             CaptureCallback callback) {
    // Checked first so an unknown device gives null rather than a stream that fails later. The
    // capture stream gets a null render callback, and the playback stream a null capture callback.
    if (!find(false, uid)) return nullptr;
    return std::make_unique<PulseAudioStream>(connection_, uid, rate, std::move(callback), nullptr);
}

std::unique_ptr<AudioHardwareStream> PulseAudioHardware::createPlaybackStream(const QString& uid, int rate,
                                                                              RenderCallback callback) {
    if (!find(true, uid)) return nullptr;
    return std::make_unique<PulseAudioStream>(connection_, uid, rate, nullptr, std::move(callback));
}

std::optional<AudioHardware::EchoCancelPair> PulseAudioHardware::createEchoCancel(const QString& inputUid,
                                                                                  const QString& outputUid) {
    if (!find(false, inputUid) || !find(true, outputUid)) return std::nullopt;
    // The process id and a counter make the names of every pair unique: two pairs in one process
    // differ in the counter, pairs from two processes in the pid.
    static std::atomic<int> serial{0};
    const QString tag = QStringLiteral("quorix_ec_%1_%2").arg(getpid()).arg(++serial);
    EchoCancelPair pair{tag + QStringLiteral("_source"), tag + QStringLiteral("_sink")};
    // The new source and sink take the pair's names, so callers open them as devices by those
    // uids.
    const QString args =
        QStringLiteral("source_master=%1 sink_master=%2 source_name=%3 sink_name=%4 use_master_format=1")
            .arg(inputUid, outputUid, pair.captureUid, pair.playbackUid);
    auto index = connection_.loadModule(QStringLiteral("module-echo-cancel"), args);
    if (!index) return std::nullopt;
    // The table is filled only after the module loaded, so a failed load leaves nothing to remove.
    std::lock_guard<std::mutex> lock(echoMutex());
    echoModules().insert(pair.captureUid, *index);
    return pair;
}

// A pair not in the table, never made here or already removed, is ignored. The entry is taken out
// under the lock and the server is asked outside it, so a slow server does not hold up other
// pairs.
void PulseAudioHardware::removeEchoCancel(const EchoCancelPair& pair) {
    std::optional<std::uint32_t> index;
    {
        std::lock_guard<std::mutex> lock(echoMutex());
        auto it = echoModules().find(pair.captureUid);
        if (it == echoModules().end()) return;
        index = it.value();
        echoModules().erase(it);
    }
    // A server that restarted meanwhile numbers its modules afresh: the index
    // may now name another module, which must stay.
    const std::optional<QString> argument = connection_.moduleArgument(*index);
    // A module that no longer answers is left alone. The trailing space makes the match end where
    // the capture name ends, which holds because sink_name always follows source_name in the
    // arguments built above.
    if (!argument || !argument->contains(QStringLiteral("source_name=") + pair.captureUid + u' ')) return;
    connection_.unloadModule(*index);
}
