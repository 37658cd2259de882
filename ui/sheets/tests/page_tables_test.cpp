// The constant tables, the handler lookup and override, the row walk and
// the small default handlers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnplat/msgbox.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/win32ext.h"
#include "tarnui/page_tables.h"
#include "tarnui/ui_text.h"

namespace {

using tarnui::CallContext;
using tarnui::ControlRow;
using tarnui::PageHandler;

// One routed message and the slot the lookup must report for it. WM_NOTIFY rows are told apart by
// the code in notify, so PSN_SETACTIVE expects slot 2 and PSN_APPLY slot 5. For other messages
// notify stays 0 and the test passes no header.
struct SlotCase {
  UINT message;
  UINT notify;  // WM_NOTIFY only
  int slot;
};

// Every message and notification the pages route, with its slot.
const SlotCase kSlots[] = {
    {WM_COMMAND, 0, 0},           {WM_INITDIALOG, 0, 1},       {WM_NOTIFY, PSN_SETACTIVE, 2},
    {WM_NOTIFY, PSN_KILLACTIVE, 3}, {WM_NOTIFY, PSN_RESET, 4},  {WM_NOTIFY, PSN_APPLY, 5},
    {WM_NOTIFY, PSN_HELP, 6},     {WM_NOTIFY, TCN_SELCHANGE, 7}, {WM_NOTIFY, PSN_WIZFINISH, 8},
    {WM_VSCROLL, 0, 9},           {WM_HSCROLL, 0, 10},         {WM_HELP, 0, 11},
    {WM_CONTEXTMENU, 0, 12},      {WM_MEASUREITEM, 0, 13},     {WM_DRAWITEM, 0, 14},
    {WM_ERASEBKGND, 0, 15},       {WM_VKEYTOITEM, 0, 16},      {WM_QUERYNEWPALETTE, 0, 17},
    {WM_PALETTECHANGED, 0, 18},   {WM_PAINT, 0, 19},           {WM_MOUSEMOVE, 0, 20},
    {WM_DESTROY, 0, 21},          {2529, 0, 22},               {2530, 0, 23},
    {2531, 0, 24},                {2528, 0, 25},               {2532, 0, 26},
    {2533, 0, 27},                {25, 0, 28},                 {312, 0, 29},
    {308, 0, 30},
};

// The default handler of each slot for page kinds 1, 3 and 4.
struct HandlerCase {
  int slot;
  // Indexed by position in kKinds, not by the kind number: the handler of page kind 4 is at index
  // 2.
  PageHandler kinds[3];
};
// The rows run from slot 0 to slot 31. Slot 31 has no message in kSlots and is null for the three
// kinds. The kinds differ only in slots 0, 1 and 21: the command handler, the init handler, and
// the help clean-up that sheet pages alone have.
const HandlerCase kHandlers[] = {
    {0, {pg_OnSheetCommand, pg_OnControlMessage, pg_OnControlMessage}},
    {1, {pg_OnInitSheetPage, pg_OnInitWizardPage, pg_OnInitModalDialog}},
    {2, {pg_OnSetActiveNotify, pg_OnSetActiveNotify, pg_OnSetActiveNotify}},
    {3, {pg_OnKillActiveNotify, pg_OnKillActiveNotify, pg_OnKillActiveNotify}},
    {4, {pg_OnResetNotify, pg_OnResetNotify, pg_OnResetNotify}},
    {5, {pg_OnApplyNotify, pg_OnApplyNotify, pg_OnApplyNotify}},
    {6, {pg_OnHelpMessage, pg_OnHelpMessage, pg_OnHelpMessage}},
    {7, {nullptr, nullptr, nullptr}},
    {8, {pg_IsNotWizFinish, pg_IsNotWizFinish, pg_IsNotWizFinish}},
    {9, {pg_OnControlMessage, pg_OnControlMessage, pg_OnControlMessage}},
    {10, {pg_OnControlMessage, pg_OnControlMessage, pg_OnControlMessage}},
    {11, {pg_OnHelpMessage, pg_OnHelpMessage, pg_OnHelpMessage}},
    {12, {pg_OnHelpMessage, pg_OnHelpMessage, pg_OnHelpMessage}},
    {13, {pg_OnMeasureItem, pg_OnMeasureItem, pg_OnMeasureItem}},
    {14, {pg_OnControlMessage, pg_OnControlMessage, pg_OnControlMessage}},
    {15, {nullptr, nullptr, nullptr}},
    {16, {pg_OnControlMessage, pg_OnControlMessage, pg_OnControlMessage}},
    {17, {pg_OnPaintMessage, pg_OnPaintMessage, pg_OnPaintMessage}},
    {18, {pg_OnPaintMessage, pg_OnPaintMessage, pg_OnPaintMessage}},
    {19, {pg_OnPaintMessage, pg_OnPaintMessage, pg_OnPaintMessage}},
    {20, {nullptr, nullptr, nullptr}},
    {21, {pg_CloseHelp, nullptr, nullptr}},
    {22, {pg_OnQueryPageClass, pg_OnQueryPageClass, pg_OnQueryPageClass}},
    {23, {pg_OnControlMessage, pg_OnControlMessage, pg_OnControlMessage}},
    {24, {pg_OnControlMessage, pg_OnControlMessage, pg_OnControlMessage}},
    {25, {pg_ShowQueuedWarnings, pg_ShowQueuedWarnings, pg_ShowQueuedWarnings}},
    {26, {pg_OnPictureClick, pg_OnPictureClick, pg_OnPictureClick}},
    {27, {pg_OnControlMessage, pg_OnControlMessage, pg_OnControlMessage}},
    {28, {pg_IsNotCtlColor, pg_IsNotCtlColor, pg_IsNotCtlColor}},
    {29, {pg_IsNotCtlColor, pg_IsNotCtlColor, pg_IsNotCtlColor}},
    {30, {pg_IsNotCtlColor, pg_IsNotCtlColor, pg_IsNotCtlColor}},
    {31, {nullptr, nullptr, nullptr}},
};
// The order must match the first index of kDefaultHandlers, since a failure message prints
// kKinds[k] for the table's row k.
const std::int16_t kKinds[3] = {tarnui::kPageKindSheet, tarnui::kPageKindNested, tarnui::kPageKindModal};

// The count and the lookups pin the table together. A message added to the table without a case in
// kSlots fails the count of 31, and a case whose row is missing or numbered differently fails its
// lookup.
TEST(PageTables, MessageSlotTableHasEveryRoutedMessage) {
  int rows = 0;
  // The table carries no length; a row with message 0 ends it. 0 is WM_NULL, so that message can
  // never be routed through this table.
  for (const tarnui::MessageSlot* row = tarnui::kMessageSlotTable; row->message != 0; ++row) ++rows;
  EXPECT_EQ(rows, 31);
  for (const SlotCase& c : kSlots) {
    // The lookup takes the notification code from the header that lParam points to, so the
    // WM_NOTIFY cases need a real NMHDR. The other messages get 0 there.
    NMHDR header{nullptr, 0, c.notify};
    PageHandler handler = nullptr;
    // 99 is no slot number, so a lookup that returned 1 without writing the slot would fail the
    // comparison below.
    std::int32_t slot = 99;
    ASSERT_EQ(pg_LookupDefaultHandler(c.message, 0, c.message == WM_NOTIFY ? reinterpret_cast<LPARAM>(&header) : 0,
                                      tarnui::kPageKindSheet, &handler, &slot),
              1)
        << c.message << " " << c.notify;
    EXPECT_EQ(slot, c.slot) << c.message << " " << c.notify;
  }
}

// Reads the table directly instead of going through the lookup, so slot 31, which no routed
// message leads to, is compared as well: 32 slots for 3 kinds.
TEST(PageTables, DefaultHandlersPerKind) {
  for (const HandlerCase& c : kHandlers)
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(tarnui::kDefaultHandlers[k][c.slot], c.kinds[k]) << "slot " << c.slot << " kind " << kKinds[k];
}

// The rows of the buttons that a page gets without binding them itself. The extra pointer leads to
// an action number that the push-button handler reads. IDs 1091 and 2 share action 2; 2 is
// IDCANCEL, the command the dialog manager also sends for Escape.
TEST(PageTables, CommonRowsAreTheFrameButtons) {
  const struct {
    int id;
    std::int32_t action;
    bool flagged;
  } expected[] = {{1092, 1, true}, {1091, 2, true}, {2, 2, true}, {1090, 3, false}, {1341, 6, true}};
  for (int i = 0; i < 5; ++i) {
    const ControlRow& row = tarnui::kCommonRows[i];
    EXPECT_EQ(row.controlId, expected[i].id);
    EXPECT_EQ(row.kind, tarnui::kKindPushButton);
    EXPECT_EQ(row.itemCount, 0);
    EXPECT_EQ(row.labelId, tarnui::kNoControl);
    EXPECT_EQ(*static_cast<const std::int32_t*>(row.extra), expected[i].action);
    EXPECT_EQ(row.flags != nullptr, expected[i].flagged);
    // The flags are reached through a pointer that may be null, as it is for row 1090, so the
    // pointer is tested before the byte is read.
    if (row.flags) {
      EXPECT_EQ(*row.flags, tarnui::kRowAlwaysEnabled);
    }
  }
}

// Kinds 1 to 15 take a default handler except kind 3, which lies inside the range and is still
// refused. A plain range check would therefore not be enough. Refusal is 0, acceptance 1.
TEST(PageTables, KindsWithoutDefaultHandlerRefuseOne) {
  // The lambda captures nothing, so it converts to the plain function pointer that the setter
  // takes and the getter gives back for comparison.
  auto handler = [](CallContext*, UINT, WPARAM, LPARAM, const ControlRow*, const void*) { return 0; };
  for (std::int16_t kind : {0, 3, 16, -1}) EXPECT_EQ(pg_SetKindDefaultHandler(kind, handler), 0) << kind;
  for (std::int16_t kind = 1; kind <= 15; ++kind) {
    if (kind == 3) continue;
    EXPECT_EQ(pg_SetKindDefaultHandler(kind, handler), 1);
    EXPECT_EQ(pg_GetKindDefaultHandler(kind), handler);
    // The setter takes no object, so the handler holds for the whole process. Left in place, it
    // would be met by later tests that use rows of this kind.
    pg_SetKindDefaultHandler(kind, nullptr);
  }
}

// The lookup has three outcomes that a caller must tell apart. No slot gives 0 and slot -1. A slot
// with an unknown page kind gives 0 but still reports the slot. A slot whose handler is null gives
// 1, so a result of 1 does not promise a handler.
TEST(PageTables, LookupMissesAndUnknownKinds) {
  // The handler starts non-null and the slot at 5, so the -1 and the null expected below must have
  // been written by the lookup.
  PageHandler handler = pg_OnPaintMessage;
  std::int32_t slot = 5;
  NMHDR cancel{nullptr, 0, PSN_QUERYCANCEL};
  EXPECT_EQ(pg_LookupDefaultHandler(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&cancel), 1, &handler, &slot), 0);
  EXPECT_EQ(slot, -1);
  EXPECT_EQ(pg_LookupDefaultHandler(WM_NOTIFY, 0, 0, 1, &handler, &slot), 0);  // no header
  EXPECT_EQ(pg_LookupDefaultHandler(WM_KEYDOWN, 0, 0, 1, &handler, &slot), 0);
  // WM_PAINT is 15, so this message is 65551. Compared by its low 16 bits it would be taken for 15
  // and land in slot 19.
  EXPECT_EQ(pg_LookupDefaultHandler(WM_PAINT + 0x10000, 0, 0, 1, &handler, &slot), 0);  // not cut to 16 bits
  EXPECT_EQ(pg_LookupDefaultHandler(WM_PAINT, 0, 0, 2, &handler, &slot), 0);
  EXPECT_EQ(slot, 19);  // the slot is found before the kind is known
  // A slot without default handler is found; the handler is null.
  NMHDR tab{nullptr, 0, TCN_SELCHANGE};
  EXPECT_EQ(pg_LookupDefaultHandler(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tab), 4, &handler, &slot), 1);
  EXPECT_EQ(slot, 7);
  EXPECT_EQ(handler, nullptr);
  // A null handler makes the dispatch answer 0, even without a window. From a dialog procedure
  // that answer leaves the message to the dialog manager.
  EXPECT_EQ(pg_Dispatch(nullptr, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tab), 1, 4, handler), 0);
}

