// The document sheet's main page: its rows in three variants, the
// sub-tables of the buttons whose dialog depends on the settings, the help
// maps and the handlers of the page's own rows.
#include "tarnui/main_page.h"

#include <iterator>

#include "call_settings.h"
#include "mainpage_ids.h"
#include "page_set_ids.h"
#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncst/cst_engine.h"
#include "tarncst/cst_messages.h"
#include "tarnmodelctx/cfg_overrides.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/msgbox.h"
#include "tarndm/dm_core.h"
#include "tarnui/control_kit.h"
#include "tarnui/edit_format.h"
#include "tarnui/favorites_combo.h"
#include "tarnui/favorites_manager.h"
#include "tarnui/feature_bitmaps.h"
#include "tarnui/item_store.h"
#include "tarnui/job_type_dialogs.h"
#include "tarnui/list_controls.h"
#include "tarnui/paper_page.h"
#include "tarnui/page_sets.h"
#include "tarnui/picture_sources.h"
#include "tarnui/pictures.h"
#include "tarnui/push_buttons.h"
#include "tarnui/settings_summary.h"
#include "tarnui/status_tools.h"
#include "tarnui/sheet_session.h"
#include "tarnui/tooltips.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"
#include "tarnui/ui_windows.h"
#include "tarnui/save_favorite_dialog.h"

