/*
 * Keeps the resolutions and frame rates the own camera may offer, and the choice stored for each
 * camera direction. initCameraSettings fills process-wide state from the room's configuration in a
 * fixed order: HD flag, server limits, size lists (filtered by machine limits, server limits and
 * HD), rate list, starting parameters, and last a correction of the stored choice. The lists exist
 * only between init and release. The chosen values live in UserDefaults under per-direction keys,
 * next to a flag key that says a value was stored. Each direction's width and height lists run in
 * parallel index by index, while a single frame-rate list serves both directions.
 */
#include "media/CameraSettings.h"

#include <sys/utsname.h>

#include <QVector>
#include <algorithm>
#include <climits>
#include <optional>

#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"

namespace {

struct Resolution {
    int width, height;
};
// Ascending order matters: the offered lists keep this order, so resetResolution can scan
// backwards to find the largest fit. Server limit indexes point into this table.
constexpr Resolution kResolutions[] = {{80, 60},   {160, 120}, {176, 144}, {320, 240}, {640, 480},
                                       {720, 480}, {800, 600}, {960, 720}, {1280, 720}};
// Server and starting rate indexes point into this table.
constexpr int kFrameRates[] = {1, 5, 10, 15, 20, 25, 30};
constexpr int kResolutionCount = 9;
constexpr int kFrameRateCount = 7;
// Larger than any table value, so a comparison against it never excludes anything.
constexpr int kNoLimit = INT_MAX;

// Doubles as the middle index of machineLimits and of the key table in getFlagAndKeyByDirection.
enum { kCameraSettingsWidth = 0, kCameraSettingsHeight = 1, kFrameRate = 2 };

using List = std::optional<QVector<int>>;

// Process-wide; it persists across init and release, so limits and starting values not overwritten
// by a later init keep their earlier values.
struct State {
    List width[2], height[2];  // by direction - 1
    List frameRate;
    List camDevice;  // created and emptied, never filled
    bool supportHD = false;
    bool limited = false;
    // Width, height and rate caps from the room's configuration, or kNoLimit.
    int limitedWidth = kNoLimit, limitedHeight = kNoLimit, limitedFrameRate = kNoLimit;
    // Indexed by direction - 1, then by width, height or rate; set only for machines that
    // isMachineLimited reports.
    int machineLimits[2][3] = {{kNoLimit, kNoLimit, kNoLimit}, {kNoLimit, kNoLimit, kNoLimit}};
    // When set, the starting values replace the stored choice at every init.
    bool startingParameterSet = false;
    int startingWidth = 0, startingHeight = 0, startingFrameRate = 0;
};

State& state() {
    static State s;
    return s;
}

bool validDirection(int direction) {
    return direction == CAMERA_DIRECTION_FRONT || direction == CAMERA_DIRECTION_BACK;
}

// The frame-rate list ignores the direction; width and height need a front or back direction,
// otherwise null.
List* settingArray(int direction, int type) {
    State& s = state();
    if (type == kFrameRate) return &s.frameRate;
    if (!validDirection(direction)) return nullptr;
    if (type == kCameraSettingsWidth) return &s.width[direction - 1];
    if (type == kCameraSettingsHeight) return &s.height[direction - 1];
    return nullptr;
}

// Keeps an existing list object and only clears it, so an init after an init starts from empty
// lists.
void createOrEmpty(List& list) {
    if (list)
        list->clear();
    else
        list.emplace();
}

// Config values are read as strings and converted with IntValue.
int cameraSettingsConfigInt(const QVariantMap& config, const char* key) {
    return IntValue(config.value(QString::fromLatin1(key)).toString());
}

bool configIs(const QVariantMap& config, const char* key, const char* value) {
    return config.value(QString::fromLatin1(key)).toString() == QLatin1String(value);
}

// Used when nothing was ever stored for a direction: 320 x 240 at 5 per second.
int defaultValue(int type) {
    switch (type) {
        case kCameraSettingsWidth:
            return 320;
        case kCameraSettingsHeight:
            return 240;
        case kFrameRate:
            return 5;
        default:
            return 0;
    }
}

}  // namespace

