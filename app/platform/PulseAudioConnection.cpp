/*
 * Runs every PulseAudio request of the application through one threaded main loop and one lazily
 * made context, turning the library's asynchronous callbacks into blocking calls. The device,
 * volume and module calls each build a small collect struct on their own stack and pass it as
 * userdata to a libpulse request started inside run(). run() takes the loop lock, gets a ready
 * context from ensureReadyLocked() and sleeps in waitLocked() until the operation ends. The
 * callbacks run on the loop thread, fill the struct and signal the loop, so the sleeping caller
 * wakes and rechecks. A failed or timed-out context is dropped and rebuilt by the next call, so a
 * restarted server is found again.
 */
#include "platform/PulseAudioConnection.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>

namespace {

// How long a connection attempt may take before the server counts as absent.
constexpr int kConnectWaitMs = 3000;

// Gives an empty QString when there is no property list or the key is unset, so missing properties
// read as empty text.
QString propText(pa_proplist* props, const char* key) {
    const char* value = props != nullptr ? pa_proplist_gets(props, key) : nullptr;
    return value != nullptr ? QString::fromUtf8(value) : QString();
}

// Works for both sink and source records, which share the index, name, description, sample spec,
// volume and proplist fields. Null names become empty strings.
template <typename Info>
PulseAudioDeviceInfo fill(const Info* info, bool isMonitor) {
    PulseAudioDeviceInfo d;
    d.index = info->index;
    d.name = QString::fromUtf8(info->name != nullptr ? info->name : "");
    d.description = QString::fromUtf8(info->description != nullptr ? info->description : "");
    d.rate = info->sample_spec.rate;
    d.channels = info->sample_spec.channels;
    // The channel average over PA_VOLUME_NORM: a device at normal volume reads 1.0, one at half of
    // norm 0.5, and an amplified device can read above 1.0. A volume with no channels reads -1,
    // meaning unknown.
    d.volume = info->volume.channels > 0 ? float(double(pa_cvolume_avg(&info->volume)) / PA_VOLUME_NORM) : -1.0f;
    d.isMonitor = isMonitor;
    d.deviceClass = propText(info->proplist, PA_PROP_DEVICE_CLASS);
    d.bus = propText(info->proplist, PA_PROP_DEVICE_BUS);
    d.formFactor = propText(info->proplist, PA_PROP_DEVICE_FORM_FACTOR);
    d.profileName = propText(info->proplist, PA_PROP_DEVICE_PROFILE_NAME);
    d.busPath = propText(info->proplist, PA_PROP_DEVICE_BUS_PATH);
    return d;
}

// What a list or info callback collects; the loop thread writes it while the
// waiting thread sleeps in pa_threaded_mainloop_wait, so the lock orders both.
struct DeviceCollect {
    // The loop to signal after every callback, so the waiting caller rechecks the operation state.
    pa_threaded_mainloop* loop;
    std::vector<PulseAudioDeviceInfo> devices;
    // Set when a callback reports eol < 0, a server error; the caller then answers none even if
    // some entries arrived before it.
    bool failed = false;
};

// Called with eol 0 for each sink, then once more with eol 1 at the end of the list, or with a
// negative eol on error. Only an eol-0 call with info carries a device. The signal on every call
// wakes the waiter, which goes back to sleep until the operation is no longer running.
void sinkInfo(pa_context*, const pa_sink_info* info, int eol, void* user) {
    auto* c = static_cast<DeviceCollect*>(user);
    if (eol < 0) c->failed = true;
    if (eol == 0 && info != nullptr) c->devices.push_back(fill(info, false));
    pa_threaded_mainloop_signal(c->loop, 0);
}

void sourceInfo(pa_context*, const pa_source_info* info, int eol, void* user) {
    auto* c = static_cast<DeviceCollect*>(user);
    if (eol < 0) c->failed = true;
    // A source that monitors a sink names that sink in monitor_of_sink; any value other than
    // PA_INVALID_INDEX marks it as a monitor.
    if (eol == 0 && info != nullptr) c->devices.push_back(fill(info, info->monitor_of_sink != PA_INVALID_INDEX));
    pa_threaded_mainloop_signal(c->loop, 0);
}

struct SuccessCollect {
    pa_threaded_mainloop* loop;
    // Stays false unless the callback ran with a nonzero result, so an operation that was
    // cancelled reads as a failure.
    bool success = false;
};

void successCallback(pa_context*, int success, void* user) {
    auto* c = static_cast<SuccessCollect*>(user);
    c->success = success != 0;
    pa_threaded_mainloop_signal(c->loop, 0);
}

struct IndexCollect {
    pa_threaded_mainloop* loop;
    // Stays invalid when the callback never ran; libpulse also answers PA_INVALID_INDEX when the
    // module could not be loaded, so loadModule treats both cases alike.
    std::uint32_t index = PA_INVALID_INDEX;
};

void indexCallback(pa_context*, std::uint32_t index, void* user) {
    auto* c = static_cast<IndexCollect*>(user);
    c->index = index;
    pa_threaded_mainloop_signal(c->loop, 0);
}

struct ServerCollect {
    pa_threaded_mainloop* loop;
    // Left empty when the server answered without info; defaults() passes that on as none.
    std::optional<std::pair<QString, QString>> names;
};

void serverInfo(pa_context*, const pa_server_info* info, void* user) {
    auto* c = static_cast<ServerCollect*>(user);
    if (info != nullptr) {
        // A server with no default sink or source gives a null name, kept here as an empty string.
        c->names = std::make_pair(QString::fromUtf8(info->default_sink_name ? info->default_sink_name : ""),
                                  QString::fromUtf8(info->default_source_name ? info->default_source_name : ""));
    }
    pa_threaded_mainloop_signal(c->loop, 0);
}

struct ModuleCollect {
    pa_threaded_mainloop* loop;
    // Stays none unless an eol-0 call with info arrives, that is, unless a module with the asked
    // index exists.
    std::optional<QString> argument;
};

void moduleInfo(pa_context*, const pa_module_info* info, int eol, void* user) {
    auto* c = static_cast<ModuleCollect*>(user);
    if (eol == 0 && info != nullptr) c->argument = QString::fromUtf8(info->argument ? info->argument : "");
    pa_threaded_mainloop_signal(c->loop, 0);
}

// Only wakes the waiter in ensureReadyLocked; the userdata is the loop itself, and the waiter
// reads the new state under the lock.
void contextState(pa_context*, void* user) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(user), 0);
}

}  // namespace

