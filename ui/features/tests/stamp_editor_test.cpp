// The stamp editors: the name a new text stamp takes from its text, OK's
// name check against the user's stamp store (every answer of the check),
// a store that cannot be opened, the colour choice and the colour dialog,
// Defaults and the picture file.
#include "stamp_fixture.h"
#include "stampeditor_ids.h"
#include "tarnplat/wingdi.h"
#include "tarnui/option_list.h"
#include "tarnui/stamp_geometry.h"

namespace stamptest {
namespace {

// --- the name from the text ---------------------------------------------------------------

struct NameCase {
  const char* what;
  // Decides how many bytes a character takes: U+3042 is one character but two bytes in 932, so the
  // same text can be cut at different places.
  UINT codePage;
  std::u16string text;
  std::u16string name;
};

TEST(StampName, TakenFromTheTextCutAt32AnsiBytesOnACharacterBoundary) {
  // 26 capitals and 14 small letters, each one byte in both code pages used here.
  const std::u16string forty = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
  // 31 bytes leave room for one more byte, 30 for two. These two prefixes put a double-byte
  // character across the limit and exactly up to it.
  const std::u16string a31 = forty.substr(0, 31);
  const std::u16string a30 = forty.substr(0, 30);
  const NameCase cases[] = {
      {"short text whole", 1252, u"Draft", u"Draft"},
      {"exactly 32 bytes whole", 1252, forty.substr(0, 32), forty.substr(0, 32)},
      {"40 characters cut to 32", 1252, forty, forty.substr(0, 32)},
      // 31 single bytes, then a double-byte character whose lead byte would
      // be the 32nd: the cut leaves 31 bytes.
      {"lead byte at 32 cut to 31", 932, a31 + u"\u3042\u3044", a31},
      // 30 single bytes and one double-byte character make 32 exactly.
      {"double-byte character ending at 32 kept", 932, a30 + u"\u3042\u3044", a30 + u"\u3042"},
      {"all double-byte: 16 characters", 932, std::u16string(20, u'\u3042'), std::u16string(16, u'\u3042')},
  };
  for (const NameCase& c : cases) {
    // The cut is measured in bytes of the current ANSI code page, so the page has to be set before
    // the name is taken.
    tarn_SetAnsiCodePage(c.codePage);
    WCHAR name[tarnstore::kStampNameChars] = {};
    ASSERT_EQ(stp_NameFromText(c.text.c_str(), name), 1) << c.what;
    EXPECT_EQ(std::u16string(name), c.name) << c.what;
  }
  // Back to 1252, so that the double-byte page of the last cases does not stay in force after
  // them.
  tarn_SetAnsiCodePage(1252);
  // Blank means empty or spaces only; one other character among spaces is enough to make the text
  // count.
  EXPECT_TRUE(stp_IsBlankText(u""));
  EXPECT_TRUE(stp_IsBlankText(u"   "));
  EXPECT_FALSE(stp_IsBlankText(u" x "));
}

// Typing the text and then clicking the name field lets the dialog derive the name. Once a name
// has been typed, the same steps with another text must leave it alone.
TEST_F(StampEditorTest, ANewTextStampIsNamedAfterItsTextUntilTheUserNamesIt) {
  tarn_SetAnsiCodePage(932);
  // In 932 the 31 letters fill 31 bytes and U+3042 would take bytes 32 and 33, so the derived name
  // ends before it.
  const std::u16string text = std::u16string(31, u'A') + u"\u3042 and more text after it";
  std::u16string nameShown, nameAfterEdit, title, nameSetting, textSetting;
  Run(kNewTextStampDialog,
      {Look([&](HWND dialog) {
         WCHAR caption[64] = {};
         // GetWindowTextW counts the terminator in its limit, so at most 62 characters of the
         // title arrive here.
         GetWindowTextW(dialog, caption, 63);
         title = caption;
       }),
       UiDriver::TypeInto(IDC_STAMP_TEXT, text), UiDriver::Click(IDC_STAMP_NAME),
       Look([&](HWND dialog) { nameShown = TextOf(dialog, IDC_STAMP_NAME); }),
       UiDriver::TypeInto(IDC_STAMP_NAME, u"Mine"), UiDriver::TypeInto(IDC_STAMP_TEXT, u"Another text"),
       UiDriver::Click(IDC_STAMP_NAME), Look([&](HWND dialog) {
         // Field and settings are both read while the dialog is open, because the run ends with
         // Cancel.
         nameAfterEdit = TextOf(dialog, IDC_STAMP_NAME);
         nameSetting = Text(kFidStampName);
         textSetting = Text(kFidStampText);
       }),
       UiDriver::Click(kIdCancel)});
  EXPECT_EQ(title, LoadText(IDS_NEW_TEXT_STAMP_TITLE));
  EXPECT_EQ(nameShown, std::u16string(31, u'A'));  // the 32nd byte was a lead byte
  EXPECT_EQ(nameAfterEdit, u"Mine");
  EXPECT_EQ(nameSetting, u"Mine");
  EXPECT_EQ(textSetting, u"Another text");
}

TEST_F(StampEditorTest, ATypedNameIsKeptTo32AnsiBytesOnACharacterBoundary) {
  tarn_SetAnsiCodePage(932);
  std::u16string shown, stored;
  // Clicking the text field takes the focus from the name, so both values are read after the edit
  // is finished.
  Run(kNewTextStampDialog, {UiDriver::TypeInto(IDC_STAMP_NAME, u"A" + std::u16string(20, u'\u3042')),
                            UiDriver::Click(IDC_STAMP_TEXT), Look([&](HWND dialog) {
                              shown = TextOf(dialog, IDC_STAMP_NAME);
                              stored = Text(kFidStampName);
                            }),
                            UiDriver::Click(kIdCancel)});
  // One byte and fifteen double-byte characters: 31 bytes; the next would end at 33.
  EXPECT_EQ(shown, u"A" + std::u16string(15, u'\u3042'));
  // The cut has to reach the setting as well as the field, or the stored name would differ from
  // the one on screen.
  EXPECT_EQ(stored, shown);
}

// The counterpart of the new-stamp test: the same typing and change of focus, but in an edit
// dialog, where the name belongs to an existing stamp.
TEST_F(StampEditorTest, AnEditDialogNeverRenamesItsStampFromTheText) {
  StoreStamp(u"Kept", u"Kept text");
  // Loads the stored stamp into the settings that the edit dialog opens on.
  SelectStored(u"Kept");
  std::u16string name, text;
  Run(kEditTextStampDialog,
      {UiDriver::TypeInto(IDC_STAMP_TEXT, u"Something else"), UiDriver::Click(IDC_STAMP_NAME), Look([&](HWND) {
         name = Text(kFidStampName);
         text = Text(kFidStampText);
       }),
       UiDriver::Click(kIdCancel)});
  EXPECT_EQ(name, u"Kept");
  EXPECT_EQ(text, u"Something else");
}

// Opened from a page by the framework's modal-dialog action, as the
// watermark page opens it: OK stores the stamp and hands the dialog's
// settings back to the page; Cancel hands nothing back.
TEST_F(StampEditorTest, OpenedFromAPageOkHandsTheNewStampBack) {
  // The cancelled run comes first, so anything it leaked into the settings or the store would show
  // before the OK run writes there.
  RunFromPage({UiDriver::TypeInto(IDC_STAMP_TEXT, u"Left out"), UiDriver::TypeInto(IDC_STAMP_NAME, u"Dropped"),
               UiDriver::Click(kIdCancel)});
  // Compared only with the dropped name, as the test does not fix what name the page had before.
  EXPECT_NE(Text(kFidStampName), u"Dropped");
  EXPECT_FALSE(IsStored(u"Dropped"));
  RunFromPage({UiDriver::TypeInto(IDC_STAMP_TEXT, u"From the page"), UiDriver::TypeInto(IDC_STAMP_NAME, u"Paged"),
               UiDriver::Click(IDC_STAMP_TEXT_OK)});
  EXPECT_EQ(Text(kFidStampName), u"Paged");
  EXPECT_EQ(Text(kFidStampText), u"From the page");
  // OK has two effects, checked apart: the settings handed to the page above and the stamp in the
  // store here.
  EXPECT_EQ(StoredText(u"Paged"), u"From the page");
  // A free name raises no question, and the cancelled run raises none either.
  EXPECT_TRUE(Boxes().empty());
}

// --- OK and the name check --------------------------------------------------------------------

// One row of the name check: the dialog, the name typed, what the store
// answered and what the user sees and ends with.
struct CheckCase {
  // Names the case in the trace of a failing check.
  const char* what;
  const PageTemplate* dialog;
  std::u16string opened;  // a stored stamp the edit dialog opens with ("" for a new stamp)
  std::u16string name;    // typed before OK
  // Also decides whether an answer is queued: with 0 a box that appears finds no prepared reply.
  int answer;             // to a question (0: none asked)
  UINT message;           // 0: no message
  // False means that OK was refused; the run then needs a Cancel click to end.
  bool closed;
  // A picture stamp is stored with an empty text, so \"\" means that one is there, while \"?\"
  // means no stamp of the name.
  std::u16string storedText;  // the stored stamp of the name afterwards ("?" none)
};

TEST_F(StampEditorTest, OkChecksTheNameForEveryAnswerOfTheStore) {
  StoreStamp(u"TextOne", u"Text one");
  StoreStamp(u"TextTwo", u"Text two");
  // Stored without a text, hence the empty expected text of the case that is refused over it.
  StoreStamp(u"PicOne", u"", u"C:\\pictures\\one.bmp");
  const std::u16string newText = u"Typed text";
  // The cases share one store. Only TextOne is put back after each; Fresh, Urgent and TextTwo keep
  // what earlier cases wrote, so a case added here must not count on their first contents.
  const CheckCase cases[] = {
      {"free name: stored", &kNewTextStampDialog, u"", u"Fresh", 0, 0, true, newText},
      {"text over a picture stamp: refused", &kNewTextStampDialog, u"", u"PicOne", 0, IDS_STAMP_NAME_OF_BITMAP, false,
       u""},
      {"text over a text stamp, Cancel: refused", &kNewTextStampDialog, u"", u"TextOne", IDCANCEL, IDS_STAMP_REPLACE,
       false, u"Text one"},
      {"text over a text stamp, OK: replaced", &kNewTextStampDialog, u"", u"TextOne", IDOK, IDS_STAMP_REPLACE, true,
       newText},
      {"text over a built-in name, OK: replaced", &kNewTextStampDialog, u"", u"Urgent", IDOK, IDS_STAMP_REPLACE, true,
       newText},
      {"edit keeps its own name: stored", &kEditTextStampDialog, u"TextTwo", u"TextTwo", 0, 0, true, newText},
      {"edit renamed to another text stamp, OK: replaced", &kEditTextStampDialog, u"TextTwo", u"TextOne", IDOK,
       IDS_STAMP_REPLACE, true, newText},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    ClearBoxes();
    // Cases for a new stamp have nothing to open and start from the settings as they are.
    if (!c.opened.empty()) SelectStored(c.opened);
    std::vector<UiDriver::Step> steps;
    // Queued before the OK click, because the box comes up while that click is being handled.
    if (c.answer) steps.push_back(UiDriver::AnswerNextMessageBox(c.answer));
    steps.push_back(UiDriver::TypeInto(IDC_STAMP_TEXT, newText));
    // Typed after the text, so it replaces whatever name a new stamp took from that text.
    steps.push_back(UiDriver::TypeInto(IDC_STAMP_NAME, c.name));
    steps.push_back(UiDriver::Click(IDC_STAMP_TEXT_OK));
    // A refused OK leaves the dialog open. Without this click the run would have no step that
    // closes it.
    if (!c.closed) steps.push_back(UiDriver::Click(kIdCancel));
    const INT_PTR result = Run(*c.dialog, steps);
    // IDCANCEL here comes from the extra click, so it also shows that OK did not end the dialog.
    EXPECT_EQ(result, c.closed ? IDOK : IDCANCEL);
    const std::vector<std::u16string> boxes = Boxes();
    if (c.message) {
      // Stops the test before boxes[0] is read from an empty list.
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0], Message(c.message, c.name));
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    // Checked for refused cases too: after Cancel on the replace question TextOne must still read
    // \"Text one\".
    EXPECT_EQ(StoredText(c.name), c.storedText);
    // Each case starts from the store as it was.
    StoreStamp(u"TextOne", u"Text one");
  }
}

// Pictures are held to a stricter rule than texts: the name of a text or built-in stamp is refused
// outright with no question, and only another picture stamp can be replaced.
TEST_F(StampEditorTest, APictureStampMayNotTakeATextOrBuiltinName) {
  StoreStamp(u"TextOne", u"Text one");
  StoreStamp(u"PicOne", u"", u"C:\\pictures\\one.bmp");
  // Differs from the file PicOne was stored with, so a replaced stamp can be told from an
  // untouched one.
  const std::u16string path = u"C:\\pictures\\two.bmp";
  // Nothing is put back between these cases. That works because the refused ones change nothing,
  // and PicOne has an empty text before and after it is replaced.
  const CheckCase cases[] = {
      {"picture over a text stamp: refused", &kNewBitmapStampDialog, u"", u"TextOne", 0, IDS_STAMP_NAME_OF_TEXT, false,
       u"Text one"},
      {"picture over a built-in name: refused", &kNewBitmapStampDialog, u"", u"Draft", 0, IDS_STAMP_NAME_OF_TEXT, false,
       u"DRAFT"},
      {"picture over a picture stamp, OK: replaced", &kNewBitmapStampDialog, u"", u"PicOne", IDOK, IDS_STAMP_REPLACE,
       true, u""},
      {"free name: stored", &kNewBitmapStampDialog, u"", u"PicTwo", 0, 0, true, u""},
      {"edit keeps its own name", &kEditBitmapStampDialog, u"PicOne", u"PicOne", 0, 0, true, u""},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    ClearBoxes();
    if (!c.opened.empty()) SelectStored(c.opened);
    std::vector<UiDriver::Step> steps;
    if (c.answer) steps.push_back(UiDriver::AnswerNextMessageBox(c.answer));
    // Typed in every case, since a picture stamp without a file is refused for that reason alone.
    steps.push_back(UiDriver::TypeInto(IDC_BITMAP_PATH, path));
    steps.push_back(UiDriver::TypeInto(IDC_BITMAP_NAME, c.name));
    steps.push_back(UiDriver::Click(IDC_BITMAP_OK));
    if (!c.closed) steps.push_back(UiDriver::Click(kIdCancel));
    EXPECT_EQ(Run(*c.dialog, steps), c.closed ? IDOK : IDCANCEL);
    const std::vector<std::u16string> boxes = Boxes();
    if (c.message) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0], Message(c.message, c.name));
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    // For picture stamps this can only tell stored from missing, as their text is empty either
    // way; the file itself is checked after the loop.
    EXPECT_EQ(StoredText(c.name), c.storedText);
  }
  // The replaced and the new picture stamps keep their file.
  tarnstore::StampDefinition d;
  // The read must succeed before the path in d means anything.
  ASSERT_EQ(stm_ReadStamp(printer_, u"PicTwo", &d, false, model_), tarnstore::kStmDone);
  EXPECT_EQ(std::u16string(d.bitmapPath), path);
}

