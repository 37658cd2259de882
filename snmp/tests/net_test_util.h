// Helpers of the network-layer tests: the modules a program loads, the
// Winsock stand-in's counters, addresses made in one line.
#pragma once

#include <gtest/gtest.h>
#include <tarnnet/standin.h>
#include <tarnplat/windows.h>
#include <tarnsnmp/pmc_network_address.h>
#include <tarnsnmp/pmc_result.h>
#include <tarnsnmp/pmc_socket.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "snmp_test_util.h"

namespace nettest {

using snmptest::Destroy;
using EProtocol = IPmcNetworkAddress::EProtocol;
using Address = std::unique_ptr<IPmcNetworkAddress, Destroy>;
using Socket = std::unique_ptr<DataGramSocket, Destroy>;

constexpr EProtocol kUdp = IPmcNetworkAddress::PROTOCOL_UDP;
constexpr EProtocol kIpx = IPmcNetworkAddress::PROTOCOL_IPX;
constexpr EProtocol kUdp6 = IPmcNetworkAddress::PROTOCOL_UDP6;

// Run by hand, a program still loads the modules its CTest entry names
// (set before anything is loaded; an environment that names them wins).
struct ModulePathSetter {
  ModulePathSetter() { setenv("TARN_MODULE_PATH", TARN_NET_MODULE_PATH, 0); }
};
inline ModulePathSetter g_module_path_setter;

inline Address address(const char* host, EProtocol protocol, USHORT port = 0) {
  IPmcNetworkAddress* a = pmc_create_network_address(nullptr);
  if (a) a->set(host, protocol, port);
  return Address(a);
}

inline std::string host_of(IPmcNetworkAddress* a) {
  const char* t = a ? a->get_host_text() : nullptr;
  return t ? t : "";
}

// The Winsock stand-in's counters, read through the module the library loaded.
class WinsockCounters {
 public:
  WinsockCounters() {
    module_ = LoadLibraryA(NPmcSocketAPI::has_getaddrinfo() ? "ws2_32.dll" : "wsock32.dll");
    if (module_) get_ = reinterpret_cast<LPFN_TARNNET_GETSTATS>(GetProcAddress(module_, "TarnNet_GetStats"));
  }
  ~WinsockCounters() {
    if (module_) FreeLibrary(module_);
  }
  TarnNetStats read() const {
    TarnNetStats s{};
    if (get_) get_(&s);
    return s;
  }
  bool ok() const { return get_ != nullptr; }
  // Start-ups not yet cleaned up.
  LONG open() const {
    TarnNetStats s = read();
    return s.startups - s.cleanups;
  }

 private:
  HMODULE module_ = nullptr;
  LPFN_TARNNET_GETSTATS get_ = nullptr;
};

}  // namespace nettest
