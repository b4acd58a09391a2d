# Shared build helpers: warnings, precompiled headers and test registration.
include(GoogleTest)

set(BEACON_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)

# Precompiled headers of the Qt and standard headers nearly every file includes.
set(BEACON_PCH_HEADERS
  <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray> <QtCore/QList>
  <QtCore/QDateTime> <QtCore/QFile> <QtCore/QDir> <QtCore/QHash> <QtCore/QMap>
  <memory> <vector> <string> <functional> <stdexcept> <optional> <algorithm>)

# One precompiled header for every library and one for every test program, each made once: a
# header per target cost about 20 seconds of compiling and 160 MB of disk each. A header is used
# only by targets compiled with its flags, so the libraries' is made by a library (position-
# independent code) and the tests' by a program (position-independent executable).
set(_pch_anchor ${CMAKE_BINARY_DIR}/pch_anchor.cpp)
if(NOT EXISTS ${_pch_anchor})
  file(WRITE ${_pch_anchor} "// The target that owns a shared precompiled header.\nint main() { return 0; }\n")
endif()
add_library(beacon_pch_library STATIC ${_pch_anchor})
target_compile_options(beacon_pch_library PRIVATE ${BEACON_WARNINGS})
target_link_libraries(beacon_pch_library PRIVATE Qt6::Core)
target_precompile_headers(beacon_pch_library PRIVATE ${BEACON_PCH_HEADERS})
add_executable(beacon_pch_test ${_pch_anchor})
target_compile_options(beacon_pch_test PRIVATE ${BEACON_WARNINGS})
target_link_libraries(beacon_pch_test PRIVATE GTest::gtest Qt6::Core)
target_precompile_headers(beacon_pch_test PRIVATE ${BEACON_PCH_HEADERS} <gtest/gtest.h>)

# beacon_library(name [STATIC] SOURCES ... LIBS ...): a library with the project's warnings and PCH.
function(beacon_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PUBLIC_INCLUDE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${BEACON_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  if(ARG_PUBLIC_INCLUDE)
    target_include_directories(${name} PUBLIC ${ARG_PUBLIC_INCLUDE})
  else()
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  target_precompile_headers(${name} REUSE_FROM beacon_pch_library)
endfunction()

# beacon_test(name SOURCES ... LIBS ... [ENV VAR=VALUE ...] [OWN_MAIN]): one GoogleTest program
# whose cases ctest lists one by one. The shared test main (platform/testmain) is compiled into
# each program with that program's environment: QT_QPA_PLATFORM=offscreen, BEACON_TEST_TMP (a
# scratch folder in the build tree), BEACON_TEST_DATA (the tests' data folder) and the ENV
# entries. The main sets them before anything runs; a variable already set from outside wins.
# (ctest's ENVIRONMENT property cannot carry more than one variable through test discovery.)
set(BEACON_TESTMAIN_SOURCE ${CMAKE_CURRENT_LIST_DIR}/../platform/testmain/testmain.cpp)
function(beacon_test name)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${BEACON_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Qt6::Widgets)
  if(NOT ARG_OWN_MAIN)
    set(_env "QT_QPA_PLATFORM=offscreen" "BEACON_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp"
             "BEACON_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data" ${ARG_ENV})
    list(JOIN _env "\\n" _envtext)
    target_sources(${name} PRIVATE ${BEACON_TESTMAIN_SOURCE})
    set_source_files_properties(${BEACON_TESTMAIN_SOURCE} TARGET_DIRECTORY ${name}
      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    target_compile_definitions(${name} PRIVATE "BEACON_TEST_ENV=\"${_envtext}\"")
  endif()
  target_precompile_headers(${name} REUSE_FROM beacon_pch_test)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT 600)
endfunction()