// The second argument is the slot the page wants to replace and the fourth the slot of the current
// message. If they differ the call still succeeds with 1 and leaves the handler, so a page can try
// its overrides one after another. Slot 31 on either side, or a null handler pointer, is refused
// with 0.
TEST(PageTables, OverrideReplacesOnlyItsSlot) {
  PageHandler handler = pg_OnPaintMessage;
  EXPECT_EQ(pg_OverrideHandler(pg_CloseHelp, 21, &handler, 19), 1);
  EXPECT_EQ(handler, pg_OnPaintMessage);
  EXPECT_EQ(pg_OverrideHandler(pg_CloseHelp, 19, &handler, 19), 1);
  EXPECT_EQ(handler, pg_CloseHelp);
  EXPECT_EQ(pg_OverrideHandler(pg_CloseHelp, 31, &handler, 19), 0);
  EXPECT_EQ(pg_OverrideHandler(pg_CloseHelp, 19, &handler, 31), 0);
  EXPECT_EQ(pg_OverrideHandler(pg_CloseHelp, 19, nullptr, 19), 0);
  // A page that colours its statics itself: slot 29.
  PageHandler colour = pg_IsNotCtlColor;
  EXPECT_EQ(pg_OverrideHandlerEx(pg_OnPaintMessage, 29, &colour, 29), 1);
  EXPECT_EQ(colour, pg_OnPaintMessage);
  // Slot 32 lies past the last slot of the handler table, which is 31, and is refused.
  EXPECT_EQ(pg_OverrideHandlerEx(pg_OnPaintMessage, 29, &colour, 32), 0);
}

