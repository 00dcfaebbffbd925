# Build conventions shared by every package of the tree.
#
# A package is one folder: its *.cpp files (minus *_test.cpp and *_fuzz.cpp) form a static library named
# after the folder path (tolvy/internal/hash -> tolvy_internal_hash, alias tolvy::internal::hash), and its
# *_test.cpp files form one GoogleTest executable whose cases ctest runs one process each.

function(tolvy_compile_options target)
  # Options records are aggregates filled with designated initialisers; omitted fields are intended.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(TOLVY_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The project's own pages that built-in pages link to.
set(TOLVY_DOCUMENTATION_URL "https://tolvy.invalid/docs/" CACHE STRING
    "Address of the documentation that the built-in pages link to")
set(TOLVY_COMMUNITY_URL "https://tolvy.invalid/community/" CACHE STRING
    "Address of the community page that the built-in pages link to")

set(TOLVY_ONLY_TESTS "" CACHE STRING "When set, only these test executables are built and registered")

# Sanitizer flags apply to everything, third-party test libraries included, so they are set globally.
if(TOLVY_SANITIZE)
  list(JOIN TOLVY_SANITIZE "," _tolvy_san)
  add_compile_options(-fsanitize=${_tolvy_san} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${_tolvy_san})
  if("undefined" IN_LIST TOLVY_SANITIZE)
    add_compile_options(-fno-sanitize-recover=all)
  endif()
endif()

# The fuzz build instruments every library for coverage, so that libFuzzer is guided by the code that the
# targets test and not only by the target's own file; the targets link libFuzzer itself.
option(TOLVY_FUZZ_LIBRARY_COVERAGE "Instrument the libraries of the fuzz build for coverage" ON)
if(TOLVY_FUZZ AND TOLVY_FUZZ_LIBRARY_COVERAGE)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# One precompiled header for the heavy third-party headers, reused by every target.
function(tolvy_add_pch)
  set(stub "${CMAKE_BINARY_DIR}/tolvy_pch_stub.cpp")
  if(NOT EXISTS "${stub}")
    file(WRITE "${stub}" "// Anchors the shared precompiled header.\n")
  endif()
  add_library(tolvy_pch OBJECT "${stub}")
  target_link_libraries(tolvy_pch PUBLIC fmt::fmt nlohmann_json::nlohmann_json)
  target_precompile_headers(tolvy_pch PUBLIC "${PROJECT_SOURCE_DIR}/cmake/pch.hpp")
  tolvy_compile_options(tolvy_pch)
endfunction()

function(tolvy_use_pch target)
  target_precompile_headers(${target} REUSE_FROM tolvy_pch)
endfunction()

# GTK 3 and WebKitGTK as PkgConfig::GTK3 and PkgConfig::WEBKITGTK, for the directory that calls this: the
# toolkit's GTK face and the tests that look at its widgets.
function(tolvy_find_gtk)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
  # Their -pthread (threads are linked already) would define _REENTRANT and void the shared precompiled
  # header.
  foreach(gtk_target PkgConfig::GTK3 PkgConfig::WEBKITGTK)
    get_target_property(options ${gtk_target} INTERFACE_COMPILE_OPTIONS)
    list(REMOVE_ITEM options -pthread)
    set_target_properties(${gtk_target} PROPERTIES INTERFACE_COMPILE_OPTIONS "${options}")
  endforeach()
endfunction()

function(_tolvy_target_name out dir)
  string(REPLACE "/" "_" name "${dir}")
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# tolvy_package([DEPS libs...] [TEST_DEPS libs...] [TEST_LABELS labels...] [TEST_MAIN target]
#               [EXCLUDE files...])  EXCLUDE keeps sources such as a program's main out of the library.
function(tolvy_package)
  cmake_parse_arguments(ARG "" "TEST_MAIN" "DEPS;TEST_DEPS;TEST_LABELS;EXTRA_SOURCES;EXCLUDE" ${ARGN})
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  _tolvy_target_name(target "${rel}")
  string(REPLACE "/" "::" alias "${rel}")

  # A package's rooms are its sub-folders that are not packages of their own (no CMakeLists.txt).
  set(dirs "${CMAKE_CURRENT_SOURCE_DIR}")
  file(GLOB children LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/*")
  foreach(child ${children})
    if(IS_DIRECTORY "${child}" AND NOT EXISTS "${child}/CMakeLists.txt")
      list(APPEND dirs "${child}")
    endif()
  endforeach()
  set(sources "")
  set(tests "")
  set(fuzzers "")
  foreach(dir ${dirs})
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND sources ${found})
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*_test.cpp")
    list(APPEND tests ${found})
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*_fuzz.cpp")
    list(APPEND fuzzers ${found})
  endforeach()
  list(REMOVE_ITEM sources ${tests} ${fuzzers} "")
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
  endforeach()
  list(APPEND sources ${ARG_EXTRA_SOURCES})

  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC
      "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>" "$<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} fmt::fmt nlohmann_json::nlohmann_json Threads::Threads)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE
      "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>" "$<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} fmt::fmt nlohmann_json::nlohmann_json Threads::Threads)
  endif()
  if(sources)
    tolvy_compile_options(${target})
    tolvy_use_pch(${target})
  endif()
  add_library(${alias} ALIAS ${target})

  if(tests AND TOLVY_ONLY_TESTS AND NOT "${target}_test" IN_LIST TOLVY_ONLY_TESTS)
    set(tests "")
  endif()
  if(NOT BUILD_TESTING)
    set(tests "")
  endif()
  if(tests)
    set(main GTest::gtest_main)
    if(ARG_TEST_MAIN)
      set(main ${ARG_TEST_MAIN})
    endif()
    add_executable(${target}_test ${tests})
    target_link_libraries(${target}_test PRIVATE ${target} ${ARG_TEST_DEPS} ${main} GTest::gtest GTest::gmock)
    tolvy_compile_options(${target}_test)
    tolvy_use_pch(${target}_test)
    # Tests run on the toolkit's headless face, deterministic and without a display; those labelled
    # "engine" run on its GTK face, where a real page engine runs the pages (they need a display).
    # Each test carries one label ("unit" or "engine"): the discovered tests' properties are passed on as a
    # flat list, so a list value would swallow the properties after it.
    set(fixture "")
    if("engine" IN_LIST ARG_TEST_LABELS)
      set(label engine)
      set(face gtk)
      # The display ctest starts when it has none (tests/CMakeLists.txt).
      set(fixture FIXTURES_REQUIRED engine_display)
      if("address" IN_LIST TOLVY_SANITIZE)
        target_sources(${target}_test PRIVATE "${PROJECT_SOURCE_DIR}/cmake/engine_leak_suppressions.cpp")
      endif()
    else()
      set(label unit)
      set(face headless)
    endif()
    gtest_discover_tests(${target}_test
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 120 ENVIRONMENT "TOLVY_TOOLKIT=${face}" LABELS ${label} ${fixture})
  endif()

  if(fuzzers AND TOLVY_FUZZ)
    foreach(f ${fuzzers})
      get_filename_component(fname "${f}" NAME_WE)
      add_executable(${fname} "${f}")
      target_link_libraries(${fname} PRIVATE ${target} ${ARG_TEST_DEPS})
      target_compile_options(${fname} PRIVATE -fsanitize=fuzzer)
      target_link_options(${fname} PRIVATE -fsanitize=fuzzer)
    endforeach()
  endif()
  set(TOLVY_LAST_TARGET ${target} PARENT_SCOPE)
endfunction()
