// Forms: the built-in list in paper-size order and user forms.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>

#include "spool_fixture.h"

using namespace tarn::testing;
using namespace std::string_literals;

namespace {

// Checks listing, lookup, adding, changing and deleting of print forms through the spooler's form
// calls. Enum turns the packed answer of EnumFormsW into FormCopy values, and MakeForm builds the
// records handed to AddFormW and SetFormW. The tests then compare by position: the 118 built-in
// forms fill indexes 0 to 117, and user forms follow from 118 in the order they were added. Those
// fixed indexes hold only when a test starts with no user forms. Tests that change forms open the
// printer with PRINTER_ALL_ACCESS, while PRINTER_ACCESS_USE is enough for reading.
struct FormCopy {
  DWORD flags;
  // An owned copy, because pName points into the buffer that Enum frees when it returns.
  std::u16string name;
  SIZEL size;
  RECTL area;
};

class FormsTest : public SpoolerFixture {
 protected:
  // Asks twice: first with no buffer to learn the size, then with exactly that many bytes. The
  // expectations inside run on every listing, so each test that calls this also rechecks the size
  // query and the buffer layout.
  std::vector<FormCopy> Enum(HANDLE h) {
    // The count starts at 99 so that the check for 0 shows that the failing call really wrote it.
    DWORD needed = 0, count = 99;
    SetLastError(0);
    EXPECT_FALSE(EnumFormsW(h, 1, nullptr, 0, &needed, &count));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ(0u, count);
    std::vector<BYTE> buf(needed);
    EXPECT_TRUE(EnumFormsW(h, 1, buf.data(), needed, &needed, &count));
    std::vector<FormCopy> out;
    auto* f = reinterpret_cast<FORM_INFO_1W*>(buf.data());
    for (DWORD i = 0; i < count; ++i) {
      EXPECT_TRUE(StringInBuffer(buf, f[i].pName));
      // The strings must lie behind the whole array of records. With 118 forms, no name may start
      // before offset 118 * sizeof(FORM_INFO_1W), or it would overlap a record.
      EXPECT_GE(reinterpret_cast<const BYTE*>(f[i].pName), buf.data() + count * sizeof(FORM_INFO_1W));
      out.push_back({f[i].Flags, f[i].pName, f[i].Size, f[i].ImageableArea});
    }
    return out;
  }

