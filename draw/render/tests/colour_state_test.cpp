// The job's colour state on PDEVs of the sample printer: the options its
// settings give, the profile message and its two answers, and the colour
// steps of objects and images.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "icc_test_support.h"
#include "engine_log.h"
#include "job_fixture.h"
#include "tarncore/color_adjust.h"
#include "tarncore/utils.h"
#include "tarndraw/setting_ids.h"
#include "tarnplat/msgbox.h"
#include "tarnrender/colour.h"
#include "tarnrender/colour_state.h"

namespace {
namespace fid = tarndraw::fid;
using Bytes = std::vector<BYTE>;

// Option flags as the state reports them.
constexpr std::uint16_t kText = 0x001, kTextCurve = 0x002, kGraphics = 0x004, kGraphicsCurve = 0x008,
                        kImages = 0x010, kCommon = 0x020, kCommonCurve = 0x040, kMonitor = 0x080,
                        kProfile1 = 0x100, kImageProfile = 0x200, kEngine = 0x400;

// Runs on the job fixture's PDEV and adds a folder for profile files and the recording of message
// boxes. A test writes settings into pdev_ first and then makes a state from them, through
// StartDoc, where it becomes the job's, or through clr_ColourStateCreate, where the test owns it
// and frees it.
class ColourStateTest : public ddtest::JobTest {
 protected:
  void SetUp() override {
    ddtest::JobTest::SetUp();
    char dir[] = "/tmp/tarn_icc_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
  }
  void TearDown() override {
    tarnplat::ResetMessageBoxes();
    std::system(("rm -rf " + dir_).c_str());
    ddtest::JobTest::TearDown();
  }
  // A profile file in the test's folder; its Windows path.
  std::u16string WriteProfile(const std::string& name, const icctest::Bytes& bytes) {
    const std::string path = dir_ + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return pjltest::WinPath(path);
  }
  std::u16string GoodProfile() {
    std::vector<std::uint16_t> curve;
    // The curve runs in equal steps over the full 16-bit range: i x 257 takes 0 to 0 and 255 to
    // 65535.
    for (int i = 0; i < 256; ++i) curve.push_back(static_cast<std::uint16_t>(i * 257));
    return WriteProfile("good.icc", icctest::SrgbLikeMatrixProfile(icctest::CurveTag(curve)).Build());
  }
  void Set(std::uint16_t id, std::int64_t v) { ddtest::SetSetting(pdev_, id, v); }
  // Matching 2 selects profiles; 1, used by other tests here, selects the monitor simulation. With
  // images1 set, images take path1 and path2 plays no part, even when path1 is empty.
  void UseProfiles(const std::u16string& path1, const std::u16string& path2, int use1, int useImage, int images1) {
    Set(fid::kColourMatching, 2);
    ddtest::SetSettingText(pdev_, fid::kProfile1Path, path1);
    ddtest::SetSettingText(pdev_, fid::kProfile2Path, path2);
    Set(fid::kUseProfile1, use1);
    Set(fid::kUseImageProfile, useImage);
    Set(fid::kImagesUseProfile1, images1);
  }
  ColourState* State() { return pdev_->render.colourState; }
  // Every setting the state reads back to its neutral value.
  void ClearColourSettings() {
    // Every id from the first to the last is written, whatever setting it belongs to, so a setting
    // added in between is cleared as well.
    for (std::uint16_t id = fid::kAdjustKinds; id <= fid::kMonitorGamma; ++id) Set(id, 0);
    for (std::uint16_t id : {fid::kColourEngineMode, fid::kUseProfile1, fid::kUseImageProfile, fid::kImagesUseProfile1,
                             fid::kAdjustPerKind, fid::kTextGrayCurve, fid::kGraphicsGrayCurve})
      Set(id, 0);
    // Neutral here is 2 and not 0: mode 1 makes a gray job, which drops the gray curves and turns
    // images gray.
    Set(fid::kColourMode, 2);
    ddtest::SetSettingText(pdev_, fid::kProfile1Path, u"");
    ddtest::SetSettingText(pdev_, fid::kProfile2Path, u"");
  }
  // A state over the PDEV's settings, as StartDoc makes it: its options, or
  // -1000 - the failure.
  int Options(HMODULE resources = nullptr) {
    ColourState* state = nullptr;
    const int rc = clr_ColourStateCreate(&state, pdev_->devmode, resources, nullptr);
    // A failed creation has to hand back null, so nothing is left to free. The offset of -1000
    // keeps a failure from looking like a set of flags.
    if (rc != 0) {
      EXPECT_EQ(state, nullptr);
      return -1000 + rc;
    }
    const int options = clr_ColourStateOptions(state);
    EXPECT_EQ(clr_ColourStateFree(&state), 0);
    EXPECT_EQ(state, nullptr);
    return options;
  }
  std::string dir_;
};

// The value ids are used by offset: kCommonBrightness itself is the common value, + 1 is text, + 2
// graphics and + 3 images, and contrast and saturation follow the same order. kAdjustKinds adds 1
// for text, 2 for graphics and 4 for images, so 6 asks for the last two. A kind asked for does
// nothing while its values are all 0, as the case with 7 and a single image value shows.
TEST_F(ColourStateTest, SettingsGiveTheOptionFlags) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint16_t, std::int64_t>> settings;
    std::uint16_t flags;
  };
  const Case cases[] = {
      {"nothing asked", {}, 0},
      {"text per kind with its curve",
       {{fid::kAdjustPerKind, 1}, {fid::kAdjustKinds, 1}, {fid::kCommonBrightness + 1, 10}, {fid::kTextGrayCurve, 1}},
       kText | kTextCurve},
      {"graphics and images per kind",
       {{fid::kAdjustPerKind, 1}, {fid::kAdjustKinds, 6}, {fid::kCommonContrast + 2, 5}, {fid::kCommonSaturation + 3, -5},
        {fid::kGraphicsGrayCurve, 1}},
       kGraphics | kGraphicsCurve | kImages},
      {"a kind whose values are all 0 is not adjusted",
       {{fid::kAdjustPerKind, 1}, {fid::kAdjustKinds, 7}, {fid::kCommonBrightness + 3, 10}}, kImages},
      {"gray jobs get no curves",
       {{fid::kColourMode, 1}, {fid::kAdjustPerKind, 1}, {fid::kAdjustKinds, 1}, {fid::kCommonBrightness + 1, 10},
        {fid::kTextGrayCurve, 1}},
       kText},
      {"common adjustment with curves",
       {{fid::kAdjustKinds, 2}, {fid::kCommonBrightness, 20}, {fid::kGraphicsGrayCurve, 1}}, kCommon | kCommonCurve},
      {"common values all 0", {{fid::kAdjustKinds, 7}}, 0},
      {"monitor simulation", {{fid::kColourMatching, 1}, {fid::kMonitorWhitePoint, 1}, {fid::kMonitorGamma, 3}},
       kMonitor},
      {"monitor white point out of range",
       {{fid::kColourMatching, 1}, {fid::kMonitorWhitePoint, 6}, {fid::kMonitorGamma, 3}}, 0},
      {"outside engine", {{fid::kColourEngineMode, 3}}, kEngine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, since the settings stay in the PDEV and would leak into the next one.
    ClearColourSettings();
    for (const auto& [id, v] : c.settings) Set(id, v);
    EXPECT_EQ(Options(), c.flags);
  }
}

