// What the tests of the monitor's network clients share: a fresh root with
// the SNMP library installed in the spooler's x64 driver folder, the driver
// settings the clients read, and environment settings restored at the end.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <tarndm/driver_key.h>
#include <tarnplat/testing/temp_root.h>
#include <tarnplat/windows.h>
#include <tarnplat/winreg.h>

#include "lm_clients.h"
#include "scoped_env.h"
#include "snmpd_peer.h"
#include "tarnsim/server.h"

namespace tarnlm::testing {

using snmptest::ScopedEnv;

// Puts the SNMP library where the monitor loads it from: a link to the
// built library, so that every test of the program loads the one copy a
// spooler process would, whatever root the test has. A copy per test's root
// is a new module each time, and each one keeps its SNMPv3 engine mutex, a
// named object of that test's root, to the program's end: the platform maps
// the named objects of only a few roots at once, and the mutex of a later
// test could no longer be made.
inline void InstallSnmpLibrary(const tarn::testing::TempRoot& root) {
  std::filesystem::path folder = std::filesystem::path(root.drive_c()) / "Windows/System32/spool/DRIVERS/x64/3";
  std::filesystem::create_directories(folder);
  const std::filesystem::path installed = folder / "libtarnsnmp.so";
  std::error_code ignored;
  std::filesystem::remove(installed, ignored);
  std::filesystem::create_symlink(std::filesystem::absolute(TARN_SNMP_MODULE), installed);
}

// A text setting of the driver's key (community, SNMPv3 parameters).
inline void SetTextSetting(const char16_t* name, const std::string& value) {
  std::u16string wide(value.begin(), value.end());
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDriverRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                 static_cast<DWORD>((wide.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

inline void SetNumberSetting(const char16_t* keyPath, const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

// A port monitor that opens every port and does nothing else: the monitor's
// network clients need no port-monitor job.
struct NullPortMonitor {
  static BOOL WINAPI OpenPort(HANDLE, LPWSTR, PHANDLE handle) {
    *handle = reinterpret_cast<HANDLE>(0x2000);
    return TRUE;
  }
  static BOOL WINAPI ClosePort(HANDLE) { return TRUE; }
  static MONITOR2 Table() {
    MONITOR2 t{};
    t.cbSize = sizeof(MONITOR2);
    t.pfnOpenPort = OpenPort;
    t.pfnClosePort = ClosePort;
    return t;
  }
};

// The simulated network printer: the simulator (its raw port and the state
// file) beside its snmpd; the SNMP port setting names the agent meanwhile.
struct NetworkPrinter {
  void Start(const tarn::testing::TempRoot& root, tarntest::PrinterSnmpdParams params) {
    tarnsim::ServerOptions options;
    options.logFolder = std::filesystem::path(root.path()) / "simlog";
    options.stateFile = std::filesystem::path(root.path()) / "state.txt";
    server = std::make_unique<tarnsim::Server>(options);
    std::string why;
    ASSERT_TRUE(server->Start(&why)) << why;
    agent = std::make_unique<tarntest::PrinterSnmpd>(std::move(params), options.stateFile,
                                                    server->printer().DeviceIdText());
    ASSERT_TRUE(agent->Start(&why)) << why;
    snmpPort = std::make_unique<ScopedEnv>(kSnmpPortSetting, std::to_string(agent->port()));
  }

  std::unique_ptr<tarnsim::Server> server;
  std::unique_ptr<tarntest::PrinterSnmpd> agent;
  std::unique_ptr<ScopedEnv> snmpPort;
};

// A printer whose raw port takes connections and never answers: a TCP
// listener on loopback whose connections complete in its backlog and are
// read only by the test.
class SilentRawPort {
 public:
  SilentRawPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0 &&
          getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0;
    port_ = ntohs(a.sin_port);
  }
  ~SilentRawPort() {
    if (fd_ >= 0) close(fd_);
  }
  SilentRawPort(const SilentRawPort&) = delete;
  SilentRawPort& operator=(const SilentRawPort&) = delete;
  bool ok() const { return ok_; }
  USHORT port() const { return port_; }
  // The next connection, once one came (minutes at most); -1 when none did.
  int Accept() const {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 300000) == 1 ? accept(fd_, nullptr, nullptr) : -1;
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
  USHORT port_ = 0;
};

// A printer without an SNMP agent that drops what it is sent: a UDP port
// on loopback (a free one, or the one given at another loopback address)
// that counts the datagrams and answers none.
class SilentAgent {
 public:
  explicit SilentAgent(const char* address = "127.0.0.1", USHORT port = 0) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address, &a.sin_addr);
    a.sin_port = htons(port);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      char buffer[65536];
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 20) == 1 && recv(fd_, buffer, sizeof buffer, 0) >= 0) ++datagrams_;
      }
    });
  }
  ~SilentAgent() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  USHORT port() const { return port_; }
  int datagrams() const { return datagrams_.load(); }
  // Waits (minutes at most: ended as soon as they have come) until it has
  // been sent `count` datagrams; whether they came.
  bool WaitAsked(int count) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (datagrams() < count) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  int fd_ = -1;
  USHORT port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> datagrams_{0};
  std::thread thread_;
};

class ClientsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    mon_ProcessAttach();
    mon_SnmpVersionToggle().store(kSnmpVersionNone);  // the SNMP version as at the process's start
  }
  void InstallSnmpLibrary() { testing::InstallSnmpLibrary(root_); }

  tarn::testing::TempRoot root_;
};

}  // namespace tarnlm::testing
