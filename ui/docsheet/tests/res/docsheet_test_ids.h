/*
 * A lone dialog template id, shared with the summary test page.
 */
#pragma once
#define IDD_SUMMARY_TEST_PAGE 9950