  // Insets the imageable area by the same margin on all four sides: 100000 x 150000 with margin
  // 4230 gives left and top 4230, right 95770 and bottom 145770. Nothing is validated here, so
  // tests can build bad records too. The record only borrows the name, which must outlive it; the
  // callers pass literals.
  static FORM_INFO_1W MakeForm(const char16_t* name, LONG cx, LONG cy, LONG margin) {
    FORM_INFO_1W f{};
    f.Flags = FORM_USER;
    f.pName = const_cast<LPWSTR>(name);
    f.Size = {cx, cy};
    f.ImageableArea = {margin, margin, cx - margin, cy - margin};
    return f;
  }
};

// Paper size numbers and their sheets, in thousandths of a millimetre.
const struct {
  // Counts from 1, so the form is expected at index paper - 1 of the listing.
  DWORD paper;
  const char16_t* name;
  LONG cx, cy;
} kKnownForms[] = {
    {1, u"Letter", 215900, 279400},       {2, u"Letter Small", 215900, 279400},
    {3, u"Tabloid", 279400, 431800},      {4, u"Ledger", 431800, 279400},
    {5, u"Legal", 215900, 355600},        {6, u"Statement", 139700, 215900},
    {7, u"Executive", 184150, 266700},    {8, u"A3", 297000, 420000},
    {9, u"A4", 210000, 297000},           {10, u"A4 Small", 210000, 297000},
    {11, u"A5", 148000, 210000},          {12, u"B4 (JIS)", 257000, 364000},
    {13, u"B5 (JIS)", 182000, 257000},    {14, u"Folio", 215900, 330200},
    {15, u"Quarto", 215000, 275000},      {16, u"10x14", 254000, 355600},
    {17, u"11x17", 279400, 431800},       {18, u"Note", 215900, 279400},
    {19, u"Envelope #9", 98425, 225425},  {20, u"Envelope #10", 104775, 241300},
    {27, u"Envelope DL", 110000, 220000}, {28, u"Envelope C5", 162000, 229000},
    {43, u"Japanese Postcard", 100000, 148000}, {66, u"A2", 420000, 594000},
    {70, u"A6", 105000, 148000},          {77, u"A4 Rotated", 297000, 210000},
    {118, u"PRC Envelope #10 Rotated", 458000, 324000},
};

// Compares sampled entries with the table, then checks rules that hold for the whole built-in
// list: flags, full-sheet area, unique names and rotated pairs.
TEST_F(FormsTest, BuiltInFormsFollowThePaperSizeNumbers) {
  HANDLE h = Open(kOffice, PRINTER_ACCESS_USE);
  ASSERT_NE(nullptr, h);
  auto forms = Enum(h);
  // Has to stop the test on a mismatch, since the table indexes the list up to 117 without a
  // further check.
  ASSERT_EQ(118u, forms.size());
  for (const auto& k : kKnownForms) {
    SCOPED_TRACE(k.paper);
    const FormCopy& f = forms[k.paper - 1];
    EXPECT_EQ(std::u16string(k.name), f.name);
    EXPECT_EQ(k.cx, f.size.cx);
    EXPECT_EQ(k.cy, f.size.cy);
  }
  // Holds pointers into forms, so that vector must not be changed while the map is in use.
  std::map<std::u16string, const FormCopy*> byName;
  for (const auto& f : forms) {
    EXPECT_EQ(static_cast<DWORD>(FORM_BUILTIN), f.flags);
    // A built-in form has no margins: its area is the full sheet.
    EXPECT_TRUE(f.area.left == 0 && f.area.top == 0 && f.area.right == f.size.cx && f.area.bottom == f.size.cy)
        << std::string(f.name.begin(), f.name.end());
    // The key is upper-cased because form names are matched without case; two names differing only
    // in case would collide here and fail the emplace.
    std::u16string upper = f.name;
    for (auto& c : upper) c = tarn_ToUpperW(c);
    EXPECT_TRUE(byName.emplace(upper, &f).second) << "duplicate form name";
  }
  // Every rotated form is its upright form turned a quarter.
  int rotated = 0;
  for (const auto& f : forms) {
    const std::u16string suffix = u" Rotated";
    // The size test comes first because the subtraction is unsigned and would wrap for a short
    // name. For "A4 Rotated", 10 characters less the suffix's 8 leaves the base "A4".
    if (f.name.size() <= suffix.size() || f.name.compare(f.name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    std::u16string base = f.name.substr(0, f.name.size() - suffix.size());
    for (auto& c : base) c = tarn_ToUpperW(c);
    auto it = byName.find(base);
    if (it == byName.end()) continue;  // a few rotated forms are named differently from their upright one
    ++rotated;
    EXPECT_EQ(it->second->size.cx, f.size.cy) << std::string(f.name.begin(), f.name.end());
    EXPECT_EQ(it->second->size.cy, f.size.cx) << std::string(f.name.begin(), f.name.end());
  }
  // Keeps the loop from passing without having compared anything, as names without a matching
  // upright form are skipped.
  EXPECT_GE(rotated, 20);
}

TEST_F(FormsTest, EnumFormsRefusesShortBuffersAndOtherLevels) {
  HANDLE h = Open(kOffice, PRINTER_ACCESS_USE);
  ASSERT_NE(nullptr, h);
  DWORD needed = 0, count = 0;
  // Only the size is wanted here, so the expected failure is not checked.
  EnumFormsW(h, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed);
  SetLastError(0);
  // One byte too few refuses the whole list: the count is 0, not the number of forms that would
  // have fitted.
  EXPECT_FALSE(EnumFormsW(h, 1, buf.data(), needed - 1, &needed, &count));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_EQ(0u, count);
  // The last error is not reset between these calls. Each expected code differs from the one
  // before it, so a stale value would still be noticed.
  EXPECT_FALSE(EnumFormsW(h, 2, buf.data(), needed, &needed, &count));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_LEVEL), GetLastError());
  EXPECT_FALSE(EnumFormsW(reinterpret_cast<HANDLE>(0x1234), 1, buf.data(), needed, &needed, &count));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

TEST_F(FormsTest, GetFormFindsFormsWithoutCase) {
  HANDLE h = Open(kOffice, PRINTER_ACCESS_USE);
  ASSERT_NE(nullptr, h);
  auto buf = QueryRecord([&](LPBYTE b, DWORD n, LPDWORD need) {
    return GetFormW(h, const_cast<LPWSTR>(u"b5 (jis)"), 1, b, n, need);
  });
  auto* f = reinterpret_cast<FORM_INFO_1W*>(buf.data());
  // The lookup ignores case, but the answer carries the stored spelling and not the one asked for.
  EXPECT_EQ(u"B5 (JIS)"s, f->pName);
  EXPECT_TRUE(StringInBuffer(buf, f->pName));
  EXPECT_EQ(182000, f->Size.cx);
  EXPECT_EQ(257000, f->Size.cy);
  EXPECT_EQ(static_cast<DWORD>(FORM_BUILTIN), f->Flags);

  DWORD needed = 0;
  SetLastError(0);
  // An unknown name is told apart from a short buffer even with no buffer at all, so a size query
  // is enough to find out whether a form exists.
  EXPECT_FALSE(GetFormW(h, const_cast<LPWSTR>(u"A4 Gigantic"), 1, nullptr, 0, &needed));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_FORM_NAME), GetLastError());
}

