// The document and device sheets on the sample printer: the sheet session,
// the information header, the storage of a confirmed sheet, the model's
// papers in the spooler's forms and the printer properties' probe.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarndevmode/device_blocks.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/compstui.h"
#include "tarnplat/resource.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/window.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnstore/pd_blob.h"
#include "tarncst/cst_engine.h"
#include "tarnui/doc_events.h"
#include "tarnui/plugin.h"
#include "tarnui/property_sheets.h"
#include "tarnui/sheet_host.h"
#include "tarnui/ui_units.h"

namespace {

using tarnui::SheetSession;

// Reads one number setting through fid_GetValue and widens it, so that -1 is free to mark a failed
// read. Callers pass null for the block the setting does not live in: printer data settings come
// with a null devmode, document settings with null printer data.
std::int64_t Setting(void* devmode, void* printerData, std::uint16_t id) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk) return -1;
  return static_cast<std::int64_t>(fid_ValueToDword(type, &holder));
}

// Returns a marker text when the read fails and an empty string when the setting has no text. A
// test that expects u"" therefore also proves that the setting could be read. The text is copied
// out before the holder goes out of scope.
std::u16string TextSetting(void* devmode, std::uint16_t id) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, devmode, nullptr, &type, &size, &holder) != tarndm::kDmaOk) return u"<unreadable>";
  const auto* text = static_cast<const char16_t*>(holder.Pointer());
  return text ? std::u16string(text) : std::u16string();
}

// The document part an export handed out, in a whole driver DEVMODE so
// every setting reads.
std::vector<std::uint8_t> Whole(const std::vector<std::uint8_t>& documentPart) {
  // The bytes after the document part stay zero. The copy takes the part's full length, so the
  // part must not be longer than kDriverDevmodeSize.
  std::vector<std::uint8_t> whole(tarndm::kDriverDevmodeSize, 0);
  std::memcpy(whole.data(), documentPart.data(), documentPart.size());
  return whole;
}

