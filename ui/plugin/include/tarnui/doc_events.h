// Document events of the plug-in and the private escapes it sends the
// graphics driver on the job's printer DC.
//
// The plug-in and libtarndraw.so share no memory: the DEVMODE the DC is
// created with (the DcDevmode below) and the escapes are all they exchange.
// The escape codes and payload sizes have their home in tarndraw/escape.h,
// which the graphics driver's receiver reads with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarncore/setting_ids.h"
#include "tarncst/cst_apply.h"
#include "tarndm/dm_core.h"
#include "tarndraw/escape.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnui/margins.h"
#include "tarnui/page_tables.h"
#include "tarnplat/winddiui.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/windows.h"

namespace tarnui {

// --- DcDevmode: the DEVMODE a printer DC of this driver is created with ----
// The settings block, then what the graphics driver needs at DrvEnablePDEV
// and cannot read from the settings alone (layout constants in
// tarndm/dm_core.h, shared with the graphics driver's reader).
struct DcDevmode {
  std::uint8_t settings[tarndm::kDriverDevmodeSize];
  std::uint16_t marker;
  tarndm::DevmodeMarginRecord margin;
  std::uint16_t reserved;
  std::uint32_t catalogueSetting;
  std::uint32_t colourEnforced;
};
static_assert(offsetof(DcDevmode, marker) == tarndm::kDcMarkerOffset);
static_assert(offsetof(DcDevmode, margin) == tarndm::kDcMarginRecordOffset);
static_assert(offsetof(DcDevmode, reserved) == 5910);
static_assert(offsetof(DcDevmode, catalogueSetting) == tarndm::kDcCatalogueSelectorOffset);
static_assert(offsetof(DcDevmode, colourEnforced) == tarndm::kDcColourModeLockOffset);
static_assert(sizeof(DcDevmode) == tarndm::kDcDevmodeSize);

// Settings the document events read or adjust.
inline constexpr std::uint16_t kFidMonoFollowsColour = 345;
using tarncst::kFidJobType;  // u16
inline constexpr std::uint16_t kFidOwnerOverride = 5203;
inline constexpr std::uint16_t kFidPromptAtPrint = 5146;    // u16 of the printer block
// Where STARTDOCPRE reloads the device part from: a document's own file
// (fid::kDocPropFile), else the per-user key when this is 1, else printer data.
inline constexpr std::uint16_t kFidDeviceStorePerUser = tarncore::fid::kDeviceStorePerUser;
// The device part is read with the stored-job block kept beside it
// (kFidStoredJob, with the framework's setting names).
// A path naming a pipe, never read as a document's file.
inline constexpr const char16_t* kPipePrefix = u"\\\\.\\pipe\\";
// Model feature word 0: settings an owner may override.
inline constexpr std::uint32_t kFeatureOwnerOverride = 0x2000000;

// The document events GDI sends (DrvDocumentEvent's event argument).
inline constexpr int kEventCreateDcPre = DOCUMENTEVENT_CREATEDCPRE;
inline constexpr int kEventCreateDcPost = DOCUMENTEVENT_CREATEDCPOST;
inline constexpr int kEventResetDcPre = DOCUMENTEVENT_RESETDCPRE;
inline constexpr int kEventResetDcPost = DOCUMENTEVENT_RESETDCPOST;
inline constexpr int kEventStartDocPre = DOCUMENTEVENT_STARTDOCPRE;
inline constexpr int kEventStartPage = DOCUMENTEVENT_STARTPAGE;
inline constexpr int kEventEndPage = DOCUMENTEVENT_ENDPAGE;
inline constexpr int kEventEndDocPre = DOCUMENTEVENT_ENDDOCPRE;
inline constexpr int kEventDeleteDc = DOCUMENTEVENT_DELETEDC;
inline constexpr int kEventStartDocPost = DOCUMENTEVENT_STARTDOCPOST;

// PageMarginRecord values of a paper that is no model paper.
inline constexpr std::uint16_t kNoModelPaper = 256;
// The default margin of a paper is tarnui::kDefaultMargin (tarnui/margins.h).
inline constexpr std::uint16_t kPageDefaultMargin = static_cast<std::uint16_t>(kDefaultMargin);

}  // namespace tarnui

// True when the DEVMODE already is a DcDevmode (sizes 5920 and the marker).
bool evt_IsDcDevmode(const DEVMODEW* devmode);

// An application's request for monochrome (public DEVMODE of at least 212
// bytes, DM_COLOR, dmColor 1) applied to the settings on Windows 8 and
// later; earlier systems keep the driver's colour mode. 1, or 0 when a set
// fails.
int evt_ApplyAppColorRequest(const DEVMODEW* app, void* settings);
int evt_ApplyAppColorRequestOn(bool windows8OrLater, const DEVMODEW* app, void* settings);

// Fills a zero-filled DcDevmode for the printer: its DEVMODE merged with
// the application's (may be null), the print-time adjustments, then the
// trailing part. The application's DEVMODE is never written. 1 or -1.
int evt_BuildDcDevmode(HANDLE printer, DddContext* context, void* printerData, const DEVMODEW* app,
                       tarnui::DcDevmode* out);