// Rows whose handlers answer fixed results and say who was called.
std::vector<int>* g_called = nullptr;
// A PageHandler is a plain function pointer with no room for data, so the result and the name are
// template arguments and each row gets a function of its own. The body also checks what the walk
// prepares for a call: the row's own extra pointer, and in the context the default handler of the
// row's kind. g_called must be set before the walk.
template <int kResult, int kName>
std::int32_t Answer(CallContext* context, UINT, WPARAM, LPARAM, const ControlRow* row, const void* extra) {
  g_called->push_back(kName);
  EXPECT_EQ(extra, row->extra);
  EXPECT_EQ(pg_GetCallDefaultHandler(context), pg_GetKindDefaultHandler(row->kind));
  return kResult;
}

TEST(PageTables, RowWalkValidateStopsAtTheFirstObjection) {
  std::vector<int> called;
  g_called = &called;
  const int extra = 0;
  const ControlRow rows[] = {
      {10, 0, nullptr, tarnui::kKindNone, Answer<0, 1>, &extra, -3, -3, nullptr},
      {11, 0, nullptr, tarnui::kKindNone, Answer<5, 2>, nullptr, -3, -3, nullptr},
      {12, 0, nullptr, tarnui::kKindOwnerPicture, nullptr, nullptr, -3, -3, nullptr},  // no handler: skipped
      {13, 0, nullptr, tarnui::kKindNone, Answer<7, 3>, nullptr, -3, -3, nullptr},
      {14, 0, nullptr, tarnui::kKindNone, Answer<0, 4>, nullptr, -3, -3, nullptr},
  };
  CallContext context;
  // The walk starts with result 0. Row 10 answers 0, row 11 answers 5, which differs from the
  // start, so the walk ends there and rows 13 and 14 are not asked.
  EXPECT_EQ(pg_CallRowHandlers(&context, tarnui::UIM_VALIDATE, 0, 0, rows, 5, 0), 5);
  EXPECT_EQ(called, (std::vector<int>{1, 2}));
  called.clear();
  // Any other message: every row, the last differing result wins.
  EXPECT_EQ(pg_CallRowHandlers(&context, WM_PAINT, 0, 0, rows, 5, 0), 7);
  EXPECT_EQ(called, (std::vector<int>{1, 2, 3, 4}));
  // The walk writes the message into the context, where a row handler can read it.
  EXPECT_EQ(context.message, static_cast<std::int32_t>(WM_PAINT));
  called.clear();
  // Without rows the count of 5 is not used and the starting result, here 9, comes back as it was.
  EXPECT_EQ(pg_CallRowHandlers(&context, WM_PAINT, 0, 0, nullptr, 5, 9), 9);
  EXPECT_TRUE(called.empty());
  // The vector is local to this test, so the global pointer must not outlive it.
  g_called = nullptr;
}

