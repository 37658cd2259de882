// The StartDoc checks with their outside components played by our own
// stand-ins: the fax library (a module scripted through the environment),
// the account-prompt COM component (registered in this process) and the
// helper program (a program that writes back its argv).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/messages.h"
#include "tarncst/cst_apply.h"
#include "tarndevmode/printer_data.h"
#include "tarnstore/pd_user.h"
#include "tarndm/dm_core.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/com.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/resource.h"
#include "tarnplat/winreg.h"
#include "tarnui/doc_events.h"
#include "tarnui/plugin.h"
#include "tarnui/print_checks.h"
#include "tarnui/sheet_session.h"
#include "tarnui/auth_prompt.h"
#include "tarnplat/htmlhelp.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/uidriver.h"
#include "escape_recorder.h"
#include "plugin_fixture.h"
#include "scoped_env.h"
#include "tarnmodelctx/testing/sample_driver.h"

namespace {

using snmptest::ScopedEnv;
using tarnplat::UiDriver;

// The EXPECT_TRUE does not stop the caller, and it has to be an EXPECT because an ASSERT cannot be
// used in a function that returns a value. If the mapping fails, the test is marked failed and the
// caller goes on with whatever text tarn_MapPath left in host.
std::string HostPath(const std::u16string& windowsPath) {
  std::string host;
  EXPECT_TRUE(tarn_MapPath(windowsPath, host)) << tarn_ToUtf8(windowsPath);
  return host;
}

// Model feature word 1 with the COM probe (bit 43) and the helper program
// (bit 55) added to the sample's.
constexpr const char* kSampleFeatureWords = "section 39 0x00004583";
// Word 1 starts at feature bit 32, so bit 43 is 0x00000800 and bit 55 is 0x00800000 inside the
// word. Added to the sample's 0x00004583 they give 0x00804D83. The sample text must match the
// model source exactly, since UseVariant hands it on as the text to replace.
constexpr const char* kProbeAndHelperWords = "section 39 0x00804D83";

// Base of the fixtures below. Its helpers all work on printer_ and on the one DC record that
// Record() opens on first use, so a test that wants another printer must switch before it touches
// a setting. SetNumber, SetText, Text and Number change or read that record directly, which is
// also where the checks under test find their settings.
class PrintChecksTest : public uiplugintest::SamplePrinterTest {
 protected:
  // The DC is deleted first, while printer_ is still the handle it was opened on. After a switch
  // variant_ holds the handle that was swapped out, so that is the one closed here, while the one
  // in use stays in printer_ for the base class. The COM classes go after the DELETEDC event, so
  // that event still runs with them registered.
  void TearDown() override {
    if (dcOpen_) DrvDocumentEvent(printer_, Dc(), tarnui::kEventDeleteDc, 0, nullptr, 0, nullptr);
    if (variant_) ClosePrinter(variant_);
    tarnplat::UnregisterAllComClasses();
    SamplePrinterTest::TearDown();
  }
  // A made-up handle value, not a real device context. It is the same on each call, so the
  // CREATEDC, STARTDOC and DELETEDC events all name the same DC.
  HDC Dc() const { return reinterpret_cast<HDC>(0x4321); }

  // Switches the checks to a printer of a model variant (see AddVariant).
  bool UseVariant(const char16_t* name, const std::string& from, const std::string& to) {
    if (!AddVariant(name, from, to)) return false;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(const_cast<LPWSTR>(name), &variant_, &defaults)) return false;
    // From here on every helper that reads printer_ addresses the variant, and the former handle
    // waits in variant_ for TearDown. The switch has to come before the first Record() call: once
    // dcOpen_ is set, Record() opens nothing more and would look up a record the variant never
    // got.
    std::swap(printer_, variant_);
    return true;
  }

  // The printer's DC record, with the job settings as STARTDOCPRE would
  // have read them.
  DocEventRecord* Record() {
    // Opens the DC on the first call by sending CREATEDCPRE and CREATEDCPOST as the spooler would,
    // and later calls only look the record up. dcOpen_ is set as soon as the first event was sent,
    // so a failure further down is not retried, but TearDown still sends DELETEDC. Returns null
    // when there is no record, which callers must check.
    if (!dcOpen_) {
      DEVMODEW* app = nullptr;
      DEVMODEW* out = nullptr;
      EXPECT_EQ(DrvDocumentEvent(printer_, Dc(), tarnui::kEventCreateDcPre, sizeof app, &app, sizeof out, &out), 1);
      dcOpen_ = true;
      DocEventRecord* r = evt_FindDocRecord(printer_);
      if (!r || !out) return nullptr;
      // The settings are copied out of the DEVMODE that CREATEDCPRE returned before CREATEDCPOST
      // hands that buffer back to the driver. After that event the buffer must not be read any
      // more, and the record's own copy is what the tests change.
      std::memcpy(r->settings, out, sizeof r->settings);
      EXPECT_EQ(pd_LoadPrinterData(printer_, r->printerData, r->context), 1);
      DrvDocumentEvent(printer_, Dc(), tarnui::kEventCreateDcPost, sizeof out, &out, 0, nullptr);
    }
    return evt_FindDocRecord(printer_);
  }
  // Reads the setting first only to learn its stored type, then writes the number with that same
  // type, so callers need not know how wide a setting is. The ASSERTs leave just this function,
  // not the test, and therefore callers wrap the call in ASSERT_NO_FATAL_FAILURE.
  void SetNumber(std::uint16_t id, std::uint32_t value) {
    DocEventRecord* r = Record();
    ASSERT_NE(r, nullptr);
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    ASSERT_EQ(fid_GetValue(id, r->settings, r->printerData, &type, &size, &holder), tarndm::kDmaOk) << id;
    ASSERT_EQ(fid_SetValueTypedV(r->settings, r->printerData, id, type, value), tarndm::kDmaOk) << id;
  }
  // The size is in bytes and counts the terminating zero: "bob" gives (3 + 1) * 2 = 8. What is
  // passed is the address of the pointer to the text, not the text itself. The result is false
  // when there is no record or the setting refuses the value, for example as too long.
  bool SetText(std::uint16_t id, const std::u16string& text) {
    DocEventRecord* r = Record();
    const char16_t* value = text.c_str();
    return r && fid_SetValue(id, r->settings, r->printerData, tarndm::kTypeString,
                             static_cast<std::int32_t>((text.size() + 1) * 2), &value) == tarndm::kDmaOk;
  }
  // Answers u"?" when the setting cannot be read, so a failed read differs from an empty text and
  // a test expecting u"" still fails. The text is copied into the returned string before holder,
  // which the pointer came from, goes out of scope.
  std::u16string Text(std::uint16_t id) {
    DocEventRecord* r = Record();
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    if (!r || fid_GetValue(id, r->settings, r->printerData, &type, &size, &holder) != tarndm::kDmaOk) return u"?";
    return static_cast<const char16_t*>(holder.Pointer());
  }
  // The first read serves to find the type that fid_GetValueOfType needs, and to catch a setting
  // that cannot be read. That case answers 0xFFFFFFFF, a value none of the tests expects.
  std::uint32_t Number(std::uint16_t id) {
    DocEventRecord* r = Record();
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    if (!r || fid_GetValue(id, r->settings, r->printerData, &type, &size, &holder) != tarndm::kDmaOk) return 0xFFFFFFFF;
    return static_cast<std::uint32_t>(fid_GetValueOfType(r->settings, r->printerData, id, type));
  }
  std::string Scratch(const std::string& name) const { return root_.path() + "/" + name; }

  HANDLE variant_ = nullptr;
  bool dcOpen_ = false;
};

// --- the fax library -------------------------------------------------------------

