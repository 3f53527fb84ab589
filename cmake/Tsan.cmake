# TESK_TSAN: a ThreadSanitizer build (scripts/tsan makes one in build-tsan/). What a session
# thread runs and what hands work between it and the GUI thread is instrumented, with the tests
# of those folders; the widget libraries only the GUI thread runs are built uninstrumented. It
# stays with GCC, with which its tests and suppressions were made, so the clang build's compiler
# cache does not serve it; its own earlier runs do.
# -O1 and line tables only: reports need file and line, not variables.
option(TESK_TSAN "Build with ThreadSanitizer" OFF)
set(TESK_TSAN_FOLDERS foundation protocol screen shell dashboard documents editors assist login
    tests/support tests/protocol tests/screen tests/shell)
set(TESK_TSAN_FLAGS -fsanitize=thread -O1 -g1)
if(TESK_TSAN)
  if(TESK_FUZZ)
    message(FATAL_ERROR "TESK_TSAN and TESK_FUZZ are builds of their own")
  endif()
  # Every program holds instrumented code once it links one of those libraries.
  add_link_options(-fsanitize=thread)
endif()

# Called once every target exists (end of the top-level CMakeLists.txt).
function(tesk_tsan_instrument)
  if(TESK_TSAN)
    tesk_instrument_folders(tsan "${TESK_TSAN_FLAGS}" ${TESK_TSAN_FOLDERS})
  endif()
endfunction()

# tesk_instrument_folders(<suffix> <flags> <folder>...): the programs and libraries of those
# folders get the flags, the rest of the tree is built without them.
function(tesk_instrument_folders suffix flags)
  # A precompiled header is used only with the flags it was made with: instrumented targets
  # get instrumented copies.
  _tesk_pch_owner(tesk_pch_core_${suffix} Qt6::Core ${TESK_PCH_CORE})
  _tesk_pch_owner(tesk_pch_widgets_${suffix} Qt6::Widgets ${TESK_PCH_WIDGETS})
  foreach(target tesk_pch_core_${suffix} tesk_pch_widgets_${suffix})
    target_compile_options(${target} PRIVATE ${flags})
  endforeach()
  foreach(folder ${ARGN})
    get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR}/${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$")
        continue()
      endif()
      target_compile_options(${target} PRIVATE ${flags})
      get_target_property(pch ${target} PRECOMPILE_HEADERS_REUSE_FROM)
      if(pch STREQUAL "tesk_pch_core" OR pch STREQUAL "tesk_pch_widgets")
        set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM ${pch}_${suffix})
      elseif(pch STREQUAL "tesk_pch_tests")
        # The flags above come after the tests' own -O0 and win, as in the widgets copy.
        set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM tesk_pch_widgets_${suffix})
      endif()
    endforeach()
  endforeach()
endfunction()
