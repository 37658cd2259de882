/* The page the dialog framework's tests open: its template numbers and
   control IDs, shared by the resource script and the tests. Plain macros so
   that the resource compiler reads them too. */
#pragma once

#define IDD_FRAMEWORK_TEST_PAGE 9900
#define IDD_FRAMEWORK_TEST_DIALOG 9901

#define IDC_TEST_COPIES_LABEL 2101
#define IDC_TEST_COPIES 2102
#define IDC_TEST_COLLATE 2103
#define IDC_TEST_PAPER_LABEL 2104
#define IDC_TEST_PAPER 2105
#define IDC_TEST_GROUP 2106
