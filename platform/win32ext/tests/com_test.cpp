// COM: apartments, classes registered by stand-ins, GUID texts.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tarnplat/win32ext.h"
#include "tarnplat/windows.h"

namespace {

// {4E56916C-3A2D-4FA5-B41A-64B54AF7016A}
constexpr CLSID kClass = {0x4E56916C, 0x3A2D, 0x4FA5, {0xB4, 0x1A, 0x64, 0xB5, 0x4A, 0xF7, 0x01, 0x6A}};
// {9D8DF2AE-3846-46A3-8D73-64DBBC95CE8E}
constexpr IID kInterface = {0x9D8DF2AE, 0x3846, 0x46A3, {0x8D, 0x73, 0x64, 0xDB, 0xBC, 0x95, 0xCE, 0x8E}};

// Counts the StandIn objects alive: the constructor raises it and the destructor lowers it.
// TearDown expects zero, so a reference left over fails the test that leaked it.
std::atomic<int> g_live{0};

// A stand-in object that counts its references and the objects alive.
class StandIn final : public IUnknown {
 public:
  StandIn() { ++g_live; }
  // Both accepted ids get the same pointer, and success adds a reference that the caller must
  // release. A refused id sets *ppv to null, so no stale pointer is left behind.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == kInterface) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  // The new count is kept in n because refs_ is gone once the object has deleted itself.
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 private:
  // Private, so that only Release can destroy the object; a StandIn on the stack does not compile.
  ~StandIn() { --g_live; }
  // Starts at 1: whoever calls new owns the first reference and has to release it.
  std::atomic<ULONG> refs_{1};
};

// The factory the tests register for kClass. On success the count goes 1 (new), 2
// (QueryInterface), 1 (Release), which leaves the caller's reference alone. For an unknown
// interface it goes 1, 0, so the object is destroyed here and E_NOINTERFACE is returned.
HRESULT CreateStandIn(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  auto* obj = new StandIn;
  HRESULT hr = obj->QueryInterface(riid, ppv);
  obj->Release();
  return hr;
}

class ComTest : public ::testing::Test {
 protected:
  // Runs after each test of the fixture, so that a registration of kClass does not reach the next
  // one.
  void TearDown() override {
    tarnplat::UnregisterAllComClasses();
    EXPECT_EQ(g_live.load(), 0);
  }
};

TEST_F(ComTest, AnUnknownClassIsNotRegistered) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  // Starts non-null, so the null check below proves that the failed call cleared it.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, kInterface, &p),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(p, nullptr);
  // The cast is needed because the literal is unsigned, with its top bit set to mark failure.
  EXPECT_EQ(REGDB_E_CLASSNOTREG, static_cast<HRESULT>(0x80040154));
  CoUninitialize();
}

TEST_F(ComTest, ARegisteredStandInIsCreatedAndReleased) {
  tarnplat::RegisterComClass(kClass, CreateStandIn);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  IUnknown* obj = nullptr;
  ASSERT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, kInterface,
                             reinterpret_cast<void**>(&obj)),
            S_OK);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(g_live.load(), 1);
  IUnknown* again = nullptr;
  EXPECT_EQ(obj->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)), S_OK);
  // The returned counts show that creation left exactly one reference: QueryInterface made it 2,
  // and the two releases give 1 and then 0.
  EXPECT_EQ(again->Release(), 1u);
  EXPECT_EQ(obj->Release(), 0u);
  EXPECT_EQ(g_live.load(), 0);
  // An interface the object lacks.
  IID other = kInterface;
  // Flipping the lowest bit turns 0x9D8DF2AE into 0x9D8DF2AF, an id StandIn does not answer to.
  other.Data1 ^= 1;
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, other, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  CoUninitialize();
}

TEST_F(ComTest, CreationNeedsAnApartmentAndAMatchingContext) {
  tarnplat::RegisterComClass(kClass, CreateStandIn, CLSCTX_INPROC_SERVER);
  void* p = nullptr;
  // The class is registered already, so only the missing apartment can explain this failure.
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, kInterface, &p), CO_E_NOTINITIALIZED);
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  // The class was registered for in-process use only, so asking for a local server finds nothing.
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_LOCAL_SERVER, kInterface, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, kInterface, nullptr), E_POINTER);
  StandIn* outer = nullptr;
  // Any non-null address will do as the outer object, since CreateStandIn only compares it with
  // null and returns before using it.
  EXPECT_EQ(CoCreateInstance(kClass, reinterpret_cast<IUnknown*>(&outer), CLSCTX_INPROC_SERVER, kInterface, &p),
            CLASS_E_NOAGGREGATION);
  EXPECT_TRUE(tarnplat::UnregisterComClass(kClass));
  EXPECT_FALSE(tarnplat::UnregisterComClass(kClass));
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, kInterface, &p), REGDB_E_CLASSNOTREG);
  CoUninitialize();
  // Uninitialised again: creation fails once more.
  tarnplat::RegisterComClass(kClass, CreateStandIn);
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, kInterface, &p), CO_E_NOTINITIALIZED);
}

