// The document-monitor client: an outside library, found through the
// registry, with which every print job is registered before it is sent. The
// driver asks it for a client id and a job id, hands it a record of the job
// and lets it act; the combined id goes into the PJL header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"

// Registry key (HKEY_LOCAL_MACHINE, 32-bit view) of the client.
inline constexpr const WCHAR* kOvmClientKey = u"SOFTWARE\\Quillon\\Marravel\\Client\\Pellic";

// Results of the registration steps.
enum OvmResult : int {
  kOvmOk = 1,
  kOvmClientFailed = 3,
  kOvmTooLong = 5,
  kOvmMissingArgument = 6,
  kOvmBadMode = 7,
};
inline constexpr int kOvmMissingEntry = -996;

struct OvmEventContext {
  HANDLE printer = nullptr;
  DddContext* model = nullptr;
  void* settings = nullptr;
  void* printerData = nullptr;
  HMODULE resources = nullptr;
  const WCHAR* documentName = nullptr;
  const WCHAR* owner = nullptr;
  const WCHAR* portName = nullptr;
  const WCHAR* printerName = nullptr;
};

struct OvmJobRequest {
  std::uint16_t mode = 0;  // 0 ordinary job, 1 fax job
  std::uint32_t finishing = 0;
  std::uint32_t reserved = 0;
  std::uint16_t kind = 0;
  char portName[260] = {};
  char documentName[260] = {};
  char jobText[80] = {};
  char printerName[256] = {};
  char owner[64] = {};
  const char* reservedText = "";
  char side1[32] = {};
  char side2[32] = {};
  std::uint8_t hour = 0, minute = 0;
};

// The 812-byte job record handed to the client.
#pragma pack(push, 1)
struct OvmJobData {
  std::uint32_t size;          // 812
  std::uint32_t kind;
  std::uint32_t time;          // seconds since 1970, low 32 bits
  char portName[260];
  char jobId[64];
  char documentName[260];
  char side1[32];
  char side2[32];
  std::uint32_t finishing;
  std::uint32_t delay;         // kind 5: seconds until the requested time
  std::uint8_t zero[64];
  char jobText[80];
};
struct OvmJobWrapper {
  std::uint32_t size;          // 608
  std::uint32_t count;         // 1
  std::uint32_t three;         // 3
  std::uint32_t eleven;        // 11
  char portName[260];
  char printerName[256];
  char owner[64];
  std::uint32_t zero;
  std::uint64_t records;       // address of the OvmJobData array
};
#pragma pack(pop)
static_assert(sizeof(OvmJobData) == 812 && offsetof(OvmJobData, jobId) == 272 &&
                  offsetof(OvmJobData, documentName) == 336 && offsetof(OvmJobData, finishing) == 660 &&
                  offsetof(OvmJobData, jobText) == 732,
              "OvmJobData layout");
static_assert(sizeof(OvmJobWrapper) == 608 && offsetof(OvmJobWrapper, printerName) == 276 &&
                  offsetof(OvmJobWrapper, owner) == 532 && offsetof(OvmJobWrapper, records) == 600,
              "OvmJobWrapper layout");
inline constexpr std::size_t kOvmOldHeaderSize = 536;
inline constexpr std::size_t kOvmOldRecordSize = 660;

int ovm_GetPlatform();
// The client library's path when the client is installed (key, existing
// file under the default value, "OvmApi" value); false otherwise.
bool ovm_FindClientDll(WCHAR* path, std::size_t capacity);
HMODULE ovm_BindClientDll(int flag, int* status);
HANDLE ovm_Initialize(std::uint32_t arg, int* status);
HANDLE ovm_Acquire(std::uint32_t arg);
int ovm_Release(HANDLE handle);
int ovm_ProbePellic();
int ovm_ExecPellicAndRelease(HANDLE handle);
int ovm_SetJobData(HANDLE handle, OvmJobWrapper* wrapper);
int ovm_CreateJobAndSetData(HANDLE* handle, char* jobId, const OvmJobRequest* request);
// Builds the request from the job's settings and registers it; the client
// handle (to be ended with ovm_ExecPellicAndRelease) or null.
HANDLE ovm_RegisterJob(const OvmEventContext* context, char* jobId);
// Seconds from `now` (local time of day) until hour:minute; a time earlier
// than the current minute is tomorrow's, the current minute is now.
std::uint32_t ovm_DelaySeconds(const SYSTEMTIME& now, unsigned hour, unsigned minute);

namespace tarnpjl::testing {
// The client binding's load count (for tests).
std::uint32_t OvmLoadCount();
}
