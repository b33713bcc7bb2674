# The Debian package that `make package` (cpack -G DEB) builds from the install rules: the same
# files under /usr, its dependencies computed from the linked libraries by dpkg-shlibdeps.
set(TSC_PACKAGE_MAINTAINER "The tsccalc authors <tsccalc@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The tsccalc authors")
set(CPACK_PACKAGE_CONTACT ${TSC_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
# The long description, in lines short enough for apt's display.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "A calculator for physicists and students that simulates the thermally"
       "stimulated current (TSC) curve of a sample holding one kind of trap that"
       "empties by first-order kinetics under linear heating. The window (in"
       "Japanese) lists every point of the curve, plots it, shows the peak and"
       "saves the list as text; the command tsccurve writes the same list from"
       "scripts.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beyond the libraries: the window's gothic and mincho faces, and Qt's Japanese texts for its own
# buttons and file dialogs (the window works without them, in English).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, fonts-ipafont-mincho")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")

include(CPack)