// One connection for the whole process, made on first use. A function-local static, so its
// creation is thread-safe and its destructor runs at exit.
PulseAudioConnection& PulseAudioConnection::shared() {
    static PulseAudioConnection connection;
    return connection;
}

// Starts the loop thread at once. If creating or starting the loop fails, mainloop_ stays null and
// every helper then fails before it takes a lock.
PulseAudioConnection::PulseAudioConnection() {
    mainloop_ = pa_threaded_mainloop_new();
    if (mainloop_ != nullptr) {
        pa_threaded_mainloop_set_name(mainloop_, "pulseaudio");
        if (pa_threaded_mainloop_start(mainloop_) < 0) {
            pa_threaded_mainloop_free(mainloop_);
            mainloop_ = nullptr;
        }
    }
}

// The context is disconnected under the lock, so the loop thread cannot be inside one of its
// callbacks meanwhile. The loop is stopped only after unlocking, because stopping must not be
// called with the lock held.
PulseAudioConnection::~PulseAudioConnection() {
    if (mainloop_ == nullptr) return;
    pa_threaded_mainloop_lock(mainloop_);
    dropContextLocked();
    pa_threaded_mainloop_unlock(mainloop_);
    pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
}

bool PulseAudioConnection::inLoopThread() const {
    return mainloop_ != nullptr && pa_threaded_mainloop_in_thread(mainloop_) != 0;
}

