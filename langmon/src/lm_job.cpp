// Job identity (JCID) and wrapping: the identity forms, the PJL header and
// trailer, the sniffer of a job stream's first bytes, and the list of jobs
// followed until the printer reports their end.
#include <tarnplat/com.h>
#include <tarnplat/winspool.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "lm_status.h"
#include "lm_types.h"

namespace tarnlm {
namespace {

constexpr uint16_t kCrcPolyReflected = 0xA001;  // 0x8005 reflected

// Entry i is the CRC of the single byte i, worked out at compile time by shifting right eight
// times and folding in the polynomial whenever a 1 bit drops out. Entry 1, for example, goes
// 0xA001, 0xF001, 0xD801 and so on to 0xC0C1.
struct CrcTable {
  uint16_t v[256];
  constexpr CrcTable() : v() {
    for (int i = 0; i < 256; ++i) {
      uint16_t c = static_cast<uint16_t>(i);
      for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ kCrcPolyReflected) : (c >> 1);
      v[i] = c;
    }
  }
};
constexpr CrcTable kCrcTable;

// Cuts the text to kJcidMax characters and terminates it, so out needs kJcidMax + 1 bytes. The
// source needs no terminator, which lets SniffJcid copy straight out of the job's bytes.
void CopyId(char* out, const char* text, size_t n) {
  n = std::min(n, kJcidMax);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// Compares against the whole mask, so a kind that has just some of the kKindTcp bits does not
// count.
bool IsTcp(const PortContext* ctx) { return (ctx->kind & kKindTcp) == kKindTcp; }

}  // namespace

// The register starts at 0 and is not inverted at the end. Leading zero bytes therefore leave it
// at 0, an empty input gives 0, and the single byte 0x01 gives 0xC0C1.
uint16_t mon_Crc16Arc(const BYTE* bytes, size_t count) {
  uint16_t crc = 0;
  for (size_t i = 0; i < count; ++i) crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTable.v[(crc ^ bytes[i]) & 0xFF]);
  return crc;
}

// Builds prefix, name bytes in hex, CRC of the name and tick count, each of fixed width, so ids of
// this form have one length. A null or empty name gives all-zero hex digits and the CRC of
// kNamelessHost instead.
void mon_FormatLocalJcid(char* out, LPCSTR computerName, DWORD tick) {
  const char* name = computerName && *computerName ? computerName : nullptr;
  char hex[2 * kJcidNameBytes + 1] = {};
  size_t length = name ? std::strlen(name) : 0;
  for (size_t i = 0; i < kJcidNameBytes; ++i) {
    // The hex part takes exactly kJcidNameBytes bytes: "AB" becomes 4142 followed by 00 pairs, and
    // a longer name is cut. The CRC below covers the full name, so names that differ after the cut
    // can still be told apart.
    unsigned byte = i < length ? static_cast<unsigned char>(name[i]) : 0;
    std::snprintf(hex + 2 * i, 3, "%02X", byte);
  }
  const char* crcOf = name ? name : kNamelessHost;
  uint16_t crc = mon_Crc16Arc(reinterpret_cast<const BYTE*>(crcOf), std::strlen(crcOf));
  std::snprintf(out, kJcidSize, "%s%s%04X%08X", kJcidPrefix, hex, static_cast<unsigned>(crc),
                static_cast<unsigned>(tick));
}

void mon_MakeLocalJcid(char* out) {
  char name[256] = {};
  DWORD size = sizeof(name) - 1;
  // Declared outside the branch because got may point into it until the id has been formatted.
  std::string longer;
  const char* got = nullptr;
  if (GetComputerNameA(name, &size)) {
    got = name;
  } else if (GetLastError() == ERROR_INSUFFICIENT_BUFFER || GetLastError() == ERROR_BUFFER_OVERFLOW) {
    // The failed call left the needed size in size; the second try gets that and one byte more. If
    // it fails too, got stays null and the id takes its nameless form.
    longer.assign(size + 1, '\0');
    DWORD again = size + 1;
    if (GetComputerNameA(longer.data(), &again)) got = longer.c_str();
  }
  mon_FormatLocalJcid(out, got, GetTickCount());
}

