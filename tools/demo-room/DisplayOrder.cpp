/*
 * Turns a display-control request into the phrase a scripted participant logs. The text is split
 * into "#KEY=VALUE" lines, ACTIVE picks the phrase, and for MAIN the DETAIL value names whose
 * video is shown.
 */
#include "DisplayOrder.h"

#include <map>

namespace demo_room {

namespace {

// The "#KEY=VALUE" lines of a request; what follows the last line feed is no line.
std::map<std::string, std::string> Values(const std::string& text) {
    std::map<std::string, std::string> values;
    size_t start = 0;
    // A line ends at its line feed, so text after the last one is never read: "#ACTIVE=MAIN"
    // without a trailing line feed gives an empty map.
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        const std::string line = text.substr(start, end - start);
        const size_t equals = line.find('=');
        // Lines without a leading '#', without an '=' or without a value are skipped; a later line
        // of the same key replaces an earlier one.
        if (line.empty() || line[0] != '#' || equals == std::string::npos || equals + 1 >= line.size()) continue;
        values[line.substr(1, equals - 1)] = line.substr(equals + 1);
    }
    return values;
}

}  // namespace

std::string ShownOnDisplay(const std::string& requestText) {
    std::map<std::string, std::string> values = Values(requestText);
    // operator[] reads an absent key as empty, so a request without ACTIVE falls through to the
    // empty answer.
    const std::string& screen = values["ACTIVE"];
    if (screen == "MAIN") return values["DETAIL"].empty() ? "the main video" : "the video of " + values["DETAIL"];
    if (screen == "WEBESCORT") return "the shared document";
    if (screen == "APPSHARE") return "the shared screen";
    return std::string();
}

}  // namespace demo_room
