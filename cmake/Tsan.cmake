# TESK_TSAN: a ThreadSanitizer build of the whole tree (scripts/tsan makes one in build-tsan/).
# -O1 and line tables only: reports need file and line, not variables, and the build stays short.
option(TESK_TSAN "Build with ThreadSanitizer" OFF)
if(TESK_TSAN)
  if(TESK_FUZZ)
    message(FATAL_ERROR "TESK_TSAN and TESK_FUZZ are builds of their own")
  endif()
  add_compile_options(-fsanitize=thread -O1 -g1)
  add_link_options(-fsanitize=thread)
endif()
