// Decoding of PJL lines, the stream header and PCL XL tokens.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tables.h"
#include "tarnplat/byte_order.h"
#include "tarnpxl/pxldump.h"

namespace tarnpxl {
namespace {

using detail::DataRule;

bool StartsWith(const std::uint8_t* p, std::size_t avail, std::string_view text) {
  return avail >= text.size() && std::memcmp(p, text.data(), text.size()) == 0;
}

// Bytes read ahead of a token: more than the longest attribute value (an
// array of 65535 four-byte items) and its identifier.
constexpr std::size_t kTokenLookahead = std::size_t{1} << 20;

class Decoder {
 public:
  Decoder(const std::uint8_t* data, std::size_t size, tarnpxl::Job& job, std::vector<RawSpan> raw = {})
      : p_(data), n_(size), job_(job), raw_(std::move(raw)) {
    std::sort(raw_.begin(), raw_.end(), [](const RawSpan& a, const RawSpan& b) { return a.offset < b.offset; });
  }
  // A job read from `file` (`size` bytes) as it is decoded, through a
  // window that holds the token at hand (or a PJL line, or one operator's
  // embedded data); each operator goes to `sink` instead of the job.
  Decoder(std::FILE* file, std::size_t size, tarnpxl::Job& job, std::vector<RawSpan> raw, OperatorSink sink)
      : Decoder(nullptr, size, job, std::move(raw)) {
    file_ = file;
    sink_ = std::move(sink);
  }

  // Whole job: PJL header lines, stream header, tokens, PJL trailer.
  void RunJob() {
    wholeJob_ = true;
    while (Fill(kTokenLookahead), pos_ < n_ && !AtStreamHeader()) job_.pjlHeader.push_back(Line());
    if (pos_ >= n_) {
      Fail(pos_, "no PCL XL stream header");
      return SpansNotStepped();
    }
    if (!StreamHeader()) return SpansNotStepped();
    RunTokens();
  }

  // Tokens, then the PJL trailer when a universal exit ends them.
  void RunTokens() {
    tokensStart_ = pos_;
    while (pos_ < n_) {
      if (SkipRaw()) continue;
      Fill(kTokenLookahead);
      if (pos_ >= n_) break;
      if (*At(pos_) == static_cast<std::uint8_t>(detail::kUel[0]) && Remaining(detail::kUel)) break;
      const std::size_t tokenAt = pos_;
      if (!Token()) {
        stoppedAt_ = tokenAt;
        return SpansNotStepped();
      }
    }
    dataEnd_ = pos_;
    SpansNotStepped();
    if (!pending_.empty())
      Fail(pending_.front().offset, "attributes without an operator before the end of the PCL XL data");
    bool another = false;
    while (Fill(kTokenLookahead), pos_ < n_) {
      // A file of two jobs: the second one's lines would read as the
      // first one's trailer and its PCL XL as data.
      if (wholeJob_ && !another && AtStreamHeader()) {
        another = true;
        Fail(pos_, "another job's PCL XL stream starts here, after the end of the first: the file holds more than "
                   "one job, and only the first is listed");
      }
      job_.pjlTrailer.push_back(Line());
    }
    EndOfTokens();
    if (wholeJob_) CheckJobEnd(dataEnd_);
  }

  // A stream's data: its header line, then tokens to the end.
  void RunStream() {
    if (AtStreamHeader()) {
      if (!StreamHeader()) return;
    } else {
      Fail(0, "stream data without a stream header line");
    }
    while (pos_ < n_)
      if (Fill(kTokenLookahead), !Token()) return;
    if (!pending_.empty()) Fail(pending_.front().offset, "attributes without an operator at the end of the stream");
    EndOfTokens();
  }

 private:
  // Steps over the raw span that starts here; spans passed inside a token
  // are reported.
  bool SkipRaw() {
    while (nextRaw_ < raw_.size() && raw_[nextRaw_].offset < pos_) SpanNotStepped(raw_[nextRaw_++]);
    if (nextRaw_ >= raw_.size() || raw_[nextRaw_].offset != pos_) return false;
    const RawSpan span = raw_[nextRaw_++];
    if (span.length > n_ - pos_) {
      Fail(pos_, "raw span of " + std::to_string(span.length) + " bytes runs past the end");
      pos_ = n_;
      return true;
    }
    job_.rawSpans.push_back(span);
    pos_ += span.length;
    return true;
  }