class FaxTest : public PrintChecksTest {
 protected:
  // The order matters: the printer is switched before SetNumber opens the DC, and the library is
  // in place before a test can call StartFax. The process number in the name keeps test processes
  // running at the same time from overwriting or deleting each other's copy.
  void SetUp() override {
    PrintChecksTest::SetUp();
    // A fax library of a name of this process's own, beside the module.
    library_ = "tfx" + std::to_string(getpid());
    ASSERT_TRUE(UseVariant(u"Fax printer", "\"tarnfax.dll\"", "\"" + library_ + ".dll\""));
    WCHAR dir[MAX_PATH + 1] = {};
    ASSERT_EQ(utl_GetModuleDirectory(dir, sizeof dir), 1);
    // The model names the library as a Windows module, but the file on disk carries the host's
    // form of that name. For process 123 the model says "tfx123.dll" and the file is
    // "libtfx123.so".
    installed_ = HostPath(dir) + "/lib" + library_ + ".so";
    std::filesystem::copy_file(TARN_FAX_STANDIN, installed_, std::filesystem::copy_options::overwrite_existing);
    tarnpjl::SetDriverTempDirectory(u"C:\\Temp");
    std::filesystem::create_directories(HostPath(u"C:\\Temp"));
    // A fax job and an enabled library are the two settings that make evt_StartFax ask for
    // recipients. OtherJobsAndPrintersWithoutTheLibraryAreNotAsked switches them off one at a
    // time.
    ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidJobType, tarnui::kJobTypeFax));
    ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidFaxLibraryEnabled, 1));
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code form does not throw, so the temporary folder is still reset and the base
    // TearDown still runs when the file cannot be removed. One test has deleted it already, which
    // is no error either.
    std::filesystem::remove(installed_, ec);
    tarnpjl::SetDriverTempDirectory(nullptr);
    PrintChecksTest::TearDown();
  }
  // Dereferences Record() unchecked. That holds because the SetNumber calls in SetUp end the test
  // early when there is no record.
  int StartFax() { return tarnui::evt_StartFax(Dc(), printer_, nullptr, Record()->context); }

  std::string library_, installed_;
};

TEST_F(FaxTest, ConfirmedRecipientsGoToANewDataFileWithoutTheTwoDialogLines) {
  // With the monitor setting on, the first two lines of the library's block are dropped. Of the
  // three lines here only "RECIPIENT=0123 4567\n" is left, which is 10 + 9 + 1 = 20 characters, so
  // the checks below look at the first 20 bytes and for a zero in byte 20. The file keeps the full
  // block size even so.
  ScopedEnv block("TARN_FAX_BLOCK", "dialog state 1\nstate 2\nRECIPIENT=0123 4567\n");
  ScopedEnv log("TARN_FAX_LOG", Scratch("fax.log"));
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarncore::fid::kMonitorJob, 1));
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidFaxSendMode, 1));
  ASSERT_EQ(StartFax(), tarnui::kCheckGoOn);
  // The send mode setting of 1 reaches the library as mode 2. The next test covers the other
  // value, where 0 stays 0.
  EXPECT_EQ(tarn::testing::ReadTextFile(Scratch("fax.log")), "mode=2\n");
  // The phone-book folder is made and remembered for the library.
  WCHAR folder[MAX_PATH + 1] = {};
  ASSERT_EQ(utl_GetSharedDocumentsPath(tarnui::kSharedFolderPhoneBooks, folder, MAX_PATH + 1), 1);
  EXPECT_TRUE(std::filesystem::is_directory(HostPath(folder)));
  WCHAR remembered[tarnui::kPhoneBookValueBytes / 2] = {};
  DWORD bytes = sizeof remembered;
  WCHAR key[MAX_PATH + 1] = {};
  ASSERT_GT(LoadStringW(utl_GetResourceModule(), tarnui::kIdsFaxPhoneBookKey, key, MAX_PATH), 0);
  // Without a value name, RegGetValueW reads the key's default value. The size goes in and comes
  // back in bytes, whereas the buffer above is declared in characters of two bytes each, hence the
  // division by two there.
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key, nullptr, RRF_RT_REG_SZ, nullptr, remembered, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(remembered), std::u16string(folder));
  const std::u16string file = Text(tarnui::kFidFaxDataFile);
  ASSERT_FALSE(file.empty());
  const std::string data = tarn::testing::ReadTextFile(HostPath(file));
  ASSERT_EQ(data.size(), tarnui::kFaxDataBlockSize);
  EXPECT_EQ(data.substr(0, 20), "RECIPIENT=0123 4567\n");
  EXPECT_EQ(data[20], 0);
  // The data file outlives the check because it is meant for the job, so a test that gets one has
  // to delete it itself.
  std::filesystem::remove(HostPath(file));
}

TEST_F(FaxTest, TheBlockIsKeptWholeWithoutTheMonitorAndTheModeFollowsTheSetting) {
  ScopedEnv block("TARN_FAX_BLOCK", "a\nb\nc\n");
  ScopedEnv log("TARN_FAX_LOG", Scratch("fax.log"));
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarncore::fid::kMonitorJob, 0));
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidFaxSendMode, 0));
  ASSERT_EQ(StartFax(), tarnui::kCheckGoOn);
  EXPECT_EQ(tarn::testing::ReadTextFile(Scratch("fax.log")), "mode=0\n");
  const std::u16string file = Text(tarnui::kFidFaxDataFile);
  // The length 7 is given because the text contains a zero: six characters for the three lines and
  // the zero after them. Without the length the string would end at that zero, and the check that
  // the block is terminated right there would be lost.
  EXPECT_EQ(tarn::testing::ReadTextFile(HostPath(file)).substr(0, 7), std::string("a\nb\nc\n\0", 7));
  std::filesystem::remove(HostPath(file));
}

TEST_F(FaxTest, ACancelledDialogStopsTheJob) {
  // The scripted answer 0 plays a user who cancels. Beyond the stop itself the test wants the data
  // file setting still empty, so that no later step finds recipients nobody confirmed.
  ScopedEnv answer("TARN_FAX_ANSWER", "0");
  EXPECT_EQ(StartFax(), tarnui::kCheckStop);
  EXPECT_EQ(Text(tarnui::kFidFaxDataFile), u"");
}

TEST_F(FaxTest, WithoutTheLibraryTheJobGoesOnWithoutFaxData) {
  // The model still names the library and the fax settings stay on. Only the file is gone, so the
  // call gets as far as loading it. A failed load lets the job through, unlike a cancelled dialog.
  std::filesystem::remove(installed_);
  EXPECT_EQ(StartFax(), tarnui::kCheckGoOn);
  EXPECT_EQ(Text(tarnui::kFidFaxDataFile), u"");
}

TEST_F(FaxTest, OtherJobsAndPrintersWithoutTheLibraryAreNotAsked) {
  ScopedEnv log("TARN_FAX_LOG", Scratch("fax.log"));
  // Each condition is switched off while the other one holds, so both are shown to be needed. The
  // missing log file proves that the library was not called in either run, which the result alone
  // would not tell.
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidFaxLibraryEnabled, 0));
  EXPECT_EQ(StartFax(), tarnui::kCheckGoOn);
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidFaxLibraryEnabled, 1));
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidJobType, 0));
  EXPECT_EQ(StartFax(), tarnui::kCheckGoOn);
  EXPECT_FALSE(std::filesystem::exists(Scratch("fax.log")));
  // Missing arguments stop the job even though the current job type is not a fax, so they are
  // checked before the settings are.
  EXPECT_EQ(tarnui::evt_StartFax(nullptr, printer_, nullptr, nullptr), tarnui::kCheckStop);
}

// A document's one-time recipient file replaces the dialog, but only one of
// the driver's own filled temporary files counts: any other path a document
// names stops the job unread.
TEST_F(FaxTest, AOneTimeFileOutsideTheTemporaryFolderStopsTheJob) {
  ScopedEnv log("TARN_FAX_LOG", Scratch("fax.log"));
  struct Case {
    // The last path begins with the temporary folder but leaves it through "..", so comparing the
    // start of the text would wrongly accept it. The second one lies in the right folder and has a
    // fitting name but is empty, which is refused too.
    std::u16string path;
    std::string bytes;
    int result;
  } const cases[] = {
      {u"C:\\Temp\\QVP7.tmp", "RECIPIENT=1", tarnui::kCheckGoOn},
      {u"C:\\Temp\\QVP8.tmp", "", tarnui::kCheckStop},
      {u"C:\\Users\\secret\\QVP7.tmp", "RECIPIENT=1", tarnui::kCheckStop},
      {u"C:\\Temp\\..\\Users\\secret\\QVP7.tmp", "RECIPIENT=1", tarnui::kCheckStop},
  };
  for (const Case& c : cases) {
    // Each file is really created with its bytes, the ones outside the temporary folder included.
    // A refusal can then come only from the path or the missing content, not from a file that is
    // not there.
    const std::string host = HostPath(c.path);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary) << c.bytes;
    ASSERT_TRUE(SetText(tarnui::kFidOneTimeFaxFile, c.path));
    EXPECT_EQ(StartFax(), c.result) << tarn_ToUtf8(c.path);
  }
  // No case may have asked the library, not even the accepted one: a usable one-time file takes
  // the place of the dialog, and a refused one does not fall back to it.
  EXPECT_FALSE(std::filesystem::exists(Scratch("fax.log")));
}

