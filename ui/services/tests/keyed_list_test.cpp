// Keyed lists: front order, tail positions, searches and removal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnui/keyed_list.h"

namespace {

using tarnui::KeyedList;
using tarnui::KeyedListNode;

// Checks the keyed list through its public calls, comparing its content as strings of letters. The
// nodes carry the addresses of these four variables as data, so a result can be tested by pointer
// as well as by letter. A table of step sequences drives most of the list changes, and after each
// sequence the list is read both from the front and by position, which must be mirror images.
// Separate tests cover searches and null arguments.
char A = 'A', B = 'B', C = 'C', D = 'D';

// The list's data letters from the front (newest first).
std::string FrontToBack(const KeyedList* list) {
  std::string letters;
  KeyedListNode* next = nullptr;
  // uiu_ListFirst sets the cursor and uiu_ListNext moves it on from the node it is given. Null
  // data ends the walk, which works because a push of null data is refused.
  for (void* data = uiu_ListFirst(list, &next); data; data = uiu_ListNext(next, &next))
    letters.push_back(*static_cast<char*>(data));
  return letters;
}

// The list's data letters by position (0 = oldest).
std::string ByPosition(const KeyedList* list) {
  std::string letters;
  for (std::int32_t n = 0; n < itm_ListCount(list); ++n) {
    void* data = uiu_ListDataAt(list, n);
    // A position below the count that yields no data becomes '?', so the comparison fails with a
    // readable string instead of a null dereference.
    letters.push_back(data ? *static_cast<char*>(data) : '?');
  }
  return letters;
}

// One call on the list and its expected return value. A push ignores position, kRemoveAt uses
// position alone, and kRemove uses only the two keys.
struct Step {
  enum Kind { kPush, kInsertAt, kRemoveAt, kRemove } kind;
  std::uintptr_t key, subkey;
  char* data;
  std::int32_t position;
  int result;
};

TEST(KeyedList, OperationsKeepFrontOrderAndTailPositions) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* front;      // data from the first node on
    const char* positions;  // data by position, 0 = oldest
  };
  // An inserted node takes the given position and moves newer ones up: with A at 0 and B at 1, D
  // inserted at 1 gives "ADB". The insertion position must already be occupied, so position 1 is
  // refused in a list of one.
  const Case cases[] = {
      {"pushed A B C: position 0 is A, the first node C",
       {{Step::kPush, 1, 0, &A, 0, 1}, {Step::kPush, 2, 0, &B, 0, 1}, {Step::kPush, 3, 0, &C, 0, 1}},
       "CBA", "ABC"},
      {"D inserted at position 0 becomes the oldest",
       {{Step::kPush, 1, 0, &A, 0, 1},
        {Step::kPush, 2, 0, &B, 0, 1},
        {Step::kPush, 3, 0, &C, 0, 1},
        {Step::kInsertAt, 4, 0, &D, 0, 1}},
       "CBAD", "DABC"},
      {"insertion at the newest position",
       {{Step::kPush, 1, 0, &A, 0, 1}, {Step::kPush, 2, 0, &B, 0, 1}, {Step::kInsertAt, 4, 0, &D, 1, 1}},
       "BDA", "ADB"},
      {"the only node removed leaves an empty list",
       {{Step::kPush, 1, 0, &A, 0, 1}, {Step::kRemove, 1, 0, nullptr, 0, 1}}, "", ""},
      {"removal by position, newest and oldest",
       {{Step::kPush, 1, 0, &A, 0, 1},
        {Step::kPush, 2, 0, &B, 0, 1},
        {Step::kPush, 3, 0, &C, 0, 1},
        {Step::kRemoveAt, 0, 0, nullptr, 2, 1},
        {Step::kRemoveAt, 0, 0, nullptr, 0, 1}},
       "B", "B"},
      {"positions outside the list change nothing",
       {{Step::kPush, 1, 0, &A, 0, 1},
        {Step::kInsertAt, 2, 0, &B, 1, 0},
        {Step::kInsertAt, 2, 0, &B, -1, 0},
        {Step::kRemoveAt, 0, 0, nullptr, 1, 0},
        {Step::kRemoveAt, 0, 0, nullptr, -1, 0}},
       "A", "A"},
      {"an empty list takes no insertion", {{Step::kInsertAt, 1, 0, &A, 0, 0}}, "", ""},
      {"null data is not pushed", {{Step::kPush, 1, 0, nullptr, 0, 0}}, "", ""},
      {"removal needs key and subkey to match",
       {{Step::kPush, 1, 7, &A, 0, 1}, {Step::kRemove, 1, 8, nullptr, 0, 0}, {Step::kRemove, 2, 7, nullptr, 0, 0}},
       "A", "A"},
      {"removal with any subkey takes the newest node of the key",
       {{Step::kPush, 1, 7, &A, 0, 1},
        {Step::kPush, 2, 7, &B, 0, 1},
        {Step::kPush, 1, 8, &C, 0, 1},
        {Step::kRemove, 1, tarnui::kAnySubkey, nullptr, 0, 1}},
       "BA", "AB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyedList* list = uiu_ListCreate();
    ASSERT_NE(list, nullptr);
    for (const Step& s : c.steps) {
      // -1 differs from both expected results, 0 and 1, so a step whose kind matches no case is
      // noticed.
      int rc = -1;
      switch (s.kind) {
        case Step::kPush: rc = uiu_ListPush(list, s.key, s.subkey, s.data); break;
        case Step::kInsertAt: rc = uiu_ListInsertAt(list, s.position, s.key, s.subkey, s.data); break;
        case Step::kRemoveAt: rc = uiu_ListRemoveAt(list, s.position); break;
        case Step::kRemove: rc = uiu_ListRemove(list, s.key, s.subkey); break;
      }
      EXPECT_EQ(rc, s.result);
    }
    EXPECT_EQ(FrontToBack(list), c.front);
    EXPECT_EQ(ByPosition(list), c.positions);
    EXPECT_EQ(itm_ListCount(list), static_cast<std::int32_t>(std::string(c.front).size()));
    EXPECT_EQ(list->first == nullptr, std::string(c.front).empty());
    // Destroy takes the address of the list pointer and clears it, so the caller keeps no dangling
    // pointer.
    EXPECT_EQ(uiu_ListDestroy(&list), 1);
    EXPECT_EQ(list, nullptr);
  }
}

