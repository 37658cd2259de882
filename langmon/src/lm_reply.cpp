// The back channel of a bidirectional port: the reader that cuts the
// printer's byte stream into PJL replies (each ended by a form feed), keeps
// an incomplete reply for the next read, dispatches each reply by its header
// to a body parser and turns the reply keys into status variables; the
// job-progress records staged from job start and end; the drain before a
// command.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "lm_status.h"

namespace tarnlm {

namespace {

constexpr char kFormFeed = '\f';
constexpr DWORD kCommitPauseMs = 100;
constexpr DWORD kComPauseAroundJobMs = 100;
constexpr DWORD kDrainRestartBytes = 4500;
constexpr DWORD kDrainRestartPauseMs = 4000;

using KeyHandler = int (*)(const char* text, const char** out, ReplyParserState* st, PortContext* ctx);
// A handler gets the text right behind its key and sets *out to the start of what follows the part
// it used. It returns 1 to go on, or 0 when the line is incomplete or not understood. On 0 the
// callers ignore *out, so the whole key line stays unconsumed.
struct PjlKey {
  const char* key;
  KeyHandler handler;
};

const char* LineEnd(const char* text) { return std::strchr(text, '\n'); }

bool StartsWith(const char* text, const char* prefix) {
  // strncmp stops at the terminating NUL of text, so a line cut short inside the prefix simply
  // fails to match and nothing behind it is read.
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The longest key of the table that prefixes the line.
const PjlKey* MatchKey(const PjlKey* table, const char* line) {
  const PjlKey* best = nullptr;
  for (const PjlKey* k = table; k->key; ++k) {
    // Length decides, not table order: "POWERSAVETIME=30" starts with both POWERSAVE and
    // POWERSAVETIME, and a first match would send it to SkipLine and lose the time.
    if (StartsWith(line, k->key) && (!best || std::strlen(k->key) > std::strlen(best->key))) best = k;
  }
  return best;
}

// Where a key's value starts: behind the '=' of the line, or in an INQUIRE
// reply on the next line. Null when the line has none.
const char* ValueOf(const char* text, const ReplyParserState* st) {
  const char* lf = LineEnd(text);
  if (!lf) return nullptr;
  if (st->inquireMode) return lf + 1;
  // The search stops at the line feed, so a line without '=' cannot pick up the value of the line
  // below it.
  const char* eq = static_cast<const char*>(std::memchr(text, '=', static_cast<size_t>(lf - text)));
  return eq ? eq + 1 : nullptr;
}

// Decimal digits at text (at most nine, so the value never overflows).
bool ReadDecimal(const char* text, DWORD* value) {
  DWORD v = 0;
  size_t n = 0;
  while (text[n] >= '0' && text[n] <= '9' && n < 9) v = v * 10 + static_cast<DWORD>(text[n++] - '0');
  *value = v;
  // *value is written even when no digit is found, and is then 0. Of a longer number the first
  // nine digits count: "1234567890" gives 123456789.
  return n > 0;
}

// Used directly for keys whose value is dropped, and by other handlers as their first step. A line
// without its line feed returns 0 and leaves *out alone, so the line is parsed again once the rest
// has arrived.
int SkipLine(const char* text, const char** out, ReplyParserState*, PortContext*) {
  const char* lf = LineEnd(text);
  if (!lf) return 0;
  *out = lf + 1;
  return 1;
}

// --- status, job and EOJ keys ----------------------------------------------------------

int OnDisplayKey(const char* text, const char** out, ReplyParserState*, PortContext* ctx) {
  const char* lf = LineEnd(text);
  if (!lf) return 0;
  *out = lf + 1;
  // From here on a line that can't be used returns 1, not 0: it is complete, and a 0 would stop
  // the rest of the reply from being parsed.
  if (text[0] != '=' || text[1] != '"') return 1;
  const char* start = text + 2;
  const char* end = static_cast<const char*>(std::memchr(start, '\r', static_cast<size_t>(lf - start)));
  if (!end) end = lf;
  std::string line(start, end);
  LPWSTR wide = mon_Utf8ToWide(line.c_str());
  if (!wide) return 1;
  size_t chars = 0;
  while (wide[chars]) ++chars;
  // For ="Ready" the copied line is Ready" with six characters, since the copy runs to the
  // carriage return. Dropping the last one leaves the five to show.
  if (chars) --chars;  // the closing quote
  BYTE record[kPrinterDisplaySize] = {};
  const DWORD tag = kDisplayRecordTag;
  std::memcpy(record, &tag, sizeof(tag));
  WCHAR shown[kDisplayChars] = {};
  // Text longer than the display field is cut; shorter text leaves the rest of the field zero,
  // because the array starts zeroed.
  chars = std::min(chars, kDisplayChars);
  for (size_t i = 0; i < chars; ++i) shown[i] = wide[i] == kCheckMark ? u'V' : wide[i];
  mon_Free(wide);
  // When both icon marks stand at their fixed positions, they and everything between them become
  // blanks. The other characters keep their columns.
  if (shown[kDisplayIconFrom] == kIconOpen && shown[kDisplayIconTo] == kIconClose) {
    for (size_t i = kDisplayIconFrom; i <= kDisplayIconTo; ++i) shown[i] = u' ';
  }
  std::memcpy(record + sizeof(tag), shown, sizeof(shown));
  mon_SetStatusVar(ctx, var::kPrinterDisplay, record, sizeof(record));
  return 1;
}

int OnJobStartKey(const char* text, const char** out, ReplyParserState*, PortContext* ctx) {
  if (SkipLine(text, out, nullptr, ctx) == 0) return 0;
  // START carries no job id, so the record is just staged here. The NAME line of the same reply
  // supplies the id and commits it through OnJobNameKey.
  mon_StageJobInfoStart(ctx);
  return 1;
}

int OnJobEndKey(const char* text, const char** out, ReplyParserState*, PortContext* ctx) {
  if (SkipLine(text, out, nullptr, ctx) == 0) return 0;
  mon_StageJobInfoEnd(ctx);
  return 1;
}

// CANCELED and RESULT share the handling of a value; `cancelKey` tells the
// first.
int OnJobCancelOrResult(const char* text, const char** out, ReplyParserState* st, PortContext* ctx,
                        bool cancelKey) {
  if (SkipLine(text, out, st, ctx) == 0) return 0;
  PortStatusSide* side = mon_Status(ctx);
  // A missing '=' gives null, and "CANCELED=" gives a pointer to the line end. Both count as an
  // empty value below.
  const char* value = ValueOf(text, st);
  if (!value || *value == '\r' || *value == '\n') {
    if (ctx->jobIsPostScript) {
      // Makes OnJobNameKey swallow the next NAME that isn't a spooler job name. The flag lives in
      // PortStatusSide, so mon_ResetReplyParser doesn't clear it, unlike cancelSeen.
      side->cancelPending = true;
    } else if (cancelKey) {
      // A job cancelled at the printer may never see its END: the job the
      // NAME line names ends here, with its end record when it has started.
      st->cancelSeen = true;
      // Stages nothing when no job record is installed. stagedFlags then lacks kVarJobEnd unless
      // it was set before, which is how OnJobNameKey tells a job cancelled before its start from
      // one cancelled while printing.
      mon_StageJobInfoEnd(ctx);
    }
  } else if (StartsWith(value, kHostCanceled)) {
    side->jobEndSeen = true;
    mon_FinishJob(ctx, true);
  }
  return 1;
}

int OnJobCanceledKey(const char* text, const char** out, ReplyParserState* st, PortContext* ctx) {
  return OnJobCancelOrResult(text, out, st, ctx, true);
}

int OnJobResultKey(const char* text, const char** out, ReplyParserState* st, PortContext* ctx) {
  return OnJobCancelOrResult(text, out, st, ctx, false);
}

// Finds the job id for a staged record and commits it. A name with the spooler prefix carries the
// id as digits behind it; other accepted names are looked up among the job nodes by identity.
int OnJobNameKey(const char* text, const char** out, ReplyParserState* st, PortContext* ctx) {
  const char* lf = LineEnd(text);
  if (!lf) return 0;
  PortStatusSide* side = mon_Status(ctx);
  const char* value = ValueOf(text, st);
  if (!value) return 0;
  DWORD jobId = 0;
  if (value[0] == '"' && StartsWith(value + 1, kSpoolerJobNamePrefix)) {
    // The result is not checked: a prefix without digits leaves jobId 0, and the record is
    // committed with that id.
    ReadDecimal(value + 1 + std::strlen(kSpoolerJobNamePrefix), &jobId);
  } else {
    if (ctx->jobIsPostScript && side->cancelPending) {
      side->cancelPending = false;
      *out = lf + 1;
      return 1;
    }
    // An unquoted name is accepted when it begins with the JCID prefix. Returning 0 for others
    // stops ParseKeys at this line.
    if (value[0] != '"' && !StartsWith(value, kJcidPrefix)) return 0;
    const char* id = value[0] == '"' ? value + 1 : value;
    size_t n = 0;
    while (id + n < lf && id[n] != '"' && id[n] != '\r' && n < kReplyJcidMax) ++n;
    // The identity is copied out because the reply text has no NUL at its end, while the lookup
    // takes a C string.
    const std::string identity(id, n);
    const bool end = (st->stagedFlags & kVarJobEnd) != 0;
    const bool cancelled = st->cancelSeen;
    st->cancelSeen = false;
    // The node pointer is used just while the lock is held. Its job id is copied out, and after
    // mon_LeaveLock the pointer is compared with null and no longer followed.
    mon_EnterLock(ctx);
    // A cancelled job may not have reached its end-of-job name yet.
    JobNode* node = mon_FindJobNodeById(ctx, identity.c_str(), cancelled ? 3 : end ? 2 : 1);
    if (node) {
      jobId = node->jobId;
      // This write must come before mon_EndJobNode, after which the node can no longer be relied
      // on.
      if (!end) std::memset(node->jcid, 0, sizeof(node->jcid));
      // Cancelled before it started: no record to end, the job goes.
      if (cancelled && !end) mon_EndJobNode(ctx, node);
    }
    mon_LeaveLock(ctx);
    // An unknown job, or one that ended before it started, has nothing to commit. The line still
    // counts as consumed, so the rest of the reply is parsed.
    if (!node || (cancelled && !end)) {
      *out = lf + 1;
      return 1;
    }
  }
  mon_CommitJobInfo(ctx, jobId);
  *out = lf + 1;
  return 1;
}

// The empty last entry of these tables has a null key and ends the loop in MatchKey. ParseKeys
// stops at a line whose key isn't listed, so keys without a use are listed with SkipLine.
const PjlKey kStatusKeys[] = {{"CODE", SkipLine}, {"DISPLAY", OnDisplayKey}, {"ONLINE", SkipLine}, {}};
const PjlKey kEojKeys[] = {{"END", SkipLine}, {"NAME", OnJobNameKey}, {"PAGE", SkipLine}, {}};
const PjlKey kJobKeys[] = {{"START", OnJobStartKey},    {"END", OnJobEndKey},         {"NAME", OnJobNameKey},
                           {"PAGE", SkipLine},          {"DISPLAY", OnDisplayKey},    {"CANCELED", OnJobCanceledKey},
                           {"RESULT", OnJobResultKey}, {}};

// --- PJL variables ----------------------------------------------------------------------

struct Keyword {
  const char* word;
  DWORD code;
};
// StoreKeywordValue takes the first word that prefixes the value, so "COATED2" already matches
// COATED. That does no harm while both have code 17; a longer word with a code of its own would
// have to stand before the shorter one.
const Keyword kMediaTypes[] = {{"NORMAL", 16}, {"HEAVY", 18},   {"OHP", 2},      {"CARD", 3},    {"RECYCLE", 16},
                               {"COATED", 17}, {"LABEL", 6},    {"ENVELOPE", 7}, {"MLIGHT", 11}, {"COATED2", 17},
                               {"SHEAVY", 18}, {"NOSEL", 14},   {"USER", 19},    {}};
const Keyword kOnOff[] = {{"ON", 1}, {"OFF", 0}, {}};
const Keyword kOutBins[] = {{"OUTTRAY1", 1}, {"OUTTRAY2", 2}, {}};
const Keyword kBypassDirections[] = {{"SHORT", 0}, {"LONG", 1}, {}};

// A missing value or an unknown word leaves the status variable as it was. The callers ignore the
// result and treat the line as consumed either way.
bool StoreKeywordValue(const char* value, const char* name, const Keyword* table, PortContext* ctx) {
  if (!value) return false;
  for (const Keyword* k = table; k->word; ++k) {
    if (StartsWith(value, k->word)) {
      mon_SetStatusDword(ctx, name, k->code);
      return true;
    }
  }
  return false;
}

int OnIntrayVariable(const char* text, const char** out, ReplyParserState* st, PortContext* ctx) {
  if (SkipLine(text, out, st, ctx) == 0) return 0;
  // text starts behind "INTRAY". The '=' check keeps longer names that begin with MTDIR out; in an
  // INQUIRE reply the value is on the next line, so no '=' is expected.
  if (StartsWith(text, "MTDIR") && (text[5] == '=' || st->inquireMode)) {
    StoreKeywordValue(ValueOf(text, st), "OppIntrayMTDir", kBypassDirections, ctx);
  }
  return 1;
}

int OnPaperVariable(const char* text, const char** out, ReplyParserState* st, PortContext* ctx) {
  if (SkipLine(text, out, st, ctx) == 0) return 0;
  if (StartsWith(text, "SORT")) {
    StoreKeywordValue(ValueOf(text, st), "OppPaperSort", kOnOff, ctx);
  } else if (StartsWith(text, "TYPE")) {
    static constexpr const char* kTrays[] = {"OppPaperType", "OppPaperType1", "OppPaperType2", "OppPaperType3",
                                             "OppPaperType4", "OppPaperType5"};
    DWORD tray = 0;
    // PAPERTYPE2=HEAVY arrives as "TYPE2=HEAVY", gives tray 2 and stores 18 in OppPaperType2.
    // Without a digit, or with a number above 5, index 0 is used, which also keeps the index
    // inside kTrays.
    if (!ReadDecimal(text + 4, &tray) || tray > 5) tray = 0;
    StoreKeywordValue(ValueOf(text, st), kTrays[tray], kMediaTypes, ctx);
  }
  return 1;
}

int OnPowerSaveTimeVariable(const char* text, const char** out, ReplyParserState* st, PortContext* ctx) {
  if (SkipLine(text, out, st, ctx) == 0) return 0;
  DWORD value = 0;
  const char* v = ValueOf(text, st);
  // The character behind the key picks the variable: POWERSAVETIME2=30 sets OppPowerSaveTime2 to
  // 30, POWERSAVETIME=30 sets OppPowerSaveTime. A value without digits changes nothing.
  if (v && ReadDecimal(v, &value)) mon_SetStatusDword(ctx, text[0] == '2' ? "OppPowerSaveTime2" : "OppPowerSaveTime", value);
  return 1;
}

int OnOutbinVariable(const char* text, const char** out, ReplyParserState* st, PortContext* ctx) {
  if (SkipLine(text, out, st, ctx) == 0) return 0;
  StoreKeywordValue(ValueOf(text, st), "OppOuttray", kOutBins, ctx);
  return 1;
}

// Variables without a status variable: consumed, their values dropped.
const PjlKey kVariableKeys[] = {
    {"COPIES", SkipLine},       {"ORIENTATION", SkipLine},  {"RET", SkipLine},
    {"ECONOMODE", SkipLine},    {"INTRAY", OnIntrayVariable}, {"POWERSAVE", SkipLine},
    {"PAPER", OnPaperVariable}, {"TIMEOUT", SkipLine},       {"DUPLEX", SkipLine},
    {"BINDPOSITION", SkipLine}, {"POWERSAVETIME", OnPowerSaveTimeVariable}, {"OUTBIN", OnOutbinVariable},
    {}};

// --- configuration ---------------------------------------------------------------------

// The end of a key line and its tab lines; null while a line of them is
// incomplete or it is not yet known whether a tab line follows.
const char* BlockEnd(const char* line) {
  const char* lf = LineEnd(line);
  if (!lf) return nullptr;
  const char* p = lf + 1;
  while (*p == '\t') {
    lf = LineEnd(p);
    if (!lf) return nullptr;
    p = lf + 1;
  }
  // At the end of the data the next read could still bring a tab line for this block, so the block
  // isn't closed yet. One more character, such as the form feed, settles it.
  return *p ? p : nullptr;
}

int OnConfigIntray(const char* text, const char** out, ReplyParserState*, PortContext* ctx) {
  const char* end = BlockEnd(text);
  if (!end) return 0;
  *out = end;
  DWORD tray = 0;
  // TYPE must stand right behind the first character, so only one-digit tray numbers get through:
  // "2TYPE=LARGE" is tray 2, while "12TYPE=LARGE" is passed over.
  if (!ReadDecimal(text, &tray) || !StartsWith(text + 1, "TYPE")) return 1;
  const char* eq = std::strchr(text, '=');
  // strchr searches the whole remaining text, so an '=' found in a later block has to be rejected
  // here.
  if (!eq || eq > end) return 1;
  WORD cls = 0;
  if (StartsWith(eq + 1, "LARGE")) cls = kTrayClassLarge;
  else if (StartsWith(eq + 1, "NORMAL")) cls = kTrayClassNormal;
  else return 1;
  mon_SetBinConfigClass(ctx, static_cast<WORD>(tray), cls);
  return 1;
}

int OnConfigDuplex(const char* text, const char** out, ReplyParserState*, PortContext* ctx) {
  const char* end = BlockEnd(text);
  if (!end) return 0;
  *out = end;
  // The presence of the DUPLEX block is enough; its contents aren't looked at. OnInfoConfig
  // removes the entry when a fresh configuration reply begins, so a reply without the block leaves
  // it out.
  mon_SetOptConfigEntry(ctx, kOptDuplex, kOptDuplex, 0);
  return 1;
}

int OnConfigOutTrays(const char* text, const char** out, ReplyParserState*, PortContext* ctx) {
  const char* end = BlockEnd(text);
  if (!end) return 0;
  *out = end;
  // The search covers the key line and its tab lines, up to the start of the next block.
  // std::search returns end when the text isn't there.
  if (std::search(text, end, kSecondOutTray, kSecondOutTray + std::strlen(kSecondOutTray)) != end) {
    mon_SetOptConfigEntry(ctx, kOptSecondOutTray, kOptSecondOutTray, 0);
  }
  return 1;
}

const PjlKey kConfigKeys[] = {{"INTRAY", OnConfigIntray},   {"DUPLEX", OnConfigDuplex},
                              {"OUT TRAYS", OnConfigOutTrays}, {"PAPER", SkipLine},
                              {"LANGUAGES", SkipLine},       {"USTATUS", SkipLine},
                              {"MEMORY", SkipLine},          {}};

// --- body parsers -----------------------------------------------------------------------

int ParseKeys(const PjlKey* table, const char* text, const char** out, ReplyParserState* st, PortContext* ctx) {
  const char* p = text;
  while (*p && *p != kFormFeed) {
    const PjlKey* key = MatchKey(table, p);
    // An unknown key leaves the text from this line on unconsumed and the result at kReplyMore.
    // The line is tried again on later reads until ParseReplyText gives the reply up.
    if (!key) break;
    const char* next = p;
    if (!key->handler(p + std::strlen(key->key), &next, st, ctx)) break;
    p = next;
  }
  *out = p;
  // Returning kReplyMore with *out at the first unconsumed line is what lets a reply resume: lines
  // before it have already taken effect and must not be parsed twice.
  return *p == kFormFeed ? kReplyComplete : kReplyMore;
}

// Every line is consumed with its tab lines, known key or not.
int ParseLineBlocks(const PjlKey* table, const char* text, const char** out, ReplyParserState* st,
                    PortContext* ctx) {
  const char* p = text;
  while (*p && *p != kFormFeed) {
    const char* end = BlockEnd(p);
    if (!end) break;
    if (const PjlKey* key = MatchKey(table, p)) {
      const char* next = p;
      // What the handler reports in next is ignored. The position moves to end, so a handler that
      // uses one line, such as SkipLine, doesn't leave the tab lines behind it unread.
      if (!key->handler(p + std::strlen(key->key), &next, st, ctx)) break;
    }
    if (end == p) break;
    p = end;
  }
  *out = p;
  return *p == kFormFeed ? kReplyComplete : kReplyMore;
}

int ParseStatusReply(const char* t, const char** o, ReplyParserState* st, PortContext* c) {
  return ParseKeys(kStatusKeys, t, o, st, c);
}
int ParseEojReply(const char* t, const char** o, ReplyParserState* st, PortContext* c) {
  return ParseKeys(kEojKeys, t, o, st, c);
}
int ParseJobReply(const char* t, const char** o, ReplyParserState* st, PortContext* c) {
  return ParseKeys(kJobKeys, t, o, st, c);
}
int OnInfoVariables(const char* t, const char** o, ReplyParserState* st, PortContext* c) {
  return ParseLineBlocks(kVariableKeys, t, o, st, c);
}
int OnInfoConfig(const char* t, const char** o, ReplyParserState* st, PortContext* c) {
  // When the body resumes after kReplyMore this step is skipped. Removing the entries then would
  // throw away what the earlier part of the same reply had installed.
  if (st->lastResult == kReplyComplete) {
    // A fresh configuration reply: only what it reports stays installed.
    mon_RemoveOptConfigEntry(c, kOptRemovedOnConfig, kOptRemovedOnConfig);
    mon_RemoveOptConfigEntry(c, kOptDuplex, kOptDuplex);
  }
  return ParseLineBlocks(kConfigKeys, t, o, st, c);
}

// The body is one line followed by the form feed at once.
const char* SingleLineBody(const char* text) {
  const char* lf = LineEnd(text);
  return lf && lf[1] == kFormFeed ? lf + 1 : nullptr;
}

int OnUstatusPage(const char* text, const char** out, ReplyParserState*, PortContext* ctx) {
  *out = text;
  const char* ff = SingleLineBody(text);
  DWORD page = 0;
  // Page 0 or a body without digits is answered like an incomplete one, with nothing consumed.
  // ParseReplyText drops it when it comes back unchanged.
  if (!ff || !ReadDecimal(text, &page) || page == 0) return kReplyMore;
  PortStatusSide* side = mon_Status(ctx);
  mon_EnterLock(ctx);
  StatusVariable* row = mon_FindStatusVar(var::kPrintingJobInfo2, ctx);
  if (row && row->data) {
    DWORD pages;
    std::memcpy(&pages, row->data + kRecordPagesAt, sizeof(pages));
    // A record that has counted nothing yet starts from zero, so a first report of page 3 adds all
    // three pages.
    if (pages == 0) side->lastPage = 0;
    if (page != side->lastPage) {
      // Numbering that starts again counts from there; it never takes pages away.
      if (page > side->lastPage) pages += page - side->lastPage;
      side->lastPage = page;
      std::memcpy(row->data + kRecordPagesAt, &pages, sizeof(pages));
      row->changed = 1;
    }
  }
  mon_LeaveLock(ctx);
  *out = ff;
  return kReplyComplete;
}

int OnInfoPageCount(const char* text, const char** out, ReplyParserState*, PortContext* ctx) {
  *out = text;
  const char* ff = SingleLineBody(text);
  if (!ff) return kReplyMore;
  DWORD count = 0;
  // The length check keeps the fixed offset inside the body. If no number is found there, the
  // stored count stays and the reply is still consumed.
  if (static_cast<size_t>(ff - text) > kPageCountValueAt && ReadDecimal(text + kPageCountValueAt, &count)) {
    mon_SetStatusDword(ctx, var::kPageCount, count);
  }
  *out = ff;
  return kReplyComplete;
}

int OnInfoServiceTag(const char* text, const char** out, ReplyParserState*, PortContext* ctx) {
  *out = text;
  const char* lf = LineEnd(text);
  const char* ff = lf ? std::strchr(lf, kFormFeed) : nullptr;
  if (!ff) return kReplyMore;
  PortStatusSide* side = mon_Status(ctx);
  size_t n = 0;
  while (n < kServiceTagChars && text + n < lf && text[n] != '\r') ++n;
  std::memset(side->serviceTag, 0, sizeof(side->serviceTag));
  std::memcpy(side->serviceTag, text, n);
  // The tag is kept in PortStatusSide in either case; the status variable is set just when
  // valueAsked is on. The copy is zero-filled to its full size, so a short tag leaves no old
  // characters behind.
  if (side->valueAsked) {
    char padded[kServiceTagSize] = {};
    std::memcpy(padded, side->serviceTag, n);
    mon_SetStatusVar(ctx, var::kServiceTag, padded, sizeof(padded));
  }
  *out = ff;
  return kReplyComplete;
}

int OnDinquireLang(const char* text, const char** out, ReplyParserState*, PortContext* ctx) {
  *out = text;
  const char* lf = LineEnd(text);
  const char* ff = lf ? std::strchr(lf, kFormFeed) : nullptr;
  if (!ff) return kReplyMore;
  const size_t line = static_cast<size_t>(lf - text);
  DWORD id = 0;
  for (const DisplayLang* l = kDisplayLangTable; l->name; ++l) {
    // Names are compared over at most kDisplayLangCompared characters and the first match wins, so
    // entries alike in that length are told apart by table order. Without a match the id stays 0.
    const size_t n = std::min(std::strlen(l->name), kDisplayLangCompared);
    if (n <= line && std::strncmp(text, l->name, n) == 0) {
      id = l->id;
      break;
    }
  }
  PortStatusSide* side = mon_Status(ctx);
  side->displayLang = id;
  if (side->valueAsked) mon_SetStatusDword(ctx, var::kDisplayLang, id);
  *out = ff;
  return kReplyComplete;
}

int OnInquire(const char* text, const char** out, ReplyParserState* st, PortContext* ctx) {
  // Waits for the whole reply, because the value stands on the line below the name and the handler
  // runs just once.
  const char* ff = std::strchr(text, kFormFeed);
  if (!ff) {
    *out = text;
    return kReplyMore;
  }
  // Switches ValueOf from "behind the '='" to "on the next line". It is set around this single
  // call and cleared again, so the same handlers read INFO VARIABLES lines normally.
  st->inquireMode = true;
  if (const PjlKey* key = MatchKey(kVariableKeys, text)) {
    const char* next = text;
    key->handler(text + std::strlen(key->key), &next, st, ctx);
  }
  st->inquireMode = false;
  *out = ff;
  return kReplyComplete;
}

}  // namespace

// Declared outside the unnamed namespace because ReplyParserState, which comes from a header,
// points at these rows through its current member.
struct PjlReplyRow {
  const char* header;
  int (*parse)(const char* body, const char** out, ReplyParserState* st, PortContext* ctx);
};

namespace {

const PjlReplyRow kPjlReplyTable[] = {
    {"@PJL INFO STATUS", ParseStatusReply},    {"@PJL USTATUS EOJ", ParseEojReply},
    {"@PJL USTATUS DEVICE", ParseStatusReply}, {"@PJL USTATUS JOB", ParseJobReply},
    {"@PJL USTATUS PAGE", OnUstatusPage},      {"@PJL INFO PAGECOUNT", OnInfoPageCount},
    {"@PJL INFO VARIABLES", OnInfoVariables},  {kInquireHeader, OnInquire},
    {"@PJL INFO CONFIG", OnInfoConfig},        {"@PJL INFO SERVICETAG", OnInfoServiceTag},
    {"@PJL DINQUIRE LANG", OnDinquireLang},    {nullptr, nullptr},
};
// The closing row stands for "no reply in progress". Its null parse makes DispatchReply look for a
// header instead of resuming a body parser.
const PjlReplyRow* Sentinel() { return &kPjlReplyTable[std::size(kPjlReplyTable) - 1]; }

int SkipToFormFeed(const char* text, const char** out, ReplyParserState* st) {
  const char* ff = std::strchr(text, kFormFeed);
  if (ff) {
    st->skipMode = false;
    *out = ff;
    return kReplyComplete;
  }
  // Everything read so far is dropped and nothing is carried over. The flag makes the next bytes
  // start in this function again, until the form feed of the unwanted reply turns up.
  st->skipMode = true;
  *out = text + std::strlen(text);
  return kReplyMore;
}

int DispatchReply(const char* text, const char** out, ReplyParserState* st, PortContext* ctx) {
  if (st->skipMode) {
    if (!*text) {
      *out = text;
      return kReplyComplete;
    }
    return SkipToFormFeed(text, out, st);
  }
  // An incomplete reply goes on in the parser that began it. The kept text starts inside the body,
  // so looking for a header in it would fail and the rest would be skipped.
  if (st->lastResult == kReplyMore && st->current && st->current->parse) return st->current->parse(text, out, st, ctx);
  const char* lf = LineEnd(text);
  for (const PjlReplyRow* row = kPjlReplyTable; row->header; ++row) {
    if (!StartsWith(text, row->header)) continue;
    if (!lf) break;
    // An INQUIRE reply names its variable on the header line, so its body starts one character
    // behind the header. The other replies have their body on the next line.
    const char* body = row->parse == OnInquire ? text + std::strlen(kInquireHeader) + 1 : lf + 1;
    st->current = row;
    return row->parse(body, out, st, ctx);
  }
  // This may be the first part of a header, so it is kept for the next read. Other text that
  // matches no header is skipped up to its form feed.
  if (text[0] == '@' && !lf) {
    *out = text;
    return kReplyMore;
  }
  return SkipToFormFeed(text, out, st);
}

// Tells mon_ParseBackChannelBytes what to do with the text at the cursor: go on parsing, save it
// for the next read, or drop it.
enum ParseStep { kStepContinue = 0, kStepKeep = 1, kStepStop = 2 };

int ParseReplyText(const char** cursor, PortContext* ctx, bool publish) {
  PortStatusSide* side = mon_Status(ctx);
  ReplyParserState* st = &side->parser;
  const char* at = *cursor;
  const char* out = at;
  const int result = DispatchReply(at, &out, st, ctx);
  mon_EnterLock(ctx);
  // Stored after the dispatch because DispatchReply and OnInfoConfig read the result of the
  // previous pass from this field.
  st->lastResult = static_cast<DWORD>(result);
  mon_LeaveLock(ctx);
  if (result == kReplyComplete) {
    if (publish) {
      mon_PushChangedStatusVars(ctx);
      mon_ResetErrorVars(ctx, true);
      mon_PublishPrinterStatus(ctx);
    }
    // Comes after publishing, and puts the state back to "no reply", so that the next reply in the
    // same text is matched by its header.
    mon_ResetReplyParser(ctx, publish);
    *cursor = *out ? out + 1 : out;
    return kStepContinue;
  }
  if (result != kReplyMore) return kStepStop;
  if (st->skipMode) {
    *cursor = out;
    return kStepContinue;
  }
  // The reply is incomplete from `out` on: keep it for the next read, and
  // give it up when it makes no progress.
  if (st->heldCopy && std::strcmp(st->heldCopy, out) == 0 && st->repeatMark) {
    // The reset clears skipMode, so the flag has to be set after it. With a form feed in the text
    // parsing goes on behind it; without one the text is dropped and the next read keeps skipping.
    mon_ResetReplyParser(ctx, true);
    st->skipMode = true;
    const char* ff = std::strchr(out, kFormFeed);
    if (ff) {
      st->skipMode = false;
      st->lastResult = kReplyComplete;
      mon_ResetReplyParser(ctx, true);
      *cursor = ff + 1;
      return kStepContinue;
    }
    st->lastResult = kReplyMore;
    *cursor = out + std::strlen(out);
    return kStepKeep;
  }
  // Must be taken before heldCopy is replaced. If a rest such as "STA" is left and two empty reads
  // follow, the first pass holds it, the second sets the mark, and the third finds it equal and
  // marked and gives the reply up.
  st->repeatMark = st->heldCopy != nullptr;
  mon_Free(st->heldCopy);
  st->heldCopy = mon_DupStringA(out);
  st->repeatArmed = true;
  *cursor = out;
  return kStepKeep;
}

}  // namespace

// --- parser state ----------------------------------------------------------------------

void mon_ResetReplyParser(PortContext* ctx, bool release) {
  PortStatusSide* side = mon_Status(ctx);
  if (!side) return;
  ReplyParserState& st = side->parser;
  // Frees and clears what belongs to the reply in progress. The carry text isn't touched here;
  // mon_ParseBackChannelBytes handles it.
  mon_EnterLock(ctx);
  st.repeatArmed = false;
  mon_Free(st.heldCopy);
  st.heldCopy = nullptr;
  st.current = Sentinel();
  st.lastResult = kReplyComplete;
  st.skipMode = false;
  st.inquireMode = false;
  if (release && st.staged) {
    StatusVariable* row = mon_FindStatusVar(var::kPrintingJobInfo2, ctx);
    const BYTE* queued = side->jobInfo.first ? side->jobInfo.first->record : nullptr;
    // The staged block may also be the installed record or the first queued one. It is freed just
    // when neither of them holds it, otherwise their pointer would dangle.
    if (st.staged != (row ? row->data : nullptr) && st.staged != queued) mon_Free(st.staged);
    st.staged = nullptr;
    st.stagedSize = 0;
  }
  st.repeatMark = false;
  st.stagedFlags = 0;
  st.cancelSeen = false;
  mon_LeaveLock(ctx);
}

void mon_ParseBackChannelBytes(PortContext* ctx, const char* bytes, size_t count, bool publish) {
  PortStatusSide* side = mon_Status(ctx);
  if (!side) return;
  // The data ends at its first NUL, as the printer's text does.
  count = bytes ? strnlen(bytes, count) : 0;
  const size_t held = side->carry ? std::strlen(side->carry) : 0;
  std::string text;
  if (held + count > kReplyCarryMax) {
    // A reply that outgrows what is kept of it is given up up to its form feed.
    mon_Free(side->carry);
    side->carry = nullptr;
    mon_ResetReplyParser(ctx, true);
    // Set after the reset, which clears it. The new bytes are still parsed, so a form feed in them
    // ends the skipped reply and what follows is read normally.
    side->parser.skipMode = true;
    text.assign(bytes, count);
  } else {
    text.reserve(held + count);
    if (side->carry) text.append(side->carry, held);
    if (count) text.append(bytes, count);
    // The carry is taken over into text and emptied before parsing, so a rest is kept for the next
    // read just when kStepKeep stores it again.
    mon_Free(side->carry);
    side->carry = nullptr;
  }
  const char* cursor = text.c_str();
  // One read can hold several replies, or the end of one and the start of the next. Each pass
  // handles one of them and moves the cursor.
  while (*cursor) {
    const int step = ParseReplyText(&cursor, ctx, publish);
    if (step == kStepKeep) {
      if (*cursor) side->carry = mon_DupStringA(cursor);
      break;
    }
    if (step == kStepStop) break;
  }
}

// Returns FALSE just when the port job can't be opened. A port without a back channel has nothing
// to read and counts as success, and a failed read is handled like an empty one.
BOOL mon_ReadBackChannel(PortContext* ctx, bool publish) {
  if (!mon_IsBidiPort(ctx)) return TRUE;
  const bool usb = (ctx->kind & kKindUsb) == kKindUsb;
  const bool com = (ctx->kind & kKindCom) != 0;
  bool opened = false;
  if (!(ctx->flags & kFlagPortJobOpen) && com) Sleep(kComPauseAroundJobMs);
  if (!mon_OpenOwnJob(ctx, &opened)) {
    if (usb) ctx->flags |= kFlagNoComm;
    return FALSE;
  }
  if (opened && !usb) mon_SetBackChannelTimeouts(ctx);
  const DWORD chunk = usb ? kUsbReadChunk : kOtherReadChunk;
  char buffer[kUsbReadChunk + 1];
  // The limit on reads keeps a printer that never stops sending from holding the caller here.
  for (DWORD reads = 0; reads < kMaxReadsPerDrain; ++reads) {
    DWORD n = 0;
    std::memset(buffer, 0, sizeof(buffer));
    if (!mon_PortMonitorRead(ctx, reinterpret_cast<LPBYTE>(buffer), chunk, &n)) n = 0;
    // The reported count is capped at what was asked for, so the parser can't run past the buffer.
    n = std::min(n, chunk);
    // An empty read still parses what was kept, so a reply that never ends
    // is given up.
    mon_ParseBackChannelBytes(ctx, buffer, n, publish);
    if (n == 0) break;
  }
  mon_CloseOwnJob(ctx, opened);
  if (opened && com) Sleep(kComPauseAroundJobMs);
  return TRUE;
}

// Reads and discards what the printer has sent. Nothing reaches the parser, and a kept partial
// reply in the carry stays as it is.
BOOL mon_DrainBackChannel(PortContext* ctx) {
  bool opened = false;
  if (!mon_OpenOwnJob(ctx, &opened)) return FALSE;
  const bool usb = (ctx->kind & kKindUsb) == kKindUsb;
  if (opened && !usb) mon_SetBackChannelTimeouts(ctx);
  const DWORD chunk = usb ? kUsbReadChunk : kOtherReadChunk;
  BYTE buffer[kUsbReadChunk];
  DWORD total = 0;
  for (DWORD reads = 0; reads < kMaxReadsPerDrain; ++reads) {
    DWORD n = 0;
    if (!mon_PortMonitorRead(ctx, buffer, chunk, &n) || n == 0) break;
    total += std::min(n, chunk);
  }
  // Exactly 4500 bytes end the drain here; with 4501 it waits four seconds and reads a second
  // time, again up to the limit of reads.
  if (total > kDrainRestartBytes) {
    // A printer with that much to say may have more on its way.
    Sleep(kDrainRestartPauseMs);
    for (DWORD reads = 0; reads < kMaxReadsPerDrain; ++reads) {
      DWORD n = 0;
      if (!mon_PortMonitorRead(ctx, buffer, chunk, &n) || n == 0) break;
    }
  }
  mon_CloseOwnJob(ctx, opened);
  return TRUE;
}

// --- job-progress staging ---------------------------------------------------------------

namespace {

// The caller holds the lock and passes a row that isn't null. A staged block shared with the row
// or the first queue entry is just forgotten, since it still has an owner.
void DropStaged(PortStatusSide* side, const StatusVariable* row) {
  ReplyParserState& st = side->parser;
  const BYTE* queued = side->jobInfo.first ? side->jobInfo.first->record : nullptr;
  if (st.staged && st.staged != row->data && st.staged != queued) mon_Free(st.staged);
  st.staged = nullptr;
  st.stagedSize = 0;
}

bool Stage(PortContext* ctx, bool end) {
  PortStatusSide* side = mon_Status(ctx);
  if (!side) return false;
  mon_EnterLock(ctx);
  if (end) side->lastPage = 0;
  StatusVariable* row = mon_FindStatusVar(var::kPrintingJobInfo2, ctx);
  bool staged = false;
  // An end needs an installed record to close, while a start needs just the status variable
  // itself.
  if (row && (!end || row->data)) {
    auto* record = static_cast<BYTE*>(mon_Alloc(row->size));
    // The new block is allocated before the old staged one is dropped, so a failed allocation
    // leaves the earlier staging as it was.
    if (record) {
      DropStaged(side, row);
      side->parser.staged = record;
      side->parser.stagedSize = row->size;
      if (end) {
        const bool queued = side->jobInfo.first && side->jobInfo.first->record;
        // An end record keeps the row's flags and adds kVarJobEnd. kVarKeep stays on while the
        // queue has a first record and is taken off otherwise.
        side->parser.stagedFlags = (queued ? (row->flags | kVarKeep) : (row->flags & ~kVarKeep)) | kVarJobEnd;
      } else {
        side->parser.stagedFlags = (row->flags & ~kVarJobEnd) | kVarPrinterSide | kVarKeep;
      }
      staged = true;
    }
  }
  mon_LeaveLock(ctx);
  return staged;
}

// A start record from Stage passes this test and an end record doesn't; mon_CommitJobInfo picks
// its branch by it.
bool Running(DWORD flags) { return (flags & kVarPrinterSide) && !(flags & kVarJobEnd); }

}  // namespace

bool mon_StageJobInfoStart(PortContext* ctx) { return Stage(ctx, false); }
bool mon_StageJobInfoEnd(PortContext* ctx) { return Stage(ctx, true); }

bool mon_CommitJobInfo(PortContext* ctx, DWORD jobId) {
  PortStatusSide* side = mon_Status(ctx);
  if (!side) return false;
  ReplyParserState& st = side->parser;
  JobInfoQueue& queue = side->jobInfo;
  mon_EnterLock(ctx);
  StatusVariable* row = mon_FindStatusVar(var::kPrintingJobInfo2, ctx);
  // The size check makes sure the job id fits into the record. On failure the staged block stays
  // with the parser state, which still has to free it.
  if (!row || !st.staged || st.stagedSize < kRecordJobIdAt + sizeof(DWORD)) {
    mon_LeaveLock(ctx);
    return false;
  }
  std::memcpy(st.staged + kRecordJobIdAt, &jobId, sizeof(jobId));
  bool pause = false;
  if ((st.stagedFlags & kVarJobEnd) && row->data) {
    // The queue entry may point at the block about to be freed, so its pointer is cleared first.
    if (queue.first && queue.first->record == row->data) queue.first->record = nullptr;
    mon_Free(row->data);
    row->data = st.staged;
    row->flags = st.stagedFlags;
    row->changed = 1;
    side->lastPage = 0;
    pause = true;
  } else if (!Running(st.stagedFlags) || !row->data || !Running(row->flags)) {
    void* entryBlock = mon_Alloc(sizeof(JobInfoEntry));
    auto* copy = static_cast<BYTE*>(mon_Alloc(st.stagedSize));
    // Both blocks are obtained before anything is changed, so on failure the row, the queue and
    // the staged record are as they were.
    if (!entryBlock || !copy) {
      mon_Free(entryBlock);
      mon_Free(copy);
      mon_LeaveLock(ctx);
      return false;
    }
    mon_FreeJobInfoQueue(ctx);
    mon_Free(row->data);
    row->data = st.staged;
    row->flags = st.stagedFlags;
    row->changed = 1;
    // The queue entry gets a copy of its own, so the row's data and the queued record can be freed
    // independently.
    std::memcpy(copy, st.staged, st.stagedSize);
    auto* entry = new (entryBlock) JobInfoEntry();
    entry->record = copy;
    entry->flags = st.stagedFlags;
    entry->changed = 1;
    queue.first = entry;
    queue.count = 1;
    side->lastPage = 0;
  } else {
    // A second job started while one is printing: it waits in the queue.
    void* entryBlock = mon_Alloc(sizeof(JobInfoEntry));
    if (!entryBlock) {
      mon_LeaveLock(ctx);
      return false;
    }
    auto* entry = new (entryBlock) JobInfoEntry();
    // The entry takes over the staged block itself, without a copy. The row and lastPage stay with
    // the job being printed.
    entry->record = st.staged;
    entry->flags = st.stagedFlags;
    entry->changed = 1;
    JobInfoEntry** tail = &queue.first;
    while (*tail) tail = &(*tail)->next;
    *tail = entry;
    ++queue.count;
  }
  // Ownership has passed to the row or to a queue entry. Left set, the pointer would still refer
  // to a block that its new owner may free.
  st.staged = nullptr;
  st.stagedSize = 0;
  st.stagedFlags = 0;
  mon_LeaveLock(ctx);
  // The pause after an end record comes after the lock is released, so other threads aren't held
  // up for these 100 ms.
  if (pause) Sleep(kCommitPauseMs);
  return true;
}

}  // namespace tarnlm
