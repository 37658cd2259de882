/* The numbers of the preview pictures shared by the resource script
   (pictures.rc) and the code: the bitmaps and icons the pictures show, the
   picture controls with a fixed meaning and the templates of the two
   dialogs with feature pictures. Plain macros so that the resource
   compiler reads them too. */
#pragma once

/* Bitmaps of the framework itself. */
#define IDB_PIC_COLOUR_SAMPLE 373 /* 8 bits, drawn through its own palette */
#define IDB_PIC_PATTERN 374       /* the pattern background */

/* The settings icon panel's cell icons, in cell order: the orientation,
   the collation, the extra sheets, the overlay, the finishing and the page
   layout. */
#define IDI_PANEL_ORIENTATION 7000
#define IDI_PANEL_COLLATE 7001
#define IDI_PANEL_SHEETS 7002
#define IDI_PANEL_OVERLAY 7003
#define IDI_PANEL_FINISHING 7004
#define IDI_PANEL_LAYOUT 7005

/* Page layout pictures (the tables of layout_tables.cpp): each layer and
   the first of each family. */
#define IDB_LAYOUT_SHEET_P 5700
#define IDB_LAYOUT_SHEET_L 5701
#define IDB_LAYOUT_PAGES_0 5702
#define IDB_LAYOUT_PAGES_1 5703
#define IDB_LAYOUT_PAGES_2 5704
#define IDB_LAYOUT_PAGES_3 5705
#define IDB_LAYOUT_COVER 5706
#define IDB_LAYOUT_SIDE_1 5707
#define IDB_LAYOUT_SIDE_2 5708
#define IDB_LAYOUT_SIDE_3 5709
#define IDB_LAYOUT_COPIES_MARK 5710
#define IDB_LAYOUT_COVER_DUPLEX 5711
#define IDB_LAYOUT_FOLD_1 5712
#define IDB_LAYOUT_FOLD_2 5713
#define IDB_LAYOUT_EDGE_1 5714
#define IDB_LAYOUT_EDGE_2 5715
#define IDB_LAYOUT_EDGE_3 5716
#define IDB_LAYOUT_SHEET IDB_LAYOUT_SHEET_P      /* +0 portrait, +1 landscape */
#define IDB_LAYOUT_PAGES IDB_LAYOUT_PAGES_0      /* +0..+3 by the side number */
#define IDB_LAYOUT_SIDE_MARK IDB_LAYOUT_SIDE_1   /* +0..+2 */
#define IDB_LAYOUT_FOLD IDB_LAYOUT_FOLD_1        /* +0, +1 */
#define IDB_LAYOUT_EDGE_MARK IDB_LAYOUT_EDGE_1   /* +0..+2 */

/* Dialogs of the main page with feature pictures. */
#define IDD_PIC_DIALOG53 3731
#define IDD_PIC_DIALOG54 3771

/* Controls of dialog 53. */
#define IDC_PIC53_PAPER 1006
#define IDC_PIC53_TRAY 1016
#define IDC_PIC53_SOURCE_DIALOG 2832
#define IDC_PIC53_TRAY_DIALOG 1008
#define IDC_PIC53_LEVEL 1004
#define IDC_PIC53_MORE 1001 /* opens the slip sheets */
#define IDC_PIC53_EXTRA 1816 /* opens the user-defined size */
#define IDC_PIC53_PAPER_LABEL 1174
#define IDC_PIC53_TRAY_LABEL 1182

/* Controls of dialog 54. */
#define IDC_PIC54_STAPLE 1018
#define IDC_PIC54_STAPLE_PICTURE 3850
#define IDC_PIC54_COLLATE 1031
#define IDC_PIC54_PUNCH 1019
#define IDC_PIC54_PUNCH_PICTURE 3851
#define IDC_PIC54_EDGE_A 1763
#define IDC_PIC54_EDGE_C 1769
#define IDC_PIC54_EDGE_B 1764
#define IDC_PIC54_BACK 1003
#define IDC_PIC54_FOLD 1020
#define IDC_PIC54_FOLD_PICTURE 3772
#define IDC_PIC54_OFFSET_ON 1765
#define IDC_PIC54_OFFSET_OFF 1766
#define IDC_PIC54_SORT_ON 1767
#define IDC_PIC54_SORT_OFF 1768
#define IDC_PIC54_STAPLE_LABEL 2830
#define IDC_PIC54_PUNCH_LABEL 2831
#define IDC_PIC54_FOLD_LABEL 1189
