# Read by cpack once per package kind (CPACK_PROJECT_CONFIG_FILE): the zip is
# tolvanix-<version>-win64.zip, the installer beside it
# tolvanix-<version>-setup.exe.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-setup")
endif()