// On failure out is an empty string and the result is false, so the caller has to choose another
// id.
bool mon_MakeGuidJcid(char* out) {
  GUID g{};
  if (FAILED(CoCreateGuid(&g))) {
    out[0] = '\0';
    return false;
  }
  // The last eight bytes are printed without leading zeros: 0x0A adds the one digit A. The text is
  // therefore 24 to 32 digits long, and no code may rely on fixed positions in that part.
  std::snprintf(out, kJcidSize, "%08X%04X%04X%X%X%X%X%X%X%X%X", static_cast<unsigned>(g.Data1),
                static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2],
                g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return true;
}

// Writes the text sent ahead of a job and returns its length without the terminator. With neither
// option set that is 0 and an empty string, not a lone UEL. ctx is read only when the job line is
// asked for.
DWORD mon_BuildJobHeader(char* out, const HeaderOptions& o, const PortContext* ctx) {
  out[0] = '\0';
  if (!o.statusRequests && !o.jobLine) return 0;
  int n = 0;
  auto add = [&](const char* text) {
    // snprintf returns the length it wanted to write, so after a cut n can be at or past
    // kHeaderSize. The test then skips later pieces; without it the remaining size would wrap
    // round to a huge value.
    if (n >= 0 && static_cast<size_t>(n) < kHeaderSize) n += std::snprintf(out + n, kHeaderSize - n, "%s", text);
  };
  add(kUel);
  if (o.statusRequests) {
    add("@PJL USTATUS DEVICE=ON\r\n");
    add("@PJL USTATUS JOB=ON\r\n");
    add("@PJL USTATUS PAGE=ON\r\n");
    add("@PJL INFO STATUS\r\n");
  }
  if (o.jobLine) {
    char line[kJcidSize + 64];
    // A TCP port gets the JCID attribute line whatever o.name says; o.name only chooses between
    // the two JOB forms on other ports. kJcidAttribute already ends with the opening quote, so
    // just the closing one is added.
    if (IsTcp(ctx)) {
      std::snprintf(line, sizeof(line), "%s%s\"\r\n", kJcidAttribute, ctx->jcid);
    } else if (o.name) {
      std::snprintf(line, sizeof(line), "@PJL JOB NAME=\"%s\"\r\n", ctx->jcid);
    } else {
      std::snprintf(line, sizeof(line), "@PJL JOB\r\n");
    }
    add(line);
  }
  // After a cut n is the wanted length, not the stored one; the buffer then holds kHeaderSize - 1
  // characters.
  return static_cast<DWORD>(std::min<size_t>(static_cast<size_t>(n), kHeaderSize - 1));
}

// Keeps the last kUelLength bytes of the job across writes, so that a closing UEL split over
// several writes is still recognised when the trailer is built. An empty write leaves the window
// as it is.
void mon_NoteJobBytes(PortContext* ctx, const BYTE* bytes, DWORD count) {
  if (!count) return;
  if (count >= kUelLength) {
    std::memcpy(ctx->jobEnd, bytes + count - kUelLength, kUelLength);
    ctx->jobEndLength = kUelLength;
    return;
  }
  // Keeps as many old bytes as still fit before the new ones. With the nine-byte UEL, a full
  // window and a write of 4, keep is 5: the last five old bytes move to the front and the four new
  // ones follow. The move may overlap itself, hence memmove.
  const DWORD keep = std::min<DWORD>(ctx->jobEndLength, kUelLength - count);
  std::memmove(ctx->jobEnd, ctx->jobEnd + ctx->jobEndLength - keep, keep);
  std::memcpy(ctx->jobEnd + keep, bytes, count);
  ctx->jobEndLength = keep + count;
}

namespace {

// Job data was taken and its last bytes are not a UEL: the printer is still
// in the job's language.
bool JobLeftItsLanguageOpen(const PortContext* ctx) {
  // No job bytes noted means that nothing was left open.
  if (!ctx || ctx->jobEndLength == 0) return false;
  // Fewer bytes than a UEL in the whole job cannot be one, so such a job counts as open.
  return ctx->jobEndLength < kUelLength || std::memcmp(ctx->jobEnd, kUel, kUelLength) != 0;
}

}  // namespace