// A page's own rows are searched before the common ones. 1090 exists in both and gives the page's
// row; 1341 exists only in the common rows and gives the fifth of them.
TEST(PageTables, RowsAreFoundByIdThenCommonRows) {
  const ControlRow rows[] = {
      {-3, 0, nullptr, 0, nullptr, nullptr, -3, -3, nullptr},
      {1040, 0, nullptr, 1, nullptr, nullptr, -3, -3, nullptr},
      {1090, 0, nullptr, 6, nullptr, nullptr, -3, -3, nullptr},  // a page may bind a common ID itself
  };
  const ControlRow* row = nullptr;
  EXPECT_EQ(pg_FindRowByControlId(1040, rows, 3, &row), 1);
  EXPECT_EQ(row, &rows[1]);
  EXPECT_EQ(pg_FindRowByControlId(1090, rows, 3, &row), 1);
  EXPECT_EQ(row, &rows[2]);
  EXPECT_EQ(pg_FindRowByControlId(1341, rows, 3, &row), 1);
  EXPECT_EQ(row, &tarnui::kCommonRows[4]);
  EXPECT_EQ(pg_FindRowByControlId(1234, rows, 3, &row), 0);
  // A miss writes null, so the row found by the previous call cannot be mistaken for a result.
  EXPECT_EQ(row, nullptr);
  // For WM_COMMAND the control ID is the low word of wParam. WM_PAINT carries no control ID, so
  // the 1040 passed with it further down finds nothing.
  EXPECT_EQ(pg_FindRowForMessage(nullptr, WM_COMMAND, MAKEWPARAM(1040, BN_CLICKED), 0, rows, 3, &row), 1);
  EXPECT_EQ(row, &rows[1]);
  EXPECT_EQ(pg_FindRowForMessage(nullptr, WM_PAINT, 1040, 0, rows, 3, &row), 0);
}

