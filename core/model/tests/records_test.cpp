// Model records parsed from the compiled sample, their queries and the
// format gates.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <tuple>

#include "model_fixture.h"
#include "tarnmodel/ddd_records.h"

using namespace modeltest;
using namespace tarnmodel;

namespace {

// Turns the UTF-16 text into UTF-8 so that a record's text can be compared with a plain string
// literal.
std::string Str(const DddText& t) { return ToUtf8(t.s); }

// Positions count from 1 up to the record count. For each kind, position n + 1 gives kDddNotFound,
// while 0 is no position at all and gives kDddFailed, so callers can tell the end of a list from a
// bad request.
TEST(DddRecords, EveryKindOfTheSampleLoads) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  for (int kind : kKindOrder) {
    WORD n = ddd_GetRecordCount(&m.primary, kind);
    EXPECT_GT(n, 0) << "kind " << kind;
    for (WORD p = 1; p <= n; ++p) {
      // Both depths must load: 0 is the light load that leaves out the costly parts, 1 the full
      // one.
      for (int full : {0, 1}) {
        DddRecord* r = nullptr;
        ASSERT_EQ(ddd_LoadRecord(full, &m.primary, &m.shared, kind, p, &r), kDddOk) << kind << "/" << p;
        EXPECT_EQ(r->type, kind);
        EXPECT_TRUE(r->source == 1 || r->source == 2);
        // A record points back at the file it came from, source 2 being the primary and 1 the
        // shared one. The model m therefore has to outlive its records.
        EXPECT_EQ(r->file, r->source == 2 ? &m.primary : &m.shared);
        // Type -1 releases the record whatever its kind, which lets one call serve the loop over
        // all kinds.
        ddd_FreeRecordOfType(&r, -1);
      }
    }
    DddRecord* r = nullptr;
    EXPECT_EQ(ddd_LoadRecord(1, &m.primary, &m.shared, kind, static_cast<WORD>(n + 1), &r), kDddNotFound);
    EXPECT_EQ(ddd_LoadRecord(1, &m.primary, &m.shared, kind, 0, &r), kDddFailed);
  }
}

TEST(DddRecords, SettingAndOptions) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  // LoadId finds a record by its ID, here setting 8, while Load, used further down, takes a
  // position among the records of the kind.
  auto* s = LoadId<DddSettingRecord>(m, kKindSetting, 8);
  // The holder is made before the null check because a failing ASSERT returns from the test at
  // once and would skip any release written after it.
  RecordHolder h(s);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Str(s->name), "Paper size");
  // The byte count covers the terminator: ten characters of two bytes each and two more bytes for
  // the closing zero, 22 in all.
  EXPECT_EQ(s->name.bytes, 2u * 10 + 2);
  EXPECT_EQ(s->listKind, 2);
  // This is a position in the option list, not a paper code. Position 5 is A4, whose value is 9,
  // and 9 is what the model default of setting 8 yields.
  EXPECT_EQ(s->defaultOption, 5);
  EXPECT_EQ(s->sizeRangeId, 10);
  // the eight papers, then the 20 custom slots (option records 42-61), then
  // the papers of the series (added last)
  std::vector<WORD> ids{1, 2, 3, 4, 5, 6, 7, 8};
  // The list ends up with 8 + 20 + 3 = 31 options. The comparison below is ordered, as callers
  // address options by their position in this list.
  for (WORD id = 42; id <= 61; ++id) ids.push_back(id);
  for (WORD id = 381; id <= 383; ++id) ids.push_back(id);
  EXPECT_EQ(s->optionIds, ids);
  EXPECT_EQ(s->iconId, 1);
  EXPECT_EQ(Str(s->note), "Paper size");

  DddRecord* o = nullptr;
  int kind = 0;
  // The 7 is the position within setting 8. The option reached there has its own value, 27, so
  // position and value must not be mixed up.
  ASSERT_EQ(ddd_LoadOptionRecord(1, &m.primary, &m.shared, s, 7, &kind, &o), kDddOk);
  RecordHolder ho(o);
  EXPECT_EQ(kind, kKindOption);
  auto* opt = static_cast<DddOptionRecord*>(o);
  EXPECT_EQ(Str(opt->name), "Envelope DL");
  EXPECT_EQ(opt->linkedKind, kKindPaper);
  EXPECT_EQ(opt->linkedId, 27);
  // The envelope's refusal beside two-sided printing (a later record), then
  // the small-paper and one-sided envelope records.
  WORD refusal = 0;
  // Positions start at 1, so 0 can stand for "not found yet", and the loop ends at the first
  // constraint on setting 8 with value 7. Searching keeps the test independent of where that
  // record stands in the model.
  for (WORD p = 1; p <= ddd_GetRecordCount(&m.primary, kKindConstraint) && refusal == 0; ++p) {
    DddRecord* r = nullptr;
    ASSERT_EQ(ddd_LoadRecord(1, &m.primary, &m.shared, kKindConstraint, p, &r), kDddOk);
    RecordHolder hr(r);
    const auto* c = static_cast<DddConstraintRecord*>(r);
    if (c->head.functionId == 8 && c->value == 7) refusal = p;
  }
  ASSERT_NE(refusal, 0);
  // The order matters: the refusal comes first although it is the later record, so the list is not
  // sorted by record position.
  EXPECT_EQ(opt->constraints7, (std::vector<WORD>{refusal, 3, 5}));
  EXPECT_EQ(opt->value.type, kValInt16);  // the type of dmPaperSize
  ASSERT_NE(opt->value.data, nullptr);
  WORD v;
  // Copying two bytes reads the value without assuming that the data is aligned for a WORD.
  std::memcpy(&v, opt->value.data, 2);
  EXPECT_EQ(v, 27);

  DddRecord* linked = nullptr;
  int type = 0;
  // The link is followed from the option's linkedKind and linkedId, here paper 27, and the kind of
  // the record found comes back in type.
  ASSERT_EQ(ddd_GetLinkedRecord(0, &m.primary, &m.shared, o, &type, &linked), kDddOk);
  RecordHolder hl(linked);
  EXPECT_EQ(type, kKindPaper);
  EXPECT_EQ(ToUtf8(ddd_GetRecordName(linked)), "Envelope DL");
  // The sixth custom slot (code 287) links to its own paper, 287.
  DddRecord* slot = nullptr;
  // The eight papers come first, so position 14 is the sixth custom slot, option record 42 + 5 =
  // 47.
  ASSERT_EQ(ddd_LoadOptionRecord(1, &m.primary, &m.shared, s, 14, &kind, &slot), kDddOk);
  RecordHolder hs(slot);
  auto* so = static_cast<DddOptionRecord*>(slot);
  EXPECT_EQ(Str(so->name), "Custom Paper 6");
  EXPECT_EQ(so->linkedKind, kKindPaper);
  EXPECT_EQ(so->linkedId, 287);
  EXPECT_EQ(so->value.type, kValInt16);
  std::memcpy(&v, so->value.data, 2);
  EXPECT_EQ(v, 287);
  // With 31 options in the list, 32 is the first position past its end.
  EXPECT_EQ(ddd_LoadOptionRecord(1, &m.primary, &m.shared, s, 32, &kind, &o), kDddNotFound);
  EXPECT_EQ(ddd_LoadOptionRecord(1, &m.primary, &m.shared, s, 0, &kind, &o), kDddFailed);
  // A setting carries no link of this kind, so asking for one fails instead of reporting that
  // nothing was found.
  EXPECT_EQ(ddd_GetLinkedRecord(0, &m.primary, &m.shared, s, &type, &linked), kDddFailed);

  // Without a full load the constraint lists are skipped.
  DddRecord* lite = nullptr;
  // The setting's ID and the option's position are enough here; the setting record need not be
  // loaded first. The light load still brings the name.
  ASSERT_EQ(ddd_LoadRecordAt(0, &m.primary, &m.shared, kKindSetting, 8, 7, &lite), kDddOk);
  RecordHolder hlite(lite);
  EXPECT_TRUE(static_cast<DddOptionRecord*>(lite)->constraints7.empty());
  EXPECT_EQ(ToUtf8(ddd_GetRecordName(lite)), "Envelope DL");
}

