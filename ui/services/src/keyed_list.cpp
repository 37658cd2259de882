// Keyed lists of the user interface.

#include "tarnui/keyed_list.h"

#include "tarnplat/windows.h"

using tarnui::KeyedList;
using tarnui::KeyedListNode;

namespace {

// The zeroed allocation leaves next null until the caller links the node. The data pointer is
// stored as given and stays the caller's to release.
KeyedListNode* NewNode(std::uintptr_t key, std::uintptr_t subkey, void* data) {
  auto* node = static_cast<KeyedListNode*>(GlobalAlloc(GPTR, sizeof(KeyedListNode)));
  if (!node) return nullptr;
  node->key = key;
  node->subkey = subkey;
  node->data = data;
  return node;
}

// The node at position n (0 = oldest) and the node before it in list
// order; null when n is out of range.
KeyedListNode* NodeAt(const KeyedList* list, std::int32_t n, KeyedListNode** previous) {
  if (previous) *previous = nullptr;
  if (!list || n < 0 || n >= list->count) return nullptr;
  KeyedListNode* before = nullptr;
  KeyedListNode* node = list->first;
  // New nodes are pushed at the head, so the oldest is at the tail. With three nodes, position 0
  // takes two steps and position 2 takes none, which leaves the previous node null.
  for (std::int32_t steps = list->count - 1 - n; node && steps > 0; --steps) {
    before = node;
    node = node->next;
  }
  if (previous) *previous = before;
  return node;
}

// A null previous means the node is the head. Otherwise it must be the direct predecessor in this
// list, or other nodes would be lost.
void Unlink(KeyedList* list, KeyedListNode* node, KeyedListNode* previous) {
  if (previous)
    previous->next = node->next;
  else
    list->first = node->next;
  GlobalFree(node);
  --list->count;
}

}  // namespace

KeyedList* uiu_ListCreate() { return static_cast<KeyedList*>(GlobalAlloc(GPTR, sizeof(KeyedList))); }

int uiu_ListPush(KeyedList* list, std::uintptr_t key, std::uintptr_t subkey, void* data) {
  // Null data is refused because the lookups return null for "not found".
  if (!list || !data) return 0;
  KeyedListNode* node = NewNode(key, subkey, data);
  if (!node) return 0;
  node->next = list->first;
  list->first = node;
  ++list->count;
  return 1;
}

KeyedListNode* uiu_ListFindNode(const KeyedList* list, std::uintptr_t key, std::uintptr_t subkey,
                                KeyedListNode** previous) {
  if (previous) *previous = nullptr;
  if (!list) return nullptr;
  KeyedListNode* before = nullptr;
  // The search runs from the head, so among equal keys the most recently pushed node is found
  // first. The predecessor handed out is what Unlink needs.
  for (KeyedListNode* node = list->first; node; before = node, node = node->next) {
    if (node->key == key && (subkey == tarnui::kAnySubkey || node->subkey == subkey)) {
      if (previous) *previous = before;
      return node;
    }
  }
  return nullptr;
}

void* uiu_ListFindData(const KeyedList* list, std::uintptr_t key, std::uintptr_t subkey) {
  const KeyedListNode* node = uiu_ListFindNode(list, key, subkey, nullptr);
  return node ? node->data : nullptr;
}

// Removes just the first match; duplicates behind it remain.
int uiu_ListRemove(KeyedList* list, std::uintptr_t key, std::uintptr_t subkey) {
  KeyedListNode* previous = nullptr;
  KeyedListNode* node = uiu_ListFindNode(list, key, subkey, &previous);
  if (!node) return 0;
  Unlink(list, node, previous);
  return 1;
}

int uiu_ListDestroy(KeyedList** list) {
  if (!list) return 0;
  if (!*list) return 1;
  for (KeyedListNode* node = (*list)->first; node;) {
    // The link is read before its node is freed. The data the nodes point to is not released here.
    KeyedListNode* next = node->next;
    GlobalFree(node);
    node = next;
  }
  GlobalFree(*list);
  *list = nullptr;
  return 1;
}

void* uiu_ListFirst(const KeyedList* list, KeyedListNode** next) {
  if (next) *next = nullptr;
  if (!list) return nullptr;
  return uiu_ListNext(list->first, next);
}

// The following node is handed out together with the data, so a caller may remove the current node
// and go on from next.
void* uiu_ListNext(const KeyedListNode* node, KeyedListNode** next) {
  if (next) *next = nullptr;
  if (!node) return nullptr;
  if (next) *next = node->next;
  return node->data;
}

void* uiu_ListDataAt(const KeyedList* list, std::int32_t n) {
  const KeyedListNode* node = NodeAt(list, n, nullptr);
  return node ? node->data : nullptr;
}

int uiu_ListRemoveAt(KeyedList* list, std::int32_t n) {
  KeyedListNode* previous = nullptr;
  KeyedListNode* node = NodeAt(list, n, &previous);
  if (!node) return 0;
  Unlink(list, node, previous);
  return 1;
}

int uiu_ListInsertAt(KeyedList* list, std::int32_t n, std::uintptr_t key, std::uintptr_t subkey, void* data) {
  // Linked right after the node now at position n (toward the tail), so
  // that counted from the tail the new node takes that position.
  KeyedListNode* at = NodeAt(list, n, nullptr);
  // With A, B, C pushed in turn, inserting X at position 1 links it behind B, and from the tail
  // the order is A, X, B, C. An empty list, or a position equal to the count, has no such node and
  // fails.
  if (!at) return 0;
  KeyedListNode* node = NewNode(key, subkey, data);
  if (!node) return 0;
  node->next = at->next;
  at->next = node;
  ++list->count;
  return 1;
}

// A missing list gives -1, an empty one 0.
std::int32_t itm_ListCount(const KeyedList* list) { return list ? list->count : -1; }