// Clears the state callback first, so disconnecting does not signal through a context about to be
// released, then drops the one reference this class holds. Does nothing on a null context.
void PulseAudioConnection::dropContextLocked() {
    if (context_ == nullptr) return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

// Returns true at once for a ready context. A context still connecting (good but not ready) is
// kept and waited for; a failed or terminated one is dropped and replaced. A new context connects
// to the default server with PA_CONTEXT_NOAUTOSPAWN, so no server is started.
bool PulseAudioConnection::ensureReadyLocked() {
    if (context_ != nullptr) {
        pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY) return true;
        if (PA_CONTEXT_IS_GOOD(state)) {
            // Another caller is connecting right now; fall through to wait.
        } else {
            dropContextLocked();
        }
    }
    if (context_ == nullptr) {
        context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), "Quorix");
        if (context_ == nullptr) return false;
        pa_context_set_state_callback(context_, contextState, mainloop_);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            dropContextLocked();
            return false;
        }
    }
    // Wait with a deadline: a timer event of the loop wakes us when the server stays silent.
    bool timedOut = false;
    // Lives in this stack frame; the timer is freed before every return below, so its callback
    // never sees the struct after the frame ends.
    struct Wake {
        pa_threaded_mainloop* loop;
        bool* flag;
    } wake{mainloop_, &timedOut};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
    timeval when;
    // The deadline is now plus kConnectWaitMs: 3000 ms times PA_USEC_PER_MSEC gives 3,000,000
    // microseconds.
    pa_timeval_add(pa_gettimeofday(&when), pa_usec_t(kConnectWaitMs) * PA_USEC_PER_MSEC);
    pa_time_event* timer = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* user) {
            auto* w = static_cast<Wake*>(user);
            *w->flag = true;
            pa_threaded_mainloop_signal(w->loop, 0);
        },
        &wake);
    // The lock is released while waiting, so another thread may drop and replace context_;
    // comparing with this pointer tells that apart from a state change of the same context.
    pa_context* mine = context_;
    for (;;) {
        if (context_ != mine) {  // another caller gave up on it meanwhile
            api->time_free(timer);
            return false;
        }
        pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY) break;
        // A failed state and a passed deadline both end the attempt and drop the context, so the
        // next call starts a fresh connection.
        if (!PA_CONTEXT_IS_GOOD(state) || timedOut) {
            api->time_free(timer);
            dropContextLocked();
            return false;
        }
        // Releases the lock while asleep; woken by the state callback, the timer, or any operation
        // callback signalling the same loop.
        pa_threaded_mainloop_wait(mainloop_);
    }
    api->time_free(timer);
    return true;
}

// A null operation could not be started and counts as failure. While the operation runs, a context
// that has failed makes the wait cancel it instead of sleeping forever. Only PA_OPERATION_DONE
// gives true, so a cancelled operation counts as failure. Every non-null operation is unreffed
// here; the caller hands over its reference.
bool PulseAudioConnection::waitLocked(pa_operation* op) {
    if (op == nullptr) return false;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        if (context_ == nullptr || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
            pa_operation_cancel(op);
            break;
        }
        pa_threaded_mainloop_wait(mainloop_);
    }
    bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return done;
}

// Refuses on the loop thread, where waiting would block the thread that must deliver the answer.
// start is called only with a ready context, and its operation is waited for before the lock is
// released, so the collect struct on the caller's stack outlives the callbacks.
bool PulseAudioConnection::run(const std::function<pa_operation*(pa_context*)>& start) {
    if (mainloop_ == nullptr || inLoopThread()) return false;
    pa_threaded_mainloop_lock(mainloop_);
    bool ok = ensureReadyLocked() && waitLocked(start(context_));
    pa_threaded_mainloop_unlock(mainloop_);
    return ok;
}

// work runs with the lock held and only when the context is ready; the result says whether it ran.
bool PulseAudioConnection::withLock(const std::function<void(pa_context*)>& work) {
    if (mainloop_ == nullptr || inLoopThread()) return false;
    pa_threaded_mainloop_lock(mainloop_);
    bool ok = ensureReadyLocked();
    if (ok) work(context_);
    pa_threaded_mainloop_unlock(mainloop_);
    return ok;
}

bool PulseAudioConnection::connected() {
    // An empty work item, so the answer is just whether a ready context could be had, connecting
    // first if there is none.
    return withLock([](pa_context*) {});
}

std::optional<std::vector<PulseAudioDeviceInfo>> PulseAudioConnection::sinks() {
    DeviceCollect c{mainloop_, {}, false};
    // None both when the operation did not complete and when the server reported an error partway;
    // an empty list without an error is a valid answer.
    if (!run([&](pa_context* ctx) { return pa_context_get_sink_info_list(ctx, sinkInfo, &c); }) || c.failed)
        return std::nullopt;
    return c.devices;
}

std::optional<std::vector<PulseAudioDeviceInfo>> PulseAudioConnection::sources() {
    DeviceCollect c{mainloop_, {}, false};
    if (!run([&](pa_context* ctx) { return pa_context_get_source_info_list(ctx, sourceInfo, &c); }) || c.failed)
        return std::nullopt;
    return c.devices;
}