TEST_F(FormsTest, UserFormsAreAddedChangedAndDeletedInOrder) {
  HANDLE admin = Open(kOffice, PRINTER_ALL_ACCESS);
  ASSERT_NE(nullptr, admin);
  FORM_INFO_1W slot1 = MakeForm(u"Custom Slot 1", 100000, 150000, 4230);
  FORM_INFO_1W slot2 = MakeForm(u"Custom Slot 2", 120000, 200000, 0);
  FORM_INFO_1W banner = MakeForm(u"Banner", 210000, 900000, 5000);
  ASSERT_TRUE(AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&slot1)));
  ASSERT_TRUE(AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&slot2)));
  ASSERT_TRUE(AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&banner)));

  auto forms = Enum(admin);
  // 118 built-in forms plus the three just added, at indexes 118 to 120.
  ASSERT_EQ(121u, forms.size());
  EXPECT_EQ(u"Custom Slot 1"s, forms[118].name);
  EXPECT_EQ(u"Custom Slot 2"s, forms[119].name);
  EXPECT_EQ(u"Banner"s, forms[120].name);  // order of addition, not of names
  EXPECT_EQ(static_cast<DWORD>(FORM_USER), forms[118].flags);
  EXPECT_EQ(4230, forms[118].area.left);
  EXPECT_EQ(150000 - 4230, forms[118].area.bottom);

  // Change the first: it keeps its place.
  FORM_INFO_1W bigger = MakeForm(u"ignored", 110000, 160000, 1000);
  // The name argument selects the form, without case. The name inside the record does not rename
  // it, which the next listing confirms.
  ASSERT_TRUE(SetFormW(admin, const_cast<LPWSTR>(u"custom slot 1"), 1, reinterpret_cast<LPBYTE>(&bigger)));
  forms = Enum(admin);
  EXPECT_EQ(u"Custom Slot 1"s, forms[118].name);
  EXPECT_EQ(110000, forms[118].size.cx);
  EXPECT_EQ(160000 - 1000, forms[118].area.bottom);

  // Delete and add again: it goes to the end.
  ASSERT_TRUE(DeleteFormW(admin, const_cast<LPWSTR>(u"Custom Slot 1")));
  DWORD needed = 0;
  SetLastError(0);
  EXPECT_FALSE(GetFormW(admin, const_cast<LPWSTR>(u"Custom Slot 1"), 1, nullptr, 0, &needed));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_FORM_NAME), GetLastError());
  // slot1 still holds its first size, so the width of 100000 checked below tells the new form from
  // the changed one, which was 110000 wide.
  ASSERT_TRUE(AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&slot1)));
  forms = Enum(admin);
  ASSERT_EQ(121u, forms.size());
  // The delete closed the gap: Slot 2 moved from 119 to 118, Banner from 120 to 119, and the form
  // added again took 120.
  EXPECT_EQ(u"Custom Slot 2"s, forms[118].name);
  EXPECT_EQ(u"Custom Slot 1"s, forms[120].name);
  EXPECT_EQ(100000, forms[120].size.cx);

  // User forms live in the registry and survive reopening it.
  tarn_ResetPlatform();
  // Uses the handle opened before the reset, so that handle has to stay usable across it.
  forms = Enum(admin);
  ASSERT_EQ(121u, forms.size());
  // Banner at 119 shows that the order of addition was stored along with the forms.
  EXPECT_EQ(u"Banner"s, forms[119].name);
  EXPECT_EQ(900000, forms[119].size.cy);
}

