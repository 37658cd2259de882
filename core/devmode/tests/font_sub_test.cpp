// The font substitution table: built from the model's font records, looked
// up, edited, stored and read back; a stored table that does not end inside
// its size is refused.
#include <cstring>
#include <string>
#include <vector>

#include "blocks_fixture.h"
#include "tarndevmode/device_blocks.h"
#include "tarnstore/pd_blob.h"
#include "tarnplat/winspool.h"

namespace dmtest {
namespace {

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

// The sample's font records, as pairs of alternative name and record name.
const Pairs kSamplePairs = {
    {u"VS Sans", u"Venspar Sans"}, {u"Venspar Sans Regular", u"Venspar Sans"}, {u"VS Mono", u"Venspar Mono"}};

// Lays a table out the way the driver keeps it: face, NUL, name, NUL for each pair, then one more
// NUL. Without pairs the result is that single NUL. The length counts every NUL, which the size
// checks below rely on.
std::u16string Flat(const Pairs& pairs) {
  std::u16string t;
  for (const auto& [face, name] : pairs) t.append(face).append(1, 0).append(name).append(1, 0);
  return t.append(1, 0);  // the final empty text
}

// A table's pairs; the table is taken (freed).
Pairs Take(WCHAR* table) {
  // A null table is reported as a failure and gives no pairs, so callers can compare the result
  // directly. Tables come from GlobalAlloc memory and must not be used after this call.
  Pairs pairs;
  EXPECT_NE(table, nullptr);
  if (table == nullptr) return pairs;
  // An empty face ends the walk. Each step skips the text and its NUL, so the table must be
  // complete.
  for (const WCHAR* p = table; *p;) {
    std::u16string face(p);
    p += face.size() + 1;
    std::u16string name(p);
    p += name.size() + 1;
    pairs.emplace_back(face, name);
  }
  GlobalFree(table);
  return pairs;
}

class FontSubTable : public FullAccessTest {
 protected:
  // Writes the blob directly, past pd_WriteFontSubTable, so that damaged tables can be stored. The
  // byte count may be smaller than the text but must not exceed it.
  bool StoreRaw(const std::u16string& units, DWORD bytes) {
    return pd_WriteBlob(printer_, units.data(), bytes, tarnstore::kBlobFontSubTable) == 1;
  }
};

TEST_F(FontSubTable, BuiltFromTheModelsFontRecords) {
  EXPECT_EQ(Take(pd_BuildFontSubTable(model_)), kSamplePairs);
  EXPECT_EQ(pd_BuildFontSubTable(nullptr), nullptr);
}

TEST_F(FontSubTable, AFontRecordWithoutANameGivesNoTable) {
  std::string source = tarn::testing::SampleModelSource();
  const std::string named = "  name   \"Venspar Mono\"\n";
  const std::size_t at = source.find(named);
  ASSERT_NE(at, std::string::npos);
  source.erase(at, named.size());
  UseModel(source);
  // One record without a name voids the whole table; the pairs of the other records are not
  // returned on their own.
  EXPECT_EQ(pd_BuildFontSubTable(model_), nullptr);
}

TEST_F(FontSubTable, FindIsExactAndTakesTheFirstPair) {
  const std::u16string t = Flat({{u"Arial", u"Sans A"}, {u"Times", u"Serif"}, {u"Arial", u"Sans B"}});
  struct Case {
    const char16_t* face;
    const char16_t* expected;  // null: not found
  };
  // The lookup compares faces only, so "Serif", which occurs just as a replacement name, is not
  // found. The empty face is not found either, although the table ends with an empty text.
  for (const Case& c : {Case{u"Arial", u"Sans A"}, Case{u"Times", u"Serif"}, Case{u"arial", nullptr},
                        Case{u"Arial ", nullptr}, Case{u"", nullptr}, Case{u"Serif", nullptr}}) {
    SCOPED_TRACE(Narrow(c.face));
    const WCHAR* found = pd_FindFontSubEntry(t.c_str(), c.face);
    if (c.expected == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(std::u16string(found), c.expected);
    }
  }
  EXPECT_EQ(pd_FindFontSubEntry(Flat({}).c_str(), u"Arial"), nullptr);
}

TEST_F(FontSubTable, ReplaceAddRemoveAndCopy) {
  const Pairs start = {{u"Arial", u"Sans"}, {u"Times", u"Serif"}};
  const std::u16string t = Flat(start);
  struct Case {
    const char* what;
    const char16_t* face;
    const char16_t* newName;
    Pairs expected;
  };
  const Case cases[] = {
      {"replaced", u"Arial", u"Mono", {{u"Arial", u"Mono"}, {u"Times", u"Serif"}}},
      {"removed", u"Arial", nullptr, {{u"Times", u"Serif"}}},
      {"added last", u"Courier", u"Mono", {{u"Arial", u"Sans"}, {u"Times", u"Serif"}, {u"Courier", u"Mono"}}},
      {"absent face, no new name: an unchanged copy", u"Courier", nullptr, start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The result is a new table owned by the caller, even when nothing changed, and the input
    // stays as it is. A null new name means remove; a face that is not in the table is added at
    // the end.
    WCHAR* out = pd_ReplaceFontSubEntry(t.c_str(), c.face, c.newName);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out, t.c_str());
    EXPECT_EQ(Take(out), c.expected);
  }
  // A pair takes at most 76 characters with its two NULs.
  const std::u16string face(40, u'F'), fits(34, u'N'), tooLong(35, u'N');
  // 40 and 34 characters with two NULs make exactly 76. One more character in the name gives 77,
  // and the call returns null instead of a cut name.
  EXPECT_EQ(Take(pd_ReplaceFontSubEntry(t.c_str(), face.c_str(), fits.c_str())).back(), std::make_pair(face, fits));
  EXPECT_EQ(pd_ReplaceFontSubEntry(t.c_str(), face.c_str(), tooLong.c_str()), nullptr);
  EXPECT_EQ(pd_ReplaceFontSubEntry(t.c_str(), nullptr, u"x"), nullptr);
  EXPECT_EQ(pd_ReplaceFontSubEntry(nullptr, u"Arial", u"x"), nullptr);
}

TEST_F(FontSubTable, StoredTableRoundTrip) {
  EXPECT_EQ(pd_ReadFontSubTable(printer_), nullptr);
  const std::u16string t = Flat({{u"Arial", u"Sans"}});
  ASSERT_EQ(pd_WriteFontSubTable(printer_, t.c_str()), 1);
  DWORD size = 0;
  // With a null buffer pd_ReadBlob only reports the stored size.
  ASSERT_EQ(pd_ReadBlob(printer_, tarnstore::kBlobFontSubTable, nullptr, &size), 1);
  // Arial and Sans with their NULs take 11 code units and the final NUL one more, so the size is
  // 24 bytes.
  EXPECT_EQ(size, t.size() * 2);  // up to and including the final empty text
  EXPECT_EQ(Take(pd_ReadFontSubTable(printer_)), (Pairs{{u"Arial", u"Sans"}}));
  EXPECT_EQ(Take(pd_GetFontSubTable(printer_)), (Pairs{{u"Arial", u"Sans"}}));
  EXPECT_EQ(pd_WriteFontSubTable(printer_, nullptr), 0);
}

TEST_F(FontSubTable, AStoredTableMustEndInsideItsSize) {
  // Units 0 to 5 are the face and its NUL, 6 to 10 the name and its NUL, and 11 the final NUL. So
  // 4 bytes end in "Ar", 12 bytes end right after the face, 16 bytes end in "Sa", and 22 bytes
  // lack only the last NUL.
  const std::u16string whole = Flat({{u"Arial", u"Sans"}});  // 12 code units
  struct Case {
    const char* what;
    std::u16string units;
    DWORD bytes;
    bool table;
  };
  const Case cases[] = {
      {"whole", whole, static_cast<DWORD>(whole.size() * 2), true},
      {"only the final empty text", std::u16string(1, 0), 2, true},
      {"without the final empty text", whole, static_cast<DWORD>(whole.size() * 2 - 2), false},
      {"cut inside the replacement", whole, 16, false},
      {"cut after the face", whole, 12, false},
      {"cut inside the face", whole, 4, false},
      {"odd byte count", whole, static_cast<DWORD>(whole.size() * 2 - 1), false},
      {"no NUL at all", std::u16string(20, u'A'), 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(StoreRaw(c.units, c.bytes));
    // The data is stored as it is and judged on reading: a table is returned only if its final
    // empty text lies within the stored size.
    WCHAR* read = pd_ReadFontSubTable(printer_);
    EXPECT_EQ(read != nullptr, c.table);
    GlobalFree(read);
    // A refused table is replaced by the model's.
    WCHAR* got = pd_GetFontSubTable(printer_);
    if (c.table) GlobalFree(got);
    else EXPECT_EQ(Take(got), kSamplePairs);
  }
}

TEST_F(FontSubTable, EnsureStoresTheModelsTableOnce) {
  EXPECT_EQ(Take(pd_GetFontSubTable(printer_)), kSamplePairs);  // nothing stored: the model's
  // pd_GetFontSubTable gives the model's table as a fallback without storing it. Only
  // pd_EnsureFontSubTable below writes it.
  EXPECT_EQ(pd_ReadFontSubTable(printer_), nullptr);
  ASSERT_EQ(pd_EnsureFontSubTable(printer_, model_), 1);
  EXPECT_EQ(Take(pd_ReadFontSubTable(printer_)), kSamplePairs);
  // A stored table stays as it is.
  const std::u16string mine = Flat({{u"Arial", u"Sans"}});
  ASSERT_EQ(pd_WriteFontSubTable(printer_, mine.c_str()), 1);
  ASSERT_EQ(pd_EnsureFontSubTable(printer_, model_), 1);
  EXPECT_EQ(Take(pd_ReadFontSubTable(printer_)), (Pairs{{u"Arial", u"Sans"}}));
  // A damaged one is replaced.
  ASSERT_TRUE(StoreRaw(std::u16string(8, u'A'), 16));
  ASSERT_EQ(pd_EnsureFontSubTable(printer_, model_), 1);
  EXPECT_EQ(Take(pd_ReadFontSubTable(printer_)), kSamplePairs);
  EXPECT_EQ(pd_EnsureFontSubTable(printer_, nullptr), 1);  // stored: no model needed
  // Without a printer there is no stored table and no model to fall back on, so the result is
  // null.
  EXPECT_EQ(pd_GetFontSubTable(nullptr), nullptr);
}

// The driver hands in the model it already holds: the answer is the one the
// printer's own model gives, and a stored table still comes first.
TEST_F(FontSubTable, TheModelTheCallerHoldsGivesThePrintersTable) {
  EXPECT_EQ(Take(pd_GetFontSubTable(printer_, model_)), Take(pd_GetFontSubTable(printer_)));
  EXPECT_EQ(Take(pd_GetFontSubTable(printer_, model_)), kSamplePairs);
  const std::u16string mine = Flat({{u"Arial", u"Sans"}});
  ASSERT_EQ(pd_WriteFontSubTable(printer_, mine.c_str()), 1);
  EXPECT_EQ(Take(pd_GetFontSubTable(printer_, model_)), (Pairs{{u"Arial", u"Sans"}}));
  // Holding a model does not make up for a missing printer: the handle is required even when the
  // model could supply the table.
  EXPECT_EQ(pd_GetFontSubTable(nullptr, model_), nullptr);
}

}  // namespace
}  // namespace dmtest
