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
