// The model file reader against the compiled sample model.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "model_fixture.h"
#include "tarnmodel/ddd_file.h"
#include "tarnplat/byte_order.h"

using namespace modeltest;
using namespace tarnmodel;

namespace {

// Name of a record read straight from the file (the read must succeed).
std::string ReadName(OpenModel& m, int kind, WORD id, WORD subIndex = 0) {
  // Starts as null so that a failed read that leaves it alone gives an empty name; the EXPECT
  // below does not stop the test.
  WCHAR* s = nullptr;
  EXPECT_EQ(ddd_ReadRecordName(&m.primary, &m.shared, kind, id, subIndex, &s), kDddOk) << kind << "/" << id;
  std::string name = ToUtf8(s);
  ddd_FreeBuffer(s);
  return name;
}

// The three numbers are compared only for valid rows; the zeros of the other rows play no part.
struct VersionCase {
  const char* text;
  bool valid;
  WORD major, minor, build;
};

TEST(DddVersion, ParsesVersionTexts) {
  // The rows fix the limits from both sides: 255 passes for major and minor and 256 fails, 65535
  // passes for the build and 65536 fails. Separators other than dots are accepted and letters
  // after the build are ignored, but a missing colon or a missing number fails.
  const VersionCase cases[] = {
      {"x:1.2.3", true, 1, 2, 3},
      {"VTQ820:2.14.1042", true, 2, 14, 1042},
      {"a:255.255.65535", true, 255, 255, 65535},
      {"v:10-20-30abc", true, 10, 20, 30},
      {"one:two:3.4.5", false, 0, 0, 0},  // digits must follow the first colon
      {":256.0.0", false, 0, 0, 0},
      {":1.256.0", false, 0, 0, 0},
      {":1.2.65536", false, 0, 0, 0},
      {":1.2", false, 0, 0, 0},
      {":1.2.", false, 0, 0, 0},
      {"1.2.3", false, 0, 0, 0},
      {"x:", false, 0, 0, 0},
      {"x:1..2", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // 99 occurs in no valid row, so a parser that reports success without storing the numbers is
    // noticed.
    WORD a = 99, b = 99, d = 99;
    WORD rc = ddd_ParseVersionText(c.text, static_cast<DWORD>(std::strlen(c.text)), &a, &b, &d);
    EXPECT_EQ(rc, c.valid ? kDddOk : kDddFailed) << c.text;
    if (c.valid && rc == kDddOk) {
      EXPECT_EQ(a, c.major) << c.text;
      EXPECT_EQ(b, c.minor) << c.text;
      EXPECT_EQ(d, c.build) << c.text;
    }
  }
  // Major fills the top byte, minor the next and build the low 16 bits: 1.2.3 packs to 0x01020003.
  EXPECT_EQ(ddd_PackVersion(1, 2, 3), 1u * (1u << 24) + 2u * (1u << 16) + 3u);
}

TEST(DddVersion, VersionFieldWithoutTerminatorStaysInsideIt) {
  // 24 bytes of version text and no NUL: parsing stops at the field's end.
  const char field[24] = {'x', ':', '1', '.', '2', '.', '3', '4', '5', '6', '7', '8',
                          '9', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0'};
  WORD a, b, c;
  // Eighteen digits follow the second dot, far too many for a build number, so failure is the
  // right answer here. The stated length of 24 is the only thing that ends the text.
  EXPECT_EQ(ddd_ParseVersionText(field, 24, &a, &b, &c), kDddFailed);  // build above 65535
}

TEST(DddVersion, FormatNumberIsBigEndian) {
  // Read from the high byte down this is 0x1400, or 5120; the other byte order would give
  // 0x00140000, or 1310720.
  const BYTE bytes[4] = {0x00, 0x00, 0x14, 0x00};
  DWORD v = 0;
  ASSERT_EQ(ddd_ReadFormatNumber(bytes, &v), kDddOk);
  EXPECT_EQ(v, 5120u);
}

TEST(DddOpen, OpensThePairAndReadsTheHeader) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  // The tags are the same numbers that ddd_LocateRecord reports for the file holding a record: 2
  // for the primary, 1 for the shared file.
  EXPECT_EQ(m.primary.tag, 2);
  EXPECT_EQ(m.shared.tag, 1);
  EXPECT_TRUE(m.shared.loaded);
  // Both files use one pool, so what happens to its text buffers and modules counts for the pair
  // as a whole.
  EXPECT_EQ(m.shared.pool, m.primary.pool);
  EXPECT_EQ(m.primary.formatNumber, 5632u);
  // The sample's version is 2.14.1042, packed as 0x020E0412.
  EXPECT_EQ(m.primary.packedVersion, ddd_PackVersion(2, 14, 1042));
  EXPECT_EQ(ddd_CurrentFormatNumber(), 5632u);

  DddHeaderRecord* h = nullptr;
  ASSERT_EQ(ddd_ReadHeader(&m.primary, &h), kDddOk);
  EXPECT_EQ(h->type, 1);
  EXPECT_EQ(ToUtf8(h->title), "Venspar TQ820 d model database");
  EXPECT_EQ(ToUtf8(h->modelName), "Venspar TQ820 d");
  EXPECT_EQ(ToUtf8(h->sharedName), "VTQ8FAM.DDD");
  EXPECT_EQ(h->major, 2);
  EXPECT_EQ(h->minor, 14);
  EXPECT_EQ(h->build, 1042);
  // The record is freed through the address of the pointer, which comes back null and so cannot be
  // used again by mistake.
  EXPECT_EQ(ddd_FreeRecordOfType(&h, -1), kDddOk);
  EXPECT_EQ(h, nullptr);
}

TEST(DddOpen, CurrentFormatNumberFollowsTheLastOpenedPrimary) {
  {
    // The inner scope closes this pair before the next one opens. The two files differ in format
    // number, so a value left over from the first would show.
    OpenModel a(SamplePath("VTQ820D_F1023.DDD"));
    ASSERT_EQ(a.rc, kDddOk);
    EXPECT_EQ(ddd_CurrentFormatNumber(), 1023u);
  }
  OpenModel b(SamplePath("VTQ820D_F4096.DDD"));
  ASSERT_EQ(b.rc, kDddOk);
  EXPECT_EQ(ddd_CurrentFormatNumber(), 4096u);
}

TEST(DddOpen, ExtensionIsCheckedIgnoringCase) {
  ScratchDir dir;
  // All three copies hold the same bytes, so only the name can decide whether the open succeeds.
  WriteAll(dir.file("model.ddd"), ReadAll(SamplePath("VTQ820NS.DDD")));
  WriteAll(dir.file("model.dat"), ReadAll(SamplePath("VTQ820NS.DDD")));
  WriteAll(dir.file("model"), ReadAll(SamplePath("VTQ820NS.DDD")));
  {
    OpenModel m(dir.file("model.ddd"));
    EXPECT_EQ(m.rc, kDddOk);
  }
  for (const char* name : {"model.dat", "model"}) {
    OpenModel m(dir.file(name));
    EXPECT_EQ(m.rc, kDddFailed) << name;
    // An unloaded primary also matters to the OpenModel destructor, which closes the pair only
    // when a file is loaded.
    EXPECT_FALSE(m.primary.loaded);
  }
}

TEST(DddOpen, MissingFilesAndArguments) {
  DddFile p, s;
  EXPECT_EQ(ddd_OpenModelFiles(u"Z:\\nonexistent\\X.DDD", &p, &s), kDddFailed);
  EXPECT_EQ(ddd_OpenModelFiles(nullptr, &p, &s), kDddFailed);
  EXPECT_EQ(ddd_LoadFile(u"", &p, nullptr), kDddFailed);
  EXPECT_EQ(ddd_LoadFile(nullptr, &p, nullptr), kDddFailed);
  // An object that never loaded a file must answer each call with a failure instead of reaching
  // for data it does not have.
  EXPECT_EQ(ddd_CloseFile(&p), kDddFailed);  // nothing was loaded
  EXPECT_EQ(ddd_ReadVersion(&p), kDddFailed);
  BYTE b;
  EXPECT_EQ(ddd_Read(&p, &b, 1), kDddFailed);
  EXPECT_EQ(ddd_Seek(&p, 0, 0), kDddFailed);
}

TEST(DddOpen, SharedFileThatCannotBeOpenedFailsTheWholeOpen) {
  ScratchDir dir;
  WriteAll(dir.file("VTQ820D.DDD"), ReadAll(SamplePath("VTQ820D.DDD")));  // without VTQ8FAM.DDD
  OpenModel m(dir.file("VTQ820D.DDD"));
  EXPECT_EQ(m.rc, kDddFailed);
  // The primary is intact and names a shared file that is absent. It must not stay loaded on its
  // own, or the caller would hold half a pair.
  EXPECT_FALSE(m.primary.loaded);
  EXPECT_FALSE(m.shared.loaded);
}

TEST(DddOpen, SharedNameLeadingOutOfTheFolderIsRefused) {
  ScratchDir dir;
  Bytes b = ReadAll(SamplePath("VTQ820D.DDD"));
  const char evil[] = "..\\..\\VTQ8FAM.DDD";
  // The whole field is cleared first so that nothing of the old name remains behind the new one.
  // The zeros also serve as terminator, which is why the copy below leaves out its own.
  std::memset(b.data() + kSharedNameOffset, 0, kSharedNameSize);
  std::memcpy(b.data() + kSharedNameOffset, evil, sizeof(evil) - 1);
  WriteAll(dir.file("VTQ820D.DDD"), b);
  // A good shared file lies in the folder itself, so a reader that dropped the leading path and
  // kept the last part would open the pair and be caught.
  WriteAll(dir.file("VTQ8FAM.DDD"), ReadAll(SamplePath("VTQ8FAM.DDD")));
  OpenModel m(dir.file("VTQ820D.DDD"));
  EXPECT_EQ(m.rc, kDddFailed);
}

TEST(DddOpen, WithoutSharedNameTheSharedObjectStaysUnloaded) {
  OpenModel m(SamplePath("VTQ820NS.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  EXPECT_FALSE(m.shared.loaded);
  // The tag is set even though no shared file was loaded.
  EXPECT_EQ(m.shared.tag, 1);
  // Records of the sample that normally live in the shared file are here.
  BYTE fb = 0;
  EXPECT_EQ(ddd_LocateRecord(0, &m.primary, &m.shared, 2, kKindFont, 1, &fb), kDddOk);
  // 2 stands for the primary; in the paired sample the same font is found in the shared file and
  // gives 1.
  EXPECT_EQ(fb, 2);
}

TEST(DddOpen, IndexEntryNamingAnUnloadedSharedFileFails) {
  // The primary keeps its index entries for shared records but no longer
  // names the shared file.
  ScratchDir dir;
  Bytes b = ReadAll(SamplePath("VTQ820D.DDD"));
  // An all-zero field means that no shared file is named, so the open succeeds with the primary
  // alone.
  std::memset(b.data() + kSharedNameOffset, 0, kSharedNameSize);
  WriteAll(dir.file("VTQ820D.DDD"), b);
  OpenModel m(dir.file("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  EXPECT_FALSE(m.shared.loaded);
  BYTE fb = 0;
  // The answer is kDddFailed and not kDddNotFound: the index does have the entry, but the file it
  // points to is not loaded.
  EXPECT_EQ(ddd_LocateRecord(0, &m.primary, &m.shared, 2, kKindFont, 1, &fb), kDddFailed);
  DddRecord* r = nullptr;
  EXPECT_EQ(ddd_LoadRecordAt(0, &m.primary, &m.shared, kKindFont, 1, 0, &r), kDddFailed);
  EXPECT_EQ(r, nullptr);
  // Records held by the primary still load.
  EXPECT_EQ(ddd_LoadRecordAt(0, &m.primary, &m.shared, kKindPaper, 9, 0, &r), kDddOk);
  ddd_FreeRecordOfType(&r, -1);
}

TEST(DddCursor, SeekAndReadStayInsideTheFile) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  DddFile* f = &m.primary;
  // Origin 0 counts from the start of the file, origin 1 from the cursor. The format number takes
  // bytes 92 to 95, so reading it leaves the cursor at 96.
  EXPECT_EQ(ddd_Seek(f, 0, 92), kDddOk);
  BYTE num[4];
  ASSERT_EQ(ddd_Read(f, num, 4), kDddOk);
  DWORD v;
  ddd_ReadFormatNumber(num, &v);
  EXPECT_EQ(v, 5632u);
  EXPECT_EQ(f->cursor, 96u);
  EXPECT_EQ(ddd_Seek(f, 1, -6), kDddOk);
  EXPECT_EQ(f->cursor, 90u);
  // From 90 a step of -91 would land at -1, before the start of the file.
  EXPECT_EQ(ddd_Seek(f, 1, -91), kDddFailed);
  // The end of the file is a valid position although no byte can be read there; one byte further
  // is refused.
  EXPECT_EQ(ddd_Seek(f, 0, static_cast<LONG>(f->size)), kDddOk);
  BYTE b;
  EXPECT_EQ(ddd_Read(f, &b, 1), kDddFailed);
  EXPECT_EQ(ddd_Seek(f, 0, static_cast<LONG>(f->size + 1)), kDddFailed);
  EXPECT_EQ(ddd_SeekSectionArea(f, 0), kDddOk);
  EXPECT_EQ(f->cursor, 224u);
  ASSERT_EQ(ddd_SeekRecordDirectory(f), kDddOk);
  Bytes raw = ReadAll(SamplePath("VTQ820D.DDD"));
  // The section area starts at 224 with a 4-byte length. The record directory follows the area, at
  // 224 + 4 + length.
  EXPECT_EQ(f->cursor, 228u + Le32(raw, 224));
}

TEST(DddSections, ReadsSectionsOfTheSample) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  DddFile* f = &m.primary;
  // The arguments after the file are the section, the size of an item in bytes and the index of
  // the item, counted from 0.
  EXPECT_EQ(ddd_GetSectionValue(f, 4, 2, 0), 9999u);
  EXPECT_EQ(ddd_GetSectionValue(f, 5, 1, 0), 2u);
  EXPECT_EQ(ddd_GetSectionValue(f, 12, 4, 0), 0x7u);
  EXPECT_EQ(ddd_GetSectionValue(f, 16, 2, 0), 45u);
  EXPECT_EQ(ddd_GetSectionValue(f, 41, 2, 0), 42u);
  EXPECT_EQ(ddd_GetSectionCount(f, 35), 2);
  EXPECT_EQ(ddd_GetSectionCount(f, 4), 1);
  EXPECT_EQ(ddd_GetSectionCount(f, 36), 18);
  // The sample has no section 42: its count is 0 and the search for it gives null, as does an
  // impossible number such as -1.
  EXPECT_EQ(ddd_GetSectionCount(f, 42), 0);
  EXPECT_EQ(ddd_FindSection(f, 42), nullptr);
  EXPECT_EQ(ddd_FindSection(f, -1), nullptr);
  const SectionShape* sh = ddd_FindSection(f, 39);
  ASSERT_NE(sh, nullptr);
  EXPECT_TRUE(sh->counted);
  EXPECT_EQ(sh->itemSize, 4);

  WORD count = 0;
  BYTE* arr = nullptr;
  ASSERT_EQ(ddd_ReadSectionArray(f, 27, 2, &count, &arr), kDddOk);
  ASSERT_EQ(count, 3);
  // Three items of 2 bytes each are copied out, so that the values can be read after the byte
  // order of the file and not of the machine.
  Bytes got(arr, arr + 6);
  EXPECT_EQ(Le16(got, 0), 120);
  EXPECT_EQ(Le16(got, 2), 240);
  EXPECT_EQ(Le16(got, 4), 480);
  ddd_FreeBuffer(arr);
  // `arr` still holds the address freed just above, so the null expected below must have been
  // stored by this failing call.
  EXPECT_EQ(ddd_ReadSectionArray(f, 27, 4, &count, &arr), kDddFailed);  // wrong item size
  EXPECT_EQ(arr, nullptr);

  WCHAR* s = nullptr;
  ASSERT_EQ(ddd_ReadSectionString(f, 13, 0, &s), kDddOk);
  EXPECT_EQ(ToUtf8(s), "VTQ820CL.ICM");
  ddd_FreeBuffer(s);
  ASSERT_EQ(ddd_ReadSectionString(f, 28, 1, &s), kDddOk);
  EXPECT_EQ(ToUtf8(s), "Venspar TQ820 d PCL XL (duplex)");
  ddd_FreeBuffer(s);
  // This form returns the text itself instead of a status; the caller frees it all the same.
  s = ddd_GetSectionString(f, 30, 0);
  EXPECT_EQ(ToUtf8(s), "SOFTWARE\\Venspar\\Printers\\TQ820d\\");
  ddd_FreeBuffer(s);
}

TEST(DddSections, IndexBeyondTheCountFails) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  DddFile* f = &m.primary;
  // Starts as a non-null value that is not dereferenced, so the null expected after the call
  // proves that the reader cleared it.
  WCHAR* s = reinterpret_cast<WCHAR*>(1);
  EXPECT_EQ(ddd_ReadSectionString(f, 13, 1, &s), kDddFailed);
  EXPECT_EQ(s, nullptr);
  // Section 35 holds two texts, at 0 and 1, which makes 2 the first index past the end.
  EXPECT_EQ(ddd_ReadSectionString(f, 35, 2, &s), kDddFailed);
  EXPECT_EQ(ddd_ReadSectionString(f, 4, 0, &s), kDddFailed);  // not a text section
  BYTE item[4];
  EXPECT_EQ(ddd_ReadSectionItem(f, 4, 2, 1, item), kDddFailed);
  // Section 27 holds three items, so index 3 fails and index 2, read on the next line, is the last
  // good one.
  EXPECT_EQ(ddd_ReadSectionItem(f, 27, 2, 3, item), kDddFailed);
  EXPECT_EQ(ddd_ReadSectionItem(f, 27, 2, 2, item), kDddOk);
  // This call returns the value itself and has no status to report a failure with; it answers 0.
  EXPECT_EQ(ddd_GetSectionValue(f, 39, 4, 2), 0u);
}

TEST(DddSections, DriverFileNamesAndRegistryPaths) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  struct Case {
    int selector;
    const char* name;  // null: fails with 1
  };
  // Selectors are not a dense range and not unique: 0 and 6 name the same file, while 12, 13, 26
  // and -1 name none. A selector without a file must fail and leave the text null.
  const Case cases[] = {
      {0, "tarnui.dll"},   {2, "tarndraw.dll"}, {3, "tarnjob.dll"},  {5, "tarnlm.dll"},
      {6, "tarnui.dll"},   {8, "tarnres.jrq"},  {11, "tarnsnmp.dll"}, {12, nullptr},
      {13, nullptr},       {14, "tarnfax.dll"}, {25, "tarnfont.dll"}, {26, nullptr},
      {-1, nullptr},
  };
  for (const auto& c : cases) {
    WCHAR* s = nullptr;
    WORD rc = ddd_GetDriverFileName(&m.primary, c.selector, &s);
    if (c.name) {
      EXPECT_EQ(rc, kDddOk) << c.selector;
      EXPECT_EQ(ToUtf8(s), c.name) << c.selector;
    } else {
      EXPECT_EQ(rc, kDddFailed) << c.selector;
      EXPECT_EQ(s, nullptr);
    }
    ddd_FreeBuffer(s);
  }
  WCHAR* s = nullptr;
  ASSERT_EQ(ddd_GetRegistryPath(&m.primary, 1, &s), kDddOk);
  EXPECT_EQ(ToUtf8(s), "Software\\Venspar\\TQ820d\\");
  ddd_FreeBuffer(s);
  EXPECT_EQ(ddd_GetRegistryPath(&m.primary, 2, &s), kDddFailed);
}

TEST(DddSections, DeviceOptionBits) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  // Section 12 is 0x07: bits 0, 1 and 2 (0x1001-0x1003, and 0x1021-0x1023
  // 32 IDs later).
  struct Case {
    WORD id;
    // 0 when the bit is set, otherwise 1. An ID's bit is its distance from 0x1001, modulo 32:
    // 0x1004 asks for bit 3, which is clear, and 0x1021 is 32 further on and asks for bit 0 again.
    // 0x1000 and 0x1041, just outside the two runs, give 1 as well.
    WORD rc;
  } cases[] = {{0x1001, 0}, {0x1002, 0}, {0x1003, 0}, {0x1004, 1}, {0x1021, 0}, {0x1022, 0},
               {0x1023, 0}, {0x1024, 1}, {0x1040, 1}, {0x1000, 1}, {0x1041, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(ddd_TestDeviceOptionBit(&m.primary, &m.shared, c.id), c.rc) << std::hex << c.id;
  }
  EXPECT_EQ(ddd_TestDeviceOptionBit(nullptr, &m.shared, 0x1001), kDddFailed);
}

// An index whose count promises more entries than the file holds: the
// entries before the file's end are found, a search past them fails.
TEST(DddIndex, AnIndexCutShortFindsTheEntriesBeforeTheCutAndFailsPastIt) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  DddFile* full = &m.primary;
  ASSERT_EQ(ddd_SeekKindIndex(full, kKindPaper, 4), kDddOk);
  // The seek leaves the cursor on the 2-byte count of the index, and the entries follow it.
  const DWORD first = full->cursor + sizeof(WORD);  // after the count
  // Reads an entry's ID directly from the bytes, without the search under test; the ID starts at
  // the second byte of the entry.
  auto idAt = [&](DWORD entry) {
    const BYTE* p = full->data + first + entry * kIndexEntrySize + 1;
    return tarnplat::GetLe16(p);
  };
  // The checks below reach entry 5, counted from 0, so there must be at least six.
  ASSERT_GE(ddd_GetRecordCount(full, kKindPaper), 6);
  // The copy shares the data pointer of `full` but has its own size and cursor. It is not closed
  // here, since the data belongs to `m`.
  DddFile cut = *full;  // the same bytes, seen as ending inside the fourth entry
  // Three whole entries and 4 bytes of the next: the ID of the fourth entry is still readable, but
  // the entry is not complete.
  cut.size = first + 3 * kIndexEntrySize + 4;
  for (DWORD entry = 0; entry < 3; ++entry) {
    SCOPED_TRACE(entry);
    ASSERT_EQ(ddd_FindIndexEntryById(&cut, kKindPaper, idAt(entry)), kDddOk);
    EXPECT_EQ(tarnplat::GetLe16(cut.data + cut.cursor + 1), idAt(entry));
    // The search may stop at an earlier entry with the same ID, so the cursor is at or before this
    // entry and not necessarily on it.
    EXPECT_LE(cut.cursor, first + entry * kIndexEntrySize);
  }
  // No paper has ID 257. In the cut index the search runs into the end of the data before it can
  // know that, so it fails; the full index can be searched to its end and answers not found.
  EXPECT_EQ(ddd_FindIndexEntryById(&cut, kKindPaper, 257), kDddFailed);
  EXPECT_EQ(ddd_FindIndexEntryById(full, kKindPaper, 257), kDddNotFound);
  ASSERT_EQ(ddd_FindIndexEntryById(full, kKindPaper, idAt(5)), kDddOk);
  EXPECT_LE(full->cursor, first + 5 * kIndexEntrySize);
  EXPECT_EQ(tarnplat::GetLe16(full->data + full->cursor + 1), idAt(5));
}

TEST(DddIndex, CountsPositionsAndIds) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  DddFile* f = &m.primary;
  EXPECT_EQ(ddd_GetRecordCount(f, kKindPaper), 32);      // 12 papers and the 20 custom slots' (262 the first)
  EXPECT_EQ(ddd_GetRecordCount(f, kKindPointPair), 33);  // among them the papers' sizes and printable ranges
  EXPECT_EQ(ddd_GetRecordCount(f, kKindFont), 2);
  EXPECT_EQ(ddd_GetRecordCount(f, kKindGroup), 6);      // finishing, quality and the four bypass media
  EXPECT_EQ(ddd_GetRecordCount(f, 1), 0);
  EXPECT_EQ(ddd_GetRecordCount(&m.shared, kKindFont), 2);
  EXPECT_EQ(ddd_GetRecordCount(&m.shared, kKindPaper), 0);
  // Kinds 1, 2 and 24 have no index to seek to, which is reported as not found and not as a
  // failure.
  EXPECT_EQ(ddd_SeekKindIndex(f, 1, 4), kDddNotFound);
  EXPECT_EQ(ddd_SeekKindIndex(f, 2, 4), kDddNotFound);
  EXPECT_EQ(ddd_SeekKindIndex(f, 24, 4), kDddNotFound);
  // Positions count from 1, so 0 is below the first and 33 is one past the last of the 32 papers.
  EXPECT_EQ(ddd_FindIndexEntryByPosition(f, kKindPaper, 0), kDddNotFound);
  EXPECT_EQ(ddd_FindIndexEntryByPosition(f, kKindPaper, 33), kDddNotFound);
  EXPECT_EQ(ddd_FindIndexEntryByPosition(f, kKindPaper, 32), kDddOk);
  EXPECT_EQ(ddd_FindIndexEntryById(f, kKindPaper, 256), kDddOk);
  EXPECT_EQ(ddd_FindIndexEntryById(f, kKindPaper, 257), kDddNotFound);
  // IDs are independent of positions: 262 is found in an index of only 32 entries.
  EXPECT_EQ(ddd_FindIndexEntryById(f, kKindPaper, 262), kDddOk);
  EXPECT_EQ(ddd_FindIndexEntryById(f, kKindPaper, 263), kDddOk);  // each slot has a paper of its own
  EXPECT_EQ(ddd_FindIndexEntryById(f, kKindPaper, 302), kDddNotFound);