// The files lie in pairs on either side of a format step: 511 and 512 for the fourth size pair,
// 1279 and 1280 for word3. A reader that is off by one in either gate fails on one file of the
// pair.
TEST(DddRecords, PaperGeometryAndFormatGates) {
  struct Case {
    const char* file;
    bool fourth;
    // Expected word3, which is 0 in the formats that do not have it. The test also uses it as a
    // flag for whether the word may be handed out.
    WORD word3;
  } cases[] = {{"VTQ820D_F511.DDD", false, 0},
               {"VTQ820D_F512.DDD", true, 0},
               {"VTQ820D_F1279.DDD", true, 0},
               {"VTQ820D_F1280.DDD", true, 1}};
  for (const auto& c : cases) {
    OpenModel m(SamplePath(c.file));
    ASSERT_EQ(m.rc, kDddOk) << c.file;
    auto* p = LoadId<DddPaperRecord>(m, kKindPaper, 9);
    RecordHolder h(p);
    ASSERT_NE(p, nullptr);
    DddPoint a, b;
    ASSERT_EQ(ddd_GetPaperSizePart(p, &a), kDddOk);
    // Sizes are in tenths of a millimetre, so 2100 x 2970 is A4, 210 by 297 mm.
    EXPECT_EQ(a.x, 2100);
    EXPECT_EQ(a.y, 2970);
    ASSERT_EQ(ddd_GetPaperSizeSecond(p, &b), kDddOk);  // a paper of one size: the same point again
    EXPECT_EQ(b.x, 2100);
    EXPECT_EQ(b.y, 2970);
    ASSERT_EQ(ddd_GetPaperMargins(p, &a, &b), kDddOk);
    EXPECT_EQ(a.x, 42);
    EXPECT_EQ(b.y, 42);
    EXPECT_EQ(p->word1, 9);
    EXPECT_EQ(p->word2, 80);
    EXPECT_EQ(p->fourthPairId, 0) << c.file;  // one size, always through duplex: no sizes to name
    EXPECT_EQ(p->byte2, c.fourth ? 1 : 0) << c.file;
    // Paper 256 covers a range of sizes, unlike A4, so it is the one that names a fourth pair once
    // the format has it.
    auto* range = LoadId<DddPaperRecord>(m, kKindPaper, 256);
    RecordHolder hr(range);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->fourthPairId != 0, c.fourth) << c.file;
    if (c.fourth) {
      EXPECT_EQ(range->byte2, 2);  // through duplex within the sizes of the fourth pair
      EXPECT_EQ(range->fourthA.x, 1480);
      EXPECT_EQ(range->fourthB.y, 4320);
    }
    EXPECT_EQ(p->word3, c.word3) << c.file;
    WORD w = 0;
    // The getter fails when the format lacks the word, rather than passing on a 0 that looks like
    // a real value.
    EXPECT_EQ(ddd_GetVersionedRecordWord(p, &w), c.word3 ? kDddOk : kDddFailed) << c.file;
  }
  OpenModel m(SamplePath("VTQ820D.DDD"));
  auto* user = LoadId<DddPaperRecord>(m, kKindPaper, 256);
  RecordHolder h(user);
  DddPoint lo, hi;
  // For a paper with a range, the two size points are read as its smallest and largest size.
  ASSERT_EQ(ddd_GetPaperMinSize(user, &lo), kDddOk);
  ASSERT_EQ(ddd_GetPaperMaxSize(user, &hi), kDddOk);
  EXPECT_EQ(lo.x, 900);
  EXPECT_EQ(hi.y, 12000);
  // A null record is reported as a failure.
  EXPECT_EQ(ddd_GetPaperSizePart(nullptr, &lo), kDddFailed);
  // The getters check the kind of record they are given: a paper is refused where a list record is
  // expected.
  EXPECT_EQ(ddd_GetListRecordPartA(user, &lo), kDddFailed);
}

// The check has three answers: 0 for a size within the limits, 1 for one outside them and 2 when
// the limits are not known. A caller must not take 2 for either of the others.
TEST(DddRecords, CustomSizeLimitNeverComparesAgainstUnknownBounds) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  // Paper 256 spans 900 x 1480 up to 3048 x 12000.
  EXPECT_EQ(ddd_CheckCustomSizeLimit(&m.primary, &m.shared, 256, 2100, 2970), 0);
  // The limits are inclusive, so the smallest size itself passes, and one unit less in width, 899,
  // does not.
  EXPECT_EQ(ddd_CheckCustomSizeLimit(&m.primary, &m.shared, 256, 900, 1480), 0);
  // Only one side is out of range in each refused case, so width and height are each shown to be
  // checked on their own.
  EXPECT_EQ(ddd_CheckCustomSizeLimit(&m.primary, &m.shared, 256, 899, 2970), 1);
  EXPECT_EQ(ddd_CheckCustomSizeLimit(&m.primary, &m.shared, 256, 2100, 12001), 1);
  // The custom slots' bounds record 262 has the same size pair.
  EXPECT_EQ(ddd_CheckCustomSizeLimit(&m.primary, &m.shared, 262, 3048, 12000), 0);
  EXPECT_EQ(ddd_CheckCustomSizeLimit(&m.primary, &m.shared, 262, 3049, 2970), 1);
  EXPECT_EQ(ddd_CheckCustomSizeLimit(&m.primary, &m.shared, 262, 2100, 1479), 1);
  // Each other slot's paper (263 the second) has the same size pair; a code
  // with no paper record has unknown limits.
  EXPECT_EQ(ddd_CheckCustomSizeLimit(&m.primary, &m.shared, 263, 2100, 2970), 0);
  EXPECT_EQ(ddd_CheckCustomSizeLimit(&m.primary, &m.shared, 263, 3049, 2970), 1);
  EXPECT_EQ(ddd_CheckCustomSizeLimit(&m.primary, &m.shared, 302, 2100, 2970), 2);
  // A file object that was never opened holds no paper records, which again means unknown limits
  // and not a refused size.
  DddFile none;
  EXPECT_EQ(ddd_CheckCustomSizeLimit(&none, &none, 256, 2100, 2970), 2);
}

TEST(DddRecords, SourceListsAndValueLists) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  auto* l = LoadId<DddListRecord>(m, kKindSourceList, 4);
  RecordHolder h(l);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(Str(l->name), "Tray 1 (bypass)");
  DddPoint a, b;
  // Part A is the lower corner and part B the upper one; the values checked are the limits that
  // paper 256 has as well.
  ASSERT_EQ(ddd_GetListRecordPartA(l, &a), kDddOk);
  ASSERT_EQ(ddd_GetListRecordPartB(l, &b), kDddOk);
  EXPECT_EQ(a.x, 900);
  EXPECT_EQ(b.y, 12000);
  WORD v = 0;
  // Items count from 1. The list has nine, so 9 is the last, 10 is past the end and 0 is an
  // invalid request.
  EXPECT_EQ(ddd_GetListRecordItem(l, 9, &v), kDddOk);
  EXPECT_EQ(v, 262);
  EXPECT_EQ(ddd_GetListRecordItem(l, 10, &v), kDddNotFound);
  EXPECT_EQ(ddd_GetListRecordItem(l, 0, &v), kDddFailed);
  EXPECT_EQ(ddd_GetListRecordItemValue(l, 5, &v), kDddOk);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(l->flag, 1);
  EXPECT_EQ(Str(l->note), "Holds up to 100 sheets");

  // A type-128 value names a value list by position.
  struct Case {
    WORD position;
    WORD type;
    // Booleans and 32-bit integers are expected as 32-bit elements in memory, whereas 16-bit
    // elements are used where they lie in the file.
    std::vector<std::uint32_t> widened;  // empty: elements stay in the file
    WORD count;
  } cases[] = {{1, kValInt16, {}, 2}, {2, kValBool, {1, 0, 1}, 3}, {3, kValInt, {600, 1200}, 2}};
  for (const auto& c : cases) {
    DddTypedValue tv;
    tv.type = kValListRef;
    tv.length = 2;
    // The reference is itself a two-byte value holding the list's position, counted from 1.
    // Loading replaces the type, data and count of tv with those of the list.
    WORD pos = c.position;
    tv.data = &pos;
    tv.count = 1;
    ASSERT_EQ(ddd_LoadRecordValues(&m.primary, &tv), kDddOk);
    EXPECT_EQ(tv.type, c.type);
    EXPECT_EQ(tv.count, c.count);
    if (!c.widened.empty()) {
      // Widened elements cannot point into the file, so they sit in a buffer that the value owns,
      // four bytes for each element.
      EXPECT_TRUE(tv.owned);
      EXPECT_EQ(tv.length, 4);
      std::vector<std::uint32_t> got(static_cast<std::uint32_t*>(tv.data), static_cast<std::uint32_t*>(tv.data) + tv.count);
      EXPECT_EQ(got, c.widened);
    } else {
      // These elements still belong to the file, so the value must not release them and they last
      // no longer than the open model.
      EXPECT_FALSE(tv.owned);
      WORD e[2];
      // Four bytes are the two 16-bit elements; the copy avoids relying on their alignment within
      // the file.
      std::memcpy(e, tv.data, 4);
      EXPECT_EQ(e[0], 11);
      EXPECT_EQ(e[1], 27);
    }
  }
  // A value that is not a list reference passes through unchanged with success, so a caller need
  // not test the type first.
  DddTypedValue plain;
  plain.type = kValUInt16;
  EXPECT_EQ(ddd_LoadRecordValues(&m.primary, &plain), kDddOk);
  EXPECT_EQ(plain.type, kValUInt16);
}