// OK is clicked with nothing typed, so the name in the message is the one the dialog itself gives
// a new picture stamp.
TEST_F(StampEditorTest, APictureStampWithoutAFileIsRefusedWithItsName) {
  std::u16string focused, nameSetting, title;
  Run(kNewBitmapStampDialog, {UiDriver::Click(IDC_BITMAP_OK), Look([&](HWND dialog) {
                                // Turned into a word so that a failure prints where the focus was.
                                focused = GetFocus() == GetDlgItem(dialog, IDC_BITMAP_PATH) ? u"path" : u"elsewhere";
                                nameSetting = Text(kFidStampName);
                                WCHAR caption[64] = {};
                                GetWindowTextW(dialog, caption, 63);
                                title = caption;
                              }),
                              UiDriver::Click(kIdCancel)});
  const std::u16string name = LoadText(IDS_NEW_BITMAP_STAMP_NAME);
  EXPECT_EQ(nameSetting, name);
  EXPECT_EQ(title, LoadText(IDS_NEW_BITMAP_STAMP_TITLE));
  // Comparing whole lists checks the number of boxes along with the text.
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{Message(IDS_STAMP_NO_BITMAP, name)});
  EXPECT_EQ(focused, u"path");
  EXPECT_FALSE(IsStored(name));
}

