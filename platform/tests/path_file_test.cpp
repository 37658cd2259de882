// Path mapping and the file functions behind Windows-style paths.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tarnplat/testing/held_file.h"
#include "tarnplat/testing/pipe_reader.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

struct MapCase {
  const char16_t* windows;
  const char* linuxUnderRoot;  // "@" stands for <root>
};

class PathTest : public ::testing::Test {
 protected:
  tarn::testing::TempRoot root_;
  std::string Expand(const char* s) {
    std::string out = s;
    if (out[0] == '@') out = root_.path() + out.substr(1);
    return out;
  }
};

TEST_F(PathTest, RootFollowsEnvironmentInOrder) {
  EXPECT_EQ(tarn_GetRoot(), root_.path());
  const char* oldHome = std::getenv("HOME");
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  std::string home = oldHome ? oldHome : "", xdg = oldXdg ? oldXdg : "";
  unsetenv("TARN_ROOT");
  setenv("XDG_DATA_HOME", "/xdg/data", 1);
  tarn_ResetPlatform();
  EXPECT_EQ(tarn_GetRoot(), "/xdg/data/tarn");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/home/someone", 1);
  tarn_ResetPlatform();
  EXPECT_EQ(tarn_GetRoot(), "/home/someone/.local/share/tarn");
  if (oldHome) setenv("HOME", home.c_str(), 1);
  else unsetenv("HOME");
  if (oldXdg) setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  setenv("TARN_ROOT", root_.path().c_str(), 1);
  tarn_ResetPlatform();
}

TEST_F(PathTest, WindowsToLinux) {
  const MapCase cases[] = {
      {u"Z:\\a\\b", "/a/b"},
      {u"z:/a/b", "/a/b"},
      {u"Z:\\", "/"},
      {u"C:\\x", "@/drive_c/x"},
      {u"c:\\Dir\\File.TXT", "@/drive_c/Dir/File.TXT"},
      {u"C:\\", "@/drive_c"},
      {u"C:/mixed\\seps//twice", "@/drive_c/mixed/seps/twice"},
      {u"C:\\a\\.\\b\\..\\c", "@/drive_c/a/c"},
      {u"C:\\..\\..\\etc\\passwd", "@/drive_c/etc/passwd"},  // never above the drive
      {u"\\\\?\\C:\\long", "@/drive_c/long"},
      {u"\\tmp\\x", "/tmp/x"},
      {u"/tmp/x", "/tmp/x"},
      {u"rel\\file", "rel/file"},
      {u"Z:\\caf\u00e9", "/caf\xc3\xa9"},
  };
  for (const auto& c : cases) {
    std::string out;
    DWORD err = 99;
    ASSERT_TRUE(tarn_MapPath(c.windows, out, &err)) << tarn_ToUtf8(c.windows);
    EXPECT_EQ(out, Expand(c.linuxUnderRoot)) << tarn_ToUtf8(c.windows);
    EXPECT_EQ(err, static_cast<DWORD>(ERROR_SUCCESS));
  }
}

TEST_F(PathTest, UnmappablePathsAreRefused) {
  struct {
    std::u16string path;
    DWORD error;
  } cases[] = {
      {u"D:\\x", ERROR_PATH_NOT_FOUND},
      {u"\\\\server\\share\\x", ERROR_BAD_NETPATH},
      {u"", ERROR_PATH_NOT_FOUND},
      {std::u16string(u"C:\\a\0b", 6), ERROR_INVALID_NAME},
  };
  for (const auto& c : cases) {
    std::string out;
    DWORD err = 0;
    EXPECT_FALSE(tarn_MapPath(c.path, out, &err)) << tarn_ToUtf8(c.path);
    EXPECT_EQ(err, c.error) << tarn_ToUtf8(c.path);
  }
}

TEST_F(PathTest, LinuxToWindows) {
  EXPECT_EQ(tarn_UnmapPath(root_.drive_c() + "/dir/f.txt"), u"C:\\dir\\f.txt");
  EXPECT_EQ(tarn_UnmapPath(root_.drive_c()), u"C:\\");
  EXPECT_EQ(tarn_UnmapPath("/usr/lib/x.so"), u"Z:\\usr\\lib\\x.so");
  EXPECT_EQ(tarn_UnmapPath("/"), u"Z:\\");
  // A sibling whose name merely starts like drive_c is not on C:.
  std::u16string sibling = tarn_UnmapPath(root_.path() + "/drive_cx/f");
  EXPECT_EQ(sibling.substr(0, 3), u"Z:\\");
  // Round trip.
  for (const char16_t* p : {u"C:\\a\\b.txt", u"Z:\\tmp\\q"}) {
    std::string l;
    ASSERT_TRUE(tarn_MapPath(p, l));
    EXPECT_EQ(tarn_UnmapPath(l), p);
  }
}