  // Option kinds are found by ID and by position alike: entry n carries ID n.
  for (int kind : {kKindDeviceOption, kKindOption}) {
    WORD n = ddd_GetRecordCount(f, kind);
    ASSERT_GT(n, 0);
    for (WORD p = 1; p <= n; ++p) {
      ASSERT_EQ(ddd_FindIndexEntryByPosition(f, kind, p), kDddOk);
      BYTE entry[7];
      // A successful search leaves the cursor at the start of the entry, so the next 7 bytes are
      // the entry itself.
      ASSERT_EQ(ddd_Read(f, entry, 7), kDddOk);
      EXPECT_EQ(tarnplat::GetLe16(entry + 1), p);
    }
  }
}

TEST(DddIndex, LocatesRecordsInEitherFile) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  BYTE fb = 0;
  ASSERT_EQ(ddd_LocateRecord(0, &m.primary, &m.shared, 2, kKindFont, 2, &fb), kDddOk);
  EXPECT_EQ(fb, 1);  // the fonts live in the shared file
  ASSERT_EQ(ddd_LocateRecord(1, &m.primary, &m.shared, 1, kKindFont, 1, &fb), kDddOk);
  EXPECT_EQ(fb, 1);  // also through the shared file's own index
  ASSERT_EQ(ddd_LocateRecord(1, &m.primary, &m.shared, 2, kKindPaper, 1, &fb), kDddOk);
  EXPECT_EQ(fb, 2);
  // Paper ID 4 is not found although the index has 32 papers, so a first argument of 0 looks up by
  // ID and not by position.
  EXPECT_EQ(ddd_LocateRecord(0, &m.primary, &m.shared, 2, kKindPaper, 4, &fb), kDddNotFound);
  // The primary does have paper 9. Starting from the shared file's index does not fall back to the
  // primary's.
  EXPECT_EQ(ddd_LocateRecord(0, &m.primary, &m.shared, 1, kKindPaper, 9, &fb), kDddNotFound);

  // The second option of the paper-size setting (8) is "Legal", option ID 2.
  ASSERT_EQ(ddd_LocateRecordById(&m.primary, &m.shared, 2, kKindSetting, 8, 2, &fb), kDddOk);
  EXPECT_EQ(fb, 2);
  // Options 9-28 are the custom slots, 29-31 the papers of the series;
  // there is no 32nd.
  ASSERT_EQ(ddd_LocateRecordById(&m.primary, &m.shared, 2, kKindSetting, 8, 31, &fb), kDddOk);
  EXPECT_EQ(ddd_LocateRecordById(&m.primary, &m.shared, 2, kKindSetting, 8, 32, &fb), kDddNotFound);
  // A paper has no options to pick from, so asking for its first one is a failure and not merely
  // an absent record.
  EXPECT_EQ(ddd_LocateRecordById(&m.primary, &m.shared, 2, kKindPaper, 9, 1, &fb), kDddFailed);
  EXPECT_EQ(ReadName(m, kKindSetting, 8, 2), "Legal");
  // The custom slots start at option 9, so slot 20 is option 9 + 19 = 28.
  EXPECT_EQ(ReadName(m, kKindSetting, 8, 28), "Custom Paper 20");
  EXPECT_EQ(ReadName(m, kKindSetting, 8, 31), "8.5 x 13 in");
}