// A stamp without a name is refused: stored, it would be the store key's
// unnamed value and end the list of names early.
TEST_F(StampEditorTest, AStampWithoutANameIsRefused) {
  // Spaces only must be refused just like an empty name.
  for (const std::u16string& name : {std::u16string(), std::u16string(u"   ")}) {
    // Each round expects exactly one box, so those of the round before are dropped.
    ClearBoxes();
    bool nameFocused = false;
    EXPECT_EQ(Run(kNewTextStampDialog,
                  {UiDriver::TypeInto(IDC_STAMP_NAME, name), UiDriver::Click(IDC_STAMP_TEXT_OK),
                   Look([&](HWND dialog) { nameFocused = GetFocus() == GetDlgItem(dialog, IDC_STAMP_NAME); }),
                   UiDriver::Click(kIdCancel)}),
              IDCANCEL);
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{LoadText(IDS_STAMP_NAME_EMPTY)});
    EXPECT_TRUE(nameFocused);
  }
  // Counting the whole store catches a stamp saved under any name, including an empty one that
  // could not be looked up.
  int count = 0;
  ASSERT_EQ(stm_CountStamps(printer_, &count, model_), tarnstore::kStmDone);
  EXPECT_EQ(count, tarnstore::kBuiltinStampCount);
}

