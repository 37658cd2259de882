// CQRTSession: what an API handle points to. It owns the device finder and
// the SNMPv3 parameters from QRTInit on, and, once a device has been opened,
// that device's option object and printer information object.
#pragma once

#include <tarnmgmt/qrt_api.h>
#include <tarnmgmt/qrt_info_connection.h>
#include <tarnplat/wintypes.h>
#include <tarnsnmp/pmc_network_address.h>

class CQRTDerrowSFPQRNOption;
class CQRTDeviceFinder;
class CQRTPrinterInfo;
class IQRTPluginUSM;


// Broadcast destinations when the caller names none.
inline constexpr char QRT_BROADCAST_IPV4[] = "255.255.255.255";
inline constexpr char QRT_BROADCAST_IPV6[] = "ff02::1";

// The protocol value that names no transport this library serves.
constexpr int QRT_PROTOCOL_UNSERVED = 3;

// An API transport code as a protocol: 1 UDP/IPv4, 2 IPX, 3 passed on as 3,
// 5 UDP/IPv6. 0, or -2 for any other code.
LONG qrt_map_transport(int32_t transport, IPmcNetworkAddress::EProtocol* out);

class CQRTSession {
 public:
  CQRTSession() = default;
  CQRTSession(const CQRTSession&) = delete;
  CQRTSession& operator=(const CQRTSession&) = delete;
  virtual ~CQRTSession();

  // Creates the finder and the parameter object; -3 when either cannot be
  // allocated.
  LONG create_parts();

  // 0, or -5 for a command that is not one of the three.
  LONG command_string(const char* command, const char* value);
  LONG find_devices(IPmcNetworkAddress::EProtocol protocol, const char* broadcast, int version,
                    const QRTUsmParams& params, int timeout_ms, int retries, int* found);
  LONG init_device(IPmcNetworkAddress::EProtocol protocol, const char* address, int version,
                   const QRTUsmParams& params, int timeout_ms, int retries);

  CQRTDeviceFinder* finder() const { return finder_; }
  CQRTDerrowSFPQRNOption* option() const { return option_; }
  CQRTPrinterInfo* info() const { return info_; }

 private:
  CQRTDerrowSFPQRNOption* option_ = nullptr;
  CQRTDeviceFinder* finder_ = nullptr;
  // 255 characters and the terminator; empty leaves the objects their own default.
  char find_community_[QRT_COMMUNITY_SIZE] = {};
  char read_community_[QRT_COMMUNITY_SIZE] = {};
  char write_community_[QRT_COMMUNITY_SIZE] = {};
  CQRTPrinterInfo* info_ = nullptr;
  IQRTPluginUSM* usm_ = nullptr;
};