// A flag needs both its use setting and a path: the last case asks for both profiles, names none
// and gets 0. A missing path is not reported to the user, as the empty log at the end shows.
TEST_F(ColourStateTest, ProfilePathsGiveTheProfileFlags) {
  const std::u16string good = GoodProfile();
  struct Case {
    std::u16string path1, path2;
    int use1, useImage, images1;
    std::uint16_t flags;
  };
  const Case cases[] = {
      {good, u"", 1, 0, 0, kProfile1},
      {good, u"", 1, 1, 1, kProfile1 | kImageProfile},
      {u"", good, 0, 1, 0, kImageProfile},
      {u"", good, 0, 1, 1, 0},  // images want profile 1, which has no path
      {u"", u"", 1, 1, 0, 0},
  };
  for (const auto& c : cases) {
    ClearColourSettings();
    UseProfiles(c.path1, c.path2, c.use1, c.useImage, c.images1);
    EXPECT_EQ(Options(), c.flags);
  }
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
}

// A profile the reader refuses is reported; OK prints without it, Cancel
// fails the job.
TEST_F(ColourStateTest, UnusableProfileIsReportedAndTheUserChooses) {
  // The curve has no entries, which in an ICC curve tag means identity, so it is the connection
  // space that makes the profile unfit.
  icctest::Profile lab = icctest::SrgbLikeMatrixProfile(icctest::CurveTag({}));
  lab.connection = "Lab ";  // a monitor profile must be XYZ
  const std::u16string bad = WriteProfile("monitor_lab.icc", lab.Build());
  const std::u16string fallback =
      u"ICC Profile cannot be used. \nDocuments will be printed without color correction.";
  struct Case {
    const char* what;
    std::u16string path1, path2;
    int images1, answer, result;
  };
  // OK keeps the flags although the profile was refused: they tell what the settings ask for, not
  // what was loaded. Cancel ends the creation with a code that tells which profile it was.
  const Case cases[] = {
      {"profile 1, OK", bad, u"", 1, IDOK, kProfile1 | kImageProfile},
      {"profile 1, Cancel", bad, u"", 1, IDCANCEL, -1000 + tarnrender::kStateProfile1Failed},
      {"profile 2, OK", u"", bad, 0, IDOK, kImageProfile},
      {"profile 2, Cancel", u"", bad, 0, IDCANCEL, -1000 + tarnrender::kStateProfile2Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearColourSettings();
    // A fresh log for each case, so that the size of 1 below counts this case's messages. The
    // answer is queued before the state is made, because the message comes up during creation.
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    UseProfiles(c.path1, c.path2, 1, 1, c.images1);
    tarnplat::PushMessageBoxAnswer(c.answer);
    EXPECT_EQ(Options(), c.result);
    const auto log = tarnplat::MessageBoxLog();
    ASSERT_EQ(log.size(), 1u);  // once, though images would use profile 1 too
    EXPECT_EQ(log[0].caption, u"Error");
    EXPECT_EQ(log[0].type & MB_TYPEMASK, static_cast<UINT>(MB_OKCANCEL));
    EXPECT_EQ(log[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(log[0].text, fallback);
  }
  // With the resource file's text, the message names the profile.
  const HMODULE resources = utl_GetResourceModule();
  if (resources == nullptr) GTEST_SKIP() << "no resource file in this fixture";
  tarnplat::ResetMessageBoxes();
  tarnplat::StartRecordingMessageBoxes();
  ClearColourSettings();
  UseProfiles(bad, u"", 1, 0, 0);
  tarnplat::PushMessageBoxAnswer(IDOK);
  EXPECT_EQ(Options(resources), kProfile1);
  const auto log = tarnplat::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].text.find(bad), std::u16string::npos) << std::string(log[0].text.begin(), log[0].text.end());
}

TEST_F(ColourStateTest, JobGoesOnWithoutAProfileTheUserLetGo) {
  icctest::Profile lab = icctest::SrgbLikeMatrixProfile(icctest::CurveTag({}));
  lab.connection = "Lab ";
  const std::u16string bad = WriteProfile("monitor_lab.icc", lab.Build());
  UseProfiles(bad, u"", 1, 0, 0);
  tarnplat::PushMessageBoxAnswer(IDOK);
  ASSERT_TRUE(StartDoc());
  EXPECT_EQ(clr_ColourStateOptions(State()), kProfile1);
  EXPECT_EQ(tarnplat::MessageBoxLog().size(), 1u);
  // Without the profile the colours pass unchanged.
  const Bytes pixels = {10, 200, 30};
  Bytes out(3);
  std::uint32_t flag = tarnrender::kScanNotExamined;
  // The answer 1 means three bytes per pixel in out, 2 one gray byte. A profile that was let go is
  // no step at all, so the bytes come through as they are.
  EXPECT_EQ(clr_ConvertGraphicsColours(State(), &flag, pdev_, pixels.data(), out.data(), 1, 1, 1, 0), 1);
  EXPECT_EQ(out, pixels);
}

TEST_F(ColourStateTest, JobEndsWhenTheUserCancelsOverAProfile) {
  icctest::Profile lab = icctest::SrgbLikeMatrixProfile(icctest::CurveTag({}));
  lab.connection = "Lab ";
  UseProfiles(WriteProfile("monitor_lab.icc", lab.Build()), u"", 1, 0, 0);
  tarnplat::PushMessageBoxAnswer(IDCANCEL);
  // Cancel reaches from the state's creation up to StartDoc, and the PDEV is left without a state.
  EXPECT_FALSE(StartDoc());
  EXPECT_EQ(State(), nullptr);
}

TEST_F(ColourStateTest, ObjectStepsFollowTheStateAndTheKind) {
  // The profile of a warm monitor, so that a change is visible.
  icctest::Profile warm;
  warm.Tag("rXYZ", icctest::XyzTag(0.45, 0.23, 0.02))
      .Tag("gXYZ", icctest::XyzTag(0.35, 0.70, 0.10))
      .Tag("bXYZ", icctest::XyzTag(0.12, 0.07, 0.60))
      .Tag("wtpt", icctest::XyzTag(0.9642, 1.0, 0.8249))
      .Tag("rTRC", icctest::CurveTag({0x0233}))
      .Tag("gTRC", icctest::CurveTag({0x0233}))
      .Tag("bTRC", icctest::CurveTag({0x0233}));
  const std::u16string path = WriteProfile("warm.icc", warm.Build());
  tarnrender::ColourTransform profile;
  ASSERT_EQ(clr_LoadIccProfile(&profile, std::string(path.begin(), path.end()).c_str()), 0);
  tarnrender::GrayCurve curve{};
  // The 40 here and in the matrix further down is the text brightness that the settings get;
  // change one and the others have to follow.
  ASSERT_EQ(clr_BuildGrayCurve(&curve, 40, 0), 0);

  UseProfiles(path, u"", 1, 0, 0);
  Set(fid::kAdjustPerKind, 1);
  Set(fid::kAdjustKinds, 1);                   // text only
  Set(fid::kCommonBrightness + 1, 40);         // text brightness
  Set(fid::kTextGrayCurve, 1);
  Set(fid::kGrayObjects, 3);                   // gray objects go gray
  ASSERT_TRUE(StartDoc());

  const Bytes colour = {40, 90, 200}, gray = {100, 100, 100};
  Bytes expectedColour(3), expectedGray(1);
  clr_ApplyTransform(&profile, colour.data(), expectedColour.data(), 1);
  tarncore::ColorAdjustMatrix matrix{};
  ASSERT_EQ(adj_BuildColorMatrix(&matrix, 40, 0, 0), 0);
  Bytes textColour(3);
  // Starts from expectedColour, the profile's result, because the job runs the profile first and
  // the matrix second.
  adj_ApplyColorMatrix(&matrix, expectedColour.data(), textColour.data(), 1);
  const BYTE grayByte = 100;
  clr_ApplyGrayCurve(&curve, &grayByte, expectedGray.data(), 1);
  // If the steps changed nothing, the cases below could not tell a step that ran from one left
  // out.
  ASSERT_NE(textColour, expectedColour);
  ASSERT_NE(expectedGray[0], 100);

  struct Case {
    const char* what;
    Bytes pixels;
    // graphics is 0 for text and 1 for graphics. The settings adjust text alone, so the two kinds
    // part after the profile.
    int graphics, result;
    Bytes out;
  };
  const Case cases[] = {
      {"text colour: profile, then the text matrix", colour, 0, 1, textColour},
      {"graphics colour: profile only", colour, 1, 1, expectedColour},
      {"gray text: gray byte through the text curve", gray, 0, 2, expectedGray},
      {"gray graphics: gray byte, no curve", gray, 1, 2, Bytes{100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out(3, 0xEE);
    std::uint32_t flag = tarnrender::kScanNotExamined;
    ASSERT_EQ(clr_ConvertGraphicsColours(State(), &flag, pdev_, c.pixels.data(), out.data(), 1, 1, c.graphics, 0),
              c.result);
    // A gray result fills one byte of the three, and the filler behind it is cut off before
    // comparing.
    out.resize(c.result == 2 ? 1 : 3);
    EXPECT_EQ(out, c.out);
  }
}

// Monitor indices as the settings give them: white point 0-2 and gamma
// 0-4 (1.0 to 2.6) simulate; white point 3 or gamma 5 leave colours as they are.
TEST_F(ColourStateTest, MonitorSettingsChooseWhitePointAndGamma) {
  struct Case {
    int white, gammaIndex, gammaTimes10;
  };
  // The third number is the gamma times ten that the index stands for, 3 being 2.2; 0 marks a pair
  // that must leave the colour alone.
  const Case cases[] = {{1, 3, 22}, {0, 0, 10}, {2, 4, 26}, {3, 3, 0}, {1, 5, 0}};
  const Bytes colour = {40, 90, 200};
  ASSERT_TRUE(StartDoc());
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.white << " " << c.gammaIndex);
    ClearColourSettings();
    Set(fid::kColourMatching, 1);
    Set(fid::kMonitorWhitePoint, c.white);
    Set(fid::kMonitorGamma, c.gammaIndex);
    Bytes expected = colour;
    if (c.gammaTimes10 != 0) {
      tarnrender::ColourTransform monitor;
      ASSERT_EQ(clr_BuildMonitorTransform(&monitor, c.white, c.gammaTimes10), 0);
      clr_ApplyTransform(&monitor, colour.data(), expected.data(), 1);
    }
    ColourState* state = nullptr;
    // The state comes from the settings of this case, not from the job begun above, whose state
    // was made before they were written.
    ASSERT_EQ(clr_ColourStateCreate(&state, pdev_->devmode, nullptr, nullptr), 0);
    Bytes out(3);
    std::uint32_t flag = tarnrender::kScanNotExamined;
    EXPECT_EQ(clr_ConvertGraphicsColours(state, &flag, pdev_, colour.data(), out.data(), 1, 1, 1, 0), 1);
    EXPECT_EQ(out, expected);
    clr_ColourStateFree(&state);
  }
}

// Thresholding takes a pixel one step off white to black: 254, 255, 255 becomes 0, 0, 0, while
// pure white stays. The monitor option is set, which the check of the flags confirms, but its step
// is left out. The answer is 1, so three bytes per pixel are written even though the job is gray.
TEST_F(ColourStateTest, GrayJobThatThresholdsSkipsTheColourSteps) {
  Set(fid::kColourMode, 1);
  Set(fid::kColourMatching, 1);
  Set(fid::kMonitorWhitePoint, 0);
  Set(fid::kMonitorGamma, 3);
  Set(fid::kThresholdObjects, 3);
  ASSERT_TRUE(StartDoc());
  ASSERT_EQ(clr_ColourStateOptions(State()), kMonitor);
  const Bytes pixels = {254, 255, 255, 255, 255, 255};
  Bytes out(6);
  std::uint32_t flag = tarnrender::kScanNotExamined;
  ASSERT_EQ(clr_ConvertGraphicsColours(State(), &flag, pdev_, pixels.data(), out.data(), 2, 1, 1, 0), 1);
  EXPECT_EQ(out, (Bytes{0, 0, 0, 255, 255, 255}));
}

TEST_F(ColourStateTest, ImagesGetTheImageStepsAndPalettesConvert) {
  Set(fid::kAdjustPerKind, 1);
  Set(fid::kAdjustKinds, 4);
  Set(fid::kCommonBrightness + 3, 30);
  ASSERT_TRUE(StartDoc());
  ASSERT_EQ(clr_PrepareImageSteps(State(), pdev_), 0);
  tarncore::ColorAdjustMatrix matrix{};
  ASSERT_EQ(adj_BuildColorMatrix(&matrix, 30, 0, 0), 0);
  const Bytes rows = {10, 20, 30, 200, 100, 50};
  Bytes expected(6), out(6, 0xEE);
  adj_ApplyColorMatrix(&matrix, rows.data(), expected.data(), 2);
  EXPECT_EQ(clr_ConvertImage(State(), rows.data(), out.data(), 2, 1, nullptr, nullptr, 0, tarnrender::kImageFormatRgb,
                             24, 0),
            1);
  EXPECT_EQ(out, expected);
  // A palette converts instead of the indices; black and white makes it gray.
  Bytes palette(6, 0xEE);
  // For an indexed image the palette is what gets converted: rows are null and the size of 9 by 9
  // has no pixels behind it. Two entries go in and two come out in the same three-byte form.
  EXPECT_EQ(clr_ConvertImage(State(), nullptr, nullptr, 9, 9, rows.data(), palette.data(), 2,
                             tarnrender::kImageFormatIndexed, 8, 0),
            1);
  EXPECT_EQ(palette, expected);
  Bytes grays(2);
  EXPECT_EQ(clr_ConvertImage(State(), nullptr, nullptr, 9, 9, rows.data(), grays.data(), 2,
                             tarnrender::kImageFormatIndexed, 4, 1),
            2);
  Bytes expectedGray(2);
  // Adjustment first, gray second: the expected grays are made from the adjusted colours, one byte
  // an entry.
  clr_RgbToGrayRows(expected.data(), expectedGray.data(), 2, 1);
  EXPECT_EQ(grays, expectedGray);
  // 65536 is one more than 16 bits hold. rows has just two pixels, so the size has to be refused
  // before anything is read.
  EXPECT_EQ(clr_ConvertImage(State(), rows.data(), out.data(), 65536, 1, nullptr, nullptr, 0,
                             tarnrender::kImageFormatRgb, 24, 0),
            tarnrender::kImageTooLarge);
  EXPECT_EQ(clr_ConvertImage(State(), rows.data(), out.data(), 1, 65536, nullptr, nullptr, 0,
                             tarnrender::kImageFormatRgb, 24, 0),
            tarnrender::kImageTooLarge);
  EXPECT_EQ(clr_ConvertImage(State(), nullptr, nullptr, 9, 9, rows.data(), palette.data(), 2,
                             tarnrender::kImageFormatIndexed, 16, 0),
            -1);
}

// Whatever steps an image takes, converting its rows in place gives what
// converting them into a buffer of their own gives; only an image without
// steps is the identity, and it is left as it is.
TEST_F(ColourStateTest, ImagesConvertedInPlaceEqualImagesConvertedIntoABuffer) {
  struct Case {
    const char* what;
    int matching, brightness, colourMode;
    bool identity;
  };
  const Case cases[] = {
      {"no step", 0, 0, 2, true},
      {"adjustment", 0, 30, 2, false},
      {"monitor", 1, 0, 2, false},
      {"gray", 0, 0, 1, false},
      {"adjustment, monitor and gray", 1, 30, 1, false},
  };
  constexpr ULONG kPixels = 4;
  const Bytes rows = {10, 20, 30, 200, 100, 50, 0, 255, 128, 77, 77, 77};
  ASSERT_TRUE(StartDoc());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearColourSettings();
    Set(fid::kColourMatching, c.matching);
    if (c.matching != 0) {
      Set(fid::kMonitorWhitePoint, 1);
      Set(fid::kMonitorGamma, 3);
    }
    if (c.brightness != 0) {
      Set(fid::kAdjustPerKind, 1);
      Set(fid::kAdjustKinds, 4);
      Set(fid::kCommonBrightness + 3, c.brightness);
    }
    Set(fid::kColourMode, c.colourMode);
    ColourState* state = nullptr;
    ASSERT_EQ(clr_ColourStateCreate(&state, pdev_->devmode, nullptr, nullptr), 0);
    ASSERT_EQ(clr_PrepareImageSteps(state, pdev_), 0);
    EXPECT_EQ(clr_ImageConversionIsIdentity(state), c.identity ? 1 : 0);
    Bytes out(rows.size(), 0xEE), inPlace = rows;
    const int apart = clr_ConvertImage(state, rows.data(), out.data(), kPixels, 1, nullptr, nullptr, 0,
                                       tarnrender::kImageFormatRgb, 24, 0);
    EXPECT_EQ(clr_ConvertImage(state, inPlace.data(), inPlace.data(), kPixels, 1, nullptr, nullptr, 0,
                               tarnrender::kImageFormatRgb, 24, 0),
              apart);
    EXPECT_EQ(apart, c.colourMode == 1 ? tarnrender::kConvertedGray : tarnrender::kConvertedRgb);
    // A gray result takes 4 of the 12 bytes. Behind them the in-place rows hold leftovers and out
    // holds filler, so the comparison stops at the part that was made.
    const std::size_t made = apart == tarnrender::kConvertedGray ? kPixels : rows.size();
    EXPECT_EQ(Bytes(inPlace.begin(), inPlace.begin() + made), Bytes(out.begin(), out.begin() + made));
    // Even without a step the rows are copied into a buffer of their own, so out equals rows and
    // no filler is left.
    if (c.identity)
      EXPECT_EQ(out, rows);
    else
      EXPECT_NE(Bytes(out.begin(), out.begin() + made), Bytes(rows.begin(), rows.begin() + made));
    clr_ColourStateFree(&state);
  }
}

}  // namespace