TEST_F(StampEditorTest, AFullStoreRefusesANewName) {
  // The built-in stamps take places too, so filling starts from the present count and not from
  // zero.
  int count = 0;
  ASSERT_EQ(stm_CountStamps(printer_, &count, model_), tarnstore::kStmDone);
  // The letter comes from the index, which keeps the names distinct: i = 5 gives \"Filler F\".
  // Equal names would replace each other and leave the store short of full.
  for (int i = count; i < tarnstore::kMaxStamps; ++i) StoreStamp(u"Filler " + std::u16string(1, u'A' + i), u"x");
  EXPECT_EQ(Run(kNewTextStampDialog,
                {UiDriver::TypeInto(IDC_STAMP_TEXT, u"One too many"), UiDriver::TypeInto(IDC_STAMP_NAME, u"Extra"),
                 UiDriver::Click(IDC_STAMP_TEXT_OK), UiDriver::Click(kIdCancel)}),
            IDCANCEL);
  // The name is free, so the full store is the one reason left to refuse it.
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{LoadText(IDS_STAMP_LIST_FULL)});
  EXPECT_FALSE(IsStored(u"Extra"));
}

// A store that cannot be opened: the user is told and the dialog stays
// open (it used to close as if the stamp were kept).
class StampEditorWithoutStore : public StampEditorTest {
 protected:
  // Takes the place of the base SetUp, which is not called; the tests of this class run without a
  // store that opens.
  void SetUp() override { Open(false); }
};

TEST_F(StampEditorWithoutStore, OkTellsTheStoreFailedAndKeepsTheDialogOpen) {
  bool stillOpen = false;
  const INT_PTR result =
      Run(kNewTextStampDialog,
          {UiDriver::TypeInto(IDC_STAMP_TEXT, u"Lost?"), UiDriver::TypeInto(IDC_STAMP_NAME, u"Kept"),
           UiDriver::Click(IDC_STAMP_TEXT_OK),
           Look([&](HWND dialog) { stillOpen = IsWindow(dialog) && TextOf(dialog, IDC_STAMP_NAME) == u"Kept"; }),
           UiDriver::Click(kIdCancel)});
  // Had OK closed the dialog, the result would be IDOK; IDCANCEL comes from the last click.
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{Message(IDS_STAMP_STORE_FAILED, u"Kept")});
}

// --- colour ---------------------------------------------------------------------------------------

