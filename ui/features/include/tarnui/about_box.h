// The about box (dialog 8, template 510), opened from the advanced page: the
// product texts of the model, a version line, up to three notice lines and,
// when the template has a logo picture, the model's logo with its own
// palette, the dialog resized around it.
//
// Each open about box keeps its own fonts and logo (in a record of its own
// window), so closing one box never takes anything from another.
//
// Sheet thread only.
#pragma once

#include <cstdint>
#include <string>

#include "tarnplat/windows.h"
#include "tarnui/page_tables.h"

struct DddContext;

namespace tarnui {

// Settings and texts of the about box.
inline constexpr std::uint16_t kFidAboutNoticeA = 4129;
inline constexpr std::uint16_t kFidAboutNoticeB = 5153;
inline constexpr std::uint16_t kFidAboutLink = 36877;
inline constexpr UINT kIdsAboutNoticeFirst = 493;
inline constexpr UINT kIdsAboutNoticeSecond = 491;
inline constexpr UINT kIdsAboutVersion = 490;
inline constexpr UINT kIdsAboutLanguage = 5146;
inline constexpr UINT kIdsAboutCopyright = 1815;
inline constexpr UINT kIdsAboutFootnote = 2020;
inline constexpr UINT kIdsTitleFace = 5182;
inline constexpr UINT kIdsTitlePoints = 5183;
inline constexpr UINT kIdsTextFace = 5185;
inline constexpr UINT kIdsTextPoints = 5186;
inline constexpr UINT kIdsFontCharset = 1790;
inline constexpr int kSectionLogo = 1;
inline constexpr int kSectionProductName = 31;
inline constexpr int kSectionProductNote = 32;
inline constexpr int kSectionProductTitle = 38;
// The notice holds at most this many characters (lines and line breaks).
inline constexpr std::size_t kNoticeChars = 391;
inline constexpr int kNoticeLineChars = 128;
// The fixed numbers of the version line.
inline constexpr int kVersionParts[4] = {2, 6, 23, 0};
// The window property holding the logo's palette on the logo control.
inline constexpr const char16_t* kLogoPaletteProperty = u"PROP_LOGOBMP_PALHNDL";

extern const WndInfo kAboutBoxEntry;
extern const PageTemplate kAboutBoxTemplate;

}  // namespace tarnui

INT_PTR CALLBACK abt_AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR abt_InitAboutDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                            tarnui::DispatchFrame* frame);
INT_PTR abt_PaintAboutDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                             tarnui::DispatchFrame* frame);
INT_PTR abt_DestroyAboutDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                               tarnui::DispatchFrame* frame);
INT_PTR abt_RealizeLogoPalette(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                               tarnui::DispatchFrame* frame);

// The notice lines (CR LF between them), at most kNoticeChars characters.
std::u16string abt_BuildNotice(bool firstLine, LPCWSTR second, LPCWSTR comment);
// The about text, empty when a part it needs is missing.
std::u16string abt_BuildAboutText(HWND dialog, DddContext* model);
// The model database's version as the version line shows it: major << 24 |
// minor << 16 | build, or only the build for a 2.6 database.
std::uint32_t abt_VersionNumber(std::uint16_t major, std::uint16_t minor, std::uint16_t build);
// The number of about boxes whose fonts are alive (for tests).
int abt_LiveFontSets();
