// Printers, drivers, printer data and the install API of the spooler stand-in.
#include <cstring>
#include <functional>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "spool_fixture.h"

using namespace tarn::testing;
using namespace std::string_literals;

namespace {

// Drives a spooler API through two printers, kOffice and kLocked, that are installed with the
// driver kDriver before a test body runs. Most tests open a handle with a chosen access mask, call
// one query or change, and then compare the returned record or error with fixed expectations.
// Records are fetched with QueryRecord, whose buffer holds the struct and the strings it points
// to, so a pointer taken from a record is good only while that buffer lives. The tests share the
// caller's administrator setting, the registry behind the printers and the last error, so each
// test sets or clears the ones it depends on before the call it checks.
class SpoolerTest : public SpoolerFixture {};

// --- opening printers with access rights ----------------------------------------------

struct AccessCase {
  const char* label;
  const char16_t* printer;
  // The mask is part of what decides the outcome, not only the caller: on kOffice the same
  // non-administrator may change data after asking for PRINTER_ACCESS_ADMINISTER, but not after
  // asking for PRINTER_ACCESS_USE.
  ACCESS_MASK access;  // 0: no PRINTER_DEFAULTS
  bool callerIsAdmin;
  // When false, Open must give null and leave ERROR_ACCESS_DENIED as the last error; canAdminister
  // is then not looked at.
  bool opens;
  bool canAdminister;  // SetPrinterDataW succeeds through the handle
};

// The kLocked rows separate a demand from a request. PRINTER_ALL_ACCESS and GENERIC_ALL name
// rights that a plain caller lacks, so the open as a whole fails. MAXIMUM_ALLOWED asks for
// whatever can be had, so it opens, yet without the right to change data. With an administrator as
// caller, the same two kinds of mask both open and can administer.
const AccessCase kAccessCases[] = {
    {"no defaults", kOffice, 0, false, true, false},
    {"use", kOffice, PRINTER_ACCESS_USE, false, true, false},
    {"administer", kOffice, PRINTER_ACCESS_ADMINISTER, false, true, true},
    {"all access", kOffice, PRINTER_ALL_ACCESS, false, true, true},
    {"generic read", kOffice, GENERIC_READ, false, true, false},
    {"admin-only printer, use", kLocked, PRINTER_ACCESS_USE, false, true, false},
    {"admin-only printer, administer", kLocked, PRINTER_ACCESS_ADMINISTER, false, false, false},
    {"admin-only printer, all access", kLocked, PRINTER_ALL_ACCESS, false, false, false},
    {"admin-only printer, generic all", kLocked, GENERIC_ALL, false, false, false},
    {"admin-only printer, maximum allowed", kLocked, MAXIMUM_ALLOWED, false, true, false},
    {"admin-only printer, admin caller", kLocked, PRINTER_ALL_ACCESS, true, true, true},
    {"admin-only printer, admin caller, maximum", kLocked, MAXIMUM_ALLOWED, true, true, true},
};

// Runs each row of kAccessCases as open, write, read. The write shows which rights the handle
// really carries, since a successful open alone doesn't tell a reduced grant from a full one.
TEST_F(SpoolerTest, OpenPrinterGrantsWhatTheCallerMayHave) {
  for (const auto& c : kAccessCases) {
    SCOPED_TRACE(c.label);
    // Must come before Open, and is set for each row so that the value of the previous row doesn't
    // carry over.
    tarn_SetSpoolerCallerAdmin(c.callerIsAdmin ? 1 : 0);
    // Clears the code left by the previous row; otherwise an old ERROR_ACCESS_DENIED could satisfy
    // the check below.
    SetLastError(0);
    HANDLE h = Open(c.printer, c.access);
    ASSERT_EQ(c.opens, h != nullptr);
    if (!c.opens) {
      EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
      continue;
    }
    DWORD v = 7;
    // The printer data functions hand back their error code as the result, so rc is checked here
    // and not GetLastError. The size 4 is that of the DWORD in v.
    DWORD rc = SetPrinterDataW(h, const_cast<LPWSTR>(u"Probe"), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4);
    EXPECT_EQ(c.canAdminister ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_ACCESS_DENIED), rc);
    // Reading works through every handle.
    DWORD needed = 0;
    // A null buffer of size 0 asks for the size alone. Failing with ERROR_INSUFFICIENT_BUFFER is
    // the good outcome: the call got past the handle and access checks and stopped only at the
    // buffer.
    EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  }
}

// Walks the variable through "1", "yes" and unset without setting the caller again, so the answer
// has to follow the environment as it is at the time of each call.
TEST_F(SpoolerTest, AdministratorCallerCanComeFromTheEnvironment) {
  // With -1 neither yes nor no is forced, and TARN_SPOOLER_ADMIN decides; the other tests that set
  // the caller pass 1 or 0.
  tarn_SetSpoolerCallerAdmin(-1);
  setenv("TARN_SPOOLER_ADMIN", "1", 1);
  EXPECT_TRUE(tarn_IsSpoolerCallerAdmin());
  EXPECT_NE(nullptr, Open(kLocked, PRINTER_ALL_ACCESS));
  setenv("TARN_SPOOLER_ADMIN", "yes", 1);  // only "1" counts
  EXPECT_FALSE(tarn_IsSpoolerCallerAdmin());
  unsetenv("TARN_SPOOLER_ADMIN");
  EXPECT_FALSE(tarn_IsSpoolerCallerAdmin());
  // The same open succeeded above while the variable was "1", so the refusal here comes from the
  // changed environment alone.
  EXPECT_EQ(nullptr, Open(kLocked, PRINTER_ALL_ACCESS));
}

