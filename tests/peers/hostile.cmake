# tolvanix-size against the hostile server of hostile_server.py, which the
# test runs in a thread of its own, on loopback ports the kernel picks.
# Included from this folder's CMakeLists.txt.
# TOLVANIX_PYTHON3 comes from the CMakeLists.txt that includes this file.
add_test(NAME hostile_server_e2e
  COMMAND ${TOLVANIX_PYTHON3} -B -m unittest -v test_hostile
  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
# The slowest cases wait out the program's 30 s time-out, side by side.
set_tests_properties(hostile_server_e2e PROPERTIES
  ENVIRONMENT "TOLVANIX_SIZE=$<TARGET_FILE:tolvanix-size>;LANG=C;LC_ALL=C"
  LABELS e2e
  TIMEOUT 120)
