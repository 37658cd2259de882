# The page layout dialog, the colour matching page and the binding and page
# offset page, with their test program.
target_sources(tarn_uifeatures PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/layout_dialogs.cpp)

if(TARN_BUILD_TESTS)
  tarn_add_test(uifeat_layout_tests
    SOURCES
      tests/layout_dialogs_test.cpp
    LIBS tarn_uifeatures tarn_uisheets_testing tarn_platform_testing)
  if(TARGET uifeat_layout_tests)
    target_include_directories(uifeat_layout_tests PRIVATE ${PROJECT_SOURCE_DIR}/ui/res)
    add_dependencies(uifeat_layout_tests tarn_sample_models tarn-modelc tarnres)
    tarn_add_resources(uifeat_layout_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/res/margins_test.rc
      INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/tests/res ${PROJECT_SOURCE_DIR}/platform/user/include
        ${PROJECT_SOURCE_DIR}/platform/win32ext/include)
    # ICC profiles for the profile checks are made with Little CMS.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(TARN_LCMS2 REQUIRED IMPORTED_TARGET lcms2)
    target_link_libraries(uifeat_layout_tests PRIVATE PkgConfig::TARN_LCMS2)
  endif()
endif()
