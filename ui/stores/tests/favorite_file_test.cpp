// The favourite export file: the round trip to a second printer of the
// model, the texts the writer makes, and files the reader must refuse
// without leaving anything stored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "stores_fixture.h"
#include "tarnplat/testing/pipe_reader.h"
#include "tarncore/utils.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/devmode.h"
#include "tarndm/dm_core.h"
#include "tarnplat/winprofile.h"
#include "tarnplat/winspool.h"
#include "tarnui/favorite_file.h"
#include "tarnui/margins.h"
#include "tarnmodelctx/testing/sample_driver.h"

namespace storestest {
namespace {

// The sample has five presets (favourites 1 to 5): the first favourite the
// user adds or imports takes number 6.
constexpr WORD kFirstUserNumber = 6;

using namespace tarnui;

constexpr WORD kA4 = 9;
constexpr WORD kLetter = 1;
constexpr WORD kStampSpacing = 359;  // a 32-bit setting shown as a signed number
// A 32-bit stamp setting the model leaves free (the stamp's colour): any
// number of it is one the model offers.
constexpr WORD kStampColour = 301;
constexpr WORD kStampSetting = 306;  // one of the stamp's own settings
constexpr WORD kPathSetting = 338;
constexpr WORD kByteSetting = 0x010E;  // kept in one byte, handed out as a 16-bit number
const char16_t* const kSecondPrinter = u"Lab TQ820";

void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The file's sections: name -> its lines, and the names in order.
struct IniFile {
  std::vector<std::string> order;
  std::map<std::string, std::vector<std::string>> lines;
};
IniFile ParseIni(const std::string& text) {
  IniFile ini;
  std::istringstream in(text);
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '[') {
      section = line.substr(1, line.size() - 2);
      ini.order.push_back(section);
    } else {
      ini.lines[section].push_back(line);
    }
  }
  return ini;
}

// The document settings in which two DEVMODEs differ (those an export
// carries), as "id" texts.
std::vector<std::string> Differences(void* a, void* b, void* printerData) {
  std::vector<std::string> out;
  for (std::uint32_t row = 0; row < 13; ++row) {
    std::uint16_t area = 0;
    if (!fid_GetRangeArea(row, &area)) break;
    if (area == tarndm::kAreaPrinterData) continue;
    for (std::uint32_t i = 0;; ++i) {
      const WORD id = fid_GetRangeItemId(row, i);
      if (!id) break;
      WORD ta = 0, tb = 0;
      std::int32_t sa = 0, sb = 0;
      tarncore::FidValueHolder ha, hb;
      if (fid_GetValue(id, a, printerData, &ta, &sa, &ha) != 0 || fid_GetValue(id, b, printerData, &tb, &sb, &hb) != 0) {
        out.push_back("unreadable " + std::to_string(id));
        continue;
      }
      if (!fav_IsExportedSetting(id, ta)) continue;
      if (fid_CompareValues(ta, &ha, &hb) != 0) out.push_back(std::to_string(id));
    }
  }
  return out;
}

class FavoriteFile : public StoresTest {
 protected:
  void SetUp() override {
    StoresTest::SetUp();
    path_ = root_.path() + "/favourite.ini";
    wpath_ = std::u16string(path_.begin(), path_.end());
  }
  FavoriteFileContext Context() {
    return {printer_, model_, devmode_.data(), printerData_.data(), state_->maxFavorites};
  }
  // Saves the current settings as the user favourite `name`; its number.
  WORD Save(const char16_t* name, const char16_t* comment) {
    lstrcpyW(state_->saveName, name);
    lstrcpyW(state_->comment, comment);
    EXPECT_EQ(fav_SaveFavorite(printer_, model_, state_, devmode_.data(), printerData_.data()), SaveResult::kSaved);
    return static_cast<WORD>(static_cast<FavoriteEntry*>(uiu_ListDataAt(state_->entries, 0))->number);
  }
  int Export(WORD n, const char16_t* name, const char16_t* comment) {
    const std::vector<std::uint8_t> settings = Stored(n);
    return fav_WriteExportFile(Context(), settings.data(), n, name, comment, wpath_.c_str());
  }
  // Imports the file on this printer; the number, 0 when refused.
  WORD Import(std::vector<std::uint8_t>* settings = nullptr, std::u16string* name = nullptr,
              std::u16string* comment = nullptr) {
    std::vector<std::uint8_t> out(devmode_.size(), 0);
    WCHAR n[kSaveNameChars] = {}, c[kFavoriteCommentChars] = {};
    WORD number = 0;
    const std::vector<WORD> order = Order(state_->maxFavorites);
    const int rc = fav_ReadExportFile(Context(), order.data(), wpath_.c_str(), out.data(), n, c, &number);
    EXPECT_EQ(rc == 1, number != 0);
    if (settings) *settings = out;
    if (name) *name = n;
    if (comment) *comment = c;
    return number;
  }
  std::u16string PublicSection(WORD id) {
    std::uint16_t number = 0;
    EXPECT_TRUE(fid_InternalToPublicId(id, &number)) << id;
    const std::string text = std::to_string(number);
    return std::u16string(text.begin(), text.end());
  }
  // A minimal file of this printer's model with one setting and margins.
  std::string ValidFile() {
    std::ostringstream f;
    f << "[Header]\r\nModel Name=" << dmtest::Narrow(GetText(tarncore::fid::kModelName).c_str())
      << "\r\nDRVVersion=" << Get(kFidDriverVersionSetting) << "\r\nDDMVersion=" << Get(kFidPrivateVersion)
      << "\r\nSel Name=Hand made\r\n"
      << "[Sel Comment]\r\nSize=4\r\nString1=abc\r\nNum=1\r\n"
      << "[" << dmtest::Narrow(PublicSection(kCopies).c_str()) << "]\r\nData=3\r\n"
      << "[Paper Margin]\r\n9=L10,R20,T30,B40\r\n";
    return f.str();
  }

