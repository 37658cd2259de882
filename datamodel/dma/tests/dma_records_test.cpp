// Record lists: stamps, text sets, paper margins, fax addresses.

#include <gtest/gtest.h>

#include <vector>

#include "dma_test_support.h"

using namespace tarndm;
using dmatest::DmaFixture;
using dmatest::PutWide;
using dmatest::WideOf;

namespace {

// Fixture that backs the four record lists of the context with vectors of four slots each. The
// context keeps raw pointers into these vectors, so a test must not resize them after
// construction. The base constructor runs first and zeroes ctx, which is why the lists can only be
// attached in this constructor's body.
class DmaRecords : public DmaFixture {
 protected:
  DmaRecords() {
    AttachList(&ctx.stamps, stamps, stampFlags);
    AttachList(&ctx.textSets, textSets, textFlags);
    AttachList(&ctx.paperMargins, margins, marginFlags);
    AttachList(&ctx.faxAddresses, faxEntries, faxFlags);
  }

  // Points a list at four zeroed records, all flagged empty. The count stays 0, so a test exposes
  // slots by raising list->count, and the other slots lie outside the list.
  template <class T>
  static void AttachList(RecordList* list, std::vector<T>& records, std::vector<BYTE>& flags) {
    records.assign(4, T{});
    flags.assign(4, DMA_RECORD_EMPTY);
    list->count = 0;
    // The stride tells the library how far apart the records lie, because it sees them only as
    // bytes.
    list->stride = sizeof(T);
    list->flags = flags.data();
    list->records = reinterpret_cast<BYTE*>(records.data());
  }

  // The list and flags of a keyed kind (2, 3 or 4).
  RecordList* ListOfKind(DWORD kind) {
    // Whatever is neither a stamp nor a text set falls through to the margins, so the fax kind
    // must not be passed here.
    return kind == DMA_KIND_STAMP ? &ctx.stamps : kind == DMA_KIND_TEXTSET ? &ctx.textSets : &ctx.paperMargins;
  }
  std::vector<BYTE>& FlagsOfKind(DWORD kind) {
    // Same selection as ListOfKind, so that flags and records of one kind are taken together.
    return kind == DMA_KIND_STAMP ? stampFlags : kind == DMA_KIND_TEXTSET ? textFlags : marginFlags;
  }

  // Writes the two bytes of the SHORT straight into the DEVMODE, without going through
  // dma_SetValue.
  void SetOrientation(SHORT o) { std::memcpy(devmode.data() + offsetof(DEVMODEW, dmOrientation), &o, 2); }

  // The cast to 32 bits keeps a negative margin from being sign-extended into the upper half of
  // the 64-bit argument of Set.
  void SetMargins(LONG s1, LONG s2, LONG s3, LONG s4) {  // settings order 0x0723, 0x0724, 0x0722, 0x0721
    Set(0x0723, kTypeLong, 4, static_cast<std::uint32_t>(s1));
    Set(0x0724, kTypeLong, 4, static_cast<std::uint32_t>(s2));
    Set(0x0722, kTypeLong, 4, static_cast<std::uint32_t>(s3));
    Set(0x0721, kTypeLong, 4, static_cast<std::uint32_t>(s4));
  }
  // Reads in the same order as SetMargins writes, so both can be compared as the list S.
  std::vector<LONG> Margins() {
    return {static_cast<LONG>(Get(0x0723)), static_cast<LONG>(Get(0x0724)), static_cast<LONG>(Get(0x0722)),
            static_cast<LONG>(Get(0x0721))};
  }

