# Device settings, account settings and device options pages, and the unit
# that rebuilds a setting's option list under an open page (shared with the
# watermark page).
target_sources(tarn_uifeatures PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/row_options.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/device_options_page.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/device_settings_page.cpp)

if(TARN_BUILD_TESTS)
  tarn_add_test(uifeat_devices_tests
    SOURCES
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/row_options_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/device_options_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/device_settings_test.cpp
    LIBS tarn_uifeatures tarn_uisheets_testing tarn_platform_testing)
  if(TARGET uifeat_devices_tests)
    target_include_directories(uifeat_devices_tests PRIVATE ${PROJECT_SOURCE_DIR}/ui/res
      ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    add_dependencies(uifeat_devices_tests tarn_sample_models tarn-modelc tarnres)
    # The device options page reads the printer through the outside
    # library's scripted stand-in (built with the device configuration's
    # tests).
    if(TARGET uidevcfg_standin_a)
      add_dependencies(uifeat_devices_tests uidevcfg_standin_a)
      target_compile_definitions(uifeat_devices_tests PRIVATE
        TARN_DEVCFG_STANDIN="$<TARGET_FILE:uidevcfg_standin_a>"
        TARN_DEVCFG_MODEL_SOURCE="${PROJECT_SOURCE_DIR}/testdata/models/vtq821n.mdl")
    endif()
    tarn_add_resources(uifeat_devices_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/res/devices_test.rc
      INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/tests/res ${PROJECT_SOURCE_DIR}/platform/user/include
        ${PROJECT_SOURCE_DIR}/platform/win32ext/include)
  endif()
endif()
