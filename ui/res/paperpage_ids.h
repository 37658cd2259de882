/* Control IDs of the paper page and of the edge shift page of the
   paper-options sheet. Plain macros so that the resource compiler reads
   them too. */
#pragma once

/* The paper page (template 566). */
#define IDC_PAPER_PREVIEW 1186
#define IDC_PAPER_ORIENTATION 1355
#define IDC_PAPER_ORIENTATION_LABEL 1178
#define IDC_PAPER_LAYOUT 1351
#define IDC_PAPER_LAYOUT_LABEL 1350
#define IDC_PAPER_ORDER 1107
#define IDC_PAPER_ORDER_LABEL 1176
#define IDC_PAPER_BORDER 3834
#define IDC_PAPER_DIALOG 1352
#define IDC_PAPER_OUTPUT 1008
#define IDC_PAPER_OUTPUT_LABEL 1175
#define IDC_PAPER_MANUAL_ZOOM 1184
#define IDC_PAPER_ZOOM 1010
#define IDC_PAPER_ZOOM_LABEL 1177
#define IDC_PAPER_ZOOM_UNIT 1185
#define IDC_PAPER_OPTIONS 1354
#define IDC_PAPER_DEFAULTS 1090

/* The edge shift page (template 2590). */
#define IDC_SHIFT_EDGE 1006
#define IDC_SHIFT_EDGE_LABEL 1200
#define IDC_SHIFT_BOTH 1201
#define IDC_SHIFT_FIRST 1204
#define IDC_SHIFT_SECOND 1010
#define IDC_SHIFT_FIRST_SPIN 1029
#define IDC_SHIFT_SECOND_SPIN 1206
#define IDC_SHIFT_FIRST_UNIT 1208
#define IDC_SHIFT_SECOND_UNIT 1209
#define IDC_SHIFT_PREVIEW 1199
#define IDC_SHIFT_PICTURE 1205
#define IDC_SHIFT_FIRST_RANGE 1202
#define IDC_SHIFT_SECOND_RANGE 1203
#define IDC_SHIFT_UNIT_GROUP 1756
#define IDC_SHIFT_UNIT_MM 1757
#define IDC_SHIFT_UNIT_INCH 1758

/* Pages of the paper-options sheet whose rows come with their own pages. */
#define IDD_PAPER_DIALOG 529
#define IDD_EDGE_SHIFT 2590
#define IDD_PAPER_OPTIONS_SECOND 2770
#define IDD_MARGINS 2440