// HD support and the server limits must be set before the lists are built, because addResolution
// and setFrameRateAlternatives filter by them. The starting parameters must be read before
// resetVideoSettings uses them.
void CameraSettings::initCameraSettings(const QVariantMap& config) {
    State& s = state();
    for (int d = 0; d < 2; ++d) {
        createOrEmpty(s.width[d]);
        createOrEmpty(s.height[d]);
    }
    createOrEmpty(s.frameRate);
    s.supportHD = configIs(config, "HDMODE", "Y");
    createOrEmpty(s.camDevice);
    setServerLimit(config);
    setVideoSizeAlternative();
    setFrameRateAlternatives();
    setStartingParameter(config);
    resetVideoSettings();
}

// Afterwards list lookups give 0 or -1 and additions do nothing. Limits, starting values and
// stored choices stay as they are.
void CameraSettings::releaseCameraSettings() {
    State& s = state();
    for (int d = 0; d < 2; ++d) {
        s.width[d].reset();
        s.height[d].reset();
    }
    s.frameRate.reset();
    s.camDevice.reset();
}

int CameraSettings::getWidth(int direction) {
    return getValueByDirection(direction, kCameraSettingsWidth);
}
int CameraSettings::getHeight(int direction) {
    return getValueByDirection(direction, kCameraSettingsHeight);
}
int CameraSettings::getFrameRate(int direction) {
    return getValueByDirection(direction, kFrameRate);
}
void CameraSettings::setWidth(int direction, int width) {
    setValueByDirection(direction, kCameraSettingsWidth, width);
}
void CameraSettings::setHeight(int direction, int height) {
    setValueByDirection(direction, kCameraSettingsHeight, height);
}
void CameraSettings::setFrameRate(int direction, int frameRate) {
    setValueByDirection(direction, kFrameRate, frameRate);
}

int CameraSettings::getWidthAt(int direction, int index) {
    return getValueAt(direction, kCameraSettingsWidth, index);
}
int CameraSettings::getHeightAt(int direction, int index) {
    return getValueAt(direction, kCameraSettingsHeight, index);
}
// The frame-rate list is shared, so any valid direction would do here.
int CameraSettings::getFrameRateAt(int index) {
    return getValueAt(CAMERA_DIRECTION_BACK, kFrameRate, index);
}

// -1 when either list is missing or the two lengths differ, so a caller never reads a width
// without its height.
int CameraSettings::getResolutionCount(int direction) {
    const List* w = settingArray(direction, kCameraSettingsWidth);
    const List* h = settingArray(direction, kCameraSettingsHeight);
    if (!w || !h || !*w || !*h || (*w)->size() != (*h)->size()) return -1;
    return static_cast<int>((*w)->size());
}

int CameraSettings::getFrameRateCount() {
    return getValueCount(CAMERA_DIRECTION_BACK, kFrameRate);
}

int CameraSettings::getResolutionPos(int direction, int witdh, int) {
    // The table's widths all differ, so the width alone finds the resolution.
    return getIndexOfValue(direction, kCameraSettingsWidth, witdh);
}

int CameraSettings::getCurrentResolutionPos(int direction) {
    return getResolutionPos(direction, getWidth(direction), getHeight(direction));
}

int CameraSettings::getFrameRatePos(int frameRate) {
    return getIndexOfValue(CAMERA_DIRECTION_BACK, kFrameRate, frameRate);
}

int CameraSettings::getCurrentFrameRatePos(int direction) {
    return getFrameRatePos(getFrameRate(direction));
}

bool CameraSettings::isLimited() {
    return state().limited;
}
double CameraSettings::getLimitedWidth() {
    return state().limitedWidth;
}
double CameraSettings::getLimitedHeight() {
    return state().limitedHeight;
}
double CameraSettings::getLimitedFrameRate() {
    return state().limitedFrameRate;
}

