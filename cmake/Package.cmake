# The Debian package that `make package` (cpack -G DEB) builds from the install rules: the same
# files under /usr, its dependencies computed from the linked libraries by dpkg-shlibdeps.
# The Maintainer field, "Name <address>"; the changelog is signed by it too.
set(TSC_PACKAGE_MAINTAINER "The tsccalc authors <maintainers@tsccalc.org>"
    CACHE STRING "Maintainer field of the Debian package")

# The package's changelog, as Debian keeps it (/usr/share/doc/<package>/changelog.gz), installed by
# `cmake --install` as well so that the package holds exactly what the install rules put in place.
# gzip -n: no name or time stamp in the header, so the file is the same on every build; -k keeps
# the text it was made from.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${PROJECT_BINARY_DIR}/package/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/package/changelog.gz
  COMMAND gzip -9nkf changelog
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/package
  DEPENDS ${PROJECT_BINARY_DIR}/package/changelog
  COMMENT "Compressing the package's changelog" VERBATIM)
add_custom_target(tsc_package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/package/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/package/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