// The fixture holds one sheet session at a time in session_, and TearDown destroys whatever is
// still there. A test that needs a second session must destroy the first itself and set session_
// to null, or the session is lost or freed twice.
class PropertySheetsTest : public uiplugintest::SamplePrinterTest {
 protected:
  void SetUp() override {
    SamplePrinterTest::SetUp();
    // The value is copied into a string first, because the pointer getenv returned must not be
    // used after unsetenv.
    if (const char* path = std::getenv("TARN_MODULE_PATH")) modulePath_ = path;
    unsetenv("TARN_MODULE_PATH");  // no compstui unless a test asks for it
    // As the spooler does when the printer is installed: its identity, key
    // base and forms.
    ASSERT_TRUE(DrvPrinterEvent(Name(), PRINTER_EVENT_INITIALIZE, 0, 0));
  }
  // The session goes first, while the window model and the sample printer it was made for still
  // exist. The module path is put back only if SetUp found one, so a variable that was unset stays
  // unset for the tests that follow.
  void TearDown() override {
    if (session_) ui_DestroySheet(session_);
    if (!modulePath_.empty()) setenv("TARN_MODULE_PATH", modulePath_.c_str(), 1);
    tarnplat::ResetWindowModel();
    SamplePrinterTest::TearDown();
  }
  // A session as INIT leaves it for the storage: with its model open.
  SheetSession* MakeSession(HANDLE printer, WORD sheetFlags, DWORD sheetKind) {
    // The session is kept in the fixture at once, so TearDown frees it even when an ASSERT ends
    // the test early. Calling this again while session_ is still set would overwrite the only
    // pointer to the earlier session.
    session_ = ui_CreateSheet(printer, nullptr, 0);
    if (!session_) return nullptr;
    // No test closes this context itself; it is left to the session and ui_DestroySheet.
    session_->sheet->model = ddd_OpenContext(printer);
    session_->sheet->sheetFlags = sheetFlags;
    session_->sheet->sheetKind = sheetKind;
    session_->sheet->permission = 1;
    return session_;
  }
  // One SET_RESULT of the document sheet.
  LONG ConfirmDocument(LRESULT result, std::vector<std::uint8_t>* out, PROPSHEETUI_INFO* info) {
    // The header points straight into the caller's vector, which must not be resized before the
    // call returns. The size field after the output pointer is 0, so the header tells nothing of
    // the buffer's length; each caller makes it kDocumentPartBytes long.
    header_ = DOCUMENTPROPERTYHEADER{sizeof(DOCUMENTPROPERTYHEADER), 0, printer_, Name(), nullptr,
                                     reinterpret_cast<DEVMODEW*>(out->data()), 0, DM_COPY | DM_PROMPT};
    *info = PROPSHEETUI_INFO{};
    // The structure was just cleared, so nothing from an earlier confirmation, its Result
    // included, carries over when a test passes the same info twice.
    info->cbSize = sizeof(PROPSHEETUI_INFO);
    info->Reason = PROPSHEETUI_REASON_SET_RESULT;
    info->lParamInit = reinterpret_cast<LPARAM>(&header_);
    // UserData is where the export looks for the session between calls. INIT normally fills it;
    // here the session made by MakeSession is put there by hand.
    info->UserData = reinterpret_cast<ULONG_PTR>(session_);
    SET_RESULT_INFO setResult{sizeof(SET_RESULT_INFO), 0, nullptr, result};
    return DrvDocumentPropertySheets(info, reinterpret_cast<LPARAM>(&setResult));
  }
  // Lists the document files by their name prefix in the host folder behind C:\temp. With the
  // error code overload a missing folder gives an empty list instead of an exception, so tests may
  // call this before anything was written.
  std::vector<std::filesystem::path> DocPropFiles() const {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root_.drive_c() + "/temp", ec))
      if (e.path().filename().string().rfind("QVF", 0) == 0) files.push_back(e.path());
    return files;
  }

  // Null whenever no session is open; TearDown relies on that.
  SheetSession* session_ = nullptr;
  // A member rather than a local of ConfirmDocument, because info->lParamInit still holds its
  // address after that method returns, and a later call may use it again.
  DOCUMENTPROPERTYHEADER header_{};
  std::string modulePath_;
};

TEST_F(PropertySheetsTest, CreatedSheetReadsCustomSlotsFromTheForms) {
  // Every slot has the form its paper was installed with; slot 3's is set to
  // a size of its own.
  WCHAR name[] = u"Custom Paper 3";
  FORM_INFO_1W form{};
  form.pName = name;
  form.Size = {100000, 200000};
  form.ImageableArea = {0, 0, 100000, 200000};
  // The form has to change before MakeSession, since the session takes its custom sizes from the
  // forms when it is created.
  ASSERT_TRUE(SetFormW(printer_, name, 1, reinterpret_cast<LPBYTE>(&form)));
  SheetSession* session = MakeSession(printer_, tarnui::kSheetFlagsDocument, tarnui::kSheetDocument);
  ASSERT_NE(session, nullptr);
  void* data = session->current.printerData;
  // Forms are measured in thousandths of a millimetre and the settings in tenths, so the width
  // 100000 (100 mm) becomes 1000 and the length 200000 becomes 2000. The offsets count from zero,
  // which puts slot 3 at base + 2.
  EXPECT_EQ(Setting(nullptr, data, tarncst::kFidCustomWidthBase + 2), 1000);
  EXPECT_EQ(Setting(nullptr, data, tarncst::kFidCustomLengthBase + 2), 2000);
  // Offsets 0, 1, 5 and 19 are slots 1, 2, 6 and 20: the changed size of slot 3 must not spill
  // into its neighbour or any of the others tried.
  for (int slot : {0, 1, 5, 19}) {
    EXPECT_EQ(Setting(nullptr, data, tarncst::kFidCustomWidthBase + slot), tarnui::kMissingCustomFormWidth) << slot;
    EXPECT_EQ(Setting(nullptr, data, tarncst::kFidCustomLengthBase + slot), tarnui::kMissingCustomFormLength) << slot;
  }
  EXPECT_EQ(std::u16string(session->sheet->printerName), Name());
  ASSERT_NE(session->sheet->modelRegistryPath, nullptr);
  EXPECT_NE(session->sheet->modelRegistryPath[0], 0);
  EXPECT_NE(session->sheet->portName, nullptr);
  EXPECT_NE(session->sheet->favorites, nullptr);
}

