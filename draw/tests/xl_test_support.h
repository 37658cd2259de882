// Test helpers for the PCL XL writer: an in-memory stream, a PDEV wired to
// it, and a small reader of what the writer wrote (tokens per operator), with
// the points of path runs rebuilt through the page-origin and scale frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarndraw/pdev.h"
#include "tarndraw/xl_writer.h"

namespace xltest {

using Bytes = std::vector<std::uint8_t>;

// The stream's bytes; writes fail from the failAt-th call on (0-based; -1 never).
struct MemorySink {
  Bytes bytes;
  int calls = 0;
  int failAt = -1;
  static std::int32_t Write(void* self, std::uint32_t length, const void* data);
};

// A PDEV writing into its own MemorySink, state cache forgotten as at a page start.
struct TestPdev {
  MemorySink sink;
  DriverPdev pdev;
  TestPdev();
  TestPdev(const TestPdev&) = delete;
  DriverPdev* operator->() { return &pdev; }
  DriverPdev* get() { return &pdev; }
  // The bytes written since the last Take.
  Bytes Take();
};

Bytes Hex(const std::string& text);  // "C0 01 F8 03" → bytes
std::string ToHex(const Bytes& bytes);
Bytes Repeat(std::uint8_t value, std::size_t count);
Bytes Cat(std::initializer_list<Bytes> parts);

struct XlValue {
  std::uint8_t tag = 0;
  std::vector<double> values;  // elements (1 for scalars, 2 for xy, 4 for boxes, n for arrays)
  std::string Text() const;    // a ubyte array as text
};

struct XlAttr {
  std::uint16_t id;
  XlValue value;
};

struct XlOperator {
  std::size_t offset;
  std::uint8_t op;
  std::vector<XlAttr> attrs;
  Bytes data;
  bool hasData = false;
  const XlAttr* Find(std::uint16_t id) const;
  double Num(std::uint16_t id, std::size_t i = 0) const;  // value i of attribute id
};

// Decodes a stream body (no header line). Fails the current test on a
// malformed stream and answers what was decoded until then.
std::vector<XlOperator> Decode(const Bytes& bytes);
std::vector<std::uint8_t> Ops(const std::vector<XlOperator>& ops);

// Points of LinePath/BezierPath runs (and SetCursor/LinePath with a Point or
// EndPoint) rebuilt through SetPageOrigin and SetPageScale, starting from
// `current`.
std::vector<XlPoint> RebuildPoints(const std::vector<XlOperator>& ops, XlPoint current,
                                   std::vector<std::uint8_t>* pathOps = nullptr);

}  // namespace xltest
