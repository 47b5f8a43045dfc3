// A scripted participant's devices as a chair reads and changes them from
// afar: one microphone, one speaker and one camera, named after the
// participant, two picture sizes and three frame rates to choose from. It
// answers a request for its settings or for one of its device lists as a
// client does, and lets a change of any of them be made, answering with what
// it applied. Not thread-safe but for the two switches: call it from one
// thread (the participant's main loop); microphoneOn() and cameraOn() may be
// read from any.
#pragma once

#include <atomic>
#include <string>

namespace demo_room {

class RemoteSettingsScript {
public:
    // `name`: the participant's; `os`: the text of its "OS" line.
    RemoteSettingsScript(std::string name, std::string os);

    struct Answer {
        int result;  // 0 answered or applied, -1 refused
        std::string text;
    };
    // A request for the settings (kind 1) or a device list (kinds 2 to 6).
    Answer request(int kind) const;
    // A change request: its parameter and its "#KEY=value" lines.
    Answer change(int parameter, const std::string& text);

    bool microphoneOn() const { return micOn_; }
    bool cameraOn() const { return camOn_; }

private:
    std::string list(const char* countKey, const std::string& entries, int count, int active) const;

    const std::string os_, mic_, speaker_, camera_;
    std::atomic<bool> micOn_{true}, camOn_{true};
    bool echo_ = true, speakerOn_ = true;
    int micVolume_ = 80, speakerVolume_ = 70;
    int width_ = 640, height_ = 480, fps_ = 15;
};

}  // namespace demo_room