// The list answered after each change, asked through GetFormW and
// EnumFormsW between the changes, so that a list kept from an earlier answer
// would show.
TEST_F(FormsTest, TheListFollowsEveryChangeOfThisProcess) {
  HANDLE admin = Open(kOffice, PRINTER_ALL_ACCESS);
  ASSERT_NE(nullptr, admin);
  // Lists the user forms as name=digit, the digit being the width divided by 100000: 300000 gives
  // "=3". This shows order, presence and width in one comparison. Widths must stay below 1000000
  // to give a single digit.
  auto names = [&] {
    std::vector<std::u16string> out;
    for (const auto& f : Enum(admin))
      if (f.flags != FORM_BUILTIN) out.push_back(f.name + u"=" + std::u16string(1, char16_t(u'0' + f.size.cx / 100000)));
    return out;
  };
  // Answers the form's width, or -1 when it can't be read. The size query is expected to fail with
  // a nonzero size for a form that exists; a size left at 0 means there is none.
  auto width = [&](const char16_t* name) -> LONG {
    DWORD needed = 0;
    if (GetFormW(admin, const_cast<LPWSTR>(name), 1, nullptr, 0, &needed) || needed == 0) return -1;
    std::vector<BYTE> buf(needed);
    if (!GetFormW(admin, const_cast<LPWSTR>(name), 1, buf.data(), needed, &needed)) return -1;
    return reinterpret_cast<FORM_INFO_1W*>(buf.data())->Size.cx;
  };
  // Both ways of asking are used before the first add, so a list kept from this empty answer would
  // show up in the checks that follow.
  EXPECT_TRUE(names().empty());
  EXPECT_EQ(-1, width(u"Cache A"));
  FORM_INFO_1W a = MakeForm(u"Cache A", 100000, 300000, 0), b = MakeForm(u"Cache B", 200000, 300000, 0);
  ASSERT_TRUE(AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&a)));
  EXPECT_EQ(100000, width(u"cache a"));
  ASSERT_TRUE(AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&b)));
  // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
  EXPECT_EQ((std::vector<std::u16string>{u"Cache A=1", u"Cache B=2"}), names());
  // A second add of a name is refused also when the list was just read.
  SetLastError(0);
  EXPECT_FALSE(AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&b)));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), GetLastError());
  FORM_INFO_1W wider = MakeForm(u"ignored", 300000, 300000, 0);
  ASSERT_TRUE(SetFormW(admin, const_cast<LPWSTR>(u"Cache A"), 1, reinterpret_cast<LPBYTE>(&wider)));
  EXPECT_EQ(300000, width(u"Cache A"));
  EXPECT_EQ((std::vector<std::u16string>{u"Cache A=3", u"Cache B=2"}), names());
  ASSERT_TRUE(DeleteFormW(admin, const_cast<LPWSTR>(u"Cache A")));
  EXPECT_EQ(-1, width(u"Cache A"));
  EXPECT_EQ((std::vector<std::u16string>{u"Cache B=2"}), names());
  // The record a was never changed, so the form returns with width 100000, as "=1", and behind
  // Cache B.
  ASSERT_TRUE(AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&a)));
  EXPECT_EQ((std::vector<std::u16string>{u"Cache B=2", u"Cache A=1"}), names());
  // A value written straight into the forms key counts as well.
  HKEY forms = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms", 0,
                                         KEY_ALL_ACCESS, &forms));
  // Each form is a value under its own name in this key. Removing it here bypasses DeleteFormW, so
  // no form call of this process sees the change being made.
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(forms, u"Cache B"));
  RegCloseKey(forms);
  EXPECT_EQ(-1, width(u"Cache B"));
  EXPECT_EQ((std::vector<std::u16string>{u"Cache A=1"}), names());
  // Another data folder has its own forms.
  TempRoot other;
  SetUp();
  HANDLE there = Open(kOffice, PRINTER_ALL_ACCESS);
  ASSERT_NE(nullptr, there);
  FORM_INFO_1W elsewhere = MakeForm(u"Elsewhere", 100000, 300000, 0);
  ASSERT_TRUE(AddFormW(there, 1, reinterpret_cast<LPBYTE>(&elsewhere)));
  const auto thereForms = Enum(there);
  // 118 built-in forms and Elsewhere alone: Cache A, still stored in the first folder, must not be
  // carried over.
  ASSERT_EQ(119u, thereForms.size());
  EXPECT_EQ(u"Elsewhere"s, thereForms.back().name);
  DWORD needed = 0;
  EXPECT_FALSE(GetFormW(there, const_cast<LPWSTR>(u"Cache A"), 1, nullptr, 0, &needed));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_FORM_NAME), GetLastError());
}