TEST(KeyedList, SearchFindsNewestNodeAndItsPredecessor) {
  KeyedList* list = uiu_ListCreate();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(uiu_ListPush(list, 10, 1, &A), 1);
  ASSERT_EQ(uiu_ListPush(list, 10, 2, &B), 1);
  ASSERT_EQ(uiu_ListPush(list, 20, 1, &C), 1);

  // A non-null start value shows that the search really writes the predecessor, including the null
  // for the first node.
  KeyedListNode* previous = reinterpret_cast<KeyedListNode*>(1);
  KeyedListNode* node = uiu_ListFindNode(list, 10, tarnui::kAnySubkey, &previous);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->data, &B);  // the newest node of key 10
  // The order from the front is C, B, A, so the node before B is C, the first one.
  EXPECT_EQ(previous, list->first);
  node = uiu_ListFindNode(list, 20, 1, &previous);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(previous, nullptr);  // the first node has none
  EXPECT_EQ(uiu_ListFindData(list, 10, 1), &A);
  EXPECT_EQ(uiu_ListFindData(list, 10, 3), nullptr);
  EXPECT_EQ(uiu_ListFindData(list, 30, tarnui::kAnySubkey), nullptr);
  // Three nodes have positions 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(uiu_ListDataAt(list, 3), nullptr);
  EXPECT_EQ(uiu_ListDestroy(&list), 1);
}

TEST(KeyedList, NullListsGiveNothingAndChangeNothing) {
  EXPECT_EQ(itm_ListCount(nullptr), -1);
  EXPECT_EQ(uiu_ListPush(nullptr, 1, 0, &A), 0);
  EXPECT_EQ(uiu_ListFindNode(nullptr, 1, 0, nullptr), nullptr);
  EXPECT_EQ(uiu_ListFindData(nullptr, 1, 0), nullptr);
  EXPECT_EQ(uiu_ListRemove(nullptr, 1, 0), 0);
  EXPECT_EQ(uiu_ListDataAt(nullptr, 0), nullptr);
  EXPECT_EQ(uiu_ListRemoveAt(nullptr, 0), 0);
  EXPECT_EQ(uiu_ListInsertAt(nullptr, 0, 1, 0, &A), 0);
  // Starts non-null so that the check below proves the cursor is cleared even when there is no
  // list.
  KeyedListNode* next = reinterpret_cast<KeyedListNode*>(1);
  EXPECT_EQ(uiu_ListFirst(nullptr, &next), nullptr);
  EXPECT_EQ(next, nullptr);
  EXPECT_EQ(uiu_ListNext(nullptr, &next), nullptr);
  KeyedList* none = nullptr;
  // The address of a null list pointer counts as success, while a missing address is a failure.
  EXPECT_EQ(uiu_ListDestroy(&none), 1);
  EXPECT_EQ(uiu_ListDestroy(nullptr), 0);
}

}  // namespace