// Example: MODE_MAX_VIDEO_SIZE 5 gives index 4, so 640 x 480 becomes the limit. MODE_MAX_VIDEO_FPS
// 3 gives index 2, so 10 per second becomes the limit.
void CameraSettings::setServerLimit(const QVariantMap& config) {
    State& st = state();
    st.limitedWidth = st.limitedHeight = st.limitedFrameRate = kNoLimit;
    st.limited = false;
    // The room gives 1-based indexes; 0, a negative number or no value is no limit.
    int s = cameraSettingsConfigInt(config, "MODE_MAX_VIDEO_SIZE");
    int f = cameraSettingsConfigInt(config, "MODE_MAX_VIDEO_FPS");
    s = s < 1 ? kNoLimit : s - 1;
    f = f < 1 ? kNoLimit : f - 1;
    // The DEF_*_MAX values are used as table indexes without subtracting 1, and the smaller index
    // wins.
    if (configIs(config, "DEF_MAX_FLAG", "1")) {
        s = std::min(s, cameraSettingsConfigInt(config, "DEF_VIDEO_SIZE_MAX"));
        f = std::min(f, cameraSettingsConfigInt(config, "DEF_VIDEO_FRAMERATE_MAX"));
    }
    // 1280 x 720 and 30 per second are never limits.
    if (s >= 0 && s <= 7) {
        st.limited = true;
        st.limitedWidth = kResolutions[s].width;
        st.limitedHeight = kResolutions[s].height;
    }
    // A negative index after the min, or one past 5, leaves the rate unlimited.
    if (f >= 0 && f <= 5) {
        st.limited = true;
        st.limitedFrameRate = kFrameRates[f];
    }
}

// Bad arguments read as no limit.
int CameraSettings::getMachineLimit(int direction, int type) {
    if (!validDirection(direction) || type < 0 || type > 2) return kNoLimit;
    return state().machineLimits[direction - 1][type];
}

void CameraSettings::setMachineLimit(int direction, int type, int value) {
    if (!validDirection(direction) || type < 0 || type > 2) return;
    state().machineLimits[direction - 1][type] = value;
}

// Machines that isMachineLimited reports get 640 x 480 on both directions. Each table resolution
// within those caps then goes through addResolution's own filters.
void CameraSettings::setVideoSizeAlternative() {
    if (isMachineLimited(machineName())) {
        for (int direction : {CAMERA_DIRECTION_FRONT, CAMERA_DIRECTION_BACK}) {
            setMachineLimit(direction, kCameraSettingsWidth, 640);
            setMachineLimit(direction, kCameraSettingsHeight, 480);
        }
    }
    for (int direction : {CAMERA_DIRECTION_FRONT, CAMERA_DIRECTION_BACK}) {
        for (const Resolution& r : kResolutions) {
            if (r.width <= getMachineLimit(direction, kCameraSettingsWidth) &&
                r.height <= getMachineLimit(direction, kCameraSettingsHeight))
                addResolution(direction, r.width, r.height);
        }
    }
    State& st = state();
    // Only the width list is counted; addResolution always appends width and height together.
    for (int direction : {CAMERA_DIRECTION_FRONT, CAMERA_DIRECTION_BACK}) {
        if (getValueCount(direction, kCameraSettingsWidth) > 0) continue;
        // Nothing fits: offer 320 x 240 whatever the server limits say.
        const int w = st.limitedWidth, h = st.limitedHeight;
        st.limitedWidth = st.limitedHeight = kNoLimit;
        addResolution(direction, 320, 240);
        st.limitedWidth = w;
        st.limitedHeight = h;
    }
}

// Example: a rate limit of 10 offers 1, 5 and 10.
void CameraSettings::setFrameRateAlternatives() {
    if (!state().frameRate) return;
    for (int rate : kFrameRates)
        if (rate <= state().limitedFrameRate) addFrameRate(rate);
}

