# TESK_FUZZ: the libFuzzer target of the protocol engine (fuzz/). It needs clang; every library
# is then built with the fuzzer's coverage hooks, AddressSanitizer and UndefinedBehaviorSanitizer,
# so such a build is a build of its own (scripts/fuzz makes one in build-fuzz/).
option(TESK_FUZZ "Build the libFuzzer target of the protocol engine (clang only)" OFF)
if(TESK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TESK_FUZZ needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g1)
  add_link_options(-fsanitize=address,undefined)
endif()
