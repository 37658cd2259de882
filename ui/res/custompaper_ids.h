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
/* Why the sizes cannot be changed, for a user who may not change them. */
#define IDC_CPAP_READ_ONLY 1287

/* The document's own custom size (dialog 55). */
#define IDD_CUSTOM_SIZE 3790
#define IDC_CSIZE_WIDTH 3791
#define IDC_CSIZE_LENGTH 3792
#define IDC_CSIZE_WIDTH_SPIN 3793
#define IDC_CSIZE_LENGTH_SPIN 3794
#define IDC_CSIZE_WIDTH_RANGE 3795
#define IDC_CSIZE_LENGTH_RANGE 3796
#define IDC_CSIZE_WIDTH_UNIT 3797
#define IDC_CSIZE_LENGTH_UNIT 3798
#define IDC_CSIZE_UNIT_GROUP 3803
#define IDC_CSIZE_MM 3804
#define IDC_CSIZE_INCH 3805
/* The access keys of its width and length (letters of their labels). */
#define IDS_CSIZE_WIDTH_KEY 9256
#define IDS_CSIZE_LENGTH_KEY 9259
