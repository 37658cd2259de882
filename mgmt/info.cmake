# Device option classes, option readers and printer information.
set(TARN_MGMT_INFO_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/info/qrt_connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/info/qrt_info_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/info/qrt_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/info/qrt_option_readers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/info/qrt_printer_info.cpp)

# Test programs (after tarn_mgmt exists).
macro(tarn_mgmt_info_targets)
  if(TARN_BUILD_TESTS)
    tarn_add_test(mgmt_info_tests
      SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/tests/info/options_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/info/printer_info_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/info/snmpd_printer_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/info/random_mib_test.cpp
      LIBS tarn_mgmt tarn_snmp_peers tarn_platform_testing
      LABELS snmpd
      ENV "TARN_MODULE_PATH=${TARN_MODULE_DIR}" "TARN_PRINTERS_DIR=${CMAKE_SOURCE_DIR}/testdata/printers")
    add_dependencies(mgmt_info_tests tarn_net_modules)
    target_include_directories(mgmt_info_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/info
      ${CMAKE_CURRENT_LIST_DIR}/src/info)
  endif()
endmacro()
