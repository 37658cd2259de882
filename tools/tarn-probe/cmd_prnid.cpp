// prnid PRINTER [--time S]: the printer's identity in hexadecimal and its
// per-user key. A printer without one gets one made with the clock at S
// seconds (the current time without --time), as the first writer would.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarntool/numbers.h"
#include "probe.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnstore/pd_user.h"

namespace {

std::int64_t g_time = 0;
std::int64_t GivenTime() { return g_time; }

}  // namespace

int probe::PrnId(int argc, char** argv) {
  if (argc != 1 && !(argc == 3 && std::strcmp(argv[1], "--time") == 0))
    return UsageError("prnid takes PRINTER [--time S]");
  if (argc == 3) {
    if (!tarntool::ParseNumber(argv[2], LLONG_MIN, LLONG_MAX, &g_time)) return UsageError("--time takes whole seconds, not \"" + std::string(argv[2]) + "\"");
    tarnstore::SetPrnIdClock(GivenTime);
  }
  Printer printer(argv[0]);
  if (!printer.error().empty()) return Fail(printer.error());
  BYTE id[tarnstore::kPrnIdSize];
  if (!pd_ReadPrnId(printer.handle(), id)) {
    BYTE made[tarnstore::kPrnIdSize];
    if (!pd_CreatePrnId(printer.handle(), made) || !pd_StorePrnId(printer.handle(), made) ||
        !pd_ReadPrnId(printer.handle(), id))
      return Fail("the printer has no identity and cannot be given one");
  }
  WCHAR* base = nullptr;
  WCHAR path[tarnstore::kKeyPathCapacity];
  const bool haveBase = ddd_GetRegistryPath(&printer.model()->primary, 1, &base) == kDddOk && base;
  const bool havePath = haveBase && pd_FormatKeyPath(base, id, nullptr, path, tarnstore::kKeyPathCapacity);
  if (base) ddd_FreeBuffer(base);
  if (!havePath) return Fail("the model gives no per-user key");
  for (BYTE b : id) std::printf("%02X", b);
  std::printf("\nHKEY_CURRENT_USER\\%s\n", Utf8(path).c_str());
  return 0;
}