namespace tarnui {
namespace {

// The items listed here all carry both refresh flags, so a control is refreshed when its page
// becomes active and again after a change, whichever page or dialog caused it.
constexpr std::uint16_t kRefreshAll = kRefreshOnActivate | kRefreshAfterChange;

// --- items ------------------------------------------------------------------------------------
const ControlItem kJobTypeItems[] = {{kFidMainJobType, kRefreshAll}};
// Shared by the details row and by the rows of kJobTypeRows. Whichever sub-row a message is run
// with, the button therefore keeps answering to the same item and the same item state.
const ControlItem kJobDetailsItems[] = {{kFidJobDetailsButton, kRefreshAll}};
const ControlItem kDuplexItems[] = {{16, kRefreshAll}};
const ControlItem kColourItems[] = {{270, kRefreshAll}};
const ControlItem kCopiesItems[] = {{kFidMainCopies, kRefreshAll}};
const ControlItem kStapleItems[] = {{320, kRefreshAll}};
const ControlItem kCollateItems[] = {{18, kRefreshAll}};
const ControlItem kPunchItems[] = {{341, kRefreshAll}};
const ControlItem kEdgeItems[] = {{445, kRefreshAll}};
const ControlItem kBackItems[] = {{kFidBackPagesButton, kRefreshAll}};
const ControlItem kSetting444Items[] = {{444, kRefreshAll}};
const ControlItem kSetting331Items[] = {{331, kRefreshAll}};
const ControlItem kStatusItems[] = {{kFidPrinterStatusButton, kRefreshAll}};
const ControlItem kSelectionItems[] = {{1326, kRefreshAll}, {1327, kRefreshAll}};
// The items of kSelectionItems plus setting 266, for the variant whose favourites row must also be
// refreshed when 266 changes. An item added to one list usually has to be weighed for the other.
const ControlItem kExtendedSelectionItems[] = {{266, kRefreshAll}, {1326, kRefreshAll}, {1327, kRefreshAll}};
const ControlItem kSetting1349Items[] = {{1349, kRefreshAll}};
const ControlItem kPaperSizeItems[] = {{kFidMainPaperSize, kRefreshAll}};
const ControlItem kCustomSizeItems[] = {{kFidCustomSizeButton, kRefreshAll}};
const ControlItem kSourceItems[] = {{265, kRefreshAll}};
const ControlItem kManualPaperItems[] = {{388, kRefreshAll}};
const ControlItem kFeedItems[] = {{438, kRefreshAll}};
const ControlItem kBannerItems[] = {{kFidBannerButton, kRefreshAll}};
const ControlItem kPaperTypeItems[] = {{kFidPaperTypeButton, kRefreshAll}};
const ControlItem kBypassPaperItems[] = {{453, kRefreshAll}};
const ControlItem kGuideItems[] = {{kFidGuideButton, kRefreshAll}};

// --- extras -----------------------------------------------------------------------------------
constexpr std::uint8_t kAlwaysEnabled = kRowAlwaysEnabled;
// Rows store the address of such a byte, not its value, so these constants need static storage. A
// row without flags passes nullptr instead.
constexpr std::uint8_t kLabelByState = kRowLabelByState;

// One format serves the option combos of the page. Nothing in it belongs to a single setting,
// because the row's item names the setting and the list is filled from that.
const ListFormat kOptionList = {kListModeOptions, 0, 0, kListStateIcons, nullptr, nullptr, nullptr, nullptr};
// The favourites combo fills and draws itself.
const ListFormat kFavoriteList = {kListModeOptions, 0, 0, kListOwnFill | kListOwnDraw, nullptr, nullptr, nullptr,
                                  nullptr};

constexpr NumberFormat kWholeNumber{0, 0};
// The copies text is checked at three points: when the page is deactivated, when the edit box
// loses the focus, and at validation. A value typed and left by any of these ways still meets a
// check.
constexpr std::uint8_t kCopiesChecks = kCheckAtKillActive | kCheckAtKillFocus | kCheckAtValidate;
constexpr EditFormat kCopiesFormat{kEditNumber | kEditRejectSign, 4, nullptr, &kWholeNumber, kCopiesChecks,
                                   nullptr};
// An edit row takes an array of format pointers as its extra, not the format itself. The array has
// one entry here because kCopiesItems has one item.
const EditFormat* const kCopiesFormats[] = {&kCopiesFormat};
constexpr UpDownFormat kSpinFormat{0};

// The edge radios in option order: left, top, right.
const std::int32_t kEdgeButtons[] = {IDC_MAIN_EDGE_A, IDC_MAIN_EDGE_B, IDC_MAIN_EDGE_C};
// The count must match kEdgeButtons, whose order decides which option a button stands for. The
// rows of the page list the buttons as A, C, B, which does not alter that mapping: B stays the
// second option and C the third.
const RadioButtonList kEdgeGroup = {3, kEdgeButtons};

// Pictures that follow the combo box beside them, and fixed ones.
const PictureRowData kJobTypePicture = {prv_JobTypeBitmap, 0, nullptr, 0, 1, kBackgroundSnapshot, 1};
const PictureRowData kDuplexPicture = {prv_DuplexBitmap, 0, nullptr, 0, 1, kBackgroundSnapshot, 1};
const PictureRowData kColourPicture = {prv_ColourModeBitmap, 0, nullptr, 0, 1, kBackgroundSnapshot, 1};
const PictureRowData kStaplePicture = {prv_StapleBitmap, 0, nullptr, 0, 1, kBackgroundSnapshot, 1};
const PictureRowData kPunchPicture = {prv_PunchBitmap, 0, nullptr, 0, 1, kBackgroundSnapshot, 1};
const PictureRowData kFeedPicture = {prv_Setting438Bitmap, 0, nullptr, 0, 1, kBackgroundSnapshot, 1};
// A fixed picture has no picture function and names its bitmap resource in the second field. The
// pictures that follow a setting do the reverse, with a function and a resource number of 0.
const PictureRowData kFavoritesPicture = {nullptr, IDB_MAIN_FAVORITES, nullptr, 0, 1, kBackgroundSnapshot, 1};
// The third field is a procedure of the picture's own, which makes this fixed picture more than
// decoration. Purely decorative pictures leave it null.
const PictureRowData kBidiLinkPicture = {nullptr, IDB_MAIN_BIDI_LINK, dlg_BidiLinkPictureProc, 0, 1,
                                         kBackgroundSnapshot, 1};
const PictureRowData kGuidePicture = {nullptr, IDB_MAIN_GUIDE, nullptr, 0, 1, kBackgroundSnapshot, 1};
// The picture the model links for its maker's page; a click opens the link.
const PictureRowData kLinkPicture = {prv_ModelLinkPicture, 0, dlg_OpenLinkProc, 0, 1, kBackgroundSnapshot, 1};
// The printer with its installed options, composed from the model's placed
// pictures.
const PictureRowData kIllustrationPicture = {prv_ModelIllustration, 0, dlg_UtilityPictureProc, 0, 1,
                                             kBackgroundSnapshot, 1};

// --- the dialogs the buttons open ----------------------------------------------------------------
// Every dialog a button of the page opens gets a page entry here, so that the
// sheet's page-record table knows it. The entries carry no rows: a dialog's
// rows come with its own page table (installed by the feature that draws
// it), and dialogs 40 and 41 have none.
constexpr PageControls NoRows() { return {nullptr, 0, 0, nullptr, nullptr, 0}; }
// One empty table is enough for all the entries below, since an entry only has to make the
// dialog's number known. It has to outlive them, as they keep its address.
constexpr PageControls kNoRows = NoRows();
constexpr WndInfo kBackPagesEntry{kDialogLayout, &kNoRows, nullptr};
constexpr WndInfo kFavoriteSaveEntry{kDialogFavoriteSave, &kNoRows, nullptr};
constexpr WndInfo kDialog40Entry{40, &kNoRows, nullptr};
constexpr WndInfo kBannerEntry{kDialogBanner, &kNoRows, nullptr};
constexpr WndInfo kPaperTypeEntry{kDialogSlipSheets, &kNoRows, nullptr};
constexpr WndInfo kDialog41Entry{41, &kNoRows, nullptr};
constexpr WndInfo kCustomSizeEntry{kDialogCustomSize, &kNoRows, nullptr};
constexpr WndInfo kGuide1Entry{kDialogGuideFirst, &kNoRows, nullptr};
constexpr WndInfo kGuide2Entry{kDialogGuideFirst + 1, &kNoRows, nullptr};
constexpr WndInfo kGuide3Entry{kDialogGuideFirst + 2, &kNoRows, nullptr};

// The dialog's number appears as the template argument of the procedure, as the page number here
// and in the matching WndInfo entry above. All three have to stay equal, or the running dialog
// would be looked up under another number than the one registered.
const PageTemplate kBackPagesDialog{kIddLayout, PlainPageProc<kDialogLayout, kPageKindModal>,
                                    kDialogLayout, kNoControl, 0, nullptr, 0};
const PageTemplate kBannerDialog{kIddBanner, PlainPageProc<kDialogBanner, kPageKindModal>, kDialogBanner,
                                 kNoControl, 0, nullptr, 0};
const PageTemplate kPaperTypeDialog{kIddSlipSheets, PlainPageProc<kDialogSlipSheets, kPageKindModal>,
                                    kDialogSlipSheets, kNoControl, 0, nullptr, 0};
const PageTemplate kCustomSizeDialog{kIddCustomSize, PlainPageProc<kDialogCustomSize, kPageKindModal>,
                                     kDialogCustomSize, kNoControl, 0, nullptr, 0};
// The three guide pages are numbered consecutively from kDialogGuideFirst, in step with
// kGuide1Entry to kGuide3Entry. They use the nested page kind because they open together as one
// sheet and not as separate modal dialogs.
const PageTemplate kGuidePages[] = {
    {kIddGuideFirst, PlainPageProc<kDialogGuideFirst, kPageKindNested>, kDialogGuideFirst, kNoControl, 0, nullptr,
     0},
    {kIddGuideSecond, PlainPageProc<kDialogGuideFirst + 1, kPageKindNested>, kDialogGuideFirst + 1, kNoControl, 0,
     nullptr, 0},
    {kIddGuideThird, PlainPageProc<kDialogGuideFirst + 2, kPageKindNested>, kDialogGuideFirst + 2, kNoControl, 0,
     nullptr, 0},
};

// {dialog, pre-check, the pseudo setting the engine is asked about}
const ModalDialogTarget kOpenBackPages = {&kBackPagesDialog, kPreCheckBeforeOpening, kFidBackPagesButton};
const ModalDialogTarget kOpenPaperDialog = {&kDialog53Template, 0, 0};
const ModalDialogTarget kOpenOutputDialog = {&kDialog54Template, 0, 0};
const ModalDialogTarget kOpenFavoriteSave = {&kSaveFavoriteDialog, 0, 0};
const ModalDialogTarget kOpenFavoriteManager = {&kFavoritesManagerDialog, 0, 0};
const ModalDialogTarget kOpenCustomSize = {&kCustomSizeDialog, 0, 0};
const ModalDialogTarget kOpenPaperType = {&kPaperTypeDialog, kPreCheckBeforeOpening, kFidPaperTypeButton};
// The four job type dialogs share one pseudo setting for the pre-check, because they all hang on
// the same button. The engine is asked about the button, and the job type decides separately which
// dialog follows.
const ModalDialogTarget kOpenSecure = {&kSecurePrintDialog, kPreCheckBeforeOpening, kFidJobDetailsButton};
const ModalDialogTarget kOpenSample = {&kSamplePrintDialog, kPreCheckBeforeOpening, kFidJobDetailsButton};
const ModalDialogTarget kOpenBox = {&kBoxPrintDialog, kPreCheckBeforeOpening, kFidJobDetailsButton};
const ModalDialogTarget kOpenDelay = {&kDelayPrintDialog, kPreCheckBeforeOpening, kFidJobDetailsButton};
const ModalDialogTarget kOpenBanner = {&kBannerDialog, 0, 0};
// The 3 is the number of pages in kGuidePages and is written out by hand, so it has to change
// together with that array.
const NestedSheetTarget kOpenGuide = {kGuidePages, 3, kIddGuideFirst, 0, 0, kNoControl, 0};

const PushButtonAction kBackPagesAction = {kActionModalDialog, &kOpenBackPages};
const PushButtonAction kPaperDialogAction = {kActionModalDialog, &kOpenPaperDialog};
const PushButtonAction kOutputDialogAction = {kActionModalDialog, &kOpenOutputDialog};
const PushButtonAction kFavoriteSaveAction = {kActionModalDialog, &kOpenFavoriteSave};
const PushButtonAction kFavoriteManagerAction = {kActionModalDialog, &kOpenFavoriteManager};
const PushButtonAction kCustomSizeAction = {kActionModalDialog, &kOpenCustomSize};
const PushButtonAction kPaperTypeAction = {kActionModalDialog, &kOpenPaperType};
const PushButtonAction kGuideAction = {kActionNestedSheet, &kOpenGuide};
// Stands for a button that opens nothing by itself. It is used in two ways: in rows whose handler
// picks a sub-row or does the work, and in sub-rows for values without a dialog. In the second
// case dlg_JobDetailsButtonHandler recognises it through ctl_ActionOpensNothing and dims the
// button.
const PushButtonAction kNoAction = {kActionNothing, nullptr};
const PushButtonAction kSecureAction = {kActionModalDialog, &kOpenSecure};
const PushButtonAction kSampleAction = {kActionModalDialog, &kOpenSample};
const PushButtonAction kBoxAction = {kActionModalDialog, &kOpenBox};
const PushButtonAction kDelayAction = {kActionModalDialog, &kOpenDelay};
const PushButtonAction kBannerAction = {kActionModalDialog, &kOpenBanner};

// The item count comes from std::size, so it cannot drift from the item array, and passing a plain
// pointer does not compile. MP_BARE below is for rows that follow no setting and have a count of
// 0.
#define MP_ROW(control, items, kind, handler, extra, label, key, flags)                                             \
  ControlRow {                                                                                                       \
    control, static_cast<std::int32_t>(std::size(items)), items, kind, handler, extra, label, key, flags            \
  }
#define MP_BARE(control, kind, handler, extra, label, key, flags) \
  ControlRow { control, 0, nullptr, kind, handler, extra, label, key, flags }

// --- sub-tables ---------------------------------------------------------------------------------
// Indexed by the job type: the details dialog of that type, or nothing.
const ControlRow kJobTypeRows[kJobTypeSubRows] = {
    MP_ROW(IDC_MAIN_JOB_DETAILS, kJobDetailsItems, kKindPushButton, nullptr, &kNoAction, IDC_MAIN_JOB_DETAILS, 9109,
           &kLabelByState),
    MP_ROW(IDC_MAIN_JOB_DETAILS, kJobDetailsItems, kKindPushButton, nullptr,
           &kSecureAction, IDC_MAIN_JOB_DETAILS, 9109,
           &kLabelByState),
    MP_ROW(IDC_MAIN_JOB_DETAILS, kJobDetailsItems, kKindPushButton, nullptr,
           &kSampleAction, IDC_MAIN_JOB_DETAILS, 9109,
           &kLabelByState),
    MP_ROW(IDC_MAIN_JOB_DETAILS, kJobDetailsItems, kKindPushButton, nullptr,
           &kBoxAction, IDC_MAIN_JOB_DETAILS, 9109,
           &kLabelByState),
    MP_ROW(IDC_MAIN_JOB_DETAILS, kJobDetailsItems, kKindPushButton, nullptr,
           &kDelayAction, IDC_MAIN_JOB_DETAILS, 9109,
           &kLabelByState),
    MP_ROW(IDC_MAIN_JOB_DETAILS, kJobDetailsItems, kKindPushButton, nullptr, &kNoAction, IDC_MAIN_JOB_DETAILS, 9109,
           &kLabelByState),
    MP_ROW(IDC_MAIN_JOB_DETAILS, kJobDetailsItems, kKindPushButton, nullptr, &kNoAction, IDC_MAIN_JOB_DETAILS, 9109,
           &kLabelByState),
};

// Indexed by the feature level: the banner dialog of that level. The
// banner dialogs of levels 1 and 2 have no rows to show, so at those levels
// the button opens nothing.
const ControlRow kFeatureLevelRows[kFeatureLevelSubRows] = {
    MP_ROW(IDC_MAIN_BANNER, kBannerItems, kKindPushButton, nullptr,
           &kBannerAction, IDC_MAIN_BANNER, 9099,
           &kAlwaysEnabled),
    MP_ROW(IDC_MAIN_BANNER, kBannerItems, kKindPushButton, nullptr, &kNoAction, IDC_MAIN_BANNER, 9099,
           &kAlwaysEnabled),
    MP_ROW(IDC_MAIN_BANNER, kBannerItems, kKindPushButton, nullptr, &kNoAction, IDC_MAIN_BANNER, 9099,
           &kAlwaysEnabled),
};

// The page row answers every row message with 0.
std::int32_t PageRowHandler(CallContext*, UINT, WPARAM, LPARAM, const ControlRow*, const void*) { return 0; }

// --- the rows -----------------------------------------------------------------------------------
// Rows every variant shares.
const ControlRow kPageRow = MP_BARE(kNoControl, kKindNone, PageRowHandler, nullptr, kNoControl, kNoControl,
                                    nullptr);
const ControlRow kJobTypeRow = MP_ROW(IDC_MAIN_JOB_TYPE, kJobTypeItems, kKindCombo, nullptr, &kOptionList,
                                      IDC_MAIN_JOB_TYPE_LABEL, 9123, nullptr);
const ControlRow kJobTypePictureRow = MP_ROW(IDC_MAIN_JOB_TYPE_PICTURE, kJobTypeItems, kKindPreview, nullptr,
                                             &kJobTypePicture, kNoControl, kNoControl, nullptr);
// The row's own action is kNoAction on purpose, because the dialog depends on the job type at the
// moment of the click. The handler swaps in a row of kJobTypeRows, so a new details dialog is
// added there and not here.
const ControlRow kJobDetailsRow =
    MP_ROW(IDC_MAIN_JOB_DETAILS, kJobDetailsItems, kKindPushButton, dlg_JobDetailsButtonHandler, &kNoAction,
           IDC_MAIN_JOB_DETAILS, 9109, &kLabelByState);
const ControlRow kPaperDialogRow = MP_BARE(IDC_MAIN_PAPER_DIALOG, kKindPushButton, dlg_ButtonLeaveHandler,
                                           &kPaperDialogAction, kNoControl, kNoControl, &kAlwaysEnabled);
// The kind is none, so the text comes entirely from the handler, which rebuilds it on activation
// and on refresh. Having no items, the row is tied to no single setting.
const ControlRow kSummaryRow = MP_BARE(IDC_MAIN_SUMMARY, kKindNone, dlg_SummaryTextHandler, nullptr, kNoControl,
                                       kNoControl, &kAlwaysEnabled);
// The favourites combo also carries the settings whose changes concern the
// favourites (the item store keeps one row state per control, so they are
// items of this row rather than of a second row of the same control). Its
// handler never runs the combo default: the items only route refreshes.
const ControlRow kFavoritesRow = MP_ROW(IDC_MAIN_FAVORITES, kSelectionItems, kKindCombo, fav_FavoriteComboHandler,
                                        &kFavoriteList, kNoControl, kNoControl, nullptr);
// Same control, handler and list format as kFavoritesRow, with the longer item list. A variant
// lists one of the two, never both, since row state is kept per control.
const ControlRow kExtendedFavoritesRow =
    MP_ROW(IDC_MAIN_FAVORITES, kExtendedSelectionItems, kKindCombo, fav_FavoriteComboHandler, &kFavoriteList,
           kNoControl, kNoControl, nullptr);
const ControlRow kFavoritesPictureRow = MP_BARE(IDC_MAIN_FAVORITES_PICTURE, kKindPreview, nullptr,
                                                &kFavoritesPicture, kNoControl, kNoControl, nullptr);
const ControlRow kFavoriteSaveRow = MP_BARE(IDC_MAIN_FAVORITE_SAVE, kKindPushButton, fav_SaveButtonHandler,
                                            &kFavoriteSaveAction, kNoControl, kNoControl, nullptr);
const ControlRow kFavoriteEditRow = MP_BARE(IDC_MAIN_FAVORITE_EDIT, kKindPushButton, fav_EditButtonHandler,
                                            &kFavoriteManagerAction, kNoControl, kNoControl, &kAlwaysEnabled);
const ControlRow kDuplexRow = MP_ROW(IDC_MAIN_DUPLEX, kDuplexItems, kKindCombo, nullptr, &kOptionList,
                                     IDC_MAIN_DUPLEX_LABEL, 9118, nullptr);
const ControlRow kDuplexPictureRow = MP_ROW(IDC_MAIN_DUPLEX_PICTURE, kDuplexItems, kKindPreview, nullptr,
                                            &kDuplexPicture, kNoControl, kNoControl, nullptr);
const ControlRow kColourRow = MP_ROW(IDC_MAIN_COLOUR, kColourItems, kKindCombo, nullptr, &kOptionList,
                                     IDC_MAIN_COLOUR_LABEL, 9121, nullptr);
const ControlRow kColourPictureRow = MP_ROW(IDC_MAIN_COLOUR_PICTURE, kColourItems, kKindPreview, nullptr,
                                            &kColourPicture, kNoControl, kNoControl, nullptr);
// The edit box and the spin control in the next row carry the same item, so both work on the one
// copies setting. The edit box has its own handler to notice typing and to limit the length of the
// text.
const ControlRow kCopiesRow = MP_ROW(IDC_MAIN_COPIES, kCopiesItems, kKindEdit, dlg_CopiesEditHandler,
                                     kCopiesFormats, IDC_MAIN_COPIES_LABEL, kNoControl, nullptr);
const ControlRow kCopiesSpinRow = MP_ROW(IDC_MAIN_COPIES_SPIN, kCopiesItems, kKindUpDown, nullptr, &kSpinFormat,
                                         kNoControl, kNoControl, nullptr);
const ControlRow kStapleRow = MP_ROW(IDC_MAIN_STAPLE, kStapleItems, kKindCombo, nullptr, &kOptionList,
                                     IDC_MAIN_STAPLE_LABEL, 9204, nullptr);
const ControlRow kStaplePictureRow = MP_ROW(IDC_MAIN_STAPLE_PICTURE, kStapleItems, kKindPreview, nullptr,
                                            &kStaplePicture, kNoControl, kNoControl, nullptr);
// A check box is its own label, so the control number is repeated in the label field. The combos
// name a separate static control there.
const ControlRow kCollateRow = MP_ROW(IDC_MAIN_COLLATE, kCollateItems, kKindCheckBox, nullptr, nullptr,
                                      IDC_MAIN_COLLATE, 9103, nullptr);
const ControlRow kPunchRow = MP_ROW(IDC_MAIN_PUNCH, kPunchItems, kKindCombo, nullptr, &kOptionList,
                                    IDC_MAIN_PUNCH_LABEL, 9105, nullptr);
const ControlRow kPunchPictureRow = MP_ROW(IDC_MAIN_PUNCH_PICTURE, kPunchItems, kKindPreview, nullptr,
                                           &kPunchPicture, kNoControl, kNoControl, nullptr);
// The three edge buttons are separate rows that share one item and one group. The group tells a
// button which option it stands for, so a row on its own carries no option number.
const ControlRow kEdgeARow = MP_ROW(IDC_MAIN_EDGE_A, kEdgeItems, kKindRadio, nullptr, &kEdgeGroup, kNoControl,
                                    kNoControl, nullptr);
const ControlRow kEdgeCRow = MP_ROW(IDC_MAIN_EDGE_C, kEdgeItems, kKindRadio, nullptr, &kEdgeGroup, kNoControl,
                                    kNoControl, nullptr);
const ControlRow kEdgeBRow = MP_ROW(IDC_MAIN_EDGE_B, kEdgeItems, kKindRadio, nullptr, &kEdgeGroup, kNoControl,
                                    kNoControl, nullptr);
const ControlRow kBackRow = MP_ROW(IDC_MAIN_BACK_DIALOG, kBackItems, kKindPushButton, dlg_ButtonLeaveHandler,
                                   &kBackPagesAction, IDC_MAIN_BACK_DIALOG, 9106, &kLabelByState);
const ControlRow kSetting444Row = MP_ROW(IDC_MAIN_SETTING_444, kSetting444Items, kKindCombo, nullptr, &kOptionList,
                                         IDC_MAIN_SETTING_444_LABEL, 9101, nullptr);
const ControlRow kSetting331Row = MP_ROW(IDC_MAIN_SETTING_331, kSetting331Items, kKindCombo, nullptr, &kOptionList,
                                         IDC_MAIN_SETTING_331_LABEL, 9102, nullptr);
// The status button and the three pictures of the printer's tools
// (status_tools.h).
const ControlRow kStatusRow = MP_ROW(IDC_MAIN_PRINTER_STATUS, kStatusItems, kKindPushButton,
                                     dlg_PrinterStatusButtonHandler, &kNoAction, kNoControl, kNoControl,
                                     &kAlwaysEnabled);
const ControlRow kLinkPictureRow = MP_BARE(IDC_MAIN_LINK_PICTURE, kKindPreview, dlg_LinkPictureSizeHandler,
                                           &kLinkPicture, kNoControl, kNoControl, nullptr);
const ControlRow kIllustrationRow = MP_BARE(IDC_MAIN_ILLUSTRATION, kKindPreview, nullptr, &kIllustrationPicture,
                                            kNoControl, kNoControl, nullptr);
const ControlRow kBidiLinkRow = MP_BARE(IDC_MAIN_BIDI_LINK, kKindPreview, dlg_BidiLinkHandler, &kBidiLinkPicture,
                                        kNoControl, kNoControl, nullptr);

// Template 3856 only.
const ControlRow kOutputSummaryRow = MP_BARE(IDC_MAIN_OUTPUT_SUMMARY, kKindNone, dlg_OutputSummaryHandler, nullptr,
                                             kNoControl, kNoControl, &kLabelByState);
// Both the flags and the handler influence this button. The handler runs the default first and
// then enables or disables the button by job type, so the job type has the last word.
const ControlRow kOutputButtonRow = MP_BARE(IDC_MAIN_OUTPUT_DIALOG, kKindPushButton, dlg_OutputButtonHandler,
                                            &kOutputDialogAction, kNoControl, kNoControl, &kLabelByState);

// Template 580 only.
const ControlRow kSetting1349Row = MP_ROW(IDC_MAIN_SETTING_1349, kSetting1349Items, kKindCheckBox, nullptr, nullptr,
                                          IDC_MAIN_SETTING_1349, 9212, nullptr);
const ControlRow kPaperSizeRow = MP_ROW(IDC_MAIN_PAPER_SIZE, kPaperSizeItems, kKindCombo, dlg_PaperSizeComboHandler,
                                        &kOptionList, IDC_MAIN_PAPER_SIZE_LABEL, 9113, nullptr);
const ControlRow kCustomSizeRow = MP_ROW(IDC_MAIN_CUSTOM_SIZE, kCustomSizeItems, kKindPushButton, nullptr,
                                         &kCustomSizeAction, kNoControl, kNoControl, &kAlwaysEnabled);
const ControlRow kSourceRow = MP_ROW(IDC_MAIN_SOURCE, kSourceItems, kKindCombo, dlg_ComboStatesHandler, &kOptionList,
                                     IDC_MAIN_SOURCE_LABEL, 9096, nullptr);
const ControlRow kManualPaperRow = MP_ROW(IDC_MAIN_MANUAL_PAPER, kManualPaperItems, kKindCombo, nullptr,
                                          &kOptionList, IDC_MAIN_MANUAL_PAPER_LABEL, 9008, nullptr);
const ControlRow kFeedRow = MP_ROW(IDC_MAIN_FEED, kFeedItems, kKindCombo, nullptr, &kOptionList,
                                   IDC_MAIN_FEED_LABEL, 9083, nullptr);
const ControlRow kFeedPictureRow = MP_ROW(IDC_MAIN_FEED_PICTURE, kFeedItems, kKindPreview, nullptr, &kFeedPicture,
                                          kNoControl, kNoControl, nullptr);
// As with the details button, kNoAction is only a placeholder. dlg_FeatureLevelButtonHandler
// replaces the whole row with one of kFeatureLevelRows for every message, not just for the click.
const ControlRow kBannerRow = MP_ROW(IDC_MAIN_BANNER, kBannerItems, kKindPushButton, dlg_FeatureLevelButtonHandler,
                                     &kNoAction, IDC_MAIN_BANNER, 9099, &kAlwaysEnabled);
const ControlRow kPaperTypeRow = MP_ROW(IDC_MAIN_MORE_DIALOG, kPaperTypeItems, kKindPushButton,
                                        dlg_ButtonLeaveHandler, &kPaperTypeAction, IDC_MAIN_MORE_DIALOG, 9100,
                                        &kAlwaysEnabled);
const ControlRow kBypassPaperRow = MP_ROW(IDC_MAIN_BYPASS_PAPER, kBypassPaperItems, kKindCombo, nullptr,
                                          &kOptionList, IDC_MAIN_BYPASS_PAPER_LABEL, 9141, nullptr);
// The button uses the guide picture as its label control, so the picture is treated as belonging
// to the button. The picture's own row follows and only draws it.
const ControlRow kGuideRow = MP_ROW(IDC_MAIN_GUIDE, kGuideItems, kKindPushButton, nullptr, &kGuideAction,
                                    IDC_MAIN_GUIDE_PICTURE, kNoControl, &kAlwaysEnabled);
const ControlRow kGuidePictureRow = MP_BARE(IDC_MAIN_GUIDE_PICTURE, kKindPreview, nullptr, &kGuidePicture,
                                            kNoControl, kNoControl, nullptr);
#undef MP_ROW
#undef MP_BARE

// The tables hold copies of the row constants, so a change to a shared row reaches each variant
// that lists it. Handlers are given a row as a parameter and should work from that, not compare
// its address with the constants above.
const ControlRow kMainRows[] = {
    kPageRow,      kJobTypeRow,       kJobTypePictureRow, kJobDetailsRow,    kPaperDialogRow, kSummaryRow,
    kFavoritesRow, kFavoritesPictureRow, kFavoriteSaveRow, kFavoriteEditRow, kDuplexRow,      kDuplexPictureRow,
    kColourRow,    kColourPictureRow, kCopiesRow,         kCopiesSpinRow,    kStapleRow,      kStaplePictureRow,
    kCollateRow,   kPunchRow,         kPunchPictureRow,   kEdgeARow,         kEdgeCRow,       kEdgeBRow,
    kBackRow,      kSetting444Row,    kSetting331Row,     kStatusRow,        kLinkPictureRow, kIllustrationRow,
    kBidiLinkRow,
};

// Compared with kMainRows, the staple, collate, punch, edge and back page rows are gone. The
// output summary and the output button take their place and lead to dialog 54.
const ControlRow kMainOutputRows[] = {
    kPageRow,         kJobTypeRow,          kJobTypePictureRow, kJobDetailsRow,   kPaperDialogRow,
    kSummaryRow,      kFavoritesRow,        kFavoritesPictureRow, kFavoriteSaveRow, kFavoriteEditRow,
    kDuplexRow,       kDuplexPictureRow,    kColourRow,         kColourPictureRow, kCopiesRow,
    kCopiesSpinRow,   kOutputSummaryRow,    kOutputButtonRow,   kSetting444Row,   kSetting331Row,
    kStatusRow,       kLinkPictureRow,      kIllustrationRow,   kBidiLinkRow,
};

// This variant shows paper size, source, feed and the other paper rows directly, so it has no
// paper dialog button. It also drops the staple, punch, edge and back page rows and settings 444
// and 331, but keeps collate.
const ControlRow kMainExtendedRows[] = {
    kPageRow,        kJobTypeRow,       kJobTypePictureRow, kJobDetailsRow,   kSummaryRow,
    kExtendedFavoritesRow,   kFavoritesPictureRow, kFavoriteSaveRow, kFavoriteEditRow, kDuplexRow,
    kDuplexPictureRow, kColourRow,      kColourPictureRow,  kCopiesRow,       kCopiesSpinRow,
    kCollateRow,     kSetting1349Row,   kStatusRow,         kLinkPictureRow,  kIllustrationRow,
    kBidiLinkRow,    kPaperSizeRow,     kCustomSizeRow,     kSourceRow,       kManualPaperRow,
    kFeedRow,        kFeedPictureRow,   kBannerRow,         kPaperTypeRow,    kBypassPaperRow,
    kGuideRow,       kGuidePictureRow,
};

// --- help maps ----------------------------------------------------------------------------------
#define MP_HELP_SHARED                                                                                             \
  {3836, 10090}, {1698, 10090}, {1699, 10090}, {3833, 10100}, {3853, 43310}, {3854, 43310}, {3855, 43320},           \
      {3837, 10050}, {1013, 10050}, {1716, 10050}, {1355, 10060}, {1356, 10070}, {3838, 1100}, {1179, 1100},         \
      {1012, 1100}
#define MP_HELP_TAIL                                                                                               \
  {1191, 11020}, {1214, 11020}, {1181, 1120}, {1015, 1120}, {3849, 10020}, {1615, 10020}, {1616, 10020},             \
      {1327, 1020}, {1011, 1020}, {1029, 1020}, {3852, 43330}, {1187, 1010}, {3831, 10110}, {1090, 1190},            \
      {3856, 10170}

// Pairs of control number and help topic, ended by the pair of zeros, which must stay last.
// Several controls may share a topic: 3850, 2830 and 1018 all lead to 1185, for instance.
const HelpMapEntry kMainHelp[] = {
    MP_HELP_SHARED, {3850, 1185}, {2830, 1185}, {1018, 1185}, {1031, 1130},  {3851, 1197}, {2831, 1197},
    {1019, 1197},   {1763, 11030}, {1769, 11140}, {1764, 11040}, {1003, 1175}, MP_HELP_TAIL, {0, 0},
};
const HelpMapEntry kMainOutputHelp[] = {
    MP_HELP_SHARED, MP_HELP_TAIL, {3857, 43350}, {3858, 43350}, {3859, 43360}, {0, 0},
};
// Holds the pairs of kMainHelp and adds those of the controls that only the extended template has.
// A control added to a template needs its pair in the map of each variant that shows it.
const HelpMapEntry kMainExtendedHelp[] = {
    MP_HELP_SHARED, {3850, 1185}, {2830, 1185}, {1018, 1185}, {1031, 1130},  {3851, 1197}, {2831, 1197},
    {1019, 1197},   {1763, 11030}, {1769, 11140}, {1764, 11040}, {1003, 1175}, MP_HELP_TAIL, {1032, 43340},
    {1174, 1030},   {1006, 1030},  {1182, 1140},  {1016, 1140},  {3463, 96010}, {3464, 96010}, {3461, 96020},
    {3462, 96020},  {3465, 96020}, {1004, 11000}, {1001, 1160},  {3491, 97010}, {3492, 97010}, {1816, 10180},
    {6022, 10190},  {6021, 10190}, {0, 0},
};
#undef MP_HELP_SHARED
#undef MP_HELP_TAIL

template <std::size_t N>
constexpr std::int32_t CountOf(const ControlRow (&)[N]) {
  // The length is deduced from the array type, so the counts in the page records follow the tables
  // by themselves. A pointer would not match either overload, which rules out passing a decayed
  // array by mistake.
  return static_cast<std::int32_t>(N);
}
template <std::size_t N>
constexpr std::int32_t CountOf(const WndInfo* const (&)[N]) {
  return static_cast<std::int32_t>(N);
}

// Ties a row table to its length and its help map. The variants differ in rows and map but share
// the help context of the tab.
const PageControls kMainControls{kMainRows, CountOf(kMainRows), kTabHelpContext, kMainHelp, nullptr, 0};
const PageControls kMainOutputControls{kMainOutputRows, CountOf(kMainOutputRows), kTabHelpContext, kMainOutputHelp,
                                       nullptr, 0};
const PageControls kMainExtendedControls{kMainExtendedRows, CountOf(kMainExtendedRows), kTabHelpContext,
                                         kMainExtendedHelp, nullptr, 0};

// The dialogs whose rows each variant carries, in the order the sheet's
// page set lists them.
const WndInfo* const kMainSubs[] = {
    &kBackPagesEntry,    &kFavoriteSaveEntry, &kFavoritesManagerEntry, &kDialog53Info,      &kDialog40Entry,
    &kBannerEntry,       &kPaperTypeEntry,    &kDialog41Entry,
    &kSecurePrintEntry,  &kSamplePrintEntry,  &kBoxPrintEntry,        &kDelayPrintEntry,   &kCustomSizeEntry};
// The list of kMainSubs with kDialog54Info added, since only this variant has the output button
// that opens dialog 54.
const WndInfo* const kMainOutputSubs[] = {
    &kBackPagesEntry,   &kFavoriteSaveEntry, &kFavoritesManagerEntry, &kDialog53Info,    &kDialog40Entry,
    &kBannerEntry,      &kPaperTypeEntry,    &kDialog41Entry,
    &kSecurePrintEntry, &kSamplePrintEntry,  &kBoxPrintEntry,        &kDelayPrintEntry, &kDialog54Info,
    &kCustomSizeEntry};
// Leaves out the back page dialog and dialogs 53 and 40, and adds the three guide pages. A button
// row whose dialog is not in its variant's list would open a page the sheet's record table does
// not know.
const WndInfo* const kMainExtendedSubs[] = {
    &kFavoriteSaveEntry, &kFavoritesManagerEntry, &kBannerEntry,
    &kPaperTypeEntry,    &kDialog41Entry,        &kSecurePrintEntry, &kSamplePrintEntry,  &kBoxPrintEntry,
    &kDelayPrintEntry,   &kCustomSizeEntry,      &kGuide1Entry,      &kGuide2Entry,       &kGuide3Entry};

// --- helpers ------------------------------------------------------------------------------------

bool IsNotify(UINT message, LPARAM lParam, UINT code) {
  // The order of the tests matters: lParam points to an NMHDR only for WM_NOTIFY, so the message
  // is compared and the pointer checked before the code is read.
  return message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == code;
}

using docsheet::SheetOf;


// The number that option record n of a setting holds.
bool OptionNumber(CallContext* context, std::uint16_t id, WORD n, std::int64_t* out) {
  // Gives false when there is no model, no such record, or a value that is not a number, and the
  // caller must then not rely on out. dlg_CheckJobDetailsOnLeave uses this to read the shortest
  // password length from record 1.
  DddContext* model = pg_GetCallModel(context);
  DddOptionInfo* info = nullptr;
  std::uint16_t error = 0;
  if (!model || !ddd_GetOptionInfo(model, id, n, &info, &error) || !info) return false;
  const void* value = nullptr;
  WORD type = 0;
  ddd_GetOptionInfoFields(info, &value, nullptr, &type, nullptr);
  // The number is read while the option record still exists, because value was obtained from that
  // record. Freeing it first would leave the pointer dangling.
  const bool read = value && cst_ReadNumber(type, value, out);
  ddd_FreeOptionInfo(&info);
  return read;
}

// The model's display name of a setting, up to its first line feed.
std::u16string SettingName(CallContext* context, std::uint16_t id) {
  // Any failure gives an empty string, which the message builder can still format. A name such as
  // "User ID", line feed, "for release" comes back as "User ID".
  DddContext* model = pg_GetCallModel(context);
  const WCHAR* name = nullptr;
  DddRecord* record = nullptr;
  std::uint16_t error = 0;
  std::u16string out;
  // Copies the name into the string before the record is released, since name is only borrowed
  // from the lookup. The record is released whenever one was handed out, even if the lookup
  // reported failure.
  if (model && ddd_GetIdRecord(model, id, nullptr, nullptr, &name, &record, &error) && name) out = name;
  if (record) ddd_FreeRecord(record);
  if (const auto at = out.find(u'\n'); at != std::u16string::npos) out.resize(at);
  return out;
}

// A control the current template does not have is skipped silently, so handlers may call this
// without knowing which variant is showing.
void EnableControl(HWND page, int id, bool enable) {
  if (HWND control = GetDlgItem(page, id)) EnableWindow(control, enable ? TRUE : FALSE);
}

}  // namespace

// The three templates share the procedure and the page class and differ in the dialog resource and
// the list of dialogs. The handlers therefore run for all variants and have to cope with controls
// that are absent.
const PageTemplate kMainPageTemplate{IDD_MAIN_PAGE,      dlg_MainPageProc, PGC_MAIN, kNoControl, 0,
                                     kMainSubs,          CountOf(kMainSubs)};
const PageTemplate kMainPageOutputTemplate{IDD_MAIN_PAGE_OUTPUT, dlg_MainPageProc, PGC_MAIN, kNoControl, 0,
                                           kMainOutputSubs,      CountOf(kMainOutputSubs)};
const PageTemplate kMainPageExtendedTemplate{IDD_MAIN_PAGE_EXTENDED, dlg_MainPageProc, PGC_MAIN, kNoControl, 0,
                                             kMainExtendedSubs,      CountOf(kMainExtendedSubs)};
const WndInfo kMainPageEntry{PGC_MAIN, &kMainControls, &kMainPageTemplate};
const WndInfo kMainPageOutputEntry{PGC_MAIN, &kMainOutputControls, &kMainPageOutputTemplate};
const WndInfo kMainPageExtendedEntry{PGC_MAIN, &kMainExtendedControls, &kMainPageExtendedTemplate};

// An unknown mode falls back to the standard page, so the result is never null. The pointer refers
// to a static record and must not be freed.
const WndInfo* mp_MainPageEntryForMode(int finisherMode) {
  if (finisherMode == kFinisherModeOutput) return &kMainPageOutputEntry;
  if (finisherMode == kFinisherModeExtended) return &kMainPageExtendedEntry;
  return &kMainPageEntry;
}

// The bounds are checked on the 64-bit value before it is used as an index, so -1 or an oversized
// number gives null. A row that is returned does not mean there is a dialog: rows 0, 5 and 6 carry
// kNoAction, while 1 to 4 open the secure, sample, box and delay dialogs.
const ControlRow* mp_JobTypeSubRow(std::int64_t jobType) {
  return jobType >= 0 && jobType < kJobTypeSubRows ? &kJobTypeRows[jobType] : nullptr;
}

// Gives null outside the table. The button handler answers that by asking again for level 0, the
// one level whose row opens the banner dialog.
const ControlRow* mp_FeatureLevelSubRow(int level) {
  return level >= 0 && level < kFeatureLevelSubRows ? &kFeatureLevelRows[level] : nullptr;
}

}  // namespace tarnui

