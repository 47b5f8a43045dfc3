# moc reads every header that a header it runs over includes, to learn the
# macros defined there. Through Qt's headers that is the whole C++ library and
# the system's headers: four times the work of the rest, which in a fresh tree
# the application's sources wait for. No macro moc needs comes from those
# folders, and its output is the same without them (compared over every
# header of the application). So moc runs through a small script that leaves
# the compiler's own include folders out of its command line.
#
# quorix_moc_without_system_includes() gives that script to every target of
# the build that runs moc; called once, at the end of the top-level file.
function(quorix_moc_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    quorix_moc_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(quorix_moc_without_system_includes)
  if(NOT TARGET Qt6::moc)
    return()
  endif()
  get_target_property(moc Qt6::moc IMPORTED_LOCATION)
  set(drop "")
  foreach(dir ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
    list(APPEND drop "-I${dir}")
  endforeach()
  list(JOIN drop "|" drop)
  # Written only when its text changes, so moc does not run again on every
  # configure.
  set(script ${CMAKE_BINARY_DIR}/moc-without-system-includes)
  file(CONFIGURE OUTPUT ${script} @ONLY CONTENT [=[#!/bin/sh
# moc without the compiler's own include folders (cmake/MocIncludes.cmake).
n=$#
while [ "$n" -gt 0 ]; do
  arg=$1
  shift
  n=$((n - 1))
  case $arg in
    @drop@) ;;
    *) set -- "$@" "$arg" ;;
  esac
done
exec "@moc@" "$@"
]=])
  file(CHMOD ${script} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  quorix_moc_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_property(TARGET ${target} PROPERTY AUTOMOC_EXECUTABLE ${script})
    endif()
  endforeach()
endfunction()
