# Terrain files, elevation bands, model outlines and the memory scan: the exports as callers see them, and
# replays of damaged inputs against the readers inside the library.
add_project_test(molvy_terrain_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TerrainTest.cpp ${CMAKE_CURRENT_LIST_DIR}/TerrainReplayTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/LodTest.cpp ${CMAKE_CURRENT_LIST_DIR}/LodReplayTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/LodThinningTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/LodTerrainScanExportTest.cpp
  LIBS molvy test_support molvy_impl ${CMAKE_DL_LIBS} GTest::gtest_main
  LABEL unit)

# The scan against a real process (tools/peers/scantarget) found through the window directory.
add_project_test(molvy_scan_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MemoryScanTest.cpp
  LIBS molvy test_support molvy_impl platform_sys GTest::gtest_main
  LABEL e2e)
add_dependencies(molvy_scan_tests scantarget)