// Uses the usual two calls, first for the size and then for the data, and then varies one argument
// at a time with a buffer already known to be large enough.
TEST_F(SpoolerTest, DriverDirectoryOfTheX64Environment) {
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, buffer.data(), needed, &needed));
  const std::u16string folder(reinterpret_cast<const char16_t*>(buffer.data()));
  EXPECT_EQ(folder, u"C:\\Windows\\System32\\spool\\DRIVERS\\x64");
  // The size is in bytes and counts the terminator: the path has 37 characters, so needed is (37 +
  // 1) * 2 = 76.
  EXPECT_EQ(needed, (folder.size() + 1) * sizeof(char16_t));
  std::u16string x64 = u"Windows x64", x86 = u"Windows NT x86";
  // Naming the x64 environment gives the same result as passing null for it.
  EXPECT_TRUE(GetPrinterDriverDirectoryW(nullptr, x64.data(), 1, buffer.data(), needed, &needed));
  EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, x86.data(), 1, buffer.data(), needed, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ENVIRONMENT));
  // Another level is reported here as ERROR_INVALID_PARAMETER, while GetPrinterW and
  // GetPrinterDriverW answer ERROR_INVALID_LEVEL.
  EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 2, buffer.data(), needed, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(SpoolerTest, OpenPrinterRefusesUnknownAndMalformedNames) {
  // An unknown name, an empty one, and names holding a backslash or a comma all end in the same
  // error.
  for (const char16_t* name : {u"No Such Printer", u"", u"Office\\TQ820", u"Office,TQ820"}) {
    // Starts as a non-null value so that the last check proves the failed call wrote null to the
    // output, rather than leaving it alone.
    HANDLE h = reinterpret_cast<HANDLE>(1);
    SetLastError(0);
    EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(name), &h, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME), GetLastError());
    EXPECT_EQ(nullptr, h);
  }
}

// The lookup ignores case, but the record must carry the spelling the printer was installed with,
// not the one the caller typed.
TEST_F(SpoolerTest, PrinterNamesCompareWithoutCaseAndAnswerAsStored) {
  HANDLE h = Open(u"office tq820", PRINTER_ACCESS_USE);
  ASSERT_NE(nullptr, h);
  auto buf = QueryRecord([&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterW(h, 1, b, n, need); });
  EXPECT_EQ(std::u16string(kOffice), reinterpret_cast<PRINTER_INFO_1W*>(buf.data())->pName);
}

// After the close, a second close, a printer query and a data query are all tried with the old
// handle value.
TEST_F(SpoolerTest, ClosedHandlesAreInvalid) {
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kOffice), &h, nullptr));
  EXPECT_TRUE(ClosePrinter(h));
  SetLastError(0);
  EXPECT_FALSE(ClosePrinter(h));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  DWORD needed = 0;
  // A null buffer would give ERROR_INSUFFICIENT_BUFFER on a live handle, so this also fixes the
  // order of checks: the handle comes before the buffer.
  EXPECT_FALSE(GetPrinterW(h, 1, nullptr, 0, &needed));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  DWORD type = 0;
  // Here the error is the return value, unlike the two calls above, which return FALSE and set the
  // last error.
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE),
            GetPrinterDataW(h, const_cast<LPWSTR>(u"x"), &type, nullptr, 0, &needed));
}

// --- GetPrinterW --------------------------------------------------------------------------

TEST_F(SpoolerTest, GetPrinterLevel1PacksStringsAfterTheRecord) {
  // The location set here turns up only inside pDescription at level 1, while the comment has a
  // field of its own.
  ASSERT_TRUE(tarn_SetPrinterComment(kOffice, u"Second floor", u"Room 2.14"));
  HANDLE h = Open(kOffice, PRINTER_ACCESS_USE);
  ASSERT_NE(nullptr, h);
  auto buf = QueryRecord([&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterW(h, 1, b, n, need); });
  auto* p = reinterpret_cast<PRINTER_INFO_1W*>(buf.data());
  // The description is put together from printer name, driver name and location, joined by commas
  // without spaces.
  EXPECT_EQ(u"Office TQ820,Venspar TQ820 d,Room 2.14"s, p->pDescription);
  EXPECT_EQ(std::u16string(kOffice), p->pName);
  EXPECT_EQ(u"Second floor"s, p->pComment);
  // Each string has to lie in the caller's buffer and behind the fixed struct. A pointer into the
  // spooler's own memory or one overlapping the record would fail here.
  for (LPCWSTR s : {p->pDescription, p->pName, p->pComment}) {
    EXPECT_TRUE(StringInBuffer(buf, s));
    EXPECT_GE(reinterpret_cast<const BYTE*>(s), buf.data() + sizeof(PRINTER_INFO_1W));
  }
  // One byte short is still too small.
  std::vector<BYTE> small(buf.size() - 1);
  DWORD needed = 0;
  SetLastError(0);
  EXPECT_FALSE(GetPrinterW(h, 1, small.data(), static_cast<DWORD>(small.size()), &needed));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  // The failed call still reports the full size, so a caller can retry with needed instead of
  // guessing.
  EXPECT_EQ(buf.size(), needed);
}