TEST_F(StampEditorTest, TheColourChoiceSetsTheStampColourAndTheColourDialogTheCustomOne) {
  // A colour unlike the others in this test, so it can be recognised when the custom entry is
  // chosen.
  SetNumber(kFidStampCustomColour, RGB(1, 2, 3));
  COLORREF orange = 0;
  // Colour codes count from 1 and list positions from 0: code 2 is position 1 in the steps below,
  // and the custom code is likewise reduced by one.
  ASSERT_EQ(opt_GetColorCodeRgb(2, &orange, kColourByCode), 1);
  std::int64_t afterOrange = -1, afterCustom = -1, choice = -1, colour = -1, custom = -1;
  // The answers for the colour dialog are queued before the click that opens it. The first opening
  // chooses a colour, the second is cancelled, and the settings are read only after both.
  Run(kNewTextStampDialog,
      {UiDriver::SelectItem(IDC_STAMP_COLOUR, 1), Look([&](HWND) { afterOrange = Number(kFidStampColour); }),
       UiDriver::SelectItem(IDC_STAMP_COLOUR, kStampColourCustom - 1),
       Look([&](HWND) { afterCustom = Number(kFidStampColour); }), UiDriver::ChooseColour(RGB(200, 100, 50)),
       UiDriver::Click(IDC_STAMP_CUSTOM_COLOUR), UiDriver::CancelColourDialog(),
       UiDriver::Click(IDC_STAMP_CUSTOM_COLOUR), Look([&](HWND) {
         choice = Number(kFidStampColourChoice);
         colour = Number(kFidStampColour);
         custom = Number(kFidStampCustomColour);
       }),
       UiDriver::Click(kIdCancel)});
  EXPECT_EQ(afterOrange, static_cast<std::int64_t>(orange));
  // Choosing the custom entry applies the custom colour already stored, before any colour dialog
  // opens.
  EXPECT_EQ(afterCustom, static_cast<std::int64_t>(RGB(1, 2, 3)));
  EXPECT_EQ(choice, kStampColourCustom);
  // The cancelled second dialog must leave the colour of the first in place, in the stamp colour
  // as well as the custom one.
  EXPECT_EQ(colour, static_cast<std::int64_t>(RGB(200, 100, 50)));
  EXPECT_EQ(custom, static_cast<std::int64_t>(RGB(200, 100, 50)));
  const auto calls = tarnplat::ColorDialogLog();
  // The cancelled opening is logged as well, so two clicks give two calls.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].flags, static_cast<DWORD>(CC_RGBINIT | CC_FULLOPEN));
  // The dialog starts on the stored custom colour and offers it as the first custom box, while the
  // last box is white.
  EXPECT_EQ(calls[0].initial, RGB(1, 2, 3));
  EXPECT_EQ(calls[0].custom.front(), RGB(1, 2, 3));
  EXPECT_EQ(calls[0].custom.back(), kWhite);
  // The second opening starts from what the first one chose, not from the colour the test began
  // with.
  EXPECT_EQ(calls[1].initial, RGB(200, 100, 50));
}

// --- numbers --------------------------------------------------------------------------------------

TEST_F(StampEditorTest, TheAngleFollowsSliderSpinAndFieldAndTheSizeKeepsItsRange) {
  // The angle setting holds tenths of a degree, so 450 is shown as 45.
  SetNumber(kFidStampAngle, 450);
  // The size is kept as a negative font height, while the field shows it without the sign.
  SetNumber(kFidStampSize, -48);
  std::u16string angleShown, sizeShown, sizeAfterBad;
  std::int64_t afterSlide = -1, afterSpin = -1, afterType = -1, size = 0, sizeAfter = 0;
  bool sizeKeptTheFocus = false;
  // The angle goes from 45 to 90 by the slider, one degree up by the spin button and to 30 by
  // typing. Each is read back before the next change. The size is read after the focus has left
  // its field.
  Run(kEditTextStampDialog,
      {Look([&](HWND dialog) {
         angleShown = TextOf(dialog, IDC_STAMP_ANGLE);
         sizeShown = TextOf(dialog, IDC_STAMP_SIZE);
       }),
       UiDriver::Slide(IDC_STAMP_ANGLE_BAR, 90), Look([&](HWND) { afterSlide = Number(kFidStampAngle); }),
       UiDriver::Spin(IDC_STAMP_ANGLE_SPIN, true), Look([&](HWND) { afterSpin = Number(kFidStampAngle); }),
       UiDriver::TypeInto(IDC_STAMP_ANGLE, u"30"), UiDriver::TypeInto(IDC_STAMP_SIZE, u"36"),
       Look([&](HWND) { afterType = Number(kFidStampAngle); }), UiDriver::Click(IDC_STAMP_NAME),
       Look([&](HWND) { size = Number(kFidStampSize); }), UiDriver::TypeInto(IDC_STAMP_SIZE, u"5"),
       UiDriver::Click(IDC_STAMP_NAME), Look([&](HWND dialog) {
         sizeAfter = Number(kFidStampSize);
         sizeAfterBad = TextOf(dialog, IDC_STAMP_SIZE);
         sizeKeptTheFocus = GetFocus() == GetDlgItem(dialog, IDC_STAMP_SIZE);
       }),
       UiDriver::Click(kIdCancel)});
  EXPECT_EQ(angleShown, u"45");
  EXPECT_EQ(sizeShown, u"48");
  EXPECT_EQ(afterSlide, 900);
  // One spin step is a whole degree: 900 + 10.
  EXPECT_EQ(afterSpin, 910);
  EXPECT_EQ(afterType, 300);
  // The typed 36 gets its sign back on the way into the setting.
  EXPECT_EQ(size, -36);
  EXPECT_EQ(sizeAfter, -36);  // 5 points is below the range: the field shows the setting again
  EXPECT_EQ(sizeAfterBad, u"36");
  // The refusal says why, once, and the field keeps the focus.
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"Size can be set from 7 to 600."});
  EXPECT_TRUE(sizeKeptTheFocus);
}

