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
target_link_libraries(beacon_pch_test PRIVATE GTest::gtest Qt6::Core)
target_precompile_headers(beacon_pch_test PRIVATE ${BEACON_PCH_HEADERS} <gtest/gtest.h>)
# The test programs' own flags; their shared precompiled header is made with the same ones.
set(BEACON_TEST_OPTIONS ${BEACON_WARNINGS})
if(NOT BEACON_OPTIMIZE_TESTS)
  list(APPEND BEACON_TEST_OPTIONS -O0)
endif()
target_compile_options(beacon_pch_test PRIVATE ${BEACON_TEST_OPTIONS})

# Most targets give moc nothing, yet automoc scans each and compiles a generated, empty
# mocs_compilation.cpp with the shared precompiled header (150 MB to load): with 180 targets, a
# sixth of a cold build on two cores. A target whose sources and their headers of the same name
# (the files automoc reads) name no Qt meta-object macro is built without it.
function(beacon_automoc_where_needed name)
  get_target_property(_sources ${name} SOURCES)
  get_target_property(_source_dir ${name} SOURCE_DIR)
  foreach(_source IN LISTS _sources)
    if(_source MATCHES "^\\$<")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${_source})
      set(_source ${_source_dir}/${_source})
    endif()
    get_filename_component(_dir ${_source} DIRECTORY)
    get_filename_component(_base ${_source} NAME_WLE)
    foreach(_file ${_source} ${_dir}/${_base}.h ${_dir}/${_base}_p.h)
      if(EXISTS ${_file})
        file(STRINGS ${_file} _macros REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA" LIMIT_COUNT 1)
        if(_macros)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
endfunction()

# The check above, deferred to the end of the folder, whose file may still add sources to the
# target (the name is put in now: a deferred call reads its variables when it runs).
function(beacon_automoc_when_the_folder_ends name)
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_CURRENT_SOURCE_DIR}]] CALL beacon_automoc_where_needed [[${name}]])")
endfunction()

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
  beacon_automoc_when_the_folder_ends(${name})
endfunction()