// --- the outside colour engine ---------------------------------------------------------------------

namespace {

using enginetest::EngineLog;

class ColourEngineTest : public ColourStateTest {
 protected:
  // The variables belong to the process and would reach later tests, so they are removed here
  // whatever the test did. The state goes before the base class takes the job down.
  void TearDown() override {
    if (state_ != nullptr) clr_ColourStateFree(&state_);
    unsetenv("TARN_QRE_FAIL");
    unsetenv("TARN_QRE_SKIP");
    ColourStateTest::TearDown();
  }
  // A state asking for the engine (mode 5) with the stand-in bound.
  ColourState* Bound(const char16_t* library = u"tarnqre_stub.dll") {
    // Null comes back only when the state cannot be made. A library that fails to bind still gives
    // a state, so tests ask clr_HasColourEngine. state_ is overwritten, so a state from an earlier
    // call has to be freed first.
    ClearColourSettings();
    Set(fid::kColourEngineMode, 5);
    if (clr_ColourStateCreate(&state_, pdev_->devmode, nullptr, nullptr) != 0) return nullptr;
    // The stand-ins are built into the test-module folder.
    const std::u16string path = pjltest::WinPath(TARN_TEST_MODULE_DIR) + u"\\" + library;
    clr_BindColourEngine(state_, path.c_str(), u"C:\\driver\\model.dat");
    return state_;
  }
  ColourState* state_ = nullptr;
};

// The one pair of ROP mode and ROP that the sequence tracking accepts in these tests.
constexpr int kRopMode = 2, kSrcCopy = 0xCC;

TEST_F(ColourEngineTest, EngineIsOpenedWithTheModelFileAndClosedWithTheState) {
  ASSERT_NE(Bound(), nullptr);
  EXPECT_TRUE(clr_HasColourEngine(state_));
  // Freed here and not in TearDown, so that the closing calls are in the log: the parameters go
  // first, then the engine.
  EXPECT_EQ(clr_ColourStateFree(&state_), 0);
  EXPECT_EQ(EngineLog(), (std::vector<std::string>{"QRE_LoadQRE32 C:\\driver\\model.dat", "QRE_DeleteParam32",
                                                   "QRE_FreeQRE32"}));
}

TEST_F(ColourEngineTest, LibraryLackingAnEntryPointOrAnEngineIsNotUsed) {
  // Entry points are looked up before the engine is opened, so a library lacking one leaves no
  // line in the log.
  ASSERT_NE(Bound(u"tarnqre_partial.dll"), nullptr);
  EXPECT_FALSE(clr_HasColourEngine(state_));
  EXPECT_TRUE(EngineLog().empty());  // not even opened
  clr_ColourStateFree(&state_);
  setenv("TARN_QRE_FAIL", "QRE_LoadQRE32", 1);
  ASSERT_NE(Bound(), nullptr);
  EXPECT_FALSE(clr_HasColourEngine(state_));
  clr_ColourStateFree(&state_);
  ASSERT_NE(Bound(u"tarnqre_missing.dll"), nullptr);
  EXPECT_FALSE(clr_HasColourEngine(state_));
  // Without an engine, images are never collected.
  tarnrender::ImageSequenceKey key{};
  // The image itself would qualify, with 24 bits and SRCCOPY; the missing engine alone keeps it on
  // the direct route, and that is no failure.
  EXPECT_EQ(clr_DecideCollecting(state_, &key, 10, 10, 24, kRopMode, kSrcCopy, 1, nullptr, nullptr), 0);
  EXPECT_EQ(clr_ImageRoute(state_), tarnrender::kRouteDirect);
}

// ClearColourSettings leaves the engine mode at 0; the load then answers -1 and no call reaches
// the log.
TEST_F(ColourEngineTest, EngineModeZeroNeverLoadsTheLibrary) {
  ClearColourSettings();
  ASSERT_EQ(clr_ColourStateCreate(&state_, pdev_->devmode, nullptr, nullptr), 0);
  EXPECT_EQ(clr_LoadColourEngine(state_, nullptr), -1);
  EXPECT_FALSE(clr_HasColourEngine(state_));
  EXPECT_TRUE(EngineLog().empty());
}

// A name may not hold a slash, a backslash or a colon, nor be a single dot, a double dot or empty.
// Dots matter when they are the whole name, so ..x passes. ModelEngineTest shows the rule at work
// on a name that comes from a model.
TEST(ColourEngineName, OnlyPlainFileNamesAreAccepted) {
  struct Case {
    const char16_t* name;
    bool plain;
  };
  const Case cases[] = {{u"tarnqre.dll", true}, {u"QRE", true},         {u"..\\x.dll", false}, {u"C:\\x.dll", false},
                        {u"sub/x.dll", false},  {u"..", false},         {u".", false},         {u"", false},
                        {u"a:b", false},        {u"\\\\srv\\x", false}, {u"..x", true}};
  for (const auto& c : cases) EXPECT_EQ(clr_IsPlainFileName(c.name), c.plain);
  EXPECT_FALSE(clr_IsPlainFileName(nullptr));
}

// The answers are 6 for an image that begins a new sequence, 7 for one that goes on with it and 8
// for one that cannot be in any. A sequence needs one common dimension: once the other differs it
// is set to 0 and no longer compared. That is why 90 x 40 after 100 x 40 begins anew: the key had
// dropped the height by then.
TEST(ImageSequence, TrackingFollowsWidthAndHeight) {
  struct Step {
    ULONG width, height;
    int bits, ropMode, rop, kind, answer;
    tarnrender::ImageSequenceKey key;
  };
  // The steps share one key, so their order matters. An image that cannot be collected clears the
  // key, and the 60 x 10 image of 16 bits after it is new again.
  const Step steps[] = {
      {100, 20, 24, kRopMode, kSrcCopy, 1, 6, {1, 24, 100, 20}},
      {100, 20, 24, kRopMode, kSrcCopy, 1, 7, {1, 24, 100, 20}},
      {100, 30, 24, kRopMode, kSrcCopy, 1, 7, {1, 24, 100, 0}},   // same width: the height is forgotten
      {100, 40, 24, kRopMode, kSrcCopy, 1, 7, {1, 24, 100, 0}},
      {90, 40, 24, kRopMode, kSrcCopy, 1, 6, {1, 24, 90, 40}},    // only the width was kept: new
      {80, 40, 24, kRopMode, kSrcCopy, 1, 7, {1, 24, 0, 40}},     // same height: the width is forgotten
      {70, 40, 24, kRopMode, kSrcCopy, 1, 7, {1, 24, 0, 40}},
      {70, 50, 24, kRopMode, kSrcCopy, 1, 6, {1, 24, 70, 50}},
      {70, 50, 32, kRopMode, kSrcCopy, 1, 6, {1, 32, 70, 50}},    // other pixel size
      {70, 50, 32, kRopMode, kSrcCopy, 2, 6, {2, 32, 70, 50}},    // other kind
      {60, 10, 32, kRopMode, kSrcCopy, 2, 6, {2, 32, 60, 10}},    // both differ
      {60, 10, 8, kRopMode, kSrcCopy, 2, 8, {}},                  // not 16, 24 or 32 bits
      {60, 10, 16, kRopMode, kSrcCopy, 2, 6, {2, 16, 60, 10}},
      {60, 10, 16, 1, kSrcCopy, 2, 8, {}},                        // other ROP mode
      {60, 10, 16, kRopMode, 0x66, 2, 8, {}},                     // other ROP
  };
  tarnrender::ImageSequenceKey key{};
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(n++);
    EXPECT_EQ(clr_TrackImageSequence(&key, s.width, s.height, s.bits, s.ropMode, s.rop, s.kind), s.answer);
    EXPECT_EQ(key.kind, s.key.kind);
    EXPECT_EQ(key.bitsPerPixel, s.key.bitsPerPixel);
    EXPECT_EQ(key.width, s.key.width);
    EXPECT_EQ(key.height, s.key.height);
  }
  EXPECT_EQ(clr_TrackImageSequence(nullptr, 1, 1, 24, kRopMode, kSrcCopy, 1), -1);
}

