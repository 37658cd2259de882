# The library's sources, read by the main build and by the fuzz project (a
# build of its own), so that both always compile the same files.
set(TARN_SNMP_CODEC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/pmc_string.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pmc_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pms_value_base.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pms_octets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pms_oid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pms_pdu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pms_target.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pms_codec.cpp)

# The network layer: socket binding, datagram sockets, addresses and name
# resolution, local tables. The fuzz project leaves it out.
set(TARN_SNMP_NET_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/pmc_socket_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pmc_datagram_socket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pmc_network_address.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pmc_name_resolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pmc_local_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pmc_walk.cpp)

# Sessions, SNMPv3 through net-snmp and the request object: the library
# proper, not part of the fuzz project.
set(TARN_SNMP_SESSION_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/pmc_community.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pmc_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pmc_get_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pms_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pms_request_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pms_v3_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pms_v3_session.cpp)
