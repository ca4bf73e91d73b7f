# Installation layout and the Debian package (cpack -G DEB, or scripts/package.sh).
include(GNUInstallDirs)

install(TARGETS suanpan suanpan-cli suanpan-designer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/suanpan.desktop packaging/suanpan-designer.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/suanpan.svg packaging/suanpan-designer.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES packaging/suanpan-template.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
# Scheduled backups: a template service and timer per account database,
# installed but not enabled (README "Installing the package").
install(FILES packaging/suanpan-backup@.service packaging/suanpan-backup@.timer
        DESTINATION lib/systemd/system)
install(FILES packaging/backup-example.conf DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/suanpan)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/suanpan)

# The man page and the changelog are made from the build: the man page from
# the tool's own usage text, so it lists exactly the commands this build has.
set(_pkg ${PROJECT_BINARY_DIR}/packaging)
add_custom_command(
  OUTPUT ${_pkg}/suanpan-cli.1.gz ${_pkg}/suanpan.1.gz ${_pkg}/suanpan-designer.1.gz ${_pkg}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:suanpan-cli> -DOUT=${_pkg} -DVERSION=${PROJECT_VERSION}
          -DPAGES=${PROJECT_SOURCE_DIR}/packaging
          -P ${PROJECT_SOURCE_DIR}/cmake/PackagingDocs.cmake
  DEPENDS suanpan-cli ${PROJECT_SOURCE_DIR}/cmake/PackagingDocs.cmake
          ${PROJECT_SOURCE_DIR}/packaging/suanpan.1 ${PROJECT_SOURCE_DIR}/packaging/suanpan-designer.1
  COMMENT "Man page and changelog of the package")
add_custom_target(suanpan_package_docs ALL DEPENDS ${_pkg}/suanpan-cli.1.gz ${_pkg}/changelog.gz)
install(FILES ${_pkg}/suanpan-cli.1.gz ${_pkg}/suanpan.1.gz ${_pkg}/suanpan-designer.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_pkg}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/suanpan)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME suanpan)
set(CPACK_PACKAGE_VENDOR "The Suanpan developers")
set(CPACK_PACKAGE_CONTACT "The Suanpan developers <suanpan-developers@example.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "business client for purchasing, sales, warehouse and cash work")
set(CPACK_PACKAGE_DESCRIPTION
    "Suanpan (算盘) is a desktop business client for small and medium trading and\n"
    "manufacturing companies: purchasing, sales, warehouse and cash work, the\n"
    "master data behind them, and the reports and printed documents drawn from\n"
    "them, with a Chinese user interface. It keeps its data in one SQLite file or\n"
    "on a PostgreSQL server.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://suanpan.invalid/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the shared-library scan cannot see: the Qt plugins loaded at run time
# (database drivers, the display platform), the report fonts and pg_dump.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-sqlite, libqt6sql6-psql, qt6-qpa-plugins, fonts-noto-cjk, postgresql-client")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