// --- job types that need a user name -------------------------------------------------

TEST_F(PrintChecksTest, JobTypesThatNeedAUserNameAreRefusedWithoutOne) {
  tarn::testing::MessageBoxRecorder boxes;
  struct Case {
    // Types 1, 2, 7 and 8 are refused with an empty name, while 0 and 5 pass without one. The two
    // rows with "ann" show that the name alone lifts the refusal for types 2 and 8.
    std::uint32_t jobType;
    const char16_t* user;
    int result;
  } const cases[] = {
      {0, u"", tarnui::kCheckGoOn},   {1, u"", tarnui::kCheckStop},      {2, u"", tarnui::kCheckStop},
      {7, u"", tarnui::kCheckStop},   {8, u"", tarnui::kCheckStop},      {5, u"", tarnui::kCheckGoOn},
      {2, u"ann", tarnui::kCheckGoOn}, {8, u"ann", tarnui::kCheckGoOn},
  };
  std::size_t refusals = 0;
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(SetNumber(tarncst::kFidJobType, c.jobType));
    ASSERT_TRUE(SetText(tarncst::kFidJobTypeText, c.user));
    EXPECT_EQ(tarnui::evt_CheckJobTypeAllowed(Dc(), printer_), c.result) << c.jobType;
    // Counting the refusals ties the message boxes to the stopped jobs: four rows stop, so exactly
    // four boxes are expected and the accepted rows must not show one.
    if (c.result == tarnui::kCheckStop) ++refusals;
  }
  const auto log = tarnplat::MessageBoxLog();
  ASSERT_EQ(log.size(), refusals);
  EXPECT_EQ(log[0].owner, nullptr);
  // The check has no window that could own its box, so the box has no owner and is system modal
  // instead, which keeps it on top of other windows.
  EXPECT_NE(log[0].type & MB_SYSTEMMODAL, 0u);
  EXPECT_FALSE(log[0].text.empty());
  EXPECT_FALSE(log[0].caption.empty());
  // A null DC is refused although the settings left by the last row would pass. It comes after the
  // log was copied, so a box from this call would not upset the count.
  EXPECT_EQ(tarnui::evt_CheckJobTypeAllowed(nullptr, printer_), tarnui::kCheckStop);
}

// --- combinations a rule only refuses --------------------------------------------------

// A Mailbox job needs the hard disk: the sample's rule sets nothing, it
// refuses. The job stops with the rule's text in an error box; with the
// disk, or as a plain job, it goes on without a box.
TEST_F(PrintChecksTest, ACombinationARuleRefusesStopsTheJobNamingTheRule) {
  tarn::testing::MessageBoxRecorder boxes;
  // The setting the sample's rule looks at besides the job type. The table turns each of the two
  // away from the refused pair (3, 0) in turn, so neither the job type nor the missing disk is
  // enough by itself.
  constexpr std::uint16_t kFidHardDisk = 0x1003;
  struct Case {
    std::uint32_t jobType;
    std::uint32_t disk;
    int result;
  } const cases[] = {{3, 0, tarnui::kCheckStop}, {3, 1, tarnui::kCheckGoOn}, {0, 0, tarnui::kCheckGoOn}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "job type " << c.jobType << ", disk " << c.disk);
    ASSERT_NO_FATAL_FAILURE(SetNumber(tarncst::kFidJobType, c.jobType));
    ASSERT_NO_FATAL_FAILURE(SetNumber(kFidHardDisk, c.disk));
    DocEventRecord* r = Record();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(tarnui::evt_CheckModelRefusals(printer_, r->context, r->settings, r->printerData), c.result);
  }
  const auto log = tarnplat::MessageBoxLog();
  // One box for three cases: only the pair (3, 0) may speak. The mask below picks the button part
  // out of the type, so the icon flags can change without breaking the test.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, u"Mailbox jobs are kept on the printer's hard disk.");
  EXPECT_FALSE(log[0].caption.empty());
  EXPECT_EQ(log[0].type & MB_TYPEMASK, static_cast<UINT>(MB_OK));
}

// --- the account prompt ---------------------------------------------------------------

// The outside component as the driver sees it: it notes the fields and the
// captions it is handed and answers with a scripted buffer.
struct PromptScript {
  // One entry for each AddField call: the caption, then the three texts of the definition joined
  // as "a|b|c|", because a string with zeros inside would be awkward to compare.
  std::vector<std::pair<std::string, std::string>> fields;
  // Each Prompt call appends to this and nothing clears it, so compare it only after a single
  // prompt.
  std::string captions;
  int size = 0;
  std::string answer;      // copied into the buffer, at most its size
  HRESULT result = S_OK;
  int live = 0;            // objects not yet released
};
// The component is made by a class factory that gets no test data, so the script reaches it
// through this pointer. It must be set before the first object is made and stay set until the last
// one is released, since both constructor and Release write to it.
PromptScript* g_script = nullptr;

// Counted like a real COM object: it starts with one reference that belongs to its creator. The
// destructor is private, so it can go away only through Release, and live in the script shows
// whether the driver gave back each reference it took.
class PromptComponent final : public tarnui::IAccountPrompt {
 public:
  PromptComponent() { ++g_script->live; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != tarncore::kProbeComponentInterface) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    *ppv = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because refs_ no longer exists once the object has deleted
    // itself. The live counter is outside the object for the same reason.
    const ULONG left = --refs_;
    if (left == 0) {
      --g_script->live;
      delete this;
    }
    return left;
  }
  HRESULT STDMETHODCALLTYPE Unused4() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Unused5() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddField(const char* caption, const char* definition) override {
    // The definition is three texts, each ended by a zero, and one more zero.
    std::string def;
    // p moves from text to text by its length plus one for the zero. For "a\0b\0c\0\0" the three
    // rounds give "a|b|c|" and leave p on the extra zero, which the check after the loop demands.
    const char* p = definition;
    for (int i = 0; i < 3; ++i) {
      def += p;
      def.push_back('|');
      p += std::strlen(p) + 1;
    }
    EXPECT_EQ(*p, 0);
    g_script->fields.emplace_back(caption, def);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Prompt(HWND, const char* captions, char* answer, int size) override {
    // The captions come as a list of zero-ended texts closed by an empty one, so the loop ends
    // where a text starts with a zero.
    for (const char* p = captions; *p; p += std::strlen(p) + 1) g_script->captions += std::string(p) + "|";
    g_script->size = size;
    // Copies just the scripted bytes and adds no terminator. An answer longer than the buffer
    // therefore fills it to the last byte with no zero, which OversizeAnswersAreRefused relies on.
    // Terminators that a test needs must be part of its answer.
    std::memcpy(answer, g_script->answer.data(),
                std::min<std::size_t>(g_script->answer.size(), static_cast<std::size_t>(size)));
    return g_script->result;
  }

 private:
  ~PromptComponent() = default;
  ULONG refs_ = 1;
};

class AccountPromptTest : public PrintChecksTest {
 protected:
  // The variant comes first, because the sample's feature word lacks the bit for the component,
  // and g_script is set before the class is registered, because the constructor uses it. The owner
  // flag starts at 0 and the prompt mode at 1, the opposite of what a successful prompt leaves, so
  // a test can see both change.
  void SetUp() override {
    PrintChecksTest::SetUp();
    ASSERT_TRUE(UseVariant(u"Account printer", kSampleFeatureWords, kProbeAndHelperWords));
    g_script = &script_;
    tarnplat::RegisterComClass(
        tarncore::kProbeComponentClass,
        [](IUnknown* outer, REFIID riid, void** ppv) -> HRESULT {
          // An object that cannot be part of an outer one must refuse aggregation, as COM
          // requires.
          if (outer) return CLASS_E_NOAGGREGATION;
          auto* object = new PromptComponent();
          const HRESULT hr = object->QueryInterface(riid, ppv);
          // Gives up the creator's own reference. When QueryInterface succeeded the count goes 1,
          // 2, 1 and the caller owns the object. When it failed the count drops from 1 to 0 and
          // the object is deleted here.
          object->Release();
          return hr;
        },
        CLSCTX_INPROC_SERVER);
    ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidOwnerOverride, 1));
    ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidUseComPrompt, 1));
    ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidAccountPromptMode, 0));
    ASSERT_NO_FATAL_FAILURE(SetNumber(tarncore::fid::kOwnerOverride, 0));
    ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidPromptMode, 1));
  }
  // The base TearDown runs first so that the DC and the class registration are gone before the
  // objects are counted. g_script is cleared last because a late Release would still write to it.
  void TearDown() override {
    PrintChecksTest::TearDown();
    EXPECT_EQ(script_.live, 0);
    g_script = nullptr;
  }
  int Prompt() {
    DocEventRecord* r = Record();
    return tarnui::auth_PromptAtPrint(printer_, Dc(), r->settings, r->printerData, r->context);
  }

  PromptScript script_;
};

