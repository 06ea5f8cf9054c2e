# cmake -DSOURCE_DIR=<folder> -P CheckDisplayIncludes.cmake
#
# Keeps the display program's subsystems apart from its shell, so that a change of the shell does not
# reach them and each can be built and tested over the interfaces of display/base:
# - no file under display/mapview, display/link, display/theaters, display/areas or display/radio
#   includes a header of display/shell;
# - display/base includes nothing of the other display folders;
# - the tests that build a subsystem over stand-ins of the shell (SHELL_FREE_TESTS) include no header of
#   display/shell either.
# Every offending line is listed; the check fails when there is one.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(shell_free_tests tests/display/FakeShell.h tests/display/FakeShell.cpp tests/link/ClientsWindowTest.cpp
                     tests/objectives/ObjectiveWindowsTest.cpp)
set(offences 0)

# Reports every include of files that matches pattern and not allowed (a regular expression or "").
function(check_includes files pattern allowed)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]${pattern}")
    foreach(line ${lines})
      if(allowed STREQUAL "" OR NOT line MATCHES "[\"<]${allowed}")
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${f})
        message("${shown}: ${line}")
        math(EXPR offences "${offences} + 1")
        set(offences ${offences} PARENT_SCOPE)
      endif()
    endforeach()
  endforeach()
  set(offences ${offences} PARENT_SCOPE)
endfunction()

foreach(subsystem mapview link theaters areas radio)
  file(GLOB_RECURSE files ${SOURCE_DIR}/display/${subsystem}/*.h ${SOURCE_DIR}/display/${subsystem}/*.cpp)
  check_includes("${files}" "display/shell/" "")
endforeach()

file(GLOB_RECURSE files ${SOURCE_DIR}/display/base/*.h ${SOURCE_DIR}/display/base/*.cpp)
check_includes("${files}" "display/" "display/base/")

set(files)
foreach(t ${shell_free_tests})
  if(EXISTS ${SOURCE_DIR}/${t})
    list(APPEND files ${SOURCE_DIR}/${t})
  endif()
endforeach()
check_includes("${files}" "display/shell/" "")

if(offences GREATER 0)
  message(FATAL_ERROR "${offences} include(s) tie the display's folders together again (see above)")
endif()
