# One library per folder. Sources are every .cpp under the folder except its
# tests/; the folder's tests/*.cpp make the library's one test executable.
#
#   vorn_library(NAME <target> DIR <folder> [KIND STATIC|SHARED|MODULE]
#                [INCLUDE <root>] [DEPS <targets...>] [TEST_DEPS <targets...>]
#                [EXCLUDE <regex>]  # sources that belong elsewhere
#                [TEST_SHARDS <n>]  # CTest runs the test executable as n parallel shards
#                [TEST_MAIN]  # the test folder brings its own main()
#                [QT])        # run moc over the library
#
# Each test executable is one CTest entry per shard, so the process start-up
# (sanitizer runtimes, a Qt application) is paid once per shard rather than
# once per test case; GoogleTest still names every failing case in the output.

# Qt 6.4's moc cannot parse the standard <concepts> header; moc only needs
# the Q_OBJECT classes, so it is told the header is already included.
set(VORN_MOC_OPTIONS "-D_GLIBCXX_CONCEPTS=1")

function(vorn_library)
  cmake_parse_arguments(L "QT;TEST_MAIN" "NAME;DIR;KIND;INCLUDE;EXCLUDE;TEST_SHARDS" "DEPS;TEST_DEPS" ${ARGN})
  if(NOT L_KIND)
    set(L_KIND STATIC)
  endif()
  if(NOT L_INCLUDE)
    set(L_INCLUDE "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  get_filename_component(dir "${CMAKE_CURRENT_SOURCE_DIR}/${L_DIR}" ABSOLUTE)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  list(FILTER sources EXCLUDE REGEX "^${dir}/tests/")
  if(L_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${L_EXCLUDE}")
  endif()
  set(cpps ${sources})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")

  if(cpps)
    add_library(${L_NAME} ${L_KIND} ${sources})
    target_include_directories(${L_NAME} PUBLIC "${L_INCLUDE}")
    target_link_libraries(${L_NAME} PUBLIC ${L_DEPS})
    if(L_QT)
      set_target_properties(${L_NAME} PROPERTIES AUTOMOC ON AUTOMOC_MOC_OPTIONS "${VORN_MOC_OPTIONS}")
    endif()
  else()
    # Nothing compiled yet: a header-only library.
    add_library(${L_NAME} INTERFACE)
    target_include_directories(${L_NAME} INTERFACE "${L_INCLUDE}")
    target_link_libraries(${L_NAME} INTERFACE ${L_DEPS})
  endif()

  if(VORN_BUILD_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${dir}/tests/*.cpp" "${dir}/tests/*.h")
    if(tests)
      set(exe ${L_NAME}-tests)
      add_executable(${exe} ${tests})
      target_link_libraries(${exe} PRIVATE ${L_NAME} ${L_TEST_DEPS} GTest::gtest GTest::gmock)
      if(NOT L_TEST_MAIN)
        target_link_libraries(${exe} PRIVATE GTest::gtest_main)
      endif()
      if(VORN_SANITIZE)
        # Test bodies are mostly temporaries: the scope checks on them and the
        # dynamic-type checks of their calls are close to a third of a test object's
        # code. The code under test keeps every check; heap, stack-overflow
        # and leak checks stay on in the tests too.
        target_compile_options(${exe} PRIVATE -fno-sanitize-address-use-after-scope -fno-sanitize=vptr)
        # GoogleTest names the file and line of a failed check itself; the
        # code under test keeps its line tables for sanitizer reports.
        target_compile_options(${exe} PRIVATE -g0)
      endif()
      if(L_QT)
        set_target_properties(${exe} PROPERTIES AUTOMOC ON AUTOMOC_MOC_OPTIONS "${VORN_MOC_OPTIONS}")
      endif()
      if(NOT L_TEST_SHARDS)
        set(L_TEST_SHARDS 1)
      endif()
      set(env
        "QT_QPA_PLATFORM=offscreen"
        "GTEST_BRIEF=1"
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
        "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/lsan.supp"
        "UBSAN_OPTIONS=print_stacktrace=1")
      math(EXPR last "${L_TEST_SHARDS} - 1")
      foreach(shard RANGE ${last})
        if(L_TEST_SHARDS EQUAL 1)
          set(test_name ${exe})
        else()
          set(test_name ${exe}-${shard})
        endif()
        add_test(NAME ${test_name} COMMAND ${exe})
        set_tests_properties(${test_name} PROPERTIES ENVIRONMENT
          "${env};GTEST_TOTAL_SHARDS=${L_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
      endforeach()
    endif()
  endif()
endfunction()
