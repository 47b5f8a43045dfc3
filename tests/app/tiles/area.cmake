# Video tiles, their controller, the level meter and the floating speaker
# window, rendered offscreen; timers run on the manual main queue.
set(AREA_TIMEOUT 60)
# The picture beat runs under ThreadSanitizer too, built from its own source
# and the main queue alone.
set(AREA_TSAN ON)
set(AREA_APP_SOURCES "tiles/PictureRefreshClock.cpp" "platform/Dispatch.cpp")
set(AREA_TSAN_TESTS "PictureRefreshClockTest.cpp")
