# Shared build helpers: compiler cache, linker, moc, precompiled Qt headers, library and test targets.
# scripts/build-times shows where a build's time went.

find_program(TESK_CCACHE ccache)
if(TESK_CCACHE)
  # pch_defines/time_macros let ccache cache translation units built with a precompiled header;
  # the base directory makes paths relative, so a fresh clone elsewhere (as CI makes) hits too.
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=15G
      ${TESK_CCACHE})
endif()

# Each function in a section of its own, so the client's link can put the code of its start-up
# path together (tesk_link_program_packed).
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-ffunction-sections>)

# Debian's GCC links with --as-needed, clang does not: its client named every library of its link
# line and loaded at start what only a module uses (the web module, charts, PDF, QML).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_link_options(LINKER:--as-needed)
endif()

# Every test links all libraries; mold links one in a fraction of the time GNU ld takes.
find_program(TESK_MOLD mold)
if(TESK_MOLD)
  add_link_options(-fuse-ld=mold)
  # mold 1.10 can start the RELRO segment at a thread-local section below the writable pages;
  # the loader then refuses the program ("cannot apply additional memory protection").
  add_link_options(-Wl,-z,separate-loadable-segments)
endif()

# GNU ld packs the client's relative relocations (DT_RELR, glibc 2.36 and later) and puts start-up
# and cold code apart from the rest, so a started client maps about a megabyte less of its own
# file. mold 1.10's packed output is refused by the loader, so the client alone is linked this way;
# the tests keep mold. The program stays position independent: its own image is still placed at
# random. An older GNU ld only warns that it ignores the option; the check makes that a failure.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=bfd -Wl,--fatal-warnings -Wl,-z,pack-relative-relocs)
check_cxx_source_compiles("int main() { return 0; }" TESK_BFD_PACKS_RELOCATIONS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)