  std::string path_;
  std::u16string wpath_;
};

// A favourite saved with margins, exported and imported on a second printer
// of the model has the same settings and the same oriented margins.
TEST_F(FavoriteFile, RoundTripToASecondPrinterOfTheModel) {
  SetNumber(kDuplex, 1);
  SetNumber(kCopies, 4);
  SetNumber(kOrientation, 2);
  SetNumber(kFidUserMarginsInUse, 1);
  SetNumber(kFidMarginStore, 1);
  SetText(340, u"Quarter");
  const LONG a4[4] = {100, 120, 60, 80};
  const LONG letter[4] = {46, 46, 46, 200};
  ASSERT_EQ(mrg_PutUserMargins(printer_, model_, kA4, a4, kModelPath, 2), 1);
  ASSERT_EQ(mrg_PutUserMargins(printer_, model_, kLetter, letter, kModelPath, 2), 1);
  const WORD n = Save(u"Trip", u"first\r\nsecond");
  ASSERT_EQ(Export(n, u"Trip", u"first\r\nsecond"), 1);
  const std::vector<std::uint8_t> original = Stored(n);

  ASSERT_TRUE(driver_.AddPrinter(kSecondPrinter, tarn::testing::kSampleDriverName, u"VTQ820D.DDD"));
  HANDLE second = nullptr;
  PRINTER_DEFAULTSW full{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kSecondPrinter), &second, &full));
  DddContext* secondModel = ddd_OpenContext(second);
  ASSERT_NE(secondModel, nullptr);
  std::vector<std::uint8_t> devmode(devmode_.size(), 0), printerData(printerData_.size(), 0);
  ASSERT_TRUE(fid_BuildDefaults(secondModel, devmode.data(), printerData.data(), kSecondPrinter));
  SheetState sheet;
  sheet.printer = second;
  sheet.model = secondModel;
  ASSERT_EQ(fav_CreateFavoritesState(&sheet), 1);
  auto* state = static_cast<FavoritesState*>(pg_GetFavoritesState(&sheet));
  ASSERT_EQ(fav_LoadEntries(second, secondModel, state, devmode.data(), printerData.data(), kSecondPrinter), 1);
  std::vector<WORD> order(static_cast<std::size_t>(state->maxFavorites), 0);
  ASSERT_EQ(pd_ReadFavoriteIndex(second, secondModel, order.data(), state->maxFavorites), 1);

  const FavoriteFileContext context{second, secondModel, devmode.data(), printerData.data(), state->maxFavorites};
  std::vector<std::uint8_t> imported(devmode_.size(), 0);
  WCHAR name[kSaveNameChars] = {}, comment[kFavoriteCommentChars] = {};
  WORD number = 0;
  ASSERT_EQ(fav_ReadExportFile(context, order.data(), wpath_.c_str(), imported.data(), name, comment, &number), 1);
  EXPECT_EQ(number, kFirstUserNumber);
  EXPECT_EQ(std::u16string(name), u"Trip");
  EXPECT_EQ(std::u16string(comment), u"first\r\nsecond");

  std::vector<std::uint8_t> stored(devmode_.size(), 0);
  ASSERT_EQ(pd_ReadFavorite(second, secondModel, devmode.data(), printerData.data(), number, stored.data(), nullptr,
                            0, nullptr, 0, nullptr, state->maxFavorites),
            1);
  EXPECT_EQ(Differences(const_cast<std::uint8_t*>(original.data()), stored.data(), printerData.data()),
            std::vector<std::string>{});
  EXPECT_EQ(dmtest::GetSettingText(stored.data(), nullptr, 340), u"Quarter");
  EXPECT_EQ(dmtest::GetSettingText(stored.data(), nullptr, kFidDeviceName), kSecondPrinter);
  HKEY key = nullptr;
  ASSERT_EQ(pd_OpenFavoriteMarginKey(second, secondModel, &key, number), 1);
  const struct {
    const char16_t* code;
    const LONG* margins;
  } papers[] = {{u"9", a4}, {u"1", letter}};
  for (const auto& paper : papers) {
    LONG back[4] = {};
    EXPECT_EQ(pd_ReadMarginValue(second, key, paper.code, 2, back), 1);
    EXPECT_EQ(std::vector<LONG>(back, back + 4), std::vector<LONG>(paper.margins, paper.margins + 4))
        << dmtest::Narrow(paper.code);
  }
  RegCloseKey(key);
  EXPECT_EQ(pd_ReadFavoriteMarginCount(second, secondModel, number), 2u);

  fav_DestroyFavoritesState(&sheet);
  ddd_CloseContext(secondModel);
  ClosePrinter(second);
}