using namespace tarnui;

// --- the page procedure -------------------------------------------------------------------------

INT_PTR CALLBACK dlg_MainPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // The lookup finds the sheet's default handler for the message and the slot it sits in. Two
  // messages then get a handler of this page in that slot, and a single dispatch at the end runs
  // whichever was chosen.
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  // Returning 0 tells the dialog manager that the message was not handled, so Windows applies its
  // own default.
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kPageKindSheet, &handler, &slot)) return 0;
  if (message == WM_INITDIALOG) pg_OverrideHandler(dlg_MainPageInitDialog, 1, &handler, slot);
  if (IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE)))
    pg_OverrideHandler(dlg_MainPageSetActive, 2, &handler, slot);
  // The dispatch is shared by default and replaced handlers, so both receive the same page class
  // and a DispatchFrame. The replacements call the default function themselves, as it no longer
  // runs on its own.
  return pg_Dispatch(page, message, wParam, lParam, PGC_MAIN, kPageKindSheet, handler);
}

INT_PTR dlg_MainPageInitDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                               DispatchFrame* frame) {
  // A message other than the expected one is left alone and answered with 1, before any set-up is
  // done.
  if (message != WM_INITDIALOG) return 1;
  // The paper dialog this page opens (53) asks about the paper source
  // before its source-dialog buttons open their dialogs, as the paper page
  // does; its paper-size, source and feature-level rows behave as this
  // page's.
  Dialog53Handlers dialog53;
  dialog53.sourceDialog = dlg_PaperSourceDialogButton4;
  dialog53.trayDialog = dlg_PaperSourceDialogButton7;
  dialog53.paperSize = dlg_PaperSizeComboHandler;
  dialog53.comboStates = dlg_ComboStatesHandler;
  dialog53.featureLevel = dlg_FeatureLevelButtonHandler;
  // Handed over while the page is initialised, and so before its paper button can be clicked.
  // Dialog 53 then uses the same functions as the rows of this page, so a change in one of them
  // affects both places.
  prv_SetDialog53Handlers(dialog53);
  if (utl_IsRightToLeftUi()) uiu_MirrorSheetFrame(page);
  // The printer illustration keeps its drawing direction in a mirrored page.
  if (HWND illustration = GetDlgItem(page, IDC_MAIN_ILLUSTRATION)) {
    const LONG_PTR style = GetWindowLongPtrW(illustration, GWL_EXSTYLE);
    // Clears the one mirroring bit and writes the other extended styles back as they were. This
    // happens before the default initialisation, so the control has its final direction when the
    // rows are set up.
    SetWindowLongPtrW(illustration, GWL_EXSTYLE, style & ~static_cast<LONG_PTR>(WS_EX_LAYOUTRTL));
  }
  // The result is kept and returned at the end, because the tooltips are an extra: if no hotspot
  // record can be made, the page still opens with the answer of the default handler. They come
  // last so that the page's controls have already been initialised.
  const INT_PTR result = pg_OnInitSheetPage(page, message, wParam, lParam, pageClass, frame);
  if (ctl_CreateHotspotRecord(page)) ctl_AddOptionTooltips(page);
  return result;
}

