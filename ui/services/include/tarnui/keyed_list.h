// The user interface's one container: a singly linked list of nodes keyed by
// a pointer-wide key and subkey, each carrying a data pointer the list does
// not own. New nodes go to the front, so walking from the first node visits
// the newest first, while positions (uiu_ListDataAt, uiu_ListRemoveAt,
// uiu_ListInsertAt) count from the tail: position 0 is the oldest node.
//
// Not thread-safe: lists belong to the thread that owns the sheet or dialog.
#pragma once

#include <cstdint>

namespace tarnui {

struct KeyedListNode {
  std::uintptr_t key;
  std::uintptr_t subkey;
  KeyedListNode* next;
  void* data;
};

struct KeyedList {
  std::int32_t count;
  KeyedListNode* first;
};

// A subkey that matches every subkey in a search.
inline constexpr std::uintptr_t kAnySubkey = 0xFFFF;

}  // namespace tarnui

// A new empty list (GlobalAlloc), null on failure.
tarnui::KeyedList* uiu_ListCreate();
// A new node at the front. 1; 0 for a null list, null data or no memory.
int uiu_ListPush(tarnui::KeyedList* list, std::uintptr_t key, std::uintptr_t subkey, void* data);
// The newest node with the key and subkey (kAnySubkey matches any); null
// when none. `previous` (may be null) receives the node before it, null
// when it is the first.
tarnui::KeyedListNode* uiu_ListFindNode(const tarnui::KeyedList* list, std::uintptr_t key, std::uintptr_t subkey,
                                        tarnui::KeyedListNode** previous);
// The data of the node uiu_ListFindNode finds; null when none.
void* uiu_ListFindData(const tarnui::KeyedList* list, std::uintptr_t key, std::uintptr_t subkey);
// 1 when a node was unlinked and freed, else 0.
int uiu_ListRemove(tarnui::KeyedList* list, std::uintptr_t key, std::uintptr_t subkey);
// Frees every node and the head and clears *list: 1 (also for a null
// list), 0 for a null pointer. The data is the owner's to free.
int uiu_ListDestroy(tarnui::KeyedList** list);
// Front-to-back walk: the first node's data and the cursor for the next
// call; null for an empty or null list.
void* uiu_ListFirst(const tarnui::KeyedList* list, tarnui::KeyedListNode** next);
void* uiu_ListNext(const tarnui::KeyedListNode* node, tarnui::KeyedListNode** next);
// Positions count from the tail (0 = oldest).
void* uiu_ListDataAt(const tarnui::KeyedList* list, std::int32_t n);
int uiu_ListRemoveAt(tarnui::KeyedList* list, std::int32_t n);
// Inserts a node so that it takes position n; the old position n and every
// newer node move up by one. 0 for n outside 0..count-1 or no memory.
int uiu_ListInsertAt(tarnui::KeyedList* list, std::int32_t n, std::uintptr_t key, std::uintptr_t subkey, void* data);
// The number of nodes, -1 for a null list.
std::int32_t itm_ListCount(const tarnui::KeyedList* list);
