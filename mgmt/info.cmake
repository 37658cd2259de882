# Device option classes, option readers and printer information.
set(TARN_MGMT_INFO_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/info/qrt_connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/info/qrt_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/info/qrt_printer_info.cpp)

# Test programs (after tarn_mgmt exists).
macro(tarn_mgmt_info_targets)
endmacro()
