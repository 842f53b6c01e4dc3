# The Debian package: `cpack -G DEB` in a Release tree configured with CMAKE_INSTALL_PREFIX=/usr
# (scripts/package does both). whisper.cpp and llama.cpp are linked statically into the program;
# the package's dependencies are read off the binary by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvex)
set(CPACK_PACKAGE_VENDOR "The Talvex developers")
set(CPACK_PACKAGE_CONTACT "The Talvex developers <${TALVEX_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hold-to-talk dictation that types where you work")
set(CPACK_PACKAGE_DESCRIPTION
    "Hold a key, speak, let go: the clip is transcribed on this machine by\n\
whisper.cpp, optionally tidied by a cleanup language model (a cloud provider\n\
with your own key, or a local model on llama.cpp), and pasted into the\n\
application that had the focus, with the clipboard saved and put back.\n\
Talvex lives in the system tray.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# What the binary loads or runs at run time, which dpkg-shlibdeps cannot see: Qt's Wayland platform
# plugin (the windows on a Wayland session without XWayland) and xdg-open (links and mail drafts).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, xdg-utils")
# Directories the package shares with the system belong to it only as parents of its files.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The copyright file, the changelog (of a native package: changelog.gz) and the manual page
# Debian asks of every package; the compressed files are made reproducibly (gzip -n).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(talvex_changelog "${CMAKE_CURRENT_BINARY_DIR}/changelog")
string(TIMESTAMP talvex_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${talvex_changelog}"
     "talvex (${PROJECT_VERSION}) unstable; urgency=low\n\n"
     "  * Release ${PROJECT_VERSION}.\n\n"
     " -- ${CPACK_PACKAGE_CONTACT}  ${talvex_changelog_date}\n")
set(talvex_manual "${PROJECT_SOURCE_DIR}/packaging/talvex.1")
set(talvex_compressed "${talvex_changelog}.gz" "${CMAKE_CURRENT_BINARY_DIR}/talvex.1.gz")
add_custom_command(OUTPUT ${talvex_compressed}
                   COMMAND gzip -n -9 -c "${talvex_changelog}" > "${talvex_changelog}.gz"
                   COMMAND gzip -n -9 -c "${talvex_manual}" > "${CMAKE_CURRENT_BINARY_DIR}/talvex.1.gz"
                   DEPENDS "${talvex_changelog}" "${talvex_manual}")
add_custom_target(talvex_package_docs ALL DEPENDS ${talvex_compressed})
install(FILES "${talvex_changelog}.gz" DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/talvex.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

include(CPack)
