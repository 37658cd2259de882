// The ICC reader and the colour transforms: profiles written by the tests'
// own writer, checked against the conversion formulas in double precision,
// every refusal, the monitor simulation, gray curves and the sRGB encoding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "icc_test_support.h"
#include "tarncore/color_adjust.h"
#include "tarnrender/colour_state.h"

namespace {
using namespace icctest;
using tarnrender::ColourTransform;

// Builds ICC profiles in memory, parses them and compares the resulting colours with the same
// conversion done here in double precision. The expected path goes from device values through the
// colorants or a table to XYZ, then through AdaptToD65 and the kS matrix to EncodeByte; the actual
// one goes through Parse and Convert. The refusal cases start from one complete profile and damage
// a single thing in each copy. Several tests reuse one ColourTransform, so a parse or build must
// fully replace what the last one left, also when it refuses. The last tests cover the transforms
// that need no profile: sRGB encoding, monitor simulation and gray curves.
double SrgbDecode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double SrgbEncode(double x) {
  // Mixes of colorants can fall outside the sRGB range. Clamping first keeps the result between 0
  // and 1, and so EncodeByte between 0 and 255.
  x = std::fmin(1.0, std::fmax(0.0, x));
  return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}
// Rounds to the nearest level: linear 0.5 encodes to about 0.7354, times 255 is 187.5 and a
// little, which gives 188.
int EncodeByte(double linear) { return static_cast<int>(std::lround(255.0 * SrgbEncode(linear))); }

// Samples the decoding curve evenly from 0 to 65535, both ends included. It needs at least two
// entries, because the step is 1 / (entries - 1).
std::vector<std::uint16_t> SrgbCurve(int entries) {
  std::vector<std::uint16_t> c;
  for (int i = 0; i < entries; ++i) c.push_back(static_cast<std::uint16_t>(std::lround(65535 * SrgbDecode(i / double(entries - 1)))));
  return c;
}

int Parse(ColourTransform* t, const Bytes& b) { return clr_ParseIccProfile(t, b.data(), b.size()); }

// XYZ to linear sRGB.
constexpr double kS[9] = {3.241, -1.5374, -0.4986, -0.9692, 1.876, 0.0416, 0.0556, -0.204, 1.057};
// The D65 white, from x 0.3127, y 0.3290.
constexpr double kD65[3] = {0.3127 / 0.3290, 1.0, (1 - 0.3127 - 0.3290) / 0.3290};

// Bradford's adaptation of XYZ from white `from` to D65, in double
// precision (its own copy of the cone matrix).
void AdaptToD65(const double from[3], double xyz[3]) {
  constexpr double kB[9] = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
  constexpr double kBInverse[9] = {0.9869929, -0.1470543, 0.1599627, 0.4323053, 0.5183603, 0.0492912,
                                   -0.0085287, 0.0400428, 0.9684867};
  // Writes out while still reading v, so the two must be different arrays. That is why the cone
  // values go through c before the result is put back into xyz.
  auto cone = [&](const double* m, const double v[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = m[i * 3] * v[0] + m[i * 3 + 1] * v[1] + m[i * 3 + 2] * v[2];
  };
  double src[3], dst[3], c[3];
  cone(kB, from, src);
  cone(kB, kD65, dst);
  cone(kB, xyz, c);
  // Scales each cone response by the ratio of the two whites. The white `from` itself has c equal
  // to src, so it lands exactly on dst, the D65 white.
  for (int i = 0; i < 3; ++i) c[i] *= dst[i] / src[i];
  cone(kBInverse, c, xyz);
}
constexpr double kD50[3] = {0.9642, 1.0, 0.8249};

struct Pixel {
  int r, g, b;
};
const Pixel kPixels[] = {{0, 0, 0}, {255, 255, 255}, {128, 128, 128}, {200, 90, 40}, {30, 160, 220}, {100, 200, 100}, {250, 240, 10}};

// Takes and returns red, green, blue, while clr_ApplyTransform works on pixels stored as blue,
// green, red; both swaps are done here.
void Convert(const ColourTransform& t, const Pixel& p, int out[3]) {
  BYTE in[3] = {static_cast<BYTE>(p.b), static_cast<BYTE>(p.g), static_cast<BYTE>(p.r)}, o[3];
  clr_ApplyTransform(&t, in, o, 1);
  out[0] = o[2];
  out[1] = o[1];
  out[2] = o[0];
}

// --- refusals -----------------------------------------------------------------------------------

Profile Complete() { return SrgbLikeMatrixProfile(CurveTag(SrgbCurve(256))); }

struct Refusal {
  const char* name;
  Bytes bytes;
  int code;
};

// Meant for cutting: a length above the current size would add zero bytes instead.
Bytes Truncate(Bytes b, std::size_t n) {
  b.resize(n);
  return b;
}
// Writes v big-endian, as ICC files store numbers, over the four bytes from `at`, all of which
// must exist. The value 0x10000000 becomes the bytes 10 00 00 00.
Bytes Patch32(Bytes b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  return b;
}
// Works on its own copy, so the profile passed in can serve for further cases. A field name other
// than these four changes nothing.
Profile With(Profile p, const char* field, const char* value) {
  std::string f = field;
  if (f == "class") p.deviceClass = value;
  if (f == "space") p.colourSpace = value;
  if (f == "pcs") p.connection = value;
  if (f == "sig") p.signature = value;
  return p;
}
// The data is moved into the matching tag, so the signature should occur once in the profile. A
// signature that is not there leaves the profile unchanged.
Profile Replace(Profile p, const char* sig, Bytes data) {
  for (auto& [s, d] : p.tags)
    if (s == sig) d = std::move(data);
  return p;
}
Profile Without(Profile p, const char* sig) {
  std::erase_if(p.tags, [&](const auto& t) { return t.first == sig; });
  return p;
}
// Each output channel depends on one input only, which is enough for the refusals and truncations,
// where no colour is compared.
auto Ramp = [](double r, double g, double b, int c) { return c == 0 ? r * 0.45 : c == 1 ? g * 0.48 : b * 0.4; };

std::vector<Refusal> Refusals() {
  const Bytes good = Complete().Build();
  // This profile keeps its colorants and curves. The cases that add a damaged A2B0 to it therefore
  // also show that the parser refuses such a profile and does not fall back to the matrix.
  Profile scanner = With(Complete(), "class", "scnr");
  Bytes lutTag = LutTag(false, 5, Ramp);
  Bytes bigGrid = lutTag;
  // Byte 10 of a LUT tag is the number of grid points per channel. With 200 the grid alone would
  // need 200 x 200 x 200 x 3 = 24,000,000 bytes.
  bigGrid[10] = 200;  // a grid far larger than the tag
  Bytes mft2Small = LutTag(true, 3, Ramp, 2, 2);
  // Bytes 48 and 49 of an mft2 tag hold the number of input table entries, big-endian. A single
  // entry leaves no interval to interpolate in.
  mft2Small[48] = 0;
  mft2Small[49] = 1;  // one input entry
  Bytes twoInputs = lutTag;
  // Byte 8 is the number of input channels, and an RGB profile needs three.
  twoInputs[8] = 2;
  Bytes shortCurve = CurveTag({0, 100, 200});
  // Byte 11 is the low byte of the curve's entry count. It says 200 where three 16-bit entries
  // follow.
  shortCurve[11] = 200;  // more entries than the tag holds
  // The first tag's offset (rXYZ) past the end of the file.
  const Bytes farTag = Patch32(good, 132 + 4, static_cast<std::uint32_t>(good.size()));
  // A tag size that runs past the end of the file.
  const Bytes longTag = Patch32(good, 132 + 8, static_cast<std::uint32_t>(good.size()));
  // The connection space code also stands for a tag that is absent, damaged or of the wrong type.
  // A monitor profile with Lab gets the class code instead, while Luv gets the connection space
  // code. The huge tag count would need 0x10000000 x 12 bytes of table, so the parser has to
  // compare it with the file size before it reads any record.
  return {
      {"empty", {}, tarncore::kIccShortHeader},
      {"header only", Truncate(good, 100), tarncore::kIccShortHeader},
      {"tag table past the file", Patch32(good, 128, 0x10000000), tarncore::kIccShortHeader},
      {"no acsp", With(Complete(), "sig", "xxxx").Build(), tarncore::kIccNoSignature},
      {"CMYK", With(Complete(), "space", "CMYK").Build(), tarncore::kIccWrongClassOrSpace},
      {"printer class", With(Complete(), "class", "prtr").Build(), tarncore::kIccWrongClassOrSpace},
      {"monitor with Lab", With(Complete(), "pcs", "Lab ").Build(), tarncore::kIccWrongClassOrSpace},
      {"other connection space", With(Complete(), "pcs", "Luv ").Build(), tarncore::kIccWrongConnectionSpace},
      {"scanner LUT without white", Without(scanner, "wtpt").Tag("A2B0", lutTag).Build(),
       tarncore::kIccWrongConnectionSpace},
      {"no blue curve", Without(Complete(), "bTRC").Build(), tarncore::kIccWrongConnectionSpace},
      {"colorant of type curv", Replace(Complete(), "rXYZ", CurveTag({})).Build(), tarncore::kIccWrongConnectionSpace},
      {"curve of type XYZ", Replace(Complete(), "gTRC", XyzTag(1, 1, 1)).Build(), tarncore::kIccWrongConnectionSpace},
      {"short XYZ tag", Replace(Complete(), "wtpt", Truncate(XyzTag(1, 1, 1), 16)).Build(),
       tarncore::kIccWrongConnectionSpace},
      {"curve count past its tag", Replace(Complete(), "rTRC", shortCurve).Build(), tarncore::kIccWrongConnectionSpace},
      {"tag offset past the file", farTag, tarncore::kIccWrongConnectionSpace},
      {"tag size past the file", longTag, tarncore::kIccWrongConnectionSpace},
      {"grid past its tag", Profile(scanner).Tag("A2B0", bigGrid).Build(), tarncore::kIccWrongConnectionSpace},
      {"mft2 with one input entry", Profile(scanner).Tag("A2B0", mft2Small).Build(), tarncore::kIccWrongConnectionSpace},
      {"LUT of two inputs", Profile(scanner).Tag("A2B0", twoInputs).Build(), tarncore::kIccWrongConnectionSpace},
      {"LUT tag cut short", Profile(scanner).Tag("A2B0", Truncate(lutTag, 900)).Build(),
       tarncore::kIccWrongConnectionSpace},
      {"LUT of another type", Profile(scanner).Tag("A2B0", CurveTag({})).Build(), tarncore::kIccWrongConnectionSpace},
  };
}

TEST(IccProfile, EachMalformedOrUnsupportedProfileIsRefusedWithItsCode) {
  for (const auto& c : Refusals()) {
    SCOPED_TRACE(c.name);
    ColourTransform t;
    // Starts from a mode that is not none, so the last check proves that the refusal itself resets
    // it.
    t.mode = tarnrender::kTransformMatrix;
    // For an empty vector data() may or may not be null, so null is passed explicitly.
    EXPECT_EQ(clr_ParseIccProfile(&t, c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size()), c.code);
    EXPECT_EQ(t.mode, tarnrender::kTransformNone);
  }
}

TEST(IccProfile, EveryTruncationOfAValidProfileIsRefusedWithoutReadingPastIt) {
  const Bytes full = Profile(With(Complete(), "class", "scnr")).Tag("A2B0", LutTag(true, 3, Ramp, 4, 5)).Build();
  ColourTransform t;
  ASSERT_EQ(Parse(&t, full), 0);
  for (std::size_t n = 0; n < full.size(); ++n) {
    // A copy of exactly n bytes, so that the sanitizer sees any over-read.
    std::unique_ptr<std::uint8_t[]> cut(new std::uint8_t[n + 1]);
    std::memcpy(cut.get(), full.data(), n);
    const int rc = clr_ParseIccProfile(&t, cut.get(), n);
    // While the header or the tag table is cut, the short header code applies. Once both are
    // whole, a tag reaches past the end and the other code is due. No shorter piece may pass as a
    // valid profile.
    EXPECT_TRUE(rc == tarncore::kIccShortHeader || rc == tarncore::kIccWrongConnectionSpace) << n << ": " << rc;
  }
}

// --- matrix profiles ---------------------------------------------------------------------------

TEST(IccProfile, MatrixProfilesOfEveryCurveFormMapGraysToThemselves) {
  struct Case {
    const char* name;
    Bytes curve;
    int tolerance;
  };
  // The curve with 37 entries gets one more level of tolerance, because straight lines between so
  // few points stray further from the sRGB curve.
  const Case cases[] = {
      {"256 entries", CurveTag(SrgbCurve(256)), 2},
      {"1024 entries", CurveTag(SrgbCurve(1024)), 2},
      {"37 entries", CurveTag(SrgbCurve(37)), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ColourTransform t;
    ASSERT_EQ(Parse(&t, SrgbLikeMatrixProfile(c.curve).Build()), 0);
    EXPECT_EQ(t.mode, tarnrender::kTransformMatrix);
    for (int v = 0; v < 256; v += 5) {
      int out[3];
      Convert(t, {v, v, v}, out);
      for (int ch : out) EXPECT_NEAR(ch, v, c.tolerance) << v;
    }
  }
}

TEST(IccProfile, CurveOfOneEntryIsAGammaAndOfNoneTheIdentity) {
  ColourTransform t;
  // A single entry is not a sample but an exponent with eight fractional bits: 0x0233 is 563, and
  // 563 / 256 is about 2.199. The expected table values are rounded down, not to the nearest.
  ASSERT_EQ(Parse(&t, SrgbLikeMatrixProfile(CurveTag({0x0233})).Build()), 0);  // 2.2 in 8.8
  const double gamma = 0x0233 / 256.0;
  for (int i : {0, 1, 64, 128, 200, 255})
    EXPECT_EQ(t.curve[1][i], static_cast<std::uint16_t>(std::floor(65535 * std::pow(i / 255.0, gamma)))) << i;
  ASSERT_EQ(Parse(&t, SrgbLikeMatrixProfile(CurveTag({})).Build()), 0);
  // With no entries the curve is a straight line. The factor 257 stretches a byte over the full 16
  // bits: 128 becomes 32896 and 255 becomes 65535.
  for (int i : {0, 1, 128, 255}) EXPECT_EQ(t.curve[2][i], i * 257);
}

// A monitor profile: colorants, curves and white make a matrix transform;
// the colours are the colorants' mix, adapted from the white of all three at
// full drive to D65 (Bradford) and taken to sRGB; the media white (here
// D65) does not enter.
TEST(IccProfile, MatrixProfileFollowsTheColorantsInDoublePrecision) {
  // Each row is the XYZ of one colorant, in the order red, green, blue. The curves below are
  // empty, so a device value of px / 255 is already linear light.
  const double col[3][3] = {{0.41, 0.21, 0.02}, {0.36, 0.70, 0.12}, {0.18, 0.07, 0.95}};
  Profile p;
  p.Tag("rXYZ", XyzTag(col[0][0], col[0][1], col[0][2]))
      .Tag("gXYZ", XyzTag(col[1][0], col[1][1], col[1][2]))
      .Tag("bXYZ", XyzTag(col[2][0], col[2][1], col[2][2]))
      .Tag("wtpt", XyzTag(kD65[0], kD65[1], kD65[2]))
      .Tag("rTRC", CurveTag({}))
      .Tag("gTRC", CurveTag({}))
      .Tag("bTRC", CurveTag({}));
  ColourTransform t;
  ASSERT_EQ(Parse(&t, p.Build()), 0);
  double white[3] = {};
  // The sum is the colour of all three channels at full drive: X 0.95, Y 0.98, Z 1.09. Adapting
  // from it instead of from the wtpt tag turns pixel 255, 255, 255 into exact sRGB white.
  for (int row = 0; row < 3; ++row) white[row] = col[0][row] + col[1][row] + col[2][row];
  for (const auto& px : kPixels) {
    SCOPED_TRACE(testing::Message() << px.r << "," << px.g << "," << px.b);
    const double in[3] = {px.r / 255.0, px.g / 255.0, px.b / 255.0};
    double xyz[3] = {};
    for (int row = 0; row < 3; ++row)
      for (int k = 0; k < 3; ++k) xyz[row] += col[k][row] * in[k];
    // The order matters: the mix is made in the profile's own white first, and only the adapted
    // XYZ may go through kS, which expects D65.
    AdaptToD65(white, xyz);
    int out[3];
    Convert(t, px, out);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(out[c], EncodeByte(kS[c * 3] * xyz[0] + kS[c * 3 + 1] * xyz[1] + kS[c * 3 + 2] * xyz[2]), 2) << c;
  }
}

// --- LUT profiles --------------------------------------------------------------------------------

// Grids linear in the input, so any interpolation reproduces them: XYZ of
// a fixed colorant matrix, and Lab of simple differences.
constexpr double kGridXyz[3][3] = {{0.40, 0.35, 0.18}, {0.21, 0.70, 0.07}, {0.02, 0.12, 0.95}};
// Returns the node as a fraction of full scale. XYZ 1.0 is stored as 32768 of 65535, so the factor
// puts 1.0 at just over one half and leaves room for values above 1.
double XyzNode(double r, double g, double b, int c) {
  return (kGridXyz[c][0] * r + kGridXyz[c][1] * g + kGridXyz[c][2] * b) * 32768.0 / 65535.0;
}
// Over the whole input range L runs from 30 to 90, and a and b from -40 to 40. These all lie
// inside the range that LabNode can encode, so no node is clipped.
double LabL(double, double g, double) { return 30 + 60 * g; }
double LabA(double r, double g, double) { return 40 * (r - g); }
double LabB(double, double g, double b) { return 40 * (g - b); }
// Uses the 16-bit Lab encoding of LUT tags: L times 652.8, so that 100 is stored as 65280, and a
// or b plus 128, times 256, so that 0 is stored as 32768. Dividing by 65535 gives the fraction of
// full scale.
double LabNode(double r, double g, double b, int c) {
  if (c == 0) return LabL(r, g, b) * 652.8 / 65535.0;
  return ((c == 1 ? LabA(r, g, b) : LabB(r, g, b)) + 128.0) * 256.0 / 65535.0;
}
// Undoes the Lab cube root. Below the limit the curve is a straight line, and both branches give
// about 0.008856 where they meet, so there is no step between them.
double LabF(double t) { return t > 0.206893 ? t * t * t : (t - 16.0 / 116.0) / 7.787; }

TEST(IccProfile, LutProfilesFollowTheConversionInDoublePrecision) {
  struct Case {
    const char* name;
    bool mft2, lab;
    int grid, in, out, tolerance;
  };
  // mft1 tables have 256 entries by definition, while mft2 states its own counts, so those cases
  // use different sizes to exercise the interpolation in the input and output tables.
  const Case cases[] = {
      // An 8-bit grid holds XYZ in steps of 1/128: dark red of a blue-green
      // (red = 3.24 X - 1.54 Y - 0.5 Z) moves by up to 6 levels.
      {"mft1 XYZ", false, false, 9, 256, 256, 6}, {"mft2 XYZ", true, false, 5, 40, 1000, 2},
      {"mft1 Lab", false, true, 9, 256, 256, 3},  {"mft2 Lab", true, true, 17, 256, 4096, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Profile p;
    // The scanner class makes the parser use the A2B0 table. It also wants a wtpt tag for this,
    // although the value does not affect the colours.
    p.deviceClass = "scnr";
    p.connection = c.lab ? "Lab " : "XYZ ";
    p.Tag("wtpt", XyzTag(kD65[0], kD65[1], kD65[2]))
        .Tag("A2B0", c.lab ? LutTag(c.mft2, c.grid, LabNode, c.in, c.out) : LutTag(c.mft2, c.grid, XyzNode, c.in, c.out));
    ColourTransform t;
    ASSERT_EQ(Parse(&t, p.Build()), 0);
    ASSERT_EQ(t.mode, tarnrender::kTransformTable);
    for (const auto& px : kPixels) {
      SCOPED_TRACE(testing::Message() << px.r << "," << px.g << "," << px.b);
      const double r = px.r / 255.0, g = px.g / 255.0, b = px.b / 255.0;
      double xyz[3];
      if (c.lab) {
        // The standard way back from Lab to XYZ. White pixels give L = 90 with a and b zero, so
        // all three are 106 / 116 = 0.9138 and Y is about 0.763: a light neutral gray, not white.
        const double fy = (LabL(r, g, b) + 16) / 116, fx = fy + LabA(r, g, b) / 500, fz = fy - LabB(r, g, b) / 200;
        xyz[0] = kD50[0] * LabF(fx);
        xyz[1] = LabF(fy);
        xyz[2] = kD50[2] * LabF(fz);
      } else {
        // The same colorants as in XyzNode, without the storage factor, because the parser has to
        // undo that one itself.
        for (int k = 0; k < 3; ++k) xyz[k] = kGridXyz[k][0] * r + kGridXyz[k][1] * g + kGridXyz[k][2] * b;
      }
      // The table's colours are relative to the connection space's D50
      // white, whatever the media white (here D65).
      AdaptToD65(kD50, xyz);
      int out[3];
      Convert(t, px, out);
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(out[ch], EncodeByte(kS[ch * 3] * xyz[0] + kS[ch * 3 + 1] * xyz[1] + kS[ch * 3 + 2] * xyz[2]),
                    c.tolerance)
            << ch;
    }
  }
}

TEST(IccProfile, ScannerWithLutAndWhiteUsesTheLutMonitorItsColorants) {
  const Bytes lut = LutTag(false, 3, XyzNode);
  ColourTransform t;
  ASSERT_EQ(Parse(&t, Profile(With(Complete(), "class", "scnr")).Tag("A2B0", lut).Build()), 0);
  EXPECT_EQ(t.mode, tarnrender::kTransformTable);
  // The same LUT in the monitor profile is ignored. Parsing into the transform that still holds
  // the scanner's table must also drop that table, which the null check below confirms.
  ASSERT_EQ(Parse(&t, Profile(Complete()).Tag("A2B0", lut).Build()), 0);
  EXPECT_EQ(t.mode, tarnrender::kTransformMatrix);
  EXPECT_EQ(t.table, nullptr);
}

// The free sRGB profiles Debian ships, when installed.
TEST(IccProfile, RealSrgbProfileMapsGraysToThemselves) {
  const char* const kPaths[] = {"/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/colord/sRGB.icc",
                                "/usr/share/color/icc/ghostscript/srgb.icc"};
  // Counts the profiles found, so the test is skipped only when none of the paths exists. A
  // profile that is present but does not load fails the test.
  int tried = 0;
  for (const char* path : kPaths) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) continue;
    std::fclose(f);
    ++tried;
    SCOPED_TRACE(path);
    ColourTransform t;
    ASSERT_EQ(clr_LoadIccProfile(&t, path), 0);
    for (int v = 0; v < 256; ++v) {
      int out[3];
      Convert(t, {v, v, v}, out);
      for (int ch : out) ASSERT_NEAR(ch, v, 2) << v;
    }
  }
  if (tried == 0) GTEST_SKIP() << "no sRGB profile installed (package icc-profiles-free)";
}

// Installed monitor profiles whose tone curves take each form: a gamma
// (one entry), 256 entries (the L* curve) and 1024 entries (sRGB). Their
// white points differ (D65, D50), but the white is adapted to sRGB's, so a
// gray comes out gray: its curve's value, encoded as sRGB.
TEST(IccProfile, RealProfilesOfEachCurveFormFollowTheirCurves) {
  auto gamma22 = [](double v) { return std::pow(v, 563.0 / 256.0); };  // 2.1992 as the profile stores it
  // Treats v as lightness from 0 to 1 and returns luminance. The cube applies above L = 8 and a
  // straight line below it; at 8 both give about 0.00886.
  auto lstar = [](double v) {
    const double l = 100.0 * v;
    return l > 8.0 ? std::pow((l + 16.0) / 116.0, 3.0) : l / 903.3;
  };
  auto srgb = [](double v) { return SrgbDecode(v); };
  struct Case {
    const char* path;
    std::function<double(double)> curve;
  };
  const Case cases[] = {
      {"/usr/share/color/icc/compatibleWithAdobeRGB1998.icc", gamma22},
      {"/usr/share/color/icc/LStar-RGB.icc", lstar},
      {"/usr/share/color/icc/sRGB.icc", srgb},
  };
  int tried = 0;
  for (const Case& c : cases) {
    FILE* f = std::fopen(c.path, "rb");
    if (f == nullptr) continue;
    std::fclose(f);
    ++tried;
    SCOPED_TRACE(c.path);
    ColourTransform t;
    ASSERT_EQ(clr_LoadIccProfile(&t, c.path), 0);
    EXPECT_EQ(t.mode, tarnrender::kTransformMatrix);
    // Holds the previous gray's green value, so that the curve is also checked for never falling
    // from one level to the next, which a tolerance of 2 alone would let through.
    int previous = 0;
    for (int v = 0; v < 256; ++v) {
      int out[3];
      Convert(t, {v, v, v}, out);
      for (int ch = 0; ch < 3; ++ch)
        ASSERT_NEAR(out[ch], EncodeByte(c.curve(v / 255.0)), 2) << "gray " << v << " channel " << ch;
      // Bounds red against blue directly, since each could be within its tolerance of 2 on
      // opposite sides and still show a tint.
      ASSERT_LE(std::abs(out[0] - out[2]), 1) << "gray " << v;
      ASSERT_GE(out[1], previous) << "gray " << v;
      previous = out[1];
    }
  }
  if (tried == 0) GTEST_SKIP() << "no profiles of package icc-profiles-free installed";
}

TEST(IccProfile, LoaderReportsAFileThatCannotBeOpened) {
  ColourTransform t;
  EXPECT_EQ(clr_LoadIccProfile(&t, "/nonexistent/profile.icc"), tarncore::kIccCannotOpen);
  // A null path has a code of its own, apart from that of a file that cannot be opened, and it
  // also leaves the transform unset.
  EXPECT_EQ(clr_LoadIccProfile(&t, nullptr), tarncore::kIccNoPath);
  EXPECT_EQ(t.mode, tarnrender::kTransformNone);
}

// --- encoding, monitor simulation, gray curves ------------------------------------------------

TEST(ColourTransform, LinearValuesEncodeAsSrgbBytes) {
  // The input scale is 0 to 4095 for linear 0 to 1: 1024 is about a quarter and encodes to 137,
  // 2048 about a half and encodes to 188. Values outside the scale are held at its ends.
  EXPECT_EQ(clr_EncodeLinear(1024), 137);
  EXPECT_EQ(clr_EncodeLinear(2048), 188);
  EXPECT_EQ(clr_EncodeLinear(0), 0);
  EXPECT_EQ(clr_EncodeLinear(4095), 255);
  EXPECT_EQ(clr_EncodeLinear(-5), 0);
  EXPECT_EQ(clr_EncodeLinear(9999), 255);
  // The step of 7 divides 4095 evenly (585 steps), so the loop checks both ends as well as values
  // between them.
  for (int i = 0; i <= 4095; i += 7) EXPECT_EQ(clr_EncodeLinear(i), EncodeByte(i / 4095.0)) << i;
}

TEST(ColourTransform, WithoutAUsableTransformPixelsAreCopied) {
  const BYTE in[6] = {1, 2, 3, 250, 128, 7};
  BYTE out[6] = {};
  clr_ApplyTransform(nullptr, in, out, 2);
  EXPECT_EQ(0, std::memcmp(in, out, 6));
  // A transform that was never loaded has mode none and must copy like a null one. The output is
  // cleared first, so the bytes of the first call cannot satisfy the second comparison.
  ColourTransform t;
  std::memset(out, 0, 6);
  clr_ApplyTransform(&t, in, out, 2);
  EXPECT_EQ(0, std::memcmp(in, out, 6));
}

TEST(ColourTransform, MonitorSimulationOfGammaAndWhitePoint) {
  ColourTransform t;
  // The gamma is given in tenths, so 22 stands for the 2.2 used in the curve check below. The
  // matrix is 16.16 fixed point with 65536 as 1.0, and its entries 0, 4 and 8 form the diagonal.
  ASSERT_EQ(clr_BuildMonitorTransform(&t, tarnrender::kWhite6500K, 22), 0);
  EXPECT_EQ(t.mode, tarnrender::kTransformMatrix);
  EXPECT_FALSE(t.nearWhite);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t.curve[0][i], std::lround(65535 * std::pow(i / 255.0, 2.2))) << i;
  // The 6,500 K monitor is sRGB's own: the matrix is close to the identity.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(t.matrix[i] / 65536.0, i % 4 == 0 ? 1.0 : 0.0, 0.002) << i;

  struct Refused {
    int white, gamma;
  };
  // The first refused call meets the valid transform built above, so it shows that a bad white
  // point or gamma also clears an earlier result.
  for (const Refused r : {Refused{3, 22}, Refused{-1, 22}, Refused{1, 20}, Refused{1, 0}}) {
    EXPECT_EQ(clr_BuildMonitorTransform(&t, r.white, r.gamma), -1) << r.white << " " << r.gamma;
    EXPECT_EQ(t.mode, tarnrender::kTransformNone);
  }
}

TEST(ColourTransform, WarmAndCoolMonitorsKeepWhiteWhiteAndTintNearWhite) {
  for (int white : {tarnrender::kWhite5000K, tarnrender::kWhite9300K}) {
    SCOPED_TRACE(white);
    ColourTransform t;
    // The gamma is 1.0, so the curves are straight and any change in a gray comes from the white
    // point.
    ASSERT_EQ(clr_BuildMonitorTransform(&t, white, 10), 0);
    EXPECT_TRUE(t.nearWhite);
    int out[3];
    Convert(t, {255, 255, 255}, out);
    // The matrix for these white points would tint full white as well. The nearWhite treatment has
    // to hold it at 254 or more in every channel.
    for (int ch : out) EXPECT_GE(ch, 254);
    // Below the near-white cube the matrix alone decides: a visible tint.
    Convert(t, {200, 200, 200}, out);
    EXPECT_NE(out[0], out[2]);
  }
}

TEST(GrayCurve, BrightnessAndContrastMoveGraysByTheirWholeOffset) {
  struct Case {
    int brightness, contrast;
    BYTE in, out;
  };
  // slope 1 + c x 0.003; offset b / 2 + (1 - slope) x 255, whole part.
  const Case cases[] = {
      {0, 0, 0, 0},        {0, 0, 128, 128},    {0, 0, 255, 255},   {20, 0, 100, 110},  {-20, 0, 100, 90},
      {100, 0, 0, 50},     {100, 0, 250, 255},  {-100, 0, 40, 0},   {0, 100, 0, 0},     {0, 100, 200, 184},
      {0, -100, 0, 76},    {0, -100, 255, 255}, {500, 0, 10, 60},   {0, 50, 128, 108},
  };
  for (const auto& c : cases) {
    tarnrender::GrayCurve curve{};
    ASSERT_EQ(clr_BuildGrayCurve(&curve, c.brightness, c.contrast), 0);
    BYTE out = 0;
    clr_ApplyGrayCurve(&curve, &c.in, &out, 1);
    EXPECT_EQ(out, c.out) << c.brightness << " " << c.contrast << " " << int(c.in);
  }
  const BYTE in[3] = {5, 6, 7};
  BYTE out[3] = {};
  // Without a curve the grays are copied unchanged, just as clr_ApplyTransform copies pixels
  // without a transform.
  clr_ApplyGrayCurve(nullptr, in, out, 3);
  EXPECT_EQ(0, std::memcmp(in, out, 3));
}

}  // namespace