TEST_F(AccountPromptTest, TheComponentsThreeAnswersAreStored) {
  // The length has to be given because of the zeros between the entries: "user=alice" is 11 bytes
  // with its zero, "dept=D-42" is 10 and "pin=1234" is 9, together 30. Adjust it whenever the text
  // changes.
  script_.answer = std::string("user=alice\0dept=D-42\0pin=1234\0", 30);
  ASSERT_EQ(Prompt(), tarnui::kCheckGoOn);
  EXPECT_EQ(Text(tarncore::fid::kOverrideOwnerText), u"alice");
  EXPECT_EQ(Text(tarnui::kFidPromptThird), u"D-42");
  EXPECT_EQ(Text(tarnui::kFidPromptPassword), u"1234");
  EXPECT_EQ(Number(tarncore::fid::kOwnerOverride), 1u);
  EXPECT_EQ(Number(tarnui::kFidPromptMode), 0u);
  // Three fields, their captions and help texts from the resource file, the
  // character classes led in by their own text.
  ASSERT_EQ(script_.fields.size(), 3u);
  EXPECT_EQ(script_.fields[0].first, "User name");
  // Searching backwards from position 0 can only match at the very start, so this is a test for a
  // prefix. The rest of the definition, with its other two texts, is left open.
  EXPECT_EQ(script_.fields[0].second.rfind("Chars=30-39,41-5A,61-7A,20,2D-2E,5F,81-FC|", 0), 0u)
      << script_.fields[0].second;
  EXPECT_EQ(script_.captions, "User name|Department ID|PIN|");
  EXPECT_EQ(script_.size, static_cast<int>(tarnui::kComAnswerSize));
}

TEST_F(AccountPromptTest, IncompleteOrFailedAnswersStopTheJob) {
  struct Case {
    std::string answer;
    HRESULT result;
    const char16_t* user;
  } const cases[] = {
      {std::string("user=bob\0dept=7\0", 16), S_OK, u"bob"},      // two entries: two stored, still refused
      {std::string("user=carl\0pin\0", 14), S_OK, u"carl"},       // an entry without "="
      {std::string("user=dora\0dept=1\0pin=2\0", 23), E_FAIL, u""},  // the prompt failed
      {std::string(), S_OK, u""},
  };
  for (const Case& c : cases) {
    // Needed because a refused answer can still leave its user name behind: the first row stores
    // "bob". Without the reset the later rows that expect an empty text would find the name of an
    // earlier one.
    ASSERT_TRUE(SetText(tarncore::fid::kOverrideOwnerText, u""));
    script_.answer = c.answer;
    script_.result = c.result;
    EXPECT_EQ(Prompt(), tarnui::kCheckStop) << c.answer;
    // The failed prompt had three complete entries and still stores nothing, so the component's
    // result is looked at before its answer is.
    EXPECT_EQ(Text(tarncore::fid::kOverrideOwnerText), c.user);
  }
}

// The component may fill its whole buffer and leave it unterminated, or
// answer values longer than their settings: nothing past the buffer is read
// and an oversize value fails its set.
TEST_F(AccountPromptTest, OversizeAnswersAreRefused) {
  // The text is 69 bytes longer than the buffer, five for "user=" and 64 on top, so the component
  // fills the buffer completely and no zero follows.
  script_.answer = "user=" + std::string(tarnui::kComAnswerSize + 64, 'x');
  EXPECT_EQ(Prompt(), tarnui::kCheckStop);
  EXPECT_EQ(Text(tarncore::fid::kOverrideOwnerText), u"");
  // This answer is well formed with three entries, only the user name of 200 characters is too
  // long for its setting. The second part needs its length, 1 + 7 + 6 = 14, because it begins with
  // the zero that ends the user entry.
  script_.answer = std::string("user=") + std::string(200, 'y') + std::string("\0dept=1\0pin=2\0", 14);
  EXPECT_EQ(Prompt(), tarnui::kCheckStop);
  EXPECT_EQ(Text(tarncore::fid::kOverrideOwnerText), u"");
}

TEST_F(AccountPromptTest, WithoutTheComponentTheDialogPathDecides) {
  tarnplat::UnregisterAllComClasses();
  // Nobody to ask and no prompt wanted: the job goes on.
  EXPECT_EQ(Prompt(), tarnui::kCheckGoOn);
  // A prompt wanted: the driver's own dialog asks; nobody answers it, so it
  // is cancelled and the job stops.
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarncore::fid::kOwnerOverride, 1));
  EXPECT_EQ(Prompt(), tarnui::kCheckStop);
  // The account mode chooses the flag.
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidAccountPromptMode, 1));
  // The owner flag that made the previous call ask is still 1. In account mode 1 it no longer
  // counts, as kAccountOwnerOverride is looked at instead, and that has not been switched on yet.
  EXPECT_EQ(Prompt(), tarnui::kCheckGoOn);
  // Nothing at all without the owner setting.
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarncore::fid::kAccountOwnerOverride, 1));
  // The line above switches on the flag that mode 1 looks at, so a prompt would be wanted now.
  // kFidOwnerOverride ranks above both flags, and with it at 0 nobody is asked.
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidOwnerOverride, 0));
  EXPECT_EQ(Prompt(), tarnui::kCheckGoOn);
}

// --- the driver's own account prompt ------------------------------------------------

// Length limits of the answers (option records 1 and 2 of their settings)
// and a default text (option 3), added to the sample model.
std::string AnswerSetting(const char* label, int id, int minimum, int maximum, const char* preset) {
  // Builds model source text in which the option records stand before the setting that refers to
  // them. For "user" with 1, 32 and "guest" it writes @o_user_min, @o_user_max and @o_user_def,
  // then @s_user listing them in that order. The default of 3 picks the preset, so an untouched
  // answer reads "guest". The limits are written as i16 and must fit it.
  const std::string l(label);
  return "record option @o_" + l + "_min\n  name \"Minimum\"\n  value i16 " + std::to_string(minimum) +
         "\nend\nrecord option @o_" + l + "_max\n  name \"Maximum\"\n  value i16 " + std::to_string(maximum) +
         "\nend\nrecord option @o_" + l + "_def\n  name \"Preset\"\n  value text \"" + preset + "\"" +
         "\nend\nrecord setting @s_" + l + " id " + std::to_string(id) + "\n  name \"" + l +
         "\"\n  default 3\n  option @o_" + l + "_min @o_" + l + "_max @o_" + l + "_def\nend\n";
}