// A constraint has a head that names a setting and what to compare it with, conditions joined by
// connectors, and targets. Connector 2 joins a condition to the next with "or", and 3 closes the
// chain, so the last condition carries 3.
TEST(DddRecords, ConstraintsWithConditionsAndTargets) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  auto* c = Load<DddConstraintRecord>(m, kKindConstraint, 3);
  RecordHolder h(c);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->head.functionId, 8);
  EXPECT_EQ(c->head.comparison, 1);
  EXPECT_EQ(c->head.value.type, kValListRef);
  EXPECT_EQ(c->value, 8);
  EXPECT_EQ(Str(c->text), "Small papers cannot be stapled.");
  ASSERT_EQ(c->conditions.size(), 2u);
  EXPECT_EQ(c->conditions[0].entry.functionId, 0x0140);
  EXPECT_EQ(c->conditions[0].entry.comparison, 2);
  EXPECT_EQ(c->conditions[0].connector, 2);
  EXPECT_EQ(c->conditions[1].connector, 3);
  ASSERT_EQ(c->targets.size(), 2u);
  EXPECT_EQ(c->targets[1].functionId, 0x0155);
  // The head still holds a bare list reference after the record is loaded. It has to be resolved
  // in this separate step before its elements, two here, can be compared.
  ASSERT_EQ(ddd_LoadRecordValues(&m.primary, &c->head.value), kDddOk);
  EXPECT_EQ(c->head.value.count, 2);

  auto* staple = Load<DddConstraintRecord>(m, kKindConstraint, 2);
  RecordHolder h2(staple);
  EXPECT_EQ(Str(staple->text), "Stapling needs the staple finisher.");
  EXPECT_EQ(staple->conditions[0].entry.value.type, kValBool);
  // A boolean takes one byte in the file but is held as 32 bits in memory, hence the wide read.
  EXPECT_EQ(*static_cast<std::uint32_t*>(staple->conditions[0].entry.value.data), 0u);

  auto* f = Load<DddConstraintRecord>(m, kKindFollowConstraint, 1);
  RecordHolder h3(f);
  EXPECT_EQ(f->value, 3);
  ASSERT_EQ(f->targets.size(), 1u);
  EXPECT_EQ(f->targets[0].functionId, 16);
}

TEST(DddRecords, FontsKeepEveryListValueIntact) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  auto* f = LoadId<DddFontRecord>(m, kKindFont, 1);
  RecordHolder h(f);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->source, 1);  // from the shared file
  EXPECT_EQ(Str(f->name), "Venspar Sans");
  EXPECT_EQ(Str(f->text), "Sans");
  // Names count from 1, and a number past the last one gives null instead of an error code.
  EXPECT_EQ(ToUtf8(ddd_GetFontName(f, 1)), "VS Sans");
  EXPECT_EQ(ToUtf8(ddd_GetFontName(f, 2)), "Venspar Sans Regular");
  EXPECT_EQ(ddd_GetFontName(f, 3), nullptr);
  ASSERT_EQ(f->secondTexts.size(), 1u);
  EXPECT_EQ(Str(f->secondTexts[0]), "Sans (printer)");
  DWORD bytes = 0;
  const BYTE* data = ddd_GetFontData(f, &bytes);
  ASSERT_NE(data, nullptr);
  // A resident font's data block begins with its own size and layout 1.
  ASSERT_GT(bytes, 6u);
  // The size is put together from little-endian bytes and must equal the length the getter
  // reported, so it includes the header.
  EXPECT_EQ(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24, static_cast<int>(bytes));
  EXPECT_EQ(data[4] | data[5] << 8, 1);
  ASSERT_EQ(ddd_GetRecordEntryCount(f), 4);
  WORD len, type;
  const void* v;
  // Entries count from 1. The returned pointer is not freed here, because the value stays with the
  // font record that h releases.
  ASSERT_EQ(ddd_GetRecordEntry(f, 1, &len, &type, &v), kDddOk);
  EXPECT_EQ(type, kValText);
  EXPECT_EQ(ToUtf8(static_cast<const WCHAR*>(v)), "Univers       Md");
  ASSERT_EQ(ddd_GetRecordEntry(f, 2, &len, &type, &v), kDddOk);
  EXPECT_EQ(type, kValUInt16);
  EXPECT_EQ(*static_cast<const WORD*>(v), 277);
  // A 12-byte value does not fit an 8-byte slot: it is held out of line,
  // whole, and the next value is untouched.
  ASSERT_EQ(ddd_GetRecordEntry(f, 3, &len, &type, &v), kDddOk);
  EXPECT_EQ(type, 9);
  ASSERT_EQ(len, 12);
  const BYTE* b = static_cast<const BYTE*>(v);
  // The bytes run from 1 to 12, so a value cut off after eight bytes would show at once.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(b[i], i + 1);
  // This entry follows the oversized one and would be the first to be damaged if those 12 bytes
  // spilled out of their slot.
  ASSERT_EQ(ddd_GetRecordEntry(f, 4, &len, &type, &v), kDddOk);
  EXPECT_EQ(type, kValBool);
  EXPECT_EQ(*static_cast<const std::uint32_t*>(v), 1u);
  EXPECT_EQ(ddd_GetRecordEntry(f, 5, &len, &type, &v), kDddNotFound);

  // A light load leaves out the font data but keeps the small fields, so the word is still there.
  auto* lite = LoadId<DddFontRecord>(m, kKindFont, 1, 0);
  RecordHolder hl(lite);
  EXPECT_EQ(ddd_GetFontData(lite, &bytes), nullptr);
  WORD w = 0;
  ASSERT_EQ(ddd_GetVersionedRecordWord(lite, &w), kDddOk);
  EXPECT_EQ(w, 17);
}

// The two files sit on either side of the step: the same font has no entries at 1023 and four at
// 1024. A missing list counts as empty and is no error.
TEST(DddRecords, FontValuesExistFromFormat1024) {
  for (auto [file, count] : {std::pair{"VTQ820D_F1023.DDD", 0}, std::pair{"VTQ820D_F1024.DDD", 4}}) {
    OpenModel m(SamplePath(file));
    ASSERT_EQ(m.rc, kDddOk);
    auto* f = LoadId<DddFontRecord>(m, kKindFont, 1);
    RecordHolder h(f);
    EXPECT_EQ(ddd_GetRecordEntryCount(f), count) << file;
  }
  OpenModel old(SamplePath("VTQ820D_F255.DDD"));
  auto* f = LoadId<DddFontRecord>(old, kKindFont, 1);
  RecordHolder h(f);
  WORD w = 0;
  EXPECT_EQ(ddd_GetVersionedRecordWord(f, &w), kDddFailed);  // returned from 256 on
}

TEST(DddRecords, PicturesIconsAndPlacedPictures) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  auto* p = LoadId<DddPictureRecord>(m, kKindPicture, 1);
  RecordHolder h(p);
  EXPECT_EQ(p->format, 1);
  EXPECT_EQ(p->width, 48);
  EXPECT_EQ(p->height, 32);
  // The size is a 40-byte info header plus 32 rows of 48 pixels at 3 bytes: 40 + 144 * 32 = 4648.
  // A row of 144 bytes is already a multiple of four and needs no padding.
  ASSERT_EQ(p->dib.size(), 40u + 48 * 3 * 32);
  EXPECT_EQ(p->dib[0], 40);  // the DIB starts with its info header
  auto* lite = LoadId<DddPictureRecord>(m, kKindPicture, 1, 0);
  RecordHolder hl(lite);
  EXPECT_TRUE(lite->dib.empty());

  WORD w = 0, ht = 0;
  DWORD bytes = 0;
  // Asked by section number, the picture comes back as a plain buffer that the caller frees with
  // ddd_FreeBuffer. A section that yields no picture gives null.
  BYTE* bmp = ddd_GetSectionPicture(&m.primary, &m.shared, 40, &w, &ht, &bytes);
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(ht, 12);
  EXPECT_EQ(bytes, 40u + 48 * 12);
  ddd_FreeBuffer(bmp);
  EXPECT_EQ(ddd_GetSectionPicture(&m.primary, &m.shared, 2, &w, &ht, &bytes), nullptr);

  // The printer at the origin, unconditional; then the finisher against
  // its right side, shown when the finisher is installed.
  struct Placed {
    WORD x, y;
    DWORD bytes;
    std::size_t conditions;
  } const placed[] = {{0, 0, 40u + 48 * 3 * 32, 0}, {48, 8, 40u + 72 * 16, 1}};
  for (WORD n = 1; n <= 2; ++n) {
    // Adds the picture's number to any failure message from this pass of the loop.
    SCOPED_TRACE(n);
    auto* pp = Load<DddPlacedPictureRecord>(m, kKindPlacedPicture, n);
    RecordHolder hp(pp);
    WORD x = 0, y = 0;
    // The bitmap is a buffer separate from the record, so both need releasing: bmp by hand, pp by
    // its holder.
    ASSERT_EQ(ddd_GetPlacedPicture(&m.primary, &m.shared, pp, &x, &y, &bmp, &bytes), kDddOk);
    EXPECT_EQ(x, placed[n - 1].x);
    EXPECT_EQ(y, placed[n - 1].y);
    EXPECT_EQ(bytes, placed[n - 1].bytes);
    EXPECT_EQ(pp->conditions.size(), placed[n - 1].conditions);
    ddd_FreeBuffer(bmp);
    DddIconData* none = nullptr;
    EXPECT_EQ(ddd_GetIcon(&m.primary, &m.shared, pp, &none), kDddFailed);  // a placed picture has no icon
  }

  auto* s = LoadId<DddSettingRecord>(m, kKindSetting, 8);
  RecordHolder hs(s);
  DddIconData* icon = nullptr;
  ASSERT_EQ(ddd_GetIcon(&m.primary, &m.shared, s, &icon), kDddOk);
  EXPECT_EQ(icon->type, kRecIconData);
  ASSERT_GE(icon->bytes.size(), 6u);
  EXPECT_EQ(icon->bytes[2], 1);  // an icon file: reserved 0, type 1
  ddd_FreeRecordOfType(&icon, -1);
  auto* dup = LoadId<DddSettingRecord>(m, kKindSetting, 16);
  RecordHolder hd(dup);
  // This setting's icon is not found, which is reported differently from asking a kind of record
  // that cannot have one, where the call fails.
  EXPECT_EQ(ddd_GetIcon(&m.primary, &m.shared, dup, &icon), kDddNotFound);
}

