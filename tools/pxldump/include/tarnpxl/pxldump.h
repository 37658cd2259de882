// PJL + PCL XL job decoder.
//
// Decodes a print job as the driver writes it: PJL header lines, the PCL XL
// stream header line, the PCL XL binary tokens (operators with their
// attributes and embedded data), and the PJL trailer with the job-info lines.
// Its tables of operator tags, data types, attribute identifiers and
// enumerations are its own copy of the public protocol's numbers, kept apart
// from the stream writer's constants on purpose: a wrong number on one side is
// caught by the other.
//
// Every fault is reported with the byte offset where it lies and a reason;
// decoding goes on where the stream can still be followed (an unknown
// operator or attribute, an attribute the operator does not take, embedded
// data of the wrong length, white space between tokens, which interpreters
// skip but the driver never writes) and stops where it cannot (an unknown
// tag, a truncated value). A stream definition's data is decoded as PCL XL
// too; in a whole job, executing a stream that the job has not defined, or a
// definition without its EndStream, is a fault.
//
// Use:
//   tarnpxl::Job job = tarnpxl::DecodeJob(bytes);      // a whole job file
//   tarnpxl::Job part = tarnpxl::DecodeTokens(bytes);  // PCL XL tokens only
//   if (!job.Ok()) ... job.problems ...
//   const tarnpxl::Operator& op = job.operators[0];
//   op.name == "SetCursor"; op.Find("Point")->value.items == {0, 0};
//   op.pointRun->points          // the points embedded after a path operator
//   tarnpxl::Listing(job)        // the text that tarn-pxldump prints
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnpxl {

// One tagged PCL XL value. `items` holds one entry for a scalar, two for an
// xy pair, four for a box and n for an array of n; every integer type and
// real32 converts to double exactly.
struct Value {
  std::uint8_t tag = 0;        // the data-type tag, 0xC0 ubyte ... 0xE5 real32_box
  std::string typeName;        // "ubyte", "sint16_xy", "ubyte_array", ...
  std::vector<double> items;

  bool IsArray() const { return tag >= 0xC8 && tag <= 0xCD; }
  // The items as bytes (for ubyte arrays such as names and texts).
  std::string Text() const;
  // Item i as an integer (0 when there is no such item).
  std::int64_t Int(std::size_t i = 0) const;
};

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// The points embedded after LinePath, LineRelPath, BezierPath or
// BezierRelPath with NumberOfPoints and PointType, as written (relative steps
// for the Rel operators).
struct PointRun {
  bool relative = false;
  bool bezier = false;
  std::uint8_t pointType = 0;  // 0 ubyte, 1 sbyte, 2 uint16, 3 sint16
  std::vector<Point> points;
};

struct Attribute {
  std::size_t offset = 0;      // first byte of its value
  std::uint16_t id = 0;
  std::string name;            // "" when the identifier is unknown
  Value value;
};

struct Operator {
  std::size_t offset = 0;      // first byte of its first attribute, or its tag
  std::size_t tagOffset = 0;   // the operator byte
  std::uint8_t tag = 0;
  std::string name;            // "" when the tag is reserved
  std::vector<Attribute> attributes;
  bool hasData = false;        // embedded data followed the operator
  std::size_t dataOffset = 0;  // its length prefix (0xFA or 0xFB)
  std::size_t dataStart = 0;   // its first byte
  std::vector<std::uint8_t> data;
  // LinePath, LineRelPath, BezierPath and BezierRelPath with NumberOfPoints
  // and PointType: the embedded points, when the data matches them.
  std::optional<PointRun> pointRun;

  // The attribute with this name, or null.
  const Attribute* Find(std::string_view attributeName) const;
};

// A line of PJL text, without its line feed. A universal exit (ESC%-12345X)
// stays in the text as its bytes; Listing shows it as "<UEL>".
struct PjlLine {
  std::size_t offset = 0;
  std::string text;
  bool jobInfo = false;        // an "@PJL COMMENT QVJOBINFO " line
};

struct Problem {
  std::size_t offset = 0;
  std::string reason;
};

// Bytes a writer puts between PCL XL tokens without being tokens (the raw
// records of a fax cover sheet, a copied template): the caller names where
// they lie in the input, and the decoder steps over them.
struct RawSpan {
  std::size_t offset = 0;
  std::size_t length = 0;
  friend bool operator==(const RawSpan&, const RawSpan&) = default;
};

// A user stream defined in the job: the embedded data of the ReadStream
// operators between BeginStream and EndStream, joined and decoded as PCL XL
// of its own (a stream header line, then tokens). Offsets of its header line
// and operators count from the stream's first data byte; its problems are the
// job's, at the offsets in the job where the bytes lie.
struct StreamDefinition {
  std::string name;                    // BeginStream's StreamName
  std::size_t offset = 0;              // the BeginStream operator in the job
  std::size_t endOffset = 0;           // the EndStream operator's tag in the job
  std::vector<std::uint8_t> data;
  std::optional<PjlLine> streamHeader;
  std::vector<Operator> operators;
};

struct Job {
  std::vector<PjlLine> pjlHeader;      // before the stream header
  std::optional<PjlLine> streamHeader; // ") HP-PCL XL;2;1;..." (offset of its binding byte)
  std::vector<Operator> operators;
  std::vector<StreamDefinition> streams;  // in the order their definitions end
  std::vector<PjlLine> pjlTrailer;     // from the universal exit that ends the PCL XL data
  std::vector<RawSpan> rawSpans;       // the raw spans stepped over, in file order
  std::vector<Problem> problems;       // in the order found

  bool Ok() const { return problems.empty(); }
  // The stream defined last under this name, or null.
  const StreamDefinition* FindStream(std::string_view name) const;
};

// A whole job: optional PJL header lines, the stream header line (required),
// PCL XL tokens, then optional PJL lines from a universal exit on.
Job DecodeJob(const std::uint8_t* data, std::size_t size);
Job DecodeJob(const std::vector<std::uint8_t>& bytes);
// As above, stepping over the named raw spans where a token would start. A
// span that does not start between tokens, or runs past the end, is a fault.
Job DecodeJob(const std::vector<std::uint8_t>& bytes, const std::vector<RawSpan>& raw);
// A whole job read from `file` (`size` bytes long) as it is decoded, in
// memory that does not grow with the job: each operator is handed to `sink`
// (with the job as decoded so far) in file order instead of being kept in
// job->operators; everything else is filled in as DecodeJob fills it.
using OperatorSink = std::function<void(Operator&&, const Job&)>;
void DecodeJobFile(std::FILE* file, std::size_t size, const std::vector<RawSpan>& raw, const OperatorSink& sink,
                   Job* job);
// PCL XL tokens alone (little-endian binding), as a writer test produces them;
// offsets count from the first byte given. A universal exit ends them as in a job.
Job DecodeTokens(const std::uint8_t* data, std::size_t size);
Job DecodeTokens(const std::vector<std::uint8_t>& bytes);

// The decoder's listing, in file order, each line starting with the decimal
// byte offset: "PJL" and "JOBINFO" lines, the "XL" stream header line, one
// line per operator ("Name Attr:type=values ... data=n") and per raw span
// stepped over ("raw <length>"), after an EndStream the defined stream's own
// lines indented by "  | " (offsets in its data), then one
// "error at <offset>: <reason>" line per problem.
std::string Listing(const Job& job);

// The same listing made as the job is decoded (DecodeJobFile): Add for each
// operator as it comes, Finish at the end; each appends its lines to `out`.
class ListingWriter {
 public:
  void Add(const Operator& op, const Job& job, std::string* out);
  void Finish(const Job& job, std::string* out);

 private:
  void Start(const Job& job, std::string* out);
  bool started_ = false;
  std::size_t raw_ = 0;      // raw spans listed
  std::size_t defined_ = 0;  // stream definitions listed
};

// The run's points made absolute from the current point `start`: a line's
// step is from the previous point, each curve's three points are from the
// curve's start. Absolute runs are returned as they are.
std::vector<Point> AbsolutePoints(const PointRun& run, Point start);

// Table look-ups: the protocol name of an operator tag, attribute identifier
// or data-type tag, or "" when unknown; the name of an attribute's enumerated
// value, or "" when the attribute has no enumeration or the value no name.
std::string_view OperatorName(std::uint8_t tag);
std::string_view AttributeName(std::uint16_t id);
std::string_view DataTypeName(std::uint8_t tag);
std::string_view EnumName(std::uint16_t attributeId, std::int64_t value);
// Whether the operator takes the attribute (both known).
bool OperatorTakes(std::uint8_t operatorTag, std::uint16_t attributeId);

}  // namespace tarnpxl
