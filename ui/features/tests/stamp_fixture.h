// The stamp editors opened as modal dialogs of the framework on the sample
// printer, the UI driver playing the user, and the user's stamp store and
// the dialog's settings read back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "feature_sheet.h"
#include "sheet_test_page.h"
#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/commdlg.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnstore/stamps.h"
#include "tarnui/control_kit_install.h"
#include "tarnui/push_buttons.h"
#include "tarnui/stamp_editor.h"
#include "tarnui/stamp_sync.h"
#include "tarnui/testing/model_sheet.h"

namespace stamptest {

using namespace tarnui;
using tarnplat::UiDriver;

// A sheet page whose one button opens the new text stamp editor through the
// framework's modal-dialog action, as the watermark page's buttons do (the
// framework's test page, its defaults button rebound).
constexpr std::int32_t kOpenerClass = 30;
constexpr int kIdcOpenEditor = kIdDefaults;
inline const ModalDialogTarget kEditorTarget = {&kNewTextStampDialog, 0, 0};
inline const PushButtonAction kOpenEditor = {kActionModalDialog, &kEditorTarget};
inline const ControlRow kOpenerRows[] = {
    {kIdcOpenEditor, 0, nullptr, kKindPushButton, nullptr, &kOpenEditor, kNoControl, kNoControl, nullptr},
};
inline const PageControls kOpenerControls = {kOpenerRows, 1, kTabHelpContext, nullptr, nullptr, 0};
inline const WndInfo kOpenerEntry = {kOpenerClass, &kOpenerControls, nullptr};

class StampEditorTest : public ::testing::Test {
 protected:
  // `fullAccess`: the printer is opened as its owner would, so the user's
  // stamp store can be made; without, no store can be opened.
  void Open(bool fullAccess) {
    ctl_InstallControlKit();
    kitInstalled_ = true;
    sheet_testing::OpenModelSheet(
        driver_, tarn::testing::SampleModelSource(), "SE.DDD", "SEFAM.DDD", {kUnitMm, 1, kOpenerClass},
        {&kOpenerEntry, &kNewTextStampEntry, &kEditTextStampEntry, &kNewBitmapStampEntry, &kEditBitmapStampEntry},
        &model_, &printer_, &sheet_, &session_);
    if (HasFatalFailure()) return;
    prepared_ = true;
    if (fullAccess) {
      ClosePrinter(printer_);
      PRINTER_DEFAULTSW full{nullptr, nullptr, PRINTER_ALL_ACCESS};
      ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &printer_, &full));
      sheet_.printer = printer_;
    }
  }
  void SetUp() override { Open(true); }
  void TearDown() override {
    tarnplat::ResetWindowModel();
    tarnplat::ResetColorDialogs();
    tarnplat::ResetFileDialogs();
    tarn_SetAnsiCodePage(1252);
    if (prepared_) {
      sheet_testing::CloseModelSheet(driver_, model_, printer_, &sheet_, &session_);
    }
    if (kitInstalled_) ctl_UninstallControlKit();
  }

  // Opens the dialog over the session's settings and plays the steps; the
  // dialog's result (1 OK, 2 cancel).
  // The settings the test prepared are the ones Cancel goes back to, as the
  // watermark page's are when it opens an editor.
  INT_PTR Run(const PageTemplate& dialog, std::vector<UiDriver::Step> steps) {
    EXPECT_EQ(itm_SaveSettingsCopy(session_), 1);
    UiDriver driver;
    driver.Queue(std::move(steps));
    const INT_PTR result = DialogBoxParamW(pg_GetResourceModule(), MAKEINTRESOURCEW(dialog.templateId), nullptr,
                                           dialog.procedure, reinterpret_cast<LPARAM>(session_));
    for (const std::string& failure : driver.Failures()) ADD_FAILURE() << failure;
    EXPECT_EQ(driver.Pending(), 0u);
    return result;
  }
  // Opens the opener page in a property sheet, plays the steps after the
  // click that opens the editor, and closes the sheet with OK.
  void RunFromPage(std::vector<UiDriver::Step> steps) {
    steps.insert(steps.begin(), UiDriver::Click(kIdcOpenEditor));
    EXPECT_EQ(feature_testing::RunResourcePage(session_, IDD_FRAMEWORK_TEST_PAGE,
                                               PlainPageProc<kOpenerClass, kPageKindSheet>, u"Stamps", std::move(steps),
                                               IDOK),
              0u);
  }
  static UiDriver::Step Look(std::function<void(HWND)> look) {
    return UiDriver::Do("look", [look](HWND dialog) {
      look(dialog);
      return true;
    });
  }
  static std::u16string TextOf(HWND dialog, int id) {
    WCHAR text[300] = {};
    GetDlgItemTextW(dialog, id, text, 299);
    return text;
  }
  static void ClearBoxes() {
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
  }
  std::vector<std::u16string> Boxes() const {
    std::vector<std::u16string> out;
    for (const auto& box : tarnplat::MessageBoxLog()) out.push_back(box.text);
    return out;
  }
  static std::u16string LoadText(UINT id) {
    WCHAR text[512] = {};
    const int n = LoadStringW(pg_GetResourceModule(), id, text, 512);
    return n > 0 ? std::u16string(text, static_cast<std::size_t>(n)) : std::u16string();
  }
  // A resource string with "%1s" replaced by the name.
  static std::u16string Message(UINT id, const std::u16string& name) {
    std::u16string text = LoadText(id);
    const std::size_t at = text.find(u"%1s");
    if (at != std::u16string::npos) text.replace(at, 3, name);
    return text;
  }

  std::u16string Text(WORD id) {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    if (fid_GetValue(id, session_->current.devmode, session_->current.printerData, &type, &size, &holder) != 0)
      return u"?";
    return static_cast<const WCHAR*>(holder.Pointer());
  }
  void SetText(WORD id, const std::u16string& text) {
    const char16_t* value = text.c_str();
    ASSERT_EQ(fid_SetValue(id, session_->current.devmode, session_->current.printerData, tarndm::kTypeString,
                           static_cast<std::int32_t>((text.size() + 1) * 2), &value),
              0)
        << id;
  }
  void SetNumber(WORD id, std::int64_t value) {
    ASSERT_EQ(fid_SetValueTypedV(session_->current.devmode, session_->current.printerData, id,
                                 sheet_testing::SettingType(session_, id), value),
              0)
        << id;
  }
  // The font's numbers are signed 32-bit fields, read as such.
  std::int64_t Number(WORD id) {
    if (sheet_testing::SettingType(session_, id) != tarndm::kTypeInt) return sheet_testing::SettingValue(session_, id);
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    if (fid_GetValue(id, session_->current.devmode, session_->current.printerData, &type, &size, &holder) != 0)
      return -1;
    std::int32_t value = 0;
    std::memcpy(&value, holder.bytes, sizeof value);
    return value;
  }

  // The stamp's font in the settings.
  LOGFONTW StampFont() {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    fid_GetValue(kFidStampFont, session_->current.devmode, session_->current.printerData, &type, &size, &holder);
    return *static_cast<const LOGFONTW*>(holder.Pointer());
  }

  // Stores a stamp: a text stamp, or a picture stamp when `path` is given.
  void StoreStamp(const std::u16string& name, const std::u16string& text, const std::u16string& path = u"") {
    tarnstore::StampDefinition d;
    ASSERT_EQ(stm_LoadBuiltinStamp(&d, 0), 1);
    lstrcpynW(d.record.name, name.c_str(), tarnstore::kStampNameChars);
    lstrcpynW(d.record.text, text.c_str(), tarnstore::kStampTextChars);
    lstrcpynW(d.bitmapPath, path.c_str(), kStampPathChars);
    ASSERT_EQ(stm_SaveStamp(printer_, &d, model_), tarnstore::kStmDone) << "storing";
  }
  // The stored stamp of the name: its text, or "?" when there is none.
  std::u16string StoredText(const std::u16string& name) {
    tarnstore::StampDefinition d;
    if (stm_ReadStamp(printer_, name.c_str(), &d, false, model_) != tarnstore::kStmDone) return u"?";
    return d.record.text;
  }
  bool IsStored(const std::u16string& name) {
    tarnstore::StampDefinition d;
    return stm_ReadStamp(printer_, name.c_str(), &d, false, model_) == tarnstore::kStmDone &&
           std::u16string(d.record.name) == name;
  }
  // Settings as the watermark page leaves them before opening an edit
  // dialog: the stored stamp of the name.
  void SelectStored(const std::u16string& name) {
    tarnstore::StampDefinition d;
    ASSERT_EQ(stm_ReadStamp(printer_, name.c_str(), &d, false, model_), tarnstore::kStmDone);
    SetText(kFidStampName, d.record.name);
    SetText(kFidStampText, d.record.text);
    SetText(kFidStampBitmapPath, d.bitmapPath);
  }

  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  tarn::testing::MessageBoxRecorder boxes_;
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  SheetState sheet_;
  SheetSession* session_ = nullptr;
  bool prepared_ = false;
  bool kitInstalled_ = false;
};

}  // namespace stamptest
