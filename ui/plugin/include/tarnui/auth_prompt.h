// The driver's own account prompt at print time (dialog 3550): the user ID,
// password and third text of mode 0, or the name and password of mode 1,
// each checked against its character classes and the model's length limits
// and written into the job's printer settings block as the edit is left and
// again at OK.
//
// Sheet thread only: the dialog lives for one STARTDOCPRE event.
#pragma once

#include <cstdint>

#include "tarncore/setting_ids.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"
#include "tarnui/edit_format.h"
#include "tarnui/page_tables.h"

namespace tarnui {

// The dialog's template and controls.
inline constexpr int kIddAuthPrompt = 3550;
inline constexpr int kIdcAuthUserLabel = 1299;
inline constexpr int kIdcAuthUser = 1343;
inline constexpr int kIdcAuthPasswordLabel = 1300;
inline constexpr int kIdcAuthPassword = 1347;
inline constexpr int kIdcAuthThirdLabel = 3522;
inline constexpr int kIdcAuthThird = 3523;
inline constexpr int kIdcAuthNameLabel = 3529;
inline constexpr int kIdcAuthName = 3531;
inline constexpr int kIdcAuthNamePasswordLabel = 3530;
inline constexpr int kIdcAuthNamePassword = 3532;
inline constexpr int kIdcAuthModeLabel = 3551;
inline constexpr int kIdcAuthMode0 = 3552;
inline constexpr int kIdcAuthMode1 = 3553;
inline constexpr int kIdcAuthOk = 1092;
inline constexpr int kIdcAuthCancel = 1091;
inline constexpr int kIdcAuthHelp = 1341;
// Help context of the Help button.
inline constexpr DWORD kAuthHelpContext = 42730;
// A help command that, like HELP_CONTEXT, carries the context number itself.
inline constexpr UINT kHelpContextCommand = 15;

// Settings of the prompt (all in the printer settings block). The user
// answer goes to tarncore::fid::kOverrideOwnerText, the override owner text.
inline constexpr std::uint16_t kFidKeepAnswersAdmin = 5168;
inline constexpr std::uint16_t kFidKeepAnswersUser = 5169;
inline constexpr std::uint16_t kFidMaskUserAdmin = 5170;
inline constexpr std::uint16_t kFidMaskUserUser = 5171;
inline constexpr std::uint16_t kFidMaskThirdAdmin = 5172;
inline constexpr std::uint16_t kFidMaskThirdUser = 5173;
inline constexpr std::uint16_t kFidPromptMode = 5183;  // byte: 0 user ID, password, third text; 1 name, password
inline constexpr std::uint16_t kFidPromptPassword = 5175;  // the password, or the PIN
inline constexpr std::uint16_t kFidPromptThird = 5176;     // the third text, or the department
inline constexpr std::uint16_t kFidPromptName = 5184;
inline constexpr std::uint16_t kFidPromptNamePassword = 5185;

// Model feature bits: no mode choice (44); no third text (58).
inline constexpr DWORD kFeatureNoPromptModeChoice = FeatureBit(44);
inline constexpr DWORD kFeatureNoThirdAnswer = FeatureBit(58);

// Which answers auth_ResetAnswers resets.
inline constexpr int kResetMode0Answers = 0;
inline constexpr int kResetMode1Answers = 1;
inline constexpr int kResetAllAnswers = 2;

// Option records of an answer's setting that hold its ANSI length limits.
inline constexpr WORD kOptionMinLength = 1;
inline constexpr WORD kOptionMaxLength = 2;

// Resource strings of the prompt.
inline constexpr UINT kIdsPromptCancelled = 5192;

// What the caller hands the dialog (its creation parameter), kept in the
// dialog's DWLP_USER while it runs.
struct AuthPromptContext {
  HANDLE printer;           // for the driver's help file
  void* settings;           // the job's DEVMODE (a working copy)
  void* printerData;        // the job's printer settings block (a working copy)
  DddContext* model;
  std::uint32_t modeFixed;      // 1: mode 0 only, no choice
  std::uint32_t administrator;  // 1: the account mode is 0 (the administrator's settings apply)
  std::uint32_t busy;           // a warning about an answer is on screen
};

// The five answer fields: edit, label, setting and format.
struct AuthAnswerField {
  int edit;
  int label;
  std::uint16_t setting;
  const EditFormat* format;
};
inline constexpr int kAuthAnswerCount = 5;
extern const AuthAnswerField kAuthAnswerFields[kAuthAnswerCount];
// The field of an edit, or null.
const AuthAnswerField* auth_FindAnswerField(int edit);
// The dialog's help map, ended by a zero pair.
extern const HelpMapEntry kAuthHelpMap[];

}  // namespace tarnui

INT_PTR CALLBACK auth_PromptDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DWORD auth_FindHelpId(HWND window, HWND child, const tarnui::HelpMapEntry* map);
// Opens the driver's help file (".chm" HTML Help with the context, ".hlp"
// WinHelp with the command and data); any other file shows nothing. 1 when
// a viewer was called.
int auth_ShowHelp(HWND window, UINT command, ULONG_PTR data, tarnui::AuthPromptContext* context, DWORD helpId);
void auth_SetPasswordChar(HWND window, tarnui::AuthPromptContext* context, int edit);
// 1 when every answer of the set was reset (stops at the first failure).
int auth_ResetAnswers(tarnui::AuthPromptContext* context, int which);
void auth_InitModeRadios(HWND window, tarnui::AuthPromptContext* context);
void auth_ShowAnswer(HWND window, tarnui::AuthPromptContext* context, int edit, const tarnui::EditFormat* format);
void auth_LayoutForMode(HWND window, tarnui::AuthPromptContext* context);
// The answer's ANSI length limits from the model; 0 when either cannot be read.
int auth_GetLengthLimits(tarnui::AuthPromptContext* context, std::uint16_t setting, int* maximum, int* minimum);
void auth_UpdateOkState(HWND window, tarnui::AuthPromptContext* context, int edit, const tarnui::EditFormat* format);
void auth_OnAnswerNotify(HWND window, int edit, tarnui::AuthPromptContext* context, WPARAM wParam, LPARAM lParam,
                         const tarnui::EditFormat* format, std::uint16_t setting);
int auth_StoreAnswer(HWND window, int edit, tarnui::AuthPromptContext* context, const tarnui::EditFormat* format,
                     std::uint16_t setting);
int auth_WarnInvalidAnswer(HWND window, tarnui::AuthPromptContext* context, std::uint16_t setting,
                           const tarnui::EditFormat* format);
void auth_GuardAnswerLength(HWND window, int edit, tarnui::AuthPromptContext* context,
                            const tarnui::EditFormat* format, std::uint16_t setting);