TEST_F(PropertySheetsTest, ModelFormsSkipTheUserSizeAndBuiltInForms) {
  // The variant's DL paper gets another ID and a name of its own, so the model has a paper for
  // which the spooler holds no form yet.
  ASSERT_TRUE(AddVariant(u"Forms printer", "record paper @p_dl id 27\n  name    \"Envelope DL\"",
                         "record paper @p_dl id 270\n  name    \"Slip DL\""));
  HANDLE printer = nullptr;
  // Adding forms needs administrative access to the printer. The handle opened further down
  // without defaults is the counterpart that lacks it.
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Forms printer"), &printer, &all));
  DddContext* model = ddd_OpenContext(printer);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(ui_AddModelForms(printer, model), 1);
  struct Expected {
    const char16_t* name;
    bool present;
    RECTL area;
    SIZEL size;
  };
  // The printable area is the sheet less an equal margin on each side, in thousandths of a
  // millimetre. For Custom Paper 1 the margin is 4200, so the right edge is 210000 - 4200 = 205800
  // and the bottom edge 297000 - 4200 = 292800. Slip DL has 6400, which gives 103600 and 213600.
  const Expected expected[] = {
      {u"Custom Paper 1", true, {4200, 4200, 210000 - 4200, 297000 - 4200}, {210000, 297000}},
      {u"Slip DL", true, {6400, 6400, 110000 - 6400, 220000 - 6400}, {110000, 220000}},
      {u"User-defined size", false, {}, {}},
  };
  for (const Expected& e : expected) {
    DWORD needed = 0;
    // Called without a buffer, GetFormW fails but reports the size it needs. For a form that does
    // not exist needed keeps its 0, which makes this call the test for presence.
    GetFormW(printer, const_cast<LPWSTR>(e.name), 1, nullptr, 0, &needed);
    if (!e.present) {
      EXPECT_EQ(needed, 0u) << "a form for the user-defined size";
      continue;
    }
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetFormW(printer, const_cast<LPWSTR>(e.name), 1, buffer.data(), needed, &needed));
    const auto* form = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
    // FORM_PRINTER tells a form that belongs to this printer from the spooler's built-in forms and
    // from those a user added.
    EXPECT_EQ(form->Flags, static_cast<DWORD>(FORM_PRINTER));
    EXPECT_EQ(form->Size.cx, e.size.cx);
    EXPECT_EQ(form->Size.cy, e.size.cy);
    EXPECT_EQ(form->ImageableArea.left, e.area.left);
    EXPECT_EQ(form->ImageableArea.top, e.area.top);
    EXPECT_EQ(form->ImageableArea.right, e.area.right);
    EXPECT_EQ(form->ImageableArea.bottom, e.area.bottom);
  }
  // Once there, nothing is added again; a user's handle may add nothing,
  // which the answer reports.
  EXPECT_EQ(ui_AddModelForms(printer, model), 1);
  // One form has to be missing again. With all forms present the next call would have nothing to
  // add, and the answer 1 would say nothing about the user's rights.
  ASSERT_TRUE(DeleteFormW(printer, const_cast<LPWSTR>(u"Slip DL")));
  HANDLE user = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Forms printer"), &user, nullptr));
  EXPECT_EQ(ui_AddModelForms(user, model), 0);
  ClosePrinter(user);
  ddd_CloseContext(model);
  ClosePrinter(printer);
}

