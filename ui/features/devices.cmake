# Device settings, account settings and device options pages, and the unit
# that rebuilds a setting's option list under an open page (shared with the
# watermark page).
target_sources(tarn_uifeatures PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/row_options.cpp)

if(TARN_BUILD_TESTS)
  tarn_add_test(uifeat_devices_tests
    SOURCES
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/row_options_test.cpp
    LIBS tarn_uifeatures tarn_uisheets_testing tarn_platform_testing)
  if(TARGET uifeat_devices_tests)
    target_include_directories(uifeat_devices_tests PRIVATE ${PROJECT_SOURCE_DIR}/ui/res
      ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    add_dependencies(uifeat_devices_tests tarn_sample_models tarn-modelc tarnres)
    tarn_add_resources(uifeat_devices_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/res/devices_test.rc
      INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/tests/res ${PROJECT_SOURCE_DIR}/platform/user/include
        ${PROJECT_SOURCE_DIR}/platform/win32ext/include)
  endif()
endif()