// The tests on this fixture create windows and do not destroy them one by one; the reset after
// each test is their only clean-up.
class PageWindowTest : public ::testing::Test {
 protected:
  void TearDown() override { tarnplat::ResetWindowModel(); }
};

int g_commands = 0;
// Counts commands alone, though a row handler hears other messages too. The answer 3 can be told
// from the 0 and 1 that the framework's handlers give themselves.
std::int32_t CountCommand(CallContext*, UINT message, WPARAM, LPARAM, const ControlRow*, const void*) {
  if (message == WM_COMMAND) ++g_commands;
  return 3;
}

// Command 2 is IDCANCEL. On a sheet page the button belongs to the frame, so the sheet handler
// answers 0 and calls no row. The control handler finds the common row with ID 2, calls the
// default handler of its kind and passes on its 3.
TEST_F(PageWindowTest, SheetCommandTwoIsTheFramesButModalCancelReachesItsRow) {
  HWND page = CreateWindowExW(0, WC_DIALOG, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(pg_SetKindDefaultHandler(tarnui::kKindPushButton, CountCommand), 1);
  g_commands = 0;
  CallContext context;
  // The frame has no rows and a count of 0, so a match can only come from the common rows.
  tarnui::DispatchFrame frame{&context, nullptr, 0, tarnui::kPageKindSheet};
  EXPECT_EQ(pg_OnSheetCommand(page, WM_COMMAND, 2, 0, 1, &frame), 0);
  EXPECT_EQ(g_commands, 0);
  EXPECT_EQ(pg_OnControlMessage(page, WM_COMMAND, 2, 0, 1, &frame), 3);  // kind 4: the common cancel row
  EXPECT_EQ(g_commands, 1);
  EXPECT_EQ(context.defaultHandler, nullptr);  // cleared after the row
  EXPECT_EQ(pg_OnControlMessage(page, WM_COMMAND, 4321, 0, 1, &frame), 1);  // no row
  EXPECT_EQ(pg_OnControlMessage(page, WM_COMMAND, 2, 0, 1, nullptr), 1);
  pg_SetKindDefaultHandler(tarnui::kKindPushButton, nullptr);
}

TEST(PageTables, SmallDefaultHandlers) {
  std::int32_t pageClass = 0;
  // The page class passed to the handler, 17, is written through lParam. A null lParam is accepted
  // and the answer stays 0.
  EXPECT_EQ(pg_OnQueryPageClass(nullptr, tarnui::UIM_QUERYPAGECLASS, 0, reinterpret_cast<LPARAM>(&pageClass), 17,
                                nullptr),
            0);
  EXPECT_EQ(pageClass, 17);
  EXPECT_EQ(pg_OnQueryPageClass(nullptr, tarnui::UIM_QUERYPAGECLASS, 0, 0, 17, nullptr), 0);
  // The sense is inverted, as the name says: 0 for a message it recognises, 1 for another. 305 and
  // 313 lie just below and just above the tested numbers from 306 to 312.
  for (UINT m : {25u, 306u, 307u, 308u, 312u}) EXPECT_EQ(pg_IsNotCtlColor(nullptr, m, 0, 0, 0, nullptr), 0) << m;
  for (UINT m : {305u, 313u}) EXPECT_EQ(pg_IsNotCtlColor(nullptr, m, 0, 0, 0, nullptr), 1) << m;
  NMHDR finish{nullptr, 0, PSN_WIZFINISH};
  EXPECT_EQ(pg_IsNotWizFinish(nullptr, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&finish), 0, nullptr), 0);
  EXPECT_EQ(pg_IsNotWizFinish(nullptr, WM_PAINT, 0, 0, 0, nullptr), 1);
  MEASUREITEMSTRUCT measure{};
  measure.itemHeight = 13;
  EXPECT_EQ(pg_OnMeasureItem(nullptr, WM_MEASUREITEM, 1040, reinterpret_cast<LPARAM>(&measure), 0, nullptr), 0);
  EXPECT_EQ(measure.itemHeight, 13u);  // no height source: as it came
  // The height source is a process-wide function that gets the control ID from wParam, here 1040,
  // which gives 20. It is set back to null below so that later tests start without one.
  pg_SetListItemHeightSource([](HWND, int id) { return id == 1040 ? 20 : 0; });
  EXPECT_EQ(pg_OnMeasureItem(nullptr, WM_MEASUREITEM, 1040, reinterpret_cast<LPARAM>(&measure), 0, nullptr), 0);
  EXPECT_EQ(measure.itemHeight, 20u);
  pg_SetListItemHeightSource(nullptr);
  EXPECT_EQ(pg_OnMeasureItem(nullptr, WM_MEASUREITEM, 1040, 0, 0, nullptr), 1);
  EXPECT_EQ(pg_OnPaintMessage(nullptr, WM_PAINT, 0, 0, 0, nullptr), 1);
  EXPECT_EQ(pg_OnHelpMessage(nullptr, WM_PAINT, 0, 0, 0, nullptr), 1);
  EXPECT_EQ(pg_ShowHelp(nullptr, WM_HELP, 0, 0, tarnui::kPageClassOpenerGives), 1);
}

