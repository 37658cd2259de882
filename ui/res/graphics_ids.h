/* Control IDs of the graphics page (both variants), the colour adjustment
   sheet's adjustment and toner balance pages, and the two font dialogs.
   Plain macros so that the resource compiler reads them too. */
#pragma once

/* Templates. */
#define IDD_COLOR_ADJUST 506
#define IDD_TONER_BALANCE 512
#define IDD_ICC_PROFILES 507 /* the third page of the colour adjustment sheet (layout_ids.h: IDD_COLOUR_PROFILES) */
#define IDD_FONT_SETTINGS 567
#define IDD_FONT_SUBSTITUTION 513

/* The pictures beside the adjustment groups 1, 2 and 3. */
#define IDB_ADJUST_BRIGHTNESS 5138
#define IDB_ADJUST_SATURATION 5139
#define IDB_ADJUST_CONTRAST 5140

/* The caption of the colour adjustment sheet. */
#define IDS_COLOR_ADJUST_TITLE 9780

/* The graphics page (colour models). */
#define IDC_GFX_COLOR_MODE 1079
#define IDC_GFX_COLOR_MODE_LABEL 1075
#define IDC_GFX_COLOR_MODE_PICTURE 2232
#define IDC_GFX_QUALITY 1080
#define IDC_GFX_QUALITY_LABEL 1077
#define IDC_GFX_QUALITY_PICTURE 2233
#define IDC_GFX_TONE_KIND 1093
#define IDC_GFX_TONE_KIND_LABEL 1082
#define IDC_GFX_TONE_KIND_PICTURE 2234
#define IDC_GFX_TONE 1224
#define IDC_GFX_TONE_LABEL 1084
#define IDC_GFX_TONE_PICTURE 2235
#define IDC_GFX_AUTO_COLOR 1353
#define IDC_GFX_ENGINE 1225
#define IDC_GFX_ENGINE_LABEL 1170
#define IDC_GFX_ENGINE_PICTURE 2236
#define IDC_GFX_ADJUST_BUTTON 1087
#define IDC_GFX_BALANCE_BUTTON 1091
#define IDC_GFX_PROFILES_BUTTON 1088
#define IDC_GFX_DEFAULTS 1090

/* The adjustment rows (the adjustment page and the monochrome graphics page). */
#define IDC_ADJ_ONE_VALUE 1311
#define IDC_ADJ_PER_OBJECT 1317
#define IDC_ADJ_OBJECT 1098
#define IDC_ADJ_OBJECT_LABEL 3530
#define IDC_ADJ_OBJECT_LABEL_MONO 3560
#define IDC_ADJ_EDIT1 1094
#define IDC_ADJ_EDIT2 1099
#define IDC_ADJ_EDIT3 1103
#define IDC_ADJ_LABEL1 1173
#define IDC_ADJ_LABEL2 1106
#define IDC_ADJ_LABEL3 1107
#define IDC_ADJ_SPIN1 3531
#define IDC_ADJ_SPIN2 3533
#define IDC_ADJ_SPIN3 3532
#define IDC_ADJ_SPIN1_MONO 3563
#define IDC_ADJ_SPIN3_MONO 3562
#define IDC_ADJ_TRACK1 1097
#define IDC_ADJ_TRACK2 1101
#define IDC_ADJ_TRACK3 1104
#define IDC_ADJ_LOW1 1146
#define IDC_ADJ_HIGH1 1147
#define IDC_ADJ_LOW2 1148
#define IDC_ADJ_HIGH2 1149
#define IDC_ADJ_LOW3 1150
#define IDC_ADJ_HIGH3 1151
#define IDC_ADJ_PICTURE1 1100
#define IDC_ADJ_PICTURE2 1102
#define IDC_ADJ_PICTURE3 1110
#define IDC_ADJ_SAMPLE 1282
#define IDC_ADJ_GROUP_MONO 3561

/* The toner balance page. */
#define IDC_BAL_ON 1227
#define IDC_BAL_TONER 1228
#define IDC_BAL_TONER_LABEL 2606
#define IDC_BAL_EDIT0 2600
#define IDC_BAL_EDIT1 2601
#define IDC_BAL_EDIT2 2602
#define IDC_BAL_SPIN0 2603
#define IDC_BAL_SPIN1 2604
#define IDC_BAL_SPIN2 2605
#define IDC_BAL_SWATCH 2607
#define IDC_BAL_RANGE0 1260
#define IDC_BAL_RANGE1 1261
#define IDC_BAL_RANGE2 1262
/* Swatch cells: level k+1 of range r is cell IDC_BAL_CELL_LAST0 + 7r - k. */
#define IDC_BAL_CELL_FIRST 1236
#define IDC_BAL_CELL_LAST0 1242
#define IDC_BAL_CELL_LAST 1256

/* The font settings dialog. */
#define IDC_FNT_SUBST_GROUP 1035
#define IDC_FNT_SUBST_ON 1036
#define IDC_FNT_SUBST_OFF 1037
#define IDC_FNT_TYPE 3140
#define IDC_FNT_DEFAULT 871
#define IDC_FNT_DEFAULT_LABEL 870
#define IDC_FNT_SIZE 1390
#define IDC_FNT_SIZE_LABEL 872
#define IDC_FNT_NOTE 1315
#define IDC_FNT_SUBST_FRAME 1068
#define IDC_FNT_OPTIONS_FRAME 1314
#define IDC_FNT_DEFAULT_FRAME 869
#define IDC_FNT_EXTRA1 1069
#define IDC_FNT_EXTRA2 1071
#define IDC_FNT_EXTRA3 1073

/* The font substitution dialog. */
#define IDC_FSUB_LIST 1223
#define IDC_FSUB_COMBO 1268
#define IDC_FSUB_OK 1307
#define IDC_FSUB_CANCEL 1308
#define IDC_FSUB_DEFAULTS 1309
#define IDC_FSUB_LIST_LABEL 1267
#define IDC_FSUB_COMBO_LABEL 1303
#define IDC_FSUB_FACE_HEAD 1318
#define IDC_FSUB_FONT_HEAD 1319
#define IDC_FSUB_LOCKED 1320 /* shown when the table cannot be changed */

/* Messages of the font substitution dialog. */
#define IDS_FONT_TABLE_LOCKED 9781     /* this user cannot change the table */
#define IDS_FONT_TABLE_NOT_STORED 9782 /* the table could not be stored */