// Without DEF_PARAM_VALID "1", the starting parameters are turned off, but the old values stay in
// State.
void CameraSettings::setStartingParameter(const QVariantMap& config) {
    State& st = state();
    if (!configIs(config, "DEF_PARAM_VALID", "1")) {
        st.startingParameterSet = false;
        return;
    }
    st.startingParameterSet = true;
    const int size = cameraSettingsConfigInt(config, "DEF_VIDEO_SIZE");
    // An index outside the table leaves the starting size unchanged.
    if (size >= 0 && size < kResolutionCount) {
        st.startingWidth = kResolutions[size].width;
        st.startingHeight = kResolutions[size].height;
    }
    const int rate = cameraSettingsConfigInt(config, "DEF_VIDEO_FRAMERATE");
    // A rate index past the table gives 0, which resetVideoByStartingParameter skips. A negative
    // index leaves the previous value.
    if (rate >= 0) st.startingFrameRate = rate < kFrameRateCount ? kFrameRates[rate] : 0;
}

// Scans from the largest offered resolution down and stores the first with both sides within the
// bounds. Example: offered up to 640 x 480, bounds 800 x 600, stores 640 x 480. With no fit, or
// with no list at all (count -1), 320 x 240 is stored.
void CameraSettings::resetResolution(int direction, int width, int height) {
    for (int i = getValueCount(direction, kCameraSettingsWidth) - 1; i >= 0; --i) {
        const int w = getValueAt(direction, kCameraSettingsWidth, i),
                  h = getValueAt(direction, kCameraSettingsHeight, i);
        if (w <= width && h <= height) {
            setWidth(direction, w);
            setHeight(direction, h);
            return;
        }
    }
    setWidth(direction, 320);
    setHeight(direction, 240);
}

// The return value tells resetVideoSettings whether this step took over.
bool CameraSettings::resetVideoByStartingParameter(int direction) {
    const State& st = state();
    if (st.startingParameterSet) {
        if (st.startingWidth > 0 && st.startingHeight > 0)
            resetResolution(direction, st.startingWidth, st.startingHeight);
        // The starting rate is taken as it is, even above the allowed list.
        if (st.startingFrameRate > 0) setFrameRate(direction, st.startingFrameRate);
    }
    return st.startingParameterSet;
}

// Compares the stored choice, or the defaults when nothing is stored, against the server limits.
// It returns true whenever a limit exists, even if nothing changed.
bool CameraSettings::resetVideoByLimit(int direction) {
    const State& st = state();
    if (st.limited) {
        if (getWidth(direction) > st.limitedWidth || getHeight(direction) > st.limitedHeight)
            resetResolution(direction, st.limitedWidth, st.limitedHeight);
        if (getFrameRate(direction) > st.limitedFrameRate) setFrameRate(direction, st.limitedFrameRate);
    }
    return st.limited;
}

// Caps the stored size at 640 x 480 unless the room allows HD.
bool CameraSettings::resetVideoByHDMode(int direction) {
    const State& st = state();
    if (!st.supportHD && (getWidth(direction) > 640 || getHeight(direction) > 480))
        resetResolution(direction, 640, 480);
    return st.supportHD;
}

// Per direction, the first step that applies ends the chain: starting parameters, then server
// limits, then the HD cap.
void CameraSettings::resetVideoSettings() {
    for (int direction : {CAMERA_DIRECTION_FRONT, CAMERA_DIRECTION_BACK}) {
        if (!resetVideoByStartingParameter(direction) && !resetVideoByLimit(direction))
            resetVideoByHDMode(direction);
    }
}

// A resolution is dropped if it exceeds the server limit, needs HD that the room does not allow,
// or falls outside 80 x 60 to 1280 x 720.
void CameraSettings::addResolution(int direction, int witdh, int height) {
    const State& st = state();
    if (witdh > st.limitedWidth || height > st.limitedHeight) return;
    if (!st.supportHD && (witdh > 640 || height > 480)) return;
    if (witdh < 80 || witdh > 1280 || height < 60 || height > 720) return;
    addCameraSettingsArray(direction, kCameraSettingsWidth, witdh);
    addCameraSettingsArray(direction, kCameraSettingsHeight, height);
}

