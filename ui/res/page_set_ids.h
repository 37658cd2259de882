/* The tabs of the document and device sheets: the page class of each tab
   and the template number of each tab and of its variants. Plain macros so
   that the resource compiler reads them too. */
#pragma once

/* Page classes of the tabs (a page class names a page in every table). */
#define PGC_MAIN 1
#define PGC_PAPER 2
#define PGC_GRAPHICS 3
#define PGC_DEVICE_SETTINGS 5
#define PGC_DEVICE_OPTIONS 6
#define PGC_ADVANCED 13
#define PGC_WATERMARK 17
#define PGC_DEVICE_SETTINGS_ACCOUNTS 46 /* the device settings with an account dialog */
#define PGC_FAX 52

/* Templates of the tabs. */
#define IDD_MAIN_PAGE 518
#define IDD_MAIN_PAGE_OUTPUT 3856   /* finisher mode 2: an output summary instead of the finishing rows */
#define IDD_MAIN_PAGE_EXTENDED 580  /* finisher mode 3 */
#define IDD_PAPER_PAGE 566
#define IDD_GRAPHICS_PAGE 2231
#define IDD_GRAPHICS_PAGE_MONO 2561  /* models of colour kind 2: the adjustments inline */
#define IDD_WATERMARK_PAGE 538
#define IDD_ADVANCED_PAGE 504
#define IDD_DEVICE_SETTINGS_PAGE 501
#define IDD_DEVICE_SETTINGS_ACCOUNTS 3580
#define IDD_DEVICE_OPTIONS_PAGE 503
#define IDD_FAX_PAGE 517
#define IDD_FAX_PAGE_COMPACT 6011  /* models without the fax resolution choice */
