# The graphics tab (both variants) and the colour adjustment sheet's
# adjustment and toner balance pages.
target_sources(tarn_uifeatures PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/graphics_page.cpp)

if(TARN_BUILD_TESTS)
  tarn_add_test(uifeat_graphics_tests
    SOURCES
      tests/graphics_page_test.cpp
    LIBS tarn_uifeatures tarn_uisheets_testing tarn_platform_testing tarn_platform_user_snapshot)
  if(TARGET uifeat_graphics_tests)
    target_include_directories(uifeat_graphics_tests PRIVATE ${PROJECT_SOURCE_DIR}/ui/res)
    add_dependencies(uifeat_graphics_tests tarn_sample_models tarn-modelc tarnres)
    tarn_add_resources(uifeat_graphics_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/res/graphics_test.rc
      INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/tests/res ${PROJECT_SOURCE_DIR}/platform/user/include
        ${PROJECT_SOURCE_DIR}/platform/win32ext/include)
  endif()
endif()
