// Helpers shared by the plug-in's entry points.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tarncore/typed_format.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"

namespace tarnui {

// The export bracket: the entry trace line and one resource-file reference
// from construction; Leave releases the reference and writes the exit line
// with the result, keeping the thread's last error as the work left it (the
// release and the trace file must not change what the caller reads). A
// bracket left without Leave releases the reference and writes no exit line.
class ExportBracket {
 public:
  explicit ExportBracket(const char16_t* name);
  // For an export that wrote its entry line before it knew it would go on.
  struct EnteredAlready {};
  explicit ExportBracket(EnteredAlready);
  ~ExportBracket();
  ExportBracket(const ExportBracket&) = delete;
  ExportBracket& operator=(const ExportBracket&) = delete;

  template <typename... Args>
  void Leave(const char16_t* format, const Args&... args) {
    LeaveText(tarncore::Format(format, args...));
  }

 private:
  void LeaveText(const std::u16string& text);
  bool left_ = false;
};

// Owners of a model context and of a GlobalAlloc block for one call.
struct ContextCloser {
  void operator()(DddContext* c) const { ddd_CloseContext(c); }
};
using ContextHolder = std::unique_ptr<DddContext, ContextCloser>;
struct GlobalFreer {
  void operator()(void* p) const { GlobalFree(p); }
};
using GlobalHolder = std::unique_ptr<void, GlobalFreer>;

// One numeric setting of a DEVMODE or printer block, widened to 32 bits.
bool ReadSettingNumber(std::uint16_t id, void* devmode, void* printerData, std::uint32_t* value);

// The same, 0 when the setting cannot be read.
inline std::uint32_t SettingNumber(std::uint16_t id, void* devmode, void* printerData) {
  std::uint32_t value = 0;
  return ReadSettingNumber(id, devmode, printerData, &value) ? value : 0;
}

// Writes a number in the setting's own type; false when the setting cannot
// be read or written.
bool WriteSettingNumber(std::uint16_t id, void* devmode, void* printerData, std::uint32_t value);

// One text setting, read no further than its field (also without a
// terminator); false when it cannot be read.
bool ReadSettingText(std::uint16_t id, void* devmode, void* printerData, std::u16string* text);

// Whether the per-document file a DEVMODE names for its device settings may
// be read: only one of the driver's own temporary files, never a pipe (the
// path is a setting any document may carry).
bool IsUsableDocPropFile(const std::u16string& path);

// The bytes an application's DEVMODE vouches for: dmSize + dmDriverExtra.
DWORD CallerDevmodeBytes(const DEVMODEW* devmode);

}  // namespace tarnui
