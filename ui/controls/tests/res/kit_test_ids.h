/* The page the assembled control kit's tests open: one control of each
   choice and position kind, bound through the real item store. */
#pragma once

#define IDD_KIT_PAGE 400
#define IDC_KIT_GUTTER 1101
#define IDC_KIT_GUTTER_SPIN 1102
#define IDC_KIT_RESOLUTION 1103
#define IDC_KIT_STAPLE_OFF 1104
#define IDC_KIT_STAPLE_TOP 1105
#define IDC_KIT_STAPLE_STATE 1107
#define IDC_KIT_GUTTER_TRACK 1108
#define IDC_KIT_GUTTER_SCROLL 1109
#define IDC_KIT_ELSEWHERE 1110
#define IDC_KIT_RESOLUTION_LIST 1111
#define IDC_KIT_RESOLUTION_KEYS 1112

#define IDD_KIT_BARS 401
#define IDC_KIT_BAR 1201
#define IDC_KIT_SLIDER 1202
