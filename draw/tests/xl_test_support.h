// Test helpers for the PCL XL writer: a PDEV writing into a real output
// stream in page-store mode (each Take gives one stored page back), and the
// project decoder (tarn_pxldump) reading what was written, with the points of
// path runs rebuilt through the page-origin and scale frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarndraw/pdev.h"
#include "tarndraw/xl_stream.h"
#include "tarndraw/xl_writer.h"
#include "tarnpxl/pxldump.h"

namespace xltest {

using Bytes = std::vector<std::uint8_t>;

// A PDEV whose stream stores pages: what it writes between two Takes is one
// stored page, read back through the store. State cache forgotten as at a
// page start. When it ends, everything it wrote must decode without a fault
// (unless the test writes fragments on purpose).
class TestPdev {
 public:
  TestPdev();
  ~TestPdev();
  TestPdev(const TestPdev&) = delete;
  TestPdev& operator=(const TestPdev&) = delete;
  DriverPdev* operator->() { return &pdev_; }
  DriverPdev* get() { return &pdev_; }
  XlOutputStream* stream() { return stream_; }
  // The bytes written since the last Take. Page-store records marked among
  // them go to `records` (type and body, in order); without it there must be
  // none.
  struct Record {
    std::uint16_t type;
    Bytes body;
  };
  Bytes Take(std::vector<Record>* records = nullptr);
  // From now on every write fails (the stream is closed), until ResumeWrites.
  void FailWrites();
  void ResumeWrites();
  // The test writes data-type tokens that are less than an operator: the
  // end-of-life decode is skipped.
  void WritesFragments() { fragments_ = true; }

 private:
  DriverPdev pdev_{};
  XlOutputStream* stream_ = nullptr;
  std::uint16_t page_ = 1;
  Bytes written_;  // everything taken so far
  bool fragments_ = false;
};

Bytes Hex(const std::string& text);  // "C0 01 F8 03" → bytes
std::string ToHex(const Bytes& bytes);
Bytes Repeat(std::uint8_t value, std::size_t count);
Bytes Cat(std::initializer_list<Bytes> parts);

using Operator = tarnpxl::Operator;

// The operators of a stream body (no header line), decoded by tarn_pxldump.
// Every fault it reports fails the current test.
std::vector<Operator> Decode(const Bytes& bytes);
std::vector<std::uint8_t> Ops(const std::vector<Operator>& ops);
// The attribute with this identifier, or null.
const tarnpxl::Attribute* Attr(const Operator& op, std::uint16_t id);
// Item i of attribute id (fails the test when there is none).
double Num(const Operator& op, std::uint16_t id, std::size_t i = 0);

// Points of LinePath/BezierPath runs (and SetCursor/LinePath with a Point or
// EndPoint) rebuilt through SetPageOrigin and SetPageScale, starting from
// `current`.
std::vector<XlPoint> RebuildPoints(const std::vector<Operator>& ops, XlPoint current,
                                   std::vector<std::uint8_t>* pathOps = nullptr);

}  // namespace xltest
