/* Templates of the device pages' test program. */
#pragma once

#define IDD_ROW_OPTIONS_TEST_PAGE 32001