  // A raw span the decoding did not step over, and why: only bytes between
  // PCL XL tokens are stepped over, never a PJL line or the stream header.
  void SpanNotStepped(const RawSpan& span) {
    const std::string what = "raw span of " + std::to_string(span.length) + " bytes ";
    if (span.offset >= n_)
      return Fail(span.offset, what + "starts past the end of the job (" + std::to_string(n_) + " bytes)");
    if (tokensStart_ == kNowhere)
      return Fail(span.offset, what + "lies in a job whose PCL XL tokens are not read (no stream header the "
                                      "decoder reads): only bytes between PCL XL tokens are stepped over");
    if (span.offset < tokensStart_)
      return Fail(span.offset, what + "lies before the PCL XL tokens (the PJL header and the stream header line end "
                                      "at " + std::to_string(tokensStart_) +
                                   "): only bytes between PCL XL tokens are stepped over");
    if (span.offset >= dataEnd_)
      return Fail(span.offset, what + "lies in the PJL trailer, after the PCL XL data (it ends at " +
                                   std::to_string(dataEnd_) + "): only bytes between PCL XL tokens are stepped over");
    if (span.offset >= stoppedAt_)
      return Fail(span.offset, what + "was not reached: the PCL XL data could not be read on from " +
                                   std::to_string(stoppedAt_));
    Fail(span.offset, what + "does not start between tokens");
  }
  // Every raw span not stepped over yet, once the decoding has gone as far as it goes.
  void SpansNotStepped() {
    for (; nextRaw_ < raw_.size(); ++nextRaw_) SpanNotStepped(raw_[nextRaw_]);
  }

  // Byte `offset` of the input; in a file, it lies in the window.
  const std::uint8_t* At(std::size_t offset) const {
    return file_ == nullptr ? p_ + offset : window_.data() + (offset - base_);
  }
  // Bytes from pos_ that can be looked at now.
  std::size_t Available() const { return file_ == nullptr ? n_ - pos_ : base_ + window_.size() - pos_; }

  // The window made to hold the `need` bytes from pos_ (or all up to the
  // end); what lies before pos_ is let go. A file that ends early ends the
  // input there.
  void Fill(std::size_t need) {
    if (file_ == nullptr) return;
    const std::size_t want = pos_ >= n_ ? n_ : pos_ + std::min(need, n_ - pos_);
    std::size_t end = base_ + window_.size();
    if (want <= end) return;
    if (pos_ > base_) {
      const std::size_t drop = std::min(pos_, end) - base_;
      window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(drop));
      base_ += drop;
    }
    if (pos_ > end) {
      // Stepped over bytes never read (a raw span): read from pos_ on.
      if (fseeko(file_, static_cast<off_t>(pos_), SEEK_SET) != 0) {
        n_ = end;
        return;
      }
      window_.clear();
      base_ = end = pos_;
    }
    // Read a lookahead beyond what is needed, so the tokens that follow
    // find their bytes without a read each.
    const std::size_t more = std::min(n_, want + kTokenLookahead) - end;
    const std::size_t had = window_.size();
    window_.resize(had + more);
    const std::size_t got = std::fread(window_.data() + had, 1, more, file_);
    window_.resize(had + got);
    if (got < more) n_ = std::min(n_, base_ + window_.size());
  }

  // Where the line from pos_ ends: its line feed, or n_.
  std::size_t LineEnd() {
    for (std::size_t looked = 0;;) {
      const std::size_t avail = Available();
      if (const void* lf = std::memchr(At(pos_ + looked), '\n', avail - looked))
        return static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - At(pos_)) + pos_;
      looked = avail;
      if (pos_ + avail >= n_) return n_;
      Fill(std::max<std::size_t>(2 * avail, kTokenLookahead));
    }
  }

  bool Remaining(std::string_view text) const { return StartsWith(At(pos_), Available(), text); }
  void Fail(std::size_t offset, std::string reason) { job_.problems.push_back({offset, std::move(reason)}); }
  bool Truncated(std::size_t start, std::size_t need, const std::string& what) {
    Fill(need);
    if (n_ - pos_ >= need) return false;
    Fail(start, "truncated " + what + ": " + std::to_string(need) + " bytes needed, " + std::to_string(n_ - pos_) +
                    " present");
    pos_ = n_;
    return true;
  }