// Takes the place of the driver's flush: it notes the flag of each call and gives back answer.
// Flush is static since the decision takes a plain function and a context pointer, which leads
// back to this object.
struct FlushLog {
  std::vector<int> flags;
  int answer = 0;
  static int Flush(void* context, int flag) {
    auto* self = static_cast<FlushLog*>(context);
    self->flags.push_back(flag);
    return self->answer;
  }
};

// Two 24-bit SRCCOPY images of one width are collected after a flush; an
// 8-bit image flushes them and goes directly.
TEST_F(ColourEngineTest, EqualImagesAreCollectedAndAnOtherImageFlushesThem) {
  ASSERT_NE(Bound(), nullptr);
  ASSERT_TRUE(clr_HasColourEngine(state_));
  tarnrender::ImageSequenceKey key{};
  FlushLog flush;
  struct Step {
    ULONG height;
    int bits;
    std::vector<int> flushes;
    int route;
  };
  // The flush lists are running totals. The first image already asks for a flush, as it begins a
  // sequence; the second shares the width of 100 and adds none; the 8-bit image adds the second
  // flush before it goes directly.
  const Step steps[] = {{20, 24, {1}, tarnrender::kRouteCollect},
                        {30, 24, {1}, tarnrender::kRouteCollect},
                        {30, 8, {1, 1}, tarnrender::kRouteDirect}};
  for (const Step& s : steps) {
    ASSERT_EQ(clr_PrepareImageSteps(state_, pdev_), 0);
    ASSERT_EQ(clr_DecideCollecting(state_, &key, 100, s.height, s.bits, kRopMode, kSrcCopy, 1, FlushLog::Flush, &flush),
              0);
    EXPECT_EQ(flush.flags, s.flushes);
    EXPECT_EQ(clr_ImageRoute(state_), s.route);
  }
  flush.answer = -1;  // a flush that fails fails the decision
  EXPECT_EQ(clr_DecideCollecting(state_, &key, 100, 20, 24, kRopMode, kSrcCopy, 1, FlushLog::Flush, &flush), -1);
}

