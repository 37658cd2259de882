/* An outside tool as its authors would write it: C11, the library loaded at
 * run time with dlopen, every function bound by its plain name with dlsym,
 * the records declared from their published layouts. It drives the whole
 * API against the printers its caller started and writes what it reads, one
 * line per fact, for the caller to check against the printers' descriptions.
 *
 *   mgmt_outside_tool LIBRARY PORT_A PORT_B PORT_OTHER JOB_ID
 *
 * Printers A and B are of the supported model, OTHER is not; each answers
 * on 127.0.0.1 at its port, which the library takes from TARN_SNMP_PORT.
 * Exit status 0 when every call could be made, else the step that failed. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#pragma pack(push, 1)
/* Plays a C client of the library: it binds the exported functions at run time, opens one session
   and takes printers A and B through the same round of discovery, options, record tables, jobs and
   character sets, then tries the printer of another model. Each printer is chosen by changing the
   port variable before the discovery and QRTInitDevice calls. Calls expected to succeed go through
   check(), which notes a failure and carries on; other results are printed for the caller to
   judge. The session must be closed before the library is unloaded. */
typedef struct {
  char user[64];
  int32_t security_level, auth_protocol, priv_protocol;
  char auth_pass_phrase[64], priv_pass_phrase[64], context_name[512];
} UsmParams;
typedef struct {
  int32_t type, allocation_units, size;
  char description[256];
} StorageInfo;
typedef struct {
  int32_t type, status;
  char description[256];
} DeviceInfo;
typedef struct {
  int32_t type, dim_unit, feed_declared, xfeed_declared, feed_chosen, xfeed_chosen, capacity_unit, max_capacity,
      current_level, status;
  char media_name[64], name[64], description[256], media_type[64], media_color[64];
} InputTrayInfo;
typedef struct {
  int32_t type, status;
  char name[64], description[256];
} OutputTrayInfo;
typedef struct {
  int32_t supply_unit, max_capacity, level;
  char description[256];
} TonerInfo;
typedef struct {
  int32_t severity, group, group_index, location, code;
  char description[256];
} AlertInfo;
typedef struct {
  int32_t state, kind, kind_detail;
  uint32_t count_a, count_b;
  char text_a[256], text_b[256], text_c[256], job_id[256], name[256];
  uint16_t times[18];
} JobInfo;
#pragma pack(pop)

/* The getters write through an untyped pointer, so a struct smaller than the library's record
   would be overrun without a compiler warning. These sums pin the layout at compile time, for
   example JobInfo: five 4-byte numbers, five texts of 256 and 18 two-byte values make 20 + 1280 +
   36 = 1336. */
_Static_assert(sizeof(UsmParams) == 716, "QRTUsmParams");
_Static_assert(sizeof(StorageInfo) == 268, "QRTStorageInfo");
_Static_assert(sizeof(DeviceInfo) == 264, "QRTDeviceInfo");
_Static_assert(sizeof(InputTrayInfo) == 552, "QRTInputTrayInfo");
_Static_assert(sizeof(OutputTrayInfo) == 328, "QRTOutputTrayInfo");
_Static_assert(sizeof(TonerInfo) == 268, "QRTTonerInfo");
_Static_assert(sizeof(AlertInfo) == 276, "QRTAlertInfo");
_Static_assert(sizeof(JobInfo) == 1336, "QRTJobInfo");

typedef int32_t (*Init_t)(void**);
typedef void (*Handle_t)(void*);
typedef int32_t (*Command_t)(void*, const char*, const char*);
typedef int32_t (*Find_t)(void*, const char*, int32_t, int32_t, int32_t, int32_t*);
typedef int32_t (*Filter_t)(void*, const char*);
/* The return is 16 bits wide here and in Supported_t and Transport_t; declared as int32_t, the
   upper half of the result could hold leftover bits. */
typedef int16_t (*Next_t)(void*, char*, char*, char*, char*);
typedef int32_t (*InitDevice_t)(void*, const char*, int32_t, int32_t, int32_t);
typedef int16_t (*Supported_t)(void*, const char*);
typedef int32_t (*Refresh_t)(void*);
typedef int32_t (*OptBool_t)(void*, const char*, int32_t, int16_t*);
typedef int32_t (*OptInt_t)(void*, const char*, int32_t, int32_t*);
typedef int32_t (*OptText_t)(void*, const char*, int32_t, char*);
typedef int32_t (*Count_t)(void*, int32_t*);
typedef int32_t (*Record_t)(void*, int32_t, void*);
typedef int32_t (*JobCount_t)(void*, int32_t, int32_t*);
typedef int32_t (*Printer_t)(void*, int32_t*);
typedef int32_t (*Cancel_t)(void*, const char*);
typedef int32_t (*CharSet_t)(void*, int32_t, int32_t*);
typedef int16_t (*Transport_t)(int32_t);

