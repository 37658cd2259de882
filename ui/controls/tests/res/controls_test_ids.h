// Controls of the control kit's test page.
#pragma once

#define IDD_CONTROLS_PAGE 300
#define IDC_COPIES 1001
#define IDC_NAME 1002
#define IDC_PASSWORD 1003
#define IDC_MARGIN 1004
#define IDC_PAGE_LIST 1632
#define IDC_BITMAP_PATH 1539
#define IDC_DEFAULTS 1090
#define IDC_OK 1092

// The icon-picture page.
#define IDD_ICON_PAGE 301
#define IDC_ICON_PICTURE 1201
#define IDC_ICON_PLAIN 1202
