/* The watermark tab: its controls and strings. Plain macros so that the
   resource compiler reads them too. */
#pragma once

/* The stamp rows. */
#define IDC_WMK_EDIT_BITMAP 1356
#define IDC_WMK_NEW_BITMAP 1357
#define IDC_WMK_NEW_TEXT 1358
#define IDC_WMK_EDIT_TEXT 1359
#define IDC_WMK_DELETE 1360
#define IDC_WMK_LIST 1361
#define IDC_WMK_OPTION 1362
#define IDC_WMK_LIST_LABEL 1363
#define IDC_WMK_PREVIEW 1451
#define IDC_WMK_ANNOTATIONS 1091

/* The form overlay rows. */
#define IDC_WMK_FORM_GROUP 1364
#define IDC_WMK_FORM_NONE 1365
#define IDC_WMK_FORM_CREATE 1366
#define IDC_WMK_FORM_OVERLAY 1367
#define IDC_WMK_FORM_PATH_LABEL 1538
#define IDC_WMK_FORM_PATH 1539
#define IDC_WMK_FORM_BROWSE 1540
#define IDC_WMK_FORM_NOTE 1375
#define IDC_WMK_SUBMIT_LABEL 1541
#define IDC_WMK_SUBMIT_NAME 1542
#define IDC_WMK_SUBMIT 1543

/* Strings. */
#define IDS_WMK_SUBMIT_NO_FILE 458
#define IDS_WMK_OPTION_KEY 9143
#define IDS_WMK_FORM_PATH_KEY 9145
