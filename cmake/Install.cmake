# The installation, as the client, its update check and the updater expect it:
#
#   cmake --install <build> --prefix ROOT
#
#   ROOT/bin/        the application directory: tesk5, its start file TESK5, the updater update,
#                    the modules the client loads beside itself (libtesk_*.so), any shared library
#                    of the project the programs link, versions.xml and manifest.sha256
#   ROOT/lib/        libraries the installation brings along (the start file puts them first)
#   ROOT/share/applications/tesk5.desktop   starts ROOT/bin/TESK5
#   ROOT/share/icons/hicolor/...            the client's icon
#
# versions.xml and manifest.sha256 are written last, from the files then installed
# (cmake/install/Records.cmake). An update package carries bin/ only, so the project's own shared
# libraries go to bin/ with the programs, never to lib/ where an update would not reach them.
# Included once at the end of the top CMakeLists.txt, when every target exists.

set(TESK_INSTALL_FILES ${CMAKE_SOURCE_DIR}/cmake/install)

# The shared libraries of this project that `targets` link, directly or through others.
function(_tesk_project_shared_libraries out)
  set(seen "")
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending target)
    set(items "")
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(linked ${target} ${property})
      if(linked)
        list(APPEND items ${linked})
      endif()
    endforeach()
    foreach(item ${items})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(NOT TARGET "${item}" OR item IN_LIST seen)
        continue()
      endif()
      get_target_property(imported ${item} IMPORTED)
      if(imported)
        continue()
      endif()
      list(APPEND seen ${item})
      list(APPEND pending ${item})
    endforeach()
  endwhile()
  set(shared "")
  foreach(target ${seen})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      list(APPEND shared ${target})
    endif()
  endforeach()
  set(${out} ${shared} PARENT_SCOPE)
endfunction()

set(_tesk_programs "")
foreach(program tesk5 update)
  if(TARGET ${program})
    list(APPEND _tesk_programs ${program})
  endif()
endforeach()
install(TARGETS ${_tesk_programs} RUNTIME DESTINATION bin)
install(PROGRAMS ${TESK_INSTALL_FILES}/TESK5 DESTINATION bin)

# Where the client looks for its modules: beside itself (foundation/gui/LateModule).
set(_tesk_modules "")
foreach(module tesk_webviews tesk_charts tesk_pdfviews tesk_sounds)
  if(TARGET ${module})
    list(APPEND _tesk_modules ${module})
  endif()
endforeach()
install(TARGETS ${_tesk_modules} LIBRARY DESTINATION bin)

_tesk_project_shared_libraries(_tesk_libraries ${_tesk_programs})
if(_tesk_libraries)
  install(TARGETS ${_tesk_libraries} LIBRARY DESTINATION bin NAMELINK_SKIP)
  # Also when a program is started without its start file (tesk5 --verify).
  set_target_properties(${_tesk_programs} PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

install(FILES ${CMAKE_SOURCE_DIR}/resources/pics/drawn/tesk.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME tesk5.svg)
# The rendered picture the client shows as its window icon, for menus that draw no SVG.
get_property(_tesk_icon GLOBAL PROPERTY TESK_CLIENT_ICON)
set(_tesk_icon_size scalable)
set(_tesk_icon_type svg)
if(_tesk_icon)
  install(FILES ${_tesk_icon} DESTINATION share/icons/hicolor/128x128/apps RENAME tesk5.png)
  set(_tesk_icon_size 128x128)
  set(_tesk_icon_type png)
endif()

# Last: the desktop entry names the start file where this installation put it, and the records
# cover every file installed above.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/tesk-install-finish.cmake CONTENT [=[
# A relative prefix is taken from the folder the install runs in, as the files are.
get_filename_component(_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(_root "$ENV{DESTDIR}${_prefix}")
file(MAKE_DIRECTORY "${_root}/lib")
include("@TESK_INSTALL_FILES@/DesktopEntry.cmake")
tesk_write_desktop_entry("${_root}/share/applications/tesk5.desktop" "${_prefix}/bin/TESK5"
                         "${_prefix}/share/icons/hicolor/@_tesk_icon_size@/apps/tesk5.@_tesk_icon_type@")
set(ROOT "${_root}")
set(VERSION "@PROJECT_VERSION@")
set(QT_VERSION "@Qt6_VERSION@")
include("@TESK_INSTALL_FILES@/Records.cmake")
]=] @ONLY)
install(SCRIPT ${CMAKE_BINARY_DIR}/tesk-install-finish.cmake)