// OK over a number outside its field's range warns once and leaves the
// dialog open with the setting as it was and the field focused; the
// mended field then closes with OK.
TEST_F(StampEditorTest, OkOverANumberOutOfItsRangeWarnsOnceAndKeepsTheDialogOpen) {
  struct Case {
    const char* name;
    const PageTemplate* dialog;
    // The two editors have their own OK buttons, so each case names the button along with the
    // field.
    int field, ok;
    WORD setting;
    // In the units of the setting, not of the field: -96 for a size of 96, 450 for 45 degrees.
    std::int64_t stored;
    std::u16string typed, message;
  };
  // Angle, scale and the small size are one step outside their range (360 over 359, 10000 over
  // 9999, 6 under 7). An empty field is refused like a number out of range.
  const std::vector<Case> cases = {
      {"size too big", &kEditTextStampDialog, IDC_STAMP_SIZE, IDC_STAMP_TEXT_OK, kFidStampSize, -96, u"999",
       u"Size can be set from 7 to 600."},
      {"size too small", &kEditTextStampDialog, IDC_STAMP_SIZE, IDC_STAMP_TEXT_OK, kFidStampSize, -96, u"6",
       u"Size can be set from 7 to 600."},
      {"size empty", &kEditTextStampDialog, IDC_STAMP_SIZE, IDC_STAMP_TEXT_OK, kFidStampSize, -96, u"",
       u"Size can be set from 7 to 600."},
      {"angle", &kEditTextStampDialog, IDC_STAMP_ANGLE, IDC_STAMP_TEXT_OK, kFidStampAngle, 450, u"360",
       u"Angle can be set from 0 to 359."},
      {"scale", &kEditBitmapStampDialog, IDC_BITMAP_SCALE, IDC_BITMAP_OK, kFidStampScale, 1000, u"10000",
       u"Scale can be set from 1 to 9999."},
  };
  for (const Case& c : cases) {
    ClearBoxes();
    // Name and picture path are filled in, so OK has no other ground for refusing than the number.
    SetText(kFidStampName, u"Draft");
    SetText(kFidStampBitmapPath, u"C:\\pictures\\logo.bmp");
    // Written anew for each case, because the cases share the same settings.
    SetNumber(c.setting, c.stored);
    bool open = false, focused = false;
    std::int64_t whileOpen = 0;
    std::u16string shown;
    Run(*c.dialog, {UiDriver::TypeInto(c.field, c.typed), UiDriver::Click(c.ok), Look([&](HWND dialog) {
                     // Read after the OK click and before Cancel, the only time that shows whether
                     // OK left the dialog open.
                     open = IsWindow(dialog) && IsWindowVisible(dialog);
                     focused = GetFocus() == GetDlgItem(dialog, c.field);
                     shown = TextOf(dialog, c.field);
                     whileOpen = Number(c.setting);
                   }),
                   UiDriver::Click(kIdCancel)});
    EXPECT_TRUE(open) << c.name;
    EXPECT_TRUE(focused) << c.name;
    EXPECT_EQ(whileOpen, c.stored) << c.name;
    // Checked again after the dialog has closed, so a late write on Cancel would be caught too.
    EXPECT_EQ(Number(c.setting), c.stored) << c.name;
    // Leaving the field and pressing OK could each warn; the comparison allows one box in all.
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{c.message}) << c.name;
  }
}

TEST_F(StampEditorTest, ChoiceButtonsWriteTheirSettings) {
  // The starting values differ from what the first click on each control writes, so a click
  // without effect cannot pass.
  SetNumber(kFidStampAlignment, kAlignLeft | kAlignTop);
  SetNumber(kFidStampWeight, kWeightNormal);
  SetNumber(kFidStampRepeat, 0);
  SetNumber(kFidStampFrame, kFrameNone);
  // Each case is one click and the value its setting must hold right after it. The cases run in a
  // single dialog, so the second click on Bold depends on the first.
  struct Case {
    int control;
    WORD id;
    std::int64_t value;
  } const cases[] = {
      {IDC_STAMP_POSITION_LAST, kFidStampAlignment, kAlignRight | kAlignBottom},
      {IDC_STAMP_POSITION_FIRST + 4, kFidStampAlignment, kAlignCentre | kAlignMiddle},
      {IDC_STAMP_BOLD, kFidStampWeight, kWeightBold},
      {IDC_STAMP_REPEAT, kFidStampRepeat, 1},
      {IDC_STAMP_FRAME_CIRCLE, kFidStampFrame, kFrameCircle},
      {IDC_STAMP_BOLD, kFidStampWeight, kWeightNormal},  // a second click takes it back
  };
  std::vector<std::int64_t> got;
  std::vector<UiDriver::Step> steps;
  bool firstShown = false;
  // Before any click the first position button must be checked, since left and top were set above.
  steps.push_back(
      Look([&](HWND dialog) { firstShown = IsDlgButtonChecked(dialog, IDC_STAMP_POSITION_FIRST) == BST_CHECKED; }));
  for (const Case& c : cases) {
    steps.push_back(UiDriver::Click(c.control));
    // The step runs later, inside Run, when c no longer refers to this case; a copy of the id
    // stays valid. got outlives the run and can be held by reference.
    const WORD id = c.id;
    steps.push_back(Look([&got, this, id](HWND) { got.push_back(Number(id)); }));
  }
  steps.push_back(UiDriver::Click(kIdCancel));
  Run(kEditTextStampDialog, steps);
  EXPECT_TRUE(firstShown);
  // A missing step would leave got shorter than the table that the loop below indexes alongside
  // it.
  ASSERT_EQ(got.size(), std::size(cases));
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].value) << i;
}

// The machine's font table as a test found it, put back when the test ends.
class KeptInstalledFonts {
 public:
  // The call without a buffer returns the number of fonts, which sizes the vector; the second call
  // fills it.
  KeptInstalledFonts() : saved_(tarn_GetInstalledFonts(nullptr, 0)) {
    if (!saved_.empty()) tarn_GetInstalledFonts(saved_.data(), static_cast<ULONG>(saved_.size()));
  }
  // Runs on every way out of the test, including an early return from a failed ASSERT.
  ~KeptInstalledFonts() { tarn_SetInstalledFonts(saved_.data(), static_cast<ULONG>(saved_.size())); }