// Checks the fields against what the fixture installed, and that the strings travel inside the
// returned buffer.
TEST_F(SpoolerTest, GetPrinterLevel2AnswersTheInstalledPrinter) {
  HANDLE h = Open(kOffice, PRINTER_ACCESS_USE);
  ASSERT_NE(nullptr, h);
  auto buf = QueryRecord([&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterW(h, 2, b, n, need); });
  auto* p = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  EXPECT_EQ(nullptr, p->pServerName);
  EXPECT_EQ(std::u16string(kOffice), p->pPrinterName);
  EXPECT_EQ(u"IP_10.0.0.5"s, p->pPortName);
  EXPECT_EQ(std::u16string(kDriver), p->pDriverName);
  EXPECT_EQ(u"winprint"s, p->pPrintProcessor);
  EXPECT_EQ(u"RAW"s, p->pDatatype);
  EXPECT_EQ(static_cast<DWORD>(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI), p->Attributes);
  EXPECT_EQ(nullptr, p->pDevMode);  // none stored yet
  // The list includes fields this test has no expected text for, such as the share name, separator
  // file and parameters; these too must point into the buffer.
  for (LPCWSTR s : {p->pPrinterName, p->pShareName, p->pPortName, p->pDriverName, p->pComment, p->pLocation,
                    p->pSepFile, p->pPrintProcessor, p->pDatatype, p->pParameters})
    EXPECT_TRUE(StringInBuffer(buf, s));
}

// Stores a DEVMODE with driver-private bytes behind it, reads it back through level 2, tries a
// malformed one, and then removes it.
TEST_F(SpoolerTest, GetPrinterLevel2CarriesTheStoredDevmodeWithItsPrivatePart) {
  // An odd count, so the whole block has an odd length and a copy that rounds its size to whole
  // words would be noticed by the comparison.
  constexpr WORD kExtra = 101;
  std::vector<BYTE> dmBytes(sizeof(DEVMODEW) + kExtra);
  auto* dm = reinterpret_cast<DEVMODEW*>(dmBytes.data());
  // Copies the characters without a terminator. The vector starts out zeroed, which supplies it.
  std::memcpy(dm->dmDeviceName, kOffice, std::u16string(kOffice).size() * sizeof(WCHAR));
  dm->dmSpecVersion = DM_SPECVERSION;
  dm->dmSize = sizeof(DEVMODEW);
  // The private part is found through the header: the full length is dmSize + dmDriverExtra, so
  // both must be set before the DEVMODE is stored.
  dm->dmDriverExtra = kExtra;
  dm->dmFields = DM_PAPERSIZE | DM_ORIENTATION;
  dm->dmPaperSize = 9;
  // The pattern runs 1, 8, 15 and so on modulo 256, ending at 189 for i = 100. No two of the 101
  // bytes are equal, so a shifted or shortened copy cannot match.
  for (WORD i = 0; i < kExtra; ++i) dmBytes[sizeof(DEVMODEW) + i] = static_cast<BYTE>(i * 7 + 1);
  ASSERT_TRUE(tarn_SetPrinterDevMode(kOffice, dm));

  HANDLE h = Open(kOffice, PRINTER_ACCESS_USE);
  ASSERT_NE(nullptr, h);
  auto buf = QueryRecord([&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterW(h, 2, b, n, need); });
  auto* p = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  ASSERT_NE(nullptr, p->pDevMode);
  // The DEVMODE shares the buffer with strings of varying length, so its start has to be aligned
  // to 8 explicitly; it can't simply follow the last string.
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p->pDevMode) % 8);
  // Checked before the memcmp so that the comparison doesn't read past the end of buf.
  ASSERT_TRUE(InBuffer(buf, p->pDevMode, dmBytes.size()));
  EXPECT_EQ(0, std::memcmp(p->pDevMode, dmBytes.data(), dmBytes.size()));

  // A DEVMODE whose header claims less than a DEVMODE's fixed part is refused.
  DEVMODEW bad{};
  bad.dmSize = 10;
  SetLastError(0);
  EXPECT_FALSE(tarn_SetPrinterDevMode(kOffice, &bad));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  // Null clears the stored DEVMODE. The handle opened earlier then sees pDevMode as null, so the
  // record is built from the current state and not from the state at opening.
  ASSERT_TRUE(tarn_SetPrinterDevMode(kOffice, nullptr));
  buf = QueryRecord([&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterW(h, 2, b, n, need); });
  EXPECT_EQ(nullptr, reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pDevMode);
}

