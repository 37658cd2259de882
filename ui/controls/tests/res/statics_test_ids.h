/* The page the static-text tests open: fixed and option texts, an option
   description, the paper summary and a place for run-time statics. */
#pragma once

#define IDD_ST_PAGE 410
#define IDC_ST_NOTE 1301
#define IDC_ST_PAPER 1302
#define IDC_ST_HINT 1303
#define IDC_ST_DUPLEX_NOTE 1304
#define IDC_ST_SUMMARY 1305
#define IDC_ST_REFERENCE 1306
#define IDC_ST_MADE 1307
#define IDC_ST_MADE_AT 1308
#define IDC_ST_OUTPUT 1309
