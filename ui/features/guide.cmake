# The guide pages and the fax phonebook button (their tests are in the
# advanced topic's test program).
target_sources(tarn_uifeatures PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/guide_pages.cpp)
