// The settings summaries of the document sheet's first page: a few lines
// naming the paper, its source and the special pages (control 3854), and the
// output summary naming collation, finishing, scaled paper and page layout
// (control 3858). Every word comes from the settings' current option texts,
// their names and resource strings.
#pragma once

#include <cstdint>

#include "tarnplat/windows.h"

namespace tarnui {
struct CallContext;

// Controls of the first page that show the summaries.
inline constexpr int kIdcSettingsSummary = 3854;
inline constexpr int kIdcOutputSummary = 3858;
inline constexpr int kIdcOutputSummaryLabel = 3857;
// The page hands the output summary a buffer of this many bytes.
inline constexpr int kOutputSummaryBytes = 510;

// Sections of the settings summary: 1 the document's paper and source, 2-4
// the three special pages, 5 the banner page.
inline constexpr int kSummaryMain = 1;
inline constexpr int kSummaryBanner = 5;
}  // namespace tarnui

// Builds the settings summary and sets it as the text of control 3854 of the
// context's page; 0 when a part fails (the control keeps its text).
int sum_ShowSettingsSummary(tarnui::CallContext* context);
// One section's line (with its headline when asked) into a new text freed
// with GlobalFree; 0 on failure.
int sum_BuildSettingsSummary(int section, tarnui::CallContext* context, void* devmode, void* printerData,
                             WCHAR** out, int withHeadline);
// The output summary appended to `text` (zero-terminated, `bytes` bytes in
// all); 0 when a setting cannot be read, a text cannot be made or a piece
// does not fit. A piece is appended only when the bytes it needs are fewer
// than the bytes left.
int sum_BuildOutputSummary(tarnui::CallContext* context, WCHAR* text, int bytes);