// Another process sharing the data folder adds, changes and deletes forms
// while this one keeps asking: each answer shows the stored forms.
TEST_F(FormsTest, TheListFollowsChangesOfAnotherProcess) {
  HANDLE admin = Open(kOffice, PRINTER_ALL_ACCESS);
  ASSERT_NE(nullptr, admin);
  FORM_INFO_1W a = MakeForm(u"Peer A", 100000, 300000, 0);
  ASSERT_TRUE(AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&a)));
  // Also the index of the first user form, so Peer A stays at forms[builtin] throughout.
  const std::size_t builtin = 118;
  ASSERT_EQ(builtin + 1, Enum(admin).size());
  // Runs `change` in a child process; true when it succeeded there.
  auto inChild = [&](auto change) {
    const pid_t child = fork();
    if (child == 0) {
      HANDLE h = nullptr;
      PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
      const bool ok = OpenPrinterW(const_cast<LPWSTR>(kOffice), &h, &d) && change(h);
      // _exit skips the exit handlers and stream buffers inherited from the test program, which
      // would otherwise run or be flushed a second time in the child.
      _exit(ok ? 0 : 1);
    }
    int status = -1;
    // The order matters: after a failed fork, waitpid would be given -1 and wait for any child,
    // and the exit code means something only after a normal exit.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  ASSERT_TRUE(inChild([](HANDLE h) {
    FORM_INFO_1W b = MakeForm(u"Peer B", 200000, 300000, 0);
    return AddFormW(h, 1, reinterpret_cast<LPBYTE>(&b)) != FALSE;
  }));
  auto forms = Enum(admin);
  ASSERT_EQ(builtin + 2, forms.size());
  EXPECT_EQ(u"Peer B"s, forms[builtin + 1].name);
  ASSERT_TRUE(inChild([](HANDLE h) {
    FORM_INFO_1W wider = MakeForm(u"x", 250000, 300000, 0);
    return SetFormW(h, const_cast<LPWSTR>(u"Peer A"), 1, reinterpret_cast<LPBYTE>(&wider)) != FALSE;
  }));
  forms = Enum(admin);
  ASSERT_EQ(builtin + 2, forms.size());
  // Changing Peer A from the other process kept its place in front of Peer B.
  EXPECT_EQ(250000, forms[builtin].size.cx);
  ASSERT_TRUE(inChild([](HANDLE h) { return DeleteFormW(h, const_cast<LPWSTR>(u"Peer B")) != FALSE; }));
  DWORD needed = 0;
  SetLastError(0);
  EXPECT_FALSE(GetFormW(admin, const_cast<LPWSTR>(u"Peer B"), 1, nullptr, 0, &needed));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_FORM_NAME), GetLastError());
  EXPECT_EQ(builtin + 1, Enum(admin).size());
  // This process adds after the other's changes: the new form goes last.
  FORM_INFO_1W c = MakeForm(u"Peer C", 100000, 300000, 0);
  ASSERT_TRUE(AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&c)));
  forms = Enum(admin);
  ASSERT_EQ(builtin + 2, forms.size());
  EXPECT_EQ(u"Peer C"s, forms[builtin + 1].name);
}

