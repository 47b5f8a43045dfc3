# Application sharing's sharer: the state table on a fake desktop, the
# sharing menu offscreen, and tests on a private Xvfb with openbox and helper
# windows (xclock) that read the screen with xcb. The end-to-end test runs
# conference windows with sharing as processes (quorix_appshare_client, one
# core each) on the loopback peers and the same Xvfb.
set(AREA_LIBS PkgConfig::XCB)
set(AREA_TIMEOUT 240)
if(TARGET quorix_app)
  if(NOT TARGET quorix_appshare_client)
    add_executable(quorix_appshare_client ${PROJECT_SOURCE_DIR}/tests/fixtures/app/programs/quorix_appshare_client.cpp)
    target_link_libraries(quorix_appshare_client PRIVATE quorix_app quorix_warnings)
  endif()
  set(AREA_PROGRAMS quorix_appshare_client)
endif()