  // One PJL line up to and without its line feed.
  PjlLine Line() {
    PjlLine line;
    line.offset = pos_;
    const std::size_t end = LineEnd();
    line.text.assign(reinterpret_cast<const char*>(At(pos_)), end - pos_);
    pos_ = end < n_ ? end + 1 : n_;
    std::string_view body = line.text;
    if (body.starts_with(detail::kUel)) body.remove_prefix(detail::kUel.size());
    line.jobInfo = body.starts_with(detail::kJobInfoPrefix);
    return line;
  }

  bool AtStreamHeader() const {
    if (Available() < 2 + detail::kStreamHeaderText.size() || *At(pos_ + 1) != ' ') return false;
    std::uint8_t b = *At(pos_);
    return (b == detail::kBindingLowFirst || b == detail::kBindingHighFirst || b == detail::kBindingAscii) &&
           StartsWith(At(pos_ + 2), Available() - 2, detail::kStreamHeaderText);
  }

  // "<binding> HP-PCL XL;<protocol>;<revision>;<comment>" and a line feed.
  bool StreamHeader() {
    std::size_t start = pos_;
    std::uint8_t binding = *At(pos_);
    if (LineEnd() >= n_) {
      Fail(start, "stream header line without a line feed");
      return false;
    }
    job_.streamHeader = Line();
    std::string_view rest = std::string_view(job_.streamHeader->text).substr(2 + detail::kStreamHeaderText.size());
    std::size_t semi1 = rest.find(';');
    std::size_t semi2 = semi1 == std::string_view::npos ? semi1 : rest.find(';', semi1 + 1);
    auto digits = [](std::string_view s) {
      return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (semi2 == std::string_view::npos || !digits(rest.substr(0, semi1)) ||
        !digits(rest.substr(semi1 + 1, semi2 - semi1 - 1)))
      Fail(start, "stream header without \"<protocol>;<revision>;\"");
    if (binding == detail::kBindingAscii) {
      Fail(start, "ASCII binding: only the binary bindings are decoded");
      return false;
    }
    bigEndian_ = binding == detail::kBindingHighFirst;
    return true;
  }

  std::uint64_t Unsigned(std::size_t bytes) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
      std::size_t shift = bigEndian_ ? 8 * (bytes - 1 - i) : 8 * i;
      v |= static_cast<std::uint64_t>(*At(pos_ + i)) << shift;
    }
    pos_ += bytes;
    return v;
  }

  double Element(detail::Elem e) {
    switch (e) {
      case detail::Elem::kUByte: return static_cast<double>(Unsigned(1));
      case detail::Elem::kUInt16: return static_cast<double>(Unsigned(2));
      case detail::Elem::kUInt32: return static_cast<double>(Unsigned(4));
      case detail::Elem::kSInt16: return static_cast<std::int16_t>(Unsigned(2));
      case detail::Elem::kSInt32: return static_cast<std::int32_t>(Unsigned(4));
      case detail::Elem::kReal32: return std::bit_cast<float>(static_cast<std::uint32_t>(Unsigned(4)));
    }
    return 0;
  }

  // A tagged value at pos_ whose tag is a data type; false when it is cut short.
  bool ReadValue(const detail::DataTypeInfo& type, Value& value) {
    std::size_t start = pos_;
    value.tag = type.tag;
    value.typeName = type.name;
    ++pos_;
    std::size_t count = static_cast<std::size_t>(type.count);
    if (type.count == 0) {
      // Array: its length is a ubyte or uint16 value.
      if (Truncated(start, 1, std::string(type.name) + " length")) return false;
      std::uint8_t lengthTag = *At(pos_);
      std::size_t lengthSize = lengthTag == 0xC0 ? 1 : lengthTag == 0xC1 ? 2 : 0;
      if (lengthSize == 0) {
        Fail(pos_, std::string(type.name) + " length is not a ubyte or uint16 value (tag " + detail::HexText(lengthTag) + ")");
        pos_ = n_;
        return false;
      }
      ++pos_;
      if (Truncated(start, lengthSize, std::string(type.name) + " length")) return false;
      count = static_cast<std::size_t>(Unsigned(lengthSize));
    }
    std::size_t size = detail::ElemSize(type.elem);
    if (Truncated(start, count * size, std::string(type.name) + " value")) return false;
    value.items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) value.items.push_back(Element(type.elem));
    return true;
  }

  // One token; false when decoding cannot go on.
  bool Token() {
    std::size_t start = pos_;
    std::uint8_t tag = *At(pos_);
    if (const detail::DataTypeInfo* type = detail::FindDataType(tag)) return Attribute(*type);
    if (tag == detail::kAttrIdByte || tag == detail::kAttrIdUInt16) {
      Fail(start, "attribute identifier without a value");
      std::size_t idSize = tag == detail::kAttrIdByte ? 1 : 2;
      ++pos_;
      if (Truncated(start, idSize, "attribute identifier")) return false;
      pos_ += idSize;
      return true;
    }
    if (tag == detail::kDataLength || tag == detail::kDataLengthByte) {
      Fail(start, "embedded data that follows no operator");
      std::vector<std::uint8_t> skipped;
      return EmbeddedData(skipped);
    }
    if (tag >= 0x41 && tag <= 0xBF) return OperatorToken();
    if (detail::IsWhiteSpace(tag)) {
      // Interpreters skip it, but the driver never writes any: a stray byte is a writer fault.
      Fail(start, "white space " + detail::HexText(tag) + " between tokens");
      ++pos_;
      return true;
    }
    Fail(start, "unknown tag " + detail::HexText(tag));
    return false;
  }

  bool Attribute(const detail::DataTypeInfo& type) {
    tarnpxl::Attribute attr;
    attr.offset = pos_;
    if (!ReadValue(type, attr.value)) return false;
    std::size_t idOffset = pos_;
    if (pos_ >= n_) {
      Fail(attr.offset, "value without an attribute identifier at the end of the data");
      return false;
    }
    std::uint8_t idTag = *At(pos_);
    if (idTag != detail::kAttrIdByte && idTag != detail::kAttrIdUInt16) {
      Fail(idOffset, "value not followed by an attribute identifier (tag " + detail::HexText(idTag) + ")");
      return true;  // the byte is read again as the next token
    }
    ++pos_;
    std::size_t idSize = idTag == detail::kAttrIdByte ? 1 : 2;
    if (Truncated(idOffset, idSize, "attribute identifier")) return false;
    attr.id = static_cast<std::uint16_t>(Unsigned(idSize));
    if (const detail::AttributeInfo* info = detail::FindAttribute(attr.id))
      attr.name = info->name;
    else
      Fail(idOffset, "unknown attribute " + detail::HexText(attr.id));
    pending_.push_back(std::move(attr));
    return true;
  }

  // A length prefix and its bytes at pos_.
  bool EmbeddedData(std::vector<std::uint8_t>& data) {
    std::size_t start = pos_;
    std::size_t lengthSize = *At(pos_) == detail::kDataLength ? 4 : 1;
    dataPrefix_ = 1 + lengthSize;
    ++pos_;
    if (Truncated(start, lengthSize, "embedded data length")) return false;
    std::uint64_t length = Unsigned(lengthSize);
    if (n_ - pos_ >= length) Fill(static_cast<std::size_t>(length));
    if (n_ - pos_ < length) {
      Fail(start, "truncated embedded data: " + std::to_string(length) + " bytes announced, " +
                      std::to_string(n_ - pos_) + " present");
      pos_ = n_;
      return false;
    }
    data.assign(At(pos_), At(pos_) + length);
    pos_ += static_cast<std::size_t>(length);
    return true;
  }

  // --- stream definitions ---------------------------------------------------------------

  // Where the bytes of a stream's data came from in the job.
  struct Piece {
    std::size_t streamOffset;
    std::size_t jobOffset;
  };
  struct OpenStream {
    StreamDefinition definition;
    std::vector<Piece> pieces;
  };

  static std::string StreamNameOf(const Operator& op) {
    const tarnpxl::Attribute* a = op.Find("StreamName");
    return a != nullptr ? a->value.Text() : std::string();
  }

  // Whether a PJL line is the command `command` (with or without a universal
  // exit before it, and whatever follows it after a space).
  static bool IsCommand(const PjlLine& line, std::string_view command) {
    std::string_view body = line.text;
    if (body.starts_with(detail::kUel)) body.remove_prefix(detail::kUel.size());
    if (!body.starts_with(command)) return false;
    return body.size() == command.size() || body[command.size()] == ' ' || body[command.size()] == '\r';
  }
  static bool HasCommand(const std::vector<PjlLine>& lines, std::string_view command) {
    return std::any_of(lines.begin(), lines.end(), [&](const PjlLine& l) { return IsCommand(l, command); });
  }

  // A whole job ends as it began: its session closed, and, when PJL opened
  // it, a universal exit after the PCL XL data (and the end of the PJL job it
  // began, in either form the driver writes). A job cut short between pages decodes token by token, so only
  // its end shows that the rest is missing.
  void CheckJobEnd(std::size_t dataEnd) {
    if (inSession_) Fail(dataEnd, "the PCL XL data ends inside a session (no EndSession)");
    if (job_.pjlHeader.empty()) return;
    if (job_.pjlTrailer.empty())
      Fail(dataEnd, "no universal exit and PJL trailer after the PCL XL data: the job is cut short");
    else if (LastByte() != '\n' && job_.pjlTrailer.back().text != detail::kUel)
      // PJL lines end in a line feed (a printer waits for the last one); only
      // a closing universal exit stands alone.
      Fail(job_.pjlTrailer.back().offset, "the PJL trailer's last line does not end in a line feed: the job is cut short");
    else if (HasCommand(job_.pjlHeader, detail::kJobStart) &&
             std::none_of(std::begin(detail::kJobEnds), std::end(detail::kJobEnds),
                          [&](std::string_view end) { return HasCommand(job_.pjlTrailer, end); }))
      Fail(n_, "the job began with @PJL JOB but its trailer does not end it (no @PJL EOJ or @EOJO)");
  }

  // Whether every definition ended is known of a whole job only.
  void EndOfTokens() {
    if (open_ && wholeJob_) Fail(open_->definition.offset, "stream \"" + open_->definition.name + "\" defined without EndStream");
    open_.reset();
  }

  // BeginStream, ReadStream, EndStream and ExecStream, after the operator is read.
  void FollowStreams(const Operator& op) {
    if (op.name == "BeginStream") {
      if (open_) Fail(op.tagOffset, "BeginStream inside the definition of \"" + open_->definition.name + "\"");
      open_.emplace();
      open_->definition.name = StreamNameOf(op);
      open_->definition.offset = op.offset;
    } else if (op.name == "ReadStream") {
      if (!open_ || !op.hasData) return;  // the data alone is checked against its length
      open_->pieces.push_back({open_->definition.data.size(), op.dataOffset + dataPrefix_});
      open_->definition.data.insert(open_->definition.data.end(), op.data.begin(), op.data.end());
    } else if (op.name == "EndStream") {
      if (!open_) return;
      open_->definition.endOffset = op.tagOffset;
      DecodeStream(*open_);
      job_.streams.push_back(std::move(open_->definition));
      open_.reset();
    } else if (op.name == "ExecStream") {
      const std::string name = StreamNameOf(op);
      if (wholeJob_ && job_.FindStream(name) == nullptr) Fail(op.tagOffset, "ExecStream of \"" + name + "\", which is not defined");
    }
  }

  std::size_t JobOffsetOf(const OpenStream& s, std::size_t offset) const {
    std::size_t at = s.pieces.empty() ? 0 : s.pieces.front().jobOffset;
    for (const Piece& piece : s.pieces)
      if (piece.streamOffset <= offset) at = piece.jobOffset + (offset - piece.streamOffset);
    return at;
  }

  void DecodeStream(OpenStream& s) {
    tarnpxl::Job inner;
    Decoder(s.definition.data.data(), s.definition.data.size(), inner).RunStream();
    s.definition.streamHeader = std::move(inner.streamHeader);
    s.definition.operators = std::move(inner.operators);
    for (const Problem& problem : inner.problems)
      Fail(JobOffsetOf(s, problem.offset), "in stream \"" + s.definition.name + "\": " + problem.reason);
  }

  bool OperatorToken() {
    Operator op;
    op.tagOffset = pos_;
    op.offset = pending_.empty() ? pos_ : pending_.front().offset;
    op.tag = *At(pos_++);
    op.attributes = std::move(pending_);
    pending_.clear();
    const detail::OperatorInfo* info = detail::FindOperator(op.tag);
    if (info) {
      op.name = info->name;
      for (const auto& a : op.attributes)
        if (!a.name.empty() && !detail::Takes(*info, a.name))
          Fail(a.offset, op.name + " does not take " + a.name);
    } else {
      Fail(op.tagOffset, "unknown operator " + detail::HexText(op.tag));
    }
    bool ok = true;
    if (pos_ < n_) Fill(kTokenLookahead);
    if (pos_ < n_ && (*At(pos_) == detail::kDataLength || *At(pos_) == detail::kDataLengthByte)) {
      op.hasData = true;
      op.dataOffset = pos_;
      ok = EmbeddedData(op.data);
      op.dataStart = op.dataOffset + dataPrefix_;
    }
    if (ok && info) CheckData(*info, op);
    if (ok) FollowStreams(op);
    if (op.name == "BeginSession") inSession_ = true;
    if (op.name == "EndSession") inSession_ = false;
    if (sink_)
      sink_(std::move(op), job_);
    else
      job_.operators.push_back(std::move(op));
    return ok;
  }

  // The embedded data against what the operator announced.
  void CheckData(const detail::OperatorInfo& info, Operator& op) {
    std::size_t where = op.hasData ? op.dataOffset : op.tagOffset;
    std::string got = op.hasData ? std::to_string(op.data.size()) + " bytes" : "none";
    if (info.data == DataRule::kPoints) return CheckPoints(op);
    if (info.data == DataRule::kNone && op.hasData) return Fail(where, op.name + " takes no embedded data");
    if (info.data == DataRule::kRequired && !op.hasData) Fail(where, op.name + " without embedded data");
    if (!info.lengthAttribute) return;
    const tarnpxl::Attribute* length = op.Find(info.lengthAttribute);
    if (!length) return;
    double announced = length->value.items.empty() ? -1 : length->value.items[0];
    if (!op.hasData || announced != static_cast<double>(op.data.size()))
      Fail(where, "embedded data of " + got + ", " + info.lengthAttribute + " announced " +
                      detail::ValueText(length->value));
  }

  void CheckPoints(Operator& op) {
    std::size_t where = op.hasData ? op.dataOffset : op.tagOffset;
    const tarnpxl::Attribute* count = op.Find("NumberOfPoints");
    if (!count) {
      if (op.hasData) Fail(where, op.name + " without NumberOfPoints takes no embedded data");
      return;
    }
    const tarnpxl::Attribute* type = op.Find("PointType");
    std::size_t coordinate = type ? detail::PointCoordinateSize(type->value.Int()) : 0;
    if (coordinate == 0) {
      Fail(type ? type->offset : op.tagOffset, type ? "PointType " + std::to_string(type->value.Int()) +
                                                          " is not a point type"
                                                    : op.name + " with NumberOfPoints but no PointType");
      return;
    }
    // A count that is no whole number of the uint16 range cannot size a run.
    double announced = count->value.items.empty() ? -1 : count->value.items[0];
    if (!(announced >= 0 && announced <= 65535) || announced != std::floor(announced)) {
      Fail(count->offset, "NumberOfPoints " + detail::ValueText(count->value) + " is not a point count");
      return;
    }
    std::size_t points = static_cast<std::size_t>(announced);
    std::size_t expected = points * 2 * coordinate;
    if (!op.hasData || op.data.size() != expected) {
      Fail(where, "embedded data of " + (op.hasData ? std::to_string(op.data.size()) + " bytes" : "none") +
                      ", NumberOfPoints " + std::to_string(points) + " announced " + std::to_string(expected));
      return;
    }
    PointRun run;
    run.pointType = static_cast<std::uint8_t>(type->value.Int());
    run.relative = op.name.ends_with("RelPath");
    run.bezier = op.name.starts_with("Bezier");
    bool isSigned = detail::PointCoordinateSigned(run.pointType);
    auto coord = [&](std::size_t at) -> std::int32_t {
      if (coordinate == 1) return isSigned ? static_cast<std::int8_t>(op.data[at]) : op.data[at];
      const unsigned v = bigEndian_ ? tarnplat::GetBe16(&op.data[at]) : tarnplat::GetLe16(&op.data[at]);
      return isSigned ? static_cast<std::int16_t>(v) : static_cast<std::int32_t>(v);
    };
    for (std::size_t i = 0; i < points; ++i) {
      std::size_t at = i * 2 * coordinate;
      run.points.push_back({coord(at), coord(at + coordinate)});
    }
    op.pointRun = std::move(run);
  }

  // The input's last byte.
  std::uint8_t LastByte() {
    if (file_ == nullptr) return p_[n_ - 1];
    const std::size_t at = pos_;
    pos_ = n_ - 1;
    Fill(1);
    const std::uint8_t last = pos_ < n_ && Available() != 0 ? *At(pos_) : 0;
    pos_ = at;
    return last;
  }

  const std::uint8_t* p_;  // the input in memory, or null when read from file_
  std::size_t n_;
  std::FILE* file_ = nullptr;
  std::vector<std::uint8_t> window_;  // bytes base_ on of file_
  std::size_t base_ = 0;
  OperatorSink sink_;
  std::size_t dataPrefix_ = 0;  // the last embedded data's length prefix, in bytes
  bool inSession_ = false;
  std::size_t pos_ = 0;
  bool bigEndian_ = false;
  tarnpxl::Job& job_;
  std::vector<tarnpxl::Attribute> pending_;
  std::vector<RawSpan> raw_;
  std::size_t nextRaw_ = 0;
  // Where the PCL XL tokens start (after the stream header line), where
  // the PCL XL data ends (at the universal exit or the job's end), and where
  // a fault stopped the decoding: kNowhere while not known.
  static constexpr std::size_t kNowhere = SIZE_MAX;
  std::size_t tokensStart_ = kNowhere;
  std::size_t dataEnd_ = kNowhere;
  std::size_t stoppedAt_ = kNowhere;
  std::optional<OpenStream> open_;
  bool wholeJob_ = false;  // a whole job: every stream it executes is defined in it
};

}  // namespace