  std::vector<StampRecord> stamps;
  std::vector<TextSetRecord> textSets;
  std::vector<PaperMarginEntry> margins;
  std::vector<FaxAddressEntry> faxEntries;
  // One flag byte per slot: flag i belongs to record i of the matching vector.
  std::vector<BYTE> stampFlags, textFlags, marginFlags, faxFlags;
};

// Follows one stamp through its life in slot 0. Between the steps the settings are changed on
// purpose, so that each check shows which side the data came from.
TEST_F(DmaRecords, StampAddApplyByKeyDeleteAndRevive) {
  // Add: the tool appends a record, the current settings fill it.
  SetWideField(0x012B, u"CONFIDENTIAL");
  Set(0x012D, kTypeDword, 4, 0x00FF0000);
  Set(0x0507, kTypeInt32, 4, 1);
  // The count has to be raised before the call: a mode-1 apply fills the last counted slot and
  // does not extend the list itself.
  ctx.stamps.count = 1;
  ASSERT_EQ(DMA_ApplyData(&ctx, DMA_KIND_STAMP, 1, "Secret"), DMA_OK);
  EXPECT_EQ(stampFlags[0], DMA_RECORD_IN_USE);
  // The 33 is only the reading bound, a name of up to 32 characters and its NUL.
  EXPECT_EQ(WideOf(stamps[0].name, 33), u"Secret");
  EXPECT_EQ(WideOf(stamps[0].text, 65), u"CONFIDENTIAL");
  EXPECT_EQ(stamps[0].setting012D, 0x00FF0000u);
  EXPECT_EQ(stamps[0].bit0507, 1u);

  // Apply by key: the record's fields become the current settings.
  SetWideField(0x012B, u"other");
  // Both settings now differ from the record, so the values checked below can only come from the
  // stamp.
  Set(0x0507, kTypeInt32, 4, 0);
  ASSERT_EQ(DMA_AccessibleData(&ctx, DMA_KIND_STAMP, "Secret"), DMA_OK);
  EXPECT_EQ(WideField(0x012B), u"CONFIDENTIAL");
  // Applying a record also copies its key into the settings.
  EXPECT_EQ(WideField(0x0129), u"Secret");
  EXPECT_EQ(Get(0x0507), 1u);
  EXPECT_EQ(DMA_AccessibleData(&ctx, DMA_KIND_STAMP, "Nothing"), DMA_ERR_NO_RECORD);

  // Delete, then revive through a mode-0 apply.
  ASSERT_EQ(DMA_DeleteData(&ctx, DMA_KIND_STAMP, "Secret"), DMA_OK);
  // Deleting changes the flag and keeps the key in the slot, which is what lets the mode-0 apply
  // find the record again.
  EXPECT_EQ(stampFlags[0], DMA_RECORD_DELETED);
  // A deleted record is invisible to access by key, although its name still matches.
  EXPECT_EQ(DMA_AccessibleData(&ctx, DMA_KIND_STAMP, "Secret"), DMA_ERR_NO_RECORD);
  SetWideField(0x012B, u"revived");
  // Mode 0 looks for an existing key, overwrites that record from the current settings and puts it
  // back in use.
  ASSERT_EQ(DMA_ApplyData(&ctx, DMA_KIND_STAMP, 0, "Secret"), DMA_OK);
  EXPECT_EQ(stampFlags[0], DMA_RECORD_IN_USE);
  EXPECT_EQ(WideOf(stamps[0].text, 65), u"revived");
  EXPECT_EQ(DMA_DeleteData(&ctx, DMA_KIND_STAMP, "Nothing"), DMA_ERR_NO_RECORD);
}

// Access and apply resolve the same key differently. With slot 0 deleted and slot 1 in use, both
// named Dup, access passes over slot 0 and reads "second", while a mode-0 apply stops at slot 0,
// whatever its flag.
TEST_F(DmaRecords, DuplicateKeysAccessTakesInUseApplyTakesFirst) {
  ctx.stamps.count = 2;
  PutWide(stamps[0].name, u"Dup");
  PutWide(stamps[0].text, u"first");
  stampFlags[0] = DMA_RECORD_DELETED;
  PutWide(stamps[1].name, u"Dup");
  PutWide(stamps[1].text, u"second");
  stampFlags[1] = DMA_RECORD_IN_USE;
  ASSERT_EQ(DMA_AccessibleData(&ctx, DMA_KIND_STAMP, "Dup"), DMA_OK);
  EXPECT_EQ(WideField(0x012B), u"second");
  SetWideField(0x012B, u"third");
  ASSERT_EQ(DMA_ApplyData(&ctx, DMA_KIND_STAMP, 0, "Dup"), DMA_OK);
  // The apply revived slot 0, so two records in use now share the key, and slot 1 keeps its old
  // text.
  EXPECT_EQ(stampFlags[0], DMA_RECORD_IN_USE);
  EXPECT_EQ(WideOf(stamps[0].text, 65), u"third");
  EXPECT_EQ(WideOf(stamps[1].text, 65), u"second");
}

// Delete looks for the first record that is in use and carries the key, and changes that one flag
// only. With two in use, slot 0 becomes deleted and slot 1 stays in use; a second delete would be
// needed for the other.
TEST_F(DmaRecords, DeleteTakesTheRecordInUseOfItsKey) {
  struct Case {
    const char* name;
    std::vector<BYTE> flags;  // of records that all carry the key
    LONG stampOrTextRc;       // kind 4 answers DMA_ERR_NO_MARGIN where these answer DMA_ERR_NO_RECORD
    std::vector<BYTE> after;
  } cases[] = {
      {"deleted then in use", {DMA_RECORD_DELETED, DMA_RECORD_IN_USE}, DMA_OK,
       {DMA_RECORD_DELETED, DMA_RECORD_DELETED}},
      {"deleted only", {DMA_RECORD_DELETED}, DMA_ERR_NO_RECORD, {DMA_RECORD_DELETED}},
      {"two in use", {DMA_RECORD_IN_USE, DMA_RECORD_IN_USE}, DMA_OK, {DMA_RECORD_DELETED, DMA_RECORD_IN_USE}},
      {"empty then in use", {DMA_RECORD_EMPTY, DMA_RECORD_IN_USE}, DMA_OK, {DMA_RECORD_EMPTY, DMA_RECORD_DELETED}},
      {"two deleted then in use", {DMA_RECORD_DELETED, DMA_RECORD_DELETED, DMA_RECORD_IN_USE}, DMA_OK,
       {DMA_RECORD_DELETED, DMA_RECORD_DELETED, DMA_RECORD_DELETED}},
  };
  // Runs the same table over the three kinds that are found by a key, because they must agree in
  // everything but the code for a missing record.
  for (const DWORD kind : {DMA_KIND_STAMP, DMA_KIND_TEXTSET, DMA_KIND_MARGIN}) {
    for (const Case& c : cases) {
      RecordList* list = ListOfKind(kind);
      std::vector<BYTE>& flags = FlagsOfKind(kind);
      // All three record types get the key whatever the kind is, which keeps the loop free of
      // branches; only the flags of the tested kind are set.
      for (std::size_t i = 0; i < c.flags.size(); ++i) {
        PutWide(stamps[i].name, u"Dup");
        PutWide(textSets[i].text071B, u"Dup");
        margins[i].paperCode = 297;
        flags[i] = c.flags[i];
      }
      // The count hides slots left over from a longer case before. The one-slot case, for example,
      // must not reach slot 1 of the case ahead of it.
      list->count = static_cast<DWORD>(c.flags.size());
      const char* key = kind == DMA_KIND_MARGIN ? "297" : "Dup";
      // Translates the expected code for margins only where the case expects a missing record;
      // DMA_OK stays as it is.
      const LONG want = c.stampOrTextRc == DMA_ERR_NO_RECORD && kind == DMA_KIND_MARGIN ? DMA_ERR_NO_MARGIN
                                                                                         : c.stampOrTextRc;
      EXPECT_EQ(DMA_DeleteData(&ctx, kind, key), want) << c.name << ", kind " << kind;
      // Compares just the slots the case describes, since flags behind them may stem from earlier
      // cases.
      EXPECT_EQ(std::vector<BYTE>(flags.begin(), flags.begin() + static_cast<std::ptrdiff_t>(c.after.size())),
                c.after)
          << c.name << ", kind " << kind;
    }
  }
}

TEST_F(DmaRecords, TextSetRoundTrip) {
  SetWideField(0x071C, u"line two");
  SetWideField(0x071D, u"a longer body of text");
  SetWideField(0x071F, u"last");
  ctx.textSets.count = 1;
  // The key argument becomes text071B of the record, while the other texts are taken from the
  // settings.
  ASSERT_EQ(DMA_ApplyData(&ctx, DMA_KIND_TEXTSET, 1, "Set A"), DMA_OK);
  EXPECT_EQ(WideOf(textSets[0].text071B, 41), u"Set A");
  EXPECT_EQ(WideOf(textSets[0].text071D, 209), u"a longer body of text");
  // Emptied so that the text read after the access must have come from the record.
  SetWideField(0x071D, u"");
  ASSERT_EQ(DMA_AccessibleData(&ctx, DMA_KIND_TEXTSET, "Set A"), DMA_OK);
  EXPECT_EQ(WideField(0x071D), u"a longer body of text");
  EXPECT_EQ(WideField(0x071B), u"Set A");
  // A key longer than its field is refused and the record kept.
  EXPECT_EQ(DMA_ApplyData(&ctx, DMA_KIND_TEXTSET, 1, std::string(41, 'k').c_str()), DMA_ERR_FAILED);
  // The refused key of 41 characters would need 42 with its NUL, one more than the 41 read here,
  // and the former key must not be half overwritten.
  EXPECT_EQ(WideOf(textSets[0].text071B, 41), u"Set A");
}

// A margin record has one fixed order, and the settings order S depends on the orientation.
// Storing under orientation 2 and applying under 1 shows that the conversion uses the orientation
// at the time of each call.
TEST_F(DmaRecords, MarginsFollowTheOrientation) {
  SetOrientation(2);
  SetMargins(30, 40, 10, 20);  // S = (c, d, a, b) with a..d = 10..40
  ctx.paperMargins.count = 1;
  // The key is read as a leading number, so "297x" gives paper code 297.
  ASSERT_EQ(DMA_ApplyData(&ctx, DMA_KIND_MARGIN, 1, "297x"), DMA_OK);
  EXPECT_EQ(margins[0].paperCode, 297);
  // Orientation 2 swaps the two halves: S = (30, 40, 10, 20) is stored as (10, 20, 30, 40).
  EXPECT_EQ(std::vector<LONG>(margins[0].margins, margins[0].margins + 4), (std::vector<LONG>{10, 20, 30, 40}));

  SetOrientation(1);
  ASSERT_EQ(DMA_AccessibleData(&ctx, DMA_KIND_MARGIN, "297"), DMA_OK);
  // Orientation 1 swaps the last two values instead.
  EXPECT_EQ(Margins(), (std::vector<LONG>{10, 20, 40, 30}));  // S = (a, b, d, c)

  SetOrientation(3);
  // The record exists, but orientation 3 has no conversion.
  EXPECT_EQ(DMA_AccessibleData(&ctx, DMA_KIND_MARGIN, "297"), DMA_ERR_FAILED);
  // An unknown paper code is reported as such even under orientation 3, so the search comes before
  // the orientation check.
  EXPECT_EQ(DMA_AccessibleData(&ctx, DMA_KIND_MARGIN, "298"), DMA_ERR_NO_MARGIN);
}

// The first argument is the direction, 1 from settings to record and 2 back; the second is the
// orientation. Each conversion is a plain swap that undoes itself, so going there and back must
// return 1, 2, 3, 4.
TEST_F(DmaRecords, MarginOrderConversionTable) {
  const LONG s[4] = {1, 2, 3, 4};
  LONG e[4], back[4];
  ASSERT_EQ(dma_OrientMarginRecord(1, 1, s, e), 0);
  EXPECT_EQ(std::vector<LONG>(e, e + 4), (std::vector<LONG>{1, 2, 4, 3}));
  ASSERT_EQ(dma_OrientMarginRecord(2, 1, e, back), 0);
  EXPECT_EQ(std::vector<LONG>(back, back + 4), (std::vector<LONG>{1, 2, 3, 4}));
  ASSERT_EQ(dma_OrientMarginRecord(1, 2, s, e), 0);
  EXPECT_EQ(std::vector<LONG>(e, e + 4), (std::vector<LONG>{3, 4, 1, 2}));
  ASSERT_EQ(dma_OrientMarginRecord(2, 2, e, back), 0);
  EXPECT_EQ(std::vector<LONG>(back, back + 4), (std::vector<LONG>{1, 2, 3, 4}));
  // An orientation outside the table gives -5 instead of an unconverted copy.
  EXPECT_EQ(dma_OrientMarginRecord(1, 0, s, e), -5);
}

// A key must start with a digit, and its number must lie in 1 to 65535, the nonzero range of a
// WORD. Anything after the digits is ignored, as in "12a".
TEST_F(DmaRecords, MarginKeysMustBePaperCodes) {
  ctx.paperMargins.count = 1;
  // A known code in a slot still flagged empty lets the loop see that a refused key touches
  // neither the record nor its flag.
  margins[0].paperCode = 9;
  // Zero, two numbers above 65535, a leading letter and no digits at all.
  const char* bad[] = {"0", "70000", "123456", "x12", ""};
  for (const char* key : bad) {
    EXPECT_EQ(DMA_ApplyData(&ctx, DMA_KIND_MARGIN, 1, key), DMA_ERR_FAILED) << key;
    EXPECT_EQ(margins[0].paperCode, 9) << key;
    EXPECT_EQ(marginFlags[0], DMA_RECORD_EMPTY) << key;
  }
  const std::pair<const char*, WORD> good[] = {{"1", 1}, {"65535", 65535}, {"12a", 12}};
  // The count stays 1, so each mode-1 apply overwrites slot 0 again.
  for (const auto& [key, code] : good) {
    ASSERT_EQ(DMA_ApplyData(&ctx, DMA_KIND_MARGIN, 1, key), DMA_OK) << key;
    EXPECT_EQ(margins[0].paperCode, code);
  }
}

// The lists start with count 0, so there is no last slot for mode 1 to fill. Each kind reports
// this with its own code for a missing record.
TEST_F(DmaRecords, ModeOneOnAnEmptyListIsNoRecord) {
  const std::pair<DWORD, LONG> cases[] = {{DMA_KIND_STAMP, DMA_ERR_NO_RECORD},
                                          {DMA_KIND_TEXTSET, DMA_ERR_NO_RECORD},
                                          {DMA_KIND_MARGIN, DMA_ERR_NO_MARGIN},
                                          {DMA_KIND_FAXADDRESS, DMA_ERR_NO_FAX_RECORD}};
  // The key "1" is also a valid paper code, so the margin kind fails because of the empty list and
  // not because of the key.
  for (const auto& [kind, expected] : cases) EXPECT_EQ(DMA_ApplyData(&ctx, kind, 1, "1"), expected) << kind;
}

// Fax entries have no key text. Mode 1 fills the last counted entry, here faxEntries[1] with count
// 2, and access and mode 0 take a one-based index.
TEST_F(DmaRecords, FaxEntriesByIndex) {
  Set(0x0702, kTypeWord, 2, 5);
  SetWideField(0x0703, u"+49 30 1234567");
  SetWideField(0x0715, u"ext");
  ctx.faxAddresses.count = 2;
  // Wipes the signature, seven characters and a NUL of two bytes each, to show below that the
  // apply writes it again.
  std::memset(fax.data(), 0, 16);
  // A mode-1 apply of a fax entry needs no key, so null is accepted here.
  ASSERT_EQ(DMA_ApplyData(&ctx, DMA_KIND_FAXADDRESS, 1, nullptr), DMA_OK);
  EXPECT_EQ(faxFlags[1], DMA_RECORD_IN_USE);
  EXPECT_EQ(faxEntries[1].setting0702, 5);
  EXPECT_EQ(WideOf(faxEntries[1].text0703, 129), u"+49 30 1234567");
  EXPECT_EQ(WideOf(faxEntries[1].text0715, 9), u"ext");
  EXPECT_EQ(std::memcmp(fax.data(), u"DFAX001", 16), 0);

  SetWideField(0x0703, u"");
  // The index travels in the pointer value itself and is not the address of a text; index(2) means
  // faxEntries[1].
  const auto index = [](UINT_PTR i) { return reinterpret_cast<LPCSTR>(i); };
  ASSERT_EQ(DMA_AccessibleData(&ctx, DMA_KIND_FAXADDRESS, index(2)), DMA_OK);
  EXPECT_EQ(WideField(0x0703), u"+49 30 1234567");
  // The indexes on either side of the valid range 1 to 2 are refused.
  EXPECT_EQ(DMA_AccessibleData(&ctx, DMA_KIND_FAXADDRESS, index(0)), DMA_ERR_NO_FAX_RECORD);
  EXPECT_EQ(DMA_AccessibleData(&ctx, DMA_KIND_FAXADDRESS, index(3)), DMA_ERR_NO_FAX_RECORD);
  EXPECT_EQ(DMA_AccessibleData(&ctx, DMA_KIND_FAXADDRESS, index(1)), DMA_ERR_NO_FAX_RECORD);  // empty
  // Unlike a deleted stamp, an entry that was never filled cannot be brought in use through mode
  // 0.
  EXPECT_EQ(DMA_ApplyData(&ctx, DMA_KIND_FAXADDRESS, 0, index(1)), DMA_ERR_NO_FAX_RECORD);
  SetWideField(0x0703, u"+1 555 0100");
  ASSERT_EQ(DMA_ApplyData(&ctx, DMA_KIND_FAXADDRESS, 0, index(2)), DMA_OK);
  EXPECT_EQ(WideOf(faxEntries[1].text0703, 129), u"+1 555 0100");
  // Deletion works by key, so the fax kind is no valid kind for it.
  EXPECT_EQ(DMA_DeleteData(&ctx, DMA_KIND_FAXADDRESS, "1"), DMA_ERR_BAD_KIND);

  // A text longer than the setting's field is refused when applied.
  PutWide(faxEntries[1].text0715, u"12345678");
  EXPECT_EQ(DMA_AccessibleData(&ctx, DMA_KIND_FAXADDRESS, index(2)), DMA_ERR_FAILED);
}

// Checks the arguments one at a time, with the others valid, so that each code has a single cause.
TEST_F(DmaRecords, KindModeAndListChecks) {
  EXPECT_EQ(DMA_AccessibleData(&ctx, 1, "a"), DMA_ERR_BAD_KIND);
  EXPECT_EQ(DMA_AccessibleData(&ctx, 6, "a"), DMA_ERR_BAD_KIND);
  EXPECT_EQ(DMA_ApplyData(&ctx, 7, 0, "a"), DMA_ERR_BAD_KIND);
  EXPECT_EQ(DMA_DeleteData(&ctx, 0, "a"), DMA_ERR_BAD_KIND);
  EXPECT_EQ(DMA_ApplyData(&ctx, DMA_KIND_STAMP, 2, "a"), DMA_ERR_BAD_MODE);
  EXPECT_EQ(DMA_AccessibleData(nullptr, DMA_KIND_STAMP, "a"), DMA_ERR_FAILED);
  ctx.stamps.count = 1;
  ctx.stamps.stride = 100;  // smaller than a stamp record
  EXPECT_EQ(DMA_ApplyData(&ctx, DMA_KIND_STAMP, 1, "a"), DMA_ERR_FAILED);
  // The stride is restored first, so that the missing flag array alone makes the next call fail.
  ctx.stamps.stride = sizeof(StampRecord);
  ctx.stamps.flags = nullptr;
  EXPECT_EQ(DMA_AccessibleData(&ctx, DMA_KIND_STAMP, "a"), DMA_ERR_FAILED);
}

// Names are returned as narrow text with the usual two calls: one with a null buffer for the size,
// one for the text. A margin's name is its paper code in decimal.
TEST_F(DmaRecords, NamesOfRecords) {
  PutWide(stamps[0].name, u"Draft");
  margins[0].paperCode = 297;
  PutWide(textSets[0].text071B, u"");
  struct Case {
    const void* record;
    DWORD kind;
    const char* name;
  };
  const Case cases[] = {{&stamps[0], DMA_KIND_STAMP, "Draft"},
                        {&margins[0], DMA_KIND_MARGIN, "297"},
                        {&textSets[0], DMA_KIND_TEXTSET, ""}};
  for (const Case& c : cases) {
    DWORD size = 0;
    EXPECT_EQ(DMA_GetNameFromInfo(c.record, c.kind, &size, nullptr), DMA_ERR_BUFFER);
    // The size counts the NUL, so even the empty name needs 1.
    EXPECT_EQ(size, std::strlen(c.name) + 1);
    char buf[64];
    size = sizeof(buf);
    ASSERT_EQ(DMA_GetNameFromInfo(c.record, c.kind, &size, buf), DMA_OK);
    EXPECT_STREQ(buf, c.name);
  }
  // A real buffer that is too small also reports the size needed, which is 6 for "Draft".
  DWORD size = 2;
  char buf[2];
  EXPECT_EQ(DMA_GetNameFromInfo(&stamps[0], DMA_KIND_STAMP, &size, buf), DMA_ERR_BUFFER);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(DMA_GetNameFromInfo(&faxEntries[0], DMA_KIND_FAXADDRESS, &size, buf), DMA_ERR_BAD_KIND);
  EXPECT_EQ(DMA_GetNameFromInfo(nullptr, DMA_KIND_STAMP, &size, buf), DMA_ERR_FAILED);
}

// The last argument chooses between setting the number (FALSE) and adding to it (TRUE). The number
// is kept both in setting 0x017C and in the fax header, and the two must stay equal.
TEST_F(DmaRecords, FaxAddressCount) {
  ASSERT_EQ(DMA_SetFaxAddressNum(&ctx, 2, FALSE), DMA_OK);
  EXPECT_EQ(Get(0x017C), 2u);
  EXPECT_EQ(FaxHeader()->count, 2);
  // 2 - 3 would give -1, so the call fails and both copies stay at 2.
  EXPECT_EQ(DMA_SetFaxAddressNum(&ctx, -3, TRUE), DMA_ERR_FAILED);
  EXPECT_EQ(Get(0x017C), 2u);
  EXPECT_EQ(FaxHeader()->count, 2);
  ASSERT_EQ(DMA_SetFaxAddressNum(&ctx, 1, TRUE), DMA_OK);
  WORD n = 0;
  ASSERT_EQ(DMA_GetFaxAddressNum(fax.data(), &n), DMA_OK);
  // The relative call added 1 to the 2 set before.
  EXPECT_EQ(n, 3);
  // The count is a WORD, so 70000 does not fit.
  EXPECT_EQ(DMA_SetFaxAddressNum(&ctx, 70000, FALSE), DMA_ERR_FAILED);
  EXPECT_EQ(DMA_SetFaxAddressNum(&ctx, -1, FALSE), DMA_ERR_FAILED);

  // Every character of the signature, its NUL included, counts.
  for (std::size_t i = 0; i < 8; ++i) {
    std::vector<BYTE> copy(fax.begin(), fax.begin() + sizeof(FaxAddressHeader));
    // Flips one bit in the low byte of character i. For letters this only changes the case, so the
    // comparison must be case-sensitive; for i = 7 it turns the NUL into a space.
    copy[i * 2] ^= 0x20;
    EXPECT_EQ(DMA_GetFaxAddressNum(copy.data(), &n), DMA_ERR_FAILED) << i;
  }
  EXPECT_EQ(DMA_GetFaxAddressNum(nullptr, &n), DMA_ERR_FAILED);
  ctx.faxHeader = nullptr;
  EXPECT_EQ(DMA_SetFaxAddressNum(&ctx, 1, FALSE), DMA_ERR_FAILED);
}

}  // namespace
