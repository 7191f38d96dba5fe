# Builds the programs as the README's release build does (Release, no tests) in BINARY_DIR,
# from scratch, and fails when the compiler prints a warning: a user's build prints none.
# Run with -DSOURCE_DIR=... -DBINARY_DIR=... -DCXX_COMPILER=... -P CheckReleaseBuild.cmake.
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G Ninja -DCMAKE_BUILD_TYPE=Release
          -DBUILD_TESTING=OFF -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the release build could not be configured:\n${output}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --clean-first -j 2
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the release build failed:\n${output}")
endif()
if(output MATCHES "warning:")
  message(FATAL_ERROR "the release build printed warnings:\n${output}")
endif()
