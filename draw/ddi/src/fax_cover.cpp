// The cover sheet's bytes: the cover texts encoded as cover-sheet records
// (big-endian numbers, IEEE single reals) with the widths of the model's
// fonts, the record naming a cover image kept in the printer, and the
// cover template file copied raw.
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "tarndevmode/printer_data.h"
#include "tarndraw/fax.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/xl_writer.h"
#include "tarnmodel/ddd_file.h"
#include "tarnmodel/ddd_format.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/byte_order.h"
#include "tarnrender/render.h"

namespace fid = tarndraw::fid;
namespace fx = tarndraw::fax;

namespace {

// Model sections: the cover fonts (record numbers of style 1 and 2) and the
// cover template file's name.
constexpr int kSectionCoverFonts = 27;
constexpr int kSectionCoverTemplate = 28;
// The font number of a font record has this bit set.
constexpr std::uint16_t kFontNumberBit = 0x2;

// The record marks.
constexpr char kMarkHeader[] = {'A', 'R', 'A', 'K', 0x02, 'A', 'L', 0x01, 0x00, 0x00, 0x00, 0x0D};
constexpr char kMarkPage[] = {'A', 'M', 0x02, 0x04, 0x00, 0x00, 0x00};
constexpr char kMarkFont[] = "DA";
constexpr char kMarkSize[] = "Db";
constexpr char kMarkText[] = "Dd";
constexpr char kMarkImage[] = "Eg";
constexpr std::uint8_t kTextKind = 0x02;
constexpr float kImageMatrix[6] = {1, 0, 0, 1, 0, 0};

// Units: points per inch, tenths of a millimetre per inch, size in tenths of
// a point, widths in thousandths of an em.
constexpr double kPointsPerInch = 72;
// A record x of 350 at 600 dpi becomes 350 * 600 / 254 = 826.8 device units.
constexpr double kTenthsMmPerInch = 254;
constexpr double kSizeTenths = 10;
constexpr double kSizeScale = 720;  // tenths of a point per inch
constexpr double kEm = 1000;

// A big-endian record writer into a fixed buffer; any overflow fails it.
class Records {
 public:
  Records(std::uint8_t* out, std::size_t capacity) : out_(out), capacity_(capacity) {}
  // Overflow sticks: after the first write that doesn't fit, later ones are dropped too, so a
  // caller can emit a whole record and test ok() once at the end. used_ never passes capacity_,
  // which keeps the subtraction from wrapping.
  void Bytes(const void* p, std::size_t n) {
    if (!ok_ || n > capacity_ - used_) {
      ok_ = false;
      return;
    }
    std::memcpy(out_ + used_, p, n);
    used_ += n;
  }
  // Takes two characters and leaves out the terminating zero that the string constants carry.
  void Mark(const char* two) { Bytes(two, 2); }
  void U8(std::uint8_t v) { Bytes(&v, 1); }
  void U16(std::uint16_t v) {
    std::uint8_t b[2];
    tarnplat::PutBe16(b, v);
    Bytes(b, 2);
  }
  void F32(float f) {
    std::uint8_t b[4];
    // The float's bit pattern is kept as it is; just its byte order is set.
    tarnplat::PutBe32(b, std::bit_cast<std::uint32_t>(f));
    Bytes(b, 4);
  }
  bool ok() const { return ok_; }
  std::size_t used() const { return used_; }