Bytes Inverted(Bytes b) {
  for (auto& v : b) v = static_cast<BYTE>(255 - v);
  return b;
}

TEST_F(ColourEngineTest, CollectedImagesAreConvertedBandByBand) {
  ASSERT_NE(Bound(), nullptr);
  tarnrender::ImageSequenceKey key{};
  ASSERT_EQ(clr_DecideCollecting(state_, &key, 2, 1, 24, kRopMode, kSrcCopy, 1, nullptr, nullptr), 0);
  Bytes a = {1, 2, 3, 4, 5, 6}, b = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  const Bytes a0 = a, b0 = b;
  tarnrender::CachedImageRows entries[] = {{a.data(), 2, 1}, {b.data(), 2, 2}};
  // Drops the line logged when the engine was opened, so the list below holds the calls of the
  // flush alone.
  std::remove((std::string(std::getenv("TARN_ROOT")) + "/colour_engine.log").c_str());
  EXPECT_EQ(clr_ConvertCachedImages(state_, entries, 2, 1), 0);
  EXPECT_EQ(a, Inverted(a0));
  EXPECT_EQ(b, Inverted(b0));
  // The engine sees the images twice: it is shown all of them to build its parameters, and the
  // conversion starts once that set is ended. QRE_DeleteParam32 closes the flush; the engine
  // itself stays open.
  EXPECT_EQ(EngineLog(), (std::vector<std::string>{"QRE_CreateParam_Begin32 5", "QRE_CreateParam32 2x1",
                                                   "QRE_CreateParam32 2x2", "QRE_CreateParam_End32",
                                                   "QRE_ColorConvert32 2x1", "QRE_ColorConvert32 2x2",
                                                   "QRE_DeleteParam32"}));
  EXPECT_EQ(clr_ConvertCachedImages(state_, entries, 0, 1), 0);  // empty list
}

