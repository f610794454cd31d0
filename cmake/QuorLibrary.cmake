# quor_library(NAME DEPENDS dep...)
# One static library per folder, made of every .cpp in it. A folder that has
# no sources yet still yields a target, so that dependants can link it.
function(quor_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${QUOR_ROOT})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${QUOR_ROOT})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# quor_test(NAME DEPENDS dep...): one GoogleTest program made of every .cpp
# in the calling folder.
function(quor_test name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${QUOR_ROOT} ${QUOR_ROOT}/tests)
  target_compile_definitions(${name} PRIVATE
    QUOR_SOURCE_DIR="${QUOR_ROOT}"
    QUOR_FIXTURES_DIR="${QUOR_ROOT}/tests/fixtures"
    QUOR_REAL_FILES_DIR="${QUOR_ROOT}/../shared/real-files"
    QUOR_BUILD_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