// First checks the record of kOffice, then changes the time-outs of kLocked directly in the
// registry to see where the two numbers come from.
TEST_F(SpoolerTest, GetPrinterLevel5AnswersNamePortAttributesAndTimeouts) {
  HANDLE h = Open(kOffice, PRINTER_ACCESS_USE);
  ASSERT_NE(nullptr, h);
  auto buf = QueryRecord([&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterW(h, 5, b, n, need); });
  auto* p = reinterpret_cast<PRINTER_INFO_5W*>(buf.data());
  EXPECT_EQ(std::u16string(kOffice), p->pPrinterName);
  EXPECT_EQ(u"IP_10.0.0.5"s, p->pPortName);
  EXPECT_EQ(static_cast<DWORD>(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI), p->Attributes);
  EXPECT_EQ(15000u, p->DeviceNotSelectedTimeout);
  EXPECT_EQ(45000u, p->TransmissionRetryTimeout);
  for (LPCWSTR s : {p->pPrinterName, p->pPortName}) {
    EXPECT_TRUE(StringInBuffer(buf, s));
    EXPECT_GE(reinterpret_cast<const BYTE*>(s), buf.data() + sizeof(PRINTER_INFO_5W));
  }
  // One byte less than the full record must be refused, with the full size still reported.
  std::vector<BYTE> small(buf.size() - 1);
  DWORD needed = 0;
  SetLastError(0);
  EXPECT_FALSE(GetPrinterW(h, 5, small.data(), static_cast<DWORD>(small.size()), &needed));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_EQ(buf.size(), needed);

  // The time-outs the printer's key holds; a printer added before they were
  // stored answers the defaults.
  HKEY key = nullptr;
  // The printer's name is itself the last part of the key path.
  const std::u16string path = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\"s + kLocked;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key));
  const DWORD dns = 2500;
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetValueExW(key, u"dnsTimeout", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dns), sizeof dns));
  // Removing the value imitates a printer that was added without it. The other time-out is set to
  // 2500, so one query covers both a stored value and a missing one.
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, u"txTimeout"));
  RegCloseKey(key);
  HANDLE locked = Open(kLocked, PRINTER_ACCESS_USE);
  ASSERT_NE(nullptr, locked);
  buf = QueryRecord([&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterW(locked, 5, b, n, need); });
  p = reinterpret_cast<PRINTER_INFO_5W*>(buf.data());
  EXPECT_EQ(std::u16string(kLocked), p->pPrinterName);
  EXPECT_EQ(u"LPT1:"s, p->pPortName);
  EXPECT_EQ(static_cast<DWORD>(PRINTER_ATTRIBUTE_LOCAL), p->Attributes);
  // dnsTimeout is read from the key as 2500, while the missing txTimeout falls back to 45000. The
  // fallback applies to each value separately.
  EXPECT_EQ(2500u, p->DeviceNotSelectedTimeout);
  EXPECT_EQ(45000u, p->TransmissionRetryTimeout);
}

// The buffer is large enough for these calls, so each failure comes from the one argument that is
// wrong.
TEST_F(SpoolerTest, GetPrinterRefusesOtherLevelsAndMissingOutputs) {
  HANDLE h = Open(kOffice, PRINTER_ACCESS_USE);
  ASSERT_NE(nullptr, h);
  std::vector<BYTE> buf(4096);
  DWORD needed = 0;
  SetLastError(0);
  EXPECT_FALSE(GetPrinterW(h, 3, buf.data(), 4096, &needed));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_LEVEL), GetLastError());
  EXPECT_FALSE(GetPrinterW(h, 1, buf.data(), 4096, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  // A null buffer is accepted as a size query only together with size 0. With a size of 4096 it is
  // an error of its own.
  EXPECT_FALSE(GetPrinterW(h, 1, nullptr, 4096, &needed));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_USER_BUFFER), GetLastError());
}

// --- GetPrinterDriverW ---------------------------------------------------------------------

