# The paper margin page of the paper-options sheet and its test program.
target_sources(tarn_uifeatures PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/margin_page.cpp)

if(TARN_BUILD_TESTS)
  tarn_add_test(uifeat_margins_tests
    SOURCES
      tests/margin_page_test.cpp
    LIBS tarn_uiplugin tarn_uifeatures tarn_uisheets_testing tarn_platform_testing)
  if(TARGET uifeat_margins_tests)
    target_include_directories(uifeat_margins_tests PRIVATE ${PROJECT_SOURCE_DIR}/ui/res)
    add_dependencies(uifeat_margins_tests tarn_sample_models tarn-modelc tarnres)
    tarn_add_resources(uifeat_margins_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/res/margins_test.rc
      INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/tests/res ${PROJECT_SOURCE_DIR}/platform/user/include
        ${PROJECT_SOURCE_DIR}/platform/win32ext/include)
  endif()
endif()
