// Dialogs that pages of several libraries open: their page class (the
// dialog index) and template. The main page, the paper and finishing
// dialogs and the advanced page all reach them.
#pragma once

#include <cstdint>

namespace tarnui {

inline constexpr std::int32_t kDialogSlipSheets = 10;
inline constexpr int kIddSlipSheets = 509;
inline constexpr std::int32_t kDialogLayout = 20;  // booklet, binding and folding
inline constexpr int kIddLayout = 532;
inline constexpr std::int32_t kDialogBanner = 21;
inline constexpr int kIddBanner = 534;
inline constexpr std::int32_t kDialogCustomSize = 55;  // the document's own custom size
inline constexpr int kIddCustomSize = 3790;

}  // namespace tarnui
