# Shared settings for the project's own targets. Warnings are errors only in the project's own
# test build (MARTEN_WERROR): packagers build with their own compilers and flags, where a new
# compiler's new warning must not stop the build.
function(marten_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # GCC 12 at -O3 takes some std::string appends for overlapping copies: a false -Wrestrict
  # (fixed in GCC 13) in files that build strings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(MARTEN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE __STDC_CONSTANT_MACROS)
endfunction()

# marten_library(name SOURCES ... HEADERS ... DEPS ...): one library per folder under src/ (a folder
# may hold several, one above the other). HEADERS names the headers without a .cpp that belong to
# this library rather than to the folder's first one; a library of headers alone has no SOURCES.
function(marten_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;HEADERS;DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    marten_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  set_target_properties(${name} PROPERTIES MARTEN_HEADERS "${ARG_HEADERS}")
  set_property(GLOBAL APPEND PROPERTY MARTEN_TARGETS ${name})
endfunction()

# marten_program(name SOURCES ... DEPS ...): an installed program; its sources are held to the
# include rule like a library's.
function(marten_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  marten_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY MARTEN_TARGETS ${name})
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
  cmake_parse_arguments(ARG "" "" "SOURCES;HEADERS;DEPS" ${ARGN})
  marten_library(${name} SOURCES ${ARG_SOURCES} HEADERS ${ARG_HEADERS} DEPS ${ARG_DEPS})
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

# Fails the configuration when a file under src/ includes a header of another library than its own
# that its library does not link (directly or through its links): the library graph says what
# each folder uses, and no file, header or source, reaches above it, even where the header alone
# would compile without the link. A source belongs to the target that builds it; a header to the
# library that builds its .cpp, else to the library that lists it under HEADERS, else to the first
# library of its folder. Files this configuration does not build are left out.
function(marten_check_includes)
  get_property(targets GLOBAL PROPERTY MARTEN_TARGETS)
  set(folders "")
  foreach(target ${targets})
    get_target_property(dir ${target} SOURCE_DIR)
    get_filename_component(folder ${dir} NAME)
    if(NOT folder IN_LIST folders)
      list(APPEND folders ${folder})
      set("dir_${folder}" ${dir})
      set("first_${folder}" ${target})
    endif()
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      get_filename_component(name ${source} NAME)
      get_filename_component(stem ${source} NAME_WE)
      set("owner_${folder}/${name}" ${target})
      if(EXISTS ${dir}/${stem}.h)
        set("owner_${folder}/${stem}.h" ${target})
      endif()
    endforeach()
    get_target_property(headers ${target} MARTEN_HEADERS)
    foreach(header IN LISTS headers)
      set("owner_${folder}/${header}" ${target})
    endforeach()
  endforeach()
  foreach(folder ${folders})
    file(GLOB headers RELATIVE ${dir_${folder}} ${dir_${folder}}/*.h)
    foreach(header ${headers})
      get_filename_component(stem ${header} NAME_WE)
      if(NOT DEFINED "owner_${folder}/${header}" AND NOT EXISTS ${dir_${folder}}/${stem}.cpp)
        set("owner_${folder}/${header}" ${first_${folder}})
      endif()
    endforeach()
  endforeach()

  foreach(target ${targets})
    # What the target reaches through its links, itself included.
    set(pending ${target})
    set(reached "")
    while(pending)
      list(POP_FRONT pending current)
      if(current IN_LIST reached OR NOT TARGET ${current})
        continue()
      endif()
      list(APPEND reached ${current})
      get_target_property(links ${current} LINK_LIBRARIES)
      get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
      foreach(link IN LISTS links interface)
        if(link AND NOT link MATCHES "NOTFOUND$")
          list(APPEND pending ${link})
        endif()
      endforeach()
    endwhile()

    get_target_property(dir ${target} SOURCE_DIR)
    get_filename_component(folder ${dir} NAME)
    file(GLOB files RELATIVE ${dir} ${dir}/*.h ${dir}/*.cpp)
    foreach(file ${files})
      if(NOT "${owner_${folder}/${file}}" STREQUAL target)
        continue()
      endif()
      file(STRINGS ${dir}/${file} includes REGEX "^#include \"[a-z]+/[A-Za-z0-9_]+\\.h\"")
      foreach(line ${includes})
        string(REGEX REPLACE "^#include \"([a-z]+/[A-Za-z0-9_]+\\.h)\".*" "\\1" header "${line}")
        if(NOT DEFINED "owner_${header}")
          continue()  # not built in this configuration
        endif()
        set(owner ${owner_${header}})
        if(NOT owner IN_LIST reached)
          message(FATAL_ERROR "${target}: src/${folder}/${file} includes ${header}, a header of "
                              "${owner}, which ${target} does not link")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
