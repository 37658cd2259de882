#pragma once
// Test templates: a page to leave the tested page for, an about box without
// a logo and a page with the fax phonebook button.
#define IDD_OTHER_TEST_PAGE 9960
#define IDD_PLAIN_ABOUT_TEST 9961
#define IDD_PHONEBOOK_TEST_PAGE 9962
