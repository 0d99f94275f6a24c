# Shared settings for the project's own targets. Warnings are errors only in the project's own
# test build (MARTEN_WERROR): packagers build with their own compilers and flags, where a new
# compiler's new warning must not stop the build.
function(marten_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(MARTEN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE __STDC_CONSTANT_MACROS)
endfunction()

# marten_core_library(name SOURCES ... DEPS ...): one static library per folder under src/.
function(marten_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  marten_warnings(${name})
endfunction()

# marten_test(name SOURCES ... DEPS ...): a GoogleTest executable registered with ctest.
function(marten_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} marten_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  marten_warnings(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy;MARTEN_TEST_MEDIA_DIR=${CMAKE_BINARY_DIR}/test-media"
               LABELS "${ARG_LABELS}")
endfunction()

# marten_qt_library(name SOURCES ... DEPS ...): a window library; Qt's meta-object compiler runs
# over its headers.
function(marten_qt_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  marten_library(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
endfunction()

# marten_gui_test(name SOURCES ... DEPS ...): a window test; its main creates the QApplication on
# the offscreen platform before the tests run.
function(marten_gui_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} marten_guitestsupport GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  marten_warnings(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy;MARTEN_TEST_MEDIA_DIR=${CMAKE_BINARY_DIR}/test-media"
               LABELS "gui")
endfunction()

# Fails the configuration when one of the targets reaches a Qt library through its links.
function(marten_check_core_without_qt)
  foreach(target ${ARGN})
    set(pending ${target})
    set(seen "")
    while(pending)
      list(POP_FRONT pending current)
      if(current IN_LIST seen OR NOT TARGET ${current})
        continue()
      endif()
      list(APPEND seen ${current})
      if(current MATCHES "^Qt[0-9]*::")
        message(FATAL_ERROR "${target} must not link Qt, but reaches ${current}")
      endif()
      get_target_property(links ${current} LINK_LIBRARIES)
      get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
      foreach(link IN LISTS links interface)
        if(link MATCHES "^Qt[0-9]*::")
          message(FATAL_ERROR "${target} must not link Qt, but ${current} links ${link}")
        endif()
        if(link AND NOT link MATCHES "NOTFOUND$")
          list(APPEND pending ${link})
        endif()
      endforeach()
    endwhile()
  endforeach()
endfunction()
