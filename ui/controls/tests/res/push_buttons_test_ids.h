/* The page the push-button tests open: one button of each action that
   needs a target, a restore-defaults button and a value for the paper. */
#pragma once

#define IDD_PB_PAGE 420
#define IDC_PB_PAPER 1301
#define IDC_PB_CHOOSE 1302
#define IDC_PB_DIALOG 1303
#define IDC_PB_SHEET 1304
#define IDC_PB_MANUAL 1305
#define IDC_PB_SAVE 1306
#define IDC_PB_MODEL_DOC 1307
#define IDC_PB_GUIDE 1308
#define IDC_PB_GUTTER_DIALOG 1309
#define IDC_PB_CHECKED_DIALOG 1310
