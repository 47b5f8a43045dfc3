/*
 * Holds a scripted participant's device settings and renders them as the "#KEY=value" text a chair
 * reads. request() builds either the full settings or one device list from the current fields.
 * change() filters a change request's lines, applies what remains to those same fields, and
 * answers with the lines it applied, so a later request shows the change.
 */
#include "RemoteSettingsScript.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace demo_room {

namespace {

struct Size {
    int width, height;
};
constexpr Size kSizes[] = {{320, 240}, {640, 480}};
constexpr int kRates[] = {5, 10, 15};

std::string SizeText(int width, int height) {
    // For example "640 * 480", the form used both in the settings and in the size list.
    return std::to_string(width) + " * " + std::to_string(height);
}

bool Digits(const std::string& s) {
    // At most six digits, so atoi on a value that passes stays well within int.
    return !s.empty() && s.size() <= 6 && s.find_first_not_of("0123456789") == std::string::npos;
}

// The "#KEY=value" lines of a text, a later line of a key replacing an
// earlier one; the piece after the last line feed is not a line.
std::vector<std::pair<std::string, std::string>> Items(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> items;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        const std::string line = text.substr(start, end - start);
        const size_t eq = line.find('=');
        if (line.empty() || line[0] != '#' || eq == std::string::npos || eq + 1 >= line.size()) continue;
        std::string key = line.substr(1, eq - 1), value = line.substr(eq + 1);
        // A repeated key keeps its first position but takes the last value: "#FPS=5\n#FPS=10\n"
        // gives one FPS item of "10".
        auto same = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.first == key; });
        if (same != items.end())
            same->second = std::move(value);
        else
            items.emplace_back(std::move(key), std::move(value));
    }
    return items;
}

bool OnOffKey(const std::string& key) {
    return key == "MICONOFF" || key == "ECHO" || key == "SPKONOFF" || key == "CAMONOFF";
}

}  // namespace

RemoteSettingsScript::RemoteSettingsScript(std::string name, std::string os)
    : os_(std::move(os)), mic_(name + "'s tone"), speaker_("Demo speaker"), camera_(name + "'s picture") {}

std::string RemoteSettingsScript::list(const char* countKey, const std::string& entries, int count,
                                       int active) const {
    // For example list("MICNUM", "x\n", 1, 1) gives "#MICNUM=1\n#ACTIVE=1\n#DATA=x\n".
    return std::string("#") + countKey + "=" + std::to_string(count) + "\n#ACTIVE=" + std::to_string(active) +
           "\n#DATA=" + entries;
}

RemoteSettingsScript::Answer RemoteSettingsScript::request(int kind) const {
    const auto onOff = [](bool on) { return on ? "1" : "0"; };
    switch (kind) {
        case 1:
            // The full settings, built from the current fields, so changes made by change() show
            // here.
            return {0, "#OS=" + os_ + "\n#TYPE=0\n#MODEL=Demo room\n#MICVOL=" + std::to_string(micVolume_) +
                           "\n#MICDEV=" + mic_ + "\n#MICONOFF=" + onOff(micOn_) + "\n#ECHO=" + onOff(echo_) +
                           "\n#SPKVOL=" + std::to_string(speakerVolume_) + "\n#SPKDEV=" + speaker_ +
                           "\n#SPKONOFF=" + onOff(speakerOn_) + "\n#CAMONOFF=" + onOff(camOn_) +
                           "\n#CAMDEV=" + camera_ + "\n#FPS=" + std::to_string(fps_) +
                           "\n#RESO=" + SizeText(width_, height_) + "\n"};
        case 2:
            return {0, list("MICNUM", mic_ + "\n", 1, 1)};
        case 3:
            return {0, list("SPKNUM", speaker_ + "\n", 1, 1)};
        case 4:
            return {0, list("CAMNUM", camera_ + "\n", 1, 1)};
        case 5: {
            std::string entries;
            int active = 0, n = 0;
            for (const Size& s : kSizes) {
                entries += SizeText(s.width, s.height) + "\n";
                ++n;
                // active is the 1-based position of the current size, or 0 if none matches; the
                // default 640 * 480 gives 2.
                if (s.width == width_ && s.height == height_) active = n;
            }
            return {0, list("RESONUM", entries, n, active)};
        }
        case 6: {
            std::string entries;
            int active = 0, n = 0;
            for (int r : kRates) {
                entries += std::to_string(r) + "\n";
                ++n;
                // Likewise for the rate: the default 15 gives active 3.
                if (r == fps_) active = n;
            }
            return {0, list("FPSNUM", entries, n, active)};
        }
        case 7:
        case 8:
        case 9:
        case 10:
            return {-1, ""};  // image numbers, zoom, white balance, exposure: none here
        default:
            // Any other kind is answered with result 0 and an empty text.
            return {0, ""};
    }
}

