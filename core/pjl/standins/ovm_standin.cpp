// Stand-in for the document-monitor client library. It hands out this
// machine's client id (its host name, upper case, as the network names it)
// and a new job id for every job (the time and a random number, in hex).
// A build with the tests also reads test switches: $TARN_OVM_CLIENT_ID and
// $TARN_OVM_JOB_ID replace the ids, $TARN_OVM_FAIL lists entries that answer
// failure (Initialize, ClientId, JobId, SetData, Exec), and what the library
// is given is recorded under $TARN_ROOT:
//   ovm_calls.txt   one line per call, in order
//   ovm_data.bin    the job wrapper (608 bytes) followed by its job records
//                   (812 bytes each), as passed to OvmSetOvmDataEx
//   ovm_old.bin     the older job block as passed to OvmSetOvmData
// Built three ways: complete; without the optional OvmSetOvmDataEx
// (OVM_WITHOUT_EX); without a required entry (OVM_MISSING_REQUIRED).
#include <sys/random.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarnplat/byte_order.h"
#include "tarnplat/test_switch.h"

#define OVM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using BOOL = int;
using DWORD = std::uint32_t;
using HANDLE = void*;

HANDLE const kHandle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x0F00D));

// Where a test reads what the library was given; nothing is recorded in
// what a user installs.
std::string RootFile(const char* name) {
  const char* root = kTarnReadsTestSwitches ? std::getenv("TARN_ROOT") : nullptr;
  return root ? std::string(root) + "/" + name : std::string();
}

void Record(const std::string& line) {
  const std::string path = RootFile("ovm_calls.txt");
  if (path.empty()) return;
  if (FILE* f = std::fopen(path.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

bool Fails(const char* entry) {
  const char* list = tarn_TestSwitch("TARN_OVM_FAIL");
  return list != nullptr && std::strstr(list, entry) != nullptr;
}

void Dump(const char* name, const void* a, std::size_t an, const void* b, std::size_t bn) {
  const std::string path = RootFile(name);
  if (path.empty()) return;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(a, 1, an, f);
    if (b && bn) std::fwrite(b, 1, bn, f);
    std::fclose(f);
  }
}

// The longest host name a client id takes (a NetBIOS name's length).
constexpr std::size_t kClientIdChars = 15;

// This machine's host name without its domain, upper case, letters, digits
// and hyphens only.
std::string MachineClientId() {
  char host[256] = "";
  if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
  std::string id;
  for (const char* p = host; *p != 0 && *p != '.' && id.size() < kClientIdChars; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    id += std::isalnum(c) ? static_cast<char>(std::toupper(c)) : '-';
  }
  return id.empty() ? "LOCALHOST" : id;
}

// A new id for every job: "J", the time in seconds and 28 random bits, in
// hex. The driver loads the library for each job, so nothing it counts
// lasts from one job to the next.
std::string NewJobId() {
  std::uint32_t random = 0;
  if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
    random = static_cast<std::uint32_t>(getpid()) ^ static_cast<std::uint32_t>(clock());
  char id[17];
  std::snprintf(id, sizeof id, "J%08X%07X", static_cast<unsigned>(std::time(nullptr)),
                static_cast<unsigned>(random & 0xFFFFFFFu));
  return id;
}

BOOL CopyId(char* buffer, const char* testSwitch, const std::string& machine) {
  if (buffer == nullptr) return 0;
  const char* v = tarn_TestSwitch(testSwitch);
  std::strcpy(buffer, v ? v : machine.c_str());  // the driver passes 260 bytes
  return 1;
}

}  // namespace

OVM_EXPORT HANDLE OvmInitializePellic(DWORD arg) {
  Record("InitializePellic " + std::to_string(arg));
  return Fails("Initialize") ? nullptr : kHandle;
}
OVM_EXPORT BOOL OvmUnInitializePellic(HANDLE h) {
  Record(std::string("UnInitializePellic ") + (h == kHandle ? "ok" : "bad"));
  return h == kHandle;
}
OVM_EXPORT BOOL OvmCreateClientId(HANDLE h, char* buffer) {
  Record("CreateClientId");
  if (h != kHandle || Fails("ClientId")) return 0;
  return CopyId(buffer, "TARN_OVM_CLIENT_ID", MachineClientId());
}
OVM_EXPORT BOOL OvmCreateJobId(HANDLE h, char* buffer) {
  Record("CreateJobId");
  if (h != kHandle || Fails("JobId")) return 0;
  return CopyId(buffer, "TARN_OVM_JOB_ID", NewJobId());
}
OVM_EXPORT BOOL OvmExecPellic(HANDLE h) {
  Record("ExecPellic");
  return h == kHandle && !Fails("Exec");
}
OVM_EXPORT BOOL OvmSetOvmData(HANDLE h, const void* block) {
  Record("SetOvmData");
  if (h != kHandle || block == nullptr || Fails("SetData")) return 0;
  const auto* b = static_cast<const std::uint8_t*>(block);
  const std::uint32_t n = tarnplat::GetLe32(b);
  Dump("ovm_old.bin", b, 536 + 660 * static_cast<std::size_t>(n), nullptr, 0);
  return 1;
}
#ifndef OVM_WITHOUT_EX
OVM_EXPORT BOOL OvmSetOvmDataEx(HANDLE h, const void* wrapper) {
  Record("SetOvmDataEx");
  if (h != kHandle || wrapper == nullptr || Fails("SetData")) return 0;
  const auto* w = static_cast<const std::uint8_t*>(wrapper);
  std::uint64_t records;
  std::memcpy(&records, w + 600, 8);
  const std::uint32_t n = tarnplat::GetLe32(w + 4);
  Dump("ovm_data.bin", w, 608, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(records)),
       812 * static_cast<std::size_t>(n));
  return 1;
}
#endif
#ifndef OVM_MISSING_REQUIRED
OVM_EXPORT BOOL OvmSetGroupStyle(HANDLE, DWORD) { return 1; }
#endif
OVM_EXPORT BOOL OvmSetJobId(HANDLE, const char*) { return 1; }
OVM_EXPORT BOOL OvmSetDestinationCount(HANDLE, DWORD) { return 1; }
OVM_EXPORT BOOL OvmSetPortName(HANDLE, const char*) { return 1; }
OVM_EXPORT BOOL OvmSetFriendlyName(HANDLE, const char*) { return 1; }
OVM_EXPORT BOOL OvmSetParamStyle(HANDLE, DWORD) { return 1; }
OVM_EXPORT BOOL OvmExecPellicPreferences(HANDLE) { return 1; }
OVM_EXPORT BOOL OvmSetJobDestinations(HANDLE, const void*) { return 1; }
OVM_EXPORT BOOL OvmExecPellicWithStatus(HANDLE, DWORD*) { return 1; }
OVM_EXPORT BOOL OvmExecPellicPreferencesWithStatus(HANDLE, DWORD*) { return 1; }
