// Control and template numbers of the window model's test dialogs.
#pragma once


#define IDD_SAMPLE 100
#define IDD_PAGE 101
#define IDD_DRAWN 102
#define IDD_ICONS 103

#define IDC_LABEL 1000
#define IDC_EDIT 1001
#define IDC_SPIN 1002
#define IDC_CHECK 1003
#define IDC_RADIO1 1004
#define IDC_RADIO2 1005
#define IDC_COMBO 1006
#define IDC_LIST 1007
#define IDC_SLIDER 1008
#define IDC_PASSWORD 1009
#define IDC_TREE 1010
#define IDC_ICON_NAMED 1011
#define IDC_ICON_STORED_SIZE 1012
#define IDC_ICON_CENTRED 1013

// The icon the icon statics name: a 16 x 16 4-bit image (all green) and
// a 32 x 32 32-bit one (red left half, blue right half, its top eight rows
// transparent).
#define IDI_TEST_ICON 1