 private:
  std::uint8_t* out_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  bool ok_ = true;
};

// Zero and negative settings give 0, so a negative short can't turn into a huge unsigned
// resolution. With 0, the advances and positions computed from it become 0 as well.
std::uint16_t Resolution(DriverPdev* pdev, std::uint16_t id) {
  const std::int16_t r = gd_GetSettingShort(pdev, id);
  return static_cast<std::uint16_t>(r > 0 ? r : 0);
}

// The ANSI bytes of a text; false when it has none.
bool Ansi(const WCHAR* text, std::string* out) {
  char* bytes = nullptr;
  int length = 0;
  if (!pjl_WideToAnsi(text, &bytes, &length)) return false;
  out->assign(bytes, static_cast<std::size_t>(length));
  // The string holds its own copy by now, so the buffer handed over by the conversion is released
  // here.
  GlobalFree(bytes);
  return true;
}

// The data block of the font record with this number.
bool FontData(DriverPdev* pdev, std::uint16_t number, std::vector<std::uint8_t>* out) {
  DddContext* c = pdev->dddContext;
  if (c == nullptr) return false;
  // The search walks the font records by position from 1 until a load fails. The 16-bit position
  // wraps to 0 after 65535, and the loop condition takes that as the end.
  for (WORD position = 1; position != 0; ++position) {
    DddRecord* r = nullptr;
    const WORD rc = ddd_LoadRecord(1, &c->primary, &c->shared, tarnmodel::kKindFont, position, &r);
    if (rc != kDddOk || r == nullptr) return false;
    // Noted before the record is freed, because r can't be read afterwards.
    const bool found = r->id == number;
    if (found) {
      DWORD bytes = 0;
      const BYTE* data = ddd_GetFontData(r, &bytes);
      // Copied while the record is still loaded, so the caller's bytes don't depend on how long
      // the record lives.
      if (data != nullptr) out->assign(data, data + bytes);
    }
    ddd_FreeRecordOfType(&r, kRecOwnType);
    // A matching record without data counts as a failure. The test relies on the caller passing in
    // an empty vector.
    if (found) return !out->empty();
  }
  return false;
}

}  // namespace

int fax_ReadCoverSettings(DriverPdev* pdev, CoverSettings* out) {
  if (pdev == nullptr || out == nullptr) return -1;
  *out = CoverSettings{};
  // A null string leaves the field empty, thanks to the reset above. lstrcpynW cuts longer text to
  // chars - 1 characters and adds the terminator.
  const auto text = [pdev](std::uint16_t id, WCHAR* field, std::size_t chars) {
    const WCHAR* t = gd_GetSettingString(pdev, id);
    if (t != nullptr) lstrcpynW(field, t, static_cast<int>(chars));
  };
  out->variant = gd_GetSettingShort(pdev, fid::kFaxCoverLayout) == 0 ? 0 : 1;
  text(fid::kFaxCoverDate, out->date, fx::kDateChars);
  // The common text needs at least two recipients and a setting of exactly 1. RowText then prints
  // commonText in place of the recipient's name and drops the fax number rows.
  out->commonRecipient = pdev->fax.recipientCount >= 2 && gd_GetSettingShort(pdev, fid::kFaxCommonRecipient) == 1;
  text(fid::kFaxCommonRecipientText, out->commonText, fx::kCommonRecipientChars);
  out->honorificSwitch = gd_GetSettingShort(pdev, fid::kFaxHonorific);
  out->suffixSwitch = gd_GetSettingShort(pdev, fid::kFaxSecondSuffix);
  out->prefixSwitch = gd_GetSettingShort(pdev, fid::kFaxCoverPrefixes);
  text(fid::kFaxSenderName, out->senderName, fx::kSenderNameChars);
  text(fid::kFaxSenderAddress, out->senderAddress, fx::kSenderAddressChars);
  text(fid::kFaxSenderPhone, out->senderPhone, fx::kSenderPhoneChars);
  text(fid::kFaxSenderFax, out->senderFax, fx::kSenderPhoneChars);
  return 0;
}

int fax_ReadPrefixSettings(DriverPdev* pdev, PrefixSettings* out) {
  if (pdev == nullptr || out == nullptr) return -1;
  *out = PrefixSettings{};
  out->mode = gd_GetSettingInt(pdev, fid::kFaxPrefixMode);
  if (const WCHAR* t = gd_GetSettingString(pdev, fid::kFaxPrefixLine2)) lstrcpynW(out->prefix1, t, fx::kPrefixChars);
  out->flag1 = gd_GetSettingShort(pdev, fid::kFaxPrefixLine2On);
  if (const WCHAR* t = gd_GetSettingString(pdev, fid::kFaxPrefixLine1)) lstrcpynW(out->prefix2, t, fx::kPrefixChars);
  out->flag2 = gd_GetSettingShort(pdev, fid::kFaxPrefixLine1On);
  out->flag3 = gd_GetSettingShort(pdev, fid::kFaxPrefixNone);
  return 0;
}