// A host that takes the first page and refuses the others.
std::vector<HPROPSHEETPAGE> g_taken;
// Answers 0 to refuse a page and the page's own handle to accept it. The accepted page is kept in
// a global because a plain callback cannot capture anything, so the test clears the list before
// and after use.
LONG_PTR CALLBACK RefusingHost(HANDLE, UINT function, LPARAM lParam1, LPARAM) {
  if (function != CPSFUNC_ADD_HPROPSHEETPAGE || !g_taken.empty()) return 0;
  g_taken.push_back(reinterpret_cast<HPROPSHEETPAGE>(lParam1));
  return lParam1;
}

TEST_F(PropertySheetsTest, RefusedPageFailsInitButDestroyStillFreesTheSheet) {
  g_taken.clear();
  DOCUMENTPROPERTYHEADER header{sizeof(DOCUMENTPROPERTYHEADER), 0, printer_, Name(), nullptr, nullptr, 0, DM_PROMPT};
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof(info);
  info.Reason = PROPSHEETUI_REASON_INIT;
  info.pfnComPropSheet = RefusingHost;
  // Any handle that is not null will do, since RefusingHost ignores it.
  info.hComPropSheet = reinterpret_cast<HANDLE>(std::uintptr_t{1});
  info.lParamInit = reinterpret_cast<LPARAM>(&header);
  // Taken before INIT, so that the comparisons below show whether each failed start gave back
  // every reference it took.
  const std::uint32_t references = utl_ResourceFileRefCount();
  EXPECT_EQ(DrvDocumentPropertySheets(&info, reinterpret_cast<LPARAM>(&header)), -1);
  ASSERT_EQ(g_taken.size(), 1u);
  // The page the host took refers to the session: the host keeps it until
  // DESTROY, which frees it and gives the resource file back.
  ASSERT_NE(info.UserData, 0u);
  // The same info is passed on, because its UserData is the only link from DESTROY to the session
  // that INIT created.
  info.Reason = PROPSHEETUI_REASON_DESTROY;
  EXPECT_EQ(DrvDocumentPropertySheets(&info, 0), 1);
  EXPECT_EQ(info.UserData, 0u);
  EXPECT_EQ(utl_ResourceFileRefCount(), references);
  // The accepted page belongs to the host, here the test, and is destroyed only after the session
  // is gone.
  for (HPROPSHEETPAGE page : g_taken) DestroyPropertySheetPage(page);
  g_taken.clear();

  // A header without a printer the model can be opened for: no sheet.
  DOCUMENTPROPERTYHEADER none{sizeof(DOCUMENTPROPERTYHEADER), 0, nullptr, nullptr, nullptr, nullptr, 0, DM_PROMPT};
  info = PROPSHEETUI_INFO{};
  info.Reason = PROPSHEETUI_REASON_INIT;
  info.lParamInit = reinterpret_cast<LPARAM>(&none);
  EXPECT_EQ(DrvDocumentPropertySheets(&info, reinterpret_cast<LPARAM>(&none)), -1);
  // With no session left in UserData, the host has nothing to send a DESTROY for.
  EXPECT_EQ(info.UserData, 0u);
  EXPECT_EQ(utl_ResourceFileRefCount(), references);
}

TEST_F(PropertySheetsTest, InstalledPrinterHasTheModelsCustomForm) {
  // The fixture's printer event added the model's papers the spooler lacked.
  DWORD needed = 0;
  GetFormW(printer_, const_cast<LPWSTR>(u"Custom Paper 1"), 1, nullptr, 0, &needed);
  EXPECT_GT(needed, 0u);
  // Reset so that the size found for the first form cannot pass for an answer about the second
  // one.
  needed = 0;
  GetFormW(printer_, const_cast<LPWSTR>(u"User-defined size"), 1, nullptr, 0, &needed);
  EXPECT_EQ(needed, 0u);
}