TEST_F(FavoriteFile, ExportTexts) {
  {
    SCOPED_TRACE("a comment of three lines, a 32-bit number past INT_MAX");
    SetNumber(kStampColour, 3000000000LL);
    SetText(kFidStampName, u"Draft");  // stamp settings are written only with a stamp
    SetNumber(kStampSetting, 77);
    const WORD n = Save(u"Lines", u"first\r\nsecond\r\nthird");
    ASSERT_EQ(Export(n, u"Lines", u"first\r\nsecond\r\nthird"), 1);
    const IniFile ini = ParseIni(tarn::testing::ReadTextFile(path_));
    ASSERT_GE(ini.order.size(), 2u);
    EXPECT_EQ(ini.order[0], "Header");
    EXPECT_EQ(ini.order[1], "Sel Comment");
    EXPECT_EQ(ini.lines.at("Sel Comment"),
              (std::vector<std::string>{"Size=21", "String1=first", "String2=second", "String3=third", "Num=3"}));
    const std::vector<std::string>& header = ini.lines.at("Header");
    ASSERT_EQ(header.size(), 7u);
    EXPECT_EQ(header[0], "Model Name=" + dmtest::Narrow(GetText(tarncore::fid::kModelName).c_str()));
    EXPECT_EQ(header[1], "DRVVersion=" + std::to_string(Get(kFidDriverVersionSetting)));
    EXPECT_EQ(header[3].rfind("DDDVersion=", 0), 0u);
    EXPECT_EQ(header[4], "FavoriteFileVersion=100");
    EXPECT_EQ(header[6], "Sel Name=Lines");
    EXPECT_EQ(ini.lines.at(dmtest::Narrow(PublicSection(kStampColour).c_str())),
              std::vector<std::string>{"Data=-1294967296"});
    EXPECT_EQ(ini.lines.at(dmtest::Narrow(PublicSection(kStampSetting).c_str())),
              std::vector<std::string>{"Data=77"});
    std::vector<std::uint8_t> settings;
    std::u16string comment;
    ASSERT_NE(Import(&settings, nullptr, &comment), 0);
    EXPECT_EQ(static_cast<std::uint32_t>(dmtest::GetSetting(settings.data(), nullptr, kStampColour)), 3000000000u);
    EXPECT_EQ(comment, u"first\r\nsecond\r\nthird");
    WCHAR* back = fav_ReadMultiLineValue(kSectionComment, wpath_.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::u16string(back), u"first\r\nsecond\r\nthird");
    GlobalFree(back);
  }
  {
    SCOPED_TRACE("stamp settings without a stamp name");
    SetText(kFidStampName, u"");
    SetNumber(kStampSetting, 77);
    SetNumber(kStampSpacing, 24);  // not a stamp setting: written all the same
    const WORD n = Save(u"No stamp", u"");
    ASSERT_EQ(Export(n, u"No stamp", u""), 1);
    const IniFile ini = ParseIni(tarn::testing::ReadTextFile(path_));
    EXPECT_EQ(ini.lines.count(dmtest::Narrow(PublicSection(kStampSetting).c_str())), 0u);
    EXPECT_EQ(ini.lines.count(dmtest::Narrow(PublicSection(kStampSpacing).c_str())), 1u);
  }
  {
    SCOPED_TRACE("favourite 1 itself, with an empty comment");
    ASSERT_EQ(Export(kReferenceFavorite, u"Same", u""), 1);
    const IniFile ini = ParseIni(tarn::testing::ReadTextFile(path_));
    EXPECT_EQ(ini.order, (std::vector<std::string>{"Header", "Sel Comment"}));
    EXPECT_EQ(ini.lines.at("Sel Comment"), (std::vector<std::string>{"Size=1", "String1=", "Num=1"}));
    std::vector<std::uint8_t> settings;
    std::u16string name, comment = u"x";
    const WORD n = Import(&settings, &name, &comment);
    ASSERT_NE(n, 0);
    EXPECT_EQ(name, u"Same");
    EXPECT_EQ(comment, u"");
    EXPECT_EQ(Differences(Stored(kReferenceFavorite).data(), Stored(n).data(), printerData_.data()),
              std::vector<std::string>{});
  }
}