RemoteSettingsScript::Answer RemoteSettingsScript::change(int parameter, const std::string& text) {
    // Items whose value cannot be meant are dropped first; a request with
    // nothing left but its "TYPE" line is refused.
    std::vector<std::pair<std::string, std::string>> items;
    for (auto& [key, value] : Items(text)) {
        // A switch must be exactly "0" or "1"; any other value drops the line.
        if (OnOffKey(key) && value != "0" && value != "1") continue;
        if ((key == "MICVOL" || key == "SPKVOL") && !Digits(value)) continue;
        // FPS must be all digits and one of 5, 10 or 15.
        if (key == "FPS" && (!Digits(value) || std::find(std::begin(kRates), std::end(kRates),
                                                         std::atoi(value.c_str())) == std::end(kRates)))
            continue;
        if (key == "RESO") {
            const size_t star = value.find('*');
            // RESO needs exactly one '*'. atoi skips the leading spaces and stops at the trailing
            // ones, so "320 * 240" and "320*240" both pass.
            if (star == std::string::npos || value.find('*', star + 1) != std::string::npos) continue;
            const int w = std::atoi(value.substr(0, star).c_str()), h = std::atoi(value.substr(star + 1).c_str());
            if (std::none_of(std::begin(kSizes), std::end(kSizes),
                             [&](const Size& s) { return s.width == w && s.height == h; }))
                continue;
        }
        items.emplace_back(key, value);
    }
    // "#TYPE=0\n#FPS=7\n" leaves only TYPE after filtering and is therefore refused.
    const bool onlyType = items.size() == 1 && items[0].first == "TYPE";
    // Refused too when the parameter is not 1 or when no line survived.
    if (parameter != 1 || items.empty() || onlyType) return {-1, ""};

    // The answer always opens with TYPE=0, whatever TYPE the request carried.
    std::string applied = "#TYPE=0\n";
    for (const auto& [key, value] : items) {
        const bool on = value == "1";
        std::string shown = value;
        if (key == "MICONOFF") {
            micOn_ = on;
        } else if (key == "ECHO") {
            echo_ = on;
        } else if (key == "SPKONOFF") {
            speakerOn_ = on;
        } else if (key == "CAMONOFF") {
            camOn_ = on;
        } else if (key == "MICVOL" || key == "SPKVOL") {
            // Volumes above 100 are capped and the capped value is echoed: "#MICVOL=150" sets and
            // reports 100.
            const int volume = std::min(100, std::atoi(value.c_str()));
            (key == "MICVOL" ? micVolume_ : speakerVolume_) = volume;
            shown = std::to_string(volume);
        } else if (key == "MICDEV" || key == "SPKDEV" || key == "CAMDEV") {
            // The one device of each kind is all there is to choose.
            const std::string& own = key == "MICDEV" ? mic_ : key == "SPKDEV" ? speaker_ : camera_;
            // Naming a device other than its own leaves that line out of the answer, but the
            // request as a whole is still accepted.
            if (value != own) continue;
        } else if (key == "FPS") {
            fps_ = std::atoi(value.c_str());
        } else if (key == "RESO") {
            const size_t star = value.find('*');
            // The filter above ensured exactly one '*' and a listed size.
            width_ = std::atoi(value.substr(0, star).c_str());
            height_ = std::atoi(value.substr(star + 1).c_str());
        } else {
            continue;  // "TYPE" and what this participant does not have
        }
        applied += "#" + key + "=" + shown + "\n";
    }
    return {0, applied};
}

}  // namespace demo_room