static void* lib;
static int failed_step;

/* Ends the program at the first name that cannot be found, so main() never holds a null function
   pointer. */
static void* bind_name(const char* name) {
  void* p = dlsym(lib, name);
  if (!p) {
    fprintf(stderr, "missing %s\n", name);
    exit(3);
  }
  return p;
}
/* Declares a local variable named like the exported function and uses the same word as the text
   for dlsym, so later calls read like ordinary ones and a misspelt name fails at start. */
#define BIND(type, name) type name = (type)bind_name(#name)

/* Does not stop the run, so one failure leaves the remaining facts still printed. The first
   failing step is kept: if steps 6 and 11 fail, the exit status is 6. */
static void check(int ok, int step, const char* what) {
  if (!ok) {
    printf("fail %d %s\n", step, what);
    if (!failed_step) failed_step = step;
  }
}

/* Works because the library shares this process's environment and reads the variable after
   QRTInit; the last argument replaces the value set for the printer before. */
static void use_port(const char* port) { setenv("TARN_SNMP_PORT", port, 1); }

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: %s LIBRARY PORT_A PORT_B PORT_OTHER JOB_ID\n", argv[0]);
    return 2;
  }
  /* RTLD_NOW makes an unresolved symbol fail here instead of at a later call, and RTLD_LOCAL keeps
     the library's names out of the global scope, so dlsym is the way to reach them. */
  lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  BIND(Init_t, QRTInit);
  BIND(Handle_t, QRTUnInit);
  BIND(Command_t, QRTCommandString);
  BIND(Find_t, QRTFindDeviceSNMP);
  BIND(Filter_t, QRTFindAddFilter);
  BIND(Handle_t, QRTFindClearFilter);
  BIND(Handle_t, QRTFindResetPosition);
  BIND(Next_t, QRTGetDeviceNext);
  BIND(InitDevice_t, QRTInitDevice);
  BIND(Supported_t, QRTIsSupportedOID);
  BIND(Refresh_t, QRTRefreshOptions);
  BIND(OptBool_t, QRTGetOptionValueBoolean);
  BIND(OptInt_t, QRTGetOptionValueInteger);
  BIND(OptText_t, QRTGetOptionValueString);
  BIND(Transport_t, QRTTransportAvailable);
  BIND(Count_t, QRTGetNumberOfStorageInfo);
  BIND(Record_t, QRTGetStorageInfo);
  BIND(Count_t, QRTGetNumberOfDeviceInfo);
  BIND(Record_t, QRTGetDeviceInfo);
  BIND(Count_t, QRTGetNumberOfInputTrayInfo);
  BIND(Record_t, QRTGetInputTrayInfo);
  BIND(Count_t, QRTGetNumberOfOutputTrayInfo);
  BIND(Record_t, QRTGetOutputTrayInfo);
  BIND(Count_t, QRTGetNumberOfTonerInfo);
  BIND(Record_t, QRTGetTonerInfo);
  BIND(Count_t, QRTGetNumberOfAlertInfo);
  BIND(Record_t, QRTGetAlertInfo);
  BIND(JobCount_t, QRTGetNumberOfJobInfo);
  BIND(Record_t, QRTGetJobInfo);
  BIND(Printer_t, QRTGetPrinterInfo);
  BIND(Cancel_t, QRTCancelJob);
  BIND(CharSet_t, QRTGetCharSet);

  void* h = NULL;
  check(QRTInit(&h) == 0 && h != NULL, 1, "QRTInit");
  if (!h) return 1;
  printf("transport udp %d\n", QRTTransportAvailable(1));

  /* Texts longer than every field the library has. */
  char* long_text = malloc(1001);
  memset(long_text, 'q', 1000);
  long_text[1000] = '\0';
  check(QRTCommandString(h, "CmdSetCommunityGetOption", "public") == 0, 2, "read community");
  /* An over-long text has to be accepted with 0. The next call replaces it, so that the discovery
     sends a community meant for the printers. */
  check(QRTCommandString(h, "CmdSetCommunityFind", long_text) == 0, 2, "long community");
  check(QRTCommandString(h, "CmdSetCommunityFind", "public") == 0, 2, "find community");
  check(QRTCommandString(h, "CmdSetCommunityWrite", "private") == 0, 2, "write community");
  check(QRTFindAddFilter(h, long_text) == 0, 2, "long filter");
  /* A filter of q's matches no object identifier and would leave the discoveries below with
     nothing. */
  QRTFindClearFilter(h);

  const char* ports[2] = {argv[2], argv[3]};
  for (int p = 0; p < 2; ++p) {
    const char printer = (char)('a' + p);
    /* Has to come before the discovery and QRTInitDevice, which would otherwise go to the previous
       printer's port. */
    use_port(ports[p]);
    int32_t found = -1;
    /* A discovery listens for its whole window: room for a loaded machine. */
    check(QRTFindDeviceSNMP(h, "127.0.0.1", 1, 4000, 1, &found) == 0, 3, "discovery");
    printf("%c found %d\n", printer, (int)found);
    /* Buffers of exactly the documented sizes, on the heap. */
    char* address = malloc(64);
    char* model = malloc(64);
    char* reserved = malloc(64);
    char* oid = malloc(64);
    while (QRTGetDeviceNext(h, address, model, reserved, oid) == 1)
      printf("%c device %s|%s|%s|%s\n", printer, address, model, reserved, oid);
    QRTFindResetPosition(h);
    free(address);
    free(model);
    free(reserved);
    free(oid);

    /* A request ends at its answer: a long time-out costs nothing unless a
       loaded machine needs it. */
    check(QRTInitDevice(h, "127.0.0.1", 1, 10000, 1) == 0, 4, "QRTInitDevice");
    printf("%c supported %d\n", printer, QRTIsSupportedOID(h, "1.3.6.1.4.1.297.1.11.93.1.36.7.1"));
    check(QRTRefreshOptions(h) == 0, 5, "QRTRefreshOptions");
    static const char* booleans[] = {"HardDisk", "RamDisk", "DuplexModule", "InTrayMSI"};
    for (size_t i = 0; i < sizeof booleans / sizeof *booleans; ++i) {
      /* The return code and the value are printed together, not checked, because an option may
         differ between printers; a value left at -1 suggests that the call stored nothing. */
      int16_t v = -1;
      const int32_t e = QRTGetOptionValueBoolean(h, booleans[i], 0, &v);
      printf("%c option %s %d %d\n", printer, booleans[i], (int)e, (int)v);
    }
    static const char* integers[] = {"MemorySizeInKByte", "MemorySizeInMByte", "NumberOfInputTray"};
    for (size_t i = 0; i < sizeof integers / sizeof *integers; ++i) {
      int32_t v = -1;
      const int32_t e = QRTGetOptionValueInteger(h, integers[i], 0, &v);
      printf("%c option %s %d %d\n", printer, integers[i], (int)e, (int)v);
    }
    static const char* texts[] = {"SysName", "SysLocation", "PrinterRomVersion"};
    char* text = malloc(256);
    for (size_t i = 0; i < sizeof texts / sizeof *texts; ++i) {
      /* Cleared before each call, so that a failing call prints an empty text and not the previous
         option's. */
      text[0] = '\0';
      const int32_t e = QRTGetOptionValueString(h, texts[i], 0, text);
      printf("%c option %s %d %s\n", printer, texts[i], (int)e, text);
    }
    /* Starting from 0 means a failed call gives no tray names. Otherwise the names are asked for
       by index, 0 to trays - 1. */
    int32_t trays = 0;
    QRTGetOptionValueInteger(h, "NumberOfInputTray", 0, &trays);
    for (int32_t t = 0; t < trays; ++t) {
      text[0] = '\0';
      const int32_t e = QRTGetOptionValueString(h, "InputTrayName", t, text);
      printf("%c option InputTrayName.%d %d %s\n", printer, (int)t, (int)e, text);
    }
    free(text);

    int32_t n = 0;
    check(QRTGetNumberOfStorageInfo(h, &n) == 0, 6, "storage");
    for (int32_t i = 0; i < n; ++i) {
      StorageInfo r;
      check(QRTGetStorageInfo(h, i, &r) == 0, 6, "storage record");
      printf("%c storage %d|%d|%d|%s\n", printer, (int)r.type, (int)r.allocation_units, (int)r.size, r.description);
    }
    check(QRTGetNumberOfDeviceInfo(h, &n) == 0, 7, "devices");
    for (int32_t i = 0; i < n; ++i) {
      DeviceInfo r;
      check(QRTGetDeviceInfo(h, i, &r) == 0, 7, "device record");
      printf("%c device-info %d|%d|%s\n", printer, (int)r.type, (int)r.status, r.description);
    }
    check(QRTGetNumberOfInputTrayInfo(h, &n) == 0, 8, "input trays");
    for (int32_t i = 0; i < n; ++i) {
      InputTrayInfo r;
      check(QRTGetInputTrayInfo(h, i, &r) == 0, 8, "input tray record");
      printf("%c input %d|%d|%d|%s|%s\n", printer, (int)r.type, (int)r.max_capacity, (int)r.current_level, r.name,
             r.description);
    }
    check(QRTGetNumberOfOutputTrayInfo(h, &n) == 0, 9, "output trays");
    for (int32_t i = 0; i < n; ++i) {
      OutputTrayInfo r;
      check(QRTGetOutputTrayInfo(h, i, &r) == 0, 9, "output tray record");
      printf("%c output %d|%s|%s\n", printer, (int)r.type, r.name, r.description);
    }
    check(QRTGetNumberOfTonerInfo(h, &n) == 0, 10, "toners");
    for (int32_t i = 0; i < n; ++i) {
      TonerInfo r;
      check(QRTGetTonerInfo(h, i, &r) == 0, 10, "toner record");
      printf("%c toner %d|%d|%s\n", printer, (int)r.max_capacity, (int)r.level, r.description);
    }
    check(QRTGetNumberOfAlertInfo(h, &n) == 0, 11, "alerts");
    for (int32_t i = 0; i < n; ++i) {
      AlertInfo r;
      check(QRTGetAlertInfo(h, i, &r) == 0, 11, "alert record");
      printf("%c alert %d|%d|%s\n", printer, (int)r.severity, (int)r.code, r.description);
    }
    {
      AlertInfo r;
      /* n still holds the alert count, so this index is one past the last: with 2 alerts at 0 and
         1, index 2 must give -11. It has to stay ahead of the job count, which overwrites n. */
      check(QRTGetAlertInfo(h, n, &r) == -11, 11, "a record beyond the last");
    }
    check(QRTGetNumberOfJobInfo(h, 0, &n) == 0, 12, "jobs");
    printf("%c jobs %d\n", printer, (int)n);
    for (int32_t i = 0; i < n; ++i) {
      JobInfo r;
      check(QRTGetJobInfo(h, i, &r) == 0, 12, "job record");
      printf("%c job %s|%s\n", printer, r.job_id, r.name);
    }
    /* QRTGetPrinterInfo fills two numbers through one pointer, so it needs room for both. */
    int32_t values[2] = {-1, -1};
    check(QRTGetPrinterInfo(h, values) == 0, 13, "printer info");
    printf("%c printer %d %d\n", printer, (int)values[0], (int)values[1]);
    for (int32_t kind = 0; kind < 2; ++kind) {
      int32_t charset = -1;
      const int32_t e = QRTGetCharSet(h, kind, &charset);
      printf("%c charset %d %d %d\n", printer, (int)kind, (int)e, (int)charset);
    }
    /* Done once, with the single job given on the command line, and after the jobs were listed so
       that the list shows them as they were before. */
    if (p == 0) {
      const int32_t e = QRTCancelJob(h, argv[5]);
      printf("%c cancel %s %d\n", printer, argv[5], (int)e);
    }
  }

  use_port(argv[4]);
  /* The outcome is printed without check(), since a printer of another model need not give 0 and
     that must not set the exit status. */
  printf("other init %d\n", (int)QRTInitDevice(h, "127.0.0.1", 1, 10000, 1));
  printf("other supported %d\n", QRTIsSupportedOID(h, "1.3.6.1.4.1.297.1.11.93.1.36.7.1"));
  {
    int32_t n = 0;
    printf("other alerts %d\n", (int)QRTGetNumberOfAlertInfo(h, &n));
  }
  /* The library's code must still be mapped when the session is closed, so dlclose() comes last. */
  QRTUnInit(h);
  free(long_text);
  dlclose(lib);
  return failed_step;
}
