/* Templates, controls, bitmaps and strings of the advanced page, the banner,
   slip-sheet, layout and annotation dialogs, the about box and the guide
   pages. Plain macros, read by the resource compiler too. */
#pragma once

/* Templates (the advanced page's number is IDD_ADVANCED_PAGE). */
#define IDD_ABOUT_BOX 510
#define IDD_SLIP_SHEETS 509
#define IDD_LAYOUT_DIALOG 532
#define IDD_BANNER_DIALOG 534
#define IDD_ANNOTATIONS 536
#define IDD_GUIDE_FIRST 3942
#define IDD_GUIDE_SECOND 3943
#define IDD_GUIDE_THIRD 3970

/* The advanced page. */
#define IDC_ADV_SPOOL 3290 /* skips the pages nothing was drawn on */
#define IDC_ADV_ASYNC 1044 /* saves toner */
#define IDC_ADV_LANGUAGE_LABEL 3291
#define IDC_ADV_LANGUAGE 3295
#define IDC_ADV_NOTE_ON 3292
#define IDC_ADV_NOTE_LABEL 3293
#define IDC_ADV_NOTE 3294
#define IDC_ADV_OUTPUT_LABEL 3296
#define IDC_ADV_OUTPUT 3297
#define IDC_ADV_LIST_LABEL 3299
#define IDC_ADV_LIST 3300
#define IDC_ADV_VALUE 3303
#define IDC_ADV_VALUE_LABEL 3304
#define IDC_ADV_DESCRIPTION 3310
#define IDC_ADV_SCALE_LABEL 3305
#define IDC_ADV_SCALE 1010
#define IDC_ADV_SCALE_SPIN 1760
#define IDC_ADV_SCALE_RANGE 1185
#define IDC_ADV_MONITOR_NOTE 3302
#define IDC_ADV_VALUE_NOTE 3309
#define IDC_ADV_FONTS 3311
#define IDC_ADV_ABOUT 3312

/* The banner dialog. */
#define IDC_BAN_BANNER_LABEL 1557
#define IDC_BAN_BANNER 1558
#define IDC_BAN_KIND_LABEL 1559
#define IDC_BAN_KIND 1560
#define IDC_BAN_SOURCE_LABEL 1561
#define IDC_BAN_SOURCE 1562
#define IDC_BAN_PREVIEW 1556
#define IDC_BAN_NOTE 1572
#define IDC_BAN_NOTE_ICON 1573
/* The note's icon, which its static names. */
#define IDI_BAN_NOTE 1573
#define IDC_SUMMARY_TEXT 3838

/* The slip-sheet dialog. */
#define IDC_SLIP_ON 1211
#define IDC_SLIP_KIND_LABEL 1214
#define IDC_SLIP_KIND 1213
#define IDC_SLIP_SOURCE_LABEL 1209
#define IDC_SLIP_SOURCE 1210
#define IDC_SLIP_PREVIEW 1212
#define IDC_SLIP_TRAY_LABEL 2710
#define IDC_SLIP_TRAY 2711
#define IDC_SLIP_LABEL 1619

/* The layout dialog. */
#define IDC_LAY_ON 1531
#define IDC_LAY_PAPER_LABEL 1528
#define IDC_LAY_PAPER 1529
#define IDC_LAY_ORIENT_LABEL 1175
#define IDC_LAY_ORIENT 1007
#define IDC_LAY_COVER_LABEL 1176
#define IDC_LAY_COVER 1530
#define IDC_LAY_BINDING_LABEL 1177
#define IDC_LAY_BINDING 1009
#define IDC_LAY_PICTURE 1524
#define IDC_LAY_PREVIEW 1527
#define IDC_LAY_PREVIEW_STATIC 3620
#define IDC_LAY_FOLD_LABEL 1778
#define IDC_LAY_FOLD 1779
#define IDC_LAY_SHEETS_LABEL 1178
#define IDC_LAY_SHEETS 1532
#define IDC_LAY_RADIO_A 1780
#define IDC_LAY_RADIO_B 1782
#define IDC_LAY_RADIO_C 1781
#define IDC_LAY_CHECK 1533

