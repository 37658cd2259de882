# The paper margin page of the paper-options sheet and the margin check of a
# field being edited, built into the feature pages (this file is included by
# ui/features), and their test program.
# Its file-scope names meet the feature pages' in a unity batch.
tarn_compile_alone(${CMAKE_CURRENT_LIST_DIR}/src/margin_page.cpp)
target_sources(tarn_uifeatures PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src/margin_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/margin_edit.cpp)
# The pages' shared message tests (page_support.h).
target_include_directories(tarn_uifeatures PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(tarn_uifeatures PUBLIC tarn_uimargins)

if(TARN_BUILD_TESTS)
  tarn_add_test(uimargins_page_tests NO_UNITY
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/tests/margin_page_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/margin_edit_test.cpp
    LIBS tarn_uiplugin tarn_uifeatures tarn_uisheets_testing tarn_platform_testing tarn_devmode_testing)
  if(TARGET uimargins_page_tests)
    # The resource numbers, the feature pages' sheet fixture and the stores'
    # fixture the edit check runs on.
    target_include_directories(uimargins_page_tests PRIVATE ${PROJECT_SOURCE_DIR}/ui/res
      ${CMAKE_CURRENT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/ui/stores/tests)
    add_dependencies(uimargins_page_tests tarn_sample_models tarn-modelc tarnres)
    tarn_add_resources(uimargins_page_tests ${CMAKE_CURRENT_LIST_DIR}/tests/res/margins_test.rc
      INCLUDES ${CMAKE_CURRENT_LIST_DIR}/tests/res ${PROJECT_SOURCE_DIR}/platform/user/include
        ${PROJECT_SOURCE_DIR}/platform/win32ext/include)
  endif()
endif()
