// The stamp store: seeding, template copy, limits, the name checks, reading,
// listing, comparing, deleting and values that are not stamps.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "store_fixture.h"
#include "tarnstore/pd_user.h"
#include "tarnstore/stamps.h"

using namespace storetest;
using namespace tarnstore;

namespace {

// The order matters: the listing test compares the whole list with this array, position by
// position.
const char16_t* const kBuiltinNames[] = {u"Confidential", u"Draft", u"Copy", u"Urgent", u"Internal", u"Final"};
const char16_t* const kTemplateKey = u"SOFTWARE\\Venspar\\Printers\\TQ820d\\Stamps";

// Clears the whole definition before filling it, because tests store it as raw bytes and unset
// fields must be zero. lstrcpynW cuts a long string to fit and always ends it. The bitmap path
// stays unset, which is what marks a text stamp.
StampDefinition TextStamp(const char16_t* name, const char16_t* text) {
  StampDefinition d;
  std::memset(&d, 0, sizeof d);
  lstrcpynW(d.record.name, name, kStampNameChars);
  lstrcpynW(d.record.text, text, kStampTextChars);
  d.record.font.lfHeight = -40;
  d.record.font.lfWeight = 400;
  lstrcpynW(d.record.font.lfFaceName, u"Arial", 32);
  return d;
}

// Starts from a text stamp and sets the picture path. The name checks tell the two kinds apart by
// that path, not by the text.
StampDefinition BitmapStamp(const char16_t* name) {
  StampDefinition d = TextStamp(name, u"");
  lstrcpynW(d.bitmapPath, u"C:\\logo.bmp", 261);
  return d;
}

// Walks a list of NUL-ended names closed by one more NUL. For Copy and Final it reads at offsets 0
// and 5 and stops at 11. An empty name would end the walk early.
std::vector<std::u16string> Names(const WCHAR* list) {
  std::vector<std::u16string> names;
  for (const WCHAR* p = list; *p; p += std::char_traits<char16_t>::length(p) + 1) names.emplace_back(p);
  return names;
}

class Stamps : public StoreTest {
 protected:
  // Opens the current user's stamp key, which the caller must close. EXPECT is used because ASSERT
  // cannot return from a function that yields a value, so callers check for null themselves.
  HKEY UserStore() {
    HKEY key = nullptr;
    EXPECT_EQ(stm_OpenStore(&key, printer_, Model()), kStmDone);
    return key;
  }
  int Count() {
    // Starts at -1, so a call that leaves the count unset cannot be mistaken for an empty store.
    int n = -1;
    EXPECT_EQ(stm_CountStamps(printer_, &n, Model()), kStmDone);
    return n;
  }
};

TEST_F(Stamps, ASeededStoreHoldsTheSixBuiltinsAnd26MoreFit) {
  // No stamp has been saved yet, so the six counted here come from seeding.
  EXPECT_EQ(Count(), 6);
  std::vector<WCHAR> list(400);
  // The capacity is passed in bytes, not characters: 400 characters are 800 bytes.
  DWORD bytes = static_cast<DWORD>(list.size() * sizeof(WCHAR));
  int count = 0;
  ASSERT_EQ(stm_ListStampNames(printer_, list.data(), &count, &bytes, Model()), kStmDone);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(Names(list.data()), std::vector<std::u16string>(std::begin(kBuiltinNames), std::end(kBuiltinNames)));

  // "Stamp Version" is its four characters without a terminator.
  HKEY others = nullptr;
  WCHAR path[kKeyPathCapacity];
  ASSERT_EQ(pd_GetStampKeyPath(printer_, Model(), path, kKeyPathCapacity, 1), 1);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &others), ERROR_SUCCESS);
  BYTE version[16] = {};
  DWORD type = 0, size = sizeof version;
  ASSERT_EQ(RegQueryValueExW(others, u"Stamp Version", nullptr, &type, version, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // Four characters of two bytes each; a stored terminator would make it 10.
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(std::memcmp(version, u"0.01", 8), 0);
  RegCloseKey(others);

  // Fills the store to its limit: 6 built-ins and 26 new stamps make 32.
  for (int i = 0; i < 26; ++i) {
    const std::u16string name = u"Stamp " + tarn_FromUtf8(std::to_string(i));
    const StampDefinition d = TextStamp(name.c_str(), u"TEXT");
    ASSERT_EQ(stm_SaveStamp(printer_, &d, Model()), kStmDone) << i;
  }
  EXPECT_EQ(Count(), 32);
  const StampDefinition extra = TextStamp(u"The 33rd", u"TEXT");
  EXPECT_EQ(stm_SaveStamp(printer_, &extra, Model()), kStmStoreFull);
  // A full store also fails the name check for a new stamp, although the name itself is free, so
  // the limit shows before anything is saved.
  EXPECT_EQ(stm_CheckStampName(printer_, u"The 33rd", Model(), kStampCheckNew), kStmStoreFull);
  // Saving under a name that is already stored replaces that stamp and takes no new place, so it
  // works in a full store and the count stays at 32.
  const StampDefinition replaced = TextStamp(u"Stamp 3", u"NEW TEXT");
  EXPECT_EQ(stm_SaveStamp(printer_, &replaced, Model()), kStmDone);
  EXPECT_EQ(Count(), 32);
  StampDefinition back;
  ASSERT_EQ(stm_ReadStamp(printer_, u"Stamp 3", &back, false, Model()), kStmDone);
  EXPECT_EQ(std::u16string(back.record.text), u"NEW TEXT");
}

TEST_F(Stamps, TheModelsTemplateIsCopiedOnFirstUse) {
  // The template must exist before any user touches the stamps, because a user's store is filled
  // from it once, when it is first used.
  HKEY templ = nullptr, sub = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTemplateKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &templ, nullptr),
            ERROR_SUCCESS);
  for (const char16_t* name : {u"House Logo", u"Approved"}) {
    const StampDefinition d = TextStamp(name, u"SITE");
    // A template value is a complete StampDefinition in binary form, stored under the name of the
    // stamp.
    ASSERT_EQ(RegSetValueExW(templ, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&d), sizeof d), ERROR_SUCCESS);
  }
  ASSERT_EQ(RegCreateKeyExW(templ, u"Others", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(sub, u"Stamp Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"0.01"), 8),
            ERROR_SUCCESS);
  RegCloseKey(sub);

  // Each user gets a separate copy on first use. The count is 2 and not 8, so the template takes
  // the place of the six built-ins and is not added to them.
  for (const char16_t* user : {u"ann", u"bob"}) {
    AsUser as(user);
    EXPECT_EQ(Count(), 2) << tarn_ToUtf8(user);
    EXPECT_EQ(stm_UserStampExists(printer_, u"House Logo", Model()), kStmDone);
    // A built-in name is recognised as such even though this user's store, copied from the
    // template, does not hold that stamp.
    EXPECT_EQ(stm_UserStampExists(printer_, u"Confidential", Model()), kStmBuiltinName);
    WCHAR path[kKeyPathCapacity];
    ASSERT_EQ(pd_GetStampKeyPath(printer_, Model(), path, kKeyPathCapacity, 1), 1);
    HKEY others = nullptr;
    // The key under the user's own hive can be opened, so the copy also set up the subkey and not
    // just the stamp values.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &others), ERROR_SUCCESS);
    RegCloseKey(others);
  }
  // A store that exists is not seeded again.
  AsUser ann(u"ann");
  // Removing a template stamp after the copy must not affect ann, who keeps both of hers and adds
  // one: 2 + 1 = 3. A second seeding or a live view of the template would give another count.
  ASSERT_EQ(RegDeleteValueW(templ, u"Approved"), ERROR_SUCCESS);
  const StampDefinition mine = TextStamp(u"Mine", u"MINE");
  ASSERT_EQ(stm_SaveStamp(printer_, &mine, Model()), kStmDone);
  EXPECT_EQ(Count(), 3);
  RegCloseKey(templ);
  WCHAR* path = nullptr;
  // The path is allocated for the caller, who releases it with GlobalFree. Selector 1 gives the
  // subkey below the template key.
  ASSERT_EQ(stm_GetTemplateKeyPath(1, Model(), &path), kStmDone);
  EXPECT_EQ(std::u16string(path), std::u16string(kTemplateKey) + u"\\Others");
  GlobalFree(path);
  EXPECT_EQ(stm_GetTemplateKeyPath(2, Model(), &path), kStmNotFound);
}

// The answer depends on the kind asked for and the kind already stored. A new stamp clashes with
// any used name. Text and bitmap checks give a code of their own when the stored stamp is of the
// same kind, and the general kStmNameInUse when it is of the other. Built-ins count as text but
// have their own code.
TEST_F(Stamps, NameChecks) {
  const StampDefinition text = TextStamp(u"Logo Text", u"LOGO");
  const StampDefinition bitmap = BitmapStamp(u"Logo Pic");
  // A text stamp stored with an empty text (as the editor once let one
  // be) is a text stamp still: it has no picture file.
  const StampDefinition blank = TextStamp(u"Blank Text", u"");
  ASSERT_EQ(stm_SaveStamp(printer_, &text, Model()), kStmDone);
  ASSERT_EQ(stm_SaveStamp(printer_, &bitmap, Model()), kStmDone);
  ASSERT_EQ(stm_SaveStamp(printer_, &blank, Model()), kStmDone);
  // Several names differ from the stored ones only in case and must still clash: "LOGO PIC" finds
  // "Logo Pic". A null name is accepted and gives kStmDone.
  const struct {
    const char16_t* name;
    int kind;
    int result;
  } cases[] = {
      {u"Confidential", kStampCheckNew, kStmNameInUse},
      {u"confidential", kStampCheckText, kStmBuiltinTextName},
      {u"Confidential", kStampCheckBitmap, kStmNameInUse},
      {u"logo pic", kStampCheckNew, kStmNameInUse},
      {u"Logo Pic", kStampCheckText, kStmNameInUse},
      {u"LOGO PIC", kStampCheckBitmap, kStmBitmapNameInUse},
      {u"logo text", kStampCheckNew, kStmNameInUse},
      {u"LOGO TEXT", kStampCheckText, kStmTextStampNameInUse},
      {u"Logo Text", kStampCheckBitmap, kStmNameInUse},
      {u"Blank Text", kStampCheckBitmap, kStmNameInUse},
      {u"Blank Text", kStampCheckText, kStmTextStampNameInUse},
      {u"Fresh", kStampCheckNew, kStmDone},
      {u"Fresh", kStampCheckText, kStmDone},
      {nullptr, kStampCheckNew, kStmDone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(stm_CheckStampName(printer_, c.name, Model(), c.kind), c.result)
        << (c.name ? tarn_ToUtf8(c.name) : "(null)") << " kind " << c.kind;
  // Outside the name check, names compare with their case.
  EXPECT_EQ(stm_UserStampExists(printer_, u"logo text", Model()), kStmNotFound);
}

TEST_F(Stamps, ReadingStampsAndBuiltins) {
  StampDefinition d;
  // A null name asks for the default definition, which serves as the starting point for a new
  // stamp.
  ASSERT_EQ(stm_ReadStamp(printer_, nullptr, &d, false, Model()), kStmDone);
  EXPECT_EQ(std::u16string(d.record.name), u"New Stamp");
  EXPECT_EQ(d.record.font.lfWeight, 700);
  ASSERT_EQ(stm_ReadStamp(printer_, u"Draft", &d, false, Model()), kStmDone);
  EXPECT_EQ(std::u16string(d.record.text), u"DRAFT");
  EXPECT_EQ(d.record.setting012D, 0x33FFu);
  EXPECT_EQ(d.record.bit0507, 0u);
  EXPECT_EQ(d.record.setting012E, 1);
  EXPECT_EQ(d.record.setting012F, 0x0301);
  EXPECT_EQ(d.record.font.lfHeight, -56);
  // lfEscapement counts tenths of a degree, so 450 is a slant of 45 degrees.
  EXPECT_EQ(d.record.font.lfEscapement, 450);
  EXPECT_EQ(d.record.font.lfCharSet, 1);
  EXPECT_EQ(d.record.font.lfQuality, 2);
  EXPECT_EQ(std::u16string(d.record.font.lfFaceName), u"Arial");
  EXPECT_EQ(d.setting0740, 1000);
  EXPECT_EQ(d.bitmapPath[0], 0);
  // The flag decides what an unknown name gives: without it the read fails, with it the default
  // definition is returned and the call succeeds.
  EXPECT_EQ(stm_ReadStamp(printer_, u"Nowhere", &d, false, Model()), kStmNotFound);
  ASSERT_EQ(stm_ReadStamp(printer_, u"Nowhere", &d, true, Model()), kStmDone);
  EXPECT_EQ(std::u16string(d.record.name), u"New Stamp");
  // The flag is a fallback only: a name that exists is still read as itself.
  ASSERT_EQ(stm_ReadStamp(printer_, u"Final", &d, true, Model()), kStmDone);
  EXPECT_EQ(std::u16string(d.record.name), u"Final");
  EXPECT_EQ(std::u16string(d.record.font.lfFaceName), u"Times New Roman");
}

TEST_F(Stamps, WithoutAStoreOnlyTheBuiltinsAreServed) {
  // A user without rights has no per-user key: no store can be opened.
  HANDLE user = OpenLockedPrinter();
  ASSERT_NE(user, nullptr);
  StampDefinition d;
  // The default and the built-in definitions need no store, so both reads succeed without one.
  ASSERT_EQ(stm_ReadStamp(user, nullptr, &d, false, Model()), kStmDone);
  EXPECT_EQ(std::u16string(d.record.name), u"New Stamp");
  ASSERT_EQ(stm_ReadStamp(user, u"Urgent", &d, false, Model()), kStmDone);
  EXPECT_EQ(std::u16string(d.record.text), u"URGENT");
  // With no store to search, the answer is kStmNoStore rather than kStmNotFound, so a caller can
  // tell a missing stamp from a missing store.
  EXPECT_EQ(stm_ReadStamp(user, u"Mine", &d, false, Model()), kStmNoStore);
  int count = 0;
  // Counting has no such distinction: a store that cannot be opened and a null count pointer both
  // give kStmNotFound.
  EXPECT_EQ(stm_CountStamps(user, &count, Model()), kStmNotFound);
  EXPECT_EQ(stm_CountStamps(printer_, nullptr, Model()), kStmNotFound);
  std::vector<WCHAR> list(200);
  DWORD bytes = static_cast<DWORD>(list.size() * sizeof(WCHAR));
  // Listing falls back to the built-in names and reports success, so its count of 6 does not prove
  // that a store exists, whereas counting fails for the same handle.
  ASSERT_EQ(stm_ListStampNames(user, list.data(), &count, &bytes, Model()), kStmDone);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(Names(list.data()).front(), u"Confidential");
  EXPECT_EQ(stm_CheckStampName(user, u"Mine", Model(), kStampCheckNew), kStmNoStore);
}

TEST_F(Stamps, ListingNeedsRoomForEveryName) {
  // "Confidential Draft Copy Urgent Internal Final": 12+5+4+6+8+5 characters,
  // each with its NUL, and the closing NUL.
  const DWORD needed = (40 + 6 + 1) * sizeof(WCHAR);
  DWORD bytes = 0;
  // Without a list the call is a size query: it reports 47 characters, 94 bytes.
  EXPECT_EQ(stm_ListBuiltinNames(nullptr, nullptr, &bytes), kStmDone);
  EXPECT_EQ(bytes, needed);
  // Every element starts as 0x7777, so a write into the last one, which lies outside the size
  // given below, would show.
  std::vector<WCHAR> list(needed / 2, 0x7777);
  int count = 0;
  // Two bytes less is one character less, so there is room for all the names but not for the
  // closing NUL. That must already count as too small.
  bytes = needed - 2;
  EXPECT_EQ(stm_ListStampNames(printer_, list.data(), &count, &bytes, Model()), kStmBufferTooSmall);
  // On failure the size is replaced by the one needed, so a caller can allocate that much and call
  // again.
  EXPECT_EQ(bytes, needed);
  EXPECT_EQ(list.back(), 0x7777);  // nothing beyond the given size
  bytes = needed;
  EXPECT_EQ(stm_ListStampNames(printer_, list.data(), &count, &bytes, Model()), kStmDone);
  EXPECT_EQ(Names(list.data()).back(), u"Final");
  // The size is required: without a pointer to it the call fails even though the list itself is
  // large enough.
  EXPECT_EQ(stm_ListStampNames(printer_, list.data(), &count, nullptr, Model()), kStmNotFound);
}

TEST_F(Stamps, CompareAndDelete) {
  StampDefinition d = TextStamp(u"Memo", u"MEMO");
  // Comparing before the first save gives kStmNotStored, which is distinct from the kStmDiffers of
  // a stored stamp with other contents.
  EXPECT_EQ(stm_CompareWithStored(printer_, &d, Model()), kStmNotStored);
  ASSERT_EQ(stm_SaveStamp(printer_, &d, Model()), kStmDone);
  EXPECT_EQ(stm_CompareWithStored(printer_, &d, Model()), kStmDone);
  StampDefinition other = d;
  other.record.font.lfQuality = 5;  // not compared
  other.setting0740 = 7;            // nor these
  lstrcpynW(other.bitmapPath, u"C:\\x.bmp", 261);
  EXPECT_EQ(stm_CompareWithStored(printer_, &other, Model()), kStmDone);
  // The slant is part of the comparison, so this change is noticed while the three above were not.
  other.record.font.lfEscapement = 900;
  EXPECT_EQ(stm_CompareWithStored(printer_, &other, Model()), kStmDiffers);
  // Starts again from the saved definition, so the single bit set next is the only difference.
  other = d;
  other.record.bit0508 = 1;
  EXPECT_EQ(stm_CompareWithStored(printer_, &other, Model()), kStmDiffers);
  // A built-in is protected by its name: it is refused although the seeded store holds it.
  EXPECT_EQ(stm_DeleteStamp(printer_, u"Copy", Model()), kStmBuiltinName);
  EXPECT_EQ(stm_DeleteStamp(printer_, u"Memo", Model()), kStmDone);
  // Deleting a second time reports that the stamp is missing, so the first call really removed it.
  EXPECT_EQ(stm_DeleteStamp(printer_, u"Memo", Model()), kStmNotFound);
  EXPECT_EQ(stm_UserStampExists(printer_, u"Memo", Model()), kStmNotFound);
}

TEST_F(Stamps, ValuesThatAreNotStamps) {
  // Opening the store also seeds it, so the six built-ins are there before the odd values are
  // added.
  HKEY store = UserStore();
  ASSERT_NE(store, nullptr);
  const auto shortValue = Pattern(100), longValue = Pattern(900);
  // These values go straight into the registry, because stm_SaveStamp takes a whole definition and
  // could not store them in this shape.
  ASSERT_EQ(RegSetValueExW(store, u"Short", 0, REG_BINARY, shortValue.data(), 100), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(store, u"Long", 0, REG_BINARY, longValue.data(), 900), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(store, u"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"x"), 4), ERROR_SUCCESS);
  // A definition whose name fills its field without a terminator.
  StampDefinition full = TextStamp(u"", u"FULL");
  // Fills the whole name field, leaving no room for a terminator.
  for (int i = 0; i < kStampNameChars; ++i) full.record.name[i] = u'N';
  ASSERT_EQ(RegSetValueExW(store, u"Full", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&full), sizeof full),
            ERROR_SUCCESS);
  RegCloseKey(store);
  // The six built-ins and "Full" are counted; the values of the wrong size or type are passed
  // over, not reported as errors.
  EXPECT_EQ(Count(), 7);
  StampDefinition d;
  EXPECT_EQ(stm_ReadStamp(printer_, u"Short", &d, false, Model()), kStmNotFound);
  EXPECT_EQ(stm_ReadStamp(printer_, u"Long", &d, false, Model()), kStmNotFound);
  // Its name is read within its field, as it is listed.
  const std::u16string name32(32, u'N'), name33(33, u'N');
  // The stored field holds 33 characters, but the last place goes to the terminator on reading.
  // The stamp is therefore known by 32 characters, and the full 33 match nothing.
  EXPECT_EQ(stm_ReadStamp(printer_, name33.c_str(), &d, false, Model()), kStmNotFound);
  ASSERT_EQ(stm_ReadStamp(printer_, name32.c_str(), &d, false, Model()), kStmDone);
  EXPECT_EQ(std::u16string(d.record.name), name32);
  std::vector<WCHAR> list(600);
  DWORD bytes = static_cast<DWORD>(list.size() * sizeof(WCHAR));
  int count = 0;
  ASSERT_EQ(stm_ListStampNames(printer_, list.data(), &count, &bytes, Model()), kStmDone);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(Names(list.data()).back(), name32);  // listed within its field
}

// Every text of a stored stamp comes back ended inside its field, however
// the stored bytes fill it: nothing reads past the definition.
TEST_F(Stamps, StoredTextsAreEndedInsideTheirFields) {
  HKEY store = UserStore();
  ASSERT_NE(store, nullptr);
  // This definition is filled to the end in all four text fields, so none of them has a terminator
  // in the stored bytes.
  StampDefinition filled = TextStamp(u"", u"");
  std::fill(std::begin(filled.record.name), std::end(filled.record.name), u'N');
  std::fill(std::begin(filled.record.text), std::end(filled.record.text), u'T');
  std::fill(std::begin(filled.record.font.lfFaceName), std::end(filled.record.font.lfFaceName), u'F');
  std::fill(std::begin(filled.bitmapPath), std::end(filled.bitmapPath), u'P');
  ASSERT_EQ(RegSetValueExW(store, u"Filled", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&filled), sizeof filled),
            ERROR_SUCCESS);
  RegCloseKey(store);
  StampDefinition d;
  // Fills the target with a nonzero pattern, so a terminator found later must have been written by
  // the read and cannot be left over from cleared memory.
  std::memset(&d, 0x55, sizeof d);
  // The lookup uses the shortened name too: the last character of the field gives way to the
  // terminator.
  const std::u16string name(kStampNameChars - 1, u'N');
  ASSERT_EQ(stm_ReadStamp(printer_, name.c_str(), &d, false, Model()), kStmDone);
  EXPECT_EQ(std::u16string(d.record.name), name);
  // Each text keeps all its characters but the last, which shows that it is cut at the very end of
  // its field and no earlier.
  EXPECT_EQ(std::u16string(d.record.text), std::u16string(kStampTextChars - 1, u'T'));
  EXPECT_EQ(std::u16string(d.record.font.lfFaceName), std::u16string(LF_FACESIZE - 1, u'F'));
  EXPECT_EQ(std::u16string(d.bitmapPath), std::u16string(std::size(d.bitmapPath) - 1, u'P'));
}

// Does without the fixture because these calls take neither a printer nor a model. A driver
// installed with its resource file and without a printer is enough.
TEST(StampFonts, RowsAndTheDefaultFont) {
  tarn::testing::TempRoot root;
  tarn::testing::SampleDriver driver{root, {.resourceFile = true, .installPrinter = false}};
  ASSERT_EQ(driver.Install(), "");
  LOGFONTW font;
  ASSERT_EQ(stm_LoadDefaultFontSpec(&font), 1);
  EXPECT_EQ(font.lfHeight, -48);
  EXPECT_EQ(font.lfWeight, 400);
  EXPECT_EQ(font.lfEscapement, 0);
  EXPECT_EQ(std::u16string(font.lfFaceName), u"Arial");
  // Takes a working row and replaces just the two ids, so the results below come from the missing
  // resources and not from the rest of the row.
  StampFontRow missing = BuiltinStampRow(1).font;
  missing.faceId = 65000;
  missing.heightId = 65001;
  // Missing resources do not fail the load: it returns 1 with the face "Undefined" and height 0,
  // so the return value alone does not show that the font is usable.
  ASSERT_EQ(stm_LoadFontSpec(&font, missing), 1);
  EXPECT_EQ(std::u16string(font.lfFaceName), u"Undefined");
  EXPECT_EQ(font.lfHeight, 0);
  EXPECT_TRUE(stm_IsBuiltinName(u"Internal"));
  // This test compares with case, unlike stm_CheckStampName. The default definition's name "New
  // Stamp" does not count as built in.
  EXPECT_FALSE(stm_IsBuiltinName(u"internal"));
  EXPECT_FALSE(stm_IsBuiltinName(u"New Stamp"));
  StampDefinition d;
  // There are six built-ins, so 7 is beyond the last and is refused.
  EXPECT_EQ(stm_LoadBuiltinStamp(&d, 7), 0);
}

}  // namespace
