# The about box (its tests are in the advanced topic's test program).
target_sources(tarn_uifeatures PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/about_box.cpp)
