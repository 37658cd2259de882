// Printer handles and print jobs shared by every copy of the platform in a
// process: the host opens a printer and starts a job, a module with a
// spooler copy of its own (as a graphics driver has) queries and writes
// through the same handle, and either copy ends the job or closes the handle.
#include <functional>
#include <string>

#include "spool_fixture.h"
#include "spool_peer.h"

using namespace tarn::testing;
using namespace std::string_literals;
using tarnplat::SpoolJob;

namespace {

class SharedHandlesTest : public SpoolerFixture {
 protected:
  void SetUp() override {
    SpoolerFixture::SetUp();
    // Loaded for each test, so that its copy reads this test's root.
    module_ = LoadLibraryW(tarn_UnmapPath(SPOOL_PEER_MODULE).c_str());
    ASSERT_NE(nullptr, module_) << GetLastError();
    auto calls = reinterpret_cast<PFN_SpoolPeer_Calls>(GetProcAddress(module_, kSpoolPeerEntry));
    ASSERT_NE(nullptr, calls);
    peer_ = calls();
    // The module runs a copy of the spooler of its own, not the host's.
    ASSERT_NE(reinterpret_cast<void*>(peer_->getPrinter), reinterpret_cast<void*>(&GetPrinterW));
  }
  void TearDown() override {
    tarn_SetWritePrinterFault(nullptr);
    if (module_) FreeLibrary(module_);
    SpoolerFixture::TearDown();
  }

  static DOC_INFO_1W Doc(const char16_t* name) { return DOC_INFO_1W{const_cast<LPWSTR>(name), nullptr, nullptr}; }
  static DWORD StartDoc(decltype(&StartDocPrinterW) start, HANDLE h, const char16_t* name) {
    DOC_INFO_1W doc = Doc(name);
    return start(h, 1, reinterpret_cast<LPBYTE>(&doc));
  }
  static BOOL Write(decltype(&WritePrinter) write, HANDLE h, const std::string& bytes) {
    DWORD written = 0;
    BOOL ok = write(h, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written);
    EXPECT_EQ(ok ? bytes.size() : 0u, written);
    return ok;
  }
  HANDLE PeerOpen(const char16_t* name) {
    HANDLE h = nullptr;
    EXPECT_TRUE(peer_->openPrinter(const_cast<LPWSTR>(name), &h, nullptr));
    return h;
  }
  static std::string Bytes(DWORD id) {
    auto b = tarnplat::SpoolJobBytes(id);
    return std::string(b.begin(), b.end());
  }
  // The job's record, which must be in `state` with `bytes` in its spool file.
  static SpoolJob EndedJob(DWORD id, SpoolJob::State state, const std::string& bytes) {
    SpoolJob job;
    EXPECT_TRUE(tarnplat::ReadSpoolJob(id, &job)) << id;
    EXPECT_EQ(state, job.state) << id;
    EXPECT_EQ(bytes, Bytes(id)) << id;
    return job;
  }

