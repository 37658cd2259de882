// Control IDs of the item store's test page.
#pragma once
#define IDD_ITEMS_PAGE 700
#define IDD_ITEMS_SHEET_PAGE 701
#define IDC_GUTTER 1001
#define IDC_DUPLEX 1002
#define IDC_PAPER 1003
#define IDC_ORIENTATION 1004
#define IDC_STAPLE 1005
#define IDC_ELSEWHERE 1010