// Favourite 1 with margins in use: nothing differs, so only the header, the
// comment and the margins are written; the import is a copy with them.
TEST_F(FavoriteFile, FavouriteOneWithMarginsGivesOnlyHeaderCommentAndMargins) {
  std::vector<std::uint8_t> reference = Stored(kReferenceFavorite);
  dmtest::SetSetting(reference.data(), printerData_.data(), kFidUserMarginsInUse, tarndm::kTypeByte, 1);
  ASSERT_EQ(pd_WriteFavorite(printer_, model_, kReferenceFavorite, reference.data(), nullptr, nullptr, nullptr), 1);
  const LONG a4[4] = {100, 120, 60, 80};
  const int orientation = static_cast<int>(dmtest::GetSetting(reference.data(), nullptr, kOrientation));
  ASSERT_EQ(mrg_PutUserMargins(printer_, model_, kA4, a4, kModelPath, orientation), 1);
  ASSERT_EQ(pd_SaveFavoriteMargins(printer_, model_, true, kReferenceFavorite, orientation), 1);
  ASSERT_EQ(Export(kReferenceFavorite, u"Copy", u"as it is"), 1);
  const IniFile ini = ParseIni(tarn::testing::ReadTextFile(path_));
  EXPECT_EQ(ini.order, (std::vector<std::string>{"Header", "Sel Comment", "Paper Margin"}));
  const WORD n = Import();
  ASSERT_NE(n, 0);
  EXPECT_EQ(Differences(Stored(kReferenceFavorite).data(), Stored(n).data(), printerData_.data()),
            std::vector<std::string>{});
  HKEY key = nullptr;
  ASSERT_EQ(pd_OpenFavoriteMarginKey(printer_, model_, &key, n), 1);
  LONG back[4] = {};
  EXPECT_EQ(pd_ReadMarginValue(printer_, key, u"9", orientation, back), 1);
  RegCloseKey(key);
  EXPECT_EQ(std::vector<LONG>(back, back + 4), std::vector<LONG>(a4, a4 + 4));
}

// A write that fails half way leaves no partial file, which would import as
// another, smaller favourite: the file there stays as it was, and nothing
// is left beside it or in the temporary folder.
TEST_F(FavoriteFile, AFailedExportLeavesTheFileThereAsItWas) {
  WriteTextFile(path_, "[old]\r\nkey=1\r\n");
  const auto names = [&] {
    std::vector<std::string> all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_.path()))
      if (!e.is_directory()) all.push_back(e.path().string());
    std::sort(all.begin(), all.end());
    return all;
  };
  const std::vector<std::string> before = names();
  EXPECT_EQ(Export(kReferenceFavorite, u"line\nbreak", u""), kExportSettingsFailed);
  EXPECT_EQ(tarn::testing::ReadTextFile(path_), "[old]\r\nkey=1\r\n");
  EXPECT_EQ(Export(kReferenceFavorite, u"fine", u"comment\nwith a bare line feed"), kExportSettingsFailed);
  EXPECT_EQ(tarn::testing::ReadTextFile(path_), "[old]\r\nkey=1\r\n");
  EXPECT_EQ(fav_WriteExportFile(Context(), nullptr, 1, u"x", u"", wpath_.c_str()), kExportSettingsFailed);
  EXPECT_EQ(names(), before);
  ASSERT_EQ(Export(kReferenceFavorite, u"fine", u""), 1);
  EXPECT_EQ(ParseIni(tarn::testing::ReadTextFile(path_)).order.at(0), "Header");
  EXPECT_EQ(names(), before);
}