// A PJL command record pairs a command text with either a fixed value or the ID of a setting that
// supplies one, and its conditions decide when it is sent. Most records are read here by position,
// so inserting one earlier in the model shifts them.
TEST(DddRecords, PjlCommandsSequencesTriples) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  // Record 20 writes the colour mode when setting 0x010E (handed out as
  // u16) is 1; a single condition closes with connector 3.
  auto* c = Load<DddPjlCommandRecord>(m, kKindPjlCommand, 20);
  RecordHolder h(c);
  EXPECT_EQ(c->functionId, 0);
  ASSERT_EQ(c->conditions.size(), 1u);
  EXPECT_EQ(c->conditions[0].entry.functionId, 0x010E);
  EXPECT_EQ(c->conditions[0].entry.comparison, 1);
  EXPECT_EQ(c->conditions[0].entry.value.type, kValUInt16);
  EXPECT_EQ(c->conditions[0].connector, 3);
  EXPECT_EQ(ToUtf8(ddd_GetPjlCommandText(c)), "@PJL SET RENDERMODE=");
  EXPECT_EQ(ToUtf8(ddd_GetPjlFixedValue(c)), "COLOR");
  // Record 17: duplex on for long (2) or short (3) edge, "or" then "end".
  auto* d = Load<DddPjlCommandRecord>(m, kKindPjlCommand, 17);
  RecordHolder hd(d);
  ASSERT_EQ(d->conditions.size(), 2u);
  EXPECT_EQ(d->conditions[0].entry.value.type, kValInt16);
  EXPECT_EQ(d->conditions[0].connector, 2);
  EXPECT_EQ(d->conditions[1].connector, 3);
  // Record 22: the 600 dpi resolution compares the packed 32-bit value.
  auto* r = Load<DddPjlCommandRecord>(m, kKindPjlCommand, 22);
  RecordHolder hr(r);
  ASSERT_EQ(r->conditions.size(), 1u);
  EXPECT_EQ(r->conditions[0].entry.functionId, 14);
  EXPECT_EQ(r->conditions[0].entry.value.type, kValUInt32);
  std::uint32_t packed = 0;
  std::memcpy(&packed, r->conditions[0].entry.value.data, 4);
  // Each half of the packed value is 0x0258, which is 600.
  EXPECT_EQ(packed, 0x02580258u);
  EXPECT_EQ(ToUtf8(ddd_GetPjlFixedValue(r)), "600");
  // The job name takes its value from setting 1831 and has no condition.
  auto* jn = Load<DddPjlCommandRecord>(m, kKindPjlCommand, 2);
  RecordHolder hj(jn);
  EXPECT_EQ(jn->functionId, 1831);
  EXPECT_TRUE(jn->conditions.empty());
  // The value comes from a setting, so there is no fixed text and the getter gives null. Callers
  // have to test for that before converting it.
  EXPECT_EQ(ddd_GetPjlFixedValue(jn), nullptr);
  auto* marker = Load<DddPjlCommandRecord>(m, kKindPjlCommand, 15);
  RecordHolder hm(marker);
  EXPECT_EQ(ToUtf8(ddd_GetPjlCommandText(marker)), "%JOBCONTROL");
  EXPECT_EQ(ddd_GetPjlFixedValue(marker), nullptr);
  WORD w = 0;
  ASSERT_EQ(ddd_GetVersionedRecordWord(marker, &w), kDddOk);
  EXPECT_EQ(w, 1);
  // Record 24 sends the user's job note as a job attribute, only while the
  // note is switched on; the stored-job records follow it: the mailbox
  // job's box, then the PINs of a secure job and of a box, each sent only
  // for its job type. They are found by what they send, so records added
  // elsewhere in the model leave the test alone; their order is checked.
  const WORD pjlCount = ddd_GetRecordCount(&m.primary, kKindPjlCommand);
  // Returns the position of the first record that matches both the setting and the fixed text, or
  // 0, which is never a valid position. Each record is released before the next is loaded, as the
  // holder lives for one pass only.
  const auto findPjl = [&](WORD functionId, const char* fixed) -> WORD {
    for (WORD n = 1; n <= pjlCount; ++n) {
      auto* r = Load<DddPjlCommandRecord>(m, kKindPjlCommand, n);
      RecordHolder h(r);
      const WCHAR* value = ddd_GetPjlFixedValue(r);
      // The null test must come before the conversion, since some records have no fixed value.
      if (r->functionId == functionId && value && ToUtf8(value) == fixed) return n;
    }
    return 0;
  };
  const WORD boxAt = findPjl(435, "@MBOX="), userPinAt = findPjl(5130, "@USPW="), boxPinAt = findPjl(436, "@MBPW=");
  ASSERT_NE(boxAt, 0);
  ASSERT_NE(userPinAt, 0);
  ASSERT_NE(boxPinAt, 0);
  EXPECT_LT(24, boxAt);
  EXPECT_LT(boxAt, userPinAt);
  EXPECT_LT(userPinAt, boxPinAt);
  // Both PINs hang on setting 334, the job type, through a single condition, and the mailbox
  // record does the same.
  for (const WORD n : {userPinAt, boxPinAt}) {
    auto* pin = Load<DddPjlCommandRecord>(m, kKindPjlCommand, n);
    RecordHolder hp(pin);
    ASSERT_EQ(pin->conditions.size(), 1u);
    EXPECT_EQ(pin->conditions[0].entry.functionId, 334);
  }
  auto* box = Load<DddPjlCommandRecord>(m, kKindPjlCommand, boxAt);
  RecordHolder hb(box);
  EXPECT_EQ(ToUtf8(ddd_GetPjlCommandText(box)), "@PJL SET JOBATTR=");
  ASSERT_EQ(box->conditions.size(), 1u);
  EXPECT_EQ(box->conditions[0].entry.functionId, 334);
  auto* note = Load<DddPjlCommandRecord>(m, kKindPjlCommand, 24);
  RecordHolder hn(note);
  EXPECT_EQ(note->functionId, 5147);
  EXPECT_EQ(ToUtf8(ddd_GetPjlCommandText(note)), "@PJL SET JOBATTR=");
  EXPECT_EQ(ToUtf8(ddd_GetPjlFixedValue(note)), "@NOTE=");
  ASSERT_EQ(note->conditions.size(), 1u);
  EXPECT_EQ(note->conditions[0].entry.functionId, 5146);

  auto* s = Load<DddSequenceRecord>(m, kKindSequence, 1);
  RecordHolder hs(s);
  EXPECT_EQ(s->byte1, 1);
  EXPECT_EQ(s->byte2, 2);
  EXPECT_EQ(s->data, (std::vector<BYTE>{0x1B, 0x45}));

  auto* t = Load<DddTripleRuleRecord>(m, kKindTripleRule, 1);
  RecordHolder ht(t);
  ASSERT_EQ(t->triples.size(), 2u);
  EXPECT_EQ(t->triples[0].b, 1863);
  EXPECT_EQ(t->triples[1].a, 13);
}