TEST_F(PropertySheetsTest, InfoHeaderNamesThePrinterWithTheSheetIcon) {
  ASSERT_NE(MakeSession(printer_, tarnui::kSheetFlagsDocument, tarnui::kSheetDocument), nullptr);
  DOCUMENTPROPERTYHEADER document{sizeof(DOCUMENTPROPERTYHEADER), 0, printer_, Name(), nullptr, nullptr, 0, 0};
  DEVICEPROPERTYHEADER device{sizeof(DEVICEPROPERTYHEADER), 0, printer_, const_cast<LPWSTR>(u"Device name")};
  struct Case {
    int type;
    LPARAM init;
    const char16_t* title;
  };
  // One session serves both cases. The type says how the init pointer is read, so the title has to
  // come from the matching header: the printer's name for the document sheet, the device's name
  // for the device sheet.
  const Case cases[] = {{tarnui::kSheetTypeDocument, reinterpret_cast<LPARAM>(&document), Name()},
                        {tarnui::kSheetTypeDevice, reinterpret_cast<LPARAM>(&device), u"Device name"}};
  for (const Case& c : cases) {
    PROPSHEETUI_INFO info{};
    info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
    info.UserData = reinterpret_cast<ULONG_PTR>(session_);
    PROPSHEETUI_INFO_HEADER header{};
    EXPECT_EQ(ui_PropSheetUICallback(c.type, &info, reinterpret_cast<LPARAM>(&header), c.init, nullptr), 1);
    EXPECT_EQ(header.Flags, 6);
    EXPECT_EQ(header.IconID, 64082u);
    EXPECT_EQ(header.hInst, static_cast<HINSTANCE>(utl_GetResourceModule()));
    EXPECT_EQ(std::u16string(header.pTitle), c.title);
  }
  // The icon is in the resource file.
  EXPECT_NE(FindResourceW(utl_GetResourceModule(), MAKEINTRESOURCEW(tarnui::kSheetIconId), RT_GROUP_ICON), nullptr);
  // SET_RESULT leaves the storing to the exports; unknown reasons fail, and
  // so does anything but INIT without a session.
  PROPSHEETUI_INFO info{};
  info.UserData = reinterpret_cast<ULONG_PTR>(session_);
  info.Reason = PROPSHEETUI_REASON_SET_RESULT;
  // The callback answers 0 here, while the exports answer 1 once they have handled the same
  // reason.
  EXPECT_EQ(ui_PropSheetUICallback(2, &info, 0, 0, nullptr), 0);
  info.Reason = PROPSHEETUI_REASON_GET_ICON;
  EXPECT_EQ(ui_PropSheetUICallback(2, &info, 0, 0, nullptr), -1);
  // DESTROY is a reason that succeeds when there is a session, so the failure below comes from the
  // missing session and not from the reason.
  info.UserData = 0;
  info.Reason = PROPSHEETUI_REASON_DESTROY;
  EXPECT_EQ(ui_PropSheetUICallback(2, &info, 0, 0, nullptr), -1);
}

TEST_F(PropertySheetsTest, ApplicationSheetMakesOneDocumentFileAndReusesIt) {
  ASSERT_NE(MakeSession(printer_, tarnui::kSheetFlagsDocument, tarnui::kSheetDocument), nullptr);
  std::vector<std::uint8_t> out(tarnui::kDocumentPartBytes, 0);
  PROPSHEETUI_INFO info{};
  ASSERT_EQ(ConfirmDocument(CPSUI_OK, &out, &info), 1);
  EXPECT_EQ(info.Result, static_cast<ULONG_PTR>(CPSUI_OK));
  auto whole = Whole(out);
  // The path is kept as the reference for the second confirmation further down.
  const std::u16string path = TextSetting(whole.data(), tarncore::fid::kDocPropFile);
  EXPECT_EQ(path.rfind(u"C:\\temp\\QVF", 0), 0u) << std::string(path.begin(), path.end());
  EXPECT_EQ(Setting(whole.data(), nullptr, tarnui::kFidDeviceStorePerUser), 1);
  ASSERT_EQ(DocPropFiles().size(), 1u);
  // The file holds the device part.
  std::vector<std::uint8_t> devicePart(tarndm::kDevicePartSize, 0);
  // Loading from that path shows that the file holds a readable device part and was not merely
  // created.
  EXPECT_EQ(pd_LoadDeviceSettings(printer_, session_->sheet->model, path.c_str(), 0, nullptr, devicePart.data(),
                                  nullptr, nullptr),
            1);

  // A second confirmation writes the same file again.
  std::vector<std::uint8_t> again(tarnui::kDocumentPartBytes, 0);
  // The second buffer starts out zeroed, so the path found in it does not come from the caller.
  // The file count then shows that no second file was made.
  ASSERT_EQ(ConfirmDocument(CPSUI_OK, &again, &info), 1);
  whole = Whole(again);
  EXPECT_EQ(TextSetting(whole.data(), tarncore::fid::kDocPropFile), path);
  EXPECT_EQ(DocPropFiles().size(), 1u);
}

