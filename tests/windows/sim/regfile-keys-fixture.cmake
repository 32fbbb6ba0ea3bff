# Read by ctest after the tests discovered in regfile-checks-win: in each
# kind of prefix its tests require the fixture regfile_keys_KIND too, so
# that its cleanup test, windows.wine.regfile.remove-keys (windows.wine64.
# ...), runs after the last of them. (gtest_discover_tests passes on
# properties of one value each.)
if(DEFINED regfile_checks_32)
  set_tests_properties(${regfile_checks_32} PROPERTIES
    FIXTURES_REQUIRED "wine_prefix;regfile_keys_32")
endif()
if(DEFINED regfile_checks_64)
  set_tests_properties(${regfile_checks_64} PROPERTIES
    FIXTURES_REQUIRED "wine_prefix64;regfile_keys_64")
endif()
