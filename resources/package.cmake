# The Debian package: `cmake --build build --target package` writes colonnade_VERSION_ARCH.deb.
include(GNUInstallDirs)

set(docDir ${CMAKE_INSTALL_DATADIR}/doc/colonnade)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${docDir})
set(changelog ${CMAKE_BINARY_DIR}/resources/changelog.gz)
add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9n -c ${CMAKE_CURRENT_LIST_DIR}/changelog > ${changelog}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog
    VERBATIM)
add_custom_target(colonnade_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${docDir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME colonnade)
set(CPACK_PACKAGE_VENDOR "The Colonnade developers")
set(CPACK_PACKAGE_CONTACT "The Colonnade developers <maintainers@colonnade-audio.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set up and tune networked line-array loudspeaker cabinets")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Colonnade is the desk tool of a sound engineer who hangs self-powered
line-array cabinets: it finds the control centre on the network, connects
to it and shows every line of the installation with its cabinets. Cabinets
and lines can be muted and grouped, and a cabinet or group tuned in a DSP
editor with a live frequency-response curve and level meters. Settings and
whole installations are kept in files, and the firmware of the cabinets and
of the control centre can be updated.
.
The package also holds colonnade-cli, the same tasks from a terminal for
scripts and batches, colonnade-rig, a simulated installation for
training and demonstrations without hardware, and colonnade-service, which
keeps a permanent installation connected, logged and under remote control
without a screen (a systemd unit, disabled until enabled).")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://colonnade-audio.example/)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
