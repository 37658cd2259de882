/* Templates, controls and strings of the stamp editor dialogs and of the
   stamp preview. Plain macros so that the resource compiler reads them too. */
#pragma once

/* Templates: the text stamp dialogs (new and edit) and the picture stamp
   dialogs (new and edit). */
#define IDD_TEXT_STAMP 525
#define IDD_BITMAP_STAMP 526

/* Paper pictures the previews draw the stamp on (2 units of frame around
   the paper on each side). */
#define IDB_STAMP_PAPER_LANDSCAPE 529
#define IDB_STAMP_PAPER_PORTRAIT 530

/* Text stamp dialogs. */
#define IDC_STAMP_NAME 1369
#define IDC_STAMP_NAME_LABEL 1370
#define IDC_STAMP_TEXT 1388
#define IDC_STAMP_TEXT_LABEL 1389
#define IDC_STAMP_FACE 1371
#define IDC_STAMP_FACE_LABEL 1393
#define IDC_STAMP_SIZE 1390
#define IDC_STAMP_SIZE_LABEL 1394
#define IDC_STAMP_BOLD 1435
#define IDC_STAMP_ITALIC 1436
#define IDC_STAMP_REPEAT 1405
#define IDC_STAMP_LIGHT 1368
#define IDC_STAMP_COLOUR 1372
#define IDC_STAMP_COLOUR_LABEL 1447
#define IDC_STAMP_CUSTOM_COLOUR 1424
#define IDC_STAMP_FRAME_NONE 1398
#define IDC_STAMP_FRAME_RECTANGLE 1373
#define IDC_STAMP_FRAME_CIRCLE 1392
#define IDC_STAMP_FRAME_GROUP 1426
#define IDC_STAMP_ANGLE_BAR 1383
#define IDC_STAMP_ANGLE_SPIN 1399
#define IDC_STAMP_ANGLE 1397
#define IDC_STAMP_ANGLE_LABEL 1395
#define IDC_STAMP_POSITION_GROUP 1374
#define IDC_STAMP_POSITION_FIRST 1437 /* nine radios 1437-1445, row by row from the top left */
#define IDC_STAMP_POSITION_LAST 1445
#define IDC_STAMP_TEXT_OK 1408
#define IDC_STAMP_TEXT_DEFAULTS 1406
#define IDC_STAMP_TEXT_PREVIEW 1453

/* Picture stamp dialogs. */
#define IDC_BITMAP_PREVIEW 1470
#define IDC_BITMAP_NAME_LABEL 1471
#define IDC_BITMAP_NAME 1472
#define IDC_BITMAP_PATH_LABEL 1473
#define IDC_BITMAP_PATH 1474
#define IDC_BITMAP_BROWSE 1475
#define IDC_BITMAP_SCALE_LABEL 1477
#define IDC_BITMAP_SCALE_BAR 1478
#define IDC_BITMAP_SCALE 1484
#define IDC_BITMAP_SCALE_SPIN 1485
#define IDC_BITMAP_OK 1486
#define IDC_BITMAP_DEFAULTS 1487

/* The watermark page's preview. */
#define IDC_WATERMARK_PREVIEW 1451

/* Strings. */
#define IDS_STAMP_CAPTION 265
#define IDS_NEW_TEXT_STAMP_TITLE 423
#define IDS_STAMP_LIST_FULL 427
#define IDS_STAMP_REPLACE 428
#define IDS_NEW_BITMAP_STAMP_NAME 1791
#define IDS_BITMAP_FILTER 2005
#define IDS_STAMP_NAME_KEY 9032
#define IDS_STAMP_TEXT_KEY 9033
#define IDS_STAMP_REPEAT_KEY 9035
#define IDS_STAMP_LIGHT_KEY 9036
#define IDS_STAMP_COLOUR_KEY 9037
#define IDS_STAMP_SIZE_KEY 9202
#define IDS_STAMP_NAME_OF_TEXT 9360
#define IDS_STAMP_NAME_OF_BITMAP 9361
#define IDS_STAMP_NO_BITMAP 9362
#define IDS_BITMAP_CANNOT_OPEN 9364
#define IDS_BITMAP_CAPTION 9365
#define IDS_NEW_BITMAP_STAMP_TITLE 9376
/* The store cannot be opened or written: the stamp is not kept (%1s: its
   name); the plain error box's text and caption. */
#define IDS_STAMP_STORE_FAILED 9390
#define IDS_STAMP_ERROR_TEXT 9391
#define IDS_STAMP_ERROR_CAPTION 9392
/* A stamp without a name (or blanks only): the store cannot keep it. */
#define IDS_STAMP_NAME_EMPTY 9393
/* A text stamp without a text (or blanks only): it would print nothing. */
#define IDS_STAMP_TEXT_EMPTY 9394
/* The colour choice's names, codes 1-8 (9410-9417; 8: the custom colour). */
#define IDS_STAMP_COLOUR_FIRST 9410
