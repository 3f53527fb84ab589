# Makes what a download server offers for one installation (its bin/versions.xml names the build):
#   TESK5UpdateLin.zip             the update package: the files of bin/, at the top of the archive
#   TESK5-Linux-standalone.tar.gz  the full bundle: one folder tesk5-linux with bin/ and lib/
#   tesk.xml                       the update manifest offering the update package
#   tesk-full.xml                  the same manifest offering the full bundle
# Each manifest carries the build's TESK_VERSION, TESK_CHECKSUM and QT_VERSION as versions.xml
# has them, and the SHA-256 of its package as DMG_CHECKSUM, which the updater checks before it
# unpacks anything.
#
#   cmake -DROOT=<installation> -DOUTDIR=<folder> -P Package.cmake
cmake_minimum_required(VERSION 3.25)

foreach(required ROOT OUTDIR)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "Package.cmake: ${required} is not set")
  endif()
endforeach()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
get_filename_component(OUTDIR "${OUTDIR}" ABSOLUTE)
set(bin "${ROOT}/bin")
if(NOT EXISTS "${bin}/versions.xml" OR NOT EXISTS "${bin}/manifest.sha256")
  message(FATAL_ERROR "Package.cmake: ${ROOT} is no installation (bin/versions.xml or bin/manifest.sha256 missing)")
endif()

file(READ "${bin}/versions.xml" versions)
foreach(key TESK_VERSION TESK_RELEASE_DATE TESK_CHECKSUM QT_VERSION)
  if(NOT versions MATCHES "<${key}>([^<]*)</${key}>")
    message(FATAL_ERROR "Package.cmake: ${bin}/versions.xml has no ${key}")
  endif()
  set(${key} "${CMAKE_MATCH_1}")
endforeach()

file(MAKE_DIRECTORY "${OUTDIR}")
set(update_package "${OUTDIR}/TESK5UpdateLin.zip")
set(full_bundle "${OUTDIR}/TESK5-Linux-standalone.tar.gz")
file(REMOVE "${update_package}" "${full_bundle}" "${OUTDIR}/tesk.xml" "${OUTDIR}/tesk-full.xml")

# Files only: the updater unpacks into a folder of its own, and a folder entry would name it.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${bin}" "${bin}/*")
list(SORT files)
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${update_package}" --format=zip -- ${files}
                WORKING_DIRECTORY "${bin}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Package.cmake: ${update_package} not written (${status})")
endif()

# The bundle unpacks to tesk5-linux, which the updater takes as the new installation root.
set(stage "${OUTDIR}/.tesk5-package")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}/tesk5-linux/lib")
file(COPY "${bin}" DESTINATION "${stage}/tesk5-linux")
if(IS_DIRECTORY "${ROOT}/lib")
  file(COPY "${ROOT}/lib" DESTINATION "${stage}/tesk5-linux")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar czf "${full_bundle}" -- tesk5-linux
                WORKING_DIRECTORY "${stage}" RESULT_VARIABLE status)
file(REMOVE_RECURSE "${stage}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Package.cmake: ${full_bundle} not written (${status})")
endif()

function(_tesk_offer manifest package)
  file(SHA256 "${package}" digest)
  file(WRITE "${manifest}"
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<TESK>\n"
       "  <TESK_VERSION>${TESK_VERSION}</TESK_VERSION>\n"
       "  <TESK_RELEASE_DATE>${TESK_RELEASE_DATE}</TESK_RELEASE_DATE>\n"
       "  <TESK_CHECKSUM>${TESK_CHECKSUM}</TESK_CHECKSUM>\n"
       "  <QT_VERSION>${QT_VERSION}</QT_VERSION>\n"
       "  <DMG_CHECKSUM>${digest}</DMG_CHECKSUM>\n"
       "</TESK>\n")
endfunction()
_tesk_offer("${OUTDIR}/tesk.xml" "${update_package}")
_tesk_offer("${OUTDIR}/tesk-full.xml" "${full_bundle}")
message(STATUS "Packages of ${TESK_VERSION}: ${update_package}, ${full_bundle}, ${OUTDIR}/tesk.xml, ${OUTDIR}/tesk-full.xml")