  HMODULE module_ = nullptr;
  const SpoolPeerCalls* peer_ = nullptr;
};

TEST_F(SharedHandlesTest, TheDriverQueriesAndWritesThroughTheHostsJob) {
  HANDLE h = Open(kOffice, PRINTER_ALL_ACCESS);
  ASSERT_NE(nullptr, h);
  DWORD colour = 3;
  ASSERT_EQ(DWORD(ERROR_SUCCESS),
            SetPrinterDataW(h, const_cast<LPWSTR>(u"Colour"), REG_DWORD, reinterpret_cast<LPBYTE>(&colour), 4));
  const DWORD id = StartDoc(StartDocPrinterW, h, u"Shared job");
  ASSERT_NE(0u, id);

  auto printer = QueryRecord([&](LPBYTE b, DWORD n, LPDWORD need) { return peer_->getPrinter(h, 2, b, n, need); });
  ASSERT_GE(printer.size(), sizeof(PRINTER_INFO_2W));
  auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(printer.data());
  EXPECT_EQ(std::u16string(kOffice), p2->pPrinterName);
  EXPECT_EQ(std::u16string(kDriver), p2->pDriverName);
  EXPECT_EQ(u"IP_10.0.0.5"s, p2->pPortName);
  auto driver = QueryRecord(
      [&](LPBYTE b, DWORD n, LPDWORD need) { return peer_->getPrinterDriver(h, nullptr, 2, b, n, need); });
  ASSERT_GE(driver.size(), sizeof(DRIVER_INFO_2W));
  EXPECT_EQ(std::u16string(kDriverDir) + u"\\tarndraw.dll",
            reinterpret_cast<DRIVER_INFO_2W*>(driver.data())->pDriverPath);
  DWORD type = 0, value = 0, needed = 0;
  EXPECT_EQ(DWORD(ERROR_SUCCESS), peer_->getPrinterData(h, const_cast<LPWSTR>(u"Colour"), &type,
                                                         reinterpret_cast<LPBYTE>(&value), 4, &needed));
  EXPECT_EQ(3u, value);

  // Host and driver write into the one job in turn.
  EXPECT_TRUE(Write(WritePrinter, h, "host:"));
  EXPECT_TRUE(Write(peer_->writePrinter, h, "driver bytes"));
  EXPECT_TRUE(Write(WritePrinter, h, ":end"));
  EXPECT_TRUE(EndDocPrinter(h));
  const SpoolJob job = EndedJob(id, SpoolJob::State::kComplete, "host:driver bytes:end");
  EXPECT_EQ(u"Shared job"s, job.document);
  EXPECT_EQ(3u, job.writes.size());
}

TEST_F(SharedHandlesTest, AHandleClosedInOneCopyIsInvalidInTheOther) {
  HANDLE theirs = PeerOpen(kOffice);
  HANDLE ours = Open(kOffice, 0);
  ASSERT_NE(nullptr, theirs);
  ASSERT_NE(nullptr, ours);
  EXPECT_NE(theirs, ours);
  const DWORD id = StartDoc(peer_->startDocPrinter, theirs, u"Begun by the driver");
  ASSERT_NE(0u, id);
  EXPECT_TRUE(Write(peer_->writePrinter, theirs, "from the driver"));
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(theirs, 1, nullptr, 0, &needed));
  EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());

  // The host closes the driver's handle; the job open on it is completed.
  EXPECT_TRUE(ClosePrinter(theirs));
  EndedJob(id, SpoolJob::State::kComplete, "from the driver");

  // The driver closes the host's handle.
  EXPECT_TRUE(peer_->closePrinter(ours));

  struct Case {
    const char* label;
    HANDLE h;
    std::function<BOOL(HANDLE)> call;
  };
  const Case cases[] = {
      {"driver queries", theirs, [&](HANDLE h) { return peer_->getPrinter(h, 1, nullptr, 0, &needed); }},
      {"driver writes", theirs, [&](HANDLE h) { return Write(peer_->writePrinter, h, "x"); }},
      {"driver closes", theirs, [&](HANDLE h) { return peer_->closePrinter(h); }},
      {"host closes", theirs, [](HANDLE h) { return ClosePrinter(h); }},
      {"host queries", ours, [&](HANDLE h) { return GetPrinterW(h, 1, nullptr, 0, &needed); }},
      {"host starts a job", ours, [&](HANDLE h) { return BOOL(StartDoc(StartDocPrinterW, h, u"late") != 0); }},
      {"driver starts a job", ours,
       [&](HANDLE h) { return BOOL(StartDoc(peer_->startDocPrinter, h, u"late") != 0); }},
      {"host closes its own", ours, [](HANDLE h) { return ClosePrinter(h); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetLastError(0);
    EXPECT_FALSE(c.call(c.h));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
  }
  // Handle values are counted in one sequence for every copy, never reused.
  HANDLE next = PeerOpen(kOffice);
  HANDLE mine = Open(kOffice, 0);
  for (HANDLE h : {next, mine}) {
    EXPECT_NE(theirs, h);
    EXPECT_NE(ours, h);
  }
  EXPECT_NE(next, mine);
  EXPECT_TRUE(ClosePrinter(next));
}

// Either copy starts the job; the other writes; either ends it.
TEST_F(SharedHandlesTest, EitherCopyEndsOrAbortsAJob) {
  enum class End { kEndDoc, kAbort, kClose };
  for (bool driverStarts : {false, true}) {
    for (bool driverEnds : {false, true}) {
      for (End how : {End::kEndDoc, End::kAbort, End::kClose}) {
        const char* ending =
            how == End::kEndDoc ? "EndDocPrinter" : how == End::kAbort ? "AbortPrinter" : "ClosePrinter";
        SCOPED_TRACE(std::string(driverStarts ? "driver" : "host") + " starts, " + (driverEnds ? "driver" : "host") +
                     " ends with " + ending);
        HANDLE h = nullptr;
        ASSERT_TRUE((driverStarts ? peer_->openPrinter : OpenPrinterW)(const_cast<LPWSTR>(kOffice), &h, nullptr));
        const DWORD id = StartDoc(driverStarts ? peer_->startDocPrinter : StartDocPrinterW, h, u"d");
        ASSERT_NE(0u, id);
        EXPECT_TRUE(Write(driverStarts ? WritePrinter : peer_->writePrinter, h, "bytes"));
        switch (how) {
          case End::kEndDoc: EXPECT_TRUE((driverEnds ? peer_->endDocPrinter : EndDocPrinter)(h)); break;
          case End::kAbort: EXPECT_TRUE((driverEnds ? peer_->abortPrinter : AbortPrinter)(h)); break;
          case End::kClose: EXPECT_TRUE((driverEnds ? peer_->closePrinter : ClosePrinter)(h)); break;
        }
        if (how == End::kAbort) {
          EndedJob(id, SpoolJob::State::kAborted, "");
        } else {
          EndedJob(id, SpoolJob::State::kComplete, "bytes");
        }
        // The job is gone from the handle in both copies.
        for (auto end : {EndDocPrinter, peer_->endDocPrinter}) {
          SetLastError(0);
          EXPECT_FALSE(end(h));
          EXPECT_EQ(how == End::kClose ? DWORD(ERROR_INVALID_HANDLE) : DWORD(ERROR_SPL_NO_STARTDOC), GetLastError());
        }
        if (how != End::kClose) {
          EXPECT_TRUE(ClosePrinter(h));
        }
      }
    }
  }
}

TEST_F(SharedHandlesTest, AJobOutlivesTheCopyThatStartedIt) {
  HANDLE theirs = PeerOpen(kOffice);
  ASSERT_NE(nullptr, theirs);
  const DWORD id = StartDoc(peer_->startDocPrinter, theirs, u"Orphan");
  ASSERT_NE(0u, id);
  EXPECT_TRUE(Write(peer_->writePrinter, theirs, "begun by the driver,"));
  ASSERT_TRUE(FreeLibrary(module_));
  module_ = nullptr;
  peer_ = nullptr;

  EXPECT_TRUE(Write(WritePrinter, theirs, " ended by the host"));
  EXPECT_TRUE(EndDocPrinter(theirs));
  EXPECT_TRUE(ClosePrinter(theirs));
  EXPECT_EQ(std::u16string(kOffice),
            EndedJob(id, SpoolJob::State::kComplete, "begun by the driver, ended by the host").printer);
}

// The fault is one per process, whichever copy sets it, and each job counts
// its own WritePrinter calls, whichever copy makes them.
TEST_F(SharedHandlesTest, TheWriteFaultIsOnePerProcessAndCountsPerJob) {
  ASSERT_TRUE(peer_->setWritePrinterFault("2:fail"));
  HANDLE h = Open(kOffice, 0);
  const DWORD id = StartDoc(StartDocPrinterW, h, u"faulty");
  ASSERT_NE(0u, id);
  EXPECT_TRUE(Write(WritePrinter, h, "one"));
  SetLastError(0);
  EXPECT_FALSE(Write(peer_->writePrinter, h, "two"));
  EXPECT_EQ(DWORD(ERROR_PRINT_CANCELLED), GetLastError());
  EXPECT_TRUE(Write(WritePrinter, h, "three"));
  EXPECT_TRUE(EndDocPrinter(h));
  EndedJob(id, SpoolJob::State::kComplete, "onethree");

  // Cleared by the host, gone for the driver's writes too.
  ASSERT_TRUE(tarn_SetWritePrinterFault(nullptr));
  const DWORD clean = StartDoc(StartDocPrinterW, h, u"clean");
  ASSERT_NE(0u, clean);
  EXPECT_TRUE(Write(peer_->writePrinter, h, "one"));
  EXPECT_TRUE(Write(peer_->writePrinter, h, "two"));
  EXPECT_TRUE(EndDocPrinter(h));
  EndedJob(clean, SpoolJob::State::kComplete, "onetwo");
}

}  // namespace
