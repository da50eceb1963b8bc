# Debian package: `cpack -G DEB` in the build directory writes quorvane_<version>_<arch>.deb.
# Only the full program is packaged; the Qt-free core alone is not something to install.
if(NOT TARGET quorvane)
    return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "The Quorvane developers")
set(CPACK_PACKAGE_CONTACT "The Quorvane developers <maintainers@quorvane.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quorvane.example/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find where a mobile phone number is registered")
set(CPACK_PACKAGE_DESCRIPTION
"Quorvane tells you where a mobile phone number is registered: type the
number, press the query button, and the number's home location is added
to the results list. It looks the number up through a web search page
loaded by a hidden browser engine; only the search request leaves the
machine, over HTTPS, and nothing is stored.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from dpkg-shlibdeps (dpkg-dev) run over the installed binary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's captions are Chinese: without a CJK font they show as empty boxes.
set(quorvane_depends "fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei")
# Qt's own texts (context menus, standard buttons) in Chinese, as all the others.
string(APPEND quorvane_depends ", qt6-translations-l10n")
# The Chromium binding drives a browser installed beside it.
if(QUORVANE_WITH_CHROMIUM)
    string(APPEND quorvane_depends
        ", chromium | chromium-browser | google-chrome-stable | google-chrome | microsoft-edge-stable")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${quorvane_depends}")
# Qt's Wayland platform, for a Wayland session without XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