TEST(DddRecords, GroupsPresetsAndTablesFollowTheCurrentFormat) {
  {
    // Each of these models is closed at the end of its block, before the next is opened, because
    // the format that gates the getters is that of the last opened file.
    OpenModel m(SamplePath("VTQ820D_F511.DDD"));
    ASSERT_EQ(m.rc, kDddOk);
    EXPECT_EQ(ddd_GetRecordCount(&m.primary, kKindGroup), 0);
  }
  {
    OpenModel m(SamplePath("VTQ820D_F767.DDD"));
    ASSERT_EQ(m.rc, kDddOk);
    auto* g = Load<DddGroupRecord>(m, kKindGroup, 1);
    RecordHolder hg(g);
    BYTE b = 0;
    ASSERT_EQ(ddd_GetKind19Byte(g, &b), kDddOk);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(g->note.s, nullptr);  // the note exists from 1024
    auto* p = Load<DddPresetRecord>(m, kKindPreset, 1);
    RecordHolder hp(p);
    EXPECT_EQ(p->entries.size(), 3u);  // parsed, but not handed out below 768
    WORD n = 0;
    // The count getter refuses by format even though the record was parsed and its three entries
    // are in memory.
    EXPECT_EQ(ddd_GetPresetCount(p, &n), kDddFailed);
  }
  OpenModel m(SamplePath("VTQ820D_F4095.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  auto* p = Load<DddPresetRecord>(m, kKindPreset, 2);
  RecordHolder hp(p);
  WORD n = 0;
  ASSERT_EQ(ddd_GetPresetCount(p, &n), kDddOk);
  EXPECT_EQ(n, 2);
  WORD id, len, type;
  const void* v;
  // The entry number counts from 1, and each entry names the setting it presets along with the
  // typed value. This one is the last of the two.
  ASSERT_EQ(ddd_GetPresetEntry(p, 2, &id, &len, &type, &v), kDddOk);
  EXPECT_EQ(id, 14);
  EXPECT_EQ(type, kValUInt32);  // setting 14 packs print quality and Y resolution
  std::uint32_t packed = 0;
  std::memcpy(&packed, v, 4);
  EXPECT_EQ(packed, 0x04B004B0u);  // 1200 and 1200
  EXPECT_EQ(ddd_GetPresetEntry(p, 3, &id, &len, &type, &v), kDddNotFound);

  auto* t = Load<DddTableRecord>(m, kKindTable, 1);
  RecordHolder ht(t);
  EXPECT_EQ(t->valueSize, 4);  // type 1 values are held as 32 bits
  EXPECT_EQ(ToUtf8(ddd_GetKind22Text(t, 1)), "Tray 3");
  EXPECT_EQ(ToUtf8(ddd_GetKind22Text(t, 2)), "Tray 3 (lower unit)");
  EXPECT_EQ(ddd_GetRecordEntryCount(t), 2);
  WORD w = 0;
  // The same record is asked twice. Under format 4095 its word is refused.
  EXPECT_EQ(ddd_GetVersionedRecordWord(t, &w), kDddFailed);
  // Opening another model is enough to change the answer for t, which was loaded from m and is not
  // read again. Code that keeps records of one model while opening another has to reckon with
  // this.
  OpenModel newer(SamplePath("VTQ820D_F4096.DDD"));
  ASSERT_EQ(ddd_GetVersionedRecordWord(t, &w), kDddOk);  // follows the last opened file
  EXPECT_EQ(w, 3);
}

// The mapping needs no model. It turns a function ID into a record kind and a number, and the
// cases probe both sides of its range limits, such as 0x1020 (kind 3) beside 0x1021 (kind 4). Some
// IDs share one record: 276 becomes 274 and 281 becomes 278. For IDs such as 0x8001 the number is
// read from the value, and a null value gives 0.
TEST(DddRecords, MapFunctionId) {
  const WORD paper = 27;
  const BYTE byteValue = 1;  // a byte setting's value: never read as two bytes
  struct Case {
    WORD id;
    const void* value;
    int kind;
    WORD number;
  } cases[] = {{1, nullptr, 1, 1},          {259, nullptr, 1, 259},       {274, nullptr, 4, 274},
               {276, nullptr, 4, 274},      {281, nullptr, 4, 278},       {285, nullptr, 4, 282},
               {0x1001, nullptr, 3, 0x1001}, {0x1020, nullptr, 3, 0x1020}, {0x1021, nullptr, 4, 0x1021},
               {0x110B, nullptr, 4, 0x110B}, {0x110E, nullptr, 3, 0x110E}, {0x1113, nullptr, 3, 0x1113},
               {0x1114, nullptr, 4, 0x1114}, {0x8001, &paper, 10, 27},     {0x8001, nullptr, 10, 0},
               {0x8002, &paper, 5, 27},      {0x8003, &paper, 6, 27},      {0x800B, &paper, 19, 27},
               {8, nullptr, 4, 8},           {445, &byteValue, 4, 445}};
  for (const auto& c : cases) {
    // Reset for every case, so that a result left over from the previous one cannot pass.
    int kind = 0;
    WORD number = 0;
    ddd_MapFunctionId(c.id, c.value, &kind, &number);
    EXPECT_EQ(kind, c.kind) << std::hex << c.id;
    EXPECT_EQ(number, c.number) << std::hex << c.id;
  }
}

TEST(DddRecords, ItemsForValues) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  void* item = nullptr;
  // An unlikely starting value, so that a record kind written for a plain string would be noticed.
  int kind = -5;
  ASSERT_EQ(ddd_GetItemForValue(0, &m.primary, &m.shared, 259, nullptr, &kind, &item), kDddOk);
  EXPECT_EQ(kind, -5);  // a string, not a record
  EXPECT_EQ(ToUtf8(static_cast<WCHAR*>(item)), "Venspar TQ820 d");
  // The item is a plain buffer, so it is freed as type 0; the records below are freed with -1. The
  // pointer is cleared on success, which lets item be used again.
  ddd_FreeRecordOfType(&item, 0);
  EXPECT_EQ(item, nullptr);

  const WORD dl = 27;
  // The option is found by its value 27, not by its position, which is 7.
  ASSERT_EQ(ddd_GetItemForValue(0, &m.primary, &m.shared, 8, &dl, &kind, &item), kDddOk);
  EXPECT_EQ(kind, kKindOption);
  EXPECT_EQ(ToUtf8(ddd_GetRecordName(static_cast<DddRecord*>(item))), "Envelope DL");
  ddd_FreeRecordOfType(&item, -1);

  const WORD a4 = 9;
  // Here the value is the ID of a paper record, so the paper itself comes back and not an option
  // of a setting.
  ASSERT_EQ(ddd_GetItemForValue(0, &m.primary, &m.shared, 0x8001, &a4, &kind, &item), kDddOk);
  EXPECT_EQ(kind, kKindPaper);
  ddd_FreeRecordOfType(&item, -1);
  const WORD missing = 99;
  EXPECT_EQ(ddd_GetItemForValue(0, &m.primary, &m.shared, 8, &missing, &kind, &item), kDddNotFound);

  // Text options match only a text equal in every code unit.
  const char16_t exact[] = u"Untitled";
  const char16_t other[] = u"untitled";
  ASSERT_EQ(ddd_GetItemForValue(0, &m.primary, &m.shared, 0x0129, exact, &kind, &item), kDddOk);
  ddd_FreeRecordOfType(&item, -1);
  EXPECT_EQ(ddd_GetItemForValue(0, &m.primary, &m.shared, 0x0129, other, &kind, &item), kDddNotFound);

  WCHAR* name = nullptr;
  // Written as four bytes so that it reads as 1 whether the callee takes one byte, two or four.
  const BYTE grey[4] = {1, 0, 0, 0};
  ASSERT_EQ(ddd_GetValueName(&m.primary, &m.shared, 0x010E, grey, &name), kDddOk);
  EXPECT_EQ(ToUtf8(name), "Greyscale");
  ddd_FreeBuffer(name);
  const std::uint32_t installed = 1;
  ASSERT_EQ(ddd_GetValueName(&m.primary, &m.shared, 0x1001, &installed, &name), kDddOk);
  EXPECT_EQ(ToUtf8(name), "Installed");
  ddd_FreeBuffer(name);
}

TEST(DddRecords, ModelDefaults) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  struct Case {
    WORD id;
    // Return codes as numbers. Unknown setting 999 gives 2; IDs that do not stand for a setting,
    // the model name 259 and the paper ID 0x8001, give 1.
    WORD rc;
    WORD type;
    std::uint32_t value;
  } cases[] = {{8, 0, kValInt16, 9},     {13, 0, kValInt16, 7},   {0x010E, 0, kValByte, 2},
               {0x1003, 0, kValBool, 1},  {0x1002, 0, kValBool, 0}, {0x0146, 0, kValUInt16, 0},
               {14, 0, kValUInt32, 0x02580258},  // 600 dpi: print quality and Y resolution 600
               {12, 0, kValInt16, 1},     {18, 0, kValInt16, 0},   {999, 2, 0, 0},  {259, 1, 0, 0},
               {0x8001, 1, 0, 0}};
  for (const auto& c : cases) {
    void* v = nullptr;
    WORD type = 0;
    EXPECT_EQ(ddd_ReadModelDefault(&m.primary, &m.shared, c.id, &v, &type), c.rc) << c.id;
    if (c.rc == 0) {
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(type, c.type) << c.id;
      std::uint32_t got = 0;
      // Only as many bytes are copied as the value has: one for a byte, four for a boolean, which
      // is widened in memory, and the type's own width otherwise. Since got starts at zero, the
      // unused high bytes stay zero and one comparison fits all widths.
      std::memcpy(&got, v, ValueTypeWidth(type) == 1 && type == kValByte ? 1 : (type == kValBool ? 4 : ValueTypeWidth(type)));
      EXPECT_EQ(got, c.value) << c.id;
    } else {
      EXPECT_EQ(v, nullptr);
    }
    // Reached in the failing cases too, where v is null.
    ddd_FreeBuffer(v);
  }
  void* v = nullptr;
  WORD type = 0;
  ASSERT_EQ(ddd_ReadModelDefault(&m.primary, &m.shared, 0x0129, &v, &type), kDddOk);
  EXPECT_EQ(type, kValText);
  EXPECT_EQ(ToUtf8(static_cast<WCHAR*>(v)), "Untitled");
  ddd_FreeBuffer(v);
}

