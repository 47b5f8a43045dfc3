# The conference data the session writes and windows read: participant lists,
# text-box lines, message threads and the questionnaire, appended on core
# threads while windows read them. Runs under ThreadSanitizer too, linked
# with the application that tree builds for the conference area.
set(AREA_TSAN ON)
set(AREA_TSAN_WHOLE_APP ON)