INT_PTR dlg_MainPageSetActive(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                              DispatchFrame* frame) {
  if (!IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE))) return 1;
  // The tooltip texts follow the settings, which may have changed while another page was showing.
  // They are updated before the default activation runs, and skipped when the frame has no
  // context.
  if (frame && frame->context) ctl_UpdateHotspotTooltips(frame->context, page);
  return pg_OnSetActiveNotify(page, message, wParam, lParam, pageClass, frame);
}

// --- buttons ------------------------------------------------------------------------------------

int dlg_AllowNextLeave(CallContext* context) {
  // Opening a dialog also sends the page a kill-active notice, which would look like the user
  // leaving. The mark set here lets the next such notice pass, and dlg_JobDetailsButtonHandler
  // clears it when it is used. Models that do not check details on leaving need no mark, and the
  // answer is 1 either way.
  SheetState* sheet = SheetOf(context);
  if (sheet && utl_TestFeatureBit(&sheet->flags, kFeatureCheckDetailsOnLeave)) pg_SetKillActiveSkip(sheet, 1);
  return 1;
}

std::int32_t dlg_ButtonLeaveHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const ControlRow* row, const void* extra) {
  // The mark has to be set before the default runs, because the default is what opens the dialog
  // and so triggers the notice.
  if (message == WM_COMMAND) dlg_AllowNextLeave(context);
  return RunDefault(context, message, wParam, lParam, row, extra);
}

