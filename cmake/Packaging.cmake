# The Debian package: `cpack -G DEB` in a Release tree configured with CMAKE_INSTALL_PREFIX=/usr
# (scripts/package does both). whisper.cpp and llama.cpp are linked statically into the program;
# the package's dependencies are read off the binary by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvex)
set(CPACK_PACKAGE_VENDOR "The Talvex developers")
set(CPACK_PACKAGE_CONTACT "The Talvex developers <${TALVEX_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hold-to-talk dictation that types where you work")
set(CPACK_PACKAGE_DESCRIPTION
    "Hold a key, speak, let go: the clip is transcribed on this machine by whisper.cpp,\n\
optionally tidied by a cleanup language model (a cloud provider with your own key, or a\n\
local model on llama.cpp), and pasted into the application that had the focus, with the\n\
clipboard saved and put back. Talvex lives in the system tray.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Directories the package shares with the system belong to it only as parents of its files.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The copyright file and the changelog Debian asks of every package.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(talvex_changelog "${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian")
string(TIMESTAMP talvex_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${talvex_changelog}"
     "talvex (${PROJECT_VERSION}) unstable; urgency=low\n\n"
     "  * Release ${PROJECT_VERSION}.\n\n"
     " -- ${CPACK_PACKAGE_CONTACT}  ${talvex_changelog_date}\n")
add_custom_command(OUTPUT "${talvex_changelog}.gz"
                   COMMAND gzip -n -9 -c "${talvex_changelog}" > "${talvex_changelog}.gz"
                   DEPENDS "${talvex_changelog}")
add_custom_target(talvex_changelog ALL DEPENDS "${talvex_changelog}.gz")
install(FILES "${talvex_changelog}.gz" DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
