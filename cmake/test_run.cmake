# What ctest does around the tests of this build folder (its
# CTestCustom.cmake, running tests/around_run.sh): before the first test,
# where packages the tests need are missing, it stops and names them all in
# one message; after the last, it prints what the run checked and every
# skip with its reason, from the TAP files the shell tests keep
# (tap_files(), in tests/CMakeLists.txt).
get_property(missing GLOBAL PROPERTY qav_missing_packages)
get_property(reasons GLOBAL PROPERTY qav_missing_reasons)
set(missing_file ${CMAKE_BINARY_DIR}/missing_packages.txt)
if(missing)
  list(REMOVE_DUPLICATES missing)
  list(SORT missing)
  list(JOIN missing " " packages)
  list(JOIN reasons "\n  " why)
  file(WRITE ${missing_file}
       "The tests cannot run: packages they need are missing here.\n"
       "Install them, then run the test command again:\n\n"
       "    sudo apt install ${packages}\n\n"
       "What needs them:\n  ${why}\n")
  message(STATUS "The tests need packages missing here (the program builds "
                 "without them): sudo apt install ${packages}")
else()
  file(REMOVE ${missing_file})
endif()
set(around "bash ${PROJECT_SOURCE_DIR}/tests/around_run.sh")
set(pre_test "${around} before ${CMAKE_BINARY_DIR}")
set(post_test "${around} after ${CMAKE_BINARY_DIR}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/CTestCustom.cmake CONTENT [[
set(CTEST_CUSTOM_PRE_TEST "@pre_test@")
set(CTEST_CUSTOM_POST_TEST "@post_test@")
]] @ONLY)

