// Controls of the list and combo box test page.
#pragma once

#define IDD_LIST_PAGE 310
#define IDC_MEDIA 1101
#define IDC_QUALITY 1102
#define IDC_OTHER 1103
#define IDC_ITEMS 1104
#define IDC_PAPER 1105
#define IDC_LIST_OK 1092
