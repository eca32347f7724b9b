# Installation: the programs in bin/, the assets in share/tolvane/, and what a desktop needs to
# show the game in its menu (entry, icons, AppStream metadata) and a manual page. The Debian
# package is built from the same rules (scripts/package).
set(TOLVANE_APP_ID org.tolvane.Tolvane)
set(TOLVANE_DESKTOP_DIR "${CMAKE_CURRENT_SOURCE_DIR}/assets/desktop")

install(TARGETS tolvane ${TOLVANE_TOOLS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvane PATTERN desktop EXCLUDE)

configure_file(${TOLVANE_DESKTOP_DIR}/${TOLVANE_APP_ID}.metainfo.xml
               ${CMAKE_CURRENT_BINARY_DIR}/${TOLVANE_APP_ID}.metainfo.xml @ONLY)
configure_file(${TOLVANE_DESKTOP_DIR}/tolvane.6 ${CMAKE_CURRENT_BINARY_DIR}/tolvane.6 @ONLY)
install(FILES ${TOLVANE_DESKTOP_DIR}/${TOLVANE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${TOLVANE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${TOLVANE_DESKTOP_DIR}/${TOLVANE_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The 256-pixel icon is rendered from the SVG at build time.
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  set(icon_png ${CMAKE_CURRENT_BINARY_DIR}/${TOLVANE_APP_ID}.png)
  add_custom_command(OUTPUT ${icon_png}
    COMMAND ${RSVG_CONVERT} -w 256 -h 256 -o ${icon_png} ${TOLVANE_DESKTOP_DIR}/${TOLVANE_APP_ID}.svg
    DEPENDS ${TOLVANE_DESKTOP_DIR}/${TOLVANE_APP_ID}.svg
    COMMENT "Rendering the 256-pixel icon")
  add_custom_target(tolvane_icon ALL DEPENDS ${icon_png})
  install(FILES ${icon_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
else()
  message(WARNING "rsvg-convert (librsvg2-bin) not found: no 256-pixel PNG icon is installed")
endif()

# Manual pages are kept compressed, as Debian has them.
find_program(GZIP gzip)
if(GZIP)
  set(man_gz ${CMAKE_CURRENT_BINARY_DIR}/tolvane.6.gz)
  add_custom_command(OUTPUT ${man_gz}
    COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_BINARY_DIR}/tolvane.6 > ${man_gz}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/tolvane.6)
  add_custom_target(tolvane_manual ALL DEPENDS ${man_gz})
  install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
else()
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tolvane.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endif()

# The Debian package: its dependencies come from the libraries the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VENDOR "The Tolvane developers")
set(CPACK_PACKAGE_CONTACT "The Tolvane developers <tolvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "physics drawing game: draw lines, then ride a scooter over them")
set(CPACK_PACKAGE_DESCRIPTION "Draw lines within a material budget, then press Play: a ragdoll rider on a
scooter rides over your lines, flips, collects pickups and, with luck,
reaches the treasure chest. Plays with a mouse, a keyboard or a controller.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Text needs a font the game does not ship; libcurl, SDL2_mixer, SDL2_image and libcrypto are
# opened while the game runs (the network, the sound output, picture files, digests), so the
# linked libraries do not name them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-dejavu-core, libcurl4 | libcurl4t64, libsdl2-mixer-2.0-0, libsdl2-image-2.0-0, libssl3 | libssl3t64")
set(CPACK_STRIP_FILES ON)
include(CPack)
