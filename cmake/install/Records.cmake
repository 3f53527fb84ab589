# Writes the two records of an installation from the files it holds:
#   bin/versions.xml     the build's version, release date, build checksum and Qt version
#   bin/manifest.sha256  a SHA-256 line (as sha256sum writes it) for every file under bin/ and
#                        lib/ but the manifest itself, paths relative to bin/
# The client's update check and the updater read versions.xml; --verify, the start-up check and
# the updater after a full bundle read the manifest.
#
#   cmake -DROOT=<installation> -DVERSION=<x.y.z> -DQT_VERSION=<x.y.z> [-DRELEASE_DATE=<text>]
#         -P Records.cmake
#
# The install step runs it last; a package with another version is made by running it again on
# a copy of an installation with that version.
cmake_minimum_required(VERSION 3.25)

foreach(required ROOT VERSION QT_VERSION)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "Records.cmake: ${required} is not set")
  endif()
endforeach()
if(NOT IS_DIRECTORY "${ROOT}/bin")
  message(FATAL_ERROR "Records.cmake: ${ROOT}/bin is not an installation's application directory")
endif()
if(NOT DEFINED RELEASE_DATE OR RELEASE_DATE STREQUAL "")
  # SOURCE_DATE_EPOCH, when set, makes the date that of the sources.
  string(TIMESTAMP RELEASE_DATE "%Y-%m-%d" UTC)
endif()

set(bin "${ROOT}/bin")
# The installation's files as the manifest names them: sorted, relative to bin/.
function(_tesk_installed_files out)
  set(files "")
  foreach(folder bin lib)
    if(IS_DIRECTORY "${ROOT}/${folder}")
      file(GLOB_RECURSE found LIST_DIRECTORIES false "${ROOT}/${folder}/*")
      list(APPEND files ${found})
    endif()
  endforeach()
  set(names "")
  foreach(file ${files})
    file(RELATIVE_PATH name "${bin}" "${file}")
    if(name MATCHES "[\n\\\\]")
      # sha256sum would escape such a name, and the installation check reads none.
      message(FATAL_ERROR "Records.cmake: cannot list ${file} in the manifest")
    endif()
    list(APPEND names "${name}")
  endforeach()
  list(SORT names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

function(_tesk_listing out)
  set(text "")
  foreach(name ${ARGN})
    file(SHA256 "${bin}/${name}" digest)
    string(APPEND text "${digest}  ${name}\n")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(REMOVE "${bin}/versions.xml" "${bin}/manifest.sha256")
_tesk_installed_files(names)

# The build checksum names this version with exactly these files: another version, or the same
# version with any file changed, is another build to the update check and the updater.
_tesk_listing(listing ${names})
string(SHA256 checksum "TESK_VERSION ${VERSION}\n${listing}")

foreach(value VERSION RELEASE_DATE QT_VERSION)
  string(REPLACE "&" "&amp;" escaped "${${value}}")
  string(REPLACE "<" "&lt;" escaped "${escaped}")
  set(xml_${value} "${escaped}")
endforeach()
file(WRITE "${bin}/versions.xml"
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<TESK>\n"
     "  <TESK_VERSION>${xml_VERSION}</TESK_VERSION>\n"
     "  <TESK_RELEASE_DATE>${xml_RELEASE_DATE}</TESK_RELEASE_DATE>\n"
     "  <TESK_CHECKSUM>${checksum}</TESK_CHECKSUM>\n"
     "  <QT_VERSION>${xml_QT_VERSION}</QT_VERSION>\n"
     "</TESK>\n")

_tesk_installed_files(names)
_tesk_listing(manifest ${names})
file(WRITE "${bin}/manifest.sha256" "${manifest}")
list(LENGTH names count)
message(STATUS "Installation records: ${bin}/versions.xml (${VERSION}), ${bin}/manifest.sha256 (${count} files)")