bool dlg_IsTextSettingEmpty(CallContext* context, std::uint16_t functionId) {
  void* devmode = nullptr;
  void* printerData = nullptr;
  // True means that the setting was read, is a string and has no characters. Every failure gives
  // false, so a setting that cannot be read is not reported to the user as missing.
  if (!pg_GetCallSettings(context, &devmode, &printerData) || !devmode) return false;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(functionId, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk ||
      type != tarndm::kTypeString)
    return false;
  // The text is looked at while holder is still in scope, as the pointer comes from it.
  const auto* text = static_cast<const WCHAR*>(holder.Pointer());
  return text && text[0] == 0;
}

// Decides whether the details dialog should open by itself when the page comes up. Three things
// must hold: the job type is one that needs an ID, the ID is empty, and the job type is enforced
// by an override. Box jobs are not among the four types, so their missing number is only noticed
// on leaving.
bool dlg_NeedsJobDetailsOnEnter(CallContext* context) {
  SheetState* sheet = SheetOf(context);
  if (!sheet || !sheet->model) return false;
  std::int64_t jobType = 0;
  if (!uiu_GetPageItemValue(context, kFidMainJobType, &jobType)) return false;
  if (jobType != kJobTypeSecure && jobType != kJobTypeSample && jobType != kJobTypeSecureAlt &&
      jobType != kJobTypeSampleAlt)
    return false;
  if (!dlg_IsTextSettingEmpty(context, kFidJobIdText)) return false;
  // Only a job type the site has fixed: the user cannot pick another one,
  // so the details are asked for at once.
  std::int16_t flags = 0;
  // A failed lookup counts as not enforced. Other override flags may be set beside the enforced
  // one, so the bit is tested by itself.
  return cfg_GetOverrideFlags(kFidMainJobType, sheet->model->overrides, &flags) && (flags & kCfgEnforced) != 0;
}