// Writes an optional PostScript end-of-transmission byte, a UEL where one is needed, the EOJ line
// and a final UEL. The result has no terminator, because the last UEL overwrites the one snprintf
// wrote: use the returned count.
DWORD mon_BuildJobTrailer(char* out, LPCSTR name, bool psReset, const PortContext* ctx) {
  int n = 0;
  if (psReset) out[n++] = static_cast<char>(kPostScriptEot);
  // After the end-of-transmission byte a UEL is needed even if the job ended with its own.
  // Otherwise a job that closed itself gets no second one, and the EOJ line directly follows the
  // job's UEL.
  if (psReset || JobLeftItsLanguageOpen(ctx)) {
    std::memcpy(out + n, kUel, kUelLength);
    n += kUelLength;
  }
  if (mon_IsBidiPort(ctx)) {
    n += std::snprintf(out + n, kTrailerSize - n, "@PJL EOJ NAME=\"%s\"\r\n", name ? name : "");
  } else {
    n += std::snprintf(out + n, kTrailerSize - n, "@PJL EOJ\r\n");
  }
  std::memcpy(out + n, kUel, kUelLength);
  n += kUelLength;
  return static_cast<DWORD>(n);
}

namespace {

// Tests for the prefix within the bytes at hand. A prefix cut off by the end of the buffer counts
// as no match, and nothing past the end is read.
bool LineStarts(const BYTE* line, size_t available, const char* prefix) {
  size_t n = std::strlen(prefix);
  return available >= n && std::memcmp(line, prefix, n) == 0;
}

// Handles a JCID attribute line starting at offset at. An id in the job replaces ctx->jcid; an
// empty one leaves ctx->jcid alone and blanks the attribute's name in the copy.
void SniffJcid(PortContext* ctx, const BYTE* bytes, size_t at, size_t count, std::string* rewritten) {
  ctx->jcidFromJob = false;
  size_t value = at + std::strlen(kJcidAttribute);
  if (value < count && bytes[value] == '"') {
    // An empty id: the printer gets the attribute without its name. The
    // spooler's buffer is the spooler's; the change goes into a copy.
    if (rewritten->empty()) rewritten->assign(reinterpret_cast<const char*>(bytes), count);
    // The name is overwritten with as many spaces, so the copy keeps the length of the original
    // and later offsets still hold. blankAt records the place counted from the start of the
    // stream, not of this buffer.
    size_t name = at + kJcidAttributeNameAt;
    ctx->blankAt = static_cast<int64_t>(ctx->streamOffset + name);
    for (size_t i = 0; i < kJcidAttributeNameLength && name + i < count; ++i) (*rewritten)[name + i] = ' ';
    return;
  }
  size_t end = value;
  // The id ends at the closing quote, at a line end, at the end of the buffer or after kJcidMax
  // characters, whichever comes first.
  while (end < count && bytes[end] != '"' && bytes[end] != '\r' && bytes[end] != '\n' && end - value < kJcidMax) {
    ++end;
  }
  std::memset(ctx->jcid, 0, sizeof(ctx->jcid));
  CopyId(ctx->jcid, reinterpret_cast<const char*>(bytes + value), end - value);
  ctx->jcidFromJob = true;
}

// Ends the scan, since what follows this line is job data and no longer PJL. A language other than
// the two tested is left unset here, and mon_SniffJobStream then records it as kLangOther.
void SniffEnterLanguage(PortContext* ctx, const BYTE* bytes, size_t at, size_t count) {
  ctx->sniffStop = true;
  size_t name = at + kEnterLanguageNameAt;
  const BYTE* p = bytes + name;
  size_t available = name < count ? count - name : 0;
  if (LineStarts(p, available, "POSTSCRIPT")) {
    if (!ctx->jobIsPostScript) {
      ctx->jobLanguage = kLangPostScript;
      ctx->jobIsPostScript = true;
    }
  } else if (LineStarts(p, available, "PCLXL")) {
    ctx->jobLanguage = kLangPclXl;
    ctx->jobIsPostScript = false;
  }
  // The id in force at this point becomes the end-of-job name, so a JCID line counts for it only
  // if it came before this line.
  CopyId(ctx->eojName, ctx->jcid, std::strlen(ctx->jcid));
}

}  // namespace

