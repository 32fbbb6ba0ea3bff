# Read by ctest after the tests discovered in regfile-checks-win: each of
# them requires the fixture regfile_keys too, so that its cleanup test,
# windows.wine.regfile.remove-keys, runs after the last of them.
# (gtest_discover_tests passes on properties of one value each.)
if(DEFINED regfile-checks-win_TESTS)
  set_tests_properties(${regfile-checks-win_TESTS} PROPERTIES
    FIXTURES_REQUIRED "wine_prefix;regfile_keys")
endif()
