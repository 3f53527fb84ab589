# TESK_COVERAGE: line coverage of the protocol engine (scripts/coverage makes one in
# build-coverage/). Only the engine's own sources are instrumented, unoptimised so that lines
# count as written; the rest is built as in the normal build.
option(TESK_COVERAGE "Build the protocol engine with gcov line coverage" OFF)
set(TESK_COVERAGE_FOLDERS protocol)
set(TESK_COVERAGE_FLAGS --coverage -O0)
if(TESK_COVERAGE)
  if(TESK_TSAN OR TESK_FUZZ)
    message(FATAL_ERROR "TESK_COVERAGE is a build of its own")
  endif()
  add_link_options(--coverage)
endif()

# Called once every target exists (end of the top-level CMakeLists.txt).
function(tesk_coverage_instrument)
  if(TESK_COVERAGE)
    tesk_instrument_folders(coverage "${TESK_COVERAGE_FLAGS}" ${TESK_COVERAGE_FOLDERS})
  endif()
endfunction()
