# The camera libraries (netcamkit, quor_genicam): how code binds them at link time.
#
#   qt_camera_library(<target> DEFINITION <module-definition file>)
#
# places the shared library <target> into the runtime tree's bin/ and makes QuorTalvek::<target>,
# the target that code links to call it (its public headers come along).
#
# Linux: QuorTalvek::<target> links the shared library and gives the linking binary the run
# paths $ORIGIN/../bin (the adapter in lib/) and $ORIGIN (a program in bin/), so that it finds the
# library from its own place without LD_LIBRARY_PATH.
# Windows: the DLL exports its functions under the ordinals of the module-definition file alone
# (NONAME), and QuorTalvek::<target> links an import library that dlltool makes from the same
# file, so every call is bound by ordinal. qt_add_ordinal_import_check() adds the test that shows
# it in the binaries.
if(WIN32)
  find_program(QT_DLLTOOL NAMES ${QT_MINGW_TRIPLET}-dlltool dlltool REQUIRED)
  find_program(QT_OBJDUMP NAMES ${QT_MINGW_TRIPLET}-objdump objdump REQUIRED)
endif()

function(qt_camera_library target)
  cmake_parse_arguments(ARG "" "DEFINITION" "" ${ARGN})
  if(NOT ARG_DEFINITION)
    message(FATAL_ERROR "qt_camera_library(${target}): DEFINITION is needed")
  endif()
  qt_runtime_library(${target})
  # Only the C functions are exported: boost marks some of its symbols visible, and two libraries
  # that export the same ones break the one-definition rule in a process that loads both.
  set_target_properties(${target} PROPERTIES C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
  if(NOT WIN32)
    target_link_options(${target} PRIVATE "LINKER:--exclude-libs,ALL")
  endif()
  add_library(${target}-link INTERFACE)
  target_include_directories(${target}-link INTERFACE $<TARGET_PROPERTY:${target},INTERFACE_INCLUDE_DIRECTORIES>)
  if(WIN32)
    target_sources(${target} PRIVATE "${ARG_DEFINITION}")
    set_target_properties(${target} PROPERTIES QT_MODULE_DEFINITION "${ARG_DEFINITION}")
    set(import "${CMAKE_CURRENT_BINARY_DIR}/lib${target}-ordinals.a")
    add_custom_command(OUTPUT "${import}"
      COMMAND ${QT_DLLTOOL} --input-def "${ARG_DEFINITION}" --dllname ${target}.dll --output-lib "${import}"
      DEPENDS "${ARG_DEFINITION}"
      COMMENT "Import library of ${target}.dll by ordinal"
      VERBATIM)
    add_custom_target(${target}-import DEPENDS "${import}")
    # A program that links the import library needs the DLL beside it to run.
    add_dependencies(${target}-import ${target})
    add_dependencies(${target}-link ${target}-import)
    target_link_libraries(${target}-link INTERFACE "${import}")
  else()
    target_link_libraries(${target}-link INTERFACE ${target})
    # Through a response file of the linker: CMake's escaping for the build tool and the shell
    # does not keep a "$" of a link option.
    set(runPath "${CMAKE_CURRENT_BINARY_DIR}/${target}-run-path.rsp")
    file(WRITE "${runPath}" "-rpath=$ORIGIN/../bin:$ORIGIN\n")
    target_link_options(${target}-link INTERFACE "LINKER:@${runPath}")
  endif()
  add_library(QuorTalvek::${target} ALIAS ${target}-link)
endfunction()

# qt_add_ordinal_import_check(<test name> <camera library target>...): a test that reads the
# import tables of every program and DLL of the runtime tree (bin/, bin/tests/, lib/) with
# objdump: each one that imports from a camera library imports by ordinal only, at least one
# binary imports from each, and each DLL exports its functions under their ordinals, without names.
function(qt_add_ordinal_import_check name)
  if(NOT WIN32)
    return()
  endif()
  set(definitions)
  foreach(library IN LISTS ARGN)
    list(APPEND definitions "$<TARGET_PROPERTY:${library},QT_MODULE_DEFINITION>")
  endforeach()
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND}
      -DOBJDUMP=${QT_OBJDUMP}
      "-DDIRECTORIES=${QT_RUNTIME_BIN_DIR};${QT_TEST_BIN_DIR};${QT_RUNTIME_LIB_DIR}"
      "-DLIBRARIES=${ARGN}"
      "-DDEFINITIONS=${definitions}"
      -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckOrdinalImports.cmake")
endfunction()