// An export given a named pipe writes the file into it once, whole, for its
// reader; given a symbolic link, it replaces the file the link leads to and
// the link stays.
TEST_F(FavoriteFile, AnExportGoesIntoAPipeAndThroughALink) {
  tarn::testing::PipeReader reader(path_);
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ(Export(kReferenceFavorite, u"Piped", u""), 1);
  const std::string piped = reader.Collect();
  struct stat st {};
  ASSERT_EQ(0, lstat(path_.c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  const IniFile ini = ParseIni(piped);
  ASSERT_FALSE(ini.order.empty()) << piped;
  EXPECT_EQ(ini.order[0], "Header");
  EXPECT_NE(piped.find("Sel Name=Piped"), std::string::npos) << piped;
  EXPECT_EQ(std::count(ini.order.begin(), ini.order.end(), "Header"), 1) << piped;

  ASSERT_EQ(0, unlink(path_.c_str()));
  const std::string target = root_.path() + "/kept.ini";
  WriteTextFile(target, "[old]\r\n");
  ASSERT_EQ(0, symlink("kept.ini", path_.c_str()));
  ASSERT_EQ(Export(kReferenceFavorite, u"Linked", u""), 1);
  ASSERT_EQ(0, lstat(path_.c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  const IniFile linked = ParseIni(tarn::testing::ReadTextFile(target));
  EXPECT_EQ(linked.order, ini.order);
  EXPECT_NE(tarn::testing::ReadTextFile(target).find("Sel Name=Linked"), std::string::npos) << tarn::testing::ReadTextFile(target);
}

// An export ended at any moment leaves no file of its own in the temporary
// folder nor beside its target: ended while it waits for a pipe's reader,
// and while it writes into a pipe that its reader does not empty (the
// reader gets a part, as from any writer ended so). The moment is found by
// what the export does, never by how long it has run.
TEST_F(FavoriteFile, AnExportEndedOnTheWayLeavesNoFileOfItsOwn) {
  const auto names = [](const std::string& dir) {
    std::vector<std::string> all;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) all.push_back(e.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
  };
  const std::string temp = root_.drive_c() + "/temp";
  const std::string folder = root_.path() + "/export";
  ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
  const std::vector<std::string> tempBefore = names(temp);
  path_ = folder + "/favourite.pipe";
  wpath_ = std::u16string(path_.begin(), path_.end());
  const std::vector<std::uint8_t> settings = Stored(kReferenceFavorite);
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "writing into a full pipe" : "waiting for a reader");
    ASSERT_EQ(0, mkfifo(path_.c_str(), 0600));
    // A full pipe: held open for reading (so the export need not wait) and
    // filled, so that the export's first write waits for room.
    int held = -1;
    if (full) {
      held = open(path_.c_str(), O_RDWR | O_NONBLOCK);
      ASSERT_GE(held, 0);
      const std::string filler(4096, 'x');
      while (write(held, filler.data(), filler.size()) > 0) {
      }
      ASSERT_EQ(EAGAIN, errno);
    }
    int said[2];
    ASSERT_EQ(0, pipe(said));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(said[1], 2);
      _exit(fav_WriteExportFile(Context(), settings.data(), kReferenceFavorite, u"Ended", u"", wpath_.c_str()) ==
                    kExportWritten
                ? 0
                : 1);
    }
    close(said[1]);
    if (!full) {
      std::string text;
      char chunk[256];
      for (ssize_t got; text.find("waiting for a reader") == std::string::npos;) {
        got = read(said[0], chunk, sizeof chunk);
        ASSERT_GT(got, 0) << "the export ended before it waited: " << text;
        text.append(chunk, static_cast<std::size_t>(got));
      }
    } else {
      // Waits until the export is in a write to the pipe (the system call
      // it is in, and the file its descriptor names).
      for (bool writing = false; !writing;) {
        int status = 0;
        ASSERT_EQ(0, waitpid(child, &status, WNOHANG)) << "the export ended before it was ended";
        std::ifstream call("/proc/" + std::to_string(child) + "/syscall");
        long number = -1;
        std::string fd;
        call >> number >> fd;
        if (number == SYS_write) {
          char target[PATH_MAX] = {};
          const std::string link = "/proc/" + std::to_string(child) + "/fd/" + std::to_string(std::stol(fd, nullptr, 16));
          writing = readlink(link.c_str(), target, sizeof target - 1) > 0 && path_ == target;
        }
        if (!writing) usleep(1000);
      }
    }
    ASSERT_EQ(0, kill(child, SIGKILL));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFSIGNALED(status));
    close(said[0]);
    if (held >= 0) close(held);
    EXPECT_EQ(names(temp), tempBefore);
    EXPECT_EQ(names(folder), std::vector<std::string>{"favourite.pipe"});
    ASSERT_EQ(0, unlink(path_.c_str()));
  }
  // Not ended, it writes its file and leaves nothing else either.
  path_ = folder + "/favourite.ini";
  wpath_ = std::u16string(path_.begin(), path_.end());
  ASSERT_EQ(Export(kReferenceFavorite, u"Whole", u""), kExportWritten);
  EXPECT_NE(tarn::testing::ReadTextFile(path_).find("Sel Name=Whole"), std::string::npos);
  EXPECT_EQ(names(temp), tempBefore);
  EXPECT_EQ(names(folder), std::vector<std::string>{"favourite.ini"});
}

