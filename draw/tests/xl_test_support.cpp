/*
 * Runs writer code against a real page-store stream and turns the bytes it wrote into values a
 * test can compare. TestPdev begins a page at construction; Take ends that page, reads it back,
 * and begins the next. The bytes it returns go through Decode into operators, which Ops, Attr and
 * Num pick apart and RebuildPoints turns back into coordinates. Problems are reported as gtest
 * failures rather than exceptions, so helpers still return a value after one.
 */
#include "xl_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "tarndraw/page_store.h"
#include "tarndraw/xl_codes.h"
#include "spool_printer.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"

namespace xltest {

namespace {

// One printer of the spooler stand-in in a temporary root for the whole test
// program: a stream opens on its handle, and the page store's files live in
// the root. Nothing is ever sent to it: the streams only store pages.
HANDLE TestPrinter() {
  // Declared before the printer, so the root already exists when the printer is opened.
  static tarn::testing::TempRoot root;
  static HANDLE printer = [] {
    HANDLE h = nullptr;
    EXPECT_TRUE(tarndraw::testing::OpenSpoolerPrinter(u"Writer TQ820", &h));
    return h;
  }();
  return printer;
}

void ExpectNoProblems(const tarnpxl::Job& job) {
  for (const tarnpxl::Problem& p : job.problems)
    ADD_FAILURE() << "decoder: " << p.reason << " at offset " << p.offset;
}

}  // namespace

TestPdev::TestPdev() {
  stream_ = spl_StreamCreate(nullptr);
  // Each step needs the one before it, and || stops at the first that fails.
  if (stream_ == nullptr || spl_StreamOpen(stream_, TestPrinter()) != 0 ||
      spl_PageStoreOpen(stream_, page_, tarndraw::kPageInfoSize, 4) != 0 ||
      spl_PageStoreBegin(stream_, page_) != 0)
    ADD_FAILURE() << "no page-store stream for the writer";
  pdev_.stream = stream_;
  xl_InvalidateStateCache(&pdev_);
}

TestPdev::~TestPdev() {
  // Moves the last page into written_ while the stream still exists. No record list is passed, so
  // a record left unread here fails the test.
  Take();
  spl_StreamFree(stream_);
  if (fragments_) return;
  // The whole output decodes: a job with its stream header line, or tokens.
  // (The header line opens with ')', which is no PCL XL token.)
  if (!written_.empty() && written_[0] == ')')
    ExpectNoProblems(tarnpxl::DecodeJob(written_));
  else
    ExpectNoProblems(tarnpxl::DecodeTokens(written_));
}

// Reading alternates: data until the store returns 0, then either a record or the end of the page.
// Records are lifted out, and the bytes on both sides of one join up in the result.
Bytes TestPdev::Take(std::vector<Record>* records) {
  Bytes out;
  if (stream_ == nullptr) return out;
  const bool failing = stream_->mode == tarndraw::kStreamClosed;
  // The page can only be ended and read back in page-store mode, so a failing stream is reopened
  // here and set failing again before returning.
  if (failing) ResumeWrites();
  PageStoreRecord record{};
  std::uint8_t buffer[4096];
  std::int32_t n = 0;
  EXPECT_EQ(spl_PageStoreEnd(stream_), 0);
  EXPECT_EQ(spl_PageStoreReadBegin(stream_, page_), 0);
  for (;;) {
    while ((n = spl_PageStoreReadData(stream_, sizeof buffer, buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
    EXPECT_EQ(n, 0);
    const int rc = spl_PageStoreReadRecord(stream_, &record);
    if (rc == tarndraw::kPageStoreEndOfPage) break;
    EXPECT_EQ(rc, 0);
    EXPECT_NE(records, nullptr) << "a page-store record the test does not expect";
    if (rc != 0 || records == nullptr) break;
    Record r{record.type, Bytes(record.length)};
    EXPECT_EQ(spl_PageStoreReadBody(stream_, record.length, r.body.data()), record.length);
    records->push_back(std::move(r));
  }
  EXPECT_EQ(spl_PageStoreBegin(stream_, ++page_), 0);
  if (failing) FailWrites();
  written_.insert(written_.end(), out.begin(), out.end());
  return out;
}

void TestPdev::FailWrites() { spl_SetMode(stream_, tarndraw::kStreamClosed); }

// A closed stream has nothing to flush: the mode is all that changes.
void TestPdev::ResumeWrites() { spl_SetMode(stream_, tarndraw::kStreamPageStore); }

// %n gives the characters consumed, leading blanks included, and is not counted in sscanf's
// result. For "C0 01" the pointer moves by 2, then by 3. Parsing ends silently at the first text
// that is not hex.
Bytes Hex(const std::string& text) {
  Bytes out;
  unsigned v;
  int n;
  const char* p = text.c_str();
  while (std::sscanf(p, " %2x%n", &v, &n) == 1) {
    out.push_back(static_cast<std::uint8_t>(v));
    p += n;
  }
  return out;
}

std::string ToHex(const Bytes& bytes) {
  std::string s;
  // Two digits, a space and the terminator.
  char b[4];
  for (std::uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02X ", v);
    s += b;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

// Parentheses matter: braces would make the two arguments the elements.
Bytes Repeat(std::uint8_t value, std::size_t count) { return Bytes(count, value); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<Operator> Decode(const Bytes& bytes) {
  tarnpxl::Job job = tarnpxl::DecodeTokens(bytes);
  ExpectNoProblems(job);
  return std::move(job.operators);
}

// The result points into op, so op must outlive it. With duplicate identifiers the first wins.
const tarnpxl::Attribute* Attr(const Operator& op, std::uint16_t id) {
  for (const tarnpxl::Attribute& a : op.attributes)
    if (a.id == id) return &a;
  return nullptr;
}

double Num(const Operator& op, std::uint16_t id, std::size_t i) {
  const tarnpxl::Attribute* a = Attr(op, id);
  if (a == nullptr || i >= a->value.items.size()) {
    ADD_FAILURE() << "attribute " << id << " value " << i << " missing at offset " << op.offset;
    return 0;
  }
  return a->value.items[i];
}

std::vector<std::uint8_t> Ops(const std::vector<Operator>& ops) {
  std::vector<std::uint8_t> out;
  for (const Operator& o : ops) out.push_back(o.tag);
  return out;
}

// Keeps an origin and a scale as the operators change them, and maps every point to base +
// round(value * scale). pathOps gets one tag per path operator, not per point.
std::vector<XlPoint> RebuildPoints(const std::vector<Operator>& ops, XlPoint current,
                                   std::vector<std::uint8_t>* pathOps) {
  std::vector<XlPoint> points;
  std::int64_t ox = 0, oy = 0;
  double scale = 1.0;
  XlPoint cur = current;
  auto at = [&](std::int64_t base, double v) {
    return static_cast<std::int32_t>(base + std::llround(v * scale));
  };
  for (const Operator& o : ops) {
    switch (o.tag) {
      case xlop::kSetPageDefaultCTM:
        ox = oy = 0;
        scale = 1.0;
        break;
      case xlop::kSetPageOrigin:
        // The shift is given in the current scale's units: at scale 2, an origin of 100 moves ox
        // by 200.
        ox += std::llround(Num(o, xlattr::kPageOrigin, 0) * scale);
        oy += std::llround(Num(o, xlattr::kPageOrigin, 1) * scale);
        break;
      case xlop::kSetPageScale:
        scale *= Num(o, xlattr::kPageScale, 0);
        // Absorbs rounding in a product of scales, so 1.0000000149 counts as 1 and large
        // coordinates do not drift.
        if (std::fabs(scale - std::round(scale)) < 1e-6) scale = std::round(scale);
        break;
      case xlop::kSetCursor:
        // Moves the current point without adding one to the result.
        cur = {at(ox, Num(o, xlattr::kPoint, 0)), at(oy, Num(o, xlattr::kPoint, 1))};
        break;
      case xlop::kLinePath:
      case xlop::kLineRelPath:
      case xlop::kBezierPath:
      case xlop::kBezierRelPath: {
        if (pathOps) pathOps->push_back(o.tag);
        if (const tarnpxl::Attribute* end = Attr(o, xlattr::kEndPoint)) {
          cur = {at(ox, end->value.items[0]), at(oy, end->value.items[1])};
          points.push_back(cur);
          break;
        }
        // The decoder has matched the data against NumberOfPoints and PointType.
        EXPECT_TRUE(o.pointRun.has_value()) << "no point run at offset " << o.offset;
        if (!o.pointRun) break;
        const tarnpxl::PointRun& run = *o.pointRun;
        XlPoint start = cur;
        for (std::size_t i = 0; i < run.points.size(); ++i) {
          const double vx = run.points[i].x, vy = run.points[i].y;
          // A line's step is from the point before; a curve's three points
          // are from the curve's start.
          XlPoint base = run.bezier ? start : cur;
          // A relative step takes only the scale, as its base already includes the origin: from x
          // 100 at scale 2, a step of 5 gives 110.
          XlPoint p = run.relative ? XlPoint{at(base.x, vx), at(base.y, vy)} : XlPoint{at(ox, vx), at(oy, vy)};
          points.push_back(p);
          // In a curve run, points 0 to 2 share one start; point 2 then becomes the start for
          // points 3 to 5.
          if (!run.bezier || (i + 1) % 3 == 0) {
            cur = p;
            start = p;
          }
        }
        break;
      }
      default:
        break;
    }
  }
  return points;
}

}  // namespace xltest