// sizeCode and customSize may be null; customSize, when given, needs room for two floats. The
// values are gathered in a local record and copied at the end, so a failure leaves the caller's
// record untouched.
int fax_CoverPaperRecord(DriverPdev* pdev, PaperRecord* paper, std::uint8_t* sizeCode, float* customSize) {
  if (pdev == nullptr || paper == nullptr || pdev->dddContext == nullptr) return -1;
  DddContext* c = pdev->dddContext;
  DddRecord* r = nullptr;
  if (ddd_LoadRecordAt(0, &c->primary, &c->shared, tarnmodel::kKindPaper, fx::kCoverPaperCode, 0, &r) != kDddOk ||
      r == nullptr)
    return -1;
  // The type is checked before the downcast; a record of another kind is freed and reported as a
  // failure.
  const auto* p = r->type == tarnmodel::kKindPaper ? static_cast<const DddPaperRecord*>(r) : nullptr;
  if (p == nullptr) {
    ddd_FreeRecordOfType(&r, kRecOwnType);
    return -1;
  }
  PaperRecord out{};
  out.code = static_cast<std::int16_t>(fx::kCoverPaperCode);
  out.width = static_cast<std::int16_t>(p->size.x);
  out.length = static_cast<std::int16_t>(p->size.y);
  out.marginLeft = static_cast<std::int16_t>(p->marginLeftBottom.x);
  out.marginBottom = static_cast<std::int16_t>(p->marginLeftBottom.y);
  out.marginRight = static_cast<std::int16_t>(p->marginRightTop.x);
  out.marginTop = static_cast<std::int16_t>(p->marginRightTop.y);
  out.printableWidth = static_cast<std::int16_t>(out.width - out.marginLeft - out.marginRight);
  out.printableLength = static_cast<std::int16_t>(out.length - out.marginTop - out.marginBottom);
  // Half of the two margins together, rounded up, not the left margin itself: width 2100 with
  // margins 50 and 51 has a printable width of 1999, and the left edge is (2100 - 1999 + 1) / 2 =
  // 51.
  out.printableLeft = static_cast<std::int16_t>((out.width - out.printableWidth + 1) / 2);
  out.printableTop = static_cast<std::int16_t>((out.length - out.printableLength + 1) / 2);
  if (sizeCode != nullptr) *sizeCode = p->paperClass;
  if (customSize != nullptr) customSize[0] = customSize[1] = 0;
  ddd_FreeRecordOfType(&r, kRecOwnType);
  *paper = out;
  return 0;
}

// Scales a size in tenths of a point to device units: size 145 at 600 dpi gives 145 * 600 / 720 =
// 120.8. The vertical entry is negative, which flips the glyphs' y axis. The offsets stay 0
// because each text record carries its own position.
void fax_FontMatrix(std::uint16_t resolutionX, std::uint16_t resolutionY, std::int16_t size, float out[6]) {
  out[0] = static_cast<float>(resolutionX * static_cast<double>(size) / kSizeScale);
  out[1] = out[2] = 0;
  out[3] = static_cast<float>(-(resolutionY * static_cast<double>(size) / kSizeScale));
  out[4] = out[5] = 0;
}

