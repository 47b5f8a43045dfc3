# Remote settings: the manager, the windows, and an end-to-end test that
# starts a client process on the loopback peers; the consent question runs on
# a private Xvfb with openbox, answered through XTEST.
set(AREA_PROGRAMS quorix_test_client)
set(AREA_LIBS xcb xcb-xtest)
set(AREA_TIMEOUT 180)
