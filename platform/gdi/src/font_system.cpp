// The installed-font table filled from font files on disk, as a host does
// at start: every face of every font file under the font folders, with the
// vertical ("@") twin Windows lists for faces made for East Asian scripts.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tarnplat/windows.h"
#include "tarnplat/wingdi.h"

namespace {

// The system's font folders (the ones fontconfig searches on this platform).
constexpr const char* kSystemFontFolders[] = {"/usr/share/fonts", "/usr/local/share/fonts"};
// Bounds against a folder of surprising size.
constexpr std::size_t kMaxFaces = 8192;
constexpr FT_Long kMaxFacesPerFile = 256;
// OS/2 code pages of East Asian scripts (Japanese, simplified Chinese,
// Korean Wansung, traditional Chinese, Korean Johab): such faces also have
// a vertical twin named with "@".
constexpr FT_ULong kEastAsianCodePages = (1ul << 17) | (1ul << 18) | (1ul << 19) | (1ul << 20) | (1ul << 21);
constexpr WCHAR kVerticalPrefix = u'@';

bool IsFontFile(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".otc";
}

// FreeType's names are ASCII or Latin-1.
void CopyName(WCHAR* to, std::size_t capacity, const char* from, bool vertical) {
  std::size_t n = 0;
  if (vertical && capacity > 1) to[n++] = kVerticalPrefix;
  for (const char* p = from ? from : ""; *p != 0 && n + 1 < capacity; ++p)
    to[n++] = static_cast<WCHAR>(static_cast<unsigned char>(*p));
  to[n] = 0;
}

DWORD TypeOf(FT_Face face) {
  if (!FT_IS_SCALABLE(face)) return RASTER_FONTTYPE;
  FT_ULong length = 0;
  // TrueType outlines; other scalable faces (CFF, Type 1) are listed without a type.
  if (FT_IS_SFNT(face) && FT_Load_Sfnt_Table(face, TTAG_glyf, 0, nullptr, &length) == 0) return TRUETYPE_FONTTYPE;
  return 0;
}

bool EastAsian(FT_Face face) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  return os2 != nullptr && os2->version != 0xFFFF && os2->version >= 1 &&
         (os2->ulCodePageRange1 & kEastAsianCodePages) != 0;
}

void AddFile(FT_Library library, const std::string& path, std::vector<TarnInstalledFont>* out) {
  if (path.size() >= MAX_PATH) return;
  FT_Face probe = nullptr;
  if (FT_New_Face(library, path.c_str(), -1, &probe) != 0) return;
  const FT_Long count = std::min<FT_Long>(probe->num_faces, kMaxFacesPerFile);
  FT_Done_Face(probe);
  for (FT_Long i = 0; i < count && out->size() < kMaxFaces; ++i) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), i, &face) != 0) continue;
    if (face->family_name != nullptr) {
      TarnInstalledFont f{};
      CopyName(f.family, LF_FACESIZE, face->family_name, false);
      CopyName(f.style, LF_FACESIZE, face->style_name, false);
      std::memcpy(f.path, path.c_str(), path.size() + 1);
      f.faceIndex = static_cast<ULONG>(i);
      f.fontType = TypeOf(face);
      out->push_back(f);
      if (EastAsian(face) && out->size() < kMaxFaces) {
        CopyName(f.family, LF_FACESIZE, face->family_name, true);
        out->push_back(f);
      }
    }
    FT_Done_Face(face);
  }
}

void CollectFiles(const std::filesystem::path& folder, std::vector<std::string>* files) {
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                                   error);
  for (const std::filesystem::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
    std::error_code kind;
    if (it->is_regular_file(kind) && IsFontFile(it->path())) files->push_back(it->path().string());
  }
}

}  // namespace

extern "C" {

ULONG WINAPI tarn_LoadInstalledFonts(const char* directory) {
  std::vector<std::string> files;
  if (directory != nullptr) {
    CollectFiles(directory, &files);
  } else {
    for (const char* folder : kSystemFontFolders) CollectFiles(folder, &files);
  }
  // The same table at every run, whatever order the folders list in.
  std::sort(files.begin(), files.end());
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  std::vector<TarnInstalledFont> fonts;
  for (const std::string& file : files) {
    if (fonts.size() >= kMaxFaces) break;
    AddFile(library, file, &fonts);
  }
  FT_Done_FreeType(library);
  if (!tarn_SetInstalledFonts(fonts.data(), static_cast<ULONG>(fonts.size()))) return 0;
  return static_cast<ULONG>(fonts.size());
}

}  // extern "C"
