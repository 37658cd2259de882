# The twenty user custom paper sizes of the device sheet: their forms and
# slot settings, and the dialog that edits them.
target_sources(tarn_uifeatures PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/custom_papers.cpp)

if(TARN_BUILD_TESTS)
  tarn_add_test(uifeat_custompaper_tests
    SOURCES
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/custom_papers_test.cpp
    LIBS tarn_uifeatures tarn_uisheets_testing tarn_platform_testing)
  if(TARGET uifeat_custompaper_tests)
    target_include_directories(uifeat_custompaper_tests PRIVATE ${PROJECT_SOURCE_DIR}/ui/res)
    add_dependencies(uifeat_custompaper_tests tarn_sample_models tarn-modelc tarnres)
    tarn_add_resources(uifeat_custompaper_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/res/custompaper_test.rc
      INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/tests/res ${PROJECT_SOURCE_DIR}/platform/user/include
        ${PROJECT_SOURCE_DIR}/platform/win32ext/include)
  endif()
endif()
