#include "xl_test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tarndraw/xl_codes.h"

namespace xltest {

std::int32_t MemorySink::Write(void* self, std::uint32_t length, const void* data) {
  auto* sink = static_cast<MemorySink*>(self);
  if (sink->failAt >= 0 && sink->calls >= sink->failAt) {
    ++sink->calls;
    return -1;
  }
  ++sink->calls;
  const auto* p = static_cast<const std::uint8_t*>(data);
  sink->bytes.insert(sink->bytes.end(), p, p + length);
  return static_cast<std::int32_t>(length);
}

TestPdev::TestPdev() {
  pdev.stream = {&sink, &MemorySink::Write};
  xl_InvalidateStateCache(&pdev);
}

Bytes TestPdev::Take() {
  Bytes out;
  out.swap(sink.bytes);
  return out;
}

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
  char b[4];
  for (std::uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02X ", v);
    s += b;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

Bytes Repeat(std::uint8_t value, std::size_t count) { return Bytes(count, value); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::string XlValue::Text() const {
  std::string s;
  for (double v : values) s.push_back(static_cast<char>(static_cast<int>(v)));
  return s;
}

const XlAttr* XlOperator::Find(std::uint16_t id) const {
  for (const XlAttr& a : attrs)
    if (a.id == id) return &a;
  return nullptr;
}

double XlOperator::Num(std::uint16_t id, std::size_t i) const {
  const XlAttr* a = Find(id);
  if (a == nullptr || i >= a->value.values.size()) {
    ADD_FAILURE() << "attribute " << id << " value " << i << " missing at offset " << offset;
    return 0;
  }
  return a->value.values[i];
}

namespace {

// Element types in the order of the tag's low bits.
constexpr std::size_t kElementSize[] = {1, 2, 4, 2, 4, 4};

struct Reader {
  const Bytes& b;
  std::size_t at = 0;
  bool ok = true;

  bool Need(std::size_t n) {
    if (b.size() - at < n) {
      ADD_FAILURE() << "truncated at offset " << at;
      ok = false;
    }
    return ok;
  }
  std::uint32_t Le(std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= std::uint32_t{b[at + i]} << (8 * i);
    at += n;
    return v;
  }
  double Element(unsigned type) {
    std::uint32_t raw = static_cast<std::uint32_t>(Le(kElementSize[type]));
    switch (type) {
      case 3: return static_cast<std::int16_t>(raw);
      case 4: return static_cast<std::int32_t>(raw);
      case 5: return std::bit_cast<float>(raw);
      default: return raw;
    }
  }
  bool Value(XlValue& v) {
    std::uint8_t tag = b[at++];
    v.tag = tag;
    unsigned type = tag & 0x07;
    std::size_t count;
    if (tag >= xltag::kUByte && tag <= xltag::kReal32) {
      count = 1;
    } else if (tag >= xltag::kUByteArray && tag <= xltag::kReal32Array) {
      if (!Need(1)) return false;
      std::uint8_t lt = b[at++];
      if (lt != xltag::kUByte && lt != xltag::kUInt16) {
        ADD_FAILURE() << "bad array length tag at offset " << at - 1;
        return ok = false;
      }
      if (!Need(lt == xltag::kUByte ? 1 : 2)) return false;
      count = Le(lt == xltag::kUByte ? 1 : 2);
    } else if (tag >= xltag::kUByteXy && tag <= xltag::kReal32Xy) {
      count = 2;
    } else if (tag >= xltag::kUByteBox && tag <= xltag::kReal32Box) {
      count = 4;
    } else {
      ADD_FAILURE() << "unknown tag " << int(tag) << " at offset " << at - 1;
      return ok = false;
    }
    if (type > 5 || !Need(count * kElementSize[type])) return ok = false;
    for (std::size_t i = 0; i < count; ++i) v.values.push_back(Element(type));
    return true;
  }
};

}  // namespace

std::vector<XlOperator> Decode(const Bytes& bytes) {
  std::vector<XlOperator> ops;
  Reader r{bytes};
  XlOperator pending{};
  XlValue value;
  bool haveValue = false;
  while (r.ok && r.at < bytes.size()) {
    std::uint8_t t = bytes[r.at];
    if (t == xltag::kAttrUByte || t == xltag::kAttrUInt16) {
      ++r.at;
      std::size_t n = t == xltag::kAttrUByte ? 1 : 2;
      if (!r.Need(n)) break;
      if (!haveValue) {
        ADD_FAILURE() << "attribute without a value at offset " << r.at - 1;
        break;
      }
      pending.attrs.push_back({static_cast<std::uint16_t>(r.Le(n)), value});
      value = XlValue{};
      haveValue = false;
    } else if (t >= 0x41 && t <= 0xBF) {
      if (haveValue) {
        ADD_FAILURE() << "value without an attribute before offset " << r.at;
        break;
      }
      pending.offset = r.at;
      pending.op = t;
      ++r.at;
      if (r.at < bytes.size() &&
          (bytes[r.at] == xltag::kDataLength || bytes[r.at] == xltag::kDataLengthByte)) {
        std::size_t n = bytes[r.at++] == xltag::kDataLength ? 4 : 1;
        if (!r.Need(n)) break;
        std::uint32_t len = r.Le(n);
        if (!r.Need(len)) break;
        pending.data.assign(bytes.begin() + r.at, bytes.begin() + r.at + len);
        pending.hasData = true;
        r.at += len;
      }
      ops.push_back(pending);
      pending = XlOperator{};
    } else {
      if (haveValue) {
        ADD_FAILURE() << "two values in a row at offset " << r.at;
        break;
      }
      if (!r.Value(value)) break;
      haveValue = true;
    }
  }
  if (r.ok && (haveValue || !pending.attrs.empty()))
    ADD_FAILURE() << "attributes without an operator at the end";
  return ops;
}

std::vector<std::uint8_t> Ops(const std::vector<XlOperator>& ops) {
  std::vector<std::uint8_t> out;
  for (const XlOperator& o : ops) out.push_back(o.op);
  return out;
}

std::vector<XlPoint> RebuildPoints(const std::vector<XlOperator>& ops, XlPoint current,
                                   std::vector<std::uint8_t>* pathOps) {
  std::vector<XlPoint> points;
  std::int64_t ox = 0, oy = 0;
  double scale = 1.0;
  XlPoint cur = current;
  auto at = [&](std::int64_t base, double v) {
    return static_cast<std::int32_t>(base + std::llround(v * scale));
  };
  for (const XlOperator& o : ops) {
    switch (o.op) {
      case xlop::kSetPageDefaultCTM:
        ox = oy = 0;
        scale = 1.0;
        break;
      case xlop::kSetPageOrigin:
        ox += std::llround(o.Num(xlattr::kPageOrigin, 0) * scale);
        oy += std::llround(o.Num(xlattr::kPageOrigin, 1) * scale);
        break;
      case xlop::kSetPageScale:
        scale *= o.Num(xlattr::kPageScale, 0);
        if (std::fabs(scale - std::round(scale)) < 1e-6) scale = std::round(scale);
        break;
      case xlop::kSetCursor:
        cur = {at(ox, o.Num(xlattr::kPoint, 0)), at(oy, o.Num(xlattr::kPoint, 1))};
        break;
      case xlop::kLinePath:
      case xlop::kLineRelPath:
      case xlop::kBezierPath:
      case xlop::kBezierRelPath: {
        if (pathOps) pathOps->push_back(o.op);
        if (const XlAttr* end = o.Find(xlattr::kEndPoint)) {
          cur = {at(ox, end->value.values[0]), at(oy, end->value.values[1])};
          points.push_back(cur);
          break;
        }
        auto n = static_cast<std::size_t>(o.Num(xlattr::kNumberOfPoints));
        auto type = static_cast<unsigned>(o.Num(xlattr::kPointType));
        std::size_t size = type <= xlenum::kSByte ? 1 : 2;
        EXPECT_EQ(o.data.size(), n * 2 * size) << "data of the run at " << o.offset;
        if (o.data.size() != n * 2 * size) break;
        auto coord = [&](std::size_t i) -> std::int64_t {
          const std::uint8_t* p = o.data.data() + i * size;
          switch (type) {
            case xlenum::kUByte: return p[0];
            case xlenum::kSByte: return static_cast<std::int8_t>(p[0]);
            case xlenum::kUInt16: return p[0] | (p[1] << 8);
            default: return static_cast<std::int16_t>(p[0] | (p[1] << 8));
          }
        };
        bool relative = o.op == xlop::kLineRelPath || o.op == xlop::kBezierRelPath;
        bool bezier = o.op == xlop::kBezierPath || o.op == xlop::kBezierRelPath;
        XlPoint start = cur;
        for (std::size_t i = 0; i < n; ++i) {
          double vx = static_cast<double>(coord(2 * i)), vy = static_cast<double>(coord(2 * i + 1));
          XlPoint base = relative ? (bezier ? start : cur) : XlPoint{0, 0};
          XlPoint p = relative ? XlPoint{at(base.x, vx), at(base.y, vy)} : XlPoint{at(ox, vx), at(oy, vy)};
          points.push_back(p);
          if (!bezier || (i + 1) % 3 == 0) {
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