// --- display texts -----------------------------------------------------------------

class DisplayText : public ::testing::Test {
 protected:
  // Loads `bytes` as a model file of its own, so texts can be decoded from
  // chosen bytes.
  void LoadBytes(const Bytes& bytes) {
    WriteAll(dir_.file("t.bin"), bytes);
    // ddd_LoadFile accepts the .bin name; the extension rule belongs to opening a pair. A failed
    // ASSERT here leaves only this helper, so the test body still runs on.
    ASSERT_EQ(ddd_LoadFile(WinPath(dir_.file("t.bin")).c_str(), &f_, nullptr), kDddOk);
  }
  // Runs before the members are destroyed, so the file is closed before its scratch folder is
  // removed.
  void TearDown() override { ddd_CloseFile(&f_); }
  std::string Decode(DWORD n, DWORD* bytesOut = nullptr) {
    WCHAR* s = nullptr;
    // Goes in as the number of stored bytes and comes back as the size in bytes of the text handed
    // out.
    DWORD count = n;
    EXPECT_EQ(ddd_ReadDisplayText(&f_, &count, &s), kDddOk);
    std::string r = ToUtf8(s);
    if (bytesOut) *bytesOut = count;
    ddd_FreeBuffer(s);
    return r;
  }
  ScratchDir dir_;
  DddFile f_;
};

