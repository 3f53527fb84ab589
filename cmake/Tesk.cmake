# Shared build helpers: compiler cache, precompiled Qt headers, library and test targets.

find_program(TESK_CCACHE ccache)
if(TESK_CCACHE)
  # pch_defines/time_macros let ccache cache translation units built with a precompiled header;
  # the base directory makes paths relative, so a fresh clone elsewhere (as CI makes) hits too.
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=15G
      ${TESK_CCACHE})
endif()

set(TESK_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray>
  <QtCore/QList> <QtCore/QMap> <QtCore/QHash> <QtCore/QVariant> <QtCore/QDateTime>
  <QtCore/QFile> <QtCore/QDir> <QtCore/QMutex> <QtCore/QRegularExpression>
  <QtCore/QDebug>)

# tesk_library(<target> [LIBS ...]): one static library from every .cpp of the current folder.
function(tesk_library target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
                                      ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
                                    ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    add_library(${target} STATIC ${all})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_LIBS})
    target_precompile_headers(${target} PRIVATE ${TESK_PCH_HEADERS})
  else()
    # A folder whose code is not written yet still gives its target, so callers link it.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# tesk_tests(<folder> LIBS ... [EXTRA ...]): one Qt Test executable per tst_*.cpp of the
# current folder, registered with CTest under the folder's label. All executables of a
# folder share one precompiled header since they are built with the same flags.
function(tesk_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS;EXTRA" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  list(SORT tests)
  set(first "")
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    set(target ${folder}_${name})
    add_executable(${target} ${src} ${ARG_EXTRA})
    target_link_libraries(${target} PRIVATE tesk_testsupport ${ARG_LIBS} Qt6::Test)
    if(first STREQUAL "")
      target_precompile_headers(${target} PRIVATE ${TESK_PCH_HEADERS} <QtTest/QtTest>)
      set(first ${target})
    else()
      target_precompile_headers(${target} REUSE_FROM ${first})
    endif()
    add_test(NAME ${folder}/${name} COMMAND ${target})
    set_tests_properties(${folder}/${name} PROPERTIES
      LABELS ${folder}
      TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TESK_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endforeach()
endfunction()
