// Built-in forms: entry n - 1 is paper size n (DMPAPER_LETTER = 1 ...
// DMPAPER_PENV_10_ROTATED = 118), so a form's 1-based position in the
// spooler's list is its paper size number. Sizes in thousandths of a
// millimetre; the two reserved paper numbers keep their places with
// placeholder forms.
#pragma once

namespace tarn::spool {

// One row of the fixed table. BuildFormList in forms.cpp turns each row into a Form flagged
// FORM_BUILTIN whose imageable area is the whole sheet, so a row carries no margins: A4 becomes
// the area {0, 0, 210000, 297000}.
struct BuiltinForm {
  // Looked up without regard to case, and the first form of a name wins, so names must differ by
  // more than case or the later row can't be found by name. A name listed here is also closed to
  // users: AddFormW answers ERROR_FILE_EXISTS for it, SetFormW and DeleteFormW
  // ERROR_INVALID_PARAMETER. A user form already stored under a name that is added here would
  // still be enumerated but no longer found by name.
  const char16_t* name;
  // Width. An inch is 25400 units, so Letter's 8.5 inches give 8.5 * 25400 = 215900.
  int cx;
  // Height, which may be smaller than the width. Nothing works out an orientation: a rotated form
  // is a row of its own with the two sizes swapped, as A4 (210000, 297000) and A4 Rotated (297000,
  // 210000).
  int cy;
};

// The order is part of the contract: EnumFormsW answers the rows as they stand here, so A4, paper
// size 9, is kBuiltinForms[8] and the ninth record. Inserting, removing or moving a row renumbers
// the ones after it. The numbers at the line ends are only comments and don't set the position.
// Several rows share a size (Letter, Letter Small and Note), so a size alone doesn't identify a
// form.
inline constexpr BuiltinForm kBuiltinForms[] = {
    {u"Letter", 215900, 279400},  // 1
    {u"Letter Small", 215900, 279400},  // 2
    {u"Tabloid", 279400, 431800},  // 3
    {u"Ledger", 431800, 279400},  // 4
    {u"Legal", 215900, 355600},  // 5
    {u"Statement", 139700, 215900},  // 6
    {u"Executive", 184150, 266700},  // 7
    {u"A3", 297000, 420000},  // 8
    {u"A4", 210000, 297000},  // 9
    {u"A4 Small", 210000, 297000},  // 10
    {u"A5", 148000, 210000},  // 11
    {u"B4 (JIS)", 257000, 364000},  // 12
    {u"B5 (JIS)", 182000, 257000},  // 13
    {u"Folio", 215900, 330200},  // 14
    {u"Quarto", 215000, 275000},  // 15
    {u"10x14", 254000, 355600},  // 16
    {u"11x17", 279400, 431800},  // 17
    {u"Note", 215900, 279400},  // 18
    {u"Envelope #9", 98425, 225425},  // 19
    {u"Envelope #10", 104775, 241300},  // 20
    {u"Envelope #11", 114300, 263525},  // 21
    {u"Envelope #12", 120650, 279400},  // 22
    {u"Envelope #14", 127000, 292100},  // 23
    {u"C size sheet", 431800, 558800},  // 24
    {u"D size sheet", 558800, 863600},  // 25
    {u"E size sheet", 863600, 1117600},  // 26
    {u"Envelope DL", 110000, 220000},  // 27
    {u"Envelope C5", 162000, 229000},  // 28
    {u"Envelope C3", 324000, 458000},  // 29
    {u"Envelope C4", 229000, 324000},  // 30
    {u"Envelope C6", 114000, 162000},  // 31
    {u"Envelope C65", 114000, 229000},  // 32
    {u"Envelope B4", 250000, 353000},  // 33
    {u"Envelope B5", 176000, 250000},  // 34
    {u"Envelope B6", 176000, 125000},  // 35
    {u"Envelope", 110000, 230000},  // 36
    {u"Envelope Monarch", 98425, 190500},  // 37
    {u"6 3/4 Envelope", 92075, 165100},  // 38
    {u"US Std Fanfold", 377825, 279400},  // 39
    {u"German Std Fanfold", 215900, 304800},  // 40
    {u"German Legal Fanfold", 215900, 330200},  // 41
    {u"B4 (ISO)", 250000, 353000},  // 42
    {u"Japanese Postcard", 100000, 148000},  // 43
    {u"9x11", 228600, 279400},  // 44
    {u"10x11", 254000, 279400},  // 45
    {u"15x11", 381000, 279400},  // 46
    {u"Envelope Invite", 220000, 220000},  // 47
    {u"Reserved48", 1000, 1000},  // 48
    {u"Reserved49", 1000, 1000},  // 49
    {u"Letter Extra", 241300, 304800},  // 50
    {u"Legal Extra", 241300, 381000},  // 51
    {u"Tabloid Extra", 296926, 457200},  // 52
    {u"A4 Extra", 235458, 322326},  // 53
    {u"Letter Transverse", 215900, 279400},  // 54
    {u"A4 Transverse", 210000, 297000},  // 55
    {u"Letter Extra Transverse", 241300, 304800},  // 56
    {u"Super A", 227000, 356000},  // 57
    {u"Super B", 305000, 487000},  // 58
    {u"Letter Plus", 215900, 322326},  // 59
    {u"A4 Plus", 210000, 330000},  // 60
    {u"A5 Transverse", 148000, 210000},  // 61
    {u"B5 (JIS) Transverse", 182000, 257000},  // 62
    {u"A3 Extra", 322000, 445000},  // 63
    {u"A5 Extra", 174000, 235000},  // 64
    {u"B5 (ISO) Extra", 201000, 276000},  // 65
    {u"A2", 420000, 594000},  // 66
    {u"A3 Transverse", 297000, 420000},  // 67
    {u"A3 Extra Transverse", 322000, 445000},  // 68
    {u"Japanese Double Postcard", 200000, 148000},  // 69
    {u"A6", 105000, 148000},  // 70
    {u"Japanese Envelope Kaku #2", 240000, 332000},  // 71
    {u"Japanese Envelope Kaku #3", 216000, 277000},  // 72
    {u"Japanese Envelope Chou #3", 120000, 235000},  // 73
    {u"Japanese Envelope Chou #4", 90000, 205000},  // 74
    {u"Letter Rotated", 279400, 215900},  // 75
    {u"A3 Rotated", 420000, 297000},  // 76
    {u"A4 Rotated", 297000, 210000},  // 77
    {u"A5 Rotated", 210000, 148000},  // 78
    {u"B4 (JIS) Rotated", 364000, 257000},  // 79
    {u"B5 (JIS) Rotated", 257000, 182000},  // 80
    {u"Japanese Postcard Rotated", 148000, 100000},  // 81
    {u"Double Japan Postcard Rotated", 148000, 200000},  // 82
    {u"A6 Rotated", 148000, 105000},  // 83
    {u"Japan Envelope Kaku #2 Rotated", 332000, 240000},  // 84
    {u"Japan Envelope Kaku #3 Rotated", 277000, 216000},  // 85
    {u"Japan Envelope Chou #3 Rotated", 235000, 120000},  // 86
    {u"Japan Envelope Chou #4 Rotated", 205000, 90000},  // 87
    {u"B6 (JIS)", 128000, 182000},  // 88
    {u"B6 (JIS) Rotated", 182000, 128000},  // 89
    {u"12x11", 304800, 279400},  // 90
    {u"Japan Envelope You #4", 105000, 235000},  // 91
    {u"Japan Envelope You #4 Rotated", 235000, 105000},  // 92
    {u"PRC 16K", 146000, 215000},  // 93
    {u"PRC 32K", 97000, 151000},  // 94
    {u"PRC 32K(Big)", 97000, 151000},  // 95
    {u"PRC Envelope #1", 102000, 165000},  // 96
    {u"PRC Envelope #2", 102000, 176000},  // 97
    {u"PRC Envelope #3", 125000, 176000},  // 98
    {u"PRC Envelope #4", 110000, 208000},  // 99
    {u"PRC Envelope #5", 110000, 220000},  // 100
    {u"PRC Envelope #6", 120000, 230000},  // 101
    {u"PRC Envelope #7", 160000, 230000},  // 102
    {u"PRC Envelope #8", 120000, 309000},  // 103
    {u"PRC Envelope #9", 229000, 324000},  // 104
    {u"PRC Envelope #10", 324000, 458000},  // 105
    {u"PRC 16K Rotated", 215000, 146000},  // 106
    {u"PRC 32K Rotated", 151000, 97000},  // 107
    {u"PRC 32K(Big) Rotated", 151000, 97000},  // 108
    {u"PRC Envelope #1 Rotated", 165000, 102000},  // 109
    {u"PRC Envelope #2 Rotated", 176000, 102000},  // 110
    {u"PRC Envelope #3 Rotated", 176000, 125000},  // 111
    {u"PRC Envelope #4 Rotated", 208000, 110000},  // 112
    {u"PRC Envelope #5 Rotated", 220000, 110000},  // 113
    {u"PRC Envelope #6 Rotated", 230000, 120000},  // 114
    {u"PRC Envelope #7 Rotated", 230000, 160000},  // 115
    {u"PRC Envelope #8 Rotated", 309000, 120000},  // 116
    {u"PRC Envelope #9 Rotated", 324000, 229000},  // 117
    {u"PRC Envelope #10 Rotated", 458000, 324000},  // 118
};

// Taken from the array itself, so it follows the table. User forms are appended after these rows,
// which puts the first one at index 118, and FindUser tells the two kinds apart by that boundary.
inline constexpr unsigned kBuiltinFormCount = sizeof(kBuiltinForms) / sizeof(kBuiltinForms[0]);
// Stops the build when a row is added or lost, which would shift later paper numbers and the start
// of the user forms. Two rows that changed places would still pass, as only the count is compared.
static_assert(kBuiltinFormCount == 118, "one form per standard paper size");

}  // namespace tarn::spool