TEST_F(DisplayText, StoredCharactersAreComplemented) {
  // Each byte is inverted: 0x9E gives 0x61, which is "a", and 0xFF gives the terminating 0.
  LoadBytes({0x9E, 0x9D, 0x9C, 0xFF});
  DWORD bytes = 0;
  EXPECT_EQ(Decode(4, &bytes), "abc");
  // Four 16-bit characters make 8 bytes, while the cursor moves only by the 4 bytes stored.
  EXPECT_EQ(bytes, 8u);  // three characters and the terminator
  EXPECT_EQ(f_.cursor, 4u);
}

TEST_F(DisplayText, ZeroSelectorIsReadAsStoredCharacters) {
  // Last byte 0 and a nonzero string ID, but selector 0: not a reference.
  LoadBytes({0x97, 0x00, 0x00, 0x05, 0x00, 0x00});
  // The bytes invert to 68 FF FF FA FF FF, and each value from 0x80 up takes two bytes in UTF-8.
  // No stored byte is 0xFF, so there is no terminator among them and all six characters appear.
  EXPECT_EQ(Decode(6), "h\xC3\xBF\xC3\xBF\xC3\xBA\xC3\xBF\xC3\xBF");
}

TEST_F(DisplayText, TextPastTheEndFails) {
  LoadBytes({0x9E, 0x9D});
  WCHAR* s = reinterpret_cast<WCHAR*>(1);
  // Asks for three bytes from a file of two.
  DWORD count = 3;
  EXPECT_EQ(ddd_ReadDisplayText(&f_, &count, &s), kDddFailed);
  EXPECT_EQ(s, nullptr);
}