// Returns 1 on success and 0 on failure, unlike the 0 and -1 of most functions here. On failure
// the line may be partly filled and must not be used.
int fax_PrepareTextLine(DriverPdev* pdev, const CoverTextRecord& record, FaxTextLine* out) {
  if (pdev == nullptr || out == nullptr || pdev->modelFile == nullptr) return 0;
  *out = FaxTextLine{};
  WORD number = 0;
  // Item 0 of the font section serves the regular style and item 1 the second style; a stored
  // number of 0 means there is no font.
  const DWORD index = record.style == fx::kStyleSecond ? 1 : 0;
  if (ddd_ReadSectionItem(pdev->modelFile, kSectionCoverFonts, sizeof number, index, &number) != kDddOk ||
      number == 0)
    return 0;
  std::vector<std::uint8_t> data;
  if (!FontData(pdev, number, &data)) return 0;
  CodeMap map;
  if (txt_OpenCodeMap(data.data(), &map, static_cast<std::uint32_t>(data.size())) != 0) return 0;
  // The bit is added for the output alone; the record lookup above needs the plain number.
  out->font = static_cast<std::uint16_t>(number | kFontNumberBit);
  const std::uint16_t resX = Resolution(pdev, fid::kResolution), resY = Resolution(pdev, fid::kResolutionY);
  // Characters are converted one at a time so that each gets its own advance, while bytes counts
  // one or two per character. A character that can't be converted, mapped or stored fails the
  // whole line.
  for (const WCHAR* p = record.text; *p != 0; ++p) {
    char bytes[8];
    const int n = WideCharToMultiByte(CP_ACP, 0, p, 1, bytes, sizeof bytes, nullptr, nullptr);
    if (n <= 0 || n > 2 || out->bytes + n > static_cast<int>(fx::kMaxPreparedBytes)) return 0;
    // Two bytes form one code with the lead byte on top: 0x82 0xA0 becomes 0x82A0. The casts to
    // unsigned keep bytes from 0x80 up from being sign-extended.
    const std::uint16_t code = n == 2 ? static_cast<std::uint16_t>((static_cast<std::uint8_t>(bytes[0]) << 8) |
                                                                   static_cast<std::uint8_t>(bytes[1]))
                                      : static_cast<std::uint8_t>(bytes[0]);
    const int width = txt_MapCharCode(&map, code);
    if (width < 0) return 0;
    // Width 500 at size 145 and 600 dpi: 500 * 145 / 1000 = 72.5 tenths of a point, times 600 / 72
    // / 10 gives an advance of 60.4 device units.
    out->advances[out->chars++] =
        static_cast<float>(width * static_cast<double>(record.size) / kEm * resX / kPointsPerInch / kSizeTenths);
    std::memcpy(out->text + out->bytes, bytes, static_cast<std::size_t>(n));
    out->bytes = static_cast<std::uint16_t>(out->bytes + n);
  }
  out->x = static_cast<float>(record.x * static_cast<double>(resX) / kTenthsMmPerInch);
  out->y = static_cast<float>(record.y * static_cast<double>(resY) / kTenthsMmPerInch);
  return 1;
}

// Returns the bytes written, or -1. One line that can't be prepared gives up the whole sheet, so
// the output is complete or unusable. The record sizes written here must stay in step with the
// constants fax_CoverTextSize adds up.
int fax_EncodeCoverText(const FaxRecipient& recipient, const CoverSettings& cover, const PrefixSettings& prefixes,
                        DriverPdev* pdev, std::uint8_t* out, std::size_t capacity) {
  if (pdev == nullptr || out == nullptr) return -1;
  CoverTextRecord records[fx::kMaxCoverLines];
  std::size_t count = 0;
  if (fax_LayoutCoverSheet(recipient, cover, prefixes, records, &count) != 0) return -1;
  Records w(out, capacity);
  w.Bytes(kMarkHeader, sizeof kMarkHeader);
  w.Bytes(kMarkPage, sizeof kMarkPage);
  const std::uint16_t resX = Resolution(pdev, fid::kResolution), resY = Resolution(pdev, fid::kResolutionY);
  // The style and size last written; a font or size record goes out just when they change. The
  // test on i forces a font record for the first line even if its style is 0, and any nonzero
  // first size differs from the 0 here.
  std::int16_t style = 0, size = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const CoverTextRecord& r = records[i];
    FaxTextLine line;
    if (!fax_PrepareTextLine(pdev, r, &line)) return -1;
    if (i == 0 || r.style != style) {
      w.Mark(kMarkFont);
      w.U16(line.font);
    }
    if (r.size != size) {
      float m[6];
      fax_FontMatrix(resX, resY, r.size, m);
      w.Mark(kMarkSize);
      for (float v : m) w.F32(v);
    }
    style = r.style;
    size = r.size;
    // A text record takes 15 bytes besides its contents: mark 2, position 8, kind 1 and two counts
    // of 2. The contents are 4 bytes per character for the advances, then the text bytes.
    w.Mark(kMarkText);
    w.F32(line.x);
    w.F32(line.y);
    w.U8(kTextKind);
    w.U16(line.chars);
    for (std::uint16_t c = 0; c < line.chars; ++c) w.F32(line.advances[c]);
    w.U16(line.bytes);
    w.Bytes(line.text, line.bytes);
  }
  return w.ok() ? static_cast<int>(w.used()) : -1;
}

