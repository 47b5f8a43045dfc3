# Permissions: the table with its maxima and notices, the manager's commands,
# the permission window. The table and the manager run under ThreadSanitizer
# too, on the whole application.
set(AREA_TSAN ON)
set(AREA_TSAN_WHOLE_APP ON)
set(AREA_TSAN_TESTS "PermissionInfoTest.cpp" "PermissionManagerTest.cpp")
# The end-to-end test starts client processes on the loopback peers.
set(AREA_PROGRAMS quorix_test_client)
set(AREA_TIMEOUT 120)