TEST_F(DisplayText, PoolHandsOutFourBuffers) {
  LoadBytes({0});
  void* b[5];
  for (int i = 0; i < 4; ++i) {
    b[i] = ddd_AcquireTextBuffer(&f_, 10);
    ASSERT_NE(b[i], nullptr);
  }
  // Four buffers are out and none is free, so the answer is null until one is released.
  EXPECT_EQ(ddd_AcquireTextBuffer(&f_, 10), nullptr);
  ddd_ReleaseTextBuffer(&f_, b[2]);
  b[4] = ddd_AcquireTextBuffer(&f_, 4000);  // grows the freed slot
  ASSERT_NE(b[4], nullptr);
  // Writing all 4000 bytes lets a memory checker notice a slot that kept its old, smaller size.
  std::memset(b[4], 0xAB, 4000);
  // b[2] is left out because it was released above; its slot now belongs to b[4].
  for (int i : {0, 1, 3, 4}) ddd_ReleaseTextBuffer(&f_, b[i]);
}

TEST(DddDisplayText, ResourceReferencesOfBothModules) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  // Setting 8's name is string 1008 of module 1, setting 0x010E's string 600
  // of module 2; the paper "A4" is stored characters.
  EXPECT_EQ(ReadName(m, kKindSetting, 8), "Paper size");
  EXPECT_EQ(ReadName(m, kKindSetting, 0x010E), "Colour mode");
  EXPECT_EQ(ReadName(m, kKindPaper, 9), "A4");
}

