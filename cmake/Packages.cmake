# What users install, made by CPack from the install rules
# (`cmake --build --preset NAME --target package`):
#   Linux    tolvanix_<version>_amd64.deb
#   Windows  tolvanix-<version>-setup.exe (per user, no administrator rights)
#            and tolvanix-<version>-win64.zip (portable: pref.ini beside it)
# The files they hold besides the programs are in packaging/.

set(TOLVANIX_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(TOLVANIX_HOME_PAGE "http://tolvanix.org/")

set(CPACK_PACKAGE_NAME tolvanix)
set(CPACK_PACKAGE_VENDOR "the Tolvanix developers")
set(CPACK_PACKAGE_CONTACT "the Tolvanix developers <de-l-or@tolvanix.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL ${TOLVANIX_HOME_PAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "tells the size of a file on the web before you download it")
set(CPACK_PACKAGE_DESCRIPTION
  "Tolvanix asks the server for a file's size with an HTTP HEAD request,
straight or through an HTTP proxy, with Basic logins where needed, and shows
the size, the file name, the response time and the server's raw answer.
It notices links copied anywhere and offers to size them, and waits in the
notification area when minimised.

tolvanix-size runs the same query from a terminal.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Users get the programs without their debugging information.
set(CPACK_STRIP_FILES ON)
# Folders made while staging: the same on every machine, whatever its umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# package_source: the tracked tree, never the build folders.
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git/")

# Per package kind, at cpack time: the installer's own file name.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageFileNames.cmake)

# The Debian package of an installed file; `fallback` where dpkg does not
# know it (another distribution, a Qt of one's own).
function(tolvanix_debian_package_of file fallback out)
  set(package ${fallback})
  if(file AND EXISTS "${file}")
    get_filename_component(real "${file}" REALPATH)
    foreach(path IN ITEMS "${file}" "${real}")
      execute_process(COMMAND dpkg-query --search "${path}"
        OUTPUT_VARIABLE found ERROR_QUIET RESULT_VARIABLE status)
      if(status EQUAL 0 AND found MATCHES "^([^:, ]+)")
        set(package ${CMAKE_MATCH_1})
        break()
      endif()
    endforeach()
  endif()
  set(${out} ${package} PARENT_SCOPE)
endfunction()

if(WIN32)
  # ---- Windows: the installer and the portable zip --------------------------
  # Beside the programs: the licence and a short README, with Windows line ends.
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_BINARY_DIR}/packaging/LICENSE
    @ONLY NEWLINE_STYLE CRLF)
  configure_file(${TOLVANIX_PACKAGING_DIR}/windows/README.txt
    ${CMAKE_CURRENT_BINARY_DIR}/packaging/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/LICENSE
                ${CMAKE_CURRENT_BINARY_DIR}/packaging/README.txt
    DESTINATION ${TOLVANIX_INSTALL_BINDIR})

  set(CPACK_GENERATOR NSIS ZIP)
  set(CPACK_PACKAGE_FILE_NAME tolvanix-${PROJECT_VERSION}-win64)
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Tolvanix)
  # The installer asks a running program to close by its window class, which
  # the program names in one place.
  file(STRINGS ${PROJECT_SOURCE_DIR}/src/win32/ui/control_ids.h class_line
    REGEX "kMainWindowClass\\[\\] *= *L\"[^\"]+\"")
  if(NOT class_line MATCHES "L\"([^\"]+)\"")
    message(FATAL_ERROR "kMainWindowClass not found in src/win32/ui/control_ids.h")
  endif()
  set(CPACK_TOLVANIX_WINDOW_CLASS ${CMAKE_MATCH_1})
  set(CPACK_TOLVANIX_HOME_PAGE ${TOLVANIX_HOME_PAGE})
  set(CPACK_TOLVANIX_ICON ${PROJECT_SOURCE_DIR}/assets/tolvanix.ico)
  set(CPACK_TOLVANIX_NSIS_DIR ${TOLVANIX_PACKAGING_DIR}/windows)
  # cpack takes NSIS.template.in from its module path before its own.
  set(CPACK_MODULE_PATH ${TOLVANIX_PACKAGING_DIR}/windows)
elseif(TOLVANIX_BUILD_QT)
  # ---- Linux: the Debian package --------------------------------------------
  install(FILES ${TOLVANIX_PACKAGING_DIR}/linux/org.tolvanix.Tolvanix.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${TOLVANIX_PACKAGING_DIR}/linux/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # Man pages go out compressed, as Debian has them; -n keeps the compressed
  # bytes the same from build to build.
  set(man_pages)
  foreach(page tolvanix.1 tolvanix-size.1)
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/packaging/man/${page})
    add_custom_command(OUTPUT ${copy}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${TOLVANIX_PACKAGING_DIR}/man/${page} ${copy}
      COMMAND gzip -9 -n -f ${copy}
      DEPENDS ${TOLVANIX_PACKAGING_DIR}/man/${page}
      COMMENT "Compressing the man page ${page}"
      VERBATIM)
    list(APPEND man_pages ${copy}.gz)
  endforeach()
  add_custom_target(tolvanix_man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The libraries the programs link come from dpkg-shlibdeps; these are what
  # they load by name at run time, which no library's dependencies bring:
  # Qt's xcb platform plugin (its package differs between Debian releases),
  # and libsecret, which QtKeychain opens to reach the keyring.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  find_package(Qt6 6.2 REQUIRED COMPONENTS Gui)
  if(TARGET Qt6::QXcbIntegrationPlugin)
    get_target_property(xcb_plugin Qt6::QXcbIntegrationPlugin LOCATION)
  endif()
  tolvanix_debian_package_of("${xcb_plugin}" libqt6gui6 xcb_package)
  # Where the plugin ships with Qt's Gui library (Debian 12), shlibdeps names
  # that package already.
  get_target_property(gui_library Qt6::Gui LOCATION)
  tolvanix_debian_package_of("${gui_library}" "" gui_package)
  find_library(TOLVANIX_LIBSECRET NAMES libsecret-1.so.0 secret-1)
  tolvanix_debian_package_of("${TOLVANIX_LIBSECRET}" libsecret-1-0 libsecret_package)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS ${libsecret_package})
  if(NOT xcb_package STREQUAL gui_package)
    string(PREPEND CPACK_DEBIAN_PACKAGE_DEPENDS "${xcb_package}, ")
  endif()
  # A keyring keeps passwords from run to run; without one they last for the
  # run. Liberation fonts are the metric twins of the window's Arial and
  # Courier New.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, fonts-liberation")
endif()

# Builds without a front end to ship (the sanitizer and fuzzing ones) make
# no package.
if(CPACK_GENERATOR)
  include(CPack)
endif()
