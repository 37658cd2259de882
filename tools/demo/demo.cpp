// tarn-demo: loads the settings data-model library the way the
// graphics driver does (through the module loader, binding the two entry
// points by name), writes a few settings of each value type into a zeroed
// DEVMODE and per-printer block, reads them back and prints them.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tarnplat/tarnplat.h"
#include "tarnplat/test_switch.h"
#include "tarnplat/windows.h"
#include "tarntool/cli.h"
#include "tarnplat/wingdi_types.h"

namespace {

using GetValueFn = std::uint16_t (*)(std::uint16_t, void*, void*, std::uint16_t*, std::int32_t*, void*,
                                     std::uint16_t*);
using SetValueFn = std::uint16_t (*)(std::uint16_t, void*, void*, std::uint16_t, std::int32_t, const void*);

// Both blocks are allocated at exactly these sizes and passed on as bare pointers, so neither
// number can shrink on its own. The 6148 also appears as the value the "printer block size" step
// stores, and the two must stay equal.
constexpr std::size_t kDevmodeSize = 5896;
constexpr std::size_t kPrinterDataSize = 6148;

std::string Narrow(const char16_t* s) {
  std::string out;
  for (; *s; ++s) out.push_back(*s < 0x80 ? static_cast<char>(*s) : '?');
  return out;
}

// A non-null `text` makes the step a string: `value` and `size` are then ignored, and the size is
// computed from the text in main. With a null `text`, `value` and `size` are used.
struct Step {
  const char* what;
  std::uint16_t id;
  std::uint16_t type;
  std::int32_t size;
  std::uint64_t value;        // scalars
  const char16_t* text;       // strings
};

const std::string kUsage = std::string(
    "usage: tarn-demo\n"
    "  loads the settings data-model library, writes settings of each value type\n"
    "  into a DEVMODE and a per-printer block, reads them back and prints them\n") +
    tarntool::kExitStatusHelp;

}  // namespace