 private:
  std::vector<TarnInstalledFont> saved_;
};

// The face list offers the installed faces; a stored stamp whose face is
// not installed keeps it, listed by its name, and a face chosen keeps size
// and angle.
TEST_F(StampEditorTest, TheFaceListOffersTheInstalledFacesAndAChosenFaceKeepsTheSize) {
  // The machine's fonts, as the test sets them (put back afterwards); "@"
  // faces are for vertical writing and not offered.
  const KeptInstalledFonts kept;
  // Deliberately not in alphabetical order, so that the sorted list differs from the table.
  const std::vector<std::u16string> installed = {u"Serif Two", u"Alpha Sans", u"Mono Three"};
  std::vector<TarnInstalledFont> fonts;
  // The \"@\" face is put into the table but not into installed, so the item count below shows
  // whether it was left out.
  for (const std::u16string& family : {installed[0], std::u16string(u"@Vertical"), installed[1], installed[2]}) {
    TarnInstalledFont f{};
    // lstrcpynW counts the terminator in LF_FACESIZE, so the field stays terminated even for a
    // longer name.
    lstrcpynW(f.family, family.c_str(), LF_FACESIZE);
    lstrcpynW(f.style, u"Regular", LF_FACESIZE);
    f.fontType = TRUETYPE_FONTTYPE;
    fonts.push_back(f);
  }
  ASSERT_TRUE(tarn_SetInstalledFonts(fonts.data(), static_cast<ULONG>(fonts.size())));
  LOGFONTW font{};
  // Size 60 and 30 degrees, values to be recognised after the face has changed.
  font.lfHeight = -60;
  font.lfEscapement = 300;
  font.lfOrientation = 300;  // the angle is the one both give
  lstrcpynW(font.lfFaceName, u"No Such Face", LF_FACESIZE);
  // fid_SetValue takes the address of a pointer to the font, hence this extra variable.
  const LOGFONTW* value = &font;
  ASSERT_EQ(fid_SetValue(kFidStampFont, session_->current.devmode, session_->current.printerData, tarndm::kTypeLogFont,
                         sizeof font, &value),
            0);
  auto face = [this]() { return std::u16string(StampFont().lfFaceName); };
  std::u16string opened, shown, chosen, chosenItem;
  std::int64_t size = 0, angle = 0;
  std::size_t items = 0;
  // The first look sees the stamp as it opened, the second after entry 0 of the list was chosen.
  Run(kEditTextStampDialog,
      {Look([&](HWND dialog) {
         opened = face();
         shown = TextOf(dialog, IDC_STAMP_FACE);
         items = static_cast<std::size_t>(SendDlgItemMessageW(dialog, IDC_STAMP_FACE, CB_GETCOUNT, 0, 0));
       }),
       UiDriver::SelectItem(IDC_STAMP_FACE, 0), Look([&](HWND dialog) {
         chosen = face();
         chosenItem = TextOf(dialog, IDC_STAMP_FACE);
         size = Number(kFidStampSize);
         angle = Number(kFidStampAngle);
       }),
       UiDriver::Click(kIdCancel)});
  // Three installed faces and the missing one that the stamp still uses make four.
  EXPECT_EQ(items, installed.size() + 1);
  EXPECT_EQ(opened, u"No Such Face");
  EXPECT_EQ(shown, u"No Such Face");
  EXPECT_EQ(chosenItem, u"Alpha Sans");  // the list is sorted
  EXPECT_EQ(chosen, u"Alpha Sans");
  // Choosing a face replaces the name in the font but must not rebuild the rest from defaults.
  EXPECT_EQ(size, -60);
  EXPECT_EQ(angle, 300);
}

// With the machine's fonts: a stored stamp's face that is not installed
// (the built-in stamps' Arial) stays as stored, character set and all,
// and prints through the system's substitute; a new stamp on that face
// starts on the substitute itself, a plain sans face.
TEST_F(StampEditorTest, AMissingFaceStaysInAStoredStampAndANewOneStartsOnItsSubstitute) {
  const KeptInstalledFonts kept;
  // Replaces the table with the machine's own fonts; with none loaded the test would say nothing
  // about substitutes.
  ASSERT_GT(tarn_LoadInstalledFonts(nullptr), 0u);
  tarnstore::StampDefinition builtin;
  ASSERT_EQ(stm_LoadBuiltinStamp(&builtin, 0), 1);
  // Copied out, as both cases start from this font.
  const LOGFONTW stored = builtin.record.font;
  ASSERT_EQ(std::u16string(stored.lfFaceName), u"Arial");  // not among the machine's fonts
  auto font = [this]() { return StampFont(); };
  // Both cases start on the same font; the dialog alone decides whether the face is kept or
  // replaced by its substitute.
  struct Case {
    const char* what;
    const PageTemplate& dialog;
    std::u16string face;
    BYTE charSet;
  } cases[] = {
      {"stored", kEditTextStampDialog, u"Arial", stored.lfCharSet},
      {"new", kNewTextStampDialog, u"Liberation Sans", ANSI_CHARSET},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LOGFONTW* value = &stored;
    // Set again for each case, so that neither depends on what the dialog before it did to the
    // setting.
    ASSERT_EQ(fid_SetValue(kFidStampFont, session_->current.devmode, session_->current.printerData,
                           tarndm::kTypeLogFont, sizeof stored, &value),
              0);
    LOGFONTW opened{};
    std::u16string shown;
    Run(c.dialog, {Look([&](HWND dialog) {
                     opened = font();
                     shown = TextOf(dialog, IDC_STAMP_FACE);
                   }),
                   UiDriver::Click(kIdCancel)});
    EXPECT_EQ(std::u16string(opened.lfFaceName), c.face);
    EXPECT_EQ(shown, c.face);
    // The character set goes with the face: the stored stamp keeps its own, the substitute comes
    // with ANSI_CHARSET.
    EXPECT_EQ(opened.lfCharSet, c.charSet);
    // The size survives in both cases, even where the face is replaced.
    EXPECT_EQ(opened.lfHeight, stored.lfHeight);
  }
}