// An export's bytes are those the profile functions wrote when the file was
// put together key by key in a new file: each file under golden/ was
// exported so, and the same favourite exports to it byte for byte (blanks
// and quotes, non-ASCII texts, the margins). TARN_UPDATE_GOLDEN=1 writes them anew.
TEST_F(FavoriteFile, AnExportHasTheBytesOfTheKeyByKeyFile) {
  SetNumber(kFidUserMarginsInUse, 1);
  SetNumber(kFidMarginStore, 1);
  SetNumber(kOrientation, 2);
  const LONG a4[4] = {100, 120, 60, 80};
  const LONG letter[4] = {46, 46, 46, 200};
  ASSERT_EQ(mrg_PutUserMargins(printer_, model_, kA4, a4, kModelPath, 2), 1);
  ASSERT_EQ(mrg_PutUserMargins(printer_, model_, kLetter, letter, kModelPath, 2), 1);
  struct Case {
    const char* golden;
    WORD copies;
    const char16_t* text;   // setting 340
    const char16_t* stamp;  // the stamp's name: with one, the stamp's settings are written
    const char16_t* name;
    const char16_t* comment;
  } cases[] = {
      {"export_trip.ini", 4, u"Quarter", u"", u"Trip", u"first\r\nsecond"},
      {"export_quoted.ini", 2, u"Half", u"'Draft'", u" Lead", u"'single'\r\n  two blanks \r\n"},
      {"export_accents.ini", 3, u"Vi\u00f1eta", u" Entw\u00fcrfe", u"Caf\u00e9 \u20ac",
       u"Gr\u00fc\u00dfe \u30e2\u30c7\u30eb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    SetNumber(kCopies, c.copies);
    SetText(340, c.text);
    SetText(kFidStampName, c.stamp);
    SetNumber(kStampSetting, 77);
    SetNumber(kStampColour, 3000000000LL);
    const WORD n = Save(u"Golden", u"");
    ASSERT_EQ(Export(n, c.name, c.comment), 1);
    const std::string golden = std::string(TARN_SOURCE_DIR "/ui/stores/tests/golden/") + c.golden;
    if (std::getenv("TARN_UPDATE_GOLDEN") != nullptr) WriteTextFile(golden, tarn::testing::ReadTextFile(path_));
    EXPECT_EQ(tarn::testing::ReadTextFile(path_), tarn::testing::ReadTextFile(golden));
    fav_RemoveStoredFavorite(printer_, model_, n);
  }
  ASSERT_EQ(Export(kReferenceFavorite, u"Same", u""), 1);
  const std::string golden = TARN_SOURCE_DIR "/ui/stores/tests/golden/export_reference.ini";
  if (std::getenv("TARN_UPDATE_GOLDEN") != nullptr) WriteTextFile(golden, tarn::testing::ReadTextFile(path_));
  EXPECT_EQ(tarn::testing::ReadTextFile(path_), tarn::testing::ReadTextFile(golden));
}

// The count value may come before the margins in the key: every margin is
// still written.
TEST_F(FavoriteFile, MarginsAreFoundWhereverTheCountLies) {
  SetNumber(kOrientation, 1);
  SetNumber(kFidUserMarginsInUse, 1);
  const WORD n = Save(u"Counted", u"");
  ASSERT_EQ(pd_DeleteFavoriteMargins(printer_, model_, n), 1);
  ASSERT_EQ(pd_WriteFavoriteMarginCount(printer_, model_, n, 2), 1);
  const LONG a4[4] = {100, 120, 60, 80}, letter[4] = {46, 46, 46, 200};
  ASSERT_EQ(pd_WriteFavoriteMargin(printer_, model_, n, 1, u"9", a4), 1);
  ASSERT_EQ(pd_WriteFavoriteMargin(printer_, model_, n, 1, u"1", letter), 1);
  ASSERT_EQ(Export(n, u"Counted", u""), 1);
  EXPECT_EQ(ParseIni(tarn::testing::ReadTextFile(path_)).lines.at("Paper Margin"),
            (std::vector<std::string>{"9=L80,R60,T100,B120", "1=L200,R46,T46,B46"}));
}

TEST_F(FavoriteFile, HostileFilesAreRefusedWithNothingStored) {
  const std::string copies = dmtest::Narrow(PublicSection(kCopies).c_str());
  const std::string valid = ValidFile();
  WriteTextFile(path_, valid);
  {
    SCOPED_TRACE("the valid file imports");
    std::vector<std::uint8_t> settings;
    const WORD n = Import(&settings);
    ASSERT_EQ(n, kFirstUserNumber);
    EXPECT_EQ(dmtest::GetSetting(settings.data(), nullptr, kCopies), 3);
    ASSERT_EQ(pd_DeleteFavoriteMargins(printer_, model_, n), 1);
    ASSERT_EQ(pd_DeleteUserSubkey(printer_, model_, Key(n).c_str()), 1);
  }
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string text = valid;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const std::string model = dmtest::Narrow(GetText(tarncore::fid::kModelName).c_str());
  std::string lower = model;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
  std::string manySections;
  for (int i = 0; i < 300; ++i) manySections += "[" + std::to_string(10000 + i) + "]\r\nData=1\r\n";
  struct Row {
    const char* what;
    std::string text;
  };
  const Row rows[] = {
      {"empty file", ""},
      {"model name in other letter case", replace("Model Name=" + model, "Model Name=" + lower)},
      {"another model", replace("Model Name=" + model, "Model Name=Venspar TQ999")},
      {"model name too long", replace("Model Name=" + model, "Model Name=" + model + std::string(40, 'x'))},
      {"driver version not a number", replace("DRVVersion=", "DRVVersion=x")},
      {"driver version beyond 16 bits", replace("DRVVersion=", "DRVVersion=7")},
      {"no private version", replace("DDMVersion=", "Other=")},
      {"empty name", replace("Sel Name=Hand made", "Sel Name=")},
      {"name of 33 characters", replace("Sel Name=Hand made", "Sel Name=" + std::string(33, 'n'))},
      {"no comment", replace("[Sel Comment]", "[Other Comment]")},
      {"comment size 0", replace("Size=4", "Size=0")},
      {"comment size huge", replace("Size=4", "Size=4294967295")},
      {"comment size negative", replace("Size=4", "Size=-4")},
      {"comment count 0", replace("Num=1", "Num=0")},
      {"comment piece missing", replace("Num=1", "Num=2")},
      {"pieces beyond the size", replace("String1=abc", "String1=abcdefgh")},
      {"comment of 256 characters", replace("Size=4\r\nString1=abc", "Size=257\r\nString1=" + std::string(256, 'c'))},
      {"unknown public number", replace("[" + copies + "]", "[65000]")},
      {"section not a number", replace("[" + copies + "]", "[copies]")},
      {"section number negative", replace("[" + copies + "]", "[-1]")},
      {"section number beyond 16 bits", replace("[" + copies + "]", "[70000]")},
      {"value beyond the setting", replace("Data=3", "Data=70000")},
      // Handed out as a 16-bit number but kept in one byte: 300 would be
      // stored as 44.
      {"value beyond the byte the setting keeps",
       replace("[Paper Margin]", "[" + dmtest::Narrow(PublicSection(kByteSetting).c_str()) + "]\r\nData=300\r\n[Paper Margin]")},
      {"value not a number", replace("Data=3", "Data=3x")},
      {"value of 11 digits", replace("Data=3", "Data=12345678901")},
      {"value missing", replace("Data=3", "Value=3")},
      {"margin letter missing", replace("9=L10,R20,T30,B40", "9=L10,R20,T30")},
      {"margin number missing", replace("9=L10,R20,T30,B40", "9=L10,R20,T30,B")},
      {"margin number bad", replace("9=L10,R20,T30,B40", "9=L10,R20,T3x,B40")},
      {"margin paper code not a number", replace("9=L10,R20,T30,B40", "nine=L10,R20,T30,B40")},
      {"margin paper code 0", replace("9=L10,R20,T30,B40", "0=L10,R20,T30,B40")},
      {"margin line without a value", replace("9=L10,R20,T30,B40", "9")},
      {"section list cut", replace("[Paper Margin]", manySections + "[Paper Margin]")},
      // Taken by the settings, but no margins can be stored for it: the
      // favourite written before the margins is removed again.
      {"an orientation the margins cannot take",
       replace("[Paper Margin]", "[" + dmtest::Narrow(PublicSection(kOrientation).c_str()) + "]\r\nData=3\r\n[Paper Margin]")},
  };
  const std::vector<WORD> before = Order(state_->maxFavorites);
  const std::vector<std::uint8_t> printerData = printerData_;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    WriteTextFile(path_, r.text);
    EXPECT_EQ(Import(), 0);
    EXPECT_FALSE(HasFavorite(kFirstUserNumber));
    EXPECT_FALSE(HasValue(printer_, model_, Key(kFirstUserNumber), tarndevmode::kFavoriteNameValue));
    EXPECT_EQ(pd_ReadFavoriteMarginCount(printer_, model_, kFirstUserNumber), 0u);
  }
  EXPECT_EQ(Order(state_->maxFavorites), before);
  EXPECT_EQ(printerData_, printerData);
  // An orientation the model does not offer is refused by the settings
  // themselves, margins or not: the file is refused as a whole.
  WriteTextFile(path_, replace("[Paper Margin]\r\n9=L10,R20,T30,B40\r\n",
                               "[" + dmtest::Narrow(PublicSection(kOrientation).c_str()) + "]\r\nData=3\r\n"));
  EXPECT_EQ(Import(), 0);
  EXPECT_FALSE(HasFavorite(kFirstUserNumber));
  EXPECT_EQ(Order(state_->maxFavorites), before);
}