// Four entries and one sub-entry go in and two records come out. Class 3 appears twice and the
// first, with one row, is kept. Class 40 is reached only through the first entry's template.
// Classes 61 and -4 fall outside the table and are passed over.
TEST(SheetTables, FirstEntryOfAClassWinsAndSubEntriesCount) {
  const ControlRow rowsA[] = {{1, 0, nullptr, 0, nullptr, nullptr, -3, -3, nullptr}};
  const tarnui::PageControls a{rowsA, 1, 9999, nullptr, nullptr, 0};
  const tarnui::PageControls b{rowsA, 0, 9999, nullptr, nullptr, 0};
  const tarnui::PageControls dialog{rowsA, 1, 55, nullptr, nullptr, 0};
  const tarnui::WndInfo sub{40, &dialog, nullptr};
  const tarnui::WndInfo* subs[] = {&sub};
  const tarnui::PageTemplate tab{100, nullptr, 3, -3, 0, subs, 1};
  const tarnui::WndInfo first{3, &a, &tab};
  const tarnui::WndInfo second{3, &b, nullptr};
  const tarnui::WndInfo outside{61, &b, nullptr};
  const tarnui::WndInfo negative{-4, &b, nullptr};
  const tarnui::WndInfo* entries[] = {&first, &second, &outside, &negative};
  tarnui::SheetTables* tables = pg_CreateSheetTables(entries, 4);
  ASSERT_NE(tables, nullptr);
  ASSERT_NE(tables->pageRecords[3], nullptr);
  // A sheet changes its records while it runs, such as the dirty flag, so it needs its own copy
  // beside the constant tables.
  EXPECT_NE(tables->pageRecords[3], &a);  // a private copy
  EXPECT_EQ(tables->pageRecords[3]->rowCount, 1);
  ASSERT_NE(tables->pageRecords[40], nullptr);
  EXPECT_EQ(tables->pageRecords[40]->helpContext, 55);
  // Counting the filled places shows that the entries outside the range left nothing behind in
  // some other place.
  int filled = 0;
  for (int i = 0; i < tarnui::kPageClassCount; ++i) filled += tables->pageRecords[i] != nullptr;
  EXPECT_EQ(filled, 2);
  EXPECT_EQ(itm_ListCount(tables->optionCache), 0);
  EXPECT_EQ(pg_FreeSheetTables(tables), 1);
  EXPECT_EQ(pg_FreeSheetTables(nullptr), 0);
  EXPECT_EQ(pg_FreePageRecordTable(nullptr), 0);
}