class PromptDialogTest : public PrintChecksTest {
 protected:
  void SetUp() override {
    PrintChecksTest::SetUp();
    // The sample's word 0x00004583 without 0x00004000, which is feature bit 46. Neither the
    // component bit nor the helper bit is in it.
    ASSERT_TRUE(UsePromptModel(u"Prompt printer", "0x00000583"));
  }
  void TearDown() override {
    tarnplat::ResetWindowModel();
    tarnplat::ResetHelpCalls();
    PrintChecksTest::TearDown();
  }
  // A printer whose model has the answers' limits and feature word 1.
  bool UsePromptModel(const char16_t* name, const std::string& featureWord) {
    // Both texts are looked up before anything is changed, so a sample model that no longer
    // contains them makes this return false instead of building a model without the limits. The
    // anchor is searched again for the insert, because its position may have moved with the
    // replacement.
    std::string source = tarn::testing::SampleModelSource();
    const std::string anchor = "record setting @s_account id 1333";
    const std::string features = "section 39 0x00004583";
    if (source.find(anchor) == std::string::npos || source.find(features) == std::string::npos) return false;
    source.replace(source.find(features), features.size(), "section 39 " + featureWord);
    source.insert(source.find(anchor), AnswerSetting("user", tarncore::fid::kOverrideOwnerText, 1, 32, "guest") +
                                           AnswerSetting("password", tarnui::kFidPromptPassword, 0, 8, "") +
                                           AnswerSetting("department", tarnui::kFidPromptThird, 0, 32, "D0") +
                                           AnswerSetting("name", tarnui::kFidPromptName, 1, 24, "nobody") +
                                           AnswerSetting("namepin", tarnui::kFidPromptNamePassword, 0, 12, ""));
    // The running number gives each model files of its own, so a test can install a second one
    // beside the first, as ModelFeaturesHideTheModeChoiceAndTheThirdAnswer does.
    const std::string file = "PROMPT" + std::to_string(++variants_);
    std::string errors;
    if (!driver_->Compile(source, file + ".DDD", file + "F.DDD", &errors)) {
      ADD_FAILURE() << errors;
      return false;
    }
    std::u16string dataFile;
    for (char c : file + ".DDD") dataFile.push_back(static_cast<char16_t>(c));
    const std::u16string driverName = std::u16string(name) + u" driver";
    if (!driver_->AddPrinter(name, driverName.c_str(), dataFile.c_str())) return false;
    // A second call has to leave the first printer cleanly: its DC is deleted while printer_ still
    // means it, and the handle parked in variant_ is closed before the variable is used again.
    // After the swap variant_ holds the previous printer, so at most one handle is waiting for
    // TearDown.
    if (dcOpen_) DrvDocumentEvent(printer_, Dc(), tarnui::kEventDeleteDc, 0, nullptr, 0, nullptr);
    dcOpen_ = false;
    if (variant_) ClosePrinter(variant_);
    variant_ = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(const_cast<LPWSTR>(name), &variant_, &defaults)) return false;
    std::swap(printer_, variant_);
    // The driver's own prompt is wanted (administrator's account mode),
    // answers are kept between jobs and nothing is masked.
    SetNumber(tarnui::kFidOwnerOverride, 1);
    SetNumber(tarnui::kFidUseComPrompt, 0);
    SetNumber(tarnui::kFidAccountPromptMode, 0);
    SetNumber(tarncore::fid::kOwnerOverride, 1);
    SetNumber(tarnui::kFidKeepAnswersAdmin, 1);
    SetNumber(tarnui::kFidPromptMode, 0);
    // A failed ASSERT in SetNumber only leaves SetNumber, so the calls above run on regardless.
    // Asking for recorded failures turns such a case into a false result that the caller's
    // ASSERT_TRUE stops on.
    return !HasFailure();
  }
  // Runs the print-time checks' prompt with the user's steps.
  int Prompt(std::vector<UiDriver::Step> steps) {
    // The steps are queued before the call because the prompt is modal and returns only when the
    // dialog has closed. The driver lives just as long as this function, so its failures are
    // copied out for the test to look at.
    DocEventRecord* r = Record();
    UiDriver driver;
    driver.Queue(std::move(steps));
    const int result = tarnui::auth_PromptAtPrint(printer_, Dc(), r->settings, r->printerData, r->context);
    failures_ = driver.Failures();
    return result;
  }
  // A step that records what `look` sees in the dialog.
  static UiDriver::Step Look(std::function<void(HWND)> look) {
    // Takes the callback by value, since the step runs later, inside the dialog. Whatever the
    // callback itself holds by reference must outlive the Prompt call. The fixed true means that
    // looking cannot fail as a step; the test judges what was recorded.
    return UiDriver::Do("look", [look](HWND dialog) {
      look(dialog);
      return true;
    });
  }
  static std::u16string TextOf(HWND dialog, int id) {
    WCHAR text[128] = {};
    GetDlgItemTextW(dialog, id, text, 127);
    return text;
  }
  static bool Shown(HWND dialog, int id) {
    // Asks for visible and enabled together and is false for a control that does not exist. Where
    // a test expects a control to be hidden, IsWindowVisible alone is the stricter question, as a
    // disabled one would pass here.
    HWND control = GetDlgItem(dialog, id);
    return control && IsWindowVisible(control) && IsWindowEnabled(control);
  }
  std::u16string Plain(std::uint16_t id) {
    const std::u16string stored = Text(id);
    // Turns a stored password back into readable text. The conversion allocates its result, which
    // is freed here after copying, and u"?" stands for a conversion that failed so that it cannot
    // pass for an empty password.
    WCHAR* plain = nullptr;
    std::u16string out = u"?";
    if (utl_CodeStoredString(tarnui::kCodeShow, stored.c_str(), &plain) == 1 && plain) out = plain;
    if (plain) GlobalFree(plain);
    return out;
  }
  std::vector<std::u16string> Warnings() const {
    std::vector<std::u16string> out;
    for (const auto& box : tarnplat::MessageBoxLog()) out.push_back(box.text);
    return out;
  }

  // Records message boxes for the whole test, so Warnings() holds those of every Prompt call so
  // far unless the log is reset.
  tarn::testing::MessageBoxRecorder boxes_;
  std::vector<std::string> failures_;
};

TEST_F(PromptDialogTest, ConfirmedAnswersGoWithTheJobAndThePasswordIsStoredScrambled) {
  // Gives the name of the other mode a value of its own, so that finding the model's preset
  // "nobody" afterwards proves it was reset and not merely never set.
  ASSERT_TRUE(SetText(tarnui::kFidPromptName, u"old name"));
  EXPECT_EQ(Prompt({UiDriver::TypeInto(tarnui::kIdcAuthUser, u"alice"),
                    UiDriver::TypeInto(tarnui::kIdcAuthPassword, u"s3cret"),
                    UiDriver::TypeInto(tarnui::kIdcAuthThird, u"D42"), UiDriver::Click(tarnui::kIdcAuthOk)}),
            tarnui::kCheckGoOn);
  EXPECT_TRUE(failures_.empty());
  EXPECT_EQ(Text(tarncore::fid::kOverrideOwnerText), u"alice");
  EXPECT_EQ(Text(tarnui::kFidPromptThird), u"D42");
  // The first check shows that the password is not stored as typed, the second that it can be
  // recovered. Either one alone would also pass for a password that was lost or one left in plain
  // text.
  EXPECT_NE(Text(tarnui::kFidPromptPassword), u"s3cret");
  EXPECT_EQ(Plain(tarnui::kFidPromptPassword), u"s3cret");
  // The other mode's answers are back at their defaults.
  EXPECT_EQ(Text(tarnui::kFidPromptName), u"nobody");
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(PromptDialogTest, CancelStopsTheJobAndLeavesItsSettingsAlone) {
  ASSERT_TRUE(SetText(tarncore::fid::kOverrideOwnerText, u"bob"));
  EXPECT_EQ(Prompt({UiDriver::TypeInto(tarnui::kIdcAuthUser, u"mallory"),
                    UiDriver::TypeInto(tarnui::kIdcAuthThird, u"D7"), UiDriver::Click(tarnui::kIdcAuthCancel)}),
            tarnui::kCheckStop);
  // The answer stored as the edit was left stays in the dialog's copy.
  EXPECT_EQ(Text(tarncore::fid::kOverrideOwnerText), u"bob");
  // The one box is the notice about the cancelled job. Both typed answers were acceptable, so no
  // refusal may come before it.
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_NE(Warnings()[0].find(u"will not be printed"), std::u16string::npos);
}

TEST_F(PromptDialogTest, StoredAnswersShowUnlessTheyAreNotKept) {
  ASSERT_TRUE(SetText(tarncore::fid::kOverrideOwnerText, u"carol"));
  ASSERT_TRUE(SetText(tarnui::kFidPromptThird, u"D9"));
  std::u16string user, third;
  auto look = Look([&](HWND dialog) {
    user = TextOf(dialog, tarnui::kIdcAuthUser);
    third = TextOf(dialog, tarnui::kIdcAuthThird);
  });
  // Each run ends with Cancel so that it changes none of the stored answers. That is why "carol"
  // is still there for the last run, although the second one showed "guest".
  Prompt({look, UiDriver::Click(tarnui::kIdcAuthCancel)});
  EXPECT_EQ(user, u"carol");
  EXPECT_EQ(third, u"D9");
  // Not kept: the defaults, whatever was stored.
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidKeepAnswersAdmin, 0));
  Prompt({look, UiDriver::Click(tarnui::kIdcAuthCancel)});
  EXPECT_EQ(user, u"guest");
  EXPECT_EQ(third, u"D0");
  // The user's own setting applies in the other account mode.
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidAccountPromptMode, 1));
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarncore::fid::kAccountOwnerOverride, 1));
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidKeepAnswersUser, 1));
  Prompt({look, UiDriver::Click(tarnui::kIdcAuthCancel)});
  // The administrator's keep setting is still 0 from the previous step. The stored name shows
  // again only because account mode 1 reads kFidKeepAnswersUser.
  EXPECT_EQ(user, u"carol");
}