// Returns true when a detail is missing and the user has been told, which the caller takes as a
// reason to keep the page. False means that the page may be left, and that includes a job type
// that cannot be read.
bool dlg_CheckJobDetailsOnLeave(CallContext* context) {
  std::int64_t jobType = 0;
  if (!uiu_GetPageItemValue(context, kFidMainJobType, &jobType)) return false;
  UINT message = 0;
  // Read once, since the four ID job types share one ID setting. The box type depends on its box
  // number instead and ignores this value.
  const bool idMissing = dlg_IsTextSettingEmpty(context, kFidJobIdText);
  if (jobType == kJobTypeSecure && idMissing)
    message = kIdsSecureIdMissing;
  else if (jobType == kJobTypeSecureAlt && idMissing)
    message = kIdsSecureAltIdMissing;
  else if (jobType == kJobTypeSample && idMissing)
    message = kIdsSampleIdMissing;
  else if (jobType == kJobTypeSampleAlt && idMissing)
    message = kIdsSampleAltIdMissing;
  else if (jobType == kJobTypeBox && dlg_IsTextSettingEmpty(context, kFidBoxNumberText))
    message = kIdsBoxNumberMissing;
  // Reached with no message only if the ID is present, so the user hears about one missing detail
  // at a time, the ID first. Sample jobs have no password check.
  if (!message && (jobType == kJobTypeSecure || jobType == kJobTypeSecureAlt)) {
    // The user ID is there; the password is required when the model's
    // shortest one is longer than nothing.
    SheetState* sheet = SheetOf(context);
    // Two settings can hold the password, and the sheet's flag tells which one is in use. The same
    // choice serves both the shortest length and the test for an empty text, so the two cannot
    // refer to different settings.
    const std::uint16_t password =
        sheet && utl_TestFeatureBit(&sheet->flags, kSheetFlagLongPasswords) ? kFidJobPassword : kFidJobPin;
    std::int64_t shortest = 0;
    // With a shortest length of 4 and an empty password, the message appears and the page stays.
    // With a shortest length of 0, or one that cannot be read, an empty password is accepted.
    if (OptionNumber(context, password, 1, &shortest) && shortest > 0 && dlg_IsTextSettingEmpty(context, password)) {
      dlg_ShowMissingDetailMessage(context, kFidMainJobType, password);
      return true;
    }
  }
  if (!message) return false;
  WCHAR text[512] = {};
  WCHAR caption[128] = {};
  // The buffers start zeroed, so a string that fails to load shows as empty text and the box still
  // appears.
  LoadStringW(pg_GetResourceModule(), message, text, 512);
  LoadStringW(pg_GetResourceModule(), kIdsDetailsCaption, caption, 128);
  MessageBoxW(pg_GetCallWindow(context), text, caption, MB_ICONWARNING);
  return true;
}

// Builds the text in two steps: first a line that pairs the detail's name with the "not entered"
// text, then a message with the job type's name, its current option and that line. Returns 0 if
// either step fails and nothing was shown. The caller on leaving does not look at the result and
// keeps the page in both cases.
int dlg_ShowMissingDetailMessage(CallContext* context, std::uint16_t jobTypeId, std::uint16_t detailId) {
  HWND page = pg_GetCallWindow(context);
  WCHAR notEntered[128] = {};
  LoadStringW(pg_GetResourceModule(), kIdsDetailNotEntered, notEntered, 128);
  const std::u16string detailName = SettingName(context, detailId);
  const tarncore::FormatArg lineArgs[] = {detailName.c_str(), static_cast<const WCHAR*>(notEntered)};
  WCHAR* line = nullptr;
  // On success line is a buffer owned by this function, which has to free it with GlobalFree.
  if (!uiu_LoadFormattedString(page, &line, 0, tarncst::kIdsSettingLine, lineArgs) || !line) return 0;
  const std::u16string jobTypeName = SettingName(context, jobTypeId);
  WCHAR current[256] = {};
  ctl_GetCurrentOptionText(context, jobTypeId, current, 256);
  // The option text may carry a description after a carriage return.
  for (WCHAR* c = current; *c; ++c)
    if (*c == u'\r') *c = 0;
  const tarncore::FormatArg args[] = {jobTypeName.c_str(), static_cast<const WCHAR*>(current),
                                      static_cast<const WCHAR*>(line)};
  WCHAR* text = nullptr;
  const int formatted = uiu_LoadFormattedString(page, &text, 1024, tarncst::kIdsConflict, args);
  // The first line is released as soon as the second format has used it and before the result is
  // tested, so the early return does not leak it.
  GlobalFree(line);
  if (!formatted || !text) return 0;
  uiu_ShowResourceMessage(page, static_cast<int>(kIdsDetailsCaption), nullptr, MB_ICONWARNING, kTextGiven, text);
  GlobalFree(text);
  return 1;
}