TEST_F(SpoolerTest, GetPrinterDriverAnswersFullWindowsPaths) {
  // The list is a double-terminated one: each \0 ends an entry, and the literal's own terminator
  // adds the empty string that ends the list.
  ASSERT_TRUE(tarn_SetPrinterDriverDependentFiles(kDriver, u"tarnres.jrq\0tarndm64.dll\0Z:\\opt\\tarn\\extra.dat\0"));
  HANDLE h = Open(kOffice, PRINTER_ACCESS_USE);
  ASSERT_NE(nullptr, h);
  const std::u16string dir = std::u16string(kDriverDir) + u"\\";

  // A null environment selects the x64 driver, as pEnvironment shows below.
  auto b2 = QueryRecord(
      [&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterDriverW(h, nullptr, 2, b, n, need); });
  auto* d2 = reinterpret_cast<DRIVER_INFO_2W*>(b2.data());
  EXPECT_EQ(3u, d2->cVersion);
  EXPECT_EQ(std::u16string(kDriver), d2->pName);
  EXPECT_EQ(u"Windows x64"s, d2->pEnvironment);
  EXPECT_EQ(dir + u"tarndraw.dll", d2->pDriverPath);
  EXPECT_EQ(dir + u"VTQ820.DDD", d2->pDataFile);
  EXPECT_EQ(dir + u"tarnui.dll", d2->pConfigFile);
  for (LPCWSTR s : {d2->pName, d2->pEnvironment, d2->pDriverPath, d2->pDataFile, d2->pConfigFile})
    EXPECT_TRUE(StringInBuffer(b2, s));

  auto b3 = QueryRecord([&](LPBYTE b, DWORD n, LPDWORD need) {
    return GetPrinterDriverW(h, const_cast<LPWSTR>(u"windows X64"), 3, b, n, need);
  });
  auto* d3 = reinterpret_cast<DRIVER_INFO_3W*>(b3.data());
  // Level 3 carries the level 2 fields plus help file, dependent files, monitor name and default
  // data type, so it must take more room.
  EXPECT_GT(b3.size(), b2.size());
  EXPECT_EQ(dir + u"VTQ820.DDD", d3->pDataFile);
  EXPECT_EQ(dir + u"tarnui.hlp", d3->pHelpFile);
  std::u16string deps;
  // Steps over each entry and its terminator until it meets an empty string. The "|" marks where
  // one entry ended, so entries that ran together would show in the comparison.
  for (const WCHAR* p = d3->pDependentFiles; *p; p += std::u16string(p).size() + 1) deps += std::u16string(p) + u"|";
  // Bare names get the driver directory in front, while the entry that already has a drive and
  // path is passed through unchanged.
  EXPECT_EQ(dir + u"tarnres.jrq|" + dir + u"tarndm64.dll|Z:\\opt\\tarn\\extra.dat|", deps);
  EXPECT_TRUE(StringInBuffer(b3, d3->pMonitorName));
  EXPECT_TRUE(StringInBuffer(b3, d3->pDefaultDataType));
}

TEST_F(SpoolerTest, GetPrinterDriverRefusesOtherEnvironmentsAndLevels) {
  HANDLE h = Open(kOffice, PRINTER_ACCESS_USE);
  ASSERT_NE(nullptr, h);
  std::vector<BYTE> buf(4096);
  DWORD needed = 0;
  // "Windows NT x86" is a known environment that has no driver installed, so it differs from
  // "Bogus OS", which isn't an environment at all. GetPrinterDriverDirectoryW makes no such
  // difference and answers ERROR_INVALID_ENVIRONMENT for x86.
  const struct {
    const char16_t* env;
    DWORD level;
    DWORD error;
  } cases[] = {
      {u"Windows NT x86", 2, ERROR_UNKNOWN_PRINTER_DRIVER},
      {u"Bogus OS", 2, ERROR_INVALID_ENVIRONMENT},
      {nullptr, 1, ERROR_INVALID_LEVEL},
      {nullptr, 4, ERROR_INVALID_LEVEL},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(GetPrinterDriverW(h, const_cast<LPWSTR>(c.env), c.level, buf.data(), 4096, &needed));
    EXPECT_EQ(c.error, GetLastError());
  }
}

// --- printer data ------------------------------------------------------------------------------

TEST_F(SpoolerTest, PrinterDataSizeQueryMoreDataAndReadBack) {
  HANDLE admin = Open(kOffice, PRINTER_ALL_ACCESS);
  HANDLE user = Open(kOffice, PRINTER_ACCESS_USE);
  ASSERT_NE(nullptr, admin);
  ASSERT_NE(nullptr, user);
  std::vector<BYTE> blob(768);
  // Steps by 31 modulo 256, so neighbouring bytes differ: the values begin 5, 36, 67 and wrap from
  // 253 at i = 8 to 28 at i = 9.
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<BYTE>(i * 31 + 5);
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
            SetPrinterDataW(admin, const_cast<LPWSTR>(u"PrinterData1"), REG_BINARY, blob.data(), 768));

  LPWSTR name = const_cast<LPWSTR>(u"printerdata1");  // value names compare without case
  DWORD type = 0, needed = 0;
  // Printer data reports a short buffer as ERROR_MORE_DATA, not ERROR_INSUFFICIENT_BUFFER, and
  // fills in type and size even so.
  EXPECT_EQ(static_cast<DWORD>(ERROR_MORE_DATA), GetPrinterDataW(user, name, &type, nullptr, 0, &needed));
  EXPECT_EQ(768u, needed);
  EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
  // Larger than the value and filled with 0xEE, so that a write beyond byte 767 can be seen
  // afterwards.
  std::vector<BYTE> out(1024, 0xEE);
  // Cleared so that the 768 checked next must come from the call with the short buffer.
  needed = 0;
  EXPECT_EQ(static_cast<DWORD>(ERROR_MORE_DATA), GetPrinterDataW(user, name, &type, out.data(), 767, &needed));
  EXPECT_EQ(768u, needed);
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetPrinterDataW(user, name, &type, out.data(), 1024, &needed));
  EXPECT_EQ(768u, needed);
  EXPECT_EQ(0, std::memcmp(out.data(), blob.data(), 768));
  EXPECT_EQ(0xEE, out[768]);  // nothing written past the value

  // A missing value.
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND),
            GetPrinterDataW(user, const_cast<LPWSTR>(u"PRNID"), &type, nullptr, 0, &needed));
  // The other printer has data of its own.
  HANDLE other = Open(kLocked, PRINTER_ACCESS_USE);
  // Same value name, other printer: finding nothing shows that the data is kept per printer.
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetPrinterDataW(other, name, &type, nullptr, 0, &needed));
}