TEST(DddRecords, OptionItemsAndInfo) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  DddRecord* r = nullptr;
  int kind = 0;
  // Option 0 is refused here, whereas ddd_BuildOptionInfo below takes 0 to mean the setting
  // itself.
  EXPECT_EQ(ddd_GetOptionItem(0, &m.primary, &m.shared, 8, 0, &kind, &r), kDddFailed);
  EXPECT_EQ(ddd_GetOptionItem(0, &m.primary, &m.shared, 8, 32, &kind, &r), kDddNotFound);
  ASSERT_EQ(ddd_GetOptionItem(0, &m.primary, &m.shared, 8, 9, &kind, &r), kDddOk);
  EXPECT_EQ(kind, kKindOption);
  EXPECT_EQ(ToUtf8(ddd_GetRecordName(r)), "Custom Paper 1");
  ddd_FreeRecordOfType(&r, -1);
  // With 0x8001 the positions run over the model's paper records instead of a setting's options.
  ASSERT_EQ(ddd_GetOptionItem(0, &m.primary, &m.shared, 0x8001, 1, &kind, &r), kDddOk);
  EXPECT_EQ(kind, kKindPaper);
  EXPECT_EQ(ToUtf8(ddd_GetRecordName(r)), "Letter");
  ddd_FreeRecordOfType(&r, -1);
  EXPECT_EQ(ddd_GetOptionItem(0, &m.primary, &m.shared, 0x800B, 1, &kind, &r), kDddNotFound);

  DddOptionInfo* info = nullptr;
  // Option 0 describes the setting as a whole, so there is a name and an icon but no value, and
  // the value type is 0.
  ASSERT_EQ(ddd_BuildOptionInfo(&m.primary, &m.shared, 8, 0, &info), kDddOk);
  EXPECT_EQ(info->type, kRecOptionInfo);
  EXPECT_EQ(ToUtf8(info->name), "Paper size");
  EXPECT_EQ(info->value, nullptr);
  EXPECT_EQ(info->valueType, 0);
  ASSERT_NE(info->icon, nullptr);
  ddd_FreeRecordOfType(&info, -1);
  ASSERT_EQ(ddd_BuildOptionInfo(&m.primary, &m.shared, 8, 5, &info), kDddOk);
  EXPECT_EQ(ToUtf8(info->name), "A4");
  EXPECT_EQ(info->valueType, kValInt16);
  EXPECT_EQ(*static_cast<WORD*>(info->value), 9);
  EXPECT_NE(info->icon, nullptr);
  ddd_FreeRecordOfType(&info, -1);
  ASSERT_EQ(ddd_BuildOptionInfo(&m.primary, &m.shared, 13, 2, &info), kDddOk);
  EXPECT_EQ(ToUtf8(info->name), "Tray 1 (bypass)");
  // A missing icon leaves the field null and does not make the call fail.
  EXPECT_EQ(info->icon, nullptr);
  ddd_FreeRecordOfType(&info, -1);

  WCHAR* name = nullptr;
  void* value = nullptr;
  WORD type = 0;
  // Name and value are two separate buffers, and the caller frees both.
  ASSERT_EQ(ddd_GetOptionValue(&m.primary, &m.shared, 0x8002, 1, &name, &value, &type), kDddOk);
  EXPECT_EQ(ToUtf8(name), "Tray 1 (bypass)");
  EXPECT_EQ(type, kValUInt16);
  EXPECT_EQ(*static_cast<WORD*>(value), 4);  // the record ID
  ddd_FreeBuffer(name);
  ddd_FreeBuffer(value);
  EXPECT_EQ(ddd_GetOptionValue(&m.primary, &m.shared, 8, 0, &name, &value, &type), kDddFailed);
}

TEST(DddRecords, FreeRecordOfType) {
  void* p = std::malloc(16);
  EXPECT_EQ(ddd_FreeRecordOfType(&p, 0), kDddOk);
  EXPECT_EQ(p, nullptr);
  // The pointer was cleared by the first call, so a repeated free is reported as a failure and
  // releases nothing.
  EXPECT_EQ(ddd_FreeRecordOfType(&p, 0), kDddFailed);
  EXPECT_EQ(ddd_FreeRecordOfType(nullptr, -1), kDddFailed);
}

// Every kind of item the reader hands out, freed under every type a caller
// might name: only the free that matches what the item is releases it (the
// sanitizers see a mismatched release and anything left unreleased).
TEST(DddRecords, FreeRecordOfTypeReleasesOnlyWhatTheTypeNames) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  using Make = void* (*)(OpenModel&);
  struct Item {
    const char* what;
    // The lambdas capture nothing and so convert to plain function pointers, which is why the
    // model is passed in.
    Make make;
    int ownType;  // kRecBuffer for a plain buffer
  } items[] = {
      {"buffer", [](OpenModel&) -> void* { return std::malloc(2); }, kRecBuffer},
      {"model name", [](OpenModel& o) -> void* {
         void* item = nullptr;
         EXPECT_EQ(ddd_GetItemForValue(0, &o.primary, &o.shared, 259, nullptr, nullptr, &item), kDddOk);
         return item;
       }, kRecBuffer},
      {"header", [](OpenModel& o) -> void* {
         DddHeaderRecord* h = nullptr;
         EXPECT_EQ(ddd_ReadHeader(&o.primary, &h), kDddOk);
         return h;
       }, kRecHeader},
      {"paper", [](OpenModel& o) -> void* { return Load<DddRecord>(o, kKindPaper, 1); }, kKindPaper},
      {"option", [](OpenModel& o) -> void* { return Load<DddRecord>(o, kKindOption, 1); }, kKindOption},
      {"icon data", [](OpenModel& o) -> void* {
         DddRecord* setting = LoadId<DddRecord>(o, kKindSetting, 8);
         DddIconData* icon = nullptr;
         EXPECT_EQ(ddd_GetIcon(&o.primary, &o.shared, setting, &icon), kDddOk);
         // The setting is released before the icon is returned, so the icon has to stand on its
         // own.
         ddd_FreeRecordOfType(&setting, kRecOwnType);
         return icon;
       }, kRecIconData},
      {"option info", [](OpenModel& o) -> void* {
         DddOptionInfo* info = nullptr;
         EXPECT_EQ(ddd_BuildOptionInfo(&o.primary, &o.shared, 8, 5, &info), kDddOk);
         return info;
       }, kRecOptionInfo},
  };
  const int types[] = {kRecBuffer, kRecOwnType, kRecHeader, kKindPaper, kKindOption, kRecIconData,
                       kRecOptionInfo, kRecTypedEntry, 2, 24, 9999};
  for (const Item& item : items) {
    for (int type : types) {
      // A new item is made for each of the 7 x 11 pairs, because a matching free uses it up.
      void* p = item.make(m);
      ASSERT_NE(p, nullptr) << item.what;
      bool isRecord = item.ownType != kRecBuffer;
      // A record may be freed under its exact type or under kRecOwnType. A plain buffer has no
      // type of its own, so only kRecBuffer fits it.
      bool matches = type == item.ownType || (isRecord && type == kRecOwnType);
      // Kept so that a refused free can be shown to leave the caller's pointer as it was.
      void* held = p;
      EXPECT_EQ(ddd_FreeRecordOfType(&p, type), matches ? kDddOk : kDddFailed) << item.what << " as " << type;
      if (matches) {
        EXPECT_EQ(p, nullptr) << item.what << " as " << type;
      } else {
        // Refused and left to the caller, who frees it with its own free.
        EXPECT_EQ(p, held) << item.what << " as " << type;
        EXPECT_EQ(ddd_FreeRecordOfType(&p, isRecord ? kRecOwnType : kRecBuffer), kDddOk) << item.what;
      }
    }
  }
}

// --- damaged typed values -----------------------------------------------------------

// Offset of the record body of `kind`/`position` in the primary file.
std::size_t BodyOffset(OpenModel& m, int kind, WORD position) {
  BYTE fb = 0;
  EXPECT_EQ(ddd_LocateRecord(1, &m.primary, &m.shared, 2, kind, position, &fb), kDddOk);
  EXPECT_EQ(fb, 2);
  // Locating a record leaves the cursor of its file at the start of the body. The check that fb is
  // 2 makes sure it is the primary file's cursor that was moved.
  return m.primary.cursor;
}