TEST_F(PropertySheetsTest, ResultOtherThanOkCopiesTheResultOnly) {
  ASSERT_NE(MakeSession(printer_, tarnui::kSheetFlagsDocument, tarnui::kSheetDocument), nullptr);
  // Filled with a pattern instead of zeros, so that even a write of zeros into the buffer would be
  // noticed.
  std::vector<std::uint8_t> out(tarnui::kDocumentPartBytes, 0xAB);
  PROPSHEETUI_INFO info{};
  info.Result = 77;
  ASSERT_EQ(ConfirmDocument(CPSUI_CANCEL, &out, &info), 1);
  EXPECT_EQ(info.Result, static_cast<ULONG_PTR>(CPSUI_CANCEL));
  EXPECT_EQ(out, std::vector<std::uint8_t>(tarnui::kDocumentPartBytes, 0xAB));
  EXPECT_TRUE(DocPropFiles().empty());
  // Without a session a SET_RESULT fails.
  session_->sheet->printer = printer_;
  PROPSHEETUI_INFO none{};
  none.Reason = PROPSHEETUI_REASON_SET_RESULT;
  none.lParamInit = reinterpret_cast<LPARAM>(&header_);
  // The result is CPSUI_OK on purpose: a cancelled sheet would store nothing anyway, whereas this
  // one can only be refused for lack of a session.
  SET_RESULT_INFO setResult{sizeof(SET_RESULT_INFO), 0, nullptr, CPSUI_OK};
  EXPECT_EQ(DrvDocumentPropertySheets(&none, reinterpret_cast<LPARAM>(&setResult)), -1);
  // Without the header the document sheet does not start.
  EXPECT_EQ(DrvDocumentPropertySheets(&none, 0), -1);
}

