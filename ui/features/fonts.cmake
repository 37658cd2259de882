# The font settings dialog and the font substitution dialog.
target_sources(tarn_uifeatures PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/font_dialogs.cpp)

if(TARN_BUILD_TESTS)
  tarn_add_test(uifeat_fonts_tests
    SOURCES
      tests/font_dialogs_test.cpp
    LIBS tarn_uifeatures tarn_uisheets_testing tarn_platform_testing tarn_platform_user_snapshot)
  if(TARGET uifeat_fonts_tests)
    target_include_directories(uifeat_fonts_tests PRIVATE ${PROJECT_SOURCE_DIR}/ui/res)
    add_dependencies(uifeat_fonts_tests tarn_sample_models tarn-modelc tarnres)
    tarn_add_resources(uifeat_fonts_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/res/graphics_test.rc
      INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/tests/res ${PROJECT_SOURCE_DIR}/platform/user/include
        ${PROJECT_SOURCE_DIR}/platform/win32ext/include)
  endif()
endif()
