// A program as an application writes it: prints the file ARGV[2] to the
// printer ARGV[1] and returns from main, leaving the ports its jobs opened
// to the spooler (it knows nothing of tarn_ClosePrinterPorts), or with
// "--close-ports" after it closed them. Exit status 0 when the job was
// spooled and ended.
//
// With "--end-on-thread MS" the job is printed on a second thread, and main
// returns MS milliseconds after that thread called EndDocPrinter, while the
// job is still being sent (the thread is left running): exit status 0 when
// the job was spooled.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tarnplat/tarnspool.h"
#include "tarnplat/windows.h"
#include "tarnplat/winspool.h"

namespace {

// The job's handle and how far its thread got.
struct Job {
  HANDLE printer = nullptr;
  std::vector<char> bytes;
  std::atomic<int> stage{0};  // 1: spooled, in EndDocPrinter; 2: ended; -1: failed
};

bool Spool(Job& job) {
  std::u16string doc = u"ends with ports open";
  DOC_INFO_1W info{doc.data(), nullptr, nullptr};
  DWORD written = 0;
  return StartDocPrinterW(job.printer, 1, reinterpret_cast<LPBYTE>(&info)) != 0 &&
         WritePrinter(job.printer, job.bytes.data(), static_cast<DWORD>(job.bytes.size()), &written) &&
         written == job.bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  const bool closePorts = argc == 4 && std::strcmp(argv[3], "--close-ports") == 0;
  const bool onThread = argc == 5 && std::strcmp(argv[3], "--end-on-thread") == 0;
  if (argc != 3 && !closePorts && !onThread) return 2;
  std::FILE* f = std::fopen(argv[2], "rb");
  if (!f) return 2;
  // Leaked on purpose when the job's thread is left running: it reads it.
  auto* job = new Job;
  for (int c; (c = std::fgetc(f)) != EOF;) job->bytes.push_back(static_cast<char>(c));
  std::fclose(f);
  std::u16string printer = tarn_FromUtf8(argv[1]);
  if (!OpenPrinterW(printer.data(), &job->printer, nullptr)) return 1;
  if (onThread) {
    const int pause = std::atoi(argv[4]);
    std::thread([job] {
      if (!Spool(*job)) {
        job->stage = -1;
        return;
      }
      job->stage = 1;
      job->stage = EndDocPrinter(job->printer) ? 2 : -1;
    }).detach();
    while (job->stage == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    return job->stage == -1 ? 1 : 0;
  }
  const bool ok = Spool(*job) && EndDocPrinter(job->printer);
  ClosePrinter(job->printer);
  delete job;
  if (closePorts) tarn_ClosePrinterPorts();
  return ok ? 0 : 1;
}