TEST(DddDisplayText, UnloadableModuleDisablesReferencesForThePool) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  // The provider is changed after the open, because the OpenModel constructor installs the sample
  // folder. It still takes effect, as modules are looked for only when a text first needs one.
  ddd_SetModuleDirectoryProvider(EmptyModuleDirectory);
  // The reference bytes, read as stored characters, are not the string.
  EXPECT_NE(ReadName(m, kKindSetting, 8), "Paper size");
  // Once module 1 failed, the pool never tries a module again, even when
  // the modules could now be found.
  ddd_SetModuleDirectoryProvider(SampleModuleDirectory);
  EXPECT_NE(ReadName(m, kKindSetting, 8), "Paper size");
  // This name comes from module 2, which was not asked for before; the failure of module 1 alone
  // has switched it off.
  EXPECT_NE(ReadName(m, kKindSetting, 0x010E), "Colour mode");
  // A new pair starts with references enabled.
  OpenModel again(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(again.rc, kDddOk);
  EXPECT_EQ(ReadName(again, kKindSetting, 8), "Paper size");
}

TEST(DddDisplayText, MissingStringIsAnEmptyText) {
  ScratchDir dir;
  const std::string src =
      "title \"t\"\nversion \"T:1.0.0\"\nformat 5632\nmodel \"M\"\n"
      "section 35 \"vtq820st.jrq\"\n"
      "record paper id 9\n  name res:1:4444\n  size @p\n  range @p\n  margins @p\nend\n"
      "pair @p 1 2 3 4\n";
  // String 4444 is not in the module, but the reference itself is well formed, so the compiler
  // accepts it.
  ASSERT_EQ(Compile(src, dir.file("M.DDD")).status, 0);
  OpenModel m(dir.file("M.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  DddRecord* r = nullptr;
  ASSERT_EQ(ddd_LoadRecordAt(0, &m.primary, &m.shared, kKindPaper, 9, 0, &r), kDddOk);
  // Checked before the conversion, since ToUtf8 gives "" for null as well and would hide a missing
  // text.
  ASSERT_NE(ddd_GetRecordName(r), nullptr);
  EXPECT_EQ(ToUtf8(ddd_GetRecordName(r)), "");
  ddd_FreeRecordOfType(&r, -1);
  // ddd_ReadRecordName treats an empty name as absent.
  WCHAR* s = nullptr;
  EXPECT_EQ(ddd_ReadRecordName(&m.primary, &m.shared, kKindPaper, 9, 0, &s), kDddNotFound);
  EXPECT_EQ(s, nullptr);
}

}  // namespace

namespace {

TEST(DddDisplayText, ModuleNamesLeadingOutOfTheModuleFolderAreNotLoaded) {
  // The module exists, but only through a path that leaves the folder. The
  // compiler writes no such name, so the file is compiled with "#" where the
  // backslashes go and then changed.
  ScratchDir dir;
  const std::string src =
      "title \"t\"\nversion \"T:1.0.0\"\nformat 5632\nmodel \"M\"\n"
      "section 35 \"..#models#vtq820st.jrq\" \"..#models#vtq820s2.jrq\"\n"
      "record paper id 9\n  name res:1:2001\n  size @p\n  range @p\n  margins @p\nend\n"
      "record paper id 10\n  name res:2:601\n  size @p\n  range @p\n  margins @p\nend\n"
      "pair @p 1 2 3 4\n";
  ASSERT_EQ(Compile(src, dir.file("M.DDD")).status, 0);
  Bytes b = ReadAll(dir.file("M.DDD"));
  int changed = 0;
  for (const char* module : {"..#models#vtq820st.jrq", "..#models#vtq820s2.jrq"}) {
    Bytes stored;  // stored characters are complemented
    // The complement is computed as an int and cut back to one byte: "." is 0x2E and is stored as
    // 0xD1.
    for (const char* c = module; *c; ++c) stored.push_back(static_cast<std::uint8_t>(~*c));
    auto at = std::search(b.begin(), b.end(), stored.begin(), stored.end());
    ASSERT_NE(at, b.end()) << module;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      // One byte replaces one byte, so lengths and offsets in the file stay as compiled. A
      // backslash, 0x5C, is stored as 0xA3.
      if (module[i] == '#') at[static_cast<long>(i)] = static_cast<std::uint8_t>(~'\\'), ++changed;
    }
  }
  // Two separators in each of the two names; any other count means that the file was not changed
  // as intended.
  ASSERT_EQ(changed, 4);
  WriteAll(dir.file("M.DDD"), b);
  OpenModel m(dir.file("M.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  // Paper 10 goes first because its name is in module 2. Once module 1 has failed the pool tries
  // no module, so in the other order the refusal of module 2 would go untested.
  for (WORD id : {WORD{10}, WORD{9}}) {
    DddRecord* r = nullptr;
    ASSERT_EQ(ddd_LoadRecordAt(0, &m.primary, &m.shared, kKindPaper, id, 0, &r), kDddOk);
    // The name is copied before the record that owns it is freed.
    std::string name = ToUtf8(ddd_GetRecordName(r));
    // Either module's string would show here if it had been loaded. What the name is instead does
    // not matter, so both papers are held against both strings.
    EXPECT_NE(name, "Letter");
    EXPECT_NE(name, "Colour");
    ddd_FreeRecordOfType(&r, -1);
  }
}

}  // namespace