TEST_F(FormsTest, FormChangesAreCheckedAndNeedAdministration) {
  HANDLE admin = Open(kOffice, PRINTER_ALL_ACCESS);
  HANDLE user = Open(kOffice, PRINTER_ACCESS_USE);
  ASSERT_NE(nullptr, admin);
  ASSERT_NE(nullptr, user);
  FORM_INFO_1W ok = MakeForm(u"Postcard Plus", 100000, 150000, 1000);
  // Stored first so that the rows below have a name to clash with, and so that the end of the test
  // can show it unchanged.
  ASSERT_TRUE(AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&ok)));

  FORM_INFO_1W dup = MakeForm(u"POSTCARD plus", 100000, 150000, 0);
  FORM_INFO_1W builtinName = MakeForm(u"a4", 210000, 297000, 0);
  FORM_INFO_1W zero = MakeForm(u"Zero", 0, 150000, 0);
  FORM_INFO_1W areaOutside = MakeForm(u"Outside", 100000, 150000, 0);
  // One unit past the sheet's right edge of 100000, the smallest overrun there is.
  areaOutside.ImageableArea.right = 100001;
  FORM_INFO_1W areaInverted = MakeForm(u"Inverted", 100000, 150000, 0);
  // Top now equals bottom, both 150000, so the area has no height.
  areaInverted.ImageableArea.top = 150000;
  FORM_INFO_1W noName = MakeForm(u"", 100000, 150000, 0);
  // 66 characters. The size is a valid one, so only the name can be the cause of the refusal.
  FORM_INFO_1W longName = MakeForm(u"A form name that is much longer than sixty-three characters allows", 1000, 1000, 0);
  FORM_INFO_1W builtinFlag = MakeForm(u"Fake Builtin", 100000, 150000, 0);
  builtinFlag.Flags = FORM_BUILTIN;

  // The first and last rows pass a record whose name already exists, yet expect the access and
  // level errors. Those checks therefore have to come before the one for duplicates.
  const struct {
    const char* label;
    HANDLE h;
    FORM_INFO_1W* form;
    DWORD level;
    DWORD error;
  } adds[] = {
      {"no administration", user, &ok, 1, ERROR_ACCESS_DENIED},
      {"same name, other case", admin, &dup, 1, ERROR_FILE_EXISTS},
      {"built-in name", admin, &builtinName, 1, ERROR_FILE_EXISTS},
      {"zero width", admin, &zero, 1, ERROR_INVALID_FORM_SIZE},
      {"area outside the sheet", admin, &areaOutside, 1, ERROR_INVALID_FORM_SIZE},
      {"empty area", admin, &areaInverted, 1, ERROR_INVALID_FORM_SIZE},
      {"empty name", admin, &noName, 1, ERROR_INVALID_PARAMETER},
      {"name too long", admin, &longName, 1, ERROR_INVALID_PARAMETER},
      {"built-in flag", admin, &builtinFlag, 1, ERROR_INVALID_PARAMETER},
      {"level 2", admin, &ok, 2, ERROR_INVALID_LEVEL},
  };
  for (const auto& c : adds) {
    SCOPED_TRACE(c.label);
    SetLastError(0);
    EXPECT_FALSE(AddFormW(c.h, c.level, reinterpret_cast<LPBYTE>(c.form)));
    EXPECT_EQ(c.error, GetLastError());
  }
  // The 118 built-in forms and Postcard Plus: none of the refused adds left anything behind.
  EXPECT_EQ(119u, Enum(user).size());

  SetLastError(0);
  EXPECT_FALSE(SetFormW(user, const_cast<LPWSTR>(u"Postcard Plus"), 1, reinterpret_cast<LPBYTE>(&ok)));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  // The record itself is valid; it is refused because a built-in form can't be changed.
  EXPECT_FALSE(SetFormW(admin, const_cast<LPWSTR>(u"A4"), 1, reinterpret_cast<LPBYTE>(&ok)));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(SetFormW(admin, const_cast<LPWSTR>(u"Missing"), 1, reinterpret_cast<LPBYTE>(&ok)));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_FORM_NAME), GetLastError());
  EXPECT_FALSE(SetFormW(admin, const_cast<LPWSTR>(u"Postcard Plus"), 1, reinterpret_cast<LPBYTE>(&areaOutside)));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_FORM_SIZE), GetLastError());
  EXPECT_FALSE(DeleteFormW(user, const_cast<LPWSTR>(u"Postcard Plus")));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_FALSE(DeleteFormW(admin, const_cast<LPWSTR>(u"Letter")));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(DeleteFormW(admin, const_cast<LPWSTR>(u"Missing")));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_FORM_NAME), GetLastError());

  // The refused changes left the form as it was.
  auto buf = QueryRecord([&](LPBYTE b, DWORD n, LPDWORD need) {
    return GetFormW(user, const_cast<LPWSTR>(u"Postcard Plus"), 1, b, n, need);
  });
  auto* f = reinterpret_cast<FORM_INFO_1W*>(buf.data());
  EXPECT_EQ(100000, f->Size.cx);
  // 100000 less the margin of 1000. Had the refused change with areaOutside been stored, this
  // would be 100001.
  EXPECT_EQ(99000, f->ImageableArea.right);
}