int fax_WriteCoverText(DriverPdev* pdev, const FaxRecipient& recipient) {
  if (pdev == nullptr) return -1;
  CoverSettings cover;
  PrefixSettings prefixes;
  PaperRecord a4;
  if (fax_ReadCoverSettings(pdev, &cover) != 0 || fax_CoverPaperRecord(pdev, &a4, nullptr, nullptr) != 0 ||
      fax_ReadPrefixSettings(pdev, &prefixes) != 0)
    return -1;
  // An upper bound, not the exact length: two-byte characters are counted at 10 bytes but encoded
  // in 6, one advance and two text bytes. The rest of the buffer keeps the zeros it was filled
  // with.
  const int size = fax_CoverTextSize(recipient, cover, prefixes);
  if (size <= 0) return -1;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size), 0);
  if (fax_EncodeCoverText(recipient, cover, prefixes, pdev, buffer.data(), buffer.size()) < 0) return -1;
  // The whole computed size goes out: the records, then zero bytes.
  return xl_PutBytes(pdev, static_cast<std::uint32_t>(buffer.size()), buffer.data()) != 0 ? -1 : 0;
}

// Reduces the path to its base name: "C:\covers\logo.v2.tif" becomes "logo.v2". With no path set
// it returns 0 and an empty name; a name that doesn't fit with its terminator gives -1, also with
// an empty name in out.
int fax_GetCoverImageName(DriverPdev* pdev, WCHAR* out, std::size_t capacity) {
  if (pdev == nullptr || out == nullptr || capacity == 0) return -1;
  out[0] = 0;
  const WCHAR* path = gd_GetSettingString(pdev, fid::kFaxCoverImageFile);
  if (path == nullptr) return 0;
  std::u16string name(path);
  // The directory goes first, so a dot in a folder name can't be taken for the start of the
  // extension. The colon covers paths such as "C:logo.tif".
  const std::size_t slash = name.find_last_of(u"\\/:");
  if (slash != std::u16string::npos) name.erase(0, slash + 1);
  const std::size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string::npos) name.erase(dot);
  if (name.size() >= capacity) return -1;
  std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  return 0;
}

namespace {
constexpr std::size_t kImageNameChars = MAX_PATH;
// The image record around its name: mark, length, six reals, a zero byte.
constexpr int kImageRecordLead = 2 + 2 + 6 * 4 + 1;

bool ImageName(DriverPdev* pdev, std::string* ansi) {
  WCHAR name[kImageNameChars];
  if (fax_GetCoverImageName(pdev, name, kImageNameChars) != 0 || name[0] == 0) return false;
  // The record stores the length in 16 bits, so a longer name can't be represented.
  return Ansi(name, ansi) && !ansi->empty() && ansi->size() <= 0xFFFF;
}
}  // namespace