# beacon_test(name SOURCES ... LIBS ... [ENV VAR=VALUE ...] [SANITIZER_ENV VAR=OPTIONS]
#             [RESOURCE_LOCK name] [TIMEOUT seconds] [OWN_MAIN] [WEB_ENGINE]): one GoogleTest program whose cases ctest lists one by one. The shared test main
# (platform/testmain) is compiled once; each program links it with a generated source that holds
# that program's environment: QT_QPA_PLATFORM=offscreen, BEACON_TEST_TMP (a scratch folder in the
# build tree), BEACON_TEST_DATA (the tests' data folder) and the ENV entries. The main sets them
# before anything runs; a variable already set from outside wins. (ctest's ENVIRONMENT property
# cannot carry more than one variable through test discovery.) Compiling the main into every
# program, with its environment as a definition, cost about ten seconds a program: a quarter of an
# hour of a cold build on two cores.
# SANITIZER_ENV appends options to one sanitizer variable (ASAN_OPTIONS, LSAN_OPTIONS) for this
# program's cases in the sanitizer run only (BEACON_SANITIZE): the sanitizers read their options
# when the process starts, before any main, so ctest has to set them. RESOURCE_LOCK keeps ctest
# from running this program's cases at the same time as other cases that name the same lock.
# WEB_ENGINE is for programs that run the web engine: its sandbox cannot start as root (where CI
# runs; the pages are our own), each engine starts processes and threads of its own so such
# programs take the lock "webengine" (a handful at once on a busy machine held pages up for
# minutes), and they carry the engine's sanitizer defaults (shell/gps/testing/webenginesanitizer.cpp).
# TIMEOUT is each case's limit (600 s unless given): at least three times what the program's
# longest case takes on two cores of a busy machine (docs/testing.md), so only a hang reaches it.
add_library(beacon_testmain OBJECT ${CMAKE_CURRENT_LIST_DIR}/../platform/testmain/testmain.cpp)
target_compile_options(beacon_testmain PRIVATE ${BEACON_TEST_OPTIONS})
target_link_libraries(beacon_testmain PRIVATE GTest::gtest Qt6::Widgets)
target_precompile_headers(beacon_testmain REUSE_FROM beacon_pch_test)
function(beacon_test name)
  cmake_parse_arguments(ARG "OWN_MAIN;WEB_ENGINE" "SANITIZER_ENV;RESOURCE_LOCK;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  if(ARG_WEB_ENGINE)
    list(APPEND ARG_ENV QTWEBENGINE_DISABLE_SANDBOX=1)
    list(APPEND ARG_LIBS beacon_webengine_sanitizer)
    set(ARG_RESOURCE_LOCK webengine)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${BEACON_TEST_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Qt6::Widgets)
  if(NOT ARG_OWN_MAIN)
    set(_env "QT_QPA_PLATFORM=offscreen" "BEACON_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp"
             "BEACON_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data" ${ARG_ENV})
    # A C++ string literal of the entries: backslashes and quotes of a value escaped.
    string(REPLACE "\\" "\\\\" _envtext "${_env}")
    string(REPLACE "\"" "\\\"" _envtext "${_envtext}")
    list(JOIN _envtext "\\n" _envtext)
    set(_envsource ${CMAKE_CURRENT_BINARY_DIR}/${name}_testenvironment.cpp)
    # Generated (an entry may name a program by a generator expression); the file is rewritten
    # only when its text changes, so a new configure compiles nothing again.
    file(GENERATE OUTPUT ${_envsource} CONTENT
      "// Generated by beacon_test(): the environment of ${name}.\nextern const char kBeaconTestEnvironment[];\nconst char kBeaconTestEnvironment[] = \"${_envtext}\";\n")
    target_sources(${name} PRIVATE ${_envsource} $<TARGET_OBJECTS:beacon_testmain>)
    set_source_files_properties(${_envsource} TARGET_DIRECTORY ${name}
      PROPERTIES SKIP_PRECOMPILE_HEADERS ON GENERATED ON)
  endif()
  target_precompile_headers(${name} REUSE_FROM beacon_pch_test)
  # A test program's sources compile as one unit: each unit pays for loading the precompiled
  # header and parsing the layers' headers, which is most of a test source's compile time.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  beacon_automoc_when_the_folder_ends(${name})
  set(_properties TIMEOUT ${ARG_TIMEOUT})
  if(ARG_RESOURCE_LOCK)
    list(APPEND _properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  if(BEACON_SANITIZE AND ARG_SANITIZER_ENV)
    # Appended after the options the run set (the sanitizers separate options by ':').
    if(NOT ARG_SANITIZER_ENV MATCHES "^([A-Z_]+)=(.+)$")
      message(FATAL_ERROR "beacon_test(${name}): SANITIZER_ENV '${ARG_SANITIZER_ENV}' is not VAR=OPTIONS")
    endif()
    list(APPEND _properties ENVIRONMENT_MODIFICATION "${CMAKE_MATCH_1}=string_append::${CMAKE_MATCH_2}")
  endif()
  # The listing runs when ctest starts, one program after the other: on a busy machine a program
  # that links the web engine took seconds to list itself, so the limit only catches a hang.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 300
    PROPERTIES ${_properties})
endfunction()

# beacon_scenes(NAME lib FUNCTION RegisterXxxScenes SOURCES ... LIBS ... [PART part] [WEB_ENGINE]): the
# scenes a part of the program offers to the scenes program (shell/scenes): a library of its own
# whose function adds them to the registry. The scenes program calls every such function, in the
# order of the calls. Each part's scenes are rendered by a test of their own, scenes_<part>, so
# ctest renders the parts side by side. The part is the module for a folder under modules/ and the
# top folder (shell, calendar, updater, connmgr ...) otherwise; PART names another. WEB_ENGINE is
# for scenes that run the web engine: their part's test takes the lock "webengine" (see
# beacon_test).
function(beacon_scenes)
  cmake_parse_arguments(ARG "WEB_ENGINE" "NAME;FUNCTION;PART" "SOURCES;LIBS" ${ARGN})
  add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
  target_compile_options(${ARG_NAME} PRIVATE ${BEACON_WARNINGS})
  target_link_libraries(${ARG_NAME} PUBLIC beacon_scenes_registry ${ARG_LIBS})
  if(NOT ARG_PART)
    file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    if(_folder MATCHES "^modules/([^/]+)")
      set(ARG_PART ${CMAKE_MATCH_1})
    elseif(_folder MATCHES "^([^/]+)")
      set(ARG_PART ${CMAKE_MATCH_1})
    else()
      message(FATAL_ERROR "beacon_scenes(${ARG_NAME}): no part for the folder '${_folder}': name one with PART")
    endif()
  endif()
  if(NOT ARG_PART MATCHES "^[a-z0-9_-]+$")
    message(FATAL_ERROR "beacon_scenes(${ARG_NAME}): the part '${ARG_PART}' is not lower case letters, digits, '_' and '-'")
  endif()
  set_property(GLOBAL APPEND PROPERTY BEACON_SCENE_LIBRARIES ${ARG_NAME})
  set_property(GLOBAL APPEND PROPERTY BEACON_SCENE_FUNCTIONS ${ARG_FUNCTION})
  set_property(GLOBAL APPEND PROPERTY BEACON_SCENE_FUNCTION_PARTS ${ARG_PART})
  if(ARG_WEB_ENGINE)
    set_property(GLOBAL APPEND PROPERTY BEACON_SCENE_WEB_ENGINE_PARTS ${ARG_PART})
  endif()
endfunction()

# Called once the whole tree is read (shell/scenes defers it): writes the source that calls every
# registered scene function, each under its part, links their libraries into the scenes program
# and adds a test per part that renders the part's scenes into <build>/scenes.
function(beacon_finish_scenes)
  get_property(_libs GLOBAL PROPERTY BEACON_SCENE_LIBRARIES)
  get_property(_functions GLOBAL PROPERTY BEACON_SCENE_FUNCTIONS)
  get_property(_function_parts GLOBAL PROPERTY BEACON_SCENE_FUNCTION_PARTS)
  get_property(_web_engine_parts GLOBAL PROPERTY BEACON_SCENE_WEB_ENGINE_PARTS)
  set(_declarations "")
  set(_calls "")
  set(_parts "")
  foreach(_function _part IN ZIP_LISTS _functions _function_parts)
    string(APPEND _declarations "void ${_function}(SceneRegistry& registry);\n")
    string(APPEND _calls "    registry.SetPart(QStringLiteral(\"${_part}\"));\n    ${_function}(registry);\n")
    list(APPEND _parts ${_part})
  endforeach()
  # Quoted throughout: the semicolons of the source must not become list separators.
  set(_source "// Generated by cmake/Beacon.cmake from the beacon_scenes() calls of the tree.\n")
  string(APPEND _source "#include \"shell/scenes/scenes.h\"\n\nnamespace beacon {\n\n${_declarations}\n")
  string(APPEND _source "void RegisterAllScenes(SceneRegistry& registry)\n{\n${_calls}}\n\n} // namespace beacon\n")
  get_property(_generated GLOBAL PROPERTY BEACON_SCENES_SOURCE)
  file(WRITE ${_generated}.new "${_source}")
  configure_file(${_generated}.new ${_generated} COPYONLY)
  target_link_libraries(beacon_scenes PRIVATE ${_libs})

  list(REMOVE_DUPLICATES _parts)
  foreach(_part IN LISTS _parts)
    add_test(NAME scenes_${_part} COMMAND beacon_scenes --part ${_part} ${CMAKE_BINARY_DIR}/scenes)
    # The longest part (invoices, every scene on a database of its own) took 256 s on two cores
    # of a machine loaded beyond its cores.
    set(_properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 900 LABELS scenes)
    if(_part IN_LIST _web_engine_parts)
      list(APPEND _properties RESOURCE_LOCK webengine)
    endif()
    set_tests_properties(scenes_${_part} PROPERTIES ${_properties})
  endforeach()
endfunction()
