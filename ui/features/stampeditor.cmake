# The stamp editor dialogs, the stamp preview and their test program.
target_sources(tarn_uifeatures PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/stamp_editor.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/stamp_preview.cpp)

if(TARN_BUILD_TESTS)
  # The dialogs driven click by click, minutes in all: two shards.
  tarn_add_test(uifeat_stampeditor_tests SHARDS 2
    SOURCES
      tests/stamp_editor_test.cpp
      tests/stamp_preview_test.cpp
    LIBS tarn_uifeatures tarn_uisheets_testing tarn_platform_testing tarn_platform_user_snapshot)
  if(TARGET uifeat_stampeditor_tests)
    target_include_directories(uifeat_stampeditor_tests PRIVATE ${PROJECT_SOURCE_DIR}/ui/res ${PROJECT_SOURCE_DIR}/draw/include)
    add_dependencies(uifeat_stampeditor_tests tarn_sample_models tarn-modelc tarnres)
    tarn_add_resources(uifeat_stampeditor_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/res/stampeditor_test.rc
      INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/tests/res ${PROJECT_SOURCE_DIR}/platform/user/include
        ${PROJECT_SOURCE_DIR}/platform/win32ext/include)
  endif()
endif()