// Gives 0 both when no image is named and when its name can't be converted, and the writer below
// treats the two alike. A 7-byte name needs 29 + 7 = 36 bytes.
int fax_CoverImageRecordSize(DriverPdev* pdev) {
  std::string name;
  if (!ImageName(pdev, &name)) return 0;
  return kImageRecordLead + static_cast<int>(name.size());
}

// Looks the name up again, so the settings must not change between the size call and this one. A
// longer name would overflow the buffer and give -1.
int fax_BuildCoverImageRecord(DriverPdev* pdev, std::uint8_t* out, std::size_t capacity) {
  std::string name;
  if (out == nullptr || !ImageName(pdev, &name)) return -1;
  Records w(out, capacity);
  w.Mark(kMarkImage);
  w.U16(static_cast<std::uint16_t>(name.size()));
  w.Bytes(name.data(), name.size());
  for (float v : kImageMatrix) w.F32(v);
  w.U8(0);
  return w.ok() ? static_cast<int>(w.used()) : -1;
}

int fax_WriteCoverImageRecord(DriverPdev* pdev) {
  const int size = fax_CoverImageRecordSize(pdev);
  if (size <= 0) return 0;  // no image named: nothing to write
  std::vector<std::uint8_t> record(static_cast<std::size_t>(size));
  const int n = fax_BuildCoverImageRecord(pdev, record.data(), record.size());
  if (n < 0) return -1;
  return xl_PutBytes(pdev, static_cast<std::uint32_t>(n), record.data()) != 0 ? -1 : 0;
}

// The caller owns the returned handle and must close it. Failures, including that of CreateFileW,
// give INVALID_HANDLE_VALUE and not null.
HANDLE fax_OpenCoverTemplate(DriverPdev* pdev) {
  if (pdev == nullptr || pdev->modelFile == nullptr) return INVALID_HANDLE_VALUE;
  WCHAR* name = ddd_GetSectionString(pdev->modelFile, kSectionCoverTemplate, 0);
  if (name == nullptr) return INVALID_HANDLE_VALUE;
  std::u16string file(name);
  ddd_FreeBuffer(name);
  WCHAR* dir = utl_GetDriverDirectory(pdev->printerHandle);
  if (dir == nullptr || file.empty()) {
    if (dir != nullptr) GlobalFree(dir);
    return INVALID_HANDLE_VALUE;
  }
  // Nothing is put between the two parts, so the separator has to come with one of them.
  const std::u16string path = std::u16string(dir) + file;
  GlobalFree(dir);
  // A share mode of 0 keeps others from opening the file until the handle is closed, and the open
  // fails if another handle already holds it.
  return CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int fax_CopyCoverTemplate(DriverPdev* pdev) {
  HANDLE file = fax_OpenCoverTemplate(pdev);
  if (file == INVALID_HANDLE_VALUE) return -1;
  // The file passes through one reused chunk, so memory use doesn't grow with its size.
  std::vector<std::uint8_t> chunk(fx::kTemplateChunk);
  int rc = 0;
  for (bool end = false; !end && rc == 0;) {
    DWORD filled = 0;
    // Small reads are gathered until the chunk is full, so just the last output piece can be
    // shorter. A failed read discards the chunk being filled, though earlier chunks have already
    // gone out.
    while (filled < fx::kTemplateChunk) {
      DWORD got = 0;
      const DWORD want = std::min<DWORD>(fx::kTemplateReadPiece, fx::kTemplateChunk - filled);
      if (!ReadFile(file, chunk.data() + filled, want, &got, nullptr)) {
        rc = -1;
        break;
      }
      // A successful read of 0 bytes marks the end of the file.
      if (got == 0) {
        end = true;
        break;
      }
      filled += got;
    }
    // An empty file, or one that ends exactly on a chunk boundary, reaches this with filled at 0
    // and writes nothing more.
    if (rc == 0 && filled != 0 && xl_PutBytes(pdev, filled, chunk.data()) != 0) rc = -1;
  }
  CloseHandle(file);
  return rc;
}
