// The decoder's text listing.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "tables.h"
#include "tarnpxl/pxldump.h"

namespace tarnpxl {
namespace {

// Values shown per array or point run; the rest is cut to "...".
constexpr std::size_t kShownItems = 32;

std::string Offset(std::size_t offset) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%06zu", offset);
  return buf;
}

std::string Number(const Value& v, double item) {
  char buf[48];
  if (detail::FindDataType(v.tag) && detail::FindDataType(v.tag)->elem == detail::Elem::kReal32)
    std::snprintf(buf, sizeof buf, "%g", item);
  else
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(item));
  return buf;
}

// PJL text with the universal exit and control bytes made visible.
std::string Readable(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    if (text.starts_with(detail::kUel)) {
      out += "<UEL>";
      text.remove_prefix(detail::kUel.size());
      continue;
    }
    auto c = static_cast<unsigned char>(text.front());
    text.remove_prefix(1);
    if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool Printable(const Value& v) {
  if (v.tag != 0xC8 || v.items.empty()) return false;
  for (double c : v.items)
    if (c < 0x20 || c > 0x7E || c == '"') return false;
  return true;
}

// The items separated by commas, the rest of a long array cut to ",...".
std::string Numbers(const Value& v) {
  std::string s;
  for (std::size_t i = 0; i < v.items.size(); ++i) {
    if (i == kShownItems) {
      s += ",...";
      break;
    }
    if (i) s += ',';
    s += Number(v, v.items[i]);
  }
  return s;
}

// Attributes whose bytes are colour values (a colour, a palette, the
// primaries), listed as numbers even where every byte is a printable letter.
constexpr std::string_view kColourAttributes[] = {"RGBColor", "PaletteData", "PrimaryArray"};
bool IsColour(const Attribute& a) {
  return std::find(std::begin(kColourAttributes), std::end(kColourAttributes), a.name) != std::end(kColourAttributes);
}

std::string AttributeText(const Attribute& a) {
  std::string s = a.name.empty() ? "attr" + detail::HexText(a.id) : a.name;
  s += ':' + a.value.typeName;
  if (a.value.IsArray()) s += '[' + std::to_string(a.value.items.size()) + ']';
  if (IsColour(a)) return s + '=' + Numbers(a.value);
  s += '=' + detail::ValueText(a.value);
  if (Printable(a.value)) return s;
  if (a.value.items.size() == 1) {
    std::string_view name = EnumName(a.id, a.value.Int());
    if (!name.empty()) s += '(' + std::string(name) + ')';
  }
  return s;
}

std::string OperatorText(const Operator& op) {
  std::string s = Offset(op.offset) + "  " + (op.name.empty() ? "op" + detail::HexText(op.tag) : op.name);
  for (const auto& a : op.attributes) s += ' ' + AttributeText(a);
  if (op.hasData) s += " data=" + std::to_string(op.data.size());
  if (op.pointRun) {
    s += " points=";
    for (std::size_t i = 0; i < op.pointRun->points.size(); ++i) {
      if (i == kShownItems) {
        s += "...";
        break;
      }
      s += '(' + std::to_string(op.pointRun->points[i].x) + ',' + std::to_string(op.pointRun->points[i].y) + ')';
    }
  }
  return s;
}

std::string RawText(const RawSpan& span) { return Offset(span.offset) + "  raw " + std::to_string(span.length); }

std::string LineText(const PjlLine& line, const char* kind) {
  return Offset(line.offset) + "  " + kind + "  " + Readable(line.text);
}

// Whether a line outside the PCL XL data is a PJL line: a command ("@..."),
// perhaps after the universal exit, or a blank one. Anything else (binary
// bytes before the stream header or after the job) is data.
bool IsPjlLine(std::string_view text) {
  if (text.starts_with(detail::kUel)) text.remove_prefix(detail::kUel.size());
  if (text.ends_with('\r')) text.remove_suffix(1);
  return text.empty() || text.front() == '@';
}

std::string PjlText(const PjlLine& line) {
  if (!line.jobInfo && !IsPjlLine(line.text))
    return Offset(line.offset) + "  DATA     " + std::to_string(line.text.size()) + " bytes that are no PJL";
  return LineText(line, line.jobInfo ? "JOBINFO" : "PJL    ");
}

}  // namespace

namespace detail {

std::string ValueText(const Value& v) { return Printable(v) ? '"' + v.Text() + '"' : Numbers(v); }

}  // namespace detail

void ListingWriter::Start(const Job& job, std::string* out) {
  if (started_) return;
  started_ = true;
  for (const auto& line : job.pjlHeader) *out += PjlText(line) + '\n';
  if (job.streamHeader) *out += LineText(*job.streamHeader, "XL     ") + '\n';
}

// The operator, after the raw spans before it; after a stream's definition
// ends, its own lines, indented.
void ListingWriter::Add(const Operator& op, const Job& job, std::string* out) {
  Start(job, out);
  for (; raw_ < job.rawSpans.size() && job.rawSpans[raw_].offset < op.offset; ++raw_)
    *out += RawText(job.rawSpans[raw_]) + '\n';
  *out += OperatorText(op) + '\n';
  if (defined_ >= job.streams.size() || job.streams[defined_].endOffset != op.tagOffset) return;
  const StreamDefinition& stream = job.streams[defined_++];
  if (stream.streamHeader) *out += "  | " + LineText(*stream.streamHeader, "XL     ") + '\n';
  for (const auto& inner : stream.operators) *out += "  | " + OperatorText(inner) + '\n';
}

void ListingWriter::Finish(const Job& job, std::string* out) {
  Start(job, out);
  for (; raw_ < job.rawSpans.size(); ++raw_) *out += RawText(job.rawSpans[raw_]) + '\n';
  for (const auto& line : job.pjlTrailer) *out += PjlText(line) + '\n';
  for (const auto& p : job.problems) *out += "error at " + Offset(p.offset) + ": " + p.reason + '\n';
}

std::string Listing(const Job& job) {
  std::string out;
  ListingWriter writer;
  for (const auto& op : job.operators) writer.Add(op, job, &out);
  writer.Finish(job, &out);
  return out;
}

}  // namespace tarnpxl
