// Ports with printer nodes bound to the status manager's stand-in, for the
// tests of the status variables, the reply parser and the device ID: what a
// printer's manager received, and in which order.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <tarnplat/tarnspool.h>

#include "lm_status.h"
#include "monitor_fixture.h"

namespace tarnlm::testing {

// Fixture for tests that run a port against a loaded tarnstat.DLL and then read back what each
// printer's manager was given. SetUp loads the DLL, takes its two entry points, installs the
// driver and creates the model's registry key, so it must finish before a port is opened.
// OpenWithPrinters then builds a port over stub open and close calls and binds a node for each
// printer. The remaining helpers fetch recorded values by printer, item and index, and turn raw
// bytes into comparable numbers.
inline constexpr const char16_t* kKnownDriver = u"QV Venspar TQ820 d PCL 6";
inline constexpr const char16_t* kRegisteredModel = u"Venspar TQ820 d PCL 6";
inline constexpr uint64_t kKnownModel = 0x8000000000ull;

// Gives a made-up non-null handle, so an open succeeds with no device behind it; the value must
// not reach a real handle call.
inline BOOL WINAPI StubOpenPort(HANDLE, LPWSTR, PHANDLE h) {
  *h = reinterpret_cast<HANDLE>(0x55);
  return TRUE;
}
inline BOOL WINAPI StubClosePort(HANDLE) { return TRUE; }

class StatusFixture : public MonitorFixture {
 protected:
  typedef void(WINAPI* PFN_SetItem)(LPCWSTR, LPCSTR, const void*, DWORD);
  typedef LONG(WINAPI* PFN_Update)(LPCWSTR, LPCSTR, DWORD, void*, DWORD, DWORD*);

  void SetUp() override {
    MonitorFixture::SetUp();
    mon_SetModuleFolder(u"" TARNSTAT_DIR);
    stat_ = LoadLibraryW(u"" TARNSTAT_DIR "/tarnstat.DLL");
    ASSERT_NE(stat_, nullptr);
    setItem_ = reinterpret_cast<PFN_SetItem>(GetProcAddress(stat_, "TarnStat_SetItem"));
    update_ = reinterpret_cast<PFN_Update>(GetProcAddress(stat_, "TarnStat_Update"));
    ASSERT_TRUE(setItem_ && update_);
    setItem_(nullptr, "Port", nullptr, 0);
    setItem_(nullptr, "TerminateManager", nullptr, 0);
    update_(nullptr, nullptr, 0, nullptr, 0, nullptr);
    tarn_SetSpoolerCallerAdmin(1);
    ASSERT_TRUE(tarn_InstallPrinterDriver(kKnownDriver, u"C:\\drv", u"tarndraw.dll", u"VTQ820.DDD", u"tarnui.dll",
                                          u"tarnui.hlp"));
    // The key uses the model name without the driver's leading "QV ", so the two constants must
    // change together. It is created with no values in it.
    std::u16string key = std::u16string(kSettingsKey) + u"\\" + kRegisteredModel + u"\\" + kStatusVariablesSubkey;
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    RegCloseKey(k);
  }
  void TearDown() override {
    // The base class is torn down while the DLL is still loaded; setItem_ and update_ point into
    // it and are dead after FreeLibrary.
    MonitorFixture::TearDown();
    tarn_SetSpoolerCallerAdmin(-1);
    FreeLibrary(stat_);
  }

  // A USB port (known to the spooler, so SetPortW keeps its status) with
  // bound printers of the known model; the port's printer is recognised.
  PortContext* OpenWithPrinters(std::initializer_list<const char16_t*> printers, const char16_t* port = u"USB001") {
    EXPECT_TRUE(tarn_AddLocalPort(port, 9100, 9101));
    for (const char16_t* p : printers) {
      EXPECT_TRUE(tarn_AddPrinter(p, kKnownDriver, port, PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE)) << GetLastError();
    }
    MONITOR2 pm{};
    pm.cbSize = sizeof(pm);
    pm.pfnOpenPort = StubOpenPort;
    pm.pfnClosePort = StubClosePort;
    // The port is opened for the first printer, so the list must not be empty.
    PortContext* ctx = OpenPort(port, pm, nullptr, *printers.begin());
    if (!ctx) return nullptr;
    // Set by hand, so the model counts as known without a device ID reply.
    ctx->modelMask = kKnownModel;
    for (const char16_t* p : printers) {
      PrinterNode* node = mon_CreatePrinterNode(ctx, p);
      EXPECT_TRUE(node && node->bound);
    }
    update_(nullptr, nullptr, 0, nullptr, 0, nullptr);
    return ctx;
  }

  // The n-th value of an item a printer's manager received (empty: none).
  std::string Received(const char16_t* printer, const char* item, DWORD n = 0, DWORD* tick = nullptr) {
    // The first call only asks for the size, the second copies. A negative size means no such
    // value, and tick is then left untouched. A zero-length value also comes back empty;
    // ReceivedCount tells the two apart.
    LONG size = update_(printer, item, n, nullptr, 0, nullptr);
    if (size < 0) return {};
    std::string v(static_cast<size_t>(size), '\0');
    update_(printer, item, n, v.data(), static_cast<DWORD>(v.size()), tick);
    return v;
  }
  size_t ReceivedCount(const char16_t* printer, const char* item) {
    // Probes indexes upward until one is refused: with values at 0 and 1, index 2 ends the loop
    // and the result is 2, so the newest is at count - 1.
    DWORD n = 0;
    while (update_(printer, item, n, nullptr, 0, nullptr) >= 0) ++n;
    return n;
  }
  // Returns 0 when fewer than four bytes remain, the same as a stored zero: in a 12-byte value, at
  // = 8 reads the last word and at = 9 gives 0.
  static DWORD Dword(const std::string& v, size_t at = 0) {
    DWORD d = 0;
    if (v.size() >= at + 4) std::memcpy(&d, v.data() + at, 4);
    return d;
  }
  static std::string Words(DWORD a, DWORD b, DWORD c) {
    DWORD w[3] = {a, b, c};
    return std::string(reinterpret_cast<const char*>(w), sizeof(w));
  }
  static DWORD VarDword(PortContext* ctx, const char* name) {
    StatusVariable* row = mon_FindStatusVar(name, ctx);
    // Marks a missing row or null data, so that absence differs from a stored zero. Four bytes are
    // copied with no length check, so use it only for variables at least that long.
    DWORD d = 0xDEADBEEF;
    if (row && row->data) std::memcpy(&d, row->data, 4);
    return d;
  }

  HMODULE stat_ = nullptr;
  PFN_SetItem setItem_ = nullptr;
  PFN_Update update_ = nullptr;
};

}  // namespace tarnlm::testing
