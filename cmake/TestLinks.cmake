# cmake -DPROGRAM=<file> -DLINKS=<path;...> -P TestLinks.cmake: each path becomes a hard link to
# the program (a copy where the file system refuses one), so a test started by its own path finds
# that path in /proc/self/exe and its files beside it (see tesk_tests in Tesk.cmake).
foreach(link ${LINKS})
  get_filename_component(dir ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(REMOVE ${link})
  file(CREATE_LINK ${PROGRAM} ${link} COPY_ON_ERROR)
endforeach()