/* The annotation dialog. */
#define IDC_ANN_LIST_LABEL 1396
#define IDC_ANN_LIST 1578
#define IDC_ANN_PAGE 1579
#define IDC_ANN_CHECK 1369
#define IDC_ANN_POS_1 1603
#define IDC_ANN_POS_2 1604
#define IDC_ANN_POS_3 1605
#define IDC_ANN_POS_4 1606
#define IDC_ANN_POS_5 1607
#define IDC_ANN_POS_6 1608
#define IDC_ANN_FRAME_1 1609
#define IDC_ANN_FRAME_2 1610
#define IDC_ANN_FRAME_3 1611
#define IDC_ANN_FRAME_4 1612
#define IDC_ANN_FRAME_5 1613
#define IDC_ANN_COLOUR_LABEL 1586
#define IDC_ANN_COLOUR 1587
#define IDC_ANN_FONT_LABEL 1580
#define IDC_ANN_FONT 1581
#define IDC_ANN_SIZE_LABEL 1582
#define IDC_ANN_SIZE 1583
#define IDC_ANN_BOLD 1584
#define IDC_ANN_ITALIC 1585
#define IDC_ANN_DEFAULTS 1614

/* The about box. */
#define IDC_ABOUT_LOGO 1221
#define IDC_ABOUT_LOGO_PLACE 3280
#define IDC_ABOUT_TITLE_LOGO 1219
#define IDC_ABOUT_TITLE 1215
#define IDC_ABOUT_TEXT_LOGO 1220
#define IDC_ABOUT_TEXT 1213
#define IDC_ABOUT_NOTICE 1761
#define IDC_ABOUT_LINK 1353
#define IDC_ABOUT_PICTURE 1217

/* The guide pages: step pictures, step labels, texts and controls. */
#define IDC_G1_STEP_1 4913
#define IDC_G1_STEP_2 4914
#define IDC_G1_STEP_3 4915
#define IDC_G1_LABEL_1 4910
#define IDC_G1_LABEL_2 4911
#define IDC_G1_LABEL_3 4912
#define IDC_G1_TEXT_1 4916
#define IDC_G1_TEXT_2 4925
#define IDC_G1_PICTURE 4917
#define IDC_G1_RADIO_1 4919
#define IDC_G1_RADIO_2 4920
#define IDC_G1_RADIO_3 4921
#define IDC_G1_RADIO_4 4922
#define IDC_G1_RADIO_5 4923
#define IDC_G1_RADIO_6 4924
#define IDC_G2_STEP_1 4943
#define IDC_G2_STEP_2 4944
#define IDC_G2_STEP_3 4945
#define IDC_G2_LABEL_1 4940
#define IDC_G2_LABEL_2 4941
#define IDC_G2_LABEL_3 4942
#define IDC_G2_TEXT_1 4946
#define IDC_G2_TEXT_2 4952
#define IDC_G2_PICTURE 4947
#define IDC_G2_LIST_1_LABEL 4948
#define IDC_G2_LIST_1 4949
#define IDC_G2_LIST_2_LABEL 4950
#define IDC_G2_LIST_2 4951
#define IDC_G3_STEP_1 4973
#define IDC_G3_STEP_2 4974
#define IDC_G3_STEP_3 4975
#define IDC_G3_LABEL_1 4970
#define IDC_G3_LABEL_2 4971
#define IDC_G3_LABEL_3 4972
#define IDC_G3_TEXT_1 4976
#define IDC_G3_NOTE 4978
#define IDC_G3_TEXT_2 4983
#define IDC_G3_PICTURE 4977
#define IDC_G3_LIST_LABEL 4979
#define IDC_G3_LIST 4980
#define IDC_G3_STATUS 4981
#define IDC_G3_NOTIFY 4982

/* The fax page. */
#define IDC_FAX_SEND_GROUP 6000
#define IDC_FAX_SEND_1 6001
#define IDC_FAX_SEND_2 6002
#define IDC_FAX_SEND_3 6003
#define IDC_FAX_SEND_4 6004
#define IDC_FAX_RES_GROUP 6005
#define IDC_FAX_RES_1 6006
#define IDC_FAX_RES_2 6007
#define IDC_FAX_RES_3 6008
#define IDC_FAX_COVER 6009
#define IDC_FAX_PHONEBOOK 6010

/* Bitmaps: the guide's step marks and the illustrations of the first choice. */
#define IDB_GUIDE_STEP_CURRENT 5654
#define IDB_GUIDE_STEP_LATER 5655
#define IDB_GUIDE_STEP_DONE 5656
#define IDB_GUIDE_CHOICE_0 5657
#define IDB_GUIDE_CHOICE_1 5659
#define IDB_GUIDE_CHOICE_2 5660
