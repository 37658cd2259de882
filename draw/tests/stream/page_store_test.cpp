// The page store: pages stored with records between their bytes, read back
// piece by piece; calls out of order refused; offsets that never wrap.
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <variant>

#include "stream_fixture.h"

using namespace tarndraw;
using namespace tarndraw::testing;

namespace {

using Bytes = std::vector<BYTE>;

// What a page holds, in order: runs of data and records.
struct Record {
  std::uint16_t type;
  Bytes body;
  // Compares type and body, which lets whole pages be compared with a single EXPECT_EQ.
  bool operator==(const Record&) const = default;
};
using Piece = std::variant<Bytes, Record>;
using Page = std::vector<Piece>;

// Store and ReadBack are mirror images: one turns a Page into store calls, the other rebuilds a
// Page from them, so a test can compare the two directly.
class PageStoreTest : public StreamFixture {
 protected:
  // A failed ASSERT leaves only this helper, not the test that called it, and the page then stays
  // open in the store.
  void Store(std::uint16_t number, const Page& page) {
    ASSERT_EQ(0, spl_PageStoreBegin(stream_, number));
    for (const Piece& p : page) {
      if (const Bytes* b = std::get_if<Bytes>(&p)) {
        // Written in small pieces, as the writer does, so the buffer is used.
        for (size_t at = 0; at < b->size(); at += 700) {
          // The last piece is whatever remains: a run of 5000 bytes goes out as seven pieces of
          // 700 and one of 100.
          const auto n = static_cast<std::uint32_t>(std::min<size_t>(700, b->size() - at));
          ASSERT_EQ(std::int32_t(n), spl_Write(stream_, n, b->data() + at));
        }
      } else {
        const Record& r = std::get<Record>(p);
        ASSERT_EQ(0, spl_PageStoreMark(stream_, r.type, static_cast<std::uint16_t>(r.body.size()), r.body.data()));
      }
    }
    ASSERT_EQ(0, spl_PageStoreEnd(stream_));
  }

  // Reads a page back the way the replay does; adjacent data runs merge.
  Page ReadBack(std::uint16_t number) {
    // Each pass reads data until none is left before the next record, then that record's header
    // and body. A page with n records therefore takes n + 1 passes, the last one ending at
    // kPageStoreEndOfPage.
    Page page;
    EXPECT_EQ(0, spl_PageStoreReadBegin(stream_, number));
    // The bound turns a store that never reports the end of a page into a failure instead of a
    // hang.
    for (int guard = 0; guard < 100; ++guard) {
      Bytes data;
      // 333 does not divide the 700 bytes of a written piece, so reads cross the borders between
      // pieces.
      BYTE chunk[333];
      std::int32_t n;
      while ((n = spl_PageStoreReadData(stream_, sizeof chunk, chunk)) > 0) data.insert(data.end(), chunk, chunk + n);
      // 0 means the run of data is used up; a negative count would be a failed read that the loop
      // above also stops on.
      EXPECT_EQ(0, n);
      if (!data.empty()) page.emplace_back(std::move(data));
      PageStoreRecord header{};
      int rc = spl_PageStoreReadRecord(stream_, &header);
      if (rc == kPageStoreEndOfPage) return page;
      EXPECT_EQ(0, rc);
      if (rc != 0) return page;
      Record r{header.type, Bytes(header.length)};
      EXPECT_EQ(std::int32_t(header.length), spl_PageStoreReadBody(stream_, header.length, r.body.data()));
      page.emplace_back(std::move(r));
    }
    ADD_FAILURE() << "the page does not end";
    return page;
  }