std::string Value::Text() const {
  std::string s;
  s.reserve(items.size());
  for (double v : items) s += static_cast<char>(static_cast<std::uint8_t>(v));
  return s;
}

std::int64_t Value::Int(std::size_t i) const {
  // Reals outside the int64 range (and NaN) have no integer value.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (i >= items.size() || !(items[i] >= -kLimit && items[i] < kLimit)) return 0;
  return static_cast<std::int64_t>(items[i]);
}

const Attribute* Operator::Find(std::string_view attributeName) const {
  for (const auto& a : attributes)
    if (a.name == attributeName) return &a;
  return nullptr;
}

const StreamDefinition* Job::FindStream(std::string_view name) const {
  for (auto it = streams.rbegin(); it != streams.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

Job DecodeJob(const std::uint8_t* data, std::size_t size) {
  Job job;
  Decoder(data, size, job).RunJob();
  return job;
}

Job DecodeJob(const std::vector<std::uint8_t>& bytes) { return DecodeJob(bytes.data(), bytes.size()); }

Job DecodeJob(const std::vector<std::uint8_t>& bytes, const std::vector<RawSpan>& raw) {
  Job job;
  Decoder(bytes.data(), bytes.size(), job, raw).RunJob();
  return job;
}

void DecodeJobFile(std::FILE* file, std::size_t size, const std::vector<RawSpan>& raw, const OperatorSink& sink,
                   Job* job) {
  Decoder(file, size, *job, raw, sink).RunJob();
}

Job DecodeTokens(const std::uint8_t* data, std::size_t size) {
  Job job;
  Decoder(data, size, job).RunTokens();
  return job;
}

Job DecodeTokens(const std::vector<std::uint8_t>& bytes) { return DecodeTokens(bytes.data(), bytes.size()); }

std::vector<Point> AbsolutePoints(const PointRun& run, Point start) {
  if (!run.relative) return run.points;
  std::vector<Point> out;
  out.reserve(run.points.size());
  Point base = start;
  for (std::size_t i = 0; i < run.points.size(); ++i) {
    Point p{base.x + run.points[i].x, base.y + run.points[i].y};
    out.push_back(p);
    // A line step starts from the previous point; a curve's three points from the curve's start.
    if (!run.bezier || i % 3 == 2) base = p;
  }
  return out;
}

}  // namespace tarnpxl