// --- Defaults and the picture file ----------------------------------------------------------------

TEST_F(StampEditorTest, DefaultsLoadTheBuiltinStampOfTheNameAndKeepTheName) {
  SetText(kFidStampName, u"Urgent");
  // Text and frame are moved away from the built-in stamp, so that loading it again shows in both.
  SetText(kFidStampText, u"Changed");
  SetNumber(kFidStampFrame, 0);
  std::u16string name, text, shown;
  std::int64_t frame = -1;
  // Used by both runs and writing to the same variables, so the values of the first run are
  // checked before the second starts.
  auto look = Look([&](HWND dialog) {
    name = Text(kFidStampName);
    text = Text(kFidStampText);
    frame = Number(kFidStampFrame);
    shown = TextOf(dialog, IDC_STAMP_TEXT);
  });
  Run(kEditTextStampDialog, {UiDriver::Click(IDC_STAMP_TEXT_DEFAULTS), look, UiDriver::Click(kIdCancel)});
  EXPECT_EQ(name, u"Urgent");
  EXPECT_EQ(text, u"URGENT");
  // The field has to be refreshed along with the setting, or the dialog would still show
  // \"Changed\".
  EXPECT_EQ(shown, u"URGENT");
  // The built-in frame setting, put back over the 0 written above.
  EXPECT_EQ(frame, 1);
  // A name without a built-in stamp gets the default stamp under its name.
  SetText(kFidStampName, u"Own");
  SetText(kFidStampText, u"Changed");
  Run(kEditTextStampDialog, {UiDriver::Click(IDC_STAMP_TEXT_DEFAULTS), look, UiDriver::Click(kIdCancel)});
  tarnstore::StampDefinition fallback;
  // Built-in stamp 0 is the one used for names that have none of their own.
  ASSERT_EQ(stm_LoadBuiltinStamp(&fallback, 0), 1);
  EXPECT_EQ(name, u"Own");
  EXPECT_EQ(text, std::u16string(fallback.record.text));
}

TEST_F(StampEditorTest, APicturePathTooLongForTheCodePageIsTakenBack) {
  // Five characters of folder, 250 letters and four of extension make 259, one byte each.
  const std::u16string ok = u"C:\\p\\" + std::u16string(250, u'a') + u".bmp";  // 259 bytes
  const std::u16string tooLong = ok + u"xx";                                   // 261 bytes
  std::u16string shown, stored;
  Run(kNewBitmapStampDialog,
      {UiDriver::TypeInto(IDC_BITMAP_PATH, ok), UiDriver::TypeInto(IDC_BITMAP_PATH, tooLong),
       Look([&](HWND dialog) { shown = TextOf(dialog, IDC_BITMAP_PATH); }), UiDriver::Click(IDC_BITMAP_NAME),
       Look([&](HWND) { stored = Text(kFidStampBitmapPath); }), UiDriver::Click(kIdCancel)});
  // Typing goes key by key: the keys past 260 bytes are each taken back.
  EXPECT_EQ(shown, tooLong.substr(0, 260));
  // After leaving the field the setting holds the shortened path, not the one that was typed.
  EXPECT_EQ(stored, shown);
}

TEST_F(StampEditorTest, BrowseTakesAFittingPathAndWarnsAboutOneThatDoesNot) {
  // Has to start before Browse is clicked, as the log read at the end comes from this recording.
  tarnplat::StartRecordingFileDialogs();
  const std::u16string good = u"C:\\pictures\\logo.bmp";
  const std::u16string bad = u"C:\\pictures\\\u4e00.bmp";  // not in code page 1252
  std::u16string path, shown;
  // Two answers are queued for a single click: after the warning about the first file, Browse
  // opens the file dialog again and takes the second.
  Run(kNewBitmapStampDialog, {UiDriver::ChooseFile(bad), UiDriver::ChooseFile(good), UiDriver::Click(IDC_BITMAP_BROWSE),
                              Look([&](HWND dialog) {
                                path = Text(kFidStampBitmapPath);
                                shown = TextOf(dialog, IDC_BITMAP_PATH);
                              }),
                              UiDriver::Click(kIdCancel)});
  EXPECT_EQ(path, good);
  EXPECT_EQ(shown, good);
  // One warning, naming the rejected path; the fitting one is taken without a word.
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{Message(IDS_BITMAP_CANNOT_OPEN, bad)});
  const auto calls = tarnplat::FileDialogLog();
  // One click on Browse but two dialogs, which proves that it asked again by itself.
  ASSERT_EQ(calls.size(), 2u);
  // The file has to exist and not be read-only, and the dialog shows no network button.
  EXPECT_EQ(calls[0].flags,
            static_cast<DWORD>(OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NOREADONLYRETURN | OFN_NONETWORKBUTTON));
}

}  // namespace
}  // namespace stamptest
