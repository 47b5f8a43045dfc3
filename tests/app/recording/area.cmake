# Local recording: the recorder writes real files that ffprobe reads back;
# the manager runs on fake recorders; the screen capture on a fake screen; the
# running program records in the demo room on a private X display (with
# openbox for the conference window) with a private PulseAudio server.
set(AREA_TIMEOUT 420)
set(AREA_LIBS PkgConfig::XCB)
if(TARGET quorix_demo_room)
  set(AREA_PROGRAMS quorix_demo_room quorix_demo_participant)
endif()
# The program the demo-room test starts.
cmake_language(DEFER CALL add_dependencies test_app_recording quorix)