TEST_F(ColourEngineTest, EachRefusingEntryFailsTheFlush) {
  const char* const entries[] = {"QRE_CreateParam_Begin32", "QRE_CreateParam32", "QRE_CreateParam_End32",
                                 "QRE_ColorConvert32"};
  for (const char* entry : entries) {
    SCOPED_TRACE(entry);
    unsetenv("TARN_QRE_FAIL");
    // Bound overwrites state_, so the state of the last round goes first; the entry that is to
    // refuse is named only after binding.
    if (state_ != nullptr) clr_ColourStateFree(&state_);
    ASSERT_NE(Bound(), nullptr);
    tarnrender::ImageSequenceKey key{};
    ASSERT_EQ(clr_DecideCollecting(state_, &key, 1, 1, 24, kRopMode, kSrcCopy, 1, nullptr, nullptr), 0);
    setenv("TARN_QRE_FAIL", entry, 1);
    Bytes rows = {1, 2, 3};
    tarnrender::CachedImageRows image{rows.data(), 1, 1};
    EXPECT_EQ(clr_ConvertCachedImages(state_, &image, 1, 1), tarnrender::kEngineRefused);
  }
}

TEST_F(ColourEngineTest, EngineThatSkipsAndMemoryFlushesLeaveRowsToTheDriver) {
  ASSERT_NE(Bound(), nullptr);
  tarnrender::ImageSequenceKey key{};
  Bytes rows = {1, 2, 3};
  tarnrender::CachedImageRows image{rows.data(), 1, 1};
  // The engine ends the set with 1: no conversion follows.
  setenv("TARN_QRE_SKIP", "1", 1);
  ASSERT_EQ(clr_DecideCollecting(state_, &key, 1, 1, 24, kRopMode, kSrcCopy, 1, nullptr, nullptr), 0);
  // Answer 1 from the end of the set is not a refusal: the call succeeds and the rows keep their
  // bytes.
  EXPECT_EQ(clr_ConvertCachedImages(state_, &image, 1, 1), 0);
  EXPECT_EQ(rows, (Bytes{1, 2, 3}));
  // A low-memory flush (flag 0) leaves the engine out.
  unsetenv("TARN_QRE_SKIP");
  key = {};
  ASSERT_EQ(clr_DecideCollecting(state_, &key, 1, 1, 24, kRopMode, kSrcCopy, 1, nullptr, nullptr), 0);
  ASSERT_EQ(clr_ImageRoute(state_), tarnrender::kRouteCollect);
  std::remove((std::string(std::getenv("TARN_ROOT")) + "/colour_engine.log").c_str());
  EXPECT_EQ(clr_ConvertCachedImages(state_, &image, 1, 0), 0);
  EXPECT_EQ(rows, (Bytes{1, 2, 3}));
  EXPECT_TRUE(EngineLog().empty());
  EXPECT_EQ(clr_ImageRoute(state_), tarnrender::kRouteDirect);
}

}  // namespace

