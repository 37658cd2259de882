// A program as an application writes it: prints the file ARGV[2] to the
// printer ARGV[1] and returns from main, leaving the ports its jobs opened
// to the spooler (it knows nothing of tarn_ClosePrinterPorts), or with
// "--close-ports" after it closed them. Exit status 0 when the job was
// spooled and ended.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tarnplat/tarnspool.h"
#include "tarnplat/windows.h"
#include "tarnplat/winspool.h"

int main(int argc, char** argv) {
  if (argc != 3 && (argc != 4 || std::strcmp(argv[3], "--close-ports") != 0)) return 2;
  std::FILE* f = std::fopen(argv[2], "rb");
  if (!f) return 2;
  std::vector<char> bytes;
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<char>(c));
  std::fclose(f);
  std::u16string printer = tarn_FromUtf8(argv[1]);
  std::u16string doc = u"ends with ports open";
  HANDLE h = nullptr;
  if (!OpenPrinterW(printer.data(), &h, nullptr)) return 1;
  DOC_INFO_1W info{doc.data(), nullptr, nullptr};
  DWORD written = 0;
  const bool ok = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info)) != 0 &&
                  WritePrinter(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written) &&
                  written == bytes.size() && EndDocPrinter(h);
  ClosePrinter(h);
  if (argc == 4) tarn_ClosePrinterPorts();
  return ok ? 0 : 1;
}