TEST_F(PropertySheetsTest, PreferencesSheetsStorePerUserOrInPrinterData) {
  // The preferences window the sheet is opened in: top-level, the window
  // whose title counts, and the sheet frame.
  HWND top = CreateWindowExW(0, WC_DIALOG, u"Printers", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  struct Case {
    const char16_t* title;
    int store;
    std::int64_t where;
  };
  // Only the window title differs between the cases. The title for printing preferences must lead
  // to the per-user store and a setting of 1, the one for properties to printer data and 0.
  const Case cases[] = {{u"Office TQ820 Printing Preferences", tarndevmode::kStorePerUser, 1},
                        {u"Office TQ820 Properties", tarndevmode::kStorePrinterData, 0}};
  for (const Case& c : cases) {
    HWND host = CreateWindowExW(0, WC_DIALOG, c.title, WS_CHILD, 0, 0, 200, 100, top, nullptr, nullptr, nullptr);
    HWND frame = CreateWindowExW(0, WC_DIALOG, u"Sheet", WS_CHILD, 0, 0, 100, 50, host, nullptr, nullptr, nullptr);
    ASSERT_NE(MakeSession(printer_, tarnui::kSheetFlagsPrinterDefaults, tarnui::kSheetDocument), nullptr);
    // The session knows only the innermost window, so the title has to be found by going up
    // through its parents.
    session_->owner = frame;
    // The printer's install stored its defaults in printer data: gone.
    DeletePrinterDataW(printer_, const_cast<LPWSTR>(tarndevmode::kDeviceBlockSizeValue));
    std::vector<std::uint8_t> devicePart(tarndm::kDevicePartSize, 0);
    // Must fail at this point; otherwise the successful load after the confirmation could be
    // reading settings that were there before.
    ASSERT_EQ(pd_LoadDeviceSettings(printer_, session_->sheet->model, nullptr, c.store, nullptr, devicePart.data(),
                                    nullptr, nullptr),
              0)
        << "nothing stored yet";
    std::vector<std::uint8_t> out(tarnui::kDocumentPartBytes, 0);
    PROPSHEETUI_INFO info{};
    ASSERT_EQ(ConfirmDocument(CPSUI_OK, &out, &info), 1);
    auto whole = Whole(out);
    EXPECT_EQ(Setting(whole.data(), nullptr, tarnui::kFidDeviceStorePerUser), c.where);
    // These sheets store in the user's settings or the printer data, so the document names no file
    // of its own.
    EXPECT_EQ(TextSetting(whole.data(), tarncore::fid::kDocPropFile), u"");
    EXPECT_EQ(pd_LoadDeviceSettings(printer_, session_->sheet->model, nullptr, c.store, nullptr, devicePart.data(),
                                    nullptr, nullptr),
              1);
    // The next round makes a new session, and the null keeps TearDown from destroying this one
    // again if that fails.
    ui_DestroySheet(session_);
    session_ = nullptr;
  }
  EXPECT_TRUE(DocPropFiles().empty());
}

TEST_F(PropertySheetsTest, DocumentFileNameMustFitItsSetting) {
  std::vector<std::uint8_t> devmode(tarndm::kDriverDevmodeSize, 0);
  std::u16string path;
  // A folder whose path leaves no room for the name within 128 characters.
  const std::u16string deep = u"C:\\temp\\" + std::u16string(120, u'd');
  ASSERT_TRUE(CreateDirectoryW(u"C:\\temp", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
  // On failure neither output changes: the path stays empty, and the setting in the zeroed devmode
  // still reads as empty text.
  EXPECT_EQ(ui_MakeDocPropFile(deep.c_str(), devmode.data(), &path), 0);
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(TextSetting(devmode.data(), tarncore::fid::kDocPropFile), u"");
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(root_.drive_c() + "/temp/" + std::string(120, 'd'), ec))
      << "the made file is removed again";
  // In the user's temporary folder it fits.
  ASSERT_EQ(ui_MakeDocPropFile(nullptr, devmode.data(), &path), 1);
  EXPECT_EQ(TextSetting(devmode.data(), tarncore::fid::kDocPropFile), path);
  EXPECT_LE(path.size(), tarnui::kDocPropPathChars);
}

TEST_F(PropertySheetsTest, DeviceSheetStoresUnlessTheStoredBlockIsNewer) {
  for (bool newerStored : {true, false}) {
    ASSERT_NE(MakeSession(printer_, tarnui::kSheetFlagsDevice, tarnui::kSheetDevice), nullptr);
    void* data = session_->current.printerData;
    // Read anew in each round, because the first round leaves a block with a higher revision on
    // the printer.
    const std::int64_t revision = Setting(nullptr, data, tarnui::kFidPrinterBlockRevision);
    ASSERT_GE(revision, 0);
    // A copy of the session's own data, so that the stored block differs from it in the revision
    // alone.
    std::vector<std::uint8_t> stored(static_cast<std::uint8_t*>(data),
                                     static_cast<std::uint8_t*>(data) + tarndm::kPrinterDataSize);
    // If the session's revision is 5, the first round stores 6, which is newer and must be kept.
    // The second round stores an equal revision, which the sheet may overwrite.
    const WORD storedRevision = static_cast<WORD>(revision + (newerStored ? 1 : 0));
    ASSERT_EQ(fid_SetValue(tarnui::kFidPrinterBlockRevision, nullptr, stored.data(), tarndm::kTypeWord, 2,
                           &storedRevision),
              tarndm::kDmaOk);
    ASSERT_EQ(pd_WriteBlob(printer_, stored.data(), static_cast<DWORD>(stored.size()), tarnstore::kBlobPrinterData), 1);
    // Removed so that finding the value afterwards proves that this confirmation wrote it.
    DeletePrinterDataExW(printer_, tarnui::kDsDriverKey, tarnui::kDsDuplexValue);

    DEVICEPROPERTYHEADER header{sizeof(DEVICEPROPERTYHEADER), 0, printer_, nullptr};
    PROPSHEETUI_INFO info{};
    info.Reason = PROPSHEETUI_REASON_SET_RESULT;
    info.lParamInit = reinterpret_cast<LPARAM>(&header);
    info.UserData = reinterpret_cast<ULONG_PTR>(session_);
    SET_RESULT_INFO setResult{sizeof(SET_RESULT_INFO), 0, nullptr, CPSUI_OK};
    ASSERT_EQ(DrvDevicePropertySheets(&info, reinterpret_cast<LPARAM>(&setResult)), 1) << newerStored;
    EXPECT_EQ(info.Result, static_cast<ULONG_PTR>(CPSUI_OK));

    std::vector<std::uint8_t> after(tarndm::kPrinterDataSize, 0);
    DWORD size = static_cast<DWORD>(after.size());
    ASSERT_EQ(pd_ReadBlob(printer_, tarnstore::kBlobPrinterData, after.data(), &size), 1);
    // Both rounds expect the stored revision: either the newer block was left alone, or an equal
    // one was written over it. The revision alone cannot tell the two apart, which is why the
    // directory value is checked as well.
    EXPECT_EQ(Setting(nullptr, after.data(), tarnui::kFidPrinterBlockRevision), storedRevision) << newerStored;
    BYTE duplex = 0;
    DWORD type = 0, needed = 0;
    const DWORD found = GetPrinterDataExW(printer_, tarnui::kDsDriverKey, tarnui::kDsDuplexValue, &type, &duplex, 1,
                                          &needed);
    // The value has to be there exactly when the stored block was not newer. The export answered 1
    // in both rounds, so its return value does not reveal whether it stored anything.
    EXPECT_EQ(found == ERROR_SUCCESS, !newerStored) << "directory values written only when stored";
    ui_DestroySheet(session_);
    session_ = nullptr;
  }
  // Without a session nothing is stored.
  EXPECT_FALSE(ui_SaveDeviceSettings(nullptr));
}

TEST_F(PropertySheetsTest, WithoutCompstuiNoSheetIsShown) {
  // An arbitrary mark, there to show whether the failing call touches the result.
  LONG result = 77;
  DEVICEPROPERTYHEADER header{sizeof(DEVICEPROPERTYHEADER), 0, printer_, nullptr};
  // SetUp took the module path out of the environment, so the common sheet library is not found
  // and the call fails before any page is made.
  EXPECT_EQ(ui_CallCommonPropertySheet(nullptr, reinterpret_cast<void*>(&DrvDevicePropertySheets),
                                       reinterpret_cast<LPARAM>(&header), &result),
            -1);
  EXPECT_EQ(result, 77) << "the result is not written";
  // The probe of the printer properties stays stored; the sheet was not shown.
  EXPECT_FALSE(PrinterProperties(nullptr, printer_));
  // The value starts at 0, so the 1 checked below must have been read from the printer, where it
  // outlives the failed sheet.
  DWORD value = 0, type = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(tarnui::kPermissionProbeValue), &type,
                            reinterpret_cast<LPBYTE>(&value), sizeof(value), &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(value, 1u);
}

}  // namespace
