# Video tiles, their controller, the level meter and the floating speaker
# window, rendered offscreen; timers run on the manual main queue.
set(AREA_TIMEOUT 60)
# The picture beat runs under ThreadSanitizer too, linked with the
# application that tree builds for the conference area.
set(AREA_TSAN ON)
set(AREA_TSAN_WHOLE_APP ON)
set(AREA_TSAN_TESTS "PictureRefreshClockTest.cpp")