// Classifies a job from its first buffer. Each path sets jobLanguage, so later calls return 0
// until it is reset to kLangUnknown; 1 means this call did the look. When rewritten comes back
// non-empty, it holds the full buffer with the change made.
int mon_SniffJobStream(PortContext* ctx, const BYTE* bytes, DWORD count, std::string* rewritten) {
  rewritten->clear();
  if (ctx->jobLanguage != kLangUnknown) return 0;
  ctx->jcidFromJob = false;
  // Without a leading UEL there are no PJL lines to read: the first bytes either are the
  // PostScript mark or the job is of another language.
  if (!LineStarts(bytes, count, kUel)) {
    bool ps = LineStarts(bytes, count, kPostScriptMagic);
    ctx->jobLanguage = ps ? kLangPostScript : kLangOther;
    ctx->jobIsPostScript = ps;
    CopyId(ctx->eojName, ctx->jcid, std::strlen(ctx->jcid));
    return 1;
  }
  ctx->leadingUel = true;
  ctx->sniffStop = false;
  size_t at = kUelLength;
  while (at < count && !ctx->sniffStop) {
    if (LineStarts(bytes + at, count - at, kJcidAttribute)) {
      SniffJcid(ctx, bytes, at, count, rewritten);
    } else if (LineStarts(bytes + at, count - at, kEnterLanguage)) {
      SniffEnterLanguage(ctx, bytes, at, count);
    }
    // Goes on to the byte after the next line feed. A last line without one ends the scan, though
    // its start has been tested already.
    const void* lf = std::memchr(bytes + at, '\n', count - at);
    if (!lf) break;
    at = static_cast<size_t>(static_cast<const BYTE*>(lf) - bytes) + 1;
  }
  if (ctx->jobLanguage == kLangUnknown) ctx->jobLanguage = kLangOther;
  return 1;
}

// Adds a job at the end, so the list runs from the oldest job to the newest. The node is tied to
// the port's current job printer, which may be null. When memory runs out the list stays unchanged
// and null is returned.
JobNode* mon_AppendJobNode(PortContext* ctx, DWORD jobId) {
  void* block = mon_Alloc(sizeof(JobNode));
  if (!block) return nullptr;
  auto* node = new (block) JobNode();
  node->jobId = jobId;
  node->printerNode = ctx->jobNode;
  if (ctx->jobsTail) {
    ctx->jobsTail->next = node;
  } else {
    ctx->jobsHead = node;
  }
  ctx->jobsTail = node;
  return node;
}

// Takes the oldest job off the list, first reporting it ejected if that has not been done.
void mon_PopJobNode(PortContext* ctx) {
  JobNode* head = ctx->jobsHead;
  if (!head) return;
  if (!(head->flags & kJobNodeEjectedReported)) {
    // The spooler hears of the job's last page once, when the printer is
    // done: through the node's printer handle, or one opened for the name.
    HANDLE printer = mon_NodePrinterHandle(head->printerNode);
    HANDLE opened = nullptr;
    LPCWSTR name = head->printerNode && head->printerNode->printerName ? head->printerNode->printerName
                                                                        : ctx->printerName;
    if (!printer && name && OpenPrinterW(const_cast<LPWSTR>(name), &opened, nullptr)) printer = opened;
    mon_ReportJobEjected(printer, head->jobId, head);
    // Closes just the handle opened here; the node's own handle stays with the node.
    if (opened) ClosePrinter(opened);
  }
  ctx->jobsHead = head->next;
  // An empty list must have a null tail too, or the next append would write through the freed
  // node.
  if (!ctx->jobsHead) ctx->jobsTail = nullptr;
  head->~JobNode();
  mon_Free(head);
}

// Stores the text in the newest job: bit 1 of which selects jcid, bit 2 eojName, and 3 sets both.
void mon_StoreJobNodeIds(PortContext* ctx, LPCSTR text, int which) {
  JobNode* tail = ctx->jobsTail;
  if (!tail || !text) return;
  if (which & 1) CopyId(tail->jcid, text, std::strlen(text));
  if (which & 2) CopyId(tail->eojName, text, std::strlen(text));
}

// Searches from the oldest job, with which read as in mon_StoreJobNodeIds. An empty text matches a
// node whose selected id is still empty.
JobNode* mon_FindJobNodeById(PortContext* ctx, LPCSTR text, int which) {
  if (!text) return nullptr;
  for (JobNode* n = ctx->jobsHead; n; n = n->next) {
    if ((which & 1) && std::strcmp(n->jcid, text) == 0) return n;
    if ((which & 2) && std::strcmp(n->eojName, text) == 0) return n;
  }
  return nullptr;
}

