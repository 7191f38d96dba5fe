# The Debian package: `cpack -G DEB` in a build configured with the prefix the package
# installs to (scripts/make-package.sh uses /usr), so that the manual's place the programs
# name is where the package puts it. The maintainer is DIALFEE_MAINTAINER.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dialfee)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "telephone cost calculator for FidoNet mail systems")
set(CPACK_PACKAGE_DESCRIPTION
    "DIALFEE prices the calls of a FidoNet mailer from its outbound history and
its log by a per-node day and night tariff, and reports totals and statistics
on a text screen, in a results file, on the printer and as netmail. It runs
interactively in a terminal or unattended from cron, and its files keep the
DOS layout byte for byte.

LINEJOIN joins the histories and logs of several mailer lines into one.")
set(CPACK_PACKAGE_CONTACT "${DIALFEE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DIALFEE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS cups-client)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DIALFEE_OBJCOPY "${CMAKE_OBJCOPY}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StripPackageComments.cmake)
include(CPack)
