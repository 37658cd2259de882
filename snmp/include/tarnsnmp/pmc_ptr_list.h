// IPmcPtrList<T>: the container of objects handed across the library's
// interfaces. A circular doubly linked chain with a sentinel; an element
// policy decides what holding and releasing an element means (owning lists
// call the element's destroy(), the translator list does nothing).
#pragma once

#include <tarnplat/wintypes.h>
#include <tarnsnmp/pmc_result.h>

#include <new>

class IPmcPtrListIterator {
 public:
  virtual void destroy() = 0;

 protected:
  ~IPmcPtrListIterator() = default;
};

// The list calls store() before it links an element and release() after it has unlinked one
// through pop_node(). A null from store() makes the add fail with PMC_E_OUTOFMEMORY.
template <class T>
class IPmcPtrListPolicy {
 public:
  virtual T* store(T* element) = 0;
  virtual LONG release(T* element) = 0;

 protected:
  ~IPmcPtrListPolicy() = default;
};

template <class T>
class IPmcPtrList {
 public:
  virtual LONG add_head(T* element) = 0;
  virtual LONG add_tail(T* element) = 0;
  virtual LONG remove_head() = 0;
  virtual LONG remove_tail() = 0;
  virtual LONG remove_all() = 0;
  virtual ULONG count() = 0;
  virtual IPmcPtrListIterator* create_iterator(LONG* err) = 0;
  virtual void rewind(IPmcPtrListIterator* it) = 0;
  virtual void release_iterator(IPmcPtrListIterator* it) = 0;
  virtual T* get_at(IPmcPtrListIterator* it) = 0;
  virtual IPmcPtrListIterator* next(IPmcPtrListIterator* it) = 0;
  virtual void remove_at(IPmcPtrListIterator* it) = 0;
  virtual IPmcPtrListPolicy<T>* get_container() = 0;
  virtual void destroy() = 0;

 protected:
  ~IPmcPtrList() = default;
};

// Owning policy: the list frees an element through its own destroy().
template <class T>
class CPmcOwningPolicy : public IPmcPtrListPolicy<T> {
 public:
  T* store(T* element) override { return element; }
  LONG release(T* element) override {
    if (element) element->destroy();
    return PMC_OK;
  }
};

// Borrowing policy: elements outlive the list.
template <class T>
class CPmcBorrowingPolicy : public IPmcPtrListPolicy<T> {
 public:
  T* store(T* element) override { return element; }
  LONG release(T*) override { return PMC_OK; }
};

template <class T, class Policy = CPmcOwningPolicy<T>>
class CPmcPtrList : public virtual IPmcPtrList<T> {
  struct Node {
    Node* next;
    Node* prev;
    T* element;
  };
  // Holds a bare node pointer and isn't tracked by the list, so it is usable only while its node
  // stays linked. remove_at() moves on just the iterator it is given.
  class Iterator final : public IPmcPtrListIterator {
   public:
    explicit Iterator(Node* n) : node(n) {}
    void destroy() override { delete this; }
    Node* node;
  };

 public:
  CPmcPtrList() {}
  virtual ~CPmcPtrList() {
    while (count_ != 0) pop_node(sentinel_.next);
  }
  // A copied sentinel would still point into the source's chain, and both lists would release the
  // same elements.
  CPmcPtrList(const CPmcPtrList&) = delete;
  CPmcPtrList& operator=(const CPmcPtrList&) = delete;

  // Both ends use link(): after the sentinel is the front, after sentinel_.prev is the back. With
  // A in the list, add_head(B) gives B, A and add_tail(B) gives A, B.
  LONG add_head(T* element) override { return link(element, &sentinel_); }
  LONG add_tail(T* element) override { return link(element, sentinel_.prev); }
  // In an empty list sentinel_.next is the sentinel itself, a member that must not be deleted, so
  // the count is checked first.
  LONG remove_head() override { return count_ ? pop_node(sentinel_.next) : PMC_OK; }
  LONG remove_tail() override { return count_ ? pop_node(sentinel_.prev) : PMC_OK; }
  LONG remove_all() override {
    while (count_ != 0) pop_node(sentinel_.next);
    return PMC_OK;
  }
  ULONG count() override { return count_; }
  IPmcPtrListIterator* create_iterator(LONG* err) override {
    auto* it = new (std::nothrow) Iterator(sentinel_.next);
    pmc_set_error(err, it ? PMC_OK : PMC_E_OUTOFMEMORY);
    return it;
  }
  void rewind(IPmcPtrListIterator* it) override {
    if (it) static_cast<Iterator*>(it)->node = sentinel_.next;
  }
  void release_iterator(IPmcPtrListIterator* it) override {
    if (it) it->destroy();
  }
  T* get_at(IPmcPtrListIterator* it) override {
    if (!it) return nullptr;
    Node* n = static_cast<Iterator*>(it)->node;
    // Null marks the end without ambiguity, because link() refuses null elements.
    return n == &sentinel_ ? nullptr : n->element;
  }
  // Moves the iterator in place and returns the same pointer, even at the end, where it stays on
  // the sentinel. A loop must therefore test get_at() for null, not this result.
  IPmcPtrListIterator* next(IPmcPtrListIterator* it) override {
    if (it) {
      auto* i = static_cast<Iterator*>(it);
      if (i->node != &sentinel_) i->node = i->node->next;
    }
    return it;
  }
  void remove_at(IPmcPtrListIterator* it) override {
    if (!it || count_ == 0) return;
    auto* i = static_cast<Iterator*>(it);
    Node* n = i->node;
    if (n == &sentinel_) return;
    // The iterator steps to the successor before its node is freed, so a loop that removes must
    // not call next() as well or it skips an element.
    i->node = n->next;
    unlink(n);
    delete n;
  }
  IPmcPtrListPolicy<T>* get_container() override { return &policy_; }
  void destroy() override { delete this; }

 private:
  // On failure the chain is unchanged, and with the two policies here the caller still owns the
  // element.
  LONG link(T* element, Node* after) {
    if (!element) return PMC_E_INVALIDARG;
    T* held = policy_.store(element);
    if (!held) return PMC_E_OUTOFMEMORY;
    Node* n = new (std::nothrow) Node{after->next, after, held};
    if (!n) return PMC_E_OUTOFMEMORY;
    // The old successor is reached through after->next, so its back link must be set before that
    // pointer is overwritten.
    after->next->prev = n;
    after->next = n;
    ++count_;
    return PMC_OK;
  }
  void unlink(Node* n) {
    n->prev->next = n->next;
    n->next->prev = n->prev;
    --count_;
  }
  // The node must be a real one, never the sentinel. It leaves the chain before release() runs, so
  // the element's destroy() meets a consistent list.
  LONG pop_node(Node* n) {
    T* element = n->element;
    unlink(n);
    delete n;
    return policy_.release(element);
  }

  // Pointing at itself both ways makes the empty list a valid ring, so link() and unlink() need no
  // null checks.
  Node sentinel_{&sentinel_, &sentinel_, nullptr};
  ULONG count_ = 0;
  Policy policy_;
};