// Finds a node by name without regard to case, or appends one with just its port and name set.
// Unlike mon_CreatePrinterNode it checks no driver model, loads no manager and opens no printer.
// When the loop ends, tail points at the null link where the new node goes.
PrinterNode* mon_FindOrCreatePrinterNode(PortContext* ctx, LPCWSTR printerName) {
  if (!printerName) return nullptr;
  PrinterNode** tail = &ctx->nodes;
  for (; *tail; tail = &(*tail)->next) {
    if (CompareStringOrdinal((*tail)->printerName, -1, printerName, -1, TRUE) == CSTR_EQUAL) return *tail;
  }
  void* block = mon_Alloc(sizeof(PrinterNode));
  if (!block) return nullptr;
  auto* node = new (block) PrinterNode();
  node->port = ctx;
  node->printerName = mon_DupStringW(printerName);
  *tail = node;
  return node;
}

void mon_FreePrinterNodes(PortContext* ctx) {
  while (ctx->nodes) mon_RemovePrinterNode(ctx, ctx->nodes);
}

bool mon_NodeBound(const PortContext* ctx) { return ctx->jobNode && ctx->jobNode->bound; }

// Matches either id, but gives out a later job only if the jcid of the job just before it is
// empty. With jobs A and B listed and A's jcid still set, asking for B returns null.
JobNode* mon_FindJobNodeByJcid(PortContext* ctx, LPCSTR name) {
  if (!name || std::strlen(name) < kJobTableNameMin) return nullptr;
  const JobNode* before = nullptr;
  for (JobNode* n = ctx->jobsHead; n; before = n, n = n->next) {
    if (std::strcmp(n->jcid, name) != 0 && std::strcmp(n->eojName, name) != 0) continue;
    // A later job is only taken once the one before it has shown its start.
    return !before || before->jcid[0] == '\0' ? n : nullptr;
  }
  return nullptr;
}

// The flag is set even when there is no printer handle or SetJobW fails, so a node's report is
// tried once and not repeated. Without a node there is nothing to remember it, and each call
// reports.
void mon_ReportJobEjected(HANDLE printer, DWORD jobId, JobNode* node) {
  if (node && (node->flags & kJobNodeEjectedReported)) return;
  if (printer) SetJobW(printer, jobId, 0, nullptr, JOB_CONTROL_LAST_PAGE_EJECTED);
  if (node) node->flags |= kJobNodeEjectedReported;
}

namespace {

// A printer handle for the port's job printer: the node's own, or one
// opened for the port's printer name (*opened: close it afterwards).
HANDLE JobPrinterHandle(PortContext* ctx, bool* opened) {
  *opened = false;
  if (HANDLE h = mon_NodePrinterHandle(ctx->jobNode)) return h;
  HANDLE h = nullptr;
  if (ctx->printerName && OpenPrinterW(ctx->printerName, &h, nullptr)) {
    *opened = true;
    return h;
  }
  return nullptr;
}

// JOB_INFO_1 status of the current spooler job; false when the spooler has
// no such job. A call that fails without telling a size is tried once more
// on a freshly opened handle, kept in the node.
bool CurrentJobStatus(PortContext* ctx, DWORD* status) {
  bool opened = false;
  HANDLE printer = JobPrinterHandle(ctx, &opened);
  if (!printer) return false;
  DWORD needed = 0;
  // Asks for the size only; this call is expected to fail and leave the byte count in needed.
  GetJobW(printer, ctx->jobId, 1, nullptr, 0, &needed);
  // Retried only for the node's handle, as one just opened would gain nothing. Reopening closes
  // the node's old handle, so printer has to switch to the fresh one.
  if (needed == 0 && !opened && ctx->jobNode) {
    if (HANDLE fresh = mon_ReopenNodePrinterHandle(ctx, ctx->jobNode)) {
      printer = fresh;
      GetJobW(printer, ctx->jobId, 1, nullptr, 0, &needed);
    }
  }
  bool found = false;
  if (needed >= sizeof(JOB_INFO_1W)) {
    std::vector<BYTE> info(needed);
    if (GetJobW(printer, ctx->jobId, 1, info.data(), needed, &needed)) {
      *status = reinterpret_cast<const JOB_INFO_1W*>(info.data())->Status;
      found = true;
    }
  }
  if (opened) ClosePrinter(printer);
  return found;
}

}  // namespace

bool mon_SpoolerJobStatus(PortContext* ctx, DWORD* status) { return CurrentJobStatus(ctx, status); }

