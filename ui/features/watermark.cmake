# The watermark page: the stamp list with its editor, delete and annotation
# buttons, the stamp face lists and the form overlay rows.
target_sources(tarn_uifeatures PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/watermark_page.cpp)

if(TARN_BUILD_TESTS)
  tarn_add_test(uifeat_watermark_tests
    SOURCES
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/watermark_page_test.cpp
    LIBS tarn_uifeatures tarn_uiplugin tarn_uisheets_testing tarn_platform_testing)
  if(TARGET uifeat_watermark_tests)
    target_include_directories(uifeat_watermark_tests PRIVATE ${PROJECT_SOURCE_DIR}/ui/res
      ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    add_dependencies(uifeat_watermark_tests tarn_sample_models tarn-modelc tarnres)
    # Pictures of the page for people to look at ($TARN_UI_PICTURES).
    target_link_libraries(uifeat_watermark_tests PRIVATE tarn_platform_user_snapshot)
    tarn_add_resources(uifeat_watermark_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/res/watermark_test.rc
      INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/tests/res ${PROJECT_SOURCE_DIR}/platform/user/include
        ${PROJECT_SOURCE_DIR}/platform/win32ext/include)
  endif()
endif()
