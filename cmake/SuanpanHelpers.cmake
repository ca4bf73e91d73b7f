# One helper per kind of target, so flags, precompiled headers and test labels
# are set in one place.

set(SUANPAN_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

function(_suanpan_common target)
  target_compile_options(${target} PRIVATE ${SUANPAN_WARNINGS})
  target_compile_definitions(${target} PRIVATE QT_USE_QSTRINGBUILDER)
  if(SUANPAN_ASAN)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# One precompiled Qt header for the whole tree. Every target reuses the header
# built once for suanpan_pch instead of compiling its own copy: a per-target
# header costs about twenty seconds and a hundred megabytes each, which on two
# cores and a few dozen tests is most of a clean build.
function(_suanpan_pch_target)
  if(TARGET suanpan_pch)
    return()
  endif()
  set(_src ${PROJECT_BINARY_DIR}/suanpan_pch.cpp)
  if(NOT EXISTS ${_src})
    file(WRITE ${_src} "// translation unit that carries the shared precompiled header\n")
  endif()
  add_library(suanpan_pch STATIC ${_src})
  target_link_libraries(suanpan_pch PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql Qt6::PrintSupport)
  _suanpan_common(suanpan_pch)
  target_precompile_headers(suanpan_pch PRIVATE
    <QtCore/QtCore>
    <QtGui/QtGui>
    <QtWidgets/QtWidgets>
    <QtSql/QtSql>)
endfunction()

function(_suanpan_pch target)
  _suanpan_pch_target()
  # The same Qt modules (and so the same QT_*_LIB definitions) as the header was
  # built with, or GCC would refuse the header and parse everything again.
  target_link_libraries(${target} PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql Qt6::PrintSupport)
  target_precompile_headers(${target} REUSE_FROM suanpan_pch)
endfunction()

# suanpan_add_library(name SOURCES ... DEPS ... [PUBLIC_DEPS ...])
function(suanpan_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
  _suanpan_common(${name})
  _suanpan_pch(${name})
endfunction()

# suanpan_add_executable(name SOURCES ... DEPS ...)
function(suanpan_add_executable name)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  if(ARG_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  _suanpan_common(${name})
  _suanpan_pch(${name})
endfunction()

# Plain test: no widgets shown, runs offscreen anyway so QApplication works.
# suanpan_add_test(name SOURCES ... DEPS ... [LABELS ...] [TIMEOUT n])
function(suanpan_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  _suanpan_common(${name})
  _suanpan_pch(${name})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${ARG_LABELS}"
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8")
endfunction()

# GUI test: drives widgets with QTest, headless.
function(suanpan_add_gui_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  suanpan_add_test(${name} SOURCES ${ARG_SOURCES} DEPS Qt6::Widgets ${ARG_DEPS}
    LABELS gui ${ARG_LABELS} TIMEOUT ${ARG_TIMEOUT})
endfunction()

# Benchmark: built with everything else, run by hand or by scripts/bench.sh.
function(suanpan_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
  _suanpan_common(${name})
  _suanpan_pch(${name})
endfunction()

# suanpan_add_module(name SOURCES ... DEPS ... [PUBLIC_DEPS ...])
# A library of windows. Windows register themselves by name from static
# objects in their own units (FormRegistrar) that nothing else refers to, so
# whatever must offer every window (the program, the window tests) links
# these libraries whole; suanpan_link_modules does that from the list kept
# here. A module with no windows yet still gets its library, so the program
# and the tests do not change when its first window arrives.
function(suanpan_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  set(_sources ${ARG_SOURCES})
  if(NOT _sources)
    set(_src ${PROJECT_BINARY_DIR}/module_${name}.cpp)
    if(NOT EXISTS ${_src})
      file(WRITE ${_src} "// the module has no windows yet\n")
    endif()
    set(_sources ${_src})
  endif()
  suanpan_add_library(${name} SOURCES ${_sources} DEPS ${ARG_DEPS} PUBLIC_DEPS ${ARG_PUBLIC_DEPS})
  set_property(GLOBAL APPEND PROPERTY SUANPAN_MODULES ${name})
endfunction()

# Every module library, in the order they were added (lower layers first).
function(suanpan_modules out)
  get_property(_mods GLOBAL PROPERTY SUANPAN_MODULES)
  set(${out} ${_mods} PARENT_SCOPE)
endfunction()

# The targets `lib` brings along through its link interface, however deep.
function(_suanpan_reached lib out)
  set(_seen ${${out}})
  get_target_property(_links ${lib} INTERFACE_LINK_LIBRARIES)
  if(NOT _links)
    return()
  endif()
  foreach(_l ${_links})
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _l "${_l}")
    if(TARGET ${_l} AND NOT _l IN_LIST _seen)
      list(APPEND _seen ${_l})
      set(${out} ${_seen})
      _suanpan_reached(${_l} ${out})
      set(_seen ${${out}})
    endif()
  endforeach()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

# Links every module into `target`, each one whole. Only the modules no other
# module brings along are named: the linker would take a library named here
# and reached again through another's interface whole twice (duplicate
# symbols); the override keeps the reached ones whole as well.
function(suanpan_link_modules target)
  suanpan_modules(_mods)
  set(_reached)
  foreach(_m ${_mods})
    _suanpan_reached(${_m} _reached)
  endforeach()
  foreach(_m ${_mods})
    if(NOT _m IN_LIST _reached)
      target_link_libraries(${target} PRIVATE ${_m})
    endif()
    set_target_properties(${target} PROPERTIES LINK_LIBRARY_OVERRIDE_${_m} WHOLE_ARCHIVE)
  endforeach()
endfunction()