TEST_F(FormsTest, AFormWriteFaultRefusesThatFormOnly) {
  HANDLE admin = Open(kOffice, PRINTER_ALL_ACCESS);
  ASSERT_NE(nullptr, admin);
  FORM_INFO_1W refused = MakeForm(u"Refused Size", 100000, 150000, 0);
  FORM_INFO_1W other = MakeForm(u"Other Size", 100000, 150000, 0);
  // The form has to exist before the fault is set, so that the refused call is a change and not an
  // add.
  ASSERT_TRUE(AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&refused)));
  ASSERT_TRUE(tarn_SetFormWriteFault(u"Refused Size"));
  // The new size is valid and the area still covers the full sheet, so the refusal below comes
  // from the fault. The same record is accepted once the fault is cleared.
  refused.Size.cx = refused.ImageableArea.right = 120000;
  SetLastError(0);
  EXPECT_FALSE(SetFormW(admin, refused.pName, 1, reinterpret_cast<LPBYTE>(&refused)));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  // Goes through while the fault is still set, since the fault is tied to the other form's name.
  EXPECT_TRUE(AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&other)));
  ASSERT_TRUE(tarn_SetFormWriteFault(nullptr));
  EXPECT_TRUE(SetFormW(admin, refused.pName, 1, reinterpret_cast<LPBYTE>(&refused)));
}

}  // namespace
