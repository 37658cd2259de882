// The in-process window table: parents, top-level windows, module instances,
// destruction, and handles that are not this process's windows.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

#include "tarnplat/testing/test_window.h"
#include "tarnplat/win32ext.h"
#include "tarnplat/windows.h"

namespace {

using tarn::testing::TestWindow;

// Builds small trees of windows, changes them by destroying or moving a window, and then asks the
// Win32 calls what is left. The trees come from TestWindow or straight from CreateTableWindow, and
// the instance numbers are plain marks turned into handles, never real modules. Parent links
// decide GA_ROOT and destruction, while owner links add GA_ROOTOWNER and the GetParent of an owned
// window. The last test forks, to show that a handle means nothing outside the process that made
// it.
HINSTANCE Instance(std::uintptr_t n) { return reinterpret_cast<HINSTANCE>(n); }

TEST(WindowTable, ParentsAncestorsAndInstances) {
  TestWindow top(nullptr, Instance(0x1000));
  TestWindow child(top.get(), Instance(0x2000));
  TestWindow grandchild(child.get(), Instance(0x3000));
  ASSERT_NE(top.get(), nullptr);
  ASSERT_NE(child.get(), nullptr);
  ASSERT_NE(grandchild.get(), nullptr);
  // The expected answers for one window. The three instances differ, so an answer taken from the
  // parent or root would show: the grandchild must give 0x3000, not 0x2000 or 0x1000.
  struct Row {
    HWND window;
    HWND parent;
    HWND root;
    std::uintptr_t instance;
  };
  for (const Row& r : {Row{top.get(), nullptr, top.get(), 0x1000}, Row{child.get(), top.get(), top.get(), 0x2000},
                       Row{grandchild.get(), child.get(), top.get(), 0x3000}}) {
    EXPECT_TRUE(IsWindow(r.window));
    EXPECT_EQ(GetParent(r.window), r.parent);
    // A top-level window gets null here too; no desktop handle is answered as its parent.
    EXPECT_EQ(GetAncestor(r.window, GA_PARENT), r.parent);
    EXPECT_EQ(GetAncestor(r.window, GA_ROOT), r.root);
    EXPECT_EQ(GetAncestor(r.window, GA_ROOTOWNER), r.root);
    EXPECT_EQ(static_cast<std::uintptr_t>(GetWindowLongPtrW(r.window, GWLP_HINSTANCE)), r.instance);
  }
  // Zero can also be a stored value, so only the last error tells a refused index from a real
  // answer; it is cleared to rule out an older code.
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(top.get(), -4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  EXPECT_EQ(GetAncestor(top.get(), 7), nullptr);
}

TEST(WindowTable, DestroyingAWindowDestroysItsChildren) {
  TestWindow top(nullptr, Instance(1));
  TestWindow child(top.get(), Instance(1));
  TestWindow grandchild(child.get(), Instance(1));
  TestWindow other(nullptr, Instance(2));
  // Cutting the chain in the middle shows both directions: the grandchild goes with its parent,
  // while top above it and the unrelated tree stay.
  EXPECT_TRUE(DestroyWindow(child.get()));
  EXPECT_TRUE(IsWindow(top.get()));
  EXPECT_TRUE(IsWindow(other.get()));
  for (HWND gone : {child.get(), grandchild.get()}) {
    EXPECT_FALSE(IsWindow(gone));
    // A live top-level window also has a null parent, so the error code is what marks the handle
    // as dead. Clearing it on each pass keeps the first handle's error from vouching for the
    // second.
    SetLastError(0);
    EXPECT_EQ(GetParent(gone), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(GetAncestor(gone, GA_ROOT), nullptr);
    EXPECT_EQ(GetWindowLongPtrW(gone, GWLP_HINSTANCE), 0);
    EXPECT_FALSE(DestroyWindow(gone));
  }
  // A window cannot be made below a window that is gone.
  SetLastError(0);
  EXPECT_EQ(tarnplat::CreateTableWindow(child.get(), Instance(1)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  top.Destroy();
  EXPECT_FALSE(IsWindow(top.get()));
  EXPECT_TRUE(IsWindow(other.get()));
}

TEST(WindowTable, OwnedWindowsAnswerTheirOwnerAndGoWithIt) {
  TestWindow owner(nullptr, Instance(0x1000));
  TestWindow child(owner.get(), Instance(0x1000));
  // Owned through a child: the owner is the child's top-level window.
  const HWND owned = tarnplat::CreateTableWindow(nullptr, Instance(0x2000), child.get());
  // Owned by an owned window, which makes a chain of two owner links: second, owned, owner.
  const HWND second = tarnplat::CreateTableWindow(nullptr, Instance(0x2000), owned);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(GetParent(owned), owner.get());
  // GA_ROOT follows parents only, so an owned window is its own root. GA_ROOTOWNER also follows
  // owners and climbs from second through owned to owner.
  EXPECT_EQ(GetAncestor(owned, GA_ROOT), owned);
  EXPECT_EQ(GetAncestor(second, GA_ROOTOWNER), owner.get());
  // An unknown owner makes the creation fail; the window is not made without one.
  EXPECT_EQ(tarnplat::CreateTableWindow(nullptr, Instance(0x2000), reinterpret_cast<HWND>(0x1234)), nullptr);
  // Both windows are held as bare handles, so only the owner's destruction can have ended them,
  // and second goes only if it passes on through owned.
  owner.Destroy();
  EXPECT_FALSE(IsWindow(owned));
  EXPECT_FALSE(IsWindow(second));
}

TEST(WindowTable, MovedWindowsGoWithTheirNewParentAndLoopsAreRefused) {
  TestWindow first(nullptr, Instance(1));
  TestWindow second(nullptr, Instance(1));
  TestWindow moved(first.get(), Instance(1));
  TestWindow below(moved.get(), Instance(1));
  // A window may not go below itself, its child or its grandchild: first holds moved, which holds
  // below. Such a link would close a loop, and a climb towards the root would never end. The last
  // row shows that a bad window handle has an error of its own.
  struct Refused {
    HWND window, parent;
    DWORD error;
  };
  for (const Refused& r : {Refused{moved.get(), moved.get(), ERROR_INVALID_PARAMETER},
                           Refused{moved.get(), below.get(), ERROR_INVALID_PARAMETER},
                           Refused{first.get(), below.get(), ERROR_INVALID_PARAMETER},
                           Refused{nullptr, first.get(), ERROR_INVALID_WINDOW_HANDLE}}) {
    SetLastError(0);
    EXPECT_FALSE(tarnplat::SetTableParent(r.window, r.parent));
    EXPECT_EQ(GetLastError(), r.error);
  }
  ASSERT_TRUE(tarnplat::SetTableParent(moved.get(), second.get()));
  EXPECT_EQ(GetParent(moved.get()), second.get());
  // The move did not name below; its root changes from first to second because it is found by
  // climbing through moved.
  EXPECT_EQ(GetAncestor(below.get(), GA_ROOT), second.get());
  // The old parent must have let go of moved, or it would take it along here.
  first.Destroy();
  EXPECT_TRUE(IsWindow(moved.get()));
  // Out to the desktop: a top-level window of its own, no longer destroyed with the old parent.
  ASSERT_TRUE(tarnplat::SetTableParent(moved.get(), nullptr));
  EXPECT_EQ(GetParent(moved.get()), nullptr);
  EXPECT_EQ(GetAncestor(below.get(), GA_ROOT), moved.get());
  // If moved were still tied to second, below would go with it, so the one check covers both.
  second.Destroy();
  EXPECT_TRUE(IsWindow(below.get()));
  moved.Destroy();
  EXPECT_FALSE(IsWindow(below.get()));
}

TEST(WindowTable, NullAndUnknownHandlesAreNoWindows) {
  EXPECT_FALSE(IsWindow(nullptr));
  EXPECT_EQ(GetParent(nullptr), nullptr);
  EXPECT_FALSE(DestroyWindow(nullptr));
  TestWindow top(nullptr, Instance(1));
  // A handle next to a live one that was never made.
  const HWND never = reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(top.get()) ^ 0x8000u);
  EXPECT_FALSE(IsWindow(never));
}

// A window made by another process is live there and gone here.
TEST(WindowTable, AnotherProcessWindowCountsAsGone) {
  // One pipe brings the handle's value to the parent; the other keeps the child, and so its
  // window, alive until the parent has finished its checks.
  int handlePipe[2], donePipe[2];
  ASSERT_EQ(pipe(handlePipe), 0);
  ASSERT_EQ(pipe(donePipe), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(donePipe[1]);  // so that the parent's close ends the wait below
    const HWND w = tarnplat::CreateTableWindow(nullptr, Instance(1));
    const std::uint64_t value = reinterpret_cast<std::uintptr_t>(w);
    const bool live = IsWindow(w) != FALSE;
    const bool sent = write(handlePipe[1], &value, sizeof value) == static_cast<ssize_t>(sizeof value);
    char done = 0;
    const bool waited = read(donePipe[0], &done, 1) >= 0;  // the window lives until the parent has looked
    // The child's findings travel in its exit code, since a failed expectation there would not
    // reach the parent's results. _exit also skips the exit handlers copied from the parent.
    _exit(live && sent && waited ? 0 : 1);
  }
  std::uint64_t value = 0;
  ASSERT_EQ(read(handlePipe[0], &value, sizeof value), static_cast<ssize_t>(sizeof value));
  const HWND theirs = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
  TestWindow mine(nullptr, Instance(1));
  EXPECT_NE(theirs, nullptr);
  // Both windows were made after the fork from the same starting state, so a table that simply
  // counted up in each process could give them equal handles.
  EXPECT_NE(theirs, mine.get());
  EXPECT_FALSE(IsWindow(theirs));
  EXPECT_EQ(GetAncestor(theirs, GA_ROOT), nullptr);
  // Closing the last write end makes the child's read return 0, which it counts as success. This
  // has to precede waitpid, or each process would wait for the other.
  close(donePipe[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(handlePipe[0]);
  close(handlePipe[1]);
  close(donePipe[0]);
}

}  // namespace