// Set and delete are each tried with the plain handle and then with the administering one, with a
// read between them to show the refused delete left the value alone.
TEST_F(SpoolerTest, PrinterDataChangesNeedAdministration) {
  HANDLE admin = Open(kOffice, PRINTER_ACCESS_ADMINISTER);
  HANDLE user = Open(kOffice, PRINTER_ACCESS_USE);
  ASSERT_NE(nullptr, admin);
  ASSERT_NE(nullptr, user);
  std::u16string text = u"tarnui.dll";
  auto* bytes = reinterpret_cast<LPBYTE>(text.data());
  // The size of a REG_SZ is in bytes and includes the terminator: "tarnui.dll" gives (10 + 1) * 2
  // = 22.
  DWORD size = static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
  LPWSTR name = const_cast<LPWSTR>(u"SPLUserModePrinterDriver");
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), SetPrinterDataW(user, name, REG_SZ, bytes, size));
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SetPrinterDataW(admin, name, REG_SZ, bytes, size));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), DeletePrinterDataW(user, name));

  WCHAR out[64] = {};
  DWORD type = 0, needed = 0;
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
            GetPrinterDataW(user, name, &type, reinterpret_cast<LPBYTE>(out), sizeof out, &needed));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  EXPECT_EQ(size, needed);
  EXPECT_EQ(text, out);

  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), DeletePrinterDataW(admin, name));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetPrinterDataW(user, name, &type, nullptr, 0, &needed));
  // The value is already gone, so a second delete reports that instead of succeeding quietly.
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), DeletePrinterDataW(admin, name));
}

// Checks from the registry side where SetPrinterDataW stores its values, and how the Ex functions
// address other keys of the same printer.
TEST_F(SpoolerTest, PrinterDataLivesUnderThePrintersRegistryKey) {
  HANDLE admin = Open(kOffice, PRINTER_ALL_ACCESS);
  ASSERT_NE(nullptr, admin);
  DWORD v = 0x5238;
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
            SetPrinterDataW(admin, const_cast<LPWSTR>(u"PrinterDataSize"), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4));
  // Goes to a key other than PrinterDriverData, under a different value name, so the lookups below
  // can tell the two places apart.
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
            SetPrinterDataExW(admin, u"DsSpooler", u"printerName", REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4));

  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Office TQ820\\PrinterDriverData", 0,
                          KEY_READ, &key));
  DWORD got = 0, size = 4, type = 0;
  EXPECT_EQ(ERROR_SUCCESS,
            RegQueryValueExW(key, u"PrinterDataSize", nullptr, &type, reinterpret_cast<LPBYTE>(&got), &size));
  EXPECT_EQ(0x5238u, got);
  RegCloseKey(key);

  // The Ex form with the printer-data key is the plain form; other keys are separate.
  DWORD needed = 0;
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
            GetPrinterDataExW(admin, u"PrinterDriverData", u"PrinterDataSize", &type, reinterpret_cast<LPBYTE>(&got),
                              4, &needed));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND),
            GetPrinterDataW(admin, const_cast<LPWSTR>(u"printerName"), &type, nullptr, 0, &needed));
  // With no room for the data, ERROR_MORE_DATA is the proof that the value exists under DsSpooler;
  // the plain lookup above had to miss it.
  EXPECT_EQ(static_cast<DWORD>(ERROR_MORE_DATA),
            GetPrinterDataExW(admin, u"DsSpooler", u"printerName", &type, nullptr, 0, &needed));
  // An empty key, a leading or trailing backslash and a doubled one would each make an empty path
  // component.
  for (const char16_t* bad : {u"", u"\\DsSpooler", u"a\\\\b", u"DsSpooler\\"})
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER),
              SetPrinterDataExW(admin, bad, u"x", REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4))
        << std::string(bad, bad + std::u16string(bad).size());
}

// Printer data, the driver entry and the access mark of kLocked are each read again after the
// connection has been dropped.
TEST_F(SpoolerTest, DataSurvivesReopeningTheRegistry) {
  HANDLE admin = Open(kOffice, PRINTER_ALL_ACCESS);
  ASSERT_NE(nullptr, admin);
  BYTE id[16];
  for (int i = 0; i < 16; ++i) id[i] = static_cast<BYTE>(i);
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SetPrinterDataW(admin, const_cast<LPWSTR>(u"PRNID"), REG_BINARY, id, 16));

  tarn_ResetPlatform();  // drops the database connection; the root stays

  // Opens anew instead of going on with the handle from before the reset.
  HANDLE h = Open(kOffice, PRINTER_ACCESS_USE);
  ASSERT_NE(nullptr, h);
  BYTE out[16] = {};
  DWORD type = 0, needed = 0;
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
            GetPrinterDataW(h, const_cast<LPWSTR>(u"PRNID"), &type, out, 16, &needed));
  EXPECT_EQ(0, std::memcmp(id, out, 16));
  auto b2 = QueryRecord([&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterDriverW(h, nullptr, 2, b, n, need); });
  EXPECT_EQ(std::u16string(kDriverDir) + u"\\VTQ820.DDD", reinterpret_cast<DRIVER_INFO_2W*>(b2.data())->pDataFile);
  // The admin-only mark survives as well.
  EXPECT_EQ(nullptr, Open(kLocked, PRINTER_ALL_ACCESS));
}