std::int32_t dlg_JobDetailsButtonHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                         const ControlRow* row, const void* extra) {
  // The handler leads the button through several messages: leaving and entering the page may open
  // the details, a click picks the dialog, a refresh may open it after a change, and a posted row
  // message dims or enables the button. What is not answered on the way runs the default at the
  // end.
  if (IsNotify(message, lParam, static_cast<UINT>(PSN_KILLACTIVE))) {
    // A model whose details dialogs require nothing checks the details when
    // the page is left and at OK (which leaves the page first): a job type
    // chosen in the list, past the details dialog, must not reach the
    // printer without the user ID it is released with. Other models ask in
    // the dialog, and the checks as the sheet opens give up a job type
    // without its ID.
    SheetState* sheet = SheetOf(context);
    if (sheet && utl_TestFeatureBit(&sheet->flags, kFeatureCheckDetailsOnLeave)) {
      // A dialog opened from the page: leaving for it is no leaving.
      if (pg_GetKillActiveSkip(sheet)) {
        // The mark is good for one notice. Clearing it here means that the next real leave is
        // checked again.
        pg_SetKillActiveSkip(sheet, 0);
      } else if (dlg_CheckJobDetailsOnLeave(context)) {
        HWND page = pg_GetCallWindow(context);
        // The click is posted, not sent, so the details dialog opens only after the notice has
        // been dealt with. The user has read the message by then and lands in the dialog where the
        // detail is entered.
        PostMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_MAIN_JOB_DETAILS, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(page, IDC_MAIN_JOB_DETAILS)));
        // A property sheet takes a nonzero answer to this notice as a refusal to leave. The
        // default is skipped, since the page is staying.
        return 1;
      }
    }
  }
  if (IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE))) {
    // Only when the sheet itself brings the page up. The page also tells
    // its rows it is active again when a dialog it opened has closed; asking
    // then would give a user who cancelled the details the same dialog back
    // at once, over and over.
    HWND page = pg_GetCallWindow(context);
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->hwndFrom != page && dlg_NeedsJobDetailsOnEnter(context))
      PostMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_MAIN_JOB_DETAILS, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(page, IDC_MAIN_JOB_DETAILS)));
  }
  if (message == WM_COMMAND) {
    // Comes before the dialog opens, so that opening it does not set off the check for the very
    // details the user is about to enter.
    dlg_AllowNextLeave(context);
    std::int64_t jobType = 0;
    const ControlRow* sub = uiu_GetPageItemValue(context, kFidMainJobType, &jobType) ? mp_JobTypeSubRow(jobType) : nullptr;
    // Types without a details dialog (and unknown ones) open nothing.
    if (!sub) return 0;
    // Runs the default with the sub-row and the sub-row's extra. Passing the row's own extra would
    // run kNoAction and open nothing.
    return RunDefault(context, message, wParam, lParam, sub, sub->extra);
  }
  if (message == UIM_REFRESH && lParam) {
    SheetState* sheet = SheetOf(context);
    // On models with this flag, choosing another job type opens its details at once. Both
    // conditions are needed, because refreshes also arrive for other settings and would otherwise
    // open the dialog each time. Execution goes on to the default, as the button itself still has
    // to be refreshed.
    if (sheet && utl_TestFeatureBit(&sheet->flags, kSheetFlagDetailsAfterChange) &&
        pg_IsIdChanged(context, kFidMainJobType))
      PostMessageW(pg_GetCallWindow(context), WM_COMMAND, MAKEWPARAM(IDC_MAIN_JOB_DETAILS, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(pg_GetCallWindow(context), IDC_MAIN_JOB_DETAILS)));
  }
  if (message == UIM_ROWMESSAGE && lParam == kRowMessageNotOffered) {
    // A job type without a details dialog has no details to open: the
    // button is dimmed while it is chosen, and shown by its item's state
    // once a type with details is.
    HWND page = pg_GetCallWindow(context);
    std::int64_t jobType = 0;
    const ControlRow* sub = uiu_GetPageItemValue(context, kFidMainJobType, &jobType) ? mp_JobTypeSubRow(jobType) : nullptr;
    std::int16_t state = 0;
    std::int32_t value = 0;
    // Job type 1 has a secure dialog, so its item state is used. Job type 0 has a row with
    // kNoAction, and a type outside the table has no row at all, so both are dimmed. If the item
    // state cannot be read, 0 is used.
    if (sub == nullptr || ctl_ActionOpensNothing(static_cast<const PushButtonAction*>(sub->extra)))
      state = kStateDisabled;
    else if (!itm_GetItemState(page, kFidJobDetailsButton, &state, &value))
      state = 0;
    std::int32_t permission = 0;
    if (!pg_GetCallPermission(context, &permission)) permission = 0;
    // The state is combined with the sheet's permission, where a failed permission query counts as
    // 0. Going through this function keeps the flags of the row in force, which a plain
    // EnableWindow would bypass.
    pg_ShowControlByState(GetDlgItem(page, IDC_MAIN_JOB_DETAILS), row, permission, state);
    return 0;
  }
  // The default runs first and its result is kept. On refresh and activation a row message is then
  // posted, which comes back to this handler and settles whether the button is dimmed.
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  // The label update that follows the rows' showing sets the button by its
  // item's state: the job type's say is posted to the row, to come after it.
  if (row && (message == UIM_REFRESH || IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE))))
    PostMessageW(pg_GetCallWindow(context), UIM_ROWMESSAGE, static_cast<WPARAM>(row->controlId),
                 kRowMessageNotOffered);
  return result;
}

std::int32_t dlg_FeatureLevelButtonHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                           const ControlRow* row, const void* extra) {
  // The level falls back to 0 twice: when it cannot be determined, and when it lies outside the
  // table. Row 0 exists, so sub can be used below without a further test.
  int level = 0;
  SheetState* sheet = SheetOf(context);
  if (!sheet || !uiu_GetFeatureLevel(sheet, &level)) level = 0;
  const ControlRow* sub = mp_FeatureLevelSubRow(level);
  if (!sub) sub = mp_FeatureLevelSubRow(0);
  if (message == WM_COMMAND) dlg_AllowNextLeave(context);
  (void)row;
  (void)extra;
  // All messages run with the chosen sub-row, so the level is looked up anew each time and a
  // change of level needs no extra step. The row passed in is not used.
  return RunDefault(context, message, wParam, lParam, sub, sub->extra);
}

// --- summaries ----------------------------------------------------------------------------------

std::int32_t dlg_SummaryTextHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const ControlRow* row, const void* extra) {
  HWND page = pg_GetCallWindow(context);
  if (message == WM_COMMAND && HIWORD(wParam) == EN_SETFOCUS) {
    // The summary is read only: the focus goes on to the next tab stop.
    for (HWND next = GetWindow(GetDlgItem(page, row->controlId), GW_HWNDNEXT); next;
         next = GetWindow(next, GW_HWNDNEXT)) {
      if (GetWindowLongW(next, GWL_STYLE) & WS_TABSTOP) {
        SetFocus(next);
        break;
      }
    }
  } else if (IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE))) {
    // The paper options are rebuilt before the summary is composed, so the summary is made after
    // the cached list has been renewed. A plain refresh below skips the rebuild.
    dlg_RebuildOptionListRefs(context, kFidMainPaperSize);
    sum_ShowSettingsSummary(context);
  } else if (message == UIM_REFRESH) {
    sum_ShowSettingsSummary(context);
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

std::int32_t dlg_OutputSummaryHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const ControlRow* row, const void* extra) {
  HWND page = pg_GetCallWindow(context);
  if (message == WM_COMMAND && HIWORD(wParam) == EN_SETFOCUS) {
    // The summary hands the focus to the output button instead of searching for the next tab stop,
    // as the button is where its contents are changed.
    if (HWND button = GetDlgItem(page, IDC_MAIN_OUTPUT_DIALOG)) SetFocus(button);
  } else if (IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE)) || message == UIM_REFRESH) {
    // The builder is given the size in bytes, while the array has one character more than that.
    // With a size of 512 bytes, for example, the array has 257 characters and the last one stays
    // zero, so the text is always terminated.
    WCHAR text[kOutputSummaryBytes / sizeof(WCHAR) + 1] = {};
    if (sum_BuildOutputSummary(context, text, kOutputSummaryBytes)) SetDlgItemTextW(page, IDC_MAIN_OUTPUT_SUMMARY, text);
    std::int64_t jobType = 0;
    // A job type that cannot be read counts as one with output, so the controls are dimmed only
    // when it is known that there is none. dlg_OutputButtonHandler uses the same test, and the two
    // must agree or the summary and its button would differ.
    const bool output = !uiu_GetPageItemValue(context, kFidMainJobType, &jobType) || jobType != kJobTypeWithoutOutput;
    EnableControl(page, IDC_MAIN_OUTPUT_SUMMARY, output);
    EnableControl(page, IDC_MAIN_OUTPUT_LABEL, output);
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

std::int32_t dlg_OutputButtonHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const ControlRow* row, const void* extra) {
  if (message == WM_COMMAND) dlg_AllowNextLeave(context);
  // The default comes before the job type test, because it sets the button by the row's own state.
  // In the other order it could enable the button again for a job type without output.
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  if (IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE)) || message == UIM_REFRESH) {
    std::int64_t jobType = 0;
    const bool output = !uiu_GetPageItemValue(context, kFidMainJobType, &jobType) || jobType != kJobTypeWithoutOutput;
    EnableControl(pg_GetCallWindow(context), IDC_MAIN_OUTPUT_DIALOG, output);
  }
  return result;
}