TEST_F(PromptDialogTest, MaskingFollowsItsSettings) {
  struct Case {
    std::uint32_t maskUser, maskThird;
    WCHAR user, third;
  } const cases[] = {{0, 0, 0, 0}, {1, 0, u'*', 0}, {0, 1, 0, u'*'}, {1, 1, u'*', u'*'}};
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidMaskUserAdmin, c.maskUser));
    ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidMaskThirdAdmin, c.maskThird));
    // A window answers 0 when it has no password character, so the start value of -1 tells an edit
    // without masking from a step that never ran.
    LRESULT user = -1, third = -1, password = -1;
    Prompt({Look([&](HWND dialog) {
              user = SendDlgItemMessageW(dialog, tarnui::kIdcAuthUser, EM_GETPASSWORDCHAR, 0, 0);
              third = SendDlgItemMessageW(dialog, tarnui::kIdcAuthThird, EM_GETPASSWORDCHAR, 0, 0);
              password = SendDlgItemMessageW(dialog, tarnui::kIdcAuthPassword, EM_GETPASSWORDCHAR, 0, 0);
            }),
            UiDriver::Click(tarnui::kIdcAuthCancel)});
    EXPECT_EQ(user, c.user) << c.maskUser;
    EXPECT_EQ(third, c.third) << c.maskThird;
    EXPECT_EQ(password, u'*');  // passwords are always masked
  }
}

TEST_F(PromptDialogTest, RefusedAnswersWarnOnceAndKeepTheDialogOpen) {
  ASSERT_TRUE(SetText(tarncore::fid::kOverrideOwnerText, u"dave"));
  std::u16string user;
  HWND focus = nullptr;
  // Blanks only: refused as the edit is left, the stored value comes back.
  EXPECT_EQ(Prompt({UiDriver::TypeInto(tarnui::kIdcAuthUser, u"   "), UiDriver::TypeInto(tarnui::kIdcAuthThird, u""),
                    Look([&](HWND dialog) {
                      user = TextOf(dialog, tarnui::kIdcAuthUser);
                      // Keeps the focus window only if it is the user ID edit, so a null
                      // afterwards means the focus went elsewhere. The steps had moved on to the
                      // third answer, and the refusal has to bring the focus back.
                      focus = GetFocus() == GetDlgItem(dialog, tarnui::kIdcAuthUser) ? GetFocus() : nullptr;
                    }),
                    UiDriver::Click(tarnui::kIdcAuthCancel)}),
            tarnui::kCheckStop);
  EXPECT_EQ(user, u"dave");
  EXPECT_NE(focus, nullptr);
  ASSERT_EQ(Warnings().size(), 2u);  // the refusal, then the cancel notice
  EXPECT_NE(Warnings()[0].find(u"user must have from 1 to 32 characters"), std::u16string::npos) << tarn_ToUtf8(Warnings()[0]);
  // OK with a refused answer leaves the dialog open; the user then cancels.
  tarnplat::ResetMessageBoxes();
  // The log was just cleared, so recording starts afresh and the count below covers the second
  // dialog alone: one box for the refused OK and one for the cancel.
  tarnplat::StartRecordingMessageBoxes();
  bool open = false;
  EXPECT_EQ(Prompt({UiDriver::Do("blank the user ID",
                                 [](HWND dialog) {
                                   // Typed without leaving the edit: only OK checks it.
                                   SetDlgItemTextW(dialog, tarnui::kIdcAuthUser, u"  ");
                                   return true;
                                 }),
                    UiDriver::Click(tarnui::kIdcAuthOk), Look([&](HWND dialog) { open = IsWindow(dialog); }),
                    UiDriver::Click(tarnui::kIdcAuthCancel)}),
            tarnui::kCheckStop);
  EXPECT_TRUE(open);
  EXPECT_EQ(Warnings().size(), 2u);
  EXPECT_EQ(Text(tarncore::fid::kOverrideOwnerText), u"dave");
}

TEST_F(PromptDialogTest, TooLongOrForeignTextCannotBeTyped) {
  std::u16string password, user;
  Prompt({UiDriver::TypeInto(tarnui::kIdcAuthPassword, u"123456789"),  // the model allows 8 bytes
          UiDriver::TypeInto(tarnui::kIdcAuthUser, u"ab\u0101c"),         // no ANSI form
          Look([&](HWND dialog) {
            password = TextOf(dialog, tarnui::kIdcAuthPassword);
            user = TextOf(dialog, tarnui::kIdcAuthUser);
          }),
          UiDriver::Click(tarnui::kIdcAuthCancel)});
  // Nine digits are typed and the ninth is dropped, since the model's maximum for the password is
  // 8. In the user name only the character without an ANSI form is missing, and the "c" after it
  // still arrives.
  EXPECT_EQ(password, u"12345678");
  EXPECT_EQ(user, u"abc");
}

TEST_F(PromptDialogTest, TheNameModeNeedsANameAndClearsTheOtherAnswers) {
  ASSERT_TRUE(SetText(tarncore::fid::kOverrideOwnerText, u"erin"));
  // Each flag starts with the opposite of what is expected, so a look step that did not run fails
  // the test instead of passing unnoticed.
  bool okBefore = true, pinBefore = true, okAfter = false, pinAfter = false, userShown = true;
  // The steps trace the name edit from empty to filled: while it is empty, OK and the name's
  // password are disabled, and a single "f" is enough to enable both. The final OK stores the name
  // mode and puts the answers of the first mode back to their presets, so "erin" becomes "guest".
  EXPECT_EQ(Prompt({UiDriver::Click(tarnui::kIdcAuthMode1), UiDriver::TypeInto(tarnui::kIdcAuthName, u""),
                    Look([&](HWND dialog) {
                      okBefore = IsWindowEnabled(GetDlgItem(dialog, tarnui::kIdcAuthOk));
                      pinBefore = IsWindowEnabled(GetDlgItem(dialog, tarnui::kIdcAuthNamePassword));
                      userShown = Shown(dialog, tarnui::kIdcAuthUser);
                    }),
                    UiDriver::TypeInto(tarnui::kIdcAuthName, u"f"), Look([&](HWND dialog) {
                      okAfter = IsWindowEnabled(GetDlgItem(dialog, tarnui::kIdcAuthOk));
                      pinAfter = IsWindowEnabled(GetDlgItem(dialog, tarnui::kIdcAuthNamePassword));
                    }),
                    UiDriver::TypeInto(tarnui::kIdcAuthName, u"frank"),
                    UiDriver::TypeInto(tarnui::kIdcAuthNamePassword, u"4711"), UiDriver::Click(tarnui::kIdcAuthOk)}),
            tarnui::kCheckGoOn);
  EXPECT_FALSE(okBefore);
  EXPECT_FALSE(pinBefore);
  EXPECT_FALSE(userShown);
  EXPECT_TRUE(okAfter);
  EXPECT_TRUE(pinAfter);
  EXPECT_EQ(Number(tarnui::kFidPromptMode), 1u);
  EXPECT_EQ(Text(tarnui::kFidPromptName), u"frank");
  EXPECT_EQ(Plain(tarnui::kFidPromptNamePassword), u"4711");
  EXPECT_EQ(Text(tarncore::fid::kOverrideOwnerText), u"guest");
  EXPECT_EQ(Text(tarnui::kFidPromptThird), u"D0");
}