  // The 8-byte header of a record as it lies in the store file.
  PageStoreRecord RawHeader(std::uint32_t offset) {
    BYTE raw[8] = {};
    EXPECT_EQ(std::int64_t(offset), spl_TempFileSeek(&stream_->storeFile, offset));
    EXPECT_EQ(8, spl_TempFileRead(&stream_->storeFile, raw, 8));
    // Puts the file position back at the end, because a test may go on storing after looking at a
    // header.
    spl_TempFileSeekEnd(&stream_->storeFile);
    // The header is little-endian: type in bytes 0 and 1, length in 2 and 3, distance in 4 to 7.
    // The top byte is widened before its shift, since shifting it by 24 as an int could reach the
    // sign bit.
    return PageStoreRecord{std::uint16_t(raw[0] | raw[1] << 8), std::uint16_t(raw[2] | raw[3] << 8),
                           std::uint32_t(raw[4] | raw[5] << 8 | raw[6] << 16 | std::uint32_t(raw[7]) << 24)};
  }
};

TEST_F(PageStoreTest, ThreePagesAreReadBackAsTheyWereStored) {
  // The arguments after the stream are the number of the first page, the size of an info record
  // and the first capacity. With room for two, the third page makes the descriptor array grow from
  // 2 to 4.
  ASSERT_EQ(0, spl_PageStoreOpen(stream_, 1, kPageInfoSize, 2));
  const Page pages[] = {
      {Record{kRecordPageBegin, Pattern(kPageBeginBodySize, 1)}, Pattern(5000, 2),
       Record{kRecordPageMatrix, Pattern(kPageMatrixBodySize, 3)}, Pattern(17, 4), Record{kRecordPageEnd, {}}},
      {Pattern(2500, 5)},  // no records at all
      {Pattern(1, 6), Record{kRecordPageEnd, {}}, Record{kRecordEndAfterEndPage, {}}},
  };
  for (std::uint16_t i = 0; i < 3; ++i) {
    Store(static_cast<std::uint16_t>(1 + i), pages[i]);
    Bytes info = Pattern(kPageInfoSize, 10 + i);
    ASSERT_EQ(0, spl_PageInfoSet(stream_, static_cast<std::uint16_t>(1 + i), kPageInfoSize, info.data()));
  }
  EXPECT_EQ(3, stream_->storePageCount);
  EXPECT_EQ(4, stream_->pageDescriptors.capacity);  // grew by its first capacity
  EXPECT_EQ(kStreamSpooler, stream_->mode);
  EXPECT_TRUE(CallsAsked().empty());  // nothing of a stored page reached the spooler

  // Replay in reverse order, then again.
  for (int round = 0; round < 2; ++round) {
    // Going backwards shows that a page is found by its number, not by where the last read
    // stopped; the second round shows that reading does not use a page up.
    for (int i = 2; i >= 0; --i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(pages[i], ReadBack(static_cast<std::uint16_t>(1 + i)));
      Bytes info(kPageInfoSize);
      ASSERT_EQ(0, spl_PageInfoGet(stream_, static_cast<std::uint16_t>(1 + i), kPageInfoSize, info.data()));
      EXPECT_EQ(Pattern(kPageInfoSize, 10 + i), info);
    }
  }
  // Descriptors are indexed from the first page number, which is 1 here, so index 1 is page 2, the
  // one without records.
  auto* d = static_cast<PageDescriptor*>(ga_At(&stream_->pageDescriptors, 1));
  EXPECT_EQ(kNoRecord, d->firstRecord);
  EXPECT_EQ(2500u, d->end - d->start);

  // The replayed page goes to the spooler through the stream.
  ASSERT_EQ(0, spl_PageStoreReadBegin(stream_, 2));
  BYTE buf[4096];
  std::int32_t n = spl_PageStoreReadData(stream_, sizeof buf, buf);
  ASSERT_EQ(2500, n);
  // Reading a stored page leaves the stream writing to the spooler, so the bytes just read can be
  // sent on with a plain spl_Write.
  EXPECT_EQ(n, spl_Write(stream_, static_cast<std::uint32_t>(n), buf));
  EXPECT_EQ(0, spl_PageStoreClose(stream_));
  EXPECT_EQ(0, spl_StreamClose(stream_));
  EXPECT_EQ(Pattern(2500, 5), EndJob());
}

TEST_F(PageStoreTest, AFirstRecordPointsNowhereUntilASecondIsWritten) {
  ASSERT_EQ(0, spl_PageStoreOpen(stream_, 0, kPageInfoSize, 4));
  ASSERT_EQ(0, spl_PageStoreBegin(stream_, 0));
  Bytes d = Pattern(10);
  ASSERT_EQ(10, spl_Write(stream_, 10, d.data()));
  ASSERT_EQ(0, spl_PageStoreMark(stream_, kRecordPageEnd, 0, nullptr));
  // The offset is kept because the same header is read again after the second record has been
  // written.
  const auto first = static_cast<std::uint32_t>(stream_->storeIndex.firstRecord);
  EXPECT_EQ(10u, first);
  // Distance 0 marks a record with no successor yet.
  EXPECT_EQ(0u, RawHeader(first).distance);
  EXPECT_EQ(kRecordPageEnd, RawHeader(first).type);
  ASSERT_EQ(20, spl_Write(stream_, 20, Pattern(20).data()));
  Bytes body = Pattern(kPageMatrixBodySize);
  ASSERT_EQ(0, spl_PageStoreMark(stream_, kRecordPageMatrix, kPageMatrixBodySize, body.data()));
  // Writing the second record goes back and fills in the first one's distance: 8 bytes of header,
  // no body and 20 bytes of data make 28, so the second header lies at 10 + 28 = 38.
  EXPECT_EQ(8u + 20u, RawHeader(first).distance);
  const auto second = static_cast<std::uint32_t>(stream_->storeIndex.lastRecord);
  EXPECT_EQ(first + 28, second);
  EXPECT_EQ(0u, RawHeader(second).distance);
  EXPECT_EQ(kPageMatrixBodySize, RawHeader(second).length);
  EXPECT_EQ(0, spl_PageStoreEnd(stream_));
}

// Every refused call answers -1 and changes nothing that shows.
TEST_F(PageStoreTest, CallsOutOfOrderAreRefused) {
  // Holds the state a refused call could disturb: the stream's mode, the page count, the index
  // state and the size of the store file.
  struct Snapshot {
    std::uint16_t mode, count, state;
    std::uint32_t size;
    bool operator==(const Snapshot&) const = default;
  };
  auto snap = [&] {
    return Snapshot{stream_->mode, stream_->storePageCount, stream_->storeIndex.state,
                    spl_TempFileSize(&stream_->storeFile)};
  };
  BYTE body[kPageBeginBodySize] = {};
  BYTE info[kPageInfoSize] = {};
  PageStoreRecord header{};

  // Before the store is open.
  EXPECT_EQ(-1, spl_PageStoreBegin(stream_, 1));
  EXPECT_EQ(-1, spl_PageStoreMark(stream_, kRecordPageEnd, 0, nullptr));
  EXPECT_EQ(-1, spl_PageStoreReadBegin(stream_, 1));

  ASSERT_EQ(0, spl_PageStoreOpen(stream_, 1, kPageInfoSize, 2));
  struct Case {
    const char* label;
    std::function<int()> call;
  };
  // Nothing is stored yet, so page 1 is the only one that may begin. The info array has room for
  // pages 1 and 2, which puts 0 before it and 3 beyond it.
  const Case idle[] = {
      {"open twice", [&] { return spl_PageStoreOpen(stream_, 1, kPageInfoSize, 2); }},
      {"a page that is not the next", [&] { return spl_PageStoreBegin(stream_, 2); }},
      {"a page before the first", [&] { return spl_PageStoreBegin(stream_, 0); }},
      {"a record while not writing", [&] { return spl_PageStoreMark(stream_, kRecordPageEnd, 0, nullptr); }},
      {"an end while not writing", [&] { return spl_PageStoreEnd(stream_); }},
      {"reading a page not stored", [&] { return spl_PageStoreReadBegin(stream_, 1); }},
      {"reading data before a read begins", [&] { return int(spl_PageStoreReadData(stream_, 4, body)); }},
      {"an info record of the wrong size", [&] { return spl_PageInfoSet(stream_, 1, 8, info); }},
      {"an info record before the first page", [&] { return spl_PageInfoGet(stream_, 0, kPageInfoSize, info); }},
      {"an info record beyond the array", [&] { return spl_PageInfoGet(stream_, 3, kPageInfoSize, info); }},
  };
  for (const auto& c : idle) {
    SCOPED_TRACE(c.label);
    Snapshot before = snap();
    EXPECT_EQ(-1, c.call());
    EXPECT_EQ(before, snap());
  }

  ASSERT_EQ(0, spl_PageStoreBegin(stream_, 1));
  ASSERT_EQ(0, spl_PageStoreMark(stream_, kRecordPageBegin, kPageBeginBodySize, body));
  // While a page is being stored it can be neither read nor followed by another page, and the
  // store can't be closed. The refusals leave it open, so the spl_PageStoreEnd after the loop
  // still succeeds.
  const Case writing[] = {
      {"beginning a page while one is stored", [&] { return spl_PageStoreBegin(stream_, 2); }},
      {"reading the page being stored", [&] { return spl_PageStoreReadBegin(stream_, 1); }},
      {"a record without its body", [&] { return spl_PageStoreMark(stream_, kRecordPageBegin, 52, nullptr); }},
      {"closing while a page is stored", [&] { return spl_PageStoreClose(stream_); }},
  };
  for (const auto& c : writing) {
    SCOPED_TRACE(c.label);
    Snapshot before = snap();
    EXPECT_EQ(-1, c.call());
    EXPECT_EQ(before, snap());
  }
  ASSERT_EQ(0, spl_PageStoreEnd(stream_));

  ASSERT_EQ(0, spl_PageStoreReadBegin(stream_, 1));
  ASSERT_EQ(0, spl_PageStoreReadRecord(stream_, &header));
  // The refusal uses up nothing: the next call still reads the whole body.
  EXPECT_EQ(-1, spl_PageStoreReadBody(stream_, kPageBeginBodySize + 1, body));  // longer than the body
  ASSERT_EQ(std::int32_t(kPageBeginBodySize), spl_PageStoreReadBody(stream_, kPageBeginBodySize, body));
  EXPECT_EQ(kPageStoreEndOfPage, spl_PageStoreReadRecord(stream_, &header));
  // Reporting the end of the page also ends the read, so another call is out of order rather than
  // a second end.
  EXPECT_EQ(-1, spl_PageStoreReadRecord(stream_, &header));  // reading has ended
}

TEST_F(PageStoreTest, APageWithData_BeforeItsRecordMustBeReadFirst) {
  ASSERT_EQ(0, spl_PageStoreOpen(stream_, 1, kPageInfoSize, 2));
  Store(1, {Pattern(100), Record{kRecordPageEnd, {}}});
  ASSERT_EQ(0, spl_PageStoreReadBegin(stream_, 1));
  PageStoreRecord header{};
  // The record lies behind 100 unread bytes and is not skipped to. After this refusal the data can
  // still be read from its start.
  EXPECT_EQ(-1, spl_PageStoreReadRecord(stream_, &header));
  BYTE buf[100];
  EXPECT_EQ(100, spl_PageStoreReadData(stream_, 100, buf));
  EXPECT_EQ(0, spl_PageStoreReadData(stream_, 100, buf));
  EXPECT_EQ(0, spl_PageStoreReadRecord(stream_, &header));
  EXPECT_EQ(kRecordPageEnd, header.type);
  EXPECT_EQ(kPageStoreEndOfPage, spl_PageStoreReadRecord(stream_, &header));
}

TEST_F(PageStoreTest, ClosingTheStoreDeletesItsFile) {
  ASSERT_EQ(0, spl_PageStoreOpen(stream_, 1, kPageInfoSize, 2));
  // Taken before the close so that the file can still be looked for afterwards.
  std::u16string path = stream_->storeFile.path;
  ASSERT_FALSE(path.empty());
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
  EXPECT_EQ(0, spl_PageStoreClose(stream_));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
  EXPECT_EQ(nullptr, stream_->pageDescriptors.data);
  EXPECT_EQ(-1, spl_PageStoreBegin(stream_, 1));
}

TEST_F(PageStoreTest, TheStoreNeverGrowsPastThirtyTwoBitOffsets) {
  ASSERT_EQ(0, spl_PageStoreOpen(stream_, 1, kPageInfoSize, 2));
  TempFile& f = stream_->storeFile;
  // As if the file were already 4 GiB less a few bytes long.
  const std::uint32_t nearEnd = std::numeric_limits<std::uint32_t>::max() - 4;
  // Only the bookkeeping is changed; no such file is written. From 4294967291, 8 more bytes would
  // wrap a 32-bit offset round to 3, while 4 more end exactly at 4294967295.
  f.size = nearEnd;
  f.position = nearEnd;
  BYTE b[8] = {};
  EXPECT_EQ(-1, spl_TempFileWrite(&f, b, 8));
  EXPECT_EQ(nearEnd, f.size);
  EXPECT_EQ(4, spl_TempFileWrite(&f, b, 4));  // up to the last offset is fine
  EXPECT_EQ(std::numeric_limits<std::uint32_t>::max(), f.size);
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());  // refused, not a disk failure to retry
}

TEST_F(PageStoreTest, ReadingPastTheSizeFailsAndSeekingToItWorks) {
  ASSERT_EQ(0, spl_PageStoreOpen(stream_, 1, kPageInfoSize, 2));
  TempFile& f = stream_->storeFile;
  Bytes b = Pattern(10);
  ASSERT_EQ(10, spl_TempFileWrite(&f, b.data(), 10));
  // The size itself is a valid position, the one where appending goes on; one past it is refused.
  EXPECT_EQ(10, spl_TempFileSeek(&f, 10));
  EXPECT_EQ(-1, spl_TempFileSeek(&f, 11));
  EXPECT_EQ(4, spl_TempFileSeek(&f, 4));
  BYTE out[10];
  // From offset 4, 7 bytes would end at 11, past the size of 10. The read is refused as a whole,
  // not shortened, and the position stays at 4, so the next one gets bytes 4 to 9.
  EXPECT_EQ(-1, spl_TempFileRead(&f, out, 7));
  EXPECT_EQ(6, spl_TempFileRead(&f, out, 6));
  EXPECT_EQ(0, std::memcmp(b.data() + 4, out, 6));
}

}  // namespace
