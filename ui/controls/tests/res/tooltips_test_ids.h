// Controls of the tooltip tests' page.
#pragma once

#define IDD_TIPS_PAGE 600
#define IDC_TIPS_ILLUSTRATION 1187
#define IDC_TIPS_PANEL 3300
#define IDC_TIPS_SOURCES 1016
#define IDC_TIPS_SOURCE_LIST 1210