// --- install API -------------------------------------------------------------------------------

TEST_F(SpoolerTest, InstallRefusesBadInput) {
  // Lives outside the table because one lambda holds it by reference until the loop below calls
  // it.
  const std::u16string longName(221, u'x');
  const struct {
    const char* label;
    // The calls are stored and run later in the loop, so that the last error can be cleared
    // directly before each one. Building the table installs nothing.
    std::function<BOOL()> call;
    DWORD error;
  } cases[] = {
      {"duplicate printer, other case", [] { return tarn_AddPrinter(u"OFFICE tq820", kDriver, u"LPT2:", 0, FALSE); },
       ERROR_PRINTER_ALREADY_EXISTS},
      {"unknown driver", [] { return tarn_AddPrinter(u"P2", u"No Driver", u"LPT2:", 0, FALSE); },
       ERROR_UNKNOWN_PRINTER_DRIVER},
      {"printer name with backslash", [] { return tarn_AddPrinter(u"a\\b", kDriver, u"LPT2:", 0, FALSE); },
       ERROR_INVALID_PRINTER_NAME},
      {"printer name too long", [&] { return tarn_AddPrinter(longName.c_str(), kDriver, u"LPT2:", 0, FALSE); },
       ERROR_INVALID_PRINTER_NAME},
      {"no port", [] { return tarn_AddPrinter(u"P3", kDriver, u"", 0, FALSE); }, ERROR_INVALID_PARAMETER},
      {"relative driver directory",
       [] { return tarn_InstallPrinterDriver(u"D2", u"drivers", u"a.dll", u"a.DDD", u"b.dll", nullptr); },
       ERROR_INVALID_PARAMETER},
      {"data file climbing out",
       [] { return tarn_InstallPrinterDriver(u"D2", kDriverDir, u"a.dll", u"..\\a.DDD", u"b.dll", nullptr); },
       ERROR_INVALID_PARAMETER},
      {"missing config file",
       [] { return tarn_InstallPrinterDriver(u"D2", kDriverDir, u"a.dll", u"a.DDD", nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"driver in use", [] { return tarn_DeletePrinterDriver(kDriver); }, ERROR_PRINTER_DRIVER_IN_USE},
      {"delete unknown driver", [] { return tarn_DeletePrinterDriver(u"D9"); }, ERROR_UNKNOWN_PRINTER_DRIVER},
      {"delete unknown printer", [] { return tarn_DeletePrinter(u"Nobody"); }, ERROR_INVALID_PRINTER_NAME},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetLastError(0);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(c.error, GetLastError());
  }
  // Nothing of the refused printers was created.
  for (const char16_t* name : {u"P2", u"P3"}) EXPECT_EQ(nullptr, Open(name, PRINTER_ACCESS_USE));
}

// Deletes in the order the spooler demands: a driver can go only when no printer uses it, so both
// printers are removed before kDriver.
TEST_F(SpoolerTest, DeletedPrintersAndDriversAreGone) {
  // Opened before the deletion on purpose, to see what a handle does once its printer is gone.
  HANDLE h = Open(kLocked, PRINTER_ACCESS_USE);
  ASSERT_NE(nullptr, h);
  ASSERT_TRUE(tarn_DeletePrinter(kLocked));
  EXPECT_EQ(nullptr, Open(kLocked, PRINTER_ACCESS_USE));
  DWORD needed = 0;
  SetLastError(0);
  EXPECT_FALSE(GetPrinterW(h, 1, nullptr, 0, &needed));  // the handle outlived its printer
  // The handle itself still counts as valid; it is the printer behind it that can't be found. A
  // closed handle gives ERROR_INVALID_HANDLE instead.
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME), GetLastError());
  // A printer of the same name starts without the old printer data.
  ASSERT_TRUE(tarn_AddPrinter(kLocked, kDriver, u"LPT1:", 0, FALSE));
  DWORD type = 0;
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND),
            GetPrinterDataW(Open(kLocked, PRINTER_ACCESS_USE), const_cast<LPWSTR>(u"Probe"), &type, nullptr, 0,
                            &needed));
  ASSERT_TRUE(tarn_DeletePrinter(kLocked));
  ASSERT_TRUE(tarn_DeletePrinter(kOffice));
  EXPECT_TRUE(tarn_DeletePrinterDriver(kDriver));
  // With the driver gone, the same name that was installed before is now refused because of its
  // missing driver.
  EXPECT_FALSE(tarn_AddPrinter(kOffice, kDriver, u"LPT1:", 0, FALSE));
  EXPECT_EQ(static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER), GetLastError());
}