// The paused bit follows the spooler only while a job is active; a job that is not found, or no
// active job, clears it.
void mon_CheckJobPaused(PortContext* ctx) {
  DWORD status = 0;
  const bool found = CurrentJobStatus(ctx, &status);
  const bool paused = found && (status & JOB_STATUS_PAUSED) && (ctx->flags & kFlagJobActive);
  mon_ChangeJobStatusBits(ctx, kJobStatusPaused, paused);
}

// Also false when no printer handle could be had, so false does not prove that the job is gone.
bool mon_JobExists(PortContext* ctx) {
  DWORD status = 0;
  return CurrentJobStatus(ctx, &status);
}

DWORD mon_CountWaitingJobs(HANDLE printer) {
  if (!printer) return 0;
  // Jobs may be added between the sizing call and the reading call, which makes the buffer too
  // small; the pair is then repeated. When the attempts run out the answer is 0, the same as for
  // an empty queue.
  for (DWORD attempt = 0; attempt < kEnumJobsAttempts; ++attempt) {
    DWORD needed = 0, count = 0;
    if (EnumJobsW(printer, 0, 0xFFFFFFFF, 1, nullptr, 0, &needed, &count)) return 0;  // no jobs
    if (needed == 0) continue;
    std::vector<BYTE> jobs(needed);
    if (!EnumJobsW(printer, 0, 0xFFFFFFFF, 1, jobs.data(), needed, &needed, &count)) continue;
    DWORD waiting = 0;
    const auto* info = reinterpret_cast<const JOB_INFO_1W*>(jobs.data());
    // A job counts as waiting only if none of the status bits in the ignore mask is set.
    for (DWORD i = 0; i < count; ++i) waiting += (info[i].Status & mon_JobIgnoreMask()) == 0;
    return waiting;
  }
  return 0;
}

DWORD mon_CountPendingJobs(PortContext* ctx) {
  bool opened = false;
  HANDLE printer = JobPrinterHandle(ctx, &opened);
  const DWORD waiting = mon_CountWaitingJobs(printer);
  if (opened) ClosePrinter(printer);
  return waiting;
}

namespace {

// Reports a followed job ejected through its printer's handle, or one
// opened for the port's printer (the spooler hears of it once).
void ReportNodeEjected(PortContext* ctx, JobNode* node) {
  if (!node || (node->flags & kJobNodeEjectedReported)) return;
  HANDLE printer = mon_NodePrinterHandle(node->printerNode);
  HANDLE opened = nullptr;
  if (!printer && ctx->printerName && OpenPrinterW(ctx->printerName, &opened, nullptr)) printer = opened;
  mon_ReportJobEjected(printer, node->jobId, node);
  if (opened) ClosePrinter(opened);
}

// Drops the oldest job without a report; mon_FinishJob reports it just before.
void FreeFirstJobNode(PortContext* ctx) {
  JobNode* head = ctx->jobsHead;
  if (!head) return;
  ctx->jobsHead = head->next;
  if (!ctx->jobsHead) ctx->jobsTail = nullptr;
  head->~JobNode();
  mon_Free(head);
}

}  // namespace

// Ends the following of all jobs: each one not yet reported is reported ejected, the queue
// variable goes to 0, and the list is freed.
void mon_FlushJobNodes(PortContext* ctx) {
  mon_EnterLock(ctx);
  bool changed = ctx->jobsHead != nullptr;
  for (JobNode* n = ctx->jobsHead; n; n = n->next) ReportNodeEjected(ctx, n);
  // The record of the job the printer was printing ends with the jobs; its
  // delivery takes the first job off the list (already reported).
  changed = mon_CloseJobProgressRecord(ctx) || changed;
  // The call stands left of the || so that it runs even when changed is already true.
  changed = mon_SetStatusDword(ctx, var::kPrinterQueue, 0) || changed;
  if (changed) mon_PushChangedStatusVars(ctx);
  mon_FreeJobNodes(ctx);
  mon_LeaveLock(ctx);
  // No job is followed any more, so none is printing.
  mon_SetPrinterBusyBit(ctx, false);
}

