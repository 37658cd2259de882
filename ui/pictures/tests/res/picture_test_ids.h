/* The picture tests' page: template and control IDs. */
#pragma once

#define IDD_PIC_TEST_PAGE 9950
#define IDC_PIC_TEST_STAPLE 1018
#define IDC_PIC_TEST_STAPLE_PICTURE 3850
#define IDC_PIC_TEST_PLAIN_PICTURE 3901
#define IDC_PIC_TEST_HIDDEN_PICTURE 3902
#define IDC_PIC_TEST_OPTIONS 1187