// Follows the default printer from the one the fixture set, through an explicit change, to the
// deletion of the default itself.
TEST_F(SpoolerTest, FirstPrinterBecomesTheDefault) {
  DWORD cch = 0;
  SetLastError(0);
  EXPECT_FALSE(GetDefaultPrinterW(nullptr, &cch));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  // This function counts characters, not bytes, and includes the terminator: "Office TQ820" needs
  // 12 + 1 = 13.
  EXPECT_EQ(std::u16string(kOffice).size() + 1, cch);
  std::vector<WCHAR> name(cch);
  ASSERT_TRUE(GetDefaultPrinterW(name.data(), &cch));
  EXPECT_EQ(std::u16string(kOffice), name.data());

  ASSERT_TRUE(SetDefaultPrinterW(kLocked));
  WCHAR buf[64];
  // cch is both input and output, so it must be set back to the buffer's capacity before each
  // call.
  cch = 64;
  ASSERT_TRUE(GetDefaultPrinterW(buf, &cch));
  EXPECT_EQ(std::u16string(kLocked), buf);
  EXPECT_FALSE(SetDefaultPrinterW(u"Nobody"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME), GetLastError());

  ASSERT_TRUE(tarn_DeletePrinter(kLocked));
  cch = 64;
  // Deleting the default leaves no default at all: kOffice is still installed but doesn't move up
  // in its place.
  EXPECT_FALSE(GetDefaultPrinterW(buf, &cch));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}


// A printer or driver being added is never seen half made: whoever finds it
// (another process starting a job beside the installer) finds its driver,
// port and files. A reader polls while the printers and drivers are added.
TEST_F(SpoolerTest, APrinterOrDriverBeingAddedIsSeenWholeOrNotAtAll) {
  constexpr int kRounds = 20;
  for (int i = 0; i < kRounds; ++i) {
    // Fresh names in each round, so the reader starts at a point where neither the driver nor the
    // printer exists.
    const std::u16string driver = u"Racing driver " + tarn_FromUtf8(std::to_string(i));
    const std::u16string printer = u"Racing printer " + tarn_FromUtf8(std::to_string(i));
    // Tells the reader that adding has ended. It is atomic because the two threads use it at the
    // same time.
    std::atomic<bool> added{false};
    // Plain integers are enough: the reader alone changes them while it runs, and this thread
    // reads them after join.
    int seenHalfMade = 0, seenWhole = 0;
    std::thread reader([&] {
      for (bool last = false; !last;) {
        // The flag is read before looking, not after. If it is already true, this pass began after
        // the adding and is a complete final look; reading it afterwards could end the loop on a
        // look that came too early.
        last = added.load();
        HANDLE h = nullptr;
        // Not finding the printer is the permitted "not at all" and counts as neither result. The
        // continue still evaluates the loop condition, so a final pass ends here too.
        if (!OpenPrinterW(const_cast<LPWSTR>(printer.c_str()), &h, nullptr)) continue;
        const std::vector<BYTE> info = QueryRecord([&](LPBYTE buf, DWORD size, LPDWORD needed) {
          return GetPrinterW(h, 2, buf, size, needed);
        });
        const std::vector<BYTE> files = QueryRecord([&](LPBYTE buf, DWORD size, LPDWORD needed) {
          return GetPrinterDriverW(h, nullptr, 3, buf, size, needed);
        });
        ClosePrinter(h);
        const auto* p2 = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
        const auto* d3 = reinterpret_cast<const DRIVER_INFO_3W*>(files.data());
        // The size checks stand before the field accesses they guard: a failed query may leave a
        // buffer smaller than the struct, and such a record counts as half made.
        const bool whole = info.size() >= sizeof(PRINTER_INFO_2W) && p2->pDriverName != nullptr &&
                           std::u16string(p2->pDriverName) == driver && p2->pPortName != nullptr &&
                           std::u16string(p2->pPortName) == u"LPT1:" && files.size() >= sizeof(DRIVER_INFO_3W) &&
                           d3->pDataFile != nullptr && std::u16string(d3->pDataFile).find(u"VTQ820.DDD") !=
                                                           std::u16string::npos;
        (whole ? seenWhole : seenHalfMade)++;
      }
    });
    // The driver goes first because a printer can't be added without it, and the && skips the
    // printer if the driver fails.
    const bool ok = tarn_InstallPrinterDriver(driver.c_str(), kDriverDir, u"tarndraw.dll", u"VTQ820.DDD",
                                              u"tarnui.dll", nullptr) &&
                    tarn_AddPrinter(printer.c_str(), driver.c_str(), u"LPT1:", PRINTER_ATTRIBUTE_LOCAL, FALSE);
    // Set even when the adding failed, since the reader would otherwise loop forever and join
    // would never return.
    added = true;
    // Must come before the assertions. A failing ASSERT leaves the function, and destroying a
    // thread that hasn't been joined terminates the program.
    reader.join();
    ASSERT_TRUE(ok) << GetLastError();
    EXPECT_EQ(0, seenHalfMade) << "round " << i;
    EXPECT_GE(seenWhole, 1) << "round " << i;  // the last look, after the adding, finds it
  }
  // A second adding of a name that is there is refused and changes nothing.
  EXPECT_FALSE(tarn_AddPrinter(u"RACING PRINTER 0", kDriver, u"LPT2:", 0, FALSE));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PRINTER_ALREADY_EXISTS), GetLastError());
}

}  // namespace
