// defaults PRINTER OUT: the model's default DEVMODE, both parts (5896
// bytes), into OUT.
//
// merge PRINTER IN OUT: the DEVMODE in IN merged into the default DEVMODE as
// a document's DEVMODE is merged. The caller vouches for IN's bytes and no
// more, whatever the DEVMODE's own sizes say; the merge's answer is printed
// and the merged DEVMODE (5896 bytes) written to OUT.
//
// convert PRINTER IN OUT: DrvConvertDevMode's core (CDM_CONVERT) on the
// DEVMODE in IN: the answer (1 converted, 2 copied, 3 defaults), then the
// document part it made (1604 bytes) into OUT. The system's contract is that
// a DEVMODE's own sizes tell its length, so IN must hold dmSize +
// dmDriverExtra bytes.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "probe.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/printer_data.h"
#include "tarndm/dm_core.h"
#include "tarnplat/wingdi_types.h"

namespace {

// No DEVMODE is longer than its two 16-bit sizes can say.
constexpr std::size_t kMaxDevmodeBytes = 2 * 0xFFFF;

// A DEVMODE's bytes up to its two sizes, dmSize and dmDriverExtra: fewer
// are no DEVMODE at all.
constexpr std::size_t kSizesEnd = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);

// IN's bytes in a block of exactly their length; empty when read, else what failed.
std::string ReadDevmode(const char* path, std::vector<std::uint8_t>* bytes) {
  std::string error = probe::ReadWholeFile(path, bytes);
  if (error.empty() && bytes->size() > kMaxDevmodeBytes)
    error = "\"" + std::string(path) + "\" holds " + std::to_string(bytes->size()) + " bytes, more than a DEVMODE can (" +
            std::to_string(kMaxDevmodeBytes) + ")";
  if (error.empty() && bytes->size() < kSizesEnd)
    error = "\"" + std::string(path) + "\" holds " + std::to_string(bytes->size()) +
            " bytes, too few for a DEVMODE's sizes (" + std::to_string(kSizesEnd) + ")";
  return error;
}

const char* ConvertAnswerName(int answer) {
  switch (answer) {
    case tarndevmode::kConvertedFieldByField: return "converted";
    case tarndevmode::kConvertedCopied: return "copied";
    case tarndevmode::kConvertedDefaults: return "defaults";
    case tarndevmode::kConvertBufferTooSmall: return "buffer too small";
    default: return "failed";
  }
}

}  // namespace

int probe::Defaults(int argc, char** argv) {
  if (argc != 2) return UsageError("defaults takes PRINTER OUT");
  if (const int refused = RefuseOutput(argv[1])) return refused;
  Printer printer(argv[0]);
  if (!printer.error().empty()) return Fail(printer.error());
  std::vector<std::uint8_t> devmode, printerData;
  std::string error = printer.BuildDefaults(&devmode, &printerData);
  if (error.empty()) error = WriteWholeFile(argv[1], devmode.data(), devmode.size(), FileReaders::kOwnerOnly);
  if (!error.empty()) return Fail(error);
  std::printf("%zu bytes\n", devmode.size());
  return 0;
}

int probe::Merge(int argc, char** argv) {
  if (argc != 3) return UsageError("merge takes PRINTER IN OUT");
  if (const int refused = RefuseOutput(argv[2], {{argv[1], "the DEVMODE read (IN)"}})) return refused;
  // In a block of exactly its length: nothing past it is the merge's to read.
  std::vector<std::uint8_t> input;
  std::string error = ReadDevmode(argv[1], &input);
  if (!error.empty()) return Fail(error);
  Printer printer(argv[0]);
  if (!printer.error().empty()) return Fail(printer.error());
  std::vector<std::uint8_t> devmode, printerData;
  error = printer.BuildDefaults(&devmode, &printerData);
  if (!error.empty()) return Fail(error);
  const int rc = dm_MergeDevmode(printer.model(), devmode.data(), input.data(), static_cast<DWORD>(input.size()),
                                 printerData.data(), printer.handle(), tarndevmode::kMergeForDocument);
  std::printf("result %d\n", rc);
  if (rc != 1) return Fail("the merge failed");
  error = WriteWholeFile(argv[2], devmode.data(), devmode.size(), FileReaders::kOwnerOnly);
  if (!error.empty()) return Fail(error);
  return 0;
}

int probe::Convert(int argc, char** argv) {
  if (argc != 3) return UsageError("convert takes PRINTER IN OUT");
  if (const int refused = RefuseOutput(argv[2], {{argv[1], "the DEVMODE read (IN)"}})) return refused;
  std::vector<std::uint8_t> input;
  std::string error = ReadDevmode(argv[1], &input);
  if (!error.empty()) return Fail(error);
  WORD dmSize = 0, dmDriverExtra = 0;
  std::memcpy(&dmSize, input.data() + offsetof(DEVMODEW, dmSize), sizeof dmSize);
  std::memcpy(&dmDriverExtra, input.data() + offsetof(DEVMODEW, dmDriverExtra), sizeof dmDriverExtra);
  const std::size_t claimed = static_cast<std::size_t>(dmSize) + dmDriverExtra;
  if (input.size() < claimed)
    return Fail("\"" + std::string(argv[1]) + "\" holds " + std::to_string(input.size()) +
                " bytes, but its DEVMODE says dmSize + dmDriverExtra = " + std::to_string(claimed));
  Printer printer(argv[0]);
  if (!printer.error().empty()) return Fail(printer.error());
  std::vector<std::uint8_t> output(tarndm::kDocumentPartSize, 0);
  DWORD size = static_cast<DWORD>(output.size());
  const int rc = dm_ConvertDevmode(printer.name().c_str(), printer.model(), input.data(), output.data(), &size,
                                   tarndevmode::kConvertDevmode);
  std::printf("result %d (%s)\n", rc, ConvertAnswerName(rc));
  if (rc < tarndevmode::kConvertedFieldByField) return Fail("the conversion failed");
  error = WriteWholeFile(argv[2], output.data(), size, FileReaders::kOwnerOnly);
  if (!error.empty()) return Fail(error);
  return 0;
}