// The profile functions drop the blanks around a value and one pair of
// enclosing quotes: names, comments and text settings that begin or end so
// are written quoted and come back byte for byte.
TEST_F(FavoriteFile, NamesAndTextsComeBackByteForByte) {
  struct Case {
    const char16_t* name;
    const char16_t* comment;
    const char16_t* stamp;
  } cases[] = {
      {u" Lead", u"  two blanks first", u" Draft"},
      {u"Trail ", u"ends in a blank ", u"Draft "},
      {u"  Both  ", u"'single'", u"\"Stamp\""},
      {u"Lines", u"first\r\n  second\r\n\"third\"", u"'x'"},
      {u"Plain", u"\"half", u"Plain stamp"},
      {u"Empty comment", u"", u" "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(dmtest::Narrow(c.name));
    ASSERT_EQ(fav_CheckName(c.name, false), 1);  // names a user can give
    SetText(kFidStampName, c.stamp);
    const WORD n = Save(c.name, c.comment);
    ASSERT_EQ(Export(n, c.name, c.comment), 1);
    std::vector<std::uint8_t> settings;
    std::u16string name, comment;
    const WORD imported = Import(&settings, &name, &comment);
    ASSERT_NE(imported, 0);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(comment, c.comment);
    EXPECT_EQ(dmtest::GetSettingText(settings.data(), nullptr, kFidStampName), c.stamp);
    // What was stored is what the file said.
    EXPECT_EQ(dmtest::GetSettingText(Stored(imported).data(), nullptr, kFidStampName), c.stamp);
    fav_RemoveStoredFavorite(printer_, model_, imported);
  }
}

// A file names no path of its computer for the importing printer; a section
// after "Paper Margin" is never read; file version and language are not read.
TEST_F(FavoriteFile, PathSettingsAndLaterSectionsAreNotTaken) {
  const std::string path = dmtest::Narrow(PublicSection(kPathSetting).c_str());
  const std::string copies = dmtest::Narrow(PublicSection(kCopies).c_str());
  std::string text = ValidFile();
  text.insert(text.find("[Paper Margin]"), "[" + path + "]\r\nSize=11\r\nString1=C:\\evil.prn\r\nNum=1\r\n");
  text.insert(text.find("Sel Name="), "FavoriteFileVersion=999\r\nLang=1\r\n");
  text += "[" + copies + "]\r\nData=9\r\n";
  WriteTextFile(path_, text);
  std::vector<std::uint8_t> settings;
  ASSERT_NE(Import(&settings), 0);
  const std::vector<std::uint8_t> reference = Stored(kReferenceFavorite);
  EXPECT_EQ(dmtest::GetSettingText(settings.data(), nullptr, kPathSetting),
            dmtest::GetSettingText(const_cast<std::uint8_t*>(reference.data()), nullptr, kPathSetting));
  EXPECT_EQ(dmtest::GetSetting(settings.data(), nullptr, kCopies), 3);
}

TEST_F(FavoriteFile, NumberParsers) {
  struct Row {
    const char16_t* value;
    WCHAR letter;
    int ok;
    std::int32_t number;
  };
  const Row rows[] = {
      {u"L10,R20,T30,B40", u'L', 1, 10},  {u"L10,R20,T30,B40", u'B', 1, 40},
      {u"L10,R-20,T30,B40", u'R', 1, -20}, {u"L+7,R20", u'L', 1, 7},
      {u"L4294967295", u'L', 1, -1},       {u"L4294967296", u'L', 0, 0},
      {u"L-2147483649", u'L', 0, 0},       {u"L,R20", u'L', 0, 0},
      {u"L 5,R20", u'L', 0, 0},            {u"R20", u'L', 0, 0},
      {u"LL5", u'L', 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(dmtest::Narrow(r.value));
    std::int32_t out = 0;
    EXPECT_EQ(fav_ParseMarginLetter(r.value, r.letter, &out), r.ok);
    if (r.ok) {
      EXPECT_EQ(out, r.number);
    }
  }
  WriteTextFile(path_, "[s]\r\na=12\r\nb=-0\r\nc=\r\nd=0x10\r\n");
  std::int32_t out = 0;
  EXPECT_EQ(fav_ReadIntKey(u"s", u"a", wpath_.c_str(), &out), 1);
  EXPECT_EQ(out, 12);
  EXPECT_EQ(fav_ReadIntKey(u"s", u"b", wpath_.c_str(), &out), 1);
  EXPECT_EQ(fav_ReadIntKey(u"s", u"c", wpath_.c_str(), &out), 0);
  EXPECT_EQ(fav_ReadIntKey(u"s", u"d", wpath_.c_str(), &out), 0);
  EXPECT_EQ(fav_ReadIntKey(u"s", u"missing", wpath_.c_str(), &out), 0);
  TarnProfileText file;
  EXPECT_EQ(fav_WriteMultiLineValue(u"t", tarndm::kTypeWord, u"x", &file), 0);
  EXPECT_EQ(file.Bytes(), "");
}

}  // namespace
}  // namespace storestest