std::optional<PulseAudioDeviceInfo> PulseAudioConnection::sink(const QString& name) {
    DeviceCollect c{mainloop_, {}, false};
    QByteArray n = name.toUtf8();
    // n lives outside the lambda so its bytes stay valid while the request is sent. An unknown
    // name yields none, through failed or an empty list.
    if (!run([&](pa_context* ctx) { return pa_context_get_sink_info_by_name(ctx, n.constData(), sinkInfo, &c); }) ||
        c.failed || c.devices.empty())
        return std::nullopt;
    return c.devices.front();
}

std::optional<PulseAudioDeviceInfo> PulseAudioConnection::source(const QString& name) {
    DeviceCollect c{mainloop_, {}, false};
    QByteArray n = name.toUtf8();
    // Same as sink(), through the source callback, which also sets the monitor flag.
    if (!run([&](pa_context* ctx) {
            return pa_context_get_source_info_by_name(ctx, n.constData(), sourceInfo, &c);
        }) ||
        c.failed || c.devices.empty())
        return std::nullopt;
    return c.devices.front();
}

std::optional<std::pair<QString, QString>> PulseAudioConnection::defaults() {
    ServerCollect c{mainloop_, std::nullopt};
    // A completed request whose callback got no info still answers none, through c.names.
    if (!run([&](pa_context* ctx) { return pa_context_get_server_info(ctx, serverInfo, &c); })) return std::nullopt;
    return c.names;
}

bool PulseAudioConnection::setVolume(bool sink, const QString& name, std::uint8_t channels, float volume) {
    // NaN or infinite volumes and channel counts outside 1..PA_CHANNELS_MAX are rejected before
    // any server call.
    if (!std::isfinite(volume) || channels == 0 || channels > PA_CHANNELS_MAX) return false;
    double clamped = std::clamp(double(volume), 0.0, 1.0);
    pa_cvolume cv;
    // Every channel gets the same volume: 0.5 becomes lround(0.5 * PA_VOLUME_NORM), half of norm.
    // Inputs above 1.0 were clamped to 1.0, so this never sets an amplified volume.
    pa_cvolume_set(&cv, channels, pa_volume_t(std::lround(clamped * PA_VOLUME_NORM)));
    SuccessCollect c{mainloop_, false};
    QByteArray n = name.toUtf8();
    bool ran = run([&](pa_context* ctx) {
        return sink ? pa_context_set_sink_volume_by_name(ctx, n.constData(), &cv, successCallback, &c)
                    : pa_context_set_source_volume_by_name(ctx, n.constData(), &cv, successCallback, &c);
    });
    // True needs both a completed operation and a positive answer from the server, which is false
    // for instance for an unknown name.
    return ran && c.success;
}

bool PulseAudioConnection::setMute(bool sink, const QString& name, bool mute) {
    SuccessCollect c{mainloop_, false};
    QByteArray n = name.toUtf8();
    bool ran = run([&](pa_context* ctx) {
        return sink ? pa_context_set_sink_mute_by_name(ctx, n.constData(), mute, successCallback, &c)
                    : pa_context_set_source_mute_by_name(ctx, n.constData(), mute, successCallback, &c);
    });
    return ran && c.success;
}

std::optional<std::uint32_t> PulseAudioConnection::loadModule(const QString& name, const QString& arguments) {
    IndexCollect c{mainloop_, PA_INVALID_INDEX};
    QByteArray n = name.toUtf8();
    QByteArray a = arguments.toUtf8();
    bool ran = run([&](pa_context* ctx) {
        return pa_context_load_module(ctx, n.constData(), a.constData(), indexCallback, &c);
    });
    if (!ran || c.index == PA_INVALID_INDEX) return std::nullopt;
    return c.index;
}

bool PulseAudioConnection::unloadModule(std::uint32_t index) {
    SuccessCollect c{mainloop_, false};
    // The module index is used as given; whether it still names the module the caller means is the
    // caller's check.
    bool ran = run([&](pa_context* ctx) { return pa_context_unload_module(ctx, index, successCallback, &c); });
    return ran && c.success;
}

// None both when the request failed and when no module answered for index; a module without
// argument text gives an empty string.
std::optional<QString> PulseAudioConnection::moduleArgument(std::uint32_t index) {
    ModuleCollect c{mainloop_, std::nullopt};
    if (!run([&](pa_context* ctx) { return pa_context_get_module_info(ctx, index, moduleInfo, &c); }))
        return std::nullopt;
    return c.argument;
}
