# Installing Tolvy as a CMake package: find_package(Tolvy 0.1) gives Tolvy::tolvy (the libraries, their
# headers, C++20 and the system libraries they use) and tolvy_embed_tree; the optional component "testing"
# gives Tolvy::testing, the toolkit's Driver that plays the user and the system in an application's tests.
#
# What goes in is worked out from the tree when configuring, so that new packages and new includes follow:
# the headers are the public ones and every header of the tree they include; the libraries are every
# library Tolvy::tolvy links; the dependencies the package's config file looks up again are every imported
# target among those links.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TOLVY_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Tolvy")
# The toolkit's stand-ins for the system's programs, run by the product at run time.
set(TOLVY_INSTALL_LIBEXECDIR "${CMAKE_INSTALL_LIBEXECDIR}/tolvy")
# The Driver's headers sit in a root of their own, searched only by targets that link Tolvy::testing.
set(TOLVY_INSTALL_TESTING_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/tolvy-testing")

# The headers an application includes: those of the public packages, the embedded-tree accessor, the
# logger it may hand to the options, the exit path and the file server that serves an embedded front end.
function(_tolvy_public_headers out)
  set(found "")
  foreach(dir tolvy/application tolvy/events tolvy/errs tolvy/updater tolvy/base/slog)
    file(GLOB_RECURSE headers RELATIVE "${PROJECT_SOURCE_DIR}"
         "${PROJECT_SOURCE_DIR}/${dir}/*.hpp" "${PROJECT_SOURCE_DIR}/${dir}/*.inc")
    list(APPEND found ${headers})
  endforeach()
  list(APPEND found tolvy/base/embed.hpp tolvy/base/exit.hpp tolvy/internal/assetserver/fileserver.hpp)
  # Test-only code: the updater's test support and test fixtures.
  list(FILTER found EXCLUDE REGEX "(^|/)testing/|_test\\.(hpp|inc)$")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Every header of the tree that the given headers include, directly or not, the given ones included.
# Includes are written from the repository root ("tolvy/base/error.hpp").
function(_tolvy_header_closure out)
  set(queue ${ARGN})
  set(seen "")
  while(queue)
    list(POP_FRONT queue header)
    if(header IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${header}")
    file(STRINGS "${PROJECT_SOURCE_DIR}/${header}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
      if(EXISTS "${PROJECT_SOURCE_DIR}/${included}")
        list(APPEND queue "${included}")
      else()
        message(WARNING "${header} includes \"${included}\", which is not a file of the tree: it is not installed")
      endif()
    endforeach()
  endwhile()
  list(SORT seen)
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

function(_tolvy_install_headers destination component)
  foreach(header ${ARGN})
    get_filename_component(dir "${header}" DIRECTORY)
    install(FILES "${PROJECT_SOURCE_DIR}/${header}" DESTINATION "${destination}/${dir}" COMPONENT ${component})
  endforeach()
endfunction()

# The targets of the tree that target links, itself included (out_targets), and the imported targets among
# those links (out_imported). A static library's own links count: they are linked into the application.
function(_tolvy_link_closure out_targets out_imported)
  set(queue ${ARGN})
  set(targets "")
  set(imported "")
  while(queue)
    list(POP_FRONT queue item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(NOT TARGET "${item}")
      # An imported target that a package folder found for itself is not visible here; its name says what
      # it is. Anything else is a library file or a linker flag.
      if(item MATCHES "::" AND NOT item IN_LIST imported)
        list(APPEND imported "${item}")
      endif()
      continue()
    endif()
    get_target_property(aliased "${item}" ALIASED_TARGET)
    if(aliased)
      set(item "${aliased}")
    endif()
    if(item IN_LIST targets OR item IN_LIST imported)
      continue()
    endif()
    get_target_property(is_imported "${item}" IMPORTED)
    if(is_imported)
      list(APPEND imported "${item}")
      continue()
    endif()
    list(APPEND targets "${item}")
    get_target_property(links "${item}" INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND queue ${links})
    endif()
    get_target_property(type "${item}" TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links "${item}" LINK_LIBRARIES)
      if(links)
        list(APPEND queue ${links})
      endif()
    endif()
  endwhile()
  set(${out_targets} "${targets}" PARENT_SCOPE)
  set(${out_imported} "${imported}" PARENT_SCOPE)
endfunction()

# The config file's look-ups of the imported targets: a pkg-config module again with the arguments the
# tree used, any other "Pkg::target" through find_dependency(Pkg).
function(_tolvy_dependency_lookups out)
  set(text "")
  set(packages "")
  foreach(target ${ARGN})
    if(NOT target MATCHES "^([A-Za-z0-9_]+)::(.+)$")
      message(FATAL_ERROR "Tolvy links the imported target ${target}; its package is unknown")
    endif()
    set(package "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(package STREQUAL "PkgConfig")
      if(NOT DEFINED "CACHE{__pkg_config_arguments_${name}}")
        message(FATAL_ERROR "Tolvy links ${target}, but its pkg_check_modules arguments are not known")
      endif()
      set(args "$CACHE{__pkg_config_arguments_${name}}")
      list(JOIN args " " args)
      string(APPEND text "if(NOT TARGET ${target})\n  pkg_check_modules(${name} ${args})\nendif()\n")
    elseif(NOT package IN_LIST packages)
      list(APPEND packages "${package}")
    endif()
  endforeach()
  set(finds "")
  foreach(package ${packages})
    string(APPEND finds "find_dependency(${package})\n")
  endforeach()
  set(${out} "${finds}find_dependency(PkgConfig)\n${text}" PARENT_SCOPE)
endfunction()

function(tolvy_install)
  # The one target an application links.
  add_library(tolvy INTERFACE)
  target_link_libraries(tolvy INTERFACE tolvy_application tolvy_events tolvy_errs tolvy_updater)
  target_compile_features(tolvy INTERFACE cxx_std_20)
  add_library(Tolvy::tolvy ALIAS tolvy)

  _tolvy_link_closure(libraries imported tolvy)
  foreach(library ${libraries})
    string(REGEX REPLACE "^tolvy_" "" name "${library}")
    set_target_properties(${library} PROPERTIES EXPORT_NAME "${name}")
  endforeach()
  install(TARGETS ${libraries} EXPORT TolvyTargets
          ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT tolvy
          INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
  install(EXPORT TolvyTargets NAMESPACE Tolvy:: DESTINATION "${TOLVY_INSTALL_CMAKEDIR}" COMPONENT tolvy)

  _tolvy_public_headers(public)
  _tolvy_header_closure(headers ${public})
  _tolvy_install_headers("${CMAKE_INSTALL_INCLUDEDIR}" tolvy ${headers})

  # The page runtime as pages load it, for front ends that bundle or inspect it.
  install(FILES "${PROJECT_SOURCE_DIR}/runtime/dist/runtime.js"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/tolvy/runtime" COMPONENT tolvy)
  # Every program of the toolkit's bin folder.
  get_property(programs DIRECTORY "${PROJECT_SOURCE_DIR}/tolvy/toolkit/bin" PROPERTY BUILDSYSTEM_TARGETS)
  install(TARGETS ${programs} RUNTIME DESTINATION "${TOLVY_INSTALL_LIBEXECDIR}" COMPONENT tolvy)

  # The testing component: the Driver, a library of its own that release applications never link, and its
  # headers.
  set_target_properties(tolvy_toolkit_driver PROPERTIES EXPORT_NAME toolkit_driver)
  add_library(tolvy_testing INTERFACE)
  target_link_libraries(tolvy_testing INTERFACE tolvy tolvy_toolkit_driver)
  target_include_directories(tolvy_testing INTERFACE
    "$<INSTALL_INTERFACE:${TOLVY_INSTALL_TESTING_INCLUDEDIR}>")
  set_target_properties(tolvy_testing PROPERTIES EXPORT_NAME testing)
  add_library(Tolvy::testing ALIAS tolvy_testing)
  _tolvy_header_closure(testing_headers tolvy/toolkit/driver/driver.hpp)
  list(REMOVE_ITEM testing_headers ${headers})
  _tolvy_install_headers("${TOLVY_INSTALL_TESTING_INCLUDEDIR}" tolvy_testing ${testing_headers})
  install(TARGETS tolvy_toolkit_driver tolvy_testing EXPORT TolvyTestingTargets
          ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT tolvy_testing)
  install(EXPORT TolvyTestingTargets NAMESPACE Tolvy:: DESTINATION "${TOLVY_INSTALL_CMAKEDIR}"
          COMPONENT tolvy_testing)

  _tolvy_dependency_lookups(TOLVY_DEPENDENCY_LOOKUPS ${imported})
  configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/TolvyConfig.cmake.in"
    "${PROJECT_BINARY_DIR}/package/TolvyConfig.cmake"
    INSTALL_DESTINATION "${TOLVY_INSTALL_CMAKEDIR}")
  # Before 1.0 a minor version may change the interface.
  write_basic_package_version_file("${PROJECT_BINARY_DIR}/package/TolvyConfigVersion.cmake"
    COMPATIBILITY SameMinorVersion)
  install(FILES "${PROJECT_BINARY_DIR}/package/TolvyConfig.cmake"
                "${PROJECT_BINARY_DIR}/package/TolvyConfigVersion.cmake"
                "${PROJECT_SOURCE_DIR}/cmake/Embed.cmake"
          DESTINATION "${TOLVY_INSTALL_CMAKEDIR}" COMPONENT tolvy)
endfunction()
