# add_project_test(<name> SOURCES <files...> LIBS <libs...> LABEL <unit|widget|net|e2e> [TIMEOUT <s>] [X11])
#
# Builds one GoogleTest executable and registers it with ctest. Tests run on the offscreen Qt platform
# unless X11 is given, in which case the test runs under its own Xvfb with the xcb platform, twice: as
# <name> on a bare X server and as <name>_wm under a window manager (frames, focus on click, the
# manager's stacking), since what a user sees must hold on both. Every test
# gets its own program folder (HALVERN_HOME) and runtime folder (HALVERN_RUNTIME_DIR) set by the test
# itself through tests/support; ctest only provides the platform, the time limit (also to the test itself, whose
# waits take their hang bound from it) and the session bus.
#
# The session bus is none, the same on every machine: DBUS_SESSION_BUS_ADDRESS names a socket that cannot
# exist (a path below /dev/null). Unset, libdbus would start a bus for a program on an X display where the
# package dbus-x11 is installed (dbus-launch --autolaunch, whose bus and X connection outlive the test and keep an
# X server that ends with its last client running); set to a user's bus, the desktop's services would answer.
# Every program the tests start inherits it.
set(HALVERN_NO_SESSION_BUS "unix:path=/dev/null/no-session-bus")

function(add_project_test name)
  cmake_parse_arguments(APT "X11" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT APT_LABEL)
    set(APT_LABEL unit)
  endif()
  if(NOT APT_TIMEOUT)
    set(APT_TIMEOUT 120)
  endif()
  # The limit marks a hang, not a slow machine: TIMEOUT is at least what the program takes on a busy host (the
  # sanitizer build, ctest at one job per core beside five busy processes per core and other work), and ctest's
  # limit is three times it. The tests' waits end a hang shortly before that limit (tests/support/Waits.h), so a
  # slow run is ended by nothing else.
  math(EXPR APT_TIMEOUT "${APT_TIMEOUT} * 3")
  add_executable(${name} ${APT_SOURCES})
  halvern_target_options(${name})
  target_link_libraries(${name} PRIVATE ${APT_LIBS} GTest::gtest GTest::gmock)
  if(APT_X11)
    add_test(NAME ${name}
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-xvfb $<TARGET_FILE:${name}>)
    add_test(NAME ${name}_wm
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-xvfb --wm $<TARGET_FILE:${name}>)
    set(platform xcb)
    set(registered ${name} ${name}_wm)
  else()
    add_test(NAME ${name} COMMAND ${name})
    set(platform offscreen)
    set(registered ${name})
  endif()
  set_project_test_properties(${registered} LABEL ${APT_LABEL} TIMEOUT ${APT_TIMEOUT} PLATFORM ${platform})
endfunction()

# set_project_test_properties(<tests...> LABEL <label> TIMEOUT <s> PLATFORM <offscreen|xcb> [ENVIRONMENT <var=value...>])
#
# The label, the time limit and the environment of tests run as add_project_test registers them, also for a test
# registered otherwise: the Qt platform, no session bus, the sanitizers' options, the folder of the built programs,
# and the time limit itself (HALVERN_TEST_TIMEOUT_S), from which the tests' waits take their bound
# (tests/support/Waits.h).
function(set_project_test_properties)
  cmake_parse_arguments(SPT "" "LABEL;TIMEOUT;PLATFORM" "ENVIRONMENT" ${ARGN})
  set(environment QT_QPA_PLATFORM=${SPT_PLATFORM} DBUS_SESSION_BUS_ADDRESS=${HALVERN_NO_SESSION_BUS}
                  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
                  HALVERN_BIN_DIR=${CMAKE_BINARY_DIR}/bin HALVERN_TEST_TIMEOUT_S=${SPT_TIMEOUT} ${SPT_ENVIRONMENT})
  set_tests_properties(${SPT_UNPARSED_ARGUMENTS} PROPERTIES
    LABELS ${SPT_LABEL}
    TIMEOUT ${SPT_TIMEOUT}
    ENVIRONMENT "${environment}")
endfunction()