TEST(DddRecordFaults, TypedValueLengthOtherThanItsWidthIsCorrupt) {
  Bytes file = ReadAll(SamplePath("VTQ820NS.DDD"));
  std::size_t valueAt;
  std::size_t boolAt;
  {
    OpenModel m(SamplePath("VTQ820NS.DDD"));
    ASSERT_EQ(m.rc, kDddOk);
    // Option 5 (A4, i16 9): size word, ID, name (2 + 3 bytes), link (4),
    // size range (2), two empty lists (6 each), then the typed value.
    valueAt = BodyOffset(m, kKindOption, 5) + 4 + 2 + 2 + 3 + 4 + 2 + 6 + 6;
    // The same layout with a ten-byte name, which puts the value 36 bytes into the body.
    boolAt = BodyOffset(m, kKindDeviceOption, 2) + 4 + 2 + 2 + 10 + 4 + 2 + 6 + 6;
  }
  // A typed value is a type byte, a 16-bit length and the data. These checks stop the test if the
  // offsets no longer hit one, before any bytes are patched.
  ASSERT_EQ(file[valueAt], kValInt16);
  ASSERT_EQ(Le16(file, valueAt + 1), 2);
  ASSERT_EQ(file[boolAt], kValBool);
  ASSERT_EQ(Le16(file, boolAt + 1), 1);
  struct Case {
    std::size_t at;
    WORD length;
  } cases[] = {{valueAt, 4}, {valueAt, 1}, {boolAt, 4}, {boolAt, 2}};
  for (const auto& c : cases) {
    ScratchDir dir;
    Bytes b = file;
    // Only the length changes and the file keeps its size, so the model still opens and the damage
    // shows when the record is loaded.
    Put16(b, c.at + 1, c.length);
    WriteAll(dir.file("M.DDD"), b);
    OpenModel m(dir.file("M.DDD"));
    ASSERT_EQ(m.rc, kDddOk);
    DddRecord* r = nullptr;
    int kind = c.at == valueAt ? kKindOption : kKindDeviceOption;
    WORD pos = c.at == valueAt ? 5 : 2;
    EXPECT_EQ(ddd_LoadRecord(1, &m.primary, &m.shared, kind, pos, &r), kDddFailed) << c.length;
    EXPECT_EQ(r, nullptr);
    if (c.at == valueAt) {
      void* v = nullptr;
      WORD type = 0;
      // Option 5 is the default of setting 8, so reading the default runs into the same damaged
      // value.
      EXPECT_EQ(ddd_ReadModelDefault(&m.primary, &m.shared, 8, &v, &type), kDddFailed);
      EXPECT_EQ(v, nullptr);
    }
  }
}