void CameraSettings::addFrameRate(int frameRate) {
    addCameraSettingsArray(CAMERA_DIRECTION_BACK, kFrameRate, frameRate);
}

void CameraSettings::addCameraSettingsArray(int direction, int type, int value) {
    List* list = settingArray(direction, type);
    if (list && *list) (*list)->append(value);
}

// 0 for a missing list, -1 for an index out of range, so callers can tell the two cases apart.
int CameraSettings::getValueAt(int direction, int type, int index) {
    const List* list = settingArray(direction, type);
    if (!list || !*list) return 0;
    if (index < 0 || index >= (*list)->size()) return -1;
    return (**list)[index];
}

int CameraSettings::getIndexOfValue(int direction, int type, int value) {
    const List* list = settingArray(direction, type);
    if (!list || !*list) return -1;
    return static_cast<int>((*list)->indexOf(value));
}

int CameraSettings::getValueCount(int direction, int type) {
    const List* list = settingArray(direction, type);
    if (!list || !*list) return -1;
    return static_cast<int>((*list)->size());
}

// Width and height share one flag key per direction, so storing either one marks the size as set.
bool CameraSettings::getFlagAndKeyByDirection(int direction, int type, QString* flag, QString* key) {
    static const char* const kKeys[2][3][2] = {
        {{"SetMyImageVideoSizeFlagFront", "KeyMyImageVideoSizeWidthFront"},
         {"SetMyImageVideoSizeFlagFront", "KeyMyImageVideoSizeHeightFront"},
         {"SetMyImageFrameRateFlagFront", "KeyMyImageFrameRateFront"}},
        {{"SetMyImageVideoSizeFlagBack", "KeyMyImageVideoSizeWidthBack"},
         {"SetMyImageVideoSizeFlagBack", "KeyMyImageVideoSizeHeightBack"},
         {"SetMyImageFrameRateFlagBack", "KeyMyImageFrameRateBack"}},
    };
    if (!validDirection(direction) || type < 0 || type > 2) return false;
    if (flag) *flag = QString::fromLatin1(kKeys[direction - 1][type][0]);
    if (key) *key = QString::fromLatin1(kKeys[direction - 1][type][1]);
    return true;
}

// The value key is read only when its flag is not 0; otherwise the type's default is returned.
int CameraSettings::getValueByDirection(int direction, int type) {
    QString flag, key;
    if (!getFlagAndKeyByDirection(direction, type, &flag, &key)) return defaultValue(type);
    UserDefaults& defaults = UserDefaults::standard();
    if (defaults.integerForKey(flag) == 0) return defaultValue(type);
    return static_cast<int>(defaults.integerForKey(key));
}

// The flag is written first, so the value key is what getValueByDirection reads from then on.
void CameraSettings::setValueByDirection(int direction, int type, int value) {
    QString flag, key;
    if (!getFlagAndKeyByDirection(direction, type, &flag, &key)) return;
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setInteger(flag, 1);
    defaults.setInteger(key, value);
}

// The hardware name from uname, or an empty string if the call fails.
QString CameraSettings::machineName() {
    utsname name{};
    if (uname(&name) != 0) return {};
    return QString::fromLatin1(name.machine);
}

// An iPhone below model number 5 and an iPad below 4 are limited. Other than these, only i386 and
// x86_64 are unlimited, so an empty or unknown name counts as limited. The model number is what
// IntValue reads from the text after the prefix.
bool CameraSettings::isMachineLimited(const QString& machine) {
    auto firstNumber = [&machine](int prefix) { return IntValue(QStringView(machine).mid(prefix)); };
    if (machine.startsWith(QLatin1String("iPhone"))) return firstNumber(6) < 5;
    if (machine.startsWith(QLatin1String("iPad"))) return firstNumber(4) < 4;
    return machine != QLatin1String("i386") && machine != QLatin1String("x86_64");
}