TEST_F(PromptDialogTest, ModelFeaturesHideTheModeChoiceAndTheThirdAnswer) {
  // Feature bits 44 and 58 (word 1, bits 12 and 26).
  ASSERT_TRUE(UsePromptModel(u"Prompt printer 2", "0x04001583"));
  bool radio = true, label = true, third = true, user = false;
  Prompt({Look([&](HWND dialog) {
            radio = IsWindowVisible(GetDlgItem(dialog, tarnui::kIdcAuthMode1));
            label = IsWindowVisible(GetDlgItem(dialog, tarnui::kIdcAuthModeLabel));
            third = IsWindowVisible(GetDlgItem(dialog, tarnui::kIdcAuthThird));
            user = Shown(dialog, tarnui::kIdcAuthUser);
          }),
          UiDriver::Click(tarnui::kIdcAuthCancel)});
  EXPECT_FALSE(radio);
  EXPECT_FALSE(label);
  EXPECT_FALSE(third);
  EXPECT_TRUE(user);
}

TEST_F(PromptDialogTest, AnAnswerWithoutLimitsIsNeverStored) {
  // The sample model itself gives no limits: OK cannot finish.
  std::swap(printer_, variant_);
  // After the swap above, variant_ is the printer whose DC may be open, so the event goes there.
  // Clearing dcOpen_ afterwards makes the next Record() open a DC on the sample printer, which
  // needs its prompt settings made anew.
  DrvDocumentEvent(variant_, Dc(), tarnui::kEventDeleteDc, 0, nullptr, 0, nullptr);
  dcOpen_ = false;
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidOwnerOverride, 1));
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarncore::fid::kOwnerOverride, 1));
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidKeepAnswersAdmin, 1));
  EXPECT_EQ(Prompt({UiDriver::TypeInto(tarnui::kIdcAuthUser, u"gina"), UiDriver::Click(tarnui::kIdcAuthOk)}),
            tarnui::kCheckStop);
  EXPECT_EQ(Text(tarncore::fid::kOverrideOwnerText), u"");
}

TEST_F(PromptDialogTest, LeavingOneRefusedAnswerForAnotherWarnsOnce) {
  std::size_t before = 0, after = 0;
  // The second answer is blanked without moving the focus, so nothing has been checked yet and
  // before is 0. The click then takes the focus from "D-1", which is refused. Sending the focus
  // back makes the blank user ID lose it in turn, and that must not raise a second box.
  Prompt({UiDriver::TypeInto(tarnui::kIdcAuthThird, u"D-1"),  // a hyphen is not allowed here
          UiDriver::Do("blank the user ID",
                       [](HWND dialog) { return SetDlgItemTextW(dialog, tarnui::kIdcAuthUser, u"  ") != FALSE; }),
          Look([&](HWND) { before = tarnplat::MessageBoxLog().size(); }), UiDriver::Click(tarnui::kIdcAuthUser),
          Look([&](HWND) { after = tarnplat::MessageBoxLog().size(); }), UiDriver::Click(tarnui::kIdcAuthCancel)});
  EXPECT_EQ(before, 0u);
  EXPECT_EQ(after, 1u);
}

TEST_F(PromptDialogTest, AFaxJobWithoutTheChoiceIsAskedInTheFirstMode) {
  ASSERT_NO_FATAL_FAILURE(SetNumber(tarnui::kFidPromptMode, 1));
  // Runs the dialog procedure with a context built here, so the auth_PromptAtPrint call that the
  // other tests use is left out. The name mode is stored beforehand to show that the dialog falls
  // back to the first mode by itself, with both choices disabled.
  DocEventRecord* r = Record();
  tarnui::AuthPromptContext context{printer_, r->settings, r->printerData, r->context, 1, 1, 0};
  bool checked = false, enabled0 = true, enabled1 = true, userShown = false, nameShown = true;
  UiDriver driver;
  driver.Queue({Look([&](HWND dialog) {
                  checked = IsDlgButtonChecked(dialog, tarnui::kIdcAuthMode0) == BST_CHECKED;
                  enabled0 = IsWindowEnabled(GetDlgItem(dialog, tarnui::kIdcAuthMode0));
                  enabled1 = IsWindowEnabled(GetDlgItem(dialog, tarnui::kIdcAuthMode1));
                  userShown = Shown(dialog, tarnui::kIdcAuthUser);
                  nameShown = IsWindowVisible(GetDlgItem(dialog, tarnui::kIdcAuthName));
                }),
                UiDriver::Click(tarnui::kIdcAuthCancel)});
  // The context is passed by address, which works because the call returns only after the dialog
  // has closed. A result of 0 means that it was cancelled.
  EXPECT_EQ(DialogBoxParamW(pg_GetResourceModule(), MAKEINTRESOURCEW(tarnui::kIddAuthPrompt), nullptr,
                            auth_PromptDialogProc, reinterpret_cast<LPARAM>(&context)),
            0);
  EXPECT_TRUE(driver.Failures().empty());
  EXPECT_TRUE(checked);
  EXPECT_FALSE(enabled0);
  EXPECT_FALSE(enabled1);
  EXPECT_TRUE(userShown);
  EXPECT_FALSE(nameShown);
  // The mode in the job's settings is back at 0 although the dialog was cancelled, so this
  // correction does not depend on OK.
  EXPECT_EQ(Number(tarnui::kFidPromptMode), 0u);
}

// The whole StartDoc event: the printer's stored settings want the prompt,
// the user answers it, the job goes on with the answers (the settings go
// to the graphics driver) and the user's stored settings keep them; a
// cancelled prompt fails the event.
TEST_F(PromptDialogTest, StartDocAsksAndKeepsTheAnswers) {
  // The receiver and the settings copy are locals that the escape function reaches through a
  // global pointer. Both the function and the pointer are therefore cleared at the end of the
  // test, before the objects go away.
  uiplugintest::Receiver receiver;
  uiplugintest::g_receiver = &receiver;
  evt_SetEscapeFunction(uiplugintest::Record);
  DocEventRecord* r = Record();
  ASSERT_NE(r, nullptr);
  std::vector<std::uint8_t> settings(r->settings, r->settings + sizeof r->settings);
  receiver.settings = settings.data();
  BYTE user[tarnstore::kUserSettingInfoSize] = {};
  // These three calls save the record's printer data and build and store the user's part from it.
  // The event is meant to take its settings from what is stored, so without them the changes made
  // in UsePromptModel would stay in the record only.
  ASSERT_EQ(pd_SavePrinterSettings(printer_, r->printerData, r->context, 1), 1);
  ASSERT_EQ(pd_BuildUserSettingInfo(printer_, r->context, r->printerData, user), 1);
  ASSERT_EQ(pd_StoreUserSettingInfo(printer_, r->context, user, 0), 1);
  DOCINFOW doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = u"Quarterly report";
  DOCINFOW* docPointer = &doc;
  auto startDoc = [&](std::vector<UiDriver::Step> steps) {
    UiDriver driver;
    driver.Queue(std::move(steps));
    // The event expects the address of a pointer to the DOCINFOW, and the size passed is that of
    // the pointer. The result is 1 when the job may go on and -1 when the event failed.
    return DrvDocumentEvent(printer_, Dc(), tarnui::kEventStartDocPre, sizeof docPointer, &docPointer, 0, nullptr);
  };
  EXPECT_EQ(startDoc({UiDriver::TypeInto(tarnui::kIdcAuthUser, u"hank"), UiDriver::Click(tarnui::kIdcAuthOk)}), 1);
  EXPECT_EQ(Text(tarncore::fid::kOverrideOwnerText), u"hank");
  bool sent = false;
  for (const auto& s : receiver.sent) sent = sent || s.code == tarndraw::esc::kSetSettings;
  EXPECT_TRUE(sent);
  // A fresh, zeroed buffer is loaded from the printer, so the "hank" found in it must come from
  // the stored settings and not from the record checked above.
  std::vector<std::uint8_t> reloaded(tarndm::kPrinterDataSize, 0);
  ASSERT_EQ(pd_LoadPrinterData(printer_, reloaded.data(), r->context), 1);
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  ASSERT_EQ(fid_GetValue(tarncore::fid::kOverrideOwnerText, r->settings, reloaded.data(), &type, &size, &holder), tarndm::kDmaOk);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(holder.Pointer())), u"hank");
  EXPECT_EQ(startDoc({UiDriver::Click(tarnui::kIdcAuthCancel)}), -1);
  evt_SetEscapeFunction(nullptr);
  uiplugintest::g_receiver = nullptr;
}