TEST(DddRecordFaults, ThirtyTwoBitValueAtTheEndOfTheFileIsNotOverRead) {
  // The last record of this file is an option whose 32-bit value is followed
  // only by the icon ID. Its length is changed to 1 and the file cut after
  // that one byte and the icon ID.
  ScratchDir dir;
  const std::string src =
      "title \"t\"\nversion \"T:1.0.0\"\nformat 5632\nmodel \"M\"\n"
      "record setting id 8\n  option @o\nend\n"
      "record option @o\n  name \"x\"\n  value int 5\nend\n";
  ASSERT_EQ(Compile(src, dir.file("M.DDD")).status, 0);
  Bytes b = ReadAll(dir.file("M.DDD"));
  // Counted back from the end: two bytes of icon ID, four of data and three for the type and
  // length.
  std::size_t valueAt = b.size() - 2 - 4 - 3;
  ASSERT_EQ(b[valueAt], kValInt);
  Put16(b, valueAt + 1, 1);
  // The data starts at valueAt + 3. Its first byte stays and the other three go, so the file ends
  // at valueAt + 6. A reader that took four bytes regardless of the length would go one byte past
  // that end.
  b.erase(b.begin() + static_cast<long>(valueAt + 4), b.begin() + static_cast<long>(valueAt + 7));
  WriteAll(dir.file("M.DDD"), b);
  OpenModel m(dir.file("M.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  DddRecord* r = nullptr;
  EXPECT_EQ(ddd_LoadRecord(1, &m.primary, &m.shared, kKindOption, 1, &r), kDddFailed);
  void* v = nullptr;
  WORD type = 0;
  // The only option of setting 8 is the damaged one, so its default cannot be read either.
  EXPECT_EQ(ddd_ReadModelDefault(&m.primary, &m.shared, 8, &v, &type), kDddFailed);
}

// Values taken from a value list point at the list's elements in the file.
// Those are numbers; a list marked as holding texts would hand out bytes
// without a terminator as a text, so it is refused.
TEST(DddRecordFaults, ValueListOfTextsIsCorrupt) {
  const std::string src =
      "title \"t\"\nversion \"T:1.0.0\"\nformat 5632\nmodel \"M\"\n"
      "record setting id 8\n  option @o\nend\n"
      "record option @o\n  name \"x\"\n  value vlist @v\nend\n"
      "record value-list @v\n  type 3\n  element 0x4141 0x4141\nend\n";
  struct Case {
    BYTE elementType;
    WORD rc;
  } cases[] = {{kValUInt16, kDddOk}, {kValText, kDddFailed}};
  for (const auto& c : cases) {
    ScratchDir dir;
    ASSERT_EQ(Compile(src, dir.file("M.DDD")).status, 0);
    Bytes b = ReadAll(dir.file("M.DDD"));
    // The list is the file's last record: element type, element size, 4
    // bytes, count, then the two elements.
    std::size_t typeAt = b.size() - 4 - 2 - 4 - 2 - 1;
    ASSERT_EQ(b[typeAt], kValUInt16);
    // The two cases differ in this one byte, so the different outcome can only come from the
    // element type.
    b[typeAt] = c.elementType;
    WriteAll(dir.file("M.DDD"), b);
    OpenModel m(dir.file("M.DDD"));
    ASSERT_EQ(m.rc, kDddOk);
    auto* option = Load<DddOptionRecord>(m, kKindOption, 1);
    ASSERT_NE(option, nullptr);
    RecordHolder hold(option);
    // The option itself loads in both cases, as it holds just the reference. The element type
    // matters only when the reference is resolved.
    EXPECT_EQ(ddd_LoadRecordValues(&m.primary, &option->value), c.rc) << int{c.elementType};
    if (c.rc == kDddOk) {
      EXPECT_EQ(option->value.type, kValUInt16);
      EXPECT_EQ(option->value.count, 2);
    } else {
      EXPECT_EQ(option->value.type, kValListRef);  // left as it was
    }
  }
}

// A text value is handed out as UTF-16 with its terminator, and its 16-bit
// length is what callers copy. A stored text too long for that is a damaged
// record.
TEST(DddRecordFaults, TextValueThatCannotHoldItsTerminatorIsCorrupt) {
  struct Case {
    std::size_t chars;
    bool readable;
  } cases[] = {{1, true}, {kMaxTextValueChars, true}, {kMaxTextValueChars + 1, false}, {40000, false}};
  for (const auto& c : cases) {
    ScratchDir dir;
    std::string path = WriteTextValueModel(dir, c.chars);
    ASSERT_FALSE(path.empty());
    OpenModel m(path);
    ASSERT_EQ(m.rc, kDddOk);

    DddRecord* record = nullptr;
    // The same value is fetched in three ways: by loading the record, as the default of its
    // setting and as an option's value. All three have to agree on whether it is readable.
    WORD loadRc = ddd_LoadRecord(1, &m.primary, &m.shared, kKindOption, 1, &record);
    void* def = nullptr;
    WORD defType = 0;
    WORD defRc = ddd_ReadModelDefault(&m.primary, &m.shared, 8, &def, &defType);
    WCHAR* name = nullptr;
    void* value = nullptr;
    WORD valueType = 0;
    WORD valueRc = ddd_GetOptionValue(&m.primary, &m.shared, 8, 1, &name, &value, &valueType);
    if (c.readable) {
      ASSERT_EQ(loadRc, kDddOk) << c.chars;
      EXPECT_EQ(static_cast<DddOptionRecord*>(record)->value.length, 2 * c.chars + 2);
      ASSERT_EQ(defRc, kDddOk) << c.chars;
      EXPECT_EQ(defType, kValText);
      // Counting up to the first zero shows that the terminator is in place and that nothing was
      // cut off.
      EXPECT_EQ(std::char_traits<char16_t>::length(static_cast<const WCHAR*>(def)), c.chars);
      ASSERT_EQ(valueRc, kDddOk) << c.chars;
      EXPECT_EQ(valueType, kValText);
      EXPECT_EQ(std::char_traits<char16_t>::length(static_cast<const WCHAR*>(value)), c.chars);
      ddd_FreeRecordOfType(&record, -1);
    } else {
      EXPECT_EQ(loadRc, kDddFailed) << c.chars;
      EXPECT_EQ(record, nullptr);
      EXPECT_EQ(defRc, kDddFailed) << c.chars;
      EXPECT_EQ(def, nullptr);
      EXPECT_EQ(valueRc, kDddFailed) << c.chars;
      // The name could have been read, but a failed call hands out nothing, so the caller has
      // nothing to clean up.
      EXPECT_EQ(name, nullptr);
      EXPECT_EQ(value, nullptr);
    }
    ddd_FreeBuffer(def);
    ddd_FreeBuffer(name);
    ddd_FreeBuffer(value);
  }
}

}  // namespace

namespace {

// Locale answers handed to the default adjustments.
int g_region = 2;
// The value 254 stands for an unknown class, which leaves the model default alone.
BYTE g_class = 254;
BYTE g_subClass = 254;
// Records the argument of the last Class call, so a test can see that the remapped class was asked
// for.
bool g_remapAsked = false;
int g_language = 0;  // 0: cannot be read

int Region(int) { return g_region; }
BYTE Class(bool remap) {
  g_remapAsked = remap;
  return g_class;
}
BYTE SubClass() { return g_subClass; }
// The size is in characters and must leave room for the terminator, which sizeof(path) / 2
// includes. A buffer that is too small gets FALSE and is not written to.
BOOL Folder(WCHAR* buffer, DWORD chars) {
  const char16_t path[] = u"C:\\Users\\Public\\Documents\\";
  if (chars < sizeof(path) / 2) return FALSE;
  std::memcpy(buffer, path, sizeof(path));
  return TRUE;
}
// Returning 0 means the language could not be read, and the output is then left untouched.
int Language(int* out) {
  if (!g_language) return 0;
  *out = g_language;
  return 1;
}

class IdDefaults : public ::testing::Test {
 protected:
  void SetUp() override {
    DddDefaultEnvironment env;
    env.paperRegion = Region;
    env.countryClass = Class;
    env.countrySubClass = SubClass;
    env.sharedDocumentsFolder = Folder;
    env.uiLanguage = Language;
    ddd_SetDefaultEnvironment(&env);
    // The globals outlive a single test, so each test begins from region 2, unknown classes and no
    // language.
    g_region = 2, g_class = 254, g_subClass = 254, g_language = 0, g_remapAsked = false;
  }
  // Removes the replacement answers, so that they do not reach tests outside this fixture.
  void TearDown() override { ddd_SetDefaultEnvironment(nullptr); }
  // Reads a default with the environment's adjustments applied and returns it as a number. It
  // suits settings whose value is one or two bytes wide; a null value counts as 0.
  std::uint32_t Default(OpenModel& m, WORD id, WORD* typeOut = nullptr) {
    void* v = nullptr;
    WORD type = 0;
    EXPECT_EQ(ddd_ReadIdDefault(&m.primary, &m.shared, id, &v, &type), kDddOk) << id;
    std::uint32_t r = 0;
    if (v) std::memcpy(&r, v, type == kValByte ? 1 : 2);
    if (typeOut) *typeOut = type;
    ddd_FreeBuffer(v);
    return r;
  }
};

TEST_F(IdDefaults, LetterRegionPaperDefaults) {
  OpenModel m(SamplePath("VTQ820D.DDD"));  // feature word 0 has 0x400000
  ASSERT_EQ(m.rc, kDddOk);
  EXPECT_EQ(Default(m, 8), 9u);
  EXPECT_EQ(Default(m, 327), 9u);
  g_region = 1;
  EXPECT_EQ(Default(m, 8), 1u);
  // The two paper settings share the default 9 but move to different values in region 1, this one
  // to 3.
  EXPECT_EQ(Default(m, 327), 3u);
  EXPECT_EQ(Default(m, 16), 1u);  // other settings keep the model default
}

// A tray's paper follows the region as the document's does, to Letter only
// where the tray takes it: the sample's two trays, and a model whose second
// tray takes A4 and A3 only, with and without the region feature bit.
std::string TrayModel(const char* featureWord) {
  const std::string paper = "record option @o_a4\n  name \"A4\"\n  value u16 9\nend\n"
                            "record option @o_letter\n  name \"Letter\"\n  value u16 1\nend\n"
                            "record option @o_a3\n  name \"A3\"\n  value u16 8\nend\n";
  // The feature word goes into section 26, and every setting has A4 as its first option and
  // default. Any other result must therefore come from the region.
  return std::string("title \"t\"\nversion \"T:1.0.0\"\nformat 5632\nmodel \"M\"\nsection 26 ") + featureWord +
         "\n" + paper +
         "record setting @s_first id 6145\n  name \"Paper\"\n  list-kind 2\n  default 1\n"
         "  option @o_a4 @o_letter\nend\n"
         "record setting @s_second id 6146\n  name \"Paper\"\n  list-kind 2\n  default 1\n"
         "  option @o_a4 @o_a3\nend\n"
         "record setting @s_paper id 8\n  name \"Paper\"\n  list-kind 2\n  default 1\n"
         "  option @o_a4 @o_letter @o_a3\nend\n";
}

TEST_F(IdDefaults, TrayPapersFollowTheRegionWhereTheTrayTakesLetter) {
  ScratchDir dir;
  // The two models are the same but for the feature word, so a difference between them can only
  // come from that bit.
  ASSERT_EQ(Compile(TrayModel("0x00400000"), dir.file("R.DDD")).status, 0);
  ASSERT_EQ(Compile(TrayModel("0x00000000"), dir.file("N.DDD")).status, 0);
  struct Case {
    std::string file;
    WORD id;
    int region;
    std::uint32_t paper;
  } cases[] = {
      {SamplePath("VTQ820D.DDD"), 6145, 2, 9},  {SamplePath("VTQ820D.DDD"), 6145, 1, 1},
      {SamplePath("VTQ820D.DDD"), 6147, 2, 9},  {SamplePath("VTQ820D.DDD"), 6147, 1, 1},
      {SamplePath("VTQ820D.DDD"), 8, 1, 1},     {dir.file("R.DDD"), 6145, 1, 1},
      {dir.file("R.DDD"), 6146, 1, 9},          // no Letter in this tray: its own default stays
      {dir.file("R.DDD"), 6145, 2, 9},          {dir.file("N.DDD"), 6145, 1, 9},
      {dir.file("N.DDD"), 8, 1, 9},
  };
  for (const auto& c : cases) {
    OpenModel m(c.file);
    ASSERT_EQ(m.rc, kDddOk) << c.file;
    // Set after the model is opened: the region is asked for when a default is read.
    g_region = c.region;
    EXPECT_EQ(Default(m, c.id), c.paper) << c.file << " setting " << c.id << " region " << c.region;
  }
}

TEST_F(IdDefaults, CountryClassesAndLanguage) {
  OpenModel m(SamplePath("VTQ820D.DDD"));  // feature bits 32, 33 and 39 set
  ASSERT_EQ(m.rc, kDddOk);
  EXPECT_EQ(Default(m, 0x1104), 0u);  // unknown class keeps the model default
  g_class = 2;
  EXPECT_EQ(Default(m, 0x1104), 2u);
  EXPECT_TRUE(g_remapAsked);
  // The class alone does not affect this setting; it changes only once the subclass is known.
  EXPECT_EQ(Default(m, 0x1106), 0u);
  g_subClass = 1;
  EXPECT_EQ(Default(m, 0x1106), 1u);
  EXPECT_EQ(Default(m, 1804), 0u);  // language unreadable
  g_language = 1041;
  // A language that can be read is not enough: 1041 leaves the value at 0, and 1033 turns it to 1.
  EXPECT_EQ(Default(m, 1804), 0u);
  g_language = 1033;
  EXPECT_EQ(Default(m, 1804), 1u);
}

TEST_F(IdDefaults, WithoutTheFeatureBitsNothingIsAdjusted) {
  OpenModel m(SamplePath("VTQ820D_F5631.DDD"));  // words 1 and 2 are not read
  ASSERT_EQ(m.rc, kDddOk);
  // The same answers moved these two settings to 2 and 1 in the current sample; here they must
  // have no effect.
  g_class = 2;
  g_subClass = 1;
  EXPECT_EQ(Default(m, 0x1104), 0u);
  EXPECT_EQ(Default(m, 0x1106), 0u);
}

TEST_F(IdDefaults, FormFolderIsTheSharedDocumentsFolder) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  void* v = nullptr;
  WORD type = 0;
  // The plain model default ignores the environment and gives the folder stored in the model,
  // while ddd_ReadIdDefault puts the machine's folder in its place.
  ASSERT_EQ(ddd_ReadModelDefault(&m.primary, &m.shared, 1829, &v, &type), kDddOk);
  EXPECT_EQ(ToUtf8(static_cast<WCHAR*>(v)), "C:\\Forms\\");
  ddd_FreeBuffer(v);
  ASSERT_EQ(ddd_ReadIdDefault(&m.primary, &m.shared, 1829, &v, &type), kDddOk);
  EXPECT_EQ(type, kValText);
  EXPECT_EQ(ToUtf8(static_cast<WCHAR*>(v)), "C:\\Users\\Public\\Documents\\");
  ddd_FreeBuffer(v);
}

}  // namespace