// The four margins (left, right, top, bottom; 0.1 mm) of a model paper:
// the user's when `perUser`, else the printer's list, else the defaults.
// 0, or -1 (all 46) without the printer's record or model.
int evt_GetPaperMargins(HANDLE printer, WORD code, bool perUser, std::uint16_t out[4]);
// The DcDevmode's margin record when the settings ask for it and the paper
// is a model paper: 1 when filled, else 0 (the record left as it is).
int evt_FillMarginRecord(HANDLE printer, void* settings, void* printerData, tarndm::DevmodeMarginRecord* record);

// Print-time adjustments of the job settings; always 1.
int evt_NormaliseJobSettings(DddContext* context, void* settings, void* printerData);

// --- the document-event record, one per printer handle while its DC lives ---
struct DocEventRecord {
  HANDLE printer;
  HMODULE pinnedModule;
  std::uint32_t startDoc;       // STARTDOCPRE has begun
  std::uint32_t recipientMode;  // the job goes out once per fax recipient
  std::uint32_t sharedQueue;
  std::uint32_t warningShown;   // the shared-queue warning was shown and accepted
  std::uint8_t settings[tarndm::kDriverDevmodeSize];
  std::uint8_t printerData[tarndm::kPrinterDataSize];
  DddContext* context;
  WCHAR documentName[261];
  WCHAR userName[257];
  std::uint8_t annotation[tarndraw::esc::kAnnotationRecordSize];
  std::uint8_t* headerSet;      // GlobalAlloc; headerSetBytes sent
  std::uint32_t headerSetBytes;
  std::uint8_t* monitorJobs;    // GlobalAlloc: u16 count, then 64-byte ids
  std::uint32_t faxListBytes;   // the fax destination block 0x5024 carries
  std::uint8_t* faxList;        // pjl_LoadFaxDestinations
  std::uint8_t extState[tarndraw::esc::kExtStateImageSize];
  std::uint8_t jobIdentity[tarndraw::esc::kDestinationBlockSize];
  std::uint32_t storedJobBytes;
  std::uint8_t* storedJob;
  std::uint32_t driverStoredJobBytes;
  std::uint8_t* driverStoredJob;
  DocEventRecord* next;
};

// Frees the job's header set, monitor ids, fax list and stored-job blocks;
// always 1.
int evt_FreeDocJobData(DocEventRecord* record);

// --- escapes -----------------------------------------------------------------------
// How the plug-in reaches the graphics driver; ExtEscape on the DC unless a
// test installs a recording receiver (null restores ExtEscape).
using EscapeFn = int (*)(HDC dc, int code, int inSize, const char* in, int outSize, char* out);
void evt_SetEscapeFunction(EscapeFn fn);
// True when the escape succeeded (answer above 0).
bool evt_Escape(HDC dc, std::uint32_t code, std::uint32_t inSize, const void* in, std::uint32_t outSize = 0,
                void* out = nullptr);

// The STARTDOCPOST/RESETDCPOST hand-over of the job's settings as one batch;
// 1, or -1 when a message failed (the batch is still closed).
int evt_SendJobSettingsFor(DocEventRecord* record, HDC dc);
// The job's PJL header set for the record: one header, or one per fax
// recipient when the job is sent per recipient. 1, or -1 when a header
// cannot be built.
int evt_BuildPjlHeaderBlocksFor(DocEventRecord* record, HDC dc);
// The current job's JOB_INFO of `level` (GlobalAlloc), its id asked of the
// graphics driver; null when the driver has none or the spooler does not
// know it.
void* evt_GetCurrentJob(HANDLE printer, HDC dc, DWORD level);
// Registers the job (one per header) with the document monitor when the
// settings ask for it and the monitor is there, keeping the job ids for the
// headers. 1, or -1 when a registration fails (no ids kept).
int evt_RegisterMonitorJobs(DocEventRecord* record);
// The number of headers (and monitor jobs) a job has.
std::uint32_t evt_JobCount(std::uint32_t recipientMode, void* settings, void* printerData);

// --- the events ------------------------------------------------------------------
// The record of the printer handle (the newest), with its model context
// opened on first use; null when the handle has none.
DocEventRecord* evt_FindDocRecord(HANDLE printer);
// The DcDevmode for a DC: 1 with *out a new GlobalAlloc DEVMODE, the
// printer's merged with the input (also when the input already is a
// DcDevmode); -1 on failure (*out unset).
int evt_PrepareDcDevmode(HANDLE printer, const DEVMODEW* in, DEVMODEW** out);
int evt_OnCreateDcPre(HANDLE printer, const DEVMODEW* in, DEVMODEW** out);
int evt_OnStartDocPre(HANDLE printer, HDC dc, const DOCINFOW* doc);
int evt_CheckSharedQueueWarning(HANDLE printer, HDC dc);
int evt_OnStartDocPost(HANDLE printer, HDC dc, DWORD jobId);
// ENDPAGE (when 0) and ENDDOCPRE (1): the watermarks and annotations due.
int evt_DrawPageOverlays(HANDLE printer, HDC dc, std::uint32_t when);
int evt_SendJobSettings(HANDLE printer, HDC dc);
int evt_OnStartPage(HANDLE printer, HDC dc);
int evt_OnDeleteDc(HANDLE printer);
// DrvDocumentEvent's work for one event; 0 for an event it does not know.
int evt_DocumentEvent(HANDLE printer, HDC dc, int event, ULONG inSize, PVOID in, ULONG outSize, PVOID out);
