# Installs Kelvora where a Linux desktop finds it and describes the Debian package.
# The program and its help file share one program folder, because the help command looks for
# Kelvora.chm beside the program file; a link on the PATH starts it.
include(GNUInstallDirs)
set(KV_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/kelvora)

install(TARGETS kelvora RUNTIME DESTINATION ${KV_PROGRAM_DIR})
install(FILES ${KV_HELP_FILE} DESTINATION ${KV_PROGRAM_DIR})
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK ../${KV_PROGRAM_DIR}/kelvora
       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kelvora\" SYMBOLIC)")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/org.kelvora.Kelvora.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/org.kelvora.Kelvora.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/${size}x${size}/kelvora.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kelvora developers <dev@kelvora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Mathematics and physics calculators with record windows")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6printsupport6 (>= 6.4), libicu72, libjpeg62-turbo, libcups2, libstdc++6, libc6, fonts-noto-cjk, qt6-translations-l10n, qt6-wayland, xdg-utils")
# The help command hands Kelvora.chm to the desktop's application for CHM files through
# xdg-open (xdg-utils), or starts a CHM viewer directly when the desktop names none; xchm shows
# its Chinese contents.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xchm)
include(CPack)

