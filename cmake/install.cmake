# What `cmake --install` and the Debian package (`cpack -G DEB`, the `package` target) put where:
# the programs in bin, the manual and copyright notice in share/doc/velmora, the desktop entry, its
# icons and AppStream metainfo, and the man pages.

set(VELMORA_PACKAGE_FILES ${PROJECT_BINARY_DIR}/package-files)

# Debian keeps the documents of a package gzip-compressed, without a time stamp.
function(velmora_gzip source packed)
  get_filename_component(folder ${packed} DIRECTORY)
  add_custom_command(OUTPUT ${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${source} ${packed}
    DEPENDS ${source} VERBATIM)
endfunction()

configure_file(resources/copyright.in ${VELMORA_PACKAGE_FILES}/copyright @ONLY)
# The date is that of the configure run, or SOURCE_DATE_EPOCH when set for a reproducible build.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${VELMORA_PACKAGE_FILES}/changelog
  "velmora (${PROJECT_VERSION}) stable; urgency=medium\n\n"
  "  * Release ${PROJECT_VERSION}.\n\n"
  " -- ${VELMORA_COMPANY} <${VELMORA_SUPPORT_ADDRESS}>  ${changelog_date}\n")
velmora_gzip(${VELMORA_PACKAGE_FILES}/changelog ${VELMORA_PACKAGE_FILES}/changelog.gz)
set(packed_files ${VELMORA_PACKAGE_FILES}/changelog.gz)
install(FILES ${VELMORA_PACKAGE_FILES}/copyright ${VELMORA_PACKAGE_FILES}/changelog.gz
  DESTINATION ${VELMORA_DOC_DIR})

file(GLOB man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/man/*.1)
foreach(page ${man_pages})
  get_filename_component(name ${page} NAME)
  velmora_gzip(${page} ${VELMORA_PACKAGE_FILES}/man/${name}.gz)
  list(APPEND packed_files ${VELMORA_PACKAGE_FILES}/man/${name}.gz)
  install(FILES ${VELMORA_PACKAGE_FILES}/man/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

if(TARGET velmora)
  install(FILES resources/help/velmora.html DESTINATION ${VELMORA_DOC_DIR})
  install(FILES resources/velmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(resources/com.quenmar.Velmora.metainfo.xml.in
    ${VELMORA_PACKAGE_FILES}/com.quenmar.Velmora.metainfo.xml @ONLY)
  install(FILES ${VELMORA_PACKAGE_FILES}/com.quenmar.Velmora.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES resources/velmora.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  # The bitmap icons are drawn from the scalable one.
  find_program(RSVG_CONVERT rsvg-convert)
  if(RSVG_CONVERT)
    foreach(size 48 64 128 256)
      set(icon ${VELMORA_PACKAGE_FILES}/icons/${size}/velmora.png)
      add_custom_command(OUTPUT ${icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_PACKAGE_FILES}/icons/${size}
        COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${icon} ${PROJECT_SOURCE_DIR}/resources/velmora.svg
        DEPENDS ${PROJECT_SOURCE_DIR}/resources/velmora.svg VERBATIM)
      list(APPEND packed_files ${icon})
      install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
  else()
    message(WARNING "rsvg-convert (package librsvg2-bin) not found: no bitmap icons are installed.")
  endif()
endif()
add_custom_target(velmora_package_files ALL DEPENDS ${packed_files})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${VELMORA_COMPANY})
set(CPACK_PACKAGE_CONTACT "${VELMORA_COMPANY} <${VELMORA_SUPPORT_ADDRESS}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio tag editor for MP3, Ogg Vorbis, Monkey's Audio and WMA files")
set(CPACK_PACKAGE_DESCRIPTION
  "Velmora lists the audio files of a folder with title, artist, play time and
date, and edits eight tag fields of each file in the file's own tag format:
ID3v2 for MP3, APE tags for Monkey's Audio, Vorbis comments for Ogg Vorbis and
Windows Media attributes for WMA. The velmora-tag command shows, lists, saves
and removes the same tags from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VELMORA_HOME_PAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded as plugins, so not found by the library scan: the platform plugins and the SVG icon loader.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
include(CPack)