class FileTest : public ::testing::Test {
 protected:
  tarn::testing::TempRoot root_;
  void SetUp() override { ASSERT_TRUE(CreateDirectoryW(u"C:\\work", nullptr)) << GetLastError(); }
  HANDLE Open(const char16_t* path, DWORD access, DWORD share, DWORD disp) {
    return CreateFileW(path, access, share, nullptr, disp, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
};

TEST_F(FileTest, WriteReadSeekAndSize) {
  HANDLE h = Open(u"C:\\work\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 11u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  char buf[32] = {};
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(n, 5u);
  EXPECT_STREQ(buf, "world");
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  LARGE_INTEGER pos, dist;
  dist.QuadPart = -5;
  ASSERT_TRUE(SetFilePointerEx(h, dist, &pos, FILE_END));
  EXPECT_EQ(pos.QuadPart, 6);
  ASSERT_TRUE(SetEndOfFile(h));
  ASSERT_TRUE(FlushFileBuffers(h));
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_EQ(Slurp(root_.drive_c() + "/work/data.bin"), "hello ");
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FileTest, DispositionsAndTheirErrors) {
  const char16_t* f = u"C:\\work\\f.txt";
  EXPECT_EQ(Open(f, GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Open(u"C:\\nodir\\f.txt", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(Open(u"C:\\nodir\\f.txt", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(Open(f, GENERIC_WRITE, 0, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  HANDLE h = Open(f, GENERIC_WRITE, 0, OPEN_ALWAYS);  // creates
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  DWORD n;
  WriteFile(h, "abc", 3, &n, nullptr);
  CloseHandle(h);

  EXPECT_EQ(Open(f, GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));

  h = Open(f, GENERIC_READ, 0, OPEN_ALWAYS);  // opens, keeps content
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(GetFileSize(h, nullptr), 3u);
  CloseHandle(h);

  h = Open(f, GENERIC_WRITE, 0, CREATE_ALWAYS);  // truncates
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(GetFileSize(h, nullptr), 0u);
  WriteFile(h, "xyz", 3, &n, nullptr);
  CloseHandle(h);

  EXPECT_EQ(Open(f, GENERIC_READ, 0, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);  // needs write access
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  h = Open(f, GENERIC_WRITE, 0, TRUNCATE_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(h, nullptr), 0u);
  CloseHandle(h);

  EXPECT_EQ(Open(u"C:\\work", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);  // a folder
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Open(u"Q:\\x", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FileTest, AccessRightsOfAHandleAreEnforced) {
  HANDLE w = Open(u"C:\\work\\a.txt", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  char c;
  DWORD n;
  EXPECT_FALSE(ReadFile(w, &c, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  HANDLE r = Open(u"C:\\work\\a.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(r);
  CloseHandle(w);
}

TEST_F(FileTest, ShareModesBetweenHandles) {
  const char16_t* f = u"C:\\work\\s.txt";
  HANDLE a = Open(f, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  HANDLE b = Open(f, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);  // ok: a shares read
  EXPECT_NE(b, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Open(f, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // A truncating open that conflicts must leave the data alone.
  DWORD n;
  WriteFile(a, "keep", 4, &n, nullptr);
  EXPECT_EQ(Open(f, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Slurp(root_.drive_c() + "/work/s.txt"), "keep");
  EXPECT_FALSE(DeleteFileW(f));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(a);
  CloseHandle(b);
  EXPECT_TRUE(DeleteFileW(f));
  EXPECT_EQ(GetFileAttributesW(f), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Another process holds the file with the first access and sharing; this
// one then opens it with the second (or deletes it).
TEST_F(FileTest, ShareModesHoldAcrossProcesses) {
  constexpr DWORD kRW = GENERIC_READ | GENERIC_WRITE;
  constexpr DWORD kAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  struct Case {
    DWORD heldAccess, heldShare;
    DWORD access, share;  // access 0 with share 0: a delete
    bool allowed;
  } cases[] = {
      {kRW, 0, GENERIC_READ, kAll, false},                                        // not shared at all
      {kRW, 0, 0, 0, false},                                                      // nor deletable
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},       // both only read
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, kAll, false},                // writing not shared
      {GENERIC_READ, FILE_SHARE_READ, 0, 0, false},                               // deleting not shared
      {GENERIC_READ, kAll, GENERIC_READ, FILE_SHARE_READ, true},                  // this one refuses writers only
      {GENERIC_WRITE, kAll, GENERIC_READ, FILE_SHARE_READ, false},                // ... and the other writes
      {GENERIC_WRITE, kAll, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {GENERIC_READ, kAll, 0, 0, true},                                           // delete shared
  };
  const char16_t* f = u"C:\\work\\held.txt";
  int i = 0;
  for (const Case& c : cases) {
    HANDLE h = Open(f, GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    tarn::testing::HeldFile held(f, c.heldAccess, c.heldShare);
    ASSERT_TRUE(held.opened()) << i;
    if (c.access == 0) {
      EXPECT_EQ(c.allowed, DeleteFileW(f) != FALSE) << i;
    } else {
      h = Open(f, c.access, c.share, OPEN_EXISTING);
      EXPECT_EQ(c.allowed, h != INVALID_HANDLE_VALUE) << i;
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    if (!c.allowed) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << i;
    }
    held.release();
    // Once the other process has closed it, the file is free again.
    if (GetFileAttributesW(f) != INVALID_FILE_ATTRIBUTES) {
      EXPECT_TRUE(DeleteFileW(f)) << i;
    }
    ++i;
  }
}

// A handle of this process that does not share the file keeps a second
// process from opening it.
TEST_F(FileTest, ASecondProcessSeesThisProcessesShareModes) {
  const char16_t* f = u"C:\\work\\mine.txt";
  HANDLE h = Open(f, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  {
    tarn::testing::HeldFile other(f, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    EXPECT_FALSE(other.opened());
  }
  CloseHandle(h);
  tarn::testing::HeldFile other(f, GENERIC_READ, FILE_SHARE_READ);
  EXPECT_TRUE(other.opened());
}

// A file taken out of its handle (for other copies of the platform to
// reach) keeps its share modes, in this process and in others, until it is
// closed. A write-only file's locks ride on a descriptor of their own.
TEST_F(FileTest, ADetachedFileKeepsItsShareModesWithoutItsHandle) {
  constexpr DWORD kAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const char16_t* f = u"C:\\work\\spool.bin";
  for (DWORD access : {DWORD(GENERIC_WRITE), DWORD(GENERIC_READ | GENERIC_WRITE)}) {
    SCOPED_TRACE(access);
    HANDLE h = Open(f, access, FILE_SHARE_READ, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    TarnDetachedFile file{};
    ASSERT_TRUE(tarn_DetachFile(h, &file)) << GetLastError();
    EXPECT_GE(file.fd, 0);
    EXPECT_EQ(access == GENERIC_WRITE, file.lockFd >= 0);
    EXPECT_FALSE(CloseHandle(h));  // the handle is gone, the file is not
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    DWORD n = 0;
    EXPECT_TRUE(tarn_WriteDetachedFile(&file, "abc", 3, &n));
    EXPECT_EQ(n, 3u);
    EXPECT_TRUE(tarn_WriteDetachedFile(&file, "de", 2, &n));
    HANDLE reader = Open(f, GENERIC_READ, kAll, OPEN_EXISTING);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);  // reading is shared
    CloseHandle(reader);
    EXPECT_EQ(Open(f, GENERIC_WRITE, kAll, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(DeleteFileW(f));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    {
      tarn::testing::HeldFile other(f, GENERIC_WRITE, kAll);
      EXPECT_FALSE(other.opened());
    }

    EXPECT_TRUE(tarn_CloseDetachedFile(&file));
    EXPECT_EQ(file.fd, -1);
    EXPECT_EQ(file.lockFd, -1);
    EXPECT_FALSE(tarn_CloseDetachedFile(&file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(tarn_WriteDetachedFile(&file, "x", 1, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(Slurp(root_.drive_c() + "/work/spool.bin"), "abcde");
    EXPECT_TRUE(DeleteFileW(f)) << GetLastError();  // the share modes went with it
  }
}

// Only a regular file's share modes live in its descriptors; other handles
// stay what they were.
TEST_F(FileTest, DetachingRefusesWhatItCannotCarry) {
  HANDLE dir = CreateFileW(u"C:\\work", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  HANDLE temp = CreateFileW(u"C:\\work\\temp.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(dir, INVALID_HANDLE_VALUE);
  ASSERT_NE(temp, INVALID_HANDLE_VALUE);
  TarnDetachedFile file{};
  for (HANDLE h : {dir, temp}) {
    SetLastError(0);
    EXPECT_FALSE(tarn_DetachFile(h, &file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(file.fd, -1);
  }
  EXPECT_FALSE(tarn_DetachFile(reinterpret_cast<HANDLE>(0x4), &file));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(tarn_DetachFile(temp, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(CloseHandle(dir));
  EXPECT_TRUE(CloseHandle(temp));
  // A file detached for reading takes no writes.
  CloseHandle(Open(u"C:\\work\\read.bin", GENERIC_WRITE, 0, CREATE_NEW));
  HANDLE reader = Open(u"C:\\work\\read.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(tarn_DetachFile(reader, &file));
  for (DWORD size : {1u, 0u}) {  // nothing to write is refused too
    SCOPED_TRACE(size);
    DWORD n = 9;
    SetLastError(0);
    EXPECT_FALSE(tarn_WriteDetachedFile(&file, "x", size, &n));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(n, 0u);
  }
  EXPECT_TRUE(tarn_CloseDetachedFile(&file));
}

TEST_F(FileTest, ReadOnlyAttributeProtectsTheFile) {
  const char16_t* f = u"C:\\work\\ro.txt";
  HANDLE h = Open(f, GENERIC_WRITE, 0, CREATE_NEW);
  CloseHandle(h);
  ASSERT_TRUE(SetFileAttributesW(f, FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(f), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(Open(f, GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteFileW(f));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(SetFileAttributesW(f, FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(f), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(f));
}

TEST_F(FileTest, CopyMoveAndDirectories) {
  HANDLE h = Open(u"C:\\work\\src.txt", GENERIC_WRITE, 0, CREATE_NEW);
  DWORD n;
  WriteFile(h, "payload", 7, &n, nullptr);
  CloseHandle(h);
  ASSERT_TRUE(CopyFileW(u"C:\\work\\src.txt", u"C:\\work\\copy.txt", TRUE));
  EXPECT_EQ(Slurp(root_.drive_c() + "/work/copy.txt"), "payload");
  EXPECT_FALSE(CopyFileW(u"C:\\work\\src.txt", u"C:\\work\\copy.txt", TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_FALSE(CopyFileW(u"C:\\work\\none.txt", u"C:\\work\\c2.txt", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  ASSERT_TRUE(CreateDirectoryW(u"C:\\work\\sub", nullptr));
  EXPECT_FALSE(CreateDirectoryW(u"C:\\work\\sub", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryW(u"C:\\no\\sub", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(u"C:\\work\\sub"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));

  EXPECT_FALSE(MoveFileExW(u"C:\\work\\copy.txt", u"C:\\work\\src.txt", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ASSERT_TRUE(MoveFileExW(u"C:\\work\\copy.txt", u"C:\\work\\sub\\moved.txt", 0));
  EXPECT_EQ(GetFileAttributesW(u"C:\\work\\copy.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Slurp(root_.drive_c() + "/work/sub/moved.txt"), "payload");
  ASSERT_TRUE(MoveFileExW(u"C:\\work\\sub\\moved.txt", u"C:\\work\\src.txt", MOVEFILE_REPLACE_EXISTING));

  EXPECT_FALSE(RemoveDirectoryW(u"C:\\work"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\work\\sub"));
  EXPECT_FALSE(DeleteFileW(u"C:\\work"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// Names in the folder of `dir` (a Linux path) that begin with `prefix`.
std::vector<std::string> NamesStartingWith(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind(prefix, 0) == 0) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A copy killed while it writes leaves nothing beside its target (the file
// it writes has no name until it is whole); a staged file an ended writer
// left under its name is removed by the next copy to the same place, a live
// writer's is left alone.
TEST_F(FileTest, ACopyKilledOnTheWayLeavesNothing) {
  const std::string work = root_.drive_c() + "/work";
  ASSERT_EQ(0, mkfifo((work + "/feed").c_str(), 0600));
  std::ofstream(work + "/src.txt") << "the whole job";
  const std::string live = "out.bin.tarn-copy-" + std::to_string(getpid()) + "-live";
  std::ofstream(work + "/" + live) << "a copy this process is making";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(CopyFileW(u"C:\\work\\feed", u"C:\\work\\out.bin", FALSE) ? 0 : 1);
  // The copy reads what is fed and waits for more: killed in the middle,
  // once it has taken the first piece (its target file is open by then).
  const int feed = open((work + "/feed").c_str(), O_WRONLY);
  ASSERT_GE(feed, 0);
  const std::string piece(4096, 'x');
  ASSERT_EQ(static_cast<ssize_t>(piece.size()), write(feed, piece.data(), piece.size()));
  for (int queued = 1; queued > 0;) {
    ASSERT_EQ(0, ioctl(feed, FIONREAD, &queued));
    int status = 0;
    ASSERT_EQ(0, waitpid(child, &status, WNOHANG)) << "the copy ended before it was killed";
    if (queued > 0) usleep(1000);
  }
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  close(feed);
  EXPECT_EQ((std::vector<std::string>{live}), NamesStartingWith(work, "out.bin"));

  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  ASSERT_EQ(ended, waitpid(ended, nullptr, 0));
  std::ofstream(work + "/out.bin.tarn-copy-" + std::to_string(ended) + "-7") << "a copy killed after it was named";

  ASSERT_TRUE(CopyFileW(u"C:\\work\\src.txt", u"C:\\work\\out.bin", FALSE)) << GetLastError();
  EXPECT_EQ(Slurp(work + "/out.bin"), "the whole job");
  EXPECT_EQ((std::vector<std::string>{"out.bin", live}), NamesStartingWith(work, "out.bin"));
}

// A copy onto a named pipe or a device is written into it (the pipe's reader
// gets the bytes; the node stays what it was); a symbolic link leads the
// copy to the file it names, and stays a link. Nodes are made in the test's
// own folder; a device node only where this process may make one.
TEST_F(FileTest, ACopyGoesIntoPipesAndDevicesAndThroughLinks) {
  const std::string work = root_.drive_c() + "/work";
  std::ofstream(work + "/src.txt") << "the whole job";
  const auto kind = [](const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
  };

  tarn::testing::PipeReader reader(work + "/pipe");
  ASSERT_TRUE(reader.ok());
  EXPECT_TRUE(CopyFileW(u"C:\\work\\src.txt", u"C:\\work\\pipe", FALSE)) << GetLastError();
  EXPECT_EQ("the whole job", reader.Collect());
  EXPECT_EQ(static_cast<mode_t>(S_IFIFO), kind(work + "/pipe"));

  std::ofstream(work + "/target.txt") << "old";
  ASSERT_EQ(0, symlink("target.txt", (work + "/link").c_str()));
  ASSERT_EQ(0, symlink(work.c_str(), (work + "/folder-link").c_str()));
  ASSERT_EQ(0, symlink("no-such-file.txt", (work + "/dangling").c_str()));
  ASSERT_TRUE(CopyFileW(u"C:\\work\\src.txt", u"C:\\work\\link", FALSE)) << GetLastError();
  EXPECT_EQ(static_cast<mode_t>(S_IFLNK), kind(work + "/link"));
  EXPECT_EQ("the whole job", Slurp(work + "/target.txt"));
  ASSERT_TRUE(CopyFileW(u"C:\\work\\src.txt", u"C:\\work\\dangling", FALSE)) << GetLastError();
  EXPECT_EQ(static_cast<mode_t>(S_IFLNK), kind(work + "/dangling"));
  EXPECT_EQ("the whole job", Slurp(work + "/no-such-file.txt"));
  EXPECT_FALSE(CopyFileW(u"C:\\work\\src.txt", u"C:\\work\\folder-link", FALSE));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());

  if (mknod((work + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "no device node may be made here: " << std::strerror(errno);
  }
  EXPECT_TRUE(CopyFileW(u"C:\\work\\src.txt", u"C:\\work\\null", FALSE)) << GetLastError();
  struct stat st {};
  ASSERT_EQ(0, lstat((work + "/null").c_str(), &st));
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(makedev(1, 3), st.st_rdev);
  EXPECT_EQ("", Slurp(work + "/null"));
  EXPECT_TRUE(tarn_CanReplaceFile(u"C:\\work\\null"));
  // Nothing was staged beside any of them.
  EXPECT_EQ((std::vector<std::string>{"dangling", "folder-link", "link", "no-such-file.txt", "null", "pipe",
                                      "src.txt", "target.txt"}),
            NamesStartingWith(work, ""));
}

// Bytes from memory are put where a copy of a file holding them is put, or
// refused as that copy is: a table of targets, each made twice, one given
// to CopyFileW and one to tarn_WriteWholeFile; the answers, last errors,
// contents, modes and the folders' names afterwards are the same.
TEST_F(FileTest, BytesFromMemoryArePutAsACopyPutsThem) {
  const std::string work = root_.drive_c() + "/work";
  const std::string bytes = "[Header]\r\nSel Name=x\r\n";
  std::ofstream(work + "/src.txt") << bytes;
  const auto mode = [](const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  };
  const struct {
    const char* what;
    const char* target;  // in the case's folder
    void (*make)(const std::string& dir);
  } cases[] = {
      {"a new file", "new.ini", [](const std::string&) {}},
      {"a file of another mode",
       "old.ini",
       [](const std::string& dir) {
         std::ofstream(dir + "/old.ini") << "old";
         chmod((dir + "/old.ini").c_str(), 0640);
       }},
      {"a link to a file",
       "link",
       [](const std::string& dir) {
         std::ofstream(dir + "/target.ini") << "old";
         symlink("target.ini", (dir + "/link").c_str());
       }},
      {"a link to nothing yet", "dangling", [](const std::string& dir) { symlink("made.ini", (dir + "/dangling").c_str()); }},
      {"a read-only file",
       "locked.ini",
       [](const std::string& dir) {
         std::ofstream(dir + "/locked.ini") << "kept";
         chmod((dir + "/locked.ini").c_str(), 0444);
       }},
      {"a folder", "folder", [](const std::string& dir) { mkdir((dir + "/folder").c_str(), 0755); }},
      {"a link to a folder", "folder-link", [](const std::string& dir) { symlink(".", (dir + "/folder-link").c_str()); }},
      {"a missing folder", "none/x.ini", [](const std::string&) {}},
      {"a device that is full", "full", [](const std::string& dir) { symlink("/dev/full", (dir + "/full").c_str()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DWORD error[2] = {};
    BOOL done[2] = {};
    for (const int memory : {0, 1}) {
      const std::string folder = memory ? "memory" : "copy";
      const std::string dir = work + "/" + folder;
      std::filesystem::remove_all(dir);
      ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
      c.make(dir);
      const std::string target = "C:\\work\\" + folder + "\\" + c.target;
      const std::u16string wide(target.begin(), target.end());
      SetLastError(0);
      done[memory] = memory ? tarn_WriteWholeFile(wide.c_str(), bytes.data(), bytes.size())
                            : CopyFileW(u"C:\\work\\src.txt", wide.c_str(), FALSE);
      error[memory] = GetLastError();
    }
    EXPECT_EQ(done[0], done[1]);
    if (!done[0]) {
      EXPECT_EQ(error[0], error[1]);
    }
    std::vector<std::string> names[2];
    for (const int memory : {0, 1}) {
      const std::string dir = work + "/" + (memory ? "memory" : "copy");
      for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string path = e.path().string();
        const std::string name = path.substr(dir.size());
        const std::string kind = e.is_symlink()     ? "link"
                                 : e.is_directory() ? "folder"
                                                    : Slurp(path) + " " + std::to_string(mode(path));
        names[memory].push_back(name + " " + kind);
      }
      std::sort(names[memory].begin(), names[memory].end());
    }
    EXPECT_EQ(names[0], names[1]);
  }
  // A held file is refused as a copy refuses it.
  std::ofstream(work + "/held.ini") << "kept";
  const HANDLE held = Open(u"C:\\work\\held.ini", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(tarn_WriteWholeFile(u"C:\\work\\held.ini", bytes.data(), bytes.size()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  CloseHandle(held);
  EXPECT_EQ("kept", Slurp(work + "/held.ini"));
  // A pipe's reader gets the bytes once, and the pipe stays.
  tarn::testing::PipeReader reader(work + "/pipe");
  ASSERT_TRUE(reader.ok());
  EXPECT_TRUE(tarn_WriteWholeFile(u"C:\\work\\pipe", bytes.data(), bytes.size())) << GetLastError();
  EXPECT_EQ(bytes, reader.Collect());
  struct stat st {};
  ASSERT_EQ(0, lstat((work + "/pipe").c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The whole-file writer refuses a file the user may not write, as a job's
// output refuses it (also for root, whom its mode does not stop), and
// leaves it as it was; a file it replaces keeps its mode, also through a
// copy; a new file gets the mode asked for.
TEST_F(FileTest, TheWholeFileWriterKeepsModesAndRefusesReadOnlyFiles) {
  const std::string work = root_.drive_c() + "/work";
  const auto mode = [](const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  };
  const auto write = [](const std::string& path, const std::string& text) {
    TarnWholeFile file;
    if (!tarn_OpenWholeFile(path, ".test-", 0600, &file)) return errno;
    const int error = tarn_WriteAll(file.fd, text.data(), text.size());
    const int closed = tarn_CloseWholeFile(&file, error == 0, false);
    return error != 0 ? error : closed;
  };
  std::ofstream(work + "/locked.txt") << "kept";
  ASSERT_EQ(0, chmod((work + "/locked.txt").c_str(), 0444));
  EXPECT_EQ(EACCES, write(work + "/locked.txt", "new"));
  EXPECT_EQ("kept", Slurp(work + "/locked.txt"));
  EXPECT_EQ(0444u, mode(work + "/locked.txt"));
  EXPECT_FALSE(tarn_CanReplaceFile(u"C:\\work\\locked.txt"));

  for (const mode_t kept : {0640, 0604, 0755}) {
    SCOPED_TRACE(kept);
    std::ofstream(work + "/open.txt") << "old";
    ASSERT_EQ(0, chmod((work + "/open.txt").c_str(), kept));
    EXPECT_EQ(0, write(work + "/open.txt", "new"));
    EXPECT_EQ("new", Slurp(work + "/open.txt"));
    EXPECT_EQ(kept, mode(work + "/open.txt"));
    std::ofstream(work + "/src.txt") << "copied";
    ASSERT_EQ(0, chmod((work + "/src.txt").c_str(), 0600));
    ASSERT_TRUE(CopyFileW(u"C:\\work\\src.txt", u"C:\\work\\open.txt", FALSE)) << GetLastError();
    EXPECT_EQ("copied", Slurp(work + "/open.txt"));
    EXPECT_EQ(kept, mode(work + "/open.txt"));
    ASSERT_EQ(0, unlink((work + "/open.txt").c_str()));
  }
  const mode_t mask = umask(022);
  EXPECT_EQ(0, write(work + "/new.txt", "new"));
  umask(mask);
  EXPECT_EQ(0600u, mode(work + "/new.txt"));
  EXPECT_EQ((std::vector<std::string>{"locked.txt", "new.txt", "src.txt"}), NamesStartingWith(work, ""));
}

// Who may replace a file is asked of the system, as an open for writing
// would ask it, and a file replaced stays its owner's: a table of targets
// written by a plain user (nobody) and by root, in a world-writable folder
// and in a sticky one. A refused file is left as it was, owner and all;
// a written one keeps its owner, group and mode; the copy's check before
// the work agrees with the writer.
TEST_F(FileTest, TheWholeFileWriterAsksTheSystemAndKeepsOwners) {
  if (geteuid() != 0) GTEST_SKIP() << "files of other owners can only be set up by root";
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user \"nobody\" to write as a plain user";
  const uid_t plain = nobody->pw_uid;
  const gid_t plainGroup = nobody->pw_gid;
  constexpr uid_t kOther = 4711;  // a user that is neither root nor the plain user
  char made[] = "/tmp/tarn-owners-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(made));
  const std::string base = made;
  ASSERT_EQ(0, chmod(base.c_str(), 0755));
  ASSERT_EQ(0, mkdir((base + "/open").c_str(), 0777));
  ASSERT_EQ(0, chmod((base + "/open").c_str(), 0777));
  ASSERT_EQ(0, mkdir((base + "/sticky").c_str(), 01777));
  ASSERT_EQ(0, chmod((base + "/sticky").c_str(), 01777));

  struct Case {
    const char* name;
    bool asRoot;         // else as the plain user
    const char* folder;  // "open" (world-writable) or "sticky"
    int owner;           // 0 root, 1 the plain user, 2 another user; -1 no file yet
    mode_t mode;
    int refusal;         // the errno it is refused with; 0 written
  };
  const Case cases[] = {
      {"another's 644 file, world-writable folder", false, "open", 2, 0644, EACCES},
      {"root's 644 file, world-writable folder", false, "open", 0, 0644, EACCES},
      {"another's 666 file, world-writable folder", false, "open", 2, 0666, 0},
      {"another's 644 file, sticky folder", false, "sticky", 2, 0644, EACCES},
      {"another's 666 file, sticky folder", false, "sticky", 2, 0666, 0},
      {"own 600 file, sticky folder", false, "sticky", 1, 0600, 0},
      {"new file, sticky folder", false, "sticky", -1, 0, 0},
      {"user's 600 file, root writes", true, "open", 2, 0600, 0},
      {"user's 640 file in a sticky folder, root writes", true, "sticky", 2, 0640, 0},
      {"user's read-only 444 file, root writes", true, "open", 2, 0444, EACCES},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = base + "/" + c.folder + "/target-" + std::to_string(n++);
    const uid_t ownerUid = c.owner == 0 ? 0 : c.owner == 1 ? plain : kOther;
    const gid_t ownerGid = c.owner == 0 ? 0 : c.owner == 1 ? plainGroup : kOther;
    if (c.owner >= 0) {
      std::ofstream(path) << "old";
      ASSERT_EQ(0, chown(path.c_str(), ownerUid, ownerGid));
      ASSERT_EQ(0, chmod(path.c_str(), c.mode));
    }
    // The writer runs in a child, which takes the plain user's ids when it
    // writes as that user. Its answer: 0, or the errno of the refusal, with
    // the copy's check (1 allowed) in the high byte.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (!c.asRoot && (setgroups(0, nullptr) != 0 || setresgid(plainGroup, plainGroup, plainGroup) != 0 ||
                        setresuid(plain, plain, plain) != 0))
        _exit(255);
      const bool allowed = tarn_CanReplaceFile(tarn_UnmapPath(path).c_str());
      TarnWholeFile file;
      int error = tarn_OpenWholeFile(path, ".test-", 0640, &file) ? 0 : errno;
      if (error == 0) error = tarn_WriteAll(file.fd, "new", 3);
      if (file.fd >= 0) {
        const int closed = tarn_CloseWholeFile(&file, error == 0, false);
        if (error == 0) error = closed;
      }
      _exit((allowed ? 0x80 : 0) | (error & 0x7F));
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(255, WEXITSTATUS(status)) << "the child could not take the plain user's ids";
    EXPECT_EQ(c.refusal, WEXITSTATUS(status) & 0x7F);
    EXPECT_EQ(c.refusal == 0, (WEXITSTATUS(status) & 0x80) != 0) << "the check before the work disagrees";
    EXPECT_EQ(c.refusal == 0 ? "new" : "old", Slurp(path));
    struct stat st {};
    ASSERT_EQ(0, stat(path.c_str(), &st));
    if (c.owner >= 0) {
      EXPECT_EQ(ownerUid, st.st_uid);
      EXPECT_EQ(ownerGid, st.st_gid);
      EXPECT_EQ(c.mode, st.st_mode & 07777);
    } else {
      EXPECT_EQ(plain, st.st_uid);
      EXPECT_EQ(0640u, st.st_mode & 07777);
    }
  }
  // Nothing was staged beside the targets.
  EXPECT_EQ(std::size(cases), NamesStartingWith(base + "/open", "").size() + NamesStartingWith(base + "/sticky", "").size());
  std::filesystem::remove_all(base);
}

// A pipe's reader that goes away: the writer gets EPIPE (ERROR_NO_DATA from
// a copy), not a SIGPIPE that ends the process; a pipe with no reader yet
// is waited for, saying so on standard error.
TEST_F(FileTest, APipesReaderGoingAwayIsAnErrorNotTheEndOfTheProcess) {
  const std::string work = root_.drive_c() + "/work";
  const std::string pipe = work + "/pipe";
  ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  TarnWholeFile file;
  ASSERT_TRUE(tarn_OpenWholeFile(pipe, ".test-", 0600, &file));
  EXPECT_TRUE(file.inPlace);
  close(reader);
  const std::string bytes(100000, 'x');
  EXPECT_EQ(EPIPE, tarn_WriteAll(file.fd, bytes.data(), bytes.size()));
  sigset_t pending;
  ASSERT_EQ(0, sigpending(&pending));
  EXPECT_EQ(0, sigismember(&pending, SIGPIPE)) << "the broken pipe's signal was left pending";
  EXPECT_EQ(0, tarn_CloseWholeFile(&file, false, false));

  std::ofstream(work + "/src.txt") << bytes;
  const int again = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(again, 0);
  ASSERT_GE(fcntl(again, F_SETPIPE_SZ, 4096), 0);
  std::thread closer([&] {
    // The reader goes once the copy has filled the pipe.
    int queued = 0;
    for (int i = 0; i < 300000 && queued < 4096; ++i) {
      if (ioctl(again, FIONREAD, &queued) != 0) break;
      if (queued < 4096) usleep(1000);
    }
    close(again);
  });
  SetLastError(0);
  EXPECT_FALSE(CopyFileW(u"C:\\work\\src.txt", u"C:\\work\\pipe", FALSE));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NO_DATA), GetLastError());
  closer.join();

  // Nobody reads: the writer says it waits (its standard error goes to a
  // file here), and goes on once a reader comes, after it said so.
  const std::string said = work + "/said.txt";
  std::fflush(stderr);
  const int savedErr = dup(STDERR_FILENO);
  const int saidFd = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(savedErr, 0);
  ASSERT_GE(saidFd, 0);
  ASSERT_EQ(STDERR_FILENO, dup2(saidFd, STDERR_FILENO));
  close(saidFd);
  TarnWholeFile waiting;
  bool opened = false;
  std::thread writer([&] { opened = tarn_OpenWholeFile(pipe, ".test-", 0600, &waiting); });
  const std::string expected = "waiting for a reader of " + pipe + "\n";
  for (int i = 0; i < 300000 && Slurp(said).find(expected) == std::string::npos; ++i) usleep(1000);
  const int late = open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
  writer.join();
  std::fflush(stderr);
  dup2(savedErr, STDERR_FILENO);
  close(savedErr);
  ASSERT_GE(late, 0);
  ASSERT_TRUE(opened);
  EXPECT_NE(Slurp(said).find(": " + expected), std::string::npos) << Slurp(said);
  EXPECT_EQ(0, tarn_WriteAll(waiting.fd, "late", 4));
  EXPECT_EQ(0, tarn_CloseWholeFile(&waiting, true, false));
  char got[8] = {};
  EXPECT_EQ(4, read(late, got, sizeof got));
  EXPECT_EQ(std::string("late"), got);
  close(late);
}

// Whether a copy could be put somewhere is known before it is made, and
// asking leaves nothing behind.
TEST_F(FileTest, WhetherACopyCouldBePutThereIsKnownBeforehand) {
  std::ofstream(root_.drive_c() + "/work/read-only.txt") << "kept";
  ASSERT_TRUE(SetFileAttributesW(u"C:\\work\\read-only.txt", FILE_ATTRIBUTE_READONLY));
  const struct {
    const char16_t* path;
    DWORD error;  // 0: it could
  } cases[] = {
      {u"C:\\work\\new.pxl", 0},
      {u"C:\\work\\no\\such\\folder\\new.pxl", ERROR_PATH_NOT_FOUND},
      {u"C:\\work", ERROR_ACCESS_DENIED},
      {u"C:\\work\\read-only.txt", ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(tarn_ToUtf8(c.path));
    SetLastError(0);
    EXPECT_EQ(c.error == 0, tarn_CanReplaceFile(c.path) != FALSE);
    if (c.error != 0) {
      EXPECT_EQ(c.error, GetLastError());
    }
  }
  EXPECT_EQ(1u, NamesStartingWith(root_.drive_c() + "/work", "").size());  // only the read-only file
}

TEST_F(FileTest, FindWithWildcards) {
  for (const char16_t* name : {u"C:\\work\\b.TXT", u"C:\\work\\a.txt", u"C:\\work\\c.log", u"C:\\work\\ab.txt"}) {
    HANDLE h = Open(name, GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  CreateDirectoryW(u"C:\\work\\dir", nullptr);
  auto find = [](const char16_t* pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(pattern, &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
      std::string n = tarn_ToUtf8(fd.cFileName);
      if (n != "." && n != "..") names.push_back(n + ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "/" : ""));
    } while (FindNextFileW(h, &fd));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    return names;
  };
  EXPECT_EQ(find(u"C:\\work\\*.txt"), (std::vector<std::string>{"a.txt", "ab.txt", "b.TXT"}));
  EXPECT_EQ(find(u"C:\\work\\?.txt"), (std::vector<std::string>{"a.txt", "b.TXT"}));
  EXPECT_EQ(find(u"C:\\work\\*"), (std::vector<std::string>{"a.txt", "ab.txt", "b.TXT", "c.log", "dir/"}));
  EXPECT_EQ(find(u"C:\\work\\*.*").size(), 5u);
  WIN32_FIND_DATAW fd;
  EXPECT_EQ(FindFirstFileW(u"C:\\work\\*.doc", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileW(u"C:\\nowhere\\*", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// Files past 4 GiB (sparse here) keep their size, position and place in a
// search in both builds; a 32-bit process cannot map one as a data module.
TEST_F(FileTest, FilesPastFourGigabytes) {
  constexpr LONGLONG kSize = 5LL << 30;
  HANDLE h = Open(u"C:\\work\\big.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  LARGE_INTEGER dist, pos;
  dist.QuadPart = kSize - 1;
  ASSERT_TRUE(SetFilePointerEx(h, dist, &pos, FILE_BEGIN));
  EXPECT_EQ(pos.QuadPart, kSize - 1);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "z", 1, &n, nullptr));
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, kSize);
  DWORD high = 0;
  EXPECT_EQ(GetFileSize(h, &high), 1u << 30);
  EXPECT_EQ(high, 1u);
  dist.QuadPart = -1;
  ASSERT_TRUE(SetFilePointerEx(h, dist, &pos, FILE_END));
  char c = 0;
  ASSERT_TRUE(ReadFile(h, &c, 1, &n, nullptr));
  EXPECT_EQ(c, 'z');
  ASSERT_TRUE(CloseHandle(h));

  WIN32_FIND_DATAW fd;
  HANDLE f = FindFirstFileW(u"C:\\work\\big.*", &fd);
  ASSERT_NE(f, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_EQ(fd.nFileSizeHigh, 1u);
  EXPECT_EQ(fd.nFileSizeLow, 1u << 30);
  FindClose(f);

  HMODULE m = LoadLibraryExW(u"C:\\work\\big.bin", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (sizeof(void*) == 4) {
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  } else {
    ASSERT_NE(m, nullptr) << GetLastError();
    SIZE_T mapped = 0;
    ASSERT_NE(tarn_GetDataModuleImage(m, &mapped), nullptr);
    EXPECT_EQ(static_cast<ULONGLONG>(mapped), static_cast<ULONGLONG>(kSize));
    EXPECT_TRUE(FreeLibrary(m));
  }
}

TEST_F(FileTest, SystemDirectoryExistsAndAnswersBothForms) {
  char ansi[512];
  UINT n = GetSystemDirectoryA(ansi, sizeof ansi);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::string(ansi, n), "C:\\Windows\\System32");
  EXPECT_EQ(GetSystemDirectoryA(ansi, n), n + 1);  // no room for the NUL: the size needed
  EXPECT_EQ(GetSystemDirectoryA(nullptr, 0), n + 1);
  WCHAR wide[MAX_PATH];
  ASSERT_EQ(GetSystemDirectoryW(wide, MAX_PATH), n);
  EXPECT_EQ(std::u16string(wide), u"C:\\Windows\\System32");
  EXPECT_EQ(GetFileAttributesW(wide), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(FileTest, TempPathAndTempFileNames) {
  WCHAR path[MAX_PATH];
  DWORD len = GetTempPathW(MAX_PATH, path);
  ASSERT_GT(len, 0u);
  std::u16string temp(path, len);
  EXPECT_EQ(temp.substr(0, 3), u"C:\\");
  EXPECT_EQ(temp.back(), u'\\');
  EXPECT_EQ(GetTempPathW(2, path), len + 1);  // too small: the size needed, with the NUL
  EXPECT_EQ(GetFileAttributesW(temp.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));

  WCHAR name[MAX_PATH];
  UINT u = GetTempFileNameW(temp.c_str(), u"abcdef", 0, name);
  ASSERT_NE(u, 0u);
  std::u16string made(name);
  EXPECT_EQ(made.substr(0, temp.size()), temp);
  std::u16string file = made.substr(temp.size());
  EXPECT_EQ(file.substr(0, 3), u"abc");
  EXPECT_EQ(file.substr(file.size() - 4), u".TMP");
  char hex[8];
  std::snprintf(hex, sizeof hex, "%X", u);
  EXPECT_EQ(tarn_ToUtf8(file.substr(3, file.size() - 7)), hex);
  EXPECT_NE(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);  // unique 0 creates the file

  UINT v = GetTempFileNameW(temp.c_str(), u"abc", 0, name);
  EXPECT_NE(v, u);  // never the same name twice

  EXPECT_EQ(GetTempFileNameW(temp.c_str(), u"q", 0x1A2B, name), 0x1A2Bu);
  EXPECT_EQ(std::u16string(name), temp + u"q1A2B.TMP");
  EXPECT_EQ(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);  // a given number creates nothing

  EXPECT_EQ(GetTempFileNameW(u"C:\\missing", u"x", 0, name), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST_F(FileTest, FullPathNames) {
  WCHAR buf[MAX_PATH];
  LPWSTR part = nullptr;
  DWORD n = GetFullPathNameW(u"c:/a/./b/../name.txt", MAX_PATH, buf, &part);
  EXPECT_EQ(std::u16string(buf), u"C:\\a\\name.txt");
  EXPECT_EQ(n, 13u);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(std::u16string(part), u"name.txt");
  EXPECT_EQ(GetFullPathNameW(u"C:\\a\\name.txt", 5, buf, nullptr), 14u);
}

// No 8.3 names: an existing path is its own short form; a missing one has none.
TEST_F(FileTest, ShortPathNames) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Long Folder Name", nullptr));
  WCHAR buf[MAX_PATH];
  EXPECT_EQ(GetShortPathNameW(u"C:\\Long Folder Name", buf, MAX_PATH), 19u);
  EXPECT_EQ(std::u16string(buf), u"C:\\Long Folder Name");
  EXPECT_EQ(GetShortPathNameW(u"C:\\Long Folder Name", buf, 19), 20u);  // too small: the size needed
  SetLastError(0);
  EXPECT_EQ(GetShortPathNameW(u"C:\\Long Folder Name\\missing.frm", buf, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