TEST_F(PromptDialogTest, ARightClickAsksHelpForTheControlUnderIt) {
  std::vector<BYTE> buffer(4096);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, buffer.data(), static_cast<DWORD>(buffer.size()), &needed));
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
  // Installs the same driver again with its own paths and adds a help file, which the prompt looks
  // for. The pointers in info lead into buffer, so buffer must stay alive and unchanged until this
  // call is done.
  ASSERT_TRUE(tarn_InstallPrinterDriver(info->pName, driver_->DirWin().c_str(), info->pDriverPath, info->pDataFile,
                                        info->pConfigFile, u"tq820.chm"));
  tarnplat::ResetHelpCalls();
  auto rightClick = [](int id) {
    return UiDriver::Do("right click", [id](HWND dialog) {
      RECT rect{};
      HWND control = GetDlgItem(dialog, id);
      if (!control || !GetWindowRect(control, &rect)) return false;
      // The position is the middle of the control in screen coordinates, as a right click would
      // report it, and the control goes along as the window that was clicked. An edge from 100 to
      // 140 gives 120.
      const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
      SendMessageW(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control), point);
      return true;
    });
  };
  Prompt({rightClick(tarnui::kIdcAuthThird), rightClick(tarnui::kIdcAuthOk), UiDriver::Click(tarnui::kIdcAuthCancel)});
  const auto calls = tarnplat::HelpCalls();
  // Two right clicks make two help calls, in the order of the steps, and the Cancel click adds
  // none. The numbers are the help IDs expected for the third answer and for OK.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].data, 42530u);
  EXPECT_EQ(calls[1].data, 1520u);
}

TEST_F(PromptDialogTest, HelpOpensTheDriversHelpFileByItsKind) {
  std::vector<BYTE> buffer(4096);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, buffer.data(), static_cast<DWORD>(buffer.size()), &needed));
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
  const std::u16string name = info->pName, driverPath = info->pDriverPath, dataFile = info->pDataFile,
                       configFile = info->pConfigFile;
  const std::u16string dir = driver_->DirWin();
  struct Case {
    // The ending of the help file decides: .chm opens HTML Help and .hlp WinHelp. With an unknown
    // ending or none at all, the same two requests open nothing.
    const char16_t* file;
    std::size_t calls;
    bool html;
    UINT command;
  } const cases[] = {
      {u"tq820.chm", 2, true, HH_HELP_CONTEXT},
      {u"tq820.hlp", 2, false, HELP_CONTEXT},
      {u"tq820.txt", 0, false, 0},
      {u"tq820", 0, false, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(tarn_InstallPrinterDriver(name.c_str(), dir.c_str(), driverPath.c_str(), dataFile.c_str(),
                                          configFile.c_str(), c.file));
    tarnplat::ResetHelpCalls();
    // The Help button, then F1 on the user ID.
    Prompt({UiDriver::Click(tarnui::kIdcAuthHelp), UiDriver::Do("F1 on the user ID", [](HWND dialog) {
              // Builds by hand the message that Windows sends for F1 in a dialog, naming the user
              // ID both by its control number and by its window.
              HELPINFO help{};
              help.cbSize = sizeof help;
              help.iContextType = HELPINFO_WINDOW;
              help.iCtrlId = tarnui::kIdcAuthUser;
              help.hItemHandle = GetDlgItem(dialog, tarnui::kIdcAuthUser);
              SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
              return true;
            }),
            UiDriver::Click(tarnui::kIdcAuthCancel)});
    const auto calls = tarnplat::HelpCalls();
    ASSERT_EQ(calls.size(), c.calls) << tarn_ToUtf8(c.file);
    // Without calls there is nothing to index, so the checks of the first two entries are skipped.
    if (c.calls == 0) continue;
    EXPECT_EQ(calls[0].html, c.html);
    EXPECT_EQ(calls[0].command, c.command);
    EXPECT_EQ(calls[0].data, tarnui::kAuthHelpContext);
    // F1: HTML Help gets the control's help ID, WinHelp the map.
    EXPECT_EQ(calls[1].command, c.html ? static_cast<UINT>(HH_HELP_CONTEXT) : static_cast<UINT>(HELP_WM_HELP));
    if (c.html) {
      // HTML Help needs the ID of the one control as its data. WinHelp is handed the whole map
      // instead and finds the control's entry by itself, so there the map's address is compared.
      EXPECT_EQ(calls[1].data, 40080u);
    }
    else EXPECT_EQ(calls[1].data, reinterpret_cast<ULONG_PTR>(tarnui::kAuthHelpMap));
  }
}

// --- the helper program --------------------------------------------------------------

class HelperProgramTest : public PrintChecksTest {
 protected:
  // A printer of the helper-program model named `name`, with the argv
  // writer installed as its program.
  void Install(const char16_t* name) {
    // The printer is switched before Record() opens its DC. Callers wrap Install in
    // ASSERT_NO_FATAL_FAILURE, because a failed ASSERT in here would otherwise let the test run on
    // without the program.
    ASSERT_TRUE(UseVariant(name, kSampleFeatureWords, kProbeAndHelperWords));
    WCHAR* dir = utl_GetDriverDirectory(printer_);
    ASSERT_NE(dir, nullptr);
    const std::string program = HostPath(dir) + "/tarnacct.dll";
    GlobalFree(dir);
    std::filesystem::copy_file(TARN_ARGV_WRITER, program, std::filesystem::copy_options::overwrite_existing);
    uiplugintest::g_receiver = &receiver_;
    evt_SetEscapeFunction(uiplugintest::Record);
    ASSERT_NE(Record(), nullptr);
    // Points straight at the record's settings, not at a copy, so it stays valid only while the DC
    // is open. Later changes to the record are seen by the escape function as well.
    receiver_.settings = Record()->settings;
  }
  void TearDown() override {
    // The escape function and the receiver are taken away before the base TearDown sends DELETEDC,
    // because receiver_ refers to settings that go with that DC.
    evt_SetEscapeFunction(nullptr);
    uiplugintest::g_receiver = nullptr;
    PrintChecksTest::TearDown();
  }
  std::vector<std::string> Argv(const std::string& path) {
    // The helper runs as a process of its own and the launch does not wait for it, so the file is
    // polled every 20 milliseconds for up to 30 seconds. A helper that never writes ends in failed
    // checks instead of a hanging test.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string all = tarn::testing::ReadTextFile(path);
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i] == 0) {
        // Each argument ends with a zero, so "a\0b\0" gives two entries, and an empty argument
        // counts as one too. Bytes after the last zero are not returned.
        args.push_back(all.substr(start, i - start));
        start = i + 1;
      }
    return args;
  }

  uiplugintest::Receiver receiver_;
};

// A printer name is the user's text: quotes and blanks in it must not end
// its argument or add one of their own.
TEST_F(HelperProgramTest, AQuotedPrinterNameCannotAddAnArgument) {
  ASSERT_NO_FATAL_FAILURE(Install(u"Office \"A\" /DUPLEX:9 /ID:1"));
  ScopedEnv out("TARN_ARGV_OUT", Scratch("argv"));
  ASSERT_EQ(tarnui::evt_LaunchHelperProgram(printer_, Dc(), 4711), tarnui::kCheckGoOn);
  const std::vector<std::string> argv = Argv(Scratch("argv"));
  // The program itself and five arguments. A quote in the name that ended its argument early would
  // raise this count, and the name's own /DUPLEX:9 and /ID:1 would then show up as arguments
  // instead of staying inside argv[4].
  ASSERT_EQ(argv.size(), 6u);
  EXPECT_EQ(argv[1], "/ID:4711");
  EXPECT_EQ(argv[2], "/LOCALE:1033");
  EXPECT_EQ(argv[3].rfind("/TRAY:", 0), 0u);
  EXPECT_EQ(argv[4], "/PNAME:Office \"A\" /DUPLEX:9 /ID:1");
  EXPECT_EQ(argv[5], "/DUPLEX:1");
}

TEST_F(HelperProgramTest, NeedsTheSettingsOfTheDriver) {
  ASSERT_NO_FATAL_FAILURE(Install(u"Helper printer"));
  // First the graphics driver has no settings to give, then the printer handle is one that was
  // never opened. Both stop the job, so the helper is not started with made-up values.
  receiver_.settings = nullptr;
  EXPECT_EQ(tarnui::evt_LaunchHelperProgram(printer_, Dc(), 1), tarnui::kCheckStop);
  EXPECT_EQ(tarnui::evt_LaunchHelperProgram(reinterpret_cast<HANDLE>(0x77), Dc(), 1), tarnui::kCheckStop);
}

}  // namespace