// Reports and unlinks one job from anywhere in the list. The pointer is only compared until it is
// found, so a job already taken off the list is not touched.
void mon_EndJobNode(PortContext* ctx, JobNode* node) {
  if (!node) return;
  mon_EnterLock(ctx);
  JobNode* before = nullptr;
  JobNode* n = ctx->jobsHead;
  while (n && n != node) {
    before = n;
    n = n->next;
  }
  bool none = false;
  if (n) {
    ReportNodeEjected(ctx, n);
    if (before) {
      before->next = n->next;
    } else {
      ctx->jobsHead = n->next;
    }
    // If the last job goes, the one before it becomes the tail, or null when it was the sole job.
    if (ctx->jobsTail == n) ctx->jobsTail = before;
    n->~JobNode();
    mon_Free(n);
    none = ctx->jobsHead == nullptr;
  }
  mon_LeaveLock(ctx);
  if (none) mon_SetPrinterBusyBit(ctx, false);
}

// Closes the books on the port's jobs, and with cancel also deletes the newest one from the
// spooler. True means the cancel was carried out: it needs an active job, a written header and a
// followed job.
bool mon_FinishJob(PortContext* ctx, bool cancel) {
  mon_EnterLock(ctx);
  bool cancelled = false;
  bool sendingClosed = false;
  const bool active = (ctx->flags & kFlagJobActive) != 0;
  JobNode* tail = ctx->jobsTail;
  if (active && (ctx->flags & kFlagHeaderWritten) && tail) {
    if (cancel) {
      // kFlagDiscardRest is set before the spooler is told to delete the job.
      ctx->flags |= kFlagJobEndHandled | kFlagDiscardRest;
      HANDLE printer = mon_NodePrinterHandle(tail->printerNode);
      HANDLE opened = nullptr;
      if (!printer && ctx->printerName && OpenPrinterW(ctx->printerName, &opened, nullptr)) printer = opened;
      if (printer) SetJobW(printer, tail->jobId, 0, nullptr, JOB_CONTROL_DELETE);
      if (opened) ClosePrinter(opened);
      mon_ChangeJobStatusBits(ctx, kJobStatusCancelled, true);
      cancelled = true;
    }
    if (ctx->jobNode) {
      mon_UpdateSendingJobInfo(ctx, false);
      sendingClosed = true;
    }
  }
  mon_FreeJobInfoQueue(ctx);
  if (mon_CloseJobProgressRecord(ctx)) {
    mon_PushChangedStatusVars(ctx);
    mon_PublishPrinterStatus(ctx);
    ctx->flags |= kFlagJobEndHandled;
  }
  mon_SetStatusDword(ctx, var::kPrinterQueue, 0);
  Sleep(kQueueSettleMs);
  mon_PushChangedStatusVars(ctx);
  // The jobs before the current one will not be reported by the printer any
  // more: they are reported ejected here, once each.
  while (ctx->jobsHead && ctx->jobsHead != ctx->jobsTail) {
    // The loop stops at the last node: of A, B and C, A and B are reported and freed, and C is
    // left for the step below.
    ReportNodeEjected(ctx, ctx->jobsHead);
    FreeFirstJobNode(ctx);
    ctx->flags |= kFlagJobEndHandled;
  }
  // With no active job the remaining one is reported and freed. With an active job it is freed
  // only if its sending record was closed above; otherwise it stays listed and the busy bit is
  // left alone.
  if ((!active || sendingClosed) && ctx->jobsHead) {
    // During a job EndDocPort reports the current one; otherwise it is
    // reported here.
    if (active) {
      if (!(ctx->jobsHead->flags & kJobNodeEjectedReported)) ++ctx->setJobCounter;
    } else {
      ReportNodeEjected(ctx, ctx->jobsHead);
    }
    mon_FreeJobNodes(ctx);
  }
  const bool none = ctx->jobsHead == nullptr;
  if (mon_FlowControlOn(ctx)) ctx->bufferRoom = false;
  mon_LeaveLock(ctx);
  if (none) mon_SetPrinterBusyBit(ctx, false);
  return cancelled;
}

// Frees the whole list without reporting anything, so reports have to come first. The next pointer
// is read before its node is freed, and both ends are cleared so that an append can start afresh.
void mon_FreeJobNodes(PortContext* ctx) {
  for (JobNode* n = ctx->jobsHead; n;) {
    JobNode* next = n->next;
    n->~JobNode();
    mon_Free(n);
    n = next;
  }
  ctx->jobsHead = ctx->jobsTail = nullptr;
}

}  // namespace tarnlm
