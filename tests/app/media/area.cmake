# The playback tests record the null output's monitor with the simple API,
# independently of the stream layer under test.
pkg_check_modules(PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple)
set(AREA_LIBS PkgConfig::PULSE_SIMPLE)
set(AREA_TIMEOUT 60)
# The audio manager's set-up on the login's queue against the user's changes
# on the main thread runs under ThreadSanitizer too.
set(AREA_TSAN ON)
set(AREA_TSAN_WHOLE_APP ON)
set(AREA_TSAN_TESTS "AudioManagerThreadsTest.cpp")
