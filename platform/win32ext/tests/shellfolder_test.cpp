// Shell folders on the mapped C: drive of a fresh platform root.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "tarnplat/testing/temp_root.h"
#include "tarnplat/win32ext.h"
#include "tarnplat/windows.h"

namespace {

bool IsDir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class ShellFolderTest : public ::testing::Test {
 protected:
  // Resetting here and again in TearDown keeps a user name set by one test, such as the refused
  // ones below, from reaching the next.
  void SetUp() override {
    tarnplat::ResetLocaleAndOsSettings();
    tarnplat::SetUserName(u"alice");
  }
  void TearDown() override { tarnplat::ResetLocaleAndOsSettings(); }
  tarn::testing::TempRoot root_;
};

TEST_F(ShellFolderTest, FoldersAreCreatedOnlyWhenAsked) {
  WCHAR path[MAX_PATH];
  // The mark makes the zero check below mean something: the failing call itself must have written
  // the terminator.
  path[0] = u'#';
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, path), E_FAIL);
  EXPECT_EQ(path[0], 0);
  // The plain request must leave no folder behind, or the create request that follows would prove
  // nothing.
  EXPECT_FALSE(IsDir(root_.drive_c() + "/Users/Public/Documents"));

  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path),
            S_OK);
  EXPECT_EQ(std::u16string(path), u"C:\\Users\\Public\\Documents");
  EXPECT_TRUE(IsDir(root_.drive_c() + "/Users/Public/Documents"));
  // Once it exists, a plain request finds it.
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  EXPECT_EQ(std::u16string(path), u"C:\\Users\\Public\\Documents");
}

TEST_F(ShellFolderTest, EachFolderHasItsWindowsPlace) {
  const struct {
    int csidl;
    const char16_t* path;
    const char* linux_rest;
  } cases[] = {
      {CSIDL_COMMON_DOCUMENTS, u"C:\\Users\\Public\\Documents", "/Users/Public/Documents"},
      {CSIDL_PERSONAL, u"C:\\Users\\alice\\Documents", "/Users/alice/Documents"},
      {CSIDL_APPDATA, u"C:\\Users\\alice\\AppData\\Roaming", "/Users/alice/AppData/Roaming"},
      {CSIDL_LOCAL_APPDATA, u"C:\\Users\\alice\\AppData\\Local", "/Users/alice/AppData/Local"},
      {CSIDL_COMMON_APPDATA, u"C:\\ProgramData", "/ProgramData"},
      {CSIDL_WINDOWS, u"C:\\Windows", "/Windows"},
      {CSIDL_SYSTEM, u"C:\\Windows\\System32", "/Windows/System32"},
      {CSIDL_PROGRAM_FILES, u"C:\\Program Files", "/Program Files"},
  };
  for (const auto& c : cases) {
    WCHAR path[MAX_PATH];
    // A fresh root has no /Users/alice, so for CSIDL_PERSONAL the call has to make alice as well
    // as Documents below it.
    ASSERT_EQ(SHGetFolderPathW(nullptr, c.csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path), S_OK)
        << c.csidl;
    EXPECT_EQ(std::u16string(path), c.path);
    EXPECT_TRUE(IsDir(root_.drive_c() + c.linux_rest)) << c.linux_rest;
  }
}

TEST_F(ShellFolderTest, DontVerifyAnswersThePathAlone) {
  WCHAR path[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  EXPECT_EQ(std::u16string(path), u"C:\\Users\\alice\\AppData\\Roaming");
  // The check is on the parent of AppData, so it also catches a call that made only the upper
  // folders.
  EXPECT_FALSE(IsDir(root_.drive_c() + "/Users/alice"));
}

TEST_F(ShellFolderTest, AUserNameThatIsNotAFolderNameIsRefused) {
  // The name becomes one step of C:\Users\name\Documents. With ".." the path would climb to
  // C:\Documents, a slash would add a level, and Windows drops a trailing dot, so two names could
  // share one folder.
  for (const char16_t* name : {u"..", u"..\\Public", u"a/b", u"C:x", u"trailing.", u""}) {
    tarnplat::SetUserName(name);
    WCHAR path[MAX_PATH];
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path), E_FAIL)
        << tarn_ToUtf8(name);
    EXPECT_EQ(path[0], 0);
  }
  // Looked at once after the loop, because a folder made for an earlier name would still be there.
  EXPECT_FALSE(IsDir(root_.drive_c() + "/Users/Public/Documents"));
  EXPECT_FALSE(IsDir(root_.drive_c() + "/Users/Documents"));
}

TEST_F(ShellFolderTest, BadArgumentsAreRefused) {
  WCHAR path[MAX_PATH];
  // Each call has a single bad argument. The folder does not exist here either, which alone would
  // give E_FAIL, so E_INVALIDARG shows that the arguments are judged first.
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x7F, nullptr, SHGFP_TYPE_CURRENT, path), E_INVALIDARG);
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, nullptr), E_INVALIDARG);
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, 5, path), E_INVALIDARG);
  // The value stands for no real token; being non-null is enough for the refusal.
  HANDLE token = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x44));
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, token, SHGFP_TYPE_CURRENT, path), E_INVALIDARG);
}

}  // namespace
