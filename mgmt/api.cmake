# Session, discovery, SNMPv3 parameters, the QRT functions and the deliverable.
set(TARN_MGMT_API_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/api/qrt_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/api/qrt_device_finder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/api/qrt_ip_help.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/api/qrt_port.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/api/qrt_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/api/qrt_trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/api/qrt_usm.cpp)

# Test programs and the deliverable (after tarn_mgmt exists).
macro(tarn_mgmt_api_targets)
  # The deliverable: the QRT functions under their plain names and the two
  # exported option classes.
  tarn_add_deliverable(tarnmgmt
    EXPORTS ${CMAKE_CURRENT_SOURCE_DIR}/tarnmgmt.exports
    WHOLE tarn_mgmt
    LIBS tarn_snmp tarn_platform ${TARN_NETSNMP_LIB})

  if(TARN_BUILD_TESTS)
    # Parameters, discovery and the API against the scripted agent and snmpd
    # on loopback; broadcasts inside network namespaces the test makes.
    tarn_add_test(mgmt_api_tests WAITS
      SOURCES
        tests/api/usm_test.cpp
        tests/api/finder_test.cpp
        tests/api/api_test.cpp
        tests/api/namespace_test.cpp
        tests/api/snmpd_test.cpp
        tests/api/ip_help_test.cpp
      LIBS tarn_mgmt tarn_snmp_peers tarn_platform_testing
      LABELS snmpd
      ENV "TARN_MODULE_PATH=${TARN_MODULE_DIR}")
    add_dependencies(mgmt_api_tests tarn_net_modules)
    target_compile_definitions(mgmt_api_tests PRIVATE TARN_NET_MODULE_PATH="${TARN_MODULE_DIR}")

    # The built library: its export list, a C program that loads it as an
    # outside tool would and drives the whole API against two printers, and
    # the SNMPv3 engine shared with libtarnsnmp.so in one process.
    add_executable(mgmt_outside_tool tests/api/outside_tool.c)
    set_target_properties(mgmt_outside_tool PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON)
    target_link_libraries(mgmt_outside_tool PRIVATE ${CMAKE_DL_LIBS})
    tarn_c_program_loads_cxx(mgmt_outside_tool)
    tarn_add_test(mgmt_library_tests WAITS
      SOURCES tests/api/exports_test.cpp tests/api/outside_tool_test.cpp tests/api/engine_share_test.cpp
      LIBS tarn_snmp_peers tarn_platform_testing
      LABELS snmpd
      ENV "TARN_MODULE_PATH=${TARN_MODULE_DIR}")
    # The library is loaded, not linked: its header only.
    target_include_directories(mgmt_library_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_compile_definitions(mgmt_library_tests PRIVATE
      TARN_TARNMGMT_EXPORTS="${CMAKE_CURRENT_SOURCE_DIR}/tarnmgmt.exports"
      TARN_OUTSIDE_TOOL="$<TARGET_FILE:mgmt_outside_tool>")
    add_dependencies(mgmt_library_tests tarnmgmt tarnsnmp mgmt_outside_tool tarn_net_modules)
  endif()
endmacro()
