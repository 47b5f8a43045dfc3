/*
 * Draws the shared-screen frames. The desk background is built once and cached, copied into the
 * caller's buffer for each frame, and the square is painted over it at a position that depends
 * only on the frame number.
 */
#include "SharedScreenPicture.h"

#include <cstdlib>

#include "PictureLabel.h"

namespace demo_room {

int SharedSquareLeft(int frame) {
    const int travel = kSharedScreenWidth - kSharedSquareSide;
    // travel is 800 - 120 = 680, and a full back-and-forth is 1360 at 8 pixels a frame. Frame 100
    // gives step 800, past travel, so the left edge is 1360 - 800 = 560 on the way back; abs makes
    // a negative frame match its positive.
    const int step = (std::abs(frame) * 8) % (2 * travel);
    return step <= travel ? step : 2 * travel - step;
}

namespace {

// The desk, its grid and its label: the same in every frame, made once.
const std::vector<uint8_t>& SharedDesk() {
    // A function-local static is built on the first call, and C++ makes that initialisation
    // thread-safe.
    static const std::vector<uint8_t> desk = [] {
        constexpr int w = kSharedScreenWidth;
        constexpr int h = kSharedScreenHeight;
        std::vector<uint8_t> rgb(size_t(w) * h * 3);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
                // Grid lines fall every 50 pixels, starting at row and column 0.
                const bool grid = x % 50 == 0 || y % 50 == 0;
                p[0] = grid ? 70 : 32;
                p[1] = grid ? 78 : 36;
                p[2] = grid ? 96 : 48;
            }
        }
        DrawLabel(rgb, w, h, 40, 40, 6, "SHARED SCREEN");
        // The picture is widened to four bytes a pixel, with the fourth always 255, as the header
        // describes.
        std::vector<uint8_t> rgbx(size_t(w) * h * 4);
        for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
            rgbx[i * 4] = rgb[i * 3];
            rgbx[i * 4 + 1] = rgb[i * 3 + 1];
            rgbx[i * 4 + 2] = rgb[i * 3 + 2];
            rgbx[i * 4 + 3] = 255;
        }
        return rgbx;
    }();
    return desk;
}

}  // namespace

void SharedScreenPicture(std::vector<uint8_t>& rgbx, int frame) {
    constexpr int w = kSharedScreenWidth;
    constexpr int h = kSharedScreenHeight;
    // Assigning the desk sizes rgbx and wipes the previous frame's square.
    rgbx = SharedDesk();
    const int left = SharedSquareLeft(frame);
    // top is 450 - 120 - 60 = 270, so the square covers rows 270 to 389.
    const int top = h - kSharedSquareSide - 60;
    for (int y = top; y < top + kSharedSquareSide; ++y) {
        for (int x = left; x < left + kSharedSquareSide; ++x) {
            // Only the three colour bytes are written; the fourth keeps its 255 from the desk.
            uint8_t* p = &rgbx[(size_t(y) * w + x) * 4];
            p[0] = kSharedSquareColour[0];
            p[1] = kSharedSquareColour[1];
            p[2] = kSharedSquareColour[2];
        }
    }
}

std::vector<uint8_t> SharedScreenPicture(int frame) {
    std::vector<uint8_t> rgbx;
    SharedScreenPicture(rgbx, frame);
    return rgbx;
}

}  // namespace demo_room