// --- copies and paper ---------------------------------------------------------------------------

std::int32_t dlg_CopiesEditHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const ControlRow* row, const void* extra) {
  HWND page = pg_GetCallWindow(context);
  if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
    // A whole number typed that differs from the setting is a change.
    BOOL whole = FALSE;
    // whole stays FALSE for an empty box or text that is not a number, so a half-deleted entry
    // does not count as a change. With a setting of 1, typing 12 marks the page, while the page
    // filling in its own 1 does not, although both cause EN_CHANGE.
    const UINT typed = GetDlgItemInt(page, row->controlId, &whole, FALSE);
    std::int64_t current = 0;
    if (whole && uiu_GetPageItemValue(context, kFidMainCopies, &current) && static_cast<std::int64_t>(typed) != current)
      uiu_MarkPageChanged(page);
  }
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  if (IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE))) {
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    // The limit is set on activation, after the default has run, and only when a range is known
    // and its maximum is positive.
    if (itm_GetRowRange(context, row, &minimum, &maximum) && maximum > 0) {
      int digits = 0;
      // Counts the decimal digits of the maximum: 999 becomes 99, 9 and 0 in three steps, so three
      // characters may be typed. This limits only the length, and a value that is too large for
      // the range is left to the format's checks.
      for (std::int32_t v = maximum; v > 0; v /= 10) ++digits;
      SendDlgItemMessageW(page, row->controlId, EM_LIMITTEXT, static_cast<WPARAM>(digits), 0);
    }
  }
  return result;
}

// Renews a cached option list without changing how often it is held. References are released until
// the list is gone from the cache, and the same number is then acquired again, the first of which
// builds the list anew. Returns 1 when done or when the page has no cache, and 0 when a step
// fails.
int dlg_RebuildOptionListRefs(CallContext* context, std::uint16_t functionId) {
  HWND page = pg_GetCallWindow(context);
  KeyedList* cache = pg_GetOptionCache(page);
  if (!cache) return 1;
  int refs = 0;
  while (itm_GetCachedOptionList(context, functionId) != nullptr) {
    // A failed release ends the function, since the list would stay in the cache and the loop
    // would never finish.
    if (!itm_ReleaseOptionList(page, functionId)) return 0;
    ++refs;
  }
  // A list held twice is released twice and acquired twice. Fewer acquisitions would let the list
  // be dropped while a row still counts on it, and more would keep it alive for good. The pointer
  // itself is not needed here, only the reference.
  for (int i = 0; i < refs; ++i) {
    OptionList* list = nullptr;
    const int rc = itm_AcquireOptionList(page, pg_GetResourceModule(), pg_GetCallModel(context), functionId, 0,
                                         nullptr, &list);
    if (rc <= 0) return 0;
  }
  return 1;
}

// Answers 1 only if the paper size has just changed to the user-defined size and the follow-up
// message was posted. The dialog is not opened here because the refresh is still going through the
// rows, and the posted message arrives once that is over.
int dlg_PaperSizeChangeCheck(CallContext* context, std::int32_t controlId) {
  if (controlId != IDC_MAIN_PAPER_SIZE || !pg_IsIdChanged(context, kFidMainPaperSize)) return 0;
  std::int64_t size = 0;
  if (!uiu_GetPageItemValue(context, kFidMainPaperSize, &size) || size != kPaperSizeCustom) return 0;
  return PostMessageW(pg_GetCallWindow(context), UIM_ROWCOMMAND, IDC_MAIN_PAPER_SIZE, 0) ? 1 : 0;
}

namespace {

// The paper a page had before the user picked another in its paper combo
// (sheet thread only): picking the user-defined size opens its dialog, and
// cancelling that dialog takes the pick back.
struct PaperBeforePick {
  HWND page = nullptr;
  std::int64_t paper = 0;
};
// There is one slot per thread, so a newer pick overwrites an older one. The page is stored with
// the paper because this handler serves both the main page and dialog 53, and a value from one
// must not be put back in the other.
thread_local PaperBeforePick t_paperBeforePick;

void TakeBackPaperPick(CallContext* context, const ControlRow* row) {
  HWND page = pg_GetCallWindow(context);
  void* devmode = nullptr;
  void* printerData = nullptr;
  ValueRecord record;
  // The record is filled with the value now in force, the user-defined size, because the change
  // function needs the old value beside the new one. If the stored pick belongs to another page or
  // the value cannot be read, nothing is changed.
  record.functionId = kFidMainPaperSize;
  if (t_paperBeforePick.page != page || !pg_GetCallSettings(context, &devmode, &printerData) ||
      fid_GetValue(kFidMainPaperSize, devmode, printerData, &record.type, &record.size, &record.value) !=
          tarndm::kDmaOk)
    return;
  tarncore::FidValueHolder value;
  value.SetRaw(static_cast<std::uint64_t>(t_paperBeforePick.paper));
  std::uint16_t* changed = nullptr;
  // The old paper goes through the ordinary change path instead of being written directly, so that
  // settings depending on the paper are adjusted as well. Their list comes back in changed.
  if (itm_ChangeValue(context, row, &record, record.type, value.bytes, &changed) == kChangeDone) {
    // The row's value is read again before the page refreshes, so the refresh already works with
    // the paper put back.
    itm_ReadRowValue(context, row);
    itm_RefreshPage(context, changed);
  }
  // The list may have been allocated even if the change did not succeed, so it is freed outside
  // that branch.
  if (changed) GlobalFree(changed);
}

}  // namespace

std::int32_t dlg_PaperSizeComboHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const ControlRow* row, const void* extra) {
  // The order of events is: the pick is noted here, the default applies it, the refresh notices
  // the user-defined size and posts a row command, and that command opens the dialog. The value
  // must be read before the default runs, since afterwards it is already the new paper.
  if (message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE) {
    std::int64_t paper = 0;
    if (uiu_GetPageItemValue(context, kFidMainPaperSize, &paper))
      t_paperBeforePick = {pg_GetCallWindow(context), paper};
  } else if (IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE))) {
    dlg_RebuildOptionListRefs(context, kFidMainPaperSize);
  } else if (message == UIM_REFRESH) {
    dlg_PaperSizeChangeCheck(context, row->controlId);
  } else if (message == UIM_ROWCOMMAND) {
    // The page has refreshed: open the custom size dialog through its button.
    HWND page = pg_GetCallWindow(context);
    std::int32_t pageClass = 0;
    pg_GetCallPageClass(context, &pageClass);
    const ControlRow* rows = nullptr;
    std::int32_t count = 0;
    const ControlRow* button = nullptr;
    // The button's row is looked up in the page that received the message, as the handler also
    // serves dialog 53 with its own rows. A page without a custom size button answers 0 and opens
    // nothing.
    if (pg_GetPageControls(page, pageClass, &rows, &count) &&
        pg_FindRowByControlId(IDC_MAIN_CUSTOM_SIZE, rows, count, &button) && button) {
      RowHandler push = pg_GetKindDefaultHandler(kKindPushButton);
      if (!push) return 0;
      // The result is cleared first, so that a cancel seen afterwards can only come from this
      // dialog and not from an earlier one.
      pg_SetCallResult(context, 0);
      // The push button default is called directly and returns when the dialog has closed, so the
      // outcome can be read right after it. A posted click would return before the dialog had even
      // opened.
      const std::int32_t result =
          push(context, WM_COMMAND, MAKEWPARAM(IDC_MAIN_CUSTOM_SIZE, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(page, IDC_MAIN_CUSTOM_SIZE)), button, button->extra);
      std::int32_t outcome = 0;
      if (pg_GetCallResult(context, &outcome) && outcome == kNestedCancelled) {
        // If the page had paper 9 and the user picked the user-defined size and then cancelled, 9
        // is put back here. The setting has to be restored before the combo is reset, because the
        // combo then shows whatever the setting holds.
        TakeBackPaperPick(context, row);
        // The combo shows the paper taken back (a refresh of its own row
        // leaves the list as the user left it).
        if (RowHandler combo = pg_GetKindDefaultHandler(kKindCombo))
          combo(context, UIM_RESETDISPLAY, 0, 0, row, extra);
      }
      return result;
    }
    return 0;
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

std::int32_t dlg_ComboStatesHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const ControlRow* row, const void* extra) {
  // The option states are loaded before the default refresh, so that the list is redrawn with the
  // current ones. Other messages go straight to the default.
  if (message == UIM_REFRESH) ctl_LoadListOptionStates(context, row);
  return RunDefault(context, message, wParam, lParam, row, extra);
}
