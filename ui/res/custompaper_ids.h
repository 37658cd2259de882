/* Controls of the custom paper dialog. Plain macros so that the resource
   compiler reads them too. */
#pragma once

#define IDD_CUSTOM_PAPER 514
#define IDC_CPAP_LIST 1286
#define IDC_CPAP_WIDTH 1010
#define IDC_CPAP_WIDTH_SPIN 1029
#define IDC_CPAP_WIDTH_RANGE 1275
#define IDC_CPAP_WIDTH_UNIT 1278
#define IDC_CPAP_LENGTH 1011
#define IDC_CPAP_LENGTH_SPIN 1030
#define IDC_CPAP_LENGTH_RANGE 1276
#define IDC_CPAP_LENGTH_UNIT 1279
#define IDC_CPAP_MM 1565
#define IDC_CPAP_INCH 1566
#define IDC_CPAP_NAME_CHECK 1014
#define IDC_CPAP_NAME_LABEL 1274
#define IDC_CPAP_NAME 1204
#define IDC_CPAP_DEFAULTS 1304
#define IDC_CPAP_OK 1306
#define IDC_CPAP_CANCEL 1305