namespace {

// The sample model naming `library` as its engine library (driver-file
// selector 4).
std::string ModelWithEngine(const std::string& library) {
  std::string source = tarn::testing::SampleModelSource();
  const std::string help = "section 21 \"tarnhelp.chm\"";
  const std::size_t at = source.find(help);
  // An empty string tells that the sample model does not have the line to replace; the caller
  // asserts on it rather than test a model without the engine.
  if (at == std::string::npos) return {};
  source.replace(at, help.size(), "section 21 \"" + library + "\"");
  return source;
}

class ModelEngineTest : public ColourStateTest {
 protected:
  // The stand-in engine copied into the driver's folder and the one above
  // it (where a model's relative path would reach).
  void CopyStubToDriverFolder() {
    const std::string from = std::string(TARN_TEST_MODULE_DIR) + "/libtarnqre_stub.so";
    // With a copy in both places the relative path would find a library, so when it is not loaded
    // the name is the reason and not a missing file.
    for (const std::string& to : {driver_.Dir(), driver_.Dir() + "/.."})
      ASSERT_EQ(std::system(("cp '" + from + "' '" + to + "/libtarnqre_stub.so'").c_str()), 0);
  }
};

TEST_F(ModelEngineTest, ModelsEngineLibraryIsLoadedFromTheDriverFolder) {
  CopyStubToDriverFolder();
  struct Case {
    const char* library;
    const char16_t* printer;
    bool engine;
  };
  const Case cases[] = {
      {"tarnqre_stub.dll", u"Engine printer", true},
      {"..\\\\tarnqre_stub.dll", u"Engine path printer", false},  // not a plain file name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    const std::string source = ModelWithEngine(c.library);
    ASSERT_FALSE(source.empty());
    const std::string file = c.engine ? "VTQQRE" : "VTQQREP";
    UsePrinter(AddModelPrinter(source, file, c.printer));
    ASSERT_NE(pdev_, nullptr);
    ClearColourSettings();
    Set(fid::kColourEngineMode, 5);
    ColourState* state = nullptr;
    // Given a printer handle, the creation itself finds and loads the model's library; no
    // clr_BindColourEngine is needed.
    ASSERT_EQ(clr_ColourStateCreate(&state, pdev_->devmode, nullptr, pdev_->printerHandle), 0);
    EXPECT_EQ(clr_HasColourEngine(state), c.engine);
    clr_ColourStateFree(&state);
  }
  const auto log = EngineLog();
  // One load, one parameter delete and one free, all from the plain name; the case with a path
  // adds no line.
  ASSERT_EQ(log.size(), 3u);
  // The engine opens the model's selector-1 file of the driver folder.
  EXPECT_EQ(log[0].rfind("QRE_LoadQRE32 C:\\", 0), 0u) << log[0];
  EXPECT_NE(log[0].find("\\tarnui.dll"), std::string::npos) << log[0];
}

}  // namespace
