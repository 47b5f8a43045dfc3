# The conference window's views and controllers, rendered offscreen; one test
# runs the program on a private Xvfb display and reads the screen with xcb
# (on a loaded machine its build, start and pictures take minutes).
set(AREA_LIBS xcb)
set(AREA_TIMEOUT 480)
if(TARGET quorix AND TARGET quorix_demo_room)
  set(AREA_PROGRAMS quorix quorix_demo_room quorix_demo_participant)
endif()
# The forced leave that meets the user's own leave runs under ThreadSanitizer
# too, on the whole application.
set(AREA_TSAN ON)
set(AREA_TSAN_WHOLE_APP ON)
set(AREA_TSAN_TESTS "ForcedLeaveWhileLeavingTest.cpp")
# Its 200 rounds take about six minutes under AddressSanitizer on a loaded
# machine; ThreadSanitizer runs them slower.
if(QUORIX_SANITIZE STREQUAL "thread")
  set(AREA_TIMEOUT 1800)
endif()
