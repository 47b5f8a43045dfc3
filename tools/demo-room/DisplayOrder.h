// What a scripted participant shows when the chair's display control asks it
// to switch its window: the request's text is lines of "#KEY=VALUE", with
// ACTIVE the screen (MAIN, WEBESCORT for the shared document, APPSHARE for
// the shared screen) and, for the main screen, DETAIL whose video.
#pragma once

#include <string>

namespace demo_room {

// "the video of <id>", "the main video", "the shared document" or "the
// shared screen"; empty for a text that names no screen the participant knows.
std::string ShownOnDisplay(const std::string& requestText);

}  // namespace demo_room
