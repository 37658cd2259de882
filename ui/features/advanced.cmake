# The advanced page, its banner, slip-sheet, layout and annotation dialogs,
# and the test program of the advanced, about and guide topics.
target_sources(tarn_uifeatures PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/advanced_page.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/annotation_dialog.cpp)

if(TARN_BUILD_TESTS)
  tarn_add_test(uifeat_advanced_tests
    SOURCES
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/advanced_page_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/about_box_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/guide_pages_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/annotation_dialog_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/pictures_test.cpp
    LIBS tarn_uifeatures tarn_uisheets_testing tarn_platform_testing tarn_platform_user_snapshot)
  if(TARGET uifeat_advanced_tests)
    target_include_directories(uifeat_advanced_tests PRIVATE ${PROJECT_SOURCE_DIR}/ui/res
      ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    # The outside fax phonebook library: a stand-in that notes its calls.
    add_library(uifeat_phonebook_standin SHARED ${CMAKE_CURRENT_SOURCE_DIR}/tests/standins/phonebook.cpp)
    set_target_properties(uifeat_phonebook_standin PROPERTIES CXX_VISIBILITY_PRESET hidden)
    target_include_directories(uifeat_phonebook_standin PRIVATE ${PROJECT_SOURCE_DIR}/platform/include)
    add_dependencies(uifeat_advanced_tests tarn_sample_models tarn-modelc tarnres uifeat_phonebook_standin)
    target_compile_definitions(uifeat_advanced_tests PRIVATE
      TARN_PHONEBOOK_STANDIN="$<TARGET_FILE:uifeat_phonebook_standin>")
    tarn_add_resources(uifeat_advanced_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/res/advanced_test.rc
      INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/tests/res ${PROJECT_SOURCE_DIR}/ui/res
        ${PROJECT_SOURCE_DIR}/platform/user/include ${PROJECT_SOURCE_DIR}/platform/win32ext/include)
  endif()
endif()