int main(int argc, char** argv) {
  // Help is looked for before the argument count, as a request for it would otherwise be refused
  // as an unexpected argument.
  if (tarntool::AnyAsksForHelp(argc, argv)) return tarntool::PrintHelp(kUsage);
  if (argc > 1) return tarntool::UsageError("tarn-demo", "takes no arguments, not " + tarntool::Quoted(argv[1]), kUsage);
  HMODULE dm = LoadLibraryW(u"tarndm64.dll");
  if (!dm) {
    // Read at once, before the calls below can replace the thread's last error.
    const DWORD error = GetLastError();
    // The loader looks beside this program (a build with the tests also in
    // the folders TARN_MODULE_PATH names).
    std::error_code ec;
    // With `ec` given, a link that cannot be read yields an empty path instead of an exception, so
    // the message is still printed.
    const std::string folder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
    std::string why = error == ERROR_MOD_NOT_FOUND  ? "it is not there"
                      : error == ERROR_BAD_EXE_FORMAT ? "the file there is no program module"
                                                      : "the loader refused it";
    std::fprintf(stderr,
                 "tarn-demo: cannot load the data-model library libtarndm64.so from %s (this program's folder%s): "
                 "%s (error %u)\n",
                 folder.c_str(), kTarnReadsTestSwitches ? ", or one TARN_MODULE_PATH names" : "", why.c_str(),
                 static_cast<unsigned>(error));
    return 1;
  }
  auto get = reinterpret_cast<GetValueFn>(GetProcAddress(dm, "dma_GetValue"));
  auto set = reinterpret_cast<SetValueFn>(GetProcAddress(dm, "dma_SetValue"));
  if (!get || !set) {
    std::fprintf(stderr, "tarn-demo: libtarndm64.so lacks dma_GetValue or dma_SetValue\n");
    FreeLibrary(dm);
    return 1;
  }
  // Named as a Linux path, as the user finds the file.
  WCHAR path[MAX_PATH] = {};
  GetModuleFileNameW(dm, path, MAX_PATH);
  std::string loaded;
  if (!tarn_MapPath(path, loaded)) loaded = Narrow(path);
  std::printf("loaded %s\n", loaded.c_str());

  // One pair of blocks serves all steps, so a later step sees what earlier ones stored; the order
  // of the table is therefore part of the test.
  std::vector<std::uint8_t> devmode(kDevmodeSize, 0);
  std::vector<std::uint8_t> printerData(kPrinterDataSize, 0);

  const Step steps[] = {
      {"orientation (short)", 0x0007, 2, 2, 2, nullptr},
      {"copies (short)", 0x000C, 2, 2, 3, nullptr},
      {"print quality + Y resolution (packed dword)", 0x000E, 5, 4, (600u << 16) | 600u, nullptr},
      {"form name (string)", 0x0013, 6, 0, 0, u"A4"},
      {"staple (byte shown as word)", 0x0140, 3, 2, 0, nullptr},
      {"private driver version (word)", 0x0101, 3, 2, 21048, nullptr},
      {"single-bit setting", 0x0501, 1, 4, 1, nullptr},
      {"device-part text", 0x0703, 6, 0, 0, u"Venspar TQ820 d"},
      {"printer block size (word)", 0x200A, 3, 2, 6148, nullptr},
      {"32-bit printer setting", 0x1430, 1, 4, 0x12345678, nullptr},
  };

  int failures = 0;
  for (const Step& s : steps) {
    std::uint8_t in[8] = {};
    std::int32_t size = s.size;
    if (s.text) {
      const char16_t* p = s.text;
      // A string setting is handed over as a pointer to its characters, stored in the eight input
      // bytes. The size counts bytes with the NUL: "A4" gives (2 + 1) * 2 = 6.
      std::memcpy(in, &p, sizeof p);
      size = static_cast<std::int32_t>((std::char_traits<char16_t>::length(s.text) + 1) * 2);
    } else {
      // All eight bytes are copied whatever the size; on a little-endian machine the first `size`
      // bytes are the low ones, so 600 << 16 | 600 with size 4 arrives whole.
      std::memcpy(in, &s.value, sizeof s.value);
    }
    std::uint16_t rc = set(s.id, devmode.data(), printerData.data(), s.type, size, in);
    std::uint16_t type = 0, area = 0;
    std::int32_t outSize = 0;
    std::uint8_t out[8] = {};
    std::uint16_t rc2 = get(s.id, devmode.data(), printerData.data(), &type, &outSize, out, &area);
    if (rc != 0 || rc2 != 0) {
      std::printf("0x%04X %-44s set=%u get=%u  FAILED\n", s.id, s.what, rc, rc2);
      ++failures;
      continue;
    }
    if (type == 6) {
      // For a string the answer is an offset, not a pointer. The area picks its base: 2 is the
      // printer block, 1 is byte 1604 of the DEVMODE, and other areas count from the DEVMODE's
      // start.
      std::intptr_t offset = 0;
      std::memcpy(&offset, out, sizeof offset);
      const std::uint8_t* base = area == 2 ? printerData.data() : devmode.data() + (area == 1 ? 1604 : 0);
      std::u16string text(reinterpret_cast<const char16_t*>(base + offset));
      std::printf("0x%04X %-44s type %u size %2d area %u  \"%s\"\n", s.id, s.what, type, outSize, area,
                  Narrow(text.c_str()).c_str());
    } else {
      std::uint64_t v = 0;
      // `out` started as zeros, so a value shorter than eight bytes prints without stray high
      // bytes.
      std::memcpy(&v, out, sizeof v);
      std::printf("0x%04X %-44s type %u size %2d area %u  %llu (0x%llX)\n", s.id, s.what, type, outSize, area,
                  static_cast<unsigned long long>(v), static_cast<unsigned long long>(v));
    }
  }
  // Setting staple also places the staple position (0x0146) when the
  // orientation and the 0x0127 setting make it known.
  FreeLibrary(dm);
  std::printf("%s\n", failures ? "some settings failed" : "all settings read back");
  return failures ? 1 : 0;
}
