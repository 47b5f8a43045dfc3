// The picture that a participant of the demo room shares as its screen: a
// dark desk with a grid, "SHARED SCREEN" written on it, and a magenta square
// that crosses it from side to side, so that a viewer sees the share move.
#pragma once

#include <cstdint>
#include <vector>

namespace demo_room {

constexpr int kSharedScreenWidth = 800;
constexpr int kSharedScreenHeight = 450;
// The moving square's colour (red, green, blue) and side.
constexpr uint8_t kSharedSquareColour[3] = {255, 0, 255};
constexpr int kSharedSquareSide = 120;

// Frame `frame` of the picture, as red, green, blue, 255 pixels, top row
// first (the sharer's colour space). The square's left edge moves 8 pixels a
// frame and turns at the picture's edges.
std::vector<uint8_t> SharedScreenPicture(int frame);
// The same into `rgbx` (resized to fit), which the sharer keeps from one
// frame to the next.
void SharedScreenPicture(std::vector<uint8_t>& rgbx, int frame);

// The square's left edge in frame `frame`.
int SharedSquareLeft(int frame);

}  // namespace demo_room