TEST_F(ComTest, InitialisationCountsPerThreadAndKeepsItsModel) {
  // S_OK and S_FALSE both count as an initialisation, while the refused calls (changed model,
  // non-null argument) do not. That makes two here, matched by the two CoUninitialize calls at the
  // end of this sequence.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  int dummy = 0;
  EXPECT_EQ(CoInitialize(&dummy), E_INVALIDARG);
  // This thread is still apartment-threaded, yet the new one may choose the multithreaded model.
  std::thread([] {
    // Another thread has its own apartment.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
  }).join();
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);  // fully uninitialised: any model
  CoUninitialize();
}

TEST(GuidText, ClassIdsAreReadAndWrittenInBracedForm) {
  CLSID c{};
  ASSERT_EQ(CLSIDFromString(u"{4E56916C-3A2D-4FA5-B41A-64B54AF7016A}", &c), NOERROR);
  EXPECT_TRUE(IsEqualCLSID(c, kClass));
  ASSERT_EQ(CLSIDFromString(u"{4e56916c-3a2d-4fa5-b41a-64b54af7016a}", &c), NOERROR);
  EXPECT_EQ(c, kClass);
  EXPECT_NE(c, kInterface);
  // 39 is 32 hex digits, 4 hyphens, 2 braces and the NUL. With room for 38 the call below writes
  // no usable text and returns 0.
  WCHAR text[39];
  EXPECT_EQ(StringFromGUID2(kInterface, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{9D8DF2AE-3846-46A3-8D73-64DBBC95CE8E}");
  EXPECT_EQ(StringFromGUID2(kInterface, text, 38), 0);
  for (const char16_t* bad : {u"", u"4E56916C-3A2D-4FA5-B41A-64B54AF7016A", u"{4E56916C-3A2D-4FA5-B41A-64B54AF7016A",
                              u"{4E56916C-3A2D-4FA5-B41A-64B54AF7016A}x", u"{4E56916C+3A2D-4FA5-B41A-64B54AF7016A}",
                              u"{4E56916G-3A2D-4FA5-B41A-64B54AF7016A}"}) {
    // Preset to a known GUID to show that a failed parse leaves the output as it was.
    CLSID out = kInterface;
    EXPECT_EQ(CLSIDFromString(bad, &out), CO_E_CLASSSTRING) << tarn_ToUtf8(bad);
    EXPECT_EQ(out, kInterface);
  }
  IID iid{};
  EXPECT_EQ(IIDFromString(u"{00000000-0000-0000-C000-000000000046}", &iid), S_OK);
  EXPECT_EQ(iid, IID_IUnknown);
}

}  // namespace

namespace {

// New GUIDs are random version-4 GUIDs, unless a test queued the next ones.
TEST(CoCreateGuid, QueuedGuidsFirstThenRandomOnes) {
  const GUID queued[] = {kClass, kInterface};
  ASSERT_TRUE(tarnplat::SetNextGuids(queued, 2));
  GUID g{};
  ASSERT_EQ(CoCreateGuid(&g), S_OK);
  EXPECT_EQ(g, kClass);
  ASSERT_EQ(CoCreateGuid(&g), S_OK);
  EXPECT_EQ(g, kInterface);

  GUID a{}, b{};
  // Both queued GUIDs have been used up, so these two are random.
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_NE(a, b);
  for (const GUID& r : {a, b}) {
    // The version is the top four bits of Data3: 0x4FA5 >> 12 is 4.
    EXPECT_EQ(r.Data3 >> 12, 4);              // version 4
    // The variant is the top two bits, which must be 10: 0xB4 & 0xC0 is 0x80.
    EXPECT_EQ(r.Data4[0] & 0xC0, 0x80);       // RFC 4122 variant
    EXPECT_NE(r, kClass);
  }

  // Queuing again starts over; an empty queue, or too many, queue nothing.
  ASSERT_TRUE(tarnplat::SetNextGuids(queued, 2));
  // Replaces the queue just set, so kClass must not come out next.
  ASSERT_TRUE(tarnplat::SetNextGuids(nullptr, 0));
  ASSERT_EQ(CoCreateGuid(&g), S_OK);
  EXPECT_NE(g, kClass);
  // One more than the limit, all of them kClass, so that even a partly accepted queue would show
  // up in the next GUID.
  std::vector<GUID> many(tarnplat::kMaxQueuedGuids + 1, kClass);
  EXPECT_FALSE(tarnplat::SetNextGuids(many.data(), many.size()));
  ASSERT_EQ(CoCreateGuid(&g), S_OK);
  EXPECT_NE(g, kClass);
  EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

}  // namespace