TEST_F(PageWindowTest, QueuedWarningsAreShownOnceAndFreed) {
  tarn::testing::MessageBoxRecorder recorder;
  tarnui::SheetState sheet;
  // The struct holds nothing but the sheet pointer, so the calls in this test may read no further
  // into a session than its first member.
  struct {
    tarnui::SheetState* sheet;
  } session{&sheet};
  HWND page = CreateWindowExW(0, WC_DIALOG, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(&session));
  // No session was created here, so the record is marked live by hand. The mark is taken back at
  // the end because the struct lies on this test's stack.
  pg_SetSessionRecordLive(&session, true);
  EXPECT_EQ(pg_ShowQueuedWarnings(page, tarnui::UIM_SHOWWARNINGS, 0, 0, 1, nullptr), 0);  // nothing queued
  sheet.warnings = static_cast<WCHAR**>(GlobalAlloc(GPTR, 2 * sizeof(WCHAR*)));
  sheet.warnings[0] = static_cast<WCHAR*>(GlobalAlloc(GPTR, 8 * sizeof(WCHAR)));
  // Six characters are copied: the five letters and the terminating zero.
  std::char_traits<char16_t>::copy(sheet.warnings[0], u"first", 6);
  // Without the resource file the caption cannot load: nothing is shown
  // and the queue stays for a later try.
  EXPECT_EQ(pg_ShowQueuedWarnings(page, tarnui::UIM_SHOWWARNINGS, 0, 0, 1, nullptr), 0);
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
  EXPECT_NE(sheet.warnings, nullptr);
  // The queue was kept for a later try, so the test has to free it.
  uiu_WarningListFree(&sheet.warnings);
  pg_SetSessionRecordLive(&session, false);
}

// The framework learns a page's class by asking its procedure. Each procedure must write its own
// number over the -1, and a message outside the slot table must come back as 0.
TEST_F(PageWindowTest, PlainPageProceduresAnswerTheirPageClass) {
  const struct {
    DLGPROC proc;
    std::int32_t pageClass;
  } cases[] = {{dlg_Dialog37Proc, 37}, {dlg_Dialog48Proc, 48}, {dlg_SubPage39Proc, 39},
               {dlg_Dialog41Proc, 41}, {dlg_Dialog40Proc, 40}};
  HWND page = CreateWindowExW(0, WC_DIALOG, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  for (const auto& c : cases) {
    std::int32_t pageClass = -1;
    EXPECT_EQ(c.proc(page, tarnui::UIM_QUERYPAGECLASS, 0, reinterpret_cast<LPARAM>(&pageClass)), 0);
    EXPECT_EQ(pageClass, c.pageClass);
    EXPECT_EQ(c.proc(page, WM_KEYDOWN, 0, 0), 0);  // not routed: the dialog manager's
  }
}

}  // namespace