# tesk_link_program_packed(<program> [ORDER <list>]): links the program with GNU ld and packed
# relocations. ORDER names a file of function symbols, one a line (scripts/startup-order writes
# it): their code is placed first and together. A started client runs a few hundred functions
# spread over the whole program, and the kernel maps 64 KiB of the file around each page it
# touches: its own code in memory went from about 2 MiB to a third of one. A name that no longer
# exists is passed over, and a function missing from the list only stands where it stood before.
function(tesk_link_program_packed target)
  cmake_parse_arguments(ARG "" "ORDER" "" ${ARGN})
  if(NOT TESK_BFD_PACKS_RELOCATIONS)
    return()
  endif()
  if(ARG_ORDER)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_ORDER})
    file(STRINGS ${ARG_ORDER} names REGEX "^[A-Za-z0-9_.$]+$")
    set(script "SECTIONS\n{\n  .text.startpath : {\n")
    foreach(name ${names})
      # Constructors and destructors have their code under the base object's name.
      string(REGEX REPLACE "C1E" "C2E" base "${name}")
      string(REGEX REPLACE "D[01]E" "D2E" base "${base}")
      string(APPEND script "    *(.text.${name})\n")
      if(NOT base STREQUAL name)
        string(APPEND script "    *(.text.${base})\n")
      endif()
    endforeach()
    string(APPEND script "  }\n}\nINSERT BEFORE .text;\n")
    set(ld_script ${CMAKE_CURRENT_BINARY_DIR}/${target}-startup-order.ld)
    file(CONFIGURE OUTPUT ${ld_script} CONTENT "${script}")
    target_link_options(${target} PRIVATE "LINKER:-T,${ld_script}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ld_script})
  endif()
  get_target_property(options ${target} LINK_OPTIONS)
  if(options)
    list(REMOVE_ITEM options -fuse-ld=mold -Wl,-z,separate-loadable-segments)
    set_property(TARGET ${target} PROPERTY LINK_OPTIONS ${options})
  endif()
  target_link_options(${target} PRIVATE -fuse-ld=bfd "LINKER:-z,pack-relative-relocs")
endfunction()

# moc follows every #include it can resolve. Handed the compiler's own include directories (as
# AUTOMOC does), it preprocesses the C++ standard library for every header it reads: seconds per
# run, for output that is byte for byte the same without them. The wrapper drops those directories.
get_target_property(_tesk_moc Qt6::moc LOCATION)
set(_tesk_moc_skip "")
foreach(dir ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
  string(APPEND _tesk_moc_skip " -I${dir}")
endforeach()
set(TESK_MOC ${CMAKE_BINARY_DIR}/tesk-moc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tesk-moc.in ${TESK_MOC} @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
# A test program's moc reads only its own source, whose classes use no macro of the headers it
# includes: with the include directories, moc read every header of the client and of Qt the test
# includes, most of a second per test, for the same output. Nor do those headers make the test's
# moc run again when one changes.
set(TESK_TEST_MOC ${CMAKE_BINARY_DIR}/tesk-moc-tests)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tesk-moc-tests.in ${TESK_TEST_MOC} @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)

# Two precompiled headers for the whole build, each compiled once. A GCC precompiled header is
# over 100 MB and takes a second or two to load even into an empty file, so one per target (as
# before) cost more than it saved. GCC refuses one built with a macro the user defines otherwise,
# so each is built by a target linking only its Qt module (whose definitions every user has).
# Libraries get QtCore only unless they are widget code, so a widget-free file that uses a widget
# class still fails to compile. Tests get the QtWidgets basics too: a test that drives widgets
# compiles in half the time with them.
set(TESK_PCH_CORE
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray>
  <QtCore/QList> <QtCore/QMap> <QtCore/QHash> <QtCore/QVariant> <QtCore/QDateTime>
  <QtCore/QFile> <QtCore/QDir> <QtCore/QMutex> <QtCore/QRegularExpression>
  <QtCore/QDebug>)
set(TESK_PCH_WIDGETS ${TESK_PCH_CORE}
  <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QLineEdit> <QtWidgets/QLabel>
  <QtWidgets/QPushButton> <QtWidgets/QComboBox> <QtWidgets/QDialog> <QtWidgets/QMainWindow>
  <QtWidgets/QTableView> <QtWidgets/QHeaderView> <QtWidgets/QBoxLayout> <QtWidgets/QMenu>
  <QtGui/QKeyEvent> <QtGui/QPainter>)

# A header that cannot be used is a silent slowdown; make it an error that names the macro.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Werror=invalid-pch>)
# Without its build time in it, clang's header can be taken from the compiler cache (ccache needs
# that for every file that uses one).
add_compile_options("$<$<COMPILE_LANG_AND_ID:CXX,Clang>:SHELL:-Xclang -fno-pch-timestamp>")

function(_tesk_pch_owner target qt)
  set(src ${CMAKE_BINARY_DIR}/${target}.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "// Owner of the shared precompiled header.\n")
  add_library(${target} OBJECT ${src})
  target_link_libraries(${target} PRIVATE ${qt})
  target_precompile_headers(${target} PRIVATE ${ARGN})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()
_tesk_pch_owner(tesk_pch_core Qt6::Core ${TESK_PCH_CORE})
_tesk_pch_owner(tesk_pch_widgets Qt6::Widgets ${TESK_PCH_WIDGETS})
# Test programs are compiled without optimisation: optimising a test's own code took about a
# third of its compile, and the tests were most of a cold build. The client code a test runs
# stays optimised in its library; benchmarks keep the build's optimisation. A header made with
# -O2 is refused at -O0, so the tests have one of their own, with Qt Test in it: every test
# includes it, and parsing it took about a third of a small test's compile. Qt Test's headers
# look at QT_NETWORK_LIB, which every test has through its support library. TestRegistry.h comes
# after Qt Test: it makes QTEST_MAIN register the test with its folder's program.
set(TESK_TEST_FLAGS -O0)
_tesk_pch_owner(tesk_pch_tests Qt6::Widgets ${TESK_PCH_WIDGETS} <QtTest/QTest> <QtTest/QSignalSpy>
                ${CMAKE_SOURCE_DIR}/tests/support/TestRegistry.h)
target_link_libraries(tesk_pch_tests PRIVATE Qt6::Network Qt6::Test)
target_compile_options(tesk_pch_tests PRIVATE ${TESK_TEST_FLAGS})

# tesk_moc(<target>): moc through the wrapper above; for targets made without the functions below.
function(tesk_moc target)
  set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${TESK_MOC})
endfunction()

# tesk_program(<target>): precompiled headers and moc for a program of widget code (the client's
# and the updater's main, a test or benchmark program). Without the header the client's main alone
# took six seconds, most of them reading Qt; the object is the same.
function(tesk_program target)
  target_link_libraries(${target} PRIVATE Qt6::Widgets)
  target_precompile_headers(${target} REUSE_FROM tesk_pch_widgets)
  tesk_moc(${target})
  # Its moc output is included by the program's own source, or is empty: loading the
  # precompiled header into this file took about as long as compiling a test.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# tesk_module_takes_program_code(<module>): a module loaded by the program compiles against the
# subsystem headers but links none of their code; it uses the program's (below).
function(tesk_module_takes_program_code target)
  foreach(lib ${TESK_WEB_MODULE_CODE})
    if(TARGET ${lib})
      target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
      add_dependencies(${target} ${lib})
    endif()
  endforeach()
endfunction()

# _tesk_link_whole_archives(<target> <library> ...): every object of those static libraries,
# whether the target's own code uses it or not (the modules it loads may).
function(_tesk_link_whole_archives target)
  set(archives "")
  foreach(lib ${ARGN})
    if(TARGET ${lib})
      get_target_property(type ${lib} TYPE)
      if(type STREQUAL "STATIC_LIBRARY")
        list(APPEND archives $<TARGET_FILE:${lib}>)
        target_link_libraries(${target} PRIVATE ${lib})
      endif()
    endif()
  endforeach()
  target_link_options(${target} PRIVATE "LINKER:--whole-archive" ${archives} "LINKER:--no-whole-archive")
endfunction()

# tesk_give_web_module_its_code(<program> [MODULES <module> ...]): the program holds every object
# of the subsystem libraries and exports them, for the web module it loads (see
# webviews/CMakeLists.txt). With MODULES it exports only the names those modules use or define
# (each module's dynamic symbols, read after it is linked): the loader of a client that exported
# everything read about half a megabyte of symbol tables at every start.
function(tesk_give_web_module_its_code target)
  cmake_parse_arguments(ARG "" "" "MODULES" ${ARGN})
  _tesk_link_whole_archives(${target} ${TESK_WEB_MODULE_CODE})
  # mold warns at every listed name the program does not define (the modules' own and Qt's).
  get_target_property(options ${target} LINK_OPTIONS)
  if(NOT ARG_MODULES OR "-fuse-ld=mold" IN_LIST options)
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
    return()
  endif()
  set(list ${CMAKE_CURRENT_BINARY_DIR}/${target}-exports.list)
  set(files "")
  set(modules "")
  foreach(module ${ARG_MODULES})
    if(TARGET ${module})
      list(APPEND modules ${module})
      list(APPEND files $<TARGET_FILE:${module}>)
    endif()
  endforeach()
  if(NOT modules)
    return()
  endif()
  add_custom_command(OUTPUT ${list}
                     COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOUTPUT=${list} "-DMODULES=${files}"
                             -P ${CMAKE_SOURCE_DIR}/cmake/ModuleSymbols.cmake
                     DEPENDS ${modules} ${files} ${CMAKE_SOURCE_DIR}/cmake/ModuleSymbols.cmake
                     COMMENT "Symbols the modules of ${target} use" VERBATIM)
  add_custom_target(${target}_exports DEPENDS ${list})
  add_dependencies(${target} ${target}_exports)
  target_link_options(${target} PRIVATE "LINKER:--dynamic-list=${list}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${list})
endfunction()

# tesk_client_code_library(<target>): the client's subsystem libraries as one shared library,
# which the tests link instead of the libraries and which gives the modules they load their code.
# Each test program held every object of them before: about 11 MB a test and three gigabytes of
# build tree, most of a cold build's time spent writing them. The objects are the ones the client
# is linked from (the libraries are built position independent), so nothing is compiled twice;
# the client itself stays one program of its static libraries for its start-up (see above).
# The SFTP fetcher's libssh forwarders are hidden inside it, as inside the client
# (login/sftp/SshLibrary.cpp).
function(tesk_client_code_library target)
  set(libs ${TESK_WEB_MODULE_CODE} tesk_sftp)
  set(src ${CMAKE_BINARY_DIR}/${target}.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "// The client's subsystem code as one library, for the tests.\n")
  add_library(${target} SHARED ${src})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  _tesk_link_whole_archives(${target} ${libs})
  # Its users compile against the libraries' headers and link the outside libraries they name
  # (Qt's and the others found here), not the libraries themselves.
  set(outside "")
  foreach(lib ${libs})
    if(NOT TARGET ${lib})
      continue()
    endif()
    target_include_directories(${target} INTERFACE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
    get_target_property(linked ${lib} INTERFACE_LINK_LIBRARIES)
    foreach(item ${linked})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(TARGET "${item}")
        get_target_property(imported ${item} IMPORTED)
        if(imported)
          list(APPEND outside ${item})
        endif()
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES outside)
  target_link_libraries(${target} INTERFACE ${outside})
endfunction()

# tesk_link_web_module(<target>): a test or benchmark that uses the web views links their module
# itself (the client loads it late) and, like the client, gives the modules its subsystem code;
# a test that links the client's code library has given it already.
function(tesk_link_web_module target)
  if(TARGET tesk_webviews)
    target_link_libraries(${target} PRIVATE tesk_webviews)
    get_target_property(shared ${target} TESK_CLIENT_CODE_SHARED)
    if(NOT shared)
      tesk_give_web_module_its_code(${target})
    endif()
  endif()
  # The chart, PDF and sound modules are loaded as the client loads them; they must be built.
  foreach(module tesk_charts tesk_pdfviews tesk_sounds)
    if(TARGET ${module})
      add_dependencies(${target} ${module})
    endif()
  endforeach()
endfunction()

# tesk_library(<target> [WIDGETS] [DIRS <subfolder> ...] [LIBS ...]): one static library from every
# .cpp of the current folder. A subfolder that belongs to the same subsystem (forms/fields/) is
# named in DIRS: its sources join this library and its headers are found like the folder's own,
# so the subsystem stays one target. WIDGETS: the folder is widget code and gets the precompiled
# QtWidgets basics.
# On by default: a cold build of the libraries in batches takes about a third less compiler time.
option(TESK_UNITY_BUILD "Compile the subsystem libraries' sources in batches" ON)
# Each library is one batch: the forms folder as one took an eighth less compiler time than in
# three. Its batch is the longest step of a build, but on two cores test batches compile beside it.
set(TESK_LIBRARY_BATCH_SIZE 64 CACHE STRING "Most library sources compiled as one translation unit")
# _tesk_even_batch(<out> <list> <most>): the batch size that splits the list into as few batches
# of at most <most> as it can, all about the same size (33 sources: 17 and 16, not 24 and 9).
function(_tesk_even_batch out list most)
  list(LENGTH ${list} n)
  if(n EQUAL 0)
    set(${out} 1 PARENT_SCOPE)
    return()
  endif()
  math(EXPR batches "(${n} + ${most} - 1) / ${most}")
  math(EXPR size "(${n} + ${batches} - 1) / ${batches}")
  set(${out} ${size} PARENT_SCOPE)
endfunction()
# tesk_batch(<target>): up to TESK_LIBRARY_BATCH_SIZE sources of the target compile as one, in
# batches of even size: each batch loaded the precompiled header and the subsystem's own headers
# again and generated the inline functions and templates they use again, most of a batch's time
# at -O2 (the whole protocol folder as one took a quarter less than in batches of eight).
# scripts/check-includes still compiles every source on its own; a coverage build keeps one
# object per source for its line counts. For the libraries, the loaded modules and test support.
function(tesk_batch target)
  if(NOT TESK_UNITY_BUILD OR TESK_COVERAGE)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  # The target's moc output joins its last batch: compiled on its own, with the precompiled
  # header loaded again, it took a second or more per library.
  set(mocs ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp)
  set(batched ${CMAKE_CURRENT_BINARY_DIR}/${target}_batched_mocs.cpp)
  list(APPEND sources ${batched})
  _tesk_even_batch(size sources ${TESK_LIBRARY_BATCH_SIZE})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${size})
  file(CONFIGURE OUTPUT ${batched} CONTENT "#include \"${mocs}\"\n")
  set_source_files_properties(${mocs} PROPERTIES HEADER_FILE_ONLY ON)
  set_source_files_properties(${batched} PROPERTIES SKIP_AUTOGEN ON)
  target_sources(${target} PRIVATE ${batched})
endfunction()
function(tesk_library target)
  cmake_parse_arguments(ARG "WIDGETS" "" "DIRS;LIBS" ${ARGN})
  set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(sub ${ARG_DIRS})
    list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${sub})
  endforeach()
  set(all "")
  foreach(dir ${dirs})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
    list(APPEND all ${found})
  endforeach()
  set(sources ${all})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    add_library(${target} STATIC ${all})
    target_include_directories(${target} PUBLIC ${dirs})
    target_link_libraries(${target} PUBLIC ${ARG_LIBS})
    # Linking the header's own Qt module gives the target the definitions it was built with.
    if(ARG_WIDGETS)
      target_link_libraries(${target} PRIVATE Qt6::Widgets)
      target_precompile_headers(${target} REUSE_FROM tesk_pch_widgets)
    else()
      target_link_libraries(${target} PRIVATE Qt6::Core)
      target_precompile_headers(${target} REUSE_FROM tesk_pch_core)
    endif()
    tesk_moc(${target})
    tesk_batch(${target})
  else()
    # A folder whose code is not written yet still gives its target, so callers link it.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${dirs})
    target_link_libraries(${target} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# Qt's test library hands each test its absolute build and source folders (for QFINDTESTDATA): they
# made every test's compile differ from one checkout to the next, so a fresh clone (as CI makes)
# found none in the compiler cache. The tests find their files through TESK_TEST_SOURCE_DIR.
get_target_property(_tesk_qttest_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
list(FILTER _tesk_qttest_definitions EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS ${_tesk_qttest_definitions})

# tesk_tests(<folder> LIBS ... [EXTRA ...] [X11 <name> ...] [NO_WEB_MODULE <name> ...]): a Qt Test
# per tst_*.cpp of the current folder, registered with CTest under the folder's label. Tests named in X11 run
# on a private X server with openbox (tests/support/run-x11) instead of the offscreen platform,
# for windows, focus, geometry and real key events; they carry the label "x11" too. A test whose
# file name holds "e2e" starts the real client and is told where it is (TESK5_PROGRAM, in the
# test's environment like every path of the build a test uses: tests/support/BuiltPaths.h).
# Every test links the client's code library (tesk_client_code_library) and the web module, except
# those in NO_WEB_MODULE, which load it as the client does.
# TESK_SCREENSHOT_DIR is where a test saves the pictures a person should look at.
#
# The tests of a folder are one program (two with NO_WEB_MODULE), compiled up to
# TESK_TEST_BATCH_SIZE sources at a time: every test instantiated the same Qt and Qt Test
# templates again, most of a small test's compile (seventeen tests as one took a third less than
# in batches of eight). Each test still runs a program of its own path, a hard link to the
# folder's program named <folder>_<test> in <test>/bin/, and the program runs the test its file
# name names (tests/support/TestRegistry.h). The target <folder>_<test> builds it; its property
# TESK_TEST_PROGRAM names the folder's program target.
set(TESK_TEST_BATCH_SIZE 32 CACHE STRING "Most test sources compiled as one translation unit")
# _tesk_batch_apart(<size> <source> ...): puts the sources into as few batches of at most <size>
# as it can, of about the same size (UNITY_GROUP), and keeps apart two sources that declare the
# same name at the top of the file: a test's helpers live in an anonymous namespace, which a
# batch shares with the others. A clash this misses is a compile error that names both files;
# a test in a namespace of its own clashes with none.
function(_tesk_batch_apart most)
  set(files ${ARGN})
  list(FILTER files INCLUDE REGEX "\\.cpp$")
  list(LENGTH files n)
  math(EXPR batches "(${n} + ${most} - 1) / ${most}")
  foreach(i RANGE ${batches})
    set(count_${i} 0)
    set(names_${i} "")
  endforeach()
  set(seen "")
  set(shared "")
  foreach(src ${files})
    file(STRINGS ${src} lines REGEX "^[A-Za-z#]")
    set(scope "")
    set(names "")
    foreach(line IN LISTS lines)
      # An alias may be declared again for the same type.
      if(line MATCHES "^using ")
        continue()
      elseif(line MATCHES "^namespace +([A-Za-z_][A-Za-z0-9_]*)")
        set(scope "${CMAKE_MATCH_1}::")
      elseif(line MATCHES "^#define +([A-Za-z_][A-Za-z0-9_]*)")
        list(APPEND names ${CMAKE_MATCH_1})
      elseif(line MATCHES "^(struct|class|union|enum class|enum) +([A-Za-z_][A-Za-z0-9_]*) *([^ ;]|$)")
        list(APPEND names ${scope}${CMAKE_MATCH_2})
      elseif(line MATCHES "^[A-Za-z_][A-Za-z0-9_:<>, ]*[ *&]([A-Za-z_][A-Za-z0-9_]*) *[(={[;]")
        list(APPEND names ${scope}${CMAKE_MATCH_1})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES names)
    string(MD5 key ${src})
    set(names_of_${key} ${names})
    foreach(name ${names})
      if(name IN_LIST seen)
        list(APPEND shared ${name})
      else()
        list(APPEND seen ${name})
      endif()
    endforeach()
  endforeach()
  # The sources that share a name are placed first, while every batch still has room.
  set(first "")
  set(rest "")
  foreach(src ${files})
    set(clashing OFF)
    string(MD5 key ${src})
    foreach(name ${names_of_${key}})
      if(name IN_LIST shared)
        set(clashing ON)
        break()
      endif()
    endforeach()
    if(clashing)
      list(APPEND first ${src})
    else()
      list(APPEND rest ${src})
    endif()
  endforeach()
  foreach(src ${first} ${rest})
    string(MD5 key ${src})
    set(names ${names_of_${key}})
    # The emptiest batch that declares none of its names, else a new one.
    set(placed "")
    set(i 0)
    while(i LESS batches)
      if(count_${i} LESS most AND (placed STREQUAL "" OR count_${i} LESS count_${placed}))
        set(clash OFF)
        foreach(name ${names})
          if(name IN_LIST names_${i})
            set(clash ON)
            break()
          endif()
        endforeach()
        if(NOT clash)
          set(placed ${i})
        endif()
      endif()
      math(EXPR i "${i} + 1")
    endwhile()
    if(placed STREQUAL "")
      set(placed ${batches})
      math(EXPR batches "${batches} + 1")
      set(count_${placed} 0)
      set(names_${placed} "")
    endif()
    math(EXPR count_${placed} "${count_${placed}} + 1")
    list(APPEND names_${placed} ${names})
    set_source_files_properties(${src} PROPERTIES UNITY_GROUP batch${placed})
  endforeach()
endfunction()
function(tesk_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS;EXTRA;X11;NO_WEB_MODULE" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  list(SORT tests)
  # The client's libraries come from its code library (tesk_client_code_library), unless the
  # tests link a library of the project that is not part of it (the updater's, the SFTP fetcher
  # on its own, the fuzz driver): that one links the client's static libraries itself, and their
  # objects beside the code library's would be two of every singleton.
  set(libs ${ARG_LIBS})
  set(shared FALSE)
  if(TARGET tesk_client_code)
    set(shared TRUE)
    foreach(lib ${ARG_LIBS})
      if(lib IN_LIST TESK_WEB_MODULE_CODE)
        list(REMOVE_ITEM libs ${lib})
      elseif(TARGET ${lib})
        get_target_property(imported ${lib} IMPORTED)
        if(NOT imported)
          set(shared FALSE)
        endif()
      endif()
    endforeach()
  endif()
  set(web_sources "")
  set(own_sources "")
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    if(name IN_LIST ARG_NO_WEB_MODULE)
      list(APPEND own_sources ${src})
    else()
      list(APPEND web_sources ${src})
    endif()
  endforeach()
  file(RELATIVE_PATH place ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" place "${place}")
  foreach(kind web own)
    if(NOT ${kind}_sources)
      continue()
    endif()
    set(program tesk_tests_${place})
    if(kind STREQUAL "own")
      set(program ${program}_own_web_module)
    endif()
    add_executable(${program} ${${kind}_sources} ${ARG_EXTRA})
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/programs)
    if(shared)
      # Exported, so the library binds an object of an inline function or template the test
      # instantiates too (a singleton, a static member) to the one the test uses.
      set_target_properties(${program} PROPERTIES TESK_CLIENT_CODE_SHARED ON ENABLE_EXPORTS ON)
      target_link_libraries(${program} PRIVATE tesk_testmain tesk_testsupport tesk_client_code ${libs} Qt6::Test)
    else()
      target_link_libraries(${program} PRIVATE tesk_testmain tesk_testsupport ${ARG_LIBS} Qt6::Test)
    endif()
    tesk_program(${program})
    target_compile_options(${program} PRIVATE ${TESK_TEST_FLAGS})
    set_property(TARGET ${program} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM tesk_pch_tests)
    set_target_properties(${program} PROPERTIES AUTOMOC_EXECUTABLE ${TESK_TEST_MOC})
    if(kind STREQUAL "web")
      tesk_link_web_module(${program})
    endif()
    # scripts/check-includes still compiles every test on its own. In a batch each test is an
    # included file, which GCC warns of when its class holds a type of an anonymous namespace;
    # the test classes are used by their own source alone.
    if(TESK_UNITY_BUILD)
      _tesk_batch_apart(${TESK_TEST_BATCH_SIZE} ${${kind}_sources} ${ARG_EXTRA})
      set_target_properties(${program} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
      target_compile_options(${program} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
    set(links "")
    foreach(src ${${kind}_sources})
      get_filename_component(name ${src} NAME_WE)
      list(APPEND links ${CMAKE_CURRENT_BINARY_DIR}/${name}/bin/${folder}_${name})
    endforeach()
    add_custom_command(OUTPUT ${links}
                       COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> "-DLINKS=${links}"
                               -P ${CMAKE_SOURCE_DIR}/cmake/TestLinks.cmake
                       DEPENDS ${program} ${CMAKE_SOURCE_DIR}/cmake/TestLinks.cmake
                       COMMENT "Each test's own program path for ${program}" VERBATIM)
    add_custom_target(${program}_links ALL DEPENDS ${links})
  endforeach()

  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    set(target ${folder}_${name})
    # The client keeps its logs and incident files beside the program's folder: one folder per
    # test, so tests running side by side never read or clear each other's files.
    set(path ${CMAKE_CURRENT_BINARY_DIR}/${name}/bin/${target})
    set(program tesk_tests_${place})
    if(name IN_LIST ARG_NO_WEB_MODULE)
      set(program ${program}_own_web_module)
    endif()
    add_custom_target(${target})
    add_dependencies(${target} ${program}_links)
    set_target_properties(${target} PROPERTIES TESK_TEST_PROGRAM ${program} TESK_TEST_PATH ${path})
    set(client_program "")
    if(name MATCHES "e2e" AND TARGET tesk5)
      # The test's own copy of the client: clients of tests running side by side would
      # otherwise share one template directory with its session marker, logs and incidents.
      set(client ${CMAKE_CURRENT_BINARY_DIR}/${name}/client/tesk5)
      add_custom_command(OUTPUT ${client}
                         COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tesk5> ${client}
                         DEPENDS tesk5 VERBATIM)
      add_custom_target(${target}_client ALL DEPENDS ${client})
      set(client_program "TESK5_PROGRAM=${client}")
      add_dependencies(${target} ${target}_client)
    elseif(TARGET tesk5)
      # A test that starts the client through ProgramUnderTest copies the built one itself.
      file(STRINGS ${src} starts_client REGEX "#include \".*ProgramUnderTest\\.h\"")
      if(starts_client)
        set(client_program "TESK5_PROGRAM=$<TARGET_FILE:tesk5>")
        add_dependencies(${program} tesk5)
      endif()
    endif()
    set(labels ${folder})
    set(platform "QT_QPA_PLATFORM=offscreen")
    if(name IN_LIST ARG_X11)
      add_test(NAME ${folder}/${name} COMMAND ${CMAKE_SOURCE_DIR}/tests/support/run-x11 ${path})
      list(APPEND labels x11)
      set(platform "QT_QPA_PLATFORM=xcb")
    else()
      add_test(NAME ${folder}/${name} COMMAND ${path})
    endif()
    # 200: a program that needs root, run by another user (TESK_REQUIRE_ROOT).
    set_tests_properties(${folder}/${name} PROPERTIES
      LABELS "${labels}"
      SKIP_RETURN_CODE 200
      TIMEOUT 300
      ENVIRONMENT "${platform};TESK_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR};TESK_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots;TESK_FAKE_RUNTIME_PROGRAM=$<TARGET_FILE:tesk-fake-runtime>")
    if(client_program)
      set_property(TEST ${folder}/${name} APPEND PROPERTY ENVIRONMENT "${client_program}")
    endif()
  endforeach()
  include(${CMAKE_SOURCE_DIR}/cmake/TestCosts.cmake)
endfunction()

# The compiler warnings of every target this project builds. TESK_WERROR (on in CI) makes each
# warning an error, so new code stays clean.
option(TESK_WERROR "Treat compiler warnings as errors" OFF)
add_library(tesk_warnings INTERFACE)
target_compile_options(tesk_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra>)
if(TESK_WERROR)
  target_compile_options(tesk_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Werror>)
endif()

# tesk_warn_all_targets(): gives tesk_warnings to every compiled target below the top folder,
# including programs added later with a plain add_executable. Called once, at the end of the top
# CMakeLists.txt. The link item is set as a property, so it works whichever target_link_libraries
# signature the target's own folder used.
function(tesk_warn_all_targets)
  set(pending ${CMAKE_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
        set_property(TARGET ${target} APPEND PROPERTY LINK_LIBRARIES tesk_warnings)
      endif()
    endforeach()
  endwhile()
endfunction()
