// The table of controls: every choice of both sheets and their dialogs,
// read from the resource scripts, has a row that says how the job changes.
#include <cctype>

#include "print_fixture.h"

#include "devices_ids.h"

namespace tarnprinttest {
namespace {

// What one control of either sheet, changed alone, must do to the job:
// the decoded job then holds each header line and job-info text listed (and
// what the check says of its pages), and a job from an untouched sheet on
// the same printer holds none of them.
struct SheetChoice {
  const char* control;               // the page, the control and the choice, as the user sees them
  std::vector<std::string> device = {};  // steps on the device sheet, OK'd first (none: the printer as installed)
  std::vector<std::string> steps = {};   // steps on the document sheet
  std::vector<std::string> header = {};  // whole lines of the PJL header
  std::vector<std::string> info = {};    // texts of the job-info block
  bool (*pages)(const tarnpxl::Job&) = nullptr;  // what its pages show, when the header does not say it
  std::vector<std::string> printer = {};  // steps on the device sheet that are the change itself
  // What its pages show beside the untouched sheet's (the untouched job first).
  bool (*beside)(const tarnpxl::Job&, const tarnpxl::Job&) = nullptr;
  // A control that acts only within a layout (a booklet's gutter, a
  // poster's cut marks) is compared with the sheet set to that layout
  // alone: these document sheet steps make the job it is compared with
  // (none: the untouched sheet).
  std::vector<std::string> base = {};
  // The pages printed, for a control that needs more than two to show
  // (0: two, the second left blank). Those between the first and the last
  // are left blank: the checks read where the first and the last page lie.
  int printPages = 0;
  // An application's DEVMODE both sheets open with (tarn-print's --set
  // changes that make it; none: the sheet opens on its own settings).
  std::vector<std::string> application = {};
};

// Steps on the device sheet that install the finisher.
const std::vector<std::string> kFinisherFitted = {"tab 2", "select 1046 1", "select 3742 1"};
// The device sheet's steps that set the paper setting to the series of the
// entry given.
std::vector<std::string> PaperSeriesSteps(int entry) {
  return {"tab 2", "select 1046 3", "select 3742 " + std::to_string(entry)};
}

bool HasJobInfo(const tarnpxl::Job& job, const std::string& text) {
  return std::any_of(job.pjlTrailer.begin(), job.pjlTrailer.end(),
                     [&](const tarnpxl::PjlLine& l) { return l.text.find(text) != std::string::npos; });
}

// The owner the job names for the printer's accounting (what follows the
// owner attribute's kind, sheet and tray fields; empty without one).
std::string JobOwner(const tarnpxl::Job& job) {
  const std::string head = "@PJL SET JOBATTR=\"@JOWN=";
  for (const std::string& line : PjlLinesFrom(job.pjlHeader, head)) {
    std::string owner = line.substr(head.size());
    if (!owner.empty() && owner.back() == '"') owner.pop_back();
    for (int field = 0; field < 3 && owner.find(':') != std::string::npos; ++field)
      owner.erase(0, owner.find(':') + 1);
    return owner;
  }
  return {};
}

// The name the test runs under, as the computer's logon name.
std::string LogonName() {
  const passwd* user = getpwuid(geteuid());
  return user != nullptr ? user->pw_name : std::string();
}

// Whether two jobs print the same: their decoded listings agree line for
// line, leaving out the byte offsets, the time the job was made and the
// writer's timing comments. A row whose control is set back to the
// default after another choice uses it: nothing of the other choice may
// outlive it.
bool PrintsAsTheUntouchedSheet(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  const auto lines = [](const tarnpxl::Job& job) {
    std::vector<std::string> out;
    std::istringstream listing(tarnpxl::Listing(job));
    for (std::string line; std::getline(listing, line);) {
      const std::size_t text = line.find_first_not_of(' ', line.find(' '));
      line = text == std::string::npos ? std::string{} : line.substr(text);
      if (line.find("@PJL COMMENT TIME=") != std::string::npos || line.find("@PJL COMMENT DATE=") != std::string::npos ||
          line.rfind("Comment ", 0) == 0)
        continue;
      out.push_back(line);
    }
    return out;
  };
  return lines(before) == lines(after);
}

// The first page's scale (1 without a SetPageScale).
double PageScale(const tarnpxl::Job& job) {
  for (const tarnpxl::Operator* op : All(job, "SetPageScale"))
    if (const tarnpxl::Attribute* a = op->Find("PageScale")) return a->value.items.at(0);
  return 1;
}

// Whether the first page is scaled by `factor` (the job's scale is a 32-bit
// real, so to a thousandth).
bool ScaledBy(const tarnpxl::Job& job, double factor) { return std::abs(PageScale(job) - factor) < 1e-3; }

// The colour of the job's first solid brush (empty without one).
std::vector<double> FirstBrushColour(const tarnpxl::Job& job) {
  for (const tarnpxl::Operator* op : All(job, "SetBrushSource"))
    if (const tarnpxl::Attribute* a = op->Find("RGBColor")) return a->value.items;
  return {};
}

// The colour each text of the first page is drawn in, in order.
std::vector<std::vector<double>> TextColours(const tarnpxl::Job& job) {
  std::vector<std::vector<double>> out;
  std::vector<double> brush;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "EndPage") break;
    if (op.name == "SetBrushSource") {
      const tarnpxl::Attribute* a = op.Find("RGBColor");
      brush = a ? a->value.items : std::vector<double>{};
    } else if (op.name == "Text") {
      out.push_back(brush);
    }
  }
  return out;
}

// The solid colour the first page's last text is drawn in (empty when none
// is set before it).
std::vector<double> LastTextColour(const tarnpxl::Job& job) {
  const std::vector<std::vector<double>> colours = TextColours(job);
  return colours.empty() ? std::vector<double>{} : colours.back();
}

// Whether every page begins on the paper named (the printer's name of it).
bool EveryPageOn(const tarnpxl::Job& job, const std::string& paper) {
  const auto pages = All(job, "BeginPage");
  return !pages.empty() && std::all_of(pages.begin(), pages.end(), [&](const tarnpxl::Operator* page) {
    const tarnpxl::Attribute* a = page->Find("MediaSize");
    return a != nullptr && tarnpxl::EnumName(a->id, a->value.Int()) == paper;
  });
}

// A page's origin on its sheet (the first page's unless told), in the
// job's units.
tarnpxl::Point PageOrigin(const tarnpxl::Job& job, std::size_t page = 0) {
  for (const tarnpxl::Operator* op : All(job, "SetPageOrigin"))
    if (const tarnpxl::Attribute* a = op->Find("PageOrigin"); a != nullptr && page-- == 0)
      return {static_cast<std::int32_t>(a->value.Int(0)), static_cast<std::int32_t>(a->value.Int(1))};
  return {};
}

// A length in millimetres in the job's units (those of its session), to the
// nearest unit.
std::int32_t JobUnits(const tarnpxl::Job& job, double mm) {
  for (const tarnpxl::Operator* op : All(job, "BeginSession"))
    if (const tarnpxl::Attribute* a = op->Find("UnitsPerMeasure"))
      return static_cast<std::int32_t>(std::lround(mm / 25.4 * a->value.items.at(0)));
  return 0;
}

// Whether two lengths in the job's units agree to the unit or two that
// turning tenths of a millimetre into the job's units may lose.
bool NearlyEqual(double a, double b) { return std::abs(a - b) <= 2; }

// The sheet's width in the job's units, from the size the job's
// information gives its first page (in millimetres).
std::int32_t SheetWidth(const tarnpxl::Job& job) {
  for (const std::string& line : PjlLinesFrom(job.pjlTrailer, "@PJL COMMENT QVJOBINFO PAGEINFO=")) {
    const std::size_t size = line.find("SIZE[");
    if (size == std::string::npos) continue;
    const std::size_t from = line.find_first_of("0123456789", size);
    return JobUnits(job, std::stod(line.substr(from)));
  }
  return 0;
}

// Where the first page's footer ("Page N of M", its last text of 11
// glyphs, set flush with the right and bottom edges of what the page may
// print on) starts on its sheet, in the job's units ({0, 0} without one).
std::pair<double, double> FooterOnSheet(const tarnpxl::Job& job) {
  double x = 0, y = 0;
  std::pair<double, double> footer;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "EndPage") break;
    if (op.name == "SetCursor") {
      if (const tarnpxl::Attribute* a = op.Find("Point")) x = a->value.Int(0), y = a->value.Int(1);
    } else if (const tarnpxl::Attribute* data = op.Find("TextData");
               op.name == "Text" && data != nullptr && data->value.items.size() == 11) {
      footer = {PageOrigin(job).x + PageScale(job) * x, PageOrigin(job).y + PageScale(job) * y};
    }
  }
  return footer;
}

// Whether every page is on the user-defined size given in millimetres.
bool EveryPageOnUserSize(const tarnpxl::Job& job, double width, double length) {
  const auto pages = All(job, "BeginPage");
  return !pages.empty() && std::all_of(pages.begin(), pages.end(), [&](const tarnpxl::Operator* page) {
    const tarnpxl::Attribute* size = page->Find("CustomMediaSize");
    const tarnpxl::Attribute* units = page->Find("CustomMediaSizeUnits");
    return size != nullptr && units != nullptr && size->value.items == std::vector<double>{width, length} &&
           tarnpxl::EnumName(units->id, units->value.Int()) == "Millimeter";
  });
}

// Whether a blank banner sheet from the bypass tray comes first, without
// the blank back a two-sided job gives a banner on paper that takes both
// sides: the bypass tray holds thick paper, printed on one side only.
bool ABannerWithoutABackFromTheBypassTray(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  const auto pages = All(after, "BeginPage");
  const auto source = [&](std::size_t page) {
    const tarnpxl::Attribute* a = pages[page]->Find("MediaSource");
    return a == nullptr ? std::string{} : std::string(tarnpxl::EnumName(a->id, a->value.Int()));
  };
  return pages.size() == All(before, "BeginPage").size() + 1 && source(0) == "MultiPurposeTray" &&
         source(1) != "MultiPurposeTray";
}

// Whether the first page's footer moved in from the right (across) or up
// from the bottom (not across) by a margin of the user's own of `mm`
// millimetres less the untouched sheet's printer margin on that side (the
// printer's margins are alike on every side, so the untouched page's
// origin gives them).
bool FooterMovedInBy(const tarnpxl::Job& before, const tarnpxl::Job& after, bool across, double mm) {
  const auto [x0, y0] = FooterOnSheet(before);
  const auto [x1, y1] = FooterOnSheet(after);
  const tarnpxl::Point printer = PageOrigin(before);
  return x0 > 0 && y0 > 0 &&
         (across ? NearlyEqual(x1, x0 - (JobUnits(after, mm) - printer.x))
                 : NearlyEqual(y1, y0 - (JobUnits(after, mm) - printer.y)));
}

// Whether the job's first page lies nearer the sheet's origin than its
// second: two pages share a turned sheet, and the default order puts the
// first page in the half farther from the origin (the reader's left).
bool FirstPageInTheSecondHalf(const tarnpxl::Job& job) {
  std::vector<std::int64_t> along;
  for (const tarnpxl::Operator* op : All(job, "SetPageOrigin"))
    if (const tarnpxl::Attribute* a = op->Find("PageOrigin")) along.push_back(a->value.Int(1));
  return PageAngle(job) == 90 && along.size() >= 2 && along[0] < along[1];
}

// Whether every sheet ends with a frame: four single lines, each drawn as a
// path of its own and starting where the one before ended, the last ending
// where the first began.
bool EverySheetFramed(const tarnpxl::Job& job) {
  std::size_t sheets = 0, framed = 0;
  std::vector<std::pair<tarnpxl::Point, tarnpxl::Point>> lines;  // of the sheet, in order
  tarnpxl::Point cursor;
  const auto point = [](const tarnpxl::Operator& op, const char* name) {
    const tarnpxl::Attribute* a = op.Find(name);
    return a ? tarnpxl::Point{static_cast<std::int32_t>(a->value.Int(0)), static_cast<std::int32_t>(a->value.Int(1))}
             : tarnpxl::Point{};
  };
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "BeginPage") {
      ++sheets;
      lines.clear();
    } else if (op.name == "SetCursor") {
      cursor = point(op, "Point");
    } else if (op.name == "LinePath" && op.Find("EndPoint") != nullptr) {
      lines.push_back({cursor, point(op, "EndPoint")});
    } else if (op.name == "EndPage" && lines.size() >= 4) {
      const auto last = lines.end() - 4;
      bool closed = last[3].second == last[0].first;
      for (int i = 0; i < 3; ++i) closed = closed && last[i].second == last[i + 1].first;
      if (closed) ++framed;
    }
  }
  return sheets > 0 && framed == sheets;
}

// A text stamp as the job draws it on the first page: each copy of its
// text (a see-through stamp draws each twice, its mesh and then its colour),
// where it lies, in what font and colour, and the frames around it.
struct DrawnStamp {
  struct Copy {
    std::vector<std::int64_t> glyphs;  // the font's codes of its characters
    double x = 0, y = 0;               // the start of its baseline on the page, in the job's units
    double alongX = 0, alongY = 0;     // its baseline's run to the last character's start
    std::string font;                  // the font's name ("Face Style:OL:B:I")
    double size = 0;                   // in the job's units
    std::int64_t angle = 0;            // degrees, anticlockwise
    std::vector<double> colour;        // red, green, blue
    bool pattern = false;              // drawn through a pattern (the see-through mesh)
  };
  struct Frame {
    tarnpxl::Point start;
    tarnpxl::PointRun run;
  };
  std::vector<Copy> copies;
  std::vector<Frame> frames;  // closed paths, as drawn (each pass)
  // The copies drawn in colour: the last pass of each.
  std::vector<const Copy*> Coloured() const {
    std::vector<const Copy*> out;
    for (const Copy& c : copies)
      if (!(c.pattern && c.colour == std::vector<double>{0, 0, 0})) out.push_back(&c);
    return out;
  }
};

// The stamp on the first page: what the job draws there beyond what the
// untouched sheet's job draws (the stamp goes over the page's own drawing,
// last: from where the two first pages part to the page's end), read with
// the page origin, cursor, font and brush in force.
DrawnStamp StampOnFirstPage(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  DrawnStamp stamp;
  const auto isEnd = [](const tarnpxl::Operator& op) { return op.name == "EndPage"; };
  const std::size_t to = static_cast<std::size_t>(
      std::find_if(after.operators.begin(), after.operators.end(), isEnd) - after.operators.begin());
  std::size_t from = 0;
  while (from < to && from < before.operators.size() && !isEnd(before.operators[from]) &&
         before.operators[from].name == after.operators[from].name)
    ++from;
  const auto point = [](const tarnpxl::Operator& op, const char* name) {
    const tarnpxl::Attribute* a = op.Find(name);
    return a ? tarnpxl::Point{static_cast<std::int32_t>(a->value.Int(0)), static_cast<std::int32_t>(a->value.Int(1))}
             : tarnpxl::Point{};
  };
  tarnpxl::Point origin, cursor;
  std::string font;
  double size = 0;
  std::int64_t angle = 0;
  std::vector<double> colour, palette;
  bool pattern = false;
  std::optional<DrawnStamp::Frame> path;
  for (std::size_t i = 0; i < to; ++i) {
    const tarnpxl::Operator& op = after.operators[i];
    if (op.name == "SetPageOrigin") origin = point(op, "PageOrigin");
    if (op.name == "SetCursor") cursor = point(op, "Point");
    if (op.name == "SetCharAngle")
      if (const tarnpxl::Attribute* a = op.Find("CharAngle")) angle = a->value.Int();
    if (op.name == "SetFont") {
      if (const tarnpxl::Attribute* a = op.Find("FontName")) font = a->value.Text();
      if (const tarnpxl::Attribute* a = op.Find("CharSize")) size = a->value.items.at(0);
    }
    if (op.name == "SetColorSpace")
      if (const tarnpxl::Attribute* a = op.Find("PaletteData")) palette = a->value.items;
    if (op.name == "SetBrushSource") {
      pattern = op.Find("PatternSelectID") != nullptr;
      if (const tarnpxl::Attribute* a = op.Find("RGBColor")) colour = a->value.items;
      if (pattern && palette.size() >= 3) colour.assign(palette.begin(), palette.begin() + 3);
    }
    if (i < from) continue;
    if (op.name == "Text") {
      DrawnStamp::Copy copy{{}, static_cast<double>(origin.x + cursor.x), static_cast<double>(origin.y + cursor.y),
                            0, 0, font, size, angle, colour, pattern};
      if (const tarnpxl::Attribute* a = op.Find("TextData"))
        for (const double g : a->value.items) copy.glyphs.push_back(static_cast<std::int64_t>(g));
      const tarnpxl::Attribute* dx = op.Find("XSpacingData");
      const tarnpxl::Attribute* dy = op.Find("YSpacingData");
      for (std::size_t k = 0; dx && k < dx->value.items.size(); ++k) copy.alongX += dx->value.items[k];
      for (std::size_t k = 0; dy && k < dy->value.items.size(); ++k) copy.alongY += dy->value.items[k];
      stamp.copies.push_back(copy);
    } else if (op.name == "NewPath") {
      path.reset();
    } else if ((op.name == "LineRelPath" || op.name == "BezierRelPath") && op.pointRun) {
      path = DrawnStamp::Frame{{origin.x + cursor.x, origin.y + cursor.y}, *op.pointRun};
    } else if (op.name == "CloseSubPath" && path) {
      stamp.frames.push_back(*path);
      path.reset();
    }
  }
  return stamp;
}

// Whether the glyph codes spell `text` as a font writes it: one code a
// character, the same code where the same character repeats.
bool Spells(const std::vector<std::int64_t>& glyphs, const std::string& text) {
  if (glyphs.size() != text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    for (std::size_t k = 0; k < text.size(); ++k)
      if ((glyphs[i] == glyphs[k]) != (text[i] == text[k])) return false;
  return true;
}

// The page's size in millimetres as the job information names it.
std::pair<double, double> PageSizeMm(const tarnpxl::Job& job) {
  for (const tarnpxl::PjlLine& l : job.pjlTrailer)
    if (const std::size_t at = l.text.find("SIZE["); at != std::string::npos) {
      double w = 0, h = 0;
      if (std::sscanf(l.text.c_str() + at, "SIZE[%lfX%lf]", &w, &h) == 2) return {w, h};
    }
  return {0, 0};
}

// The third of the page (0, 1, 2 across, and down) that holds the middle
// of the copy's baseline.
std::pair<int, int> ThirdOfThePage(const tarnpxl::Job& job, const DrawnStamp::Copy& copy) {
  const auto [w, h] = PageSizeMm(job);
  const double width = JobUnits(job, w), height = JobUnits(job, h);
  const auto third = [](double at, double whole) { return static_cast<int>(std::floor(3 * at / whole)); };
  return {third(copy.x + copy.alongX / 2, width), third(copy.y + copy.alongY / 2, height)};
}

// The stamp colour of a colour choice (1 red ... 7 black), as a job writes it.
std::vector<double> StampColourOfChoice(int choice) {
  for (const tarnui::ColourCode& c : tarnui::kColourCodeTable)
    if (c.code == choice)
      return {static_cast<double>(c.rgb & 0xFF), static_cast<double>((c.rgb >> 8) & 0xFF),
              static_cast<double>((c.rgb >> 16) & 0xFF)};
  return {};
}

// The size of a new text stamp (points), its angle (degrees) and its text:
// the editor starts from the default stamp.
constexpr double kNewStampPoints = 96;

constexpr std::int64_t kNewStampAngle = 45;

const std::string kNewStampText = "STAMP";

// One copy of the stamp, in colour, as a new text stamp prints when the
// control changed left it as the editor made it: its text at its size and
// angle, bold and upright, in red and light (see-through), in the middle of
// the page, without a frame.
bool PrintsAsTheNewStamp(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  const DrawnStamp stamp = StampOnFirstPage(before, after);
  const auto coloured = stamp.Coloured();
  if (coloured.size() != 1 || stamp.copies.size() != 2 || !stamp.frames.empty()) return false;
  const DrawnStamp::Copy& c = *coloured[0];
  return Spells(c.glyphs, kNewStampText) && std::abs(c.size - JobUnits(after, kNewStampPoints * 25.4 / 72)) <= 1 &&
         c.angle == kNewStampAngle && c.font.ends_with(":B") && c.pattern && c.colour == StampColourOfChoice(1) &&
         ThirdOfThePage(after, c) == std::pair{1, 1};
}

// The stamp's one coloured copy, checked by `what` (false without one).
bool OneStampCopy(const tarnpxl::Job& before, const tarnpxl::Job& after,
                  const std::function<bool(const DrawnStamp::Copy&)>& what) {
  const DrawnStamp stamp = StampOnFirstPage(before, after);
  const auto coloured = stamp.Coloured();
  return coloured.size() == 1 && what(*coloured[0]);
}

// One copy of the stamp in the part of the page that a position names.
template <int kAcross, int kDown>
bool StampIn(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  return OneStampCopy(before, after, [&](const DrawnStamp::Copy& c) {
    return ThirdOfThePage(after, c) == std::pair{kAcross, kDown};
  });
}

// The stamp's one frame (each pass draws it): a closed path, its start
// and the points of its run made absolute.
std::vector<tarnpxl::Point> StampFrame(const DrawnStamp& stamp, bool curves) {
  if (stamp.frames.empty() || stamp.Coloured().size() != 1) return {};
  const DrawnStamp::Frame& f = stamp.frames.back();
  if (f.run.bezier != curves) return {};
  std::vector<tarnpxl::Point> points = {f.start};
  for (const tarnpxl::Point& p : tarnpxl::AbsolutePoints(f.run, f.start)) points.push_back(p);
  return points;
}

// Whether the middle of the copy's baseline lies inside the box of the points.
bool InsideTheBoxOf(const DrawnStamp::Copy& c, const std::vector<tarnpxl::Point>& points) {
  const auto [xs, xe] = std::minmax_element(points.begin(), points.end(),
                                            [](const tarnpxl::Point& a, const tarnpxl::Point& b) { return a.x < b.x; });
  const auto [ys, ye] = std::minmax_element(points.begin(), points.end(),
                                            [](const tarnpxl::Point& a, const tarnpxl::Point& b) { return a.y < b.y; });
  const double x = c.x + c.alongX / 2, y = c.y + c.alongY / 2;
  return x > xs->x && x < xe->x && y > ys->y && y < ye->y;
}

// The lines drawn dashed on each sheet of the job, one count a sheet: a
// dash style holds until a solid line is set.
std::vector<std::size_t> DashedLinesPerSheet(const tarnpxl::Job& job) {
  std::vector<std::size_t> sheets;
  bool dashed = false;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "BeginPage") sheets.push_back(0);
    else if (op.name == "SetLineDash") dashed = op.Find("LineDashStyle") != nullptr;
    else if (op.name == "LinePath" && op.Find("EndPoint") != nullptr && dashed && !sheets.empty()) ++sheets.back();
  }
  return sheets;
}

// Whether every tile of a poster gets its cut marks: twelve dashed lines
// more on each sheet (two at each corner, one at the middle of each edge).
bool CutMarksOnEveryTile(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  const std::vector<std::size_t> was = DashedLinesPerSheet(before), is = DashedLinesPerSheet(after);
  bool marked = !was.empty() && was.size() == is.size();
  for (std::size_t i = 0; marked && i < is.size(); ++i) marked = is[i] == was[i] + 12;
  return marked;
}

// The sheet side (from 0) that carries the document's last page, read
// from the pages' footers "Page N of M": the space after "Page" comes
// again around "of", and on the last page N's glyphs are M's. -1 when no
// footer names the last page.
int SideOfTheLastPage(const tarnpxl::Job& job) {
  int side = -1;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "BeginPage") ++side;
    const tarnpxl::Attribute* data = op.Find("TextData");
    if (op.name != "Text" || data == nullptr || side < 0 || data->value.items.size() > 15) continue;
    const std::vector<double>& g = data->value.items;
    for (std::size_t of = 6; of + 4 < g.size(); ++of)
      if (g[of] == g[4] && g[of + 3] == g[4] && std::equal(g.begin() + 5, g.begin() + of, g.begin() + of + 4, g.end()))
        return side;
  }
  return -1;
}

// Whether a booklet is cut into subsets, each folded on its own: one
// booklet carries the last page on its first side, beside the first page;
// cut into subsets, the first side is the first subset's and the last page
// comes later, on as many sheets.
bool SplitIntoSubsets(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  return SideOfTheLastPage(before) == 0 && SideOfTheLastPage(after) > 0 &&
         All(before, "BeginPage").size() == All(after, "BeginPage").size();
}

// The turn of the first page within its sheet: the rotation its page
// transformation ends with (0 without one).
std::int64_t PageTurn(const tarnpxl::Job& job) {
  bool scaled = false;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "SetPageScale") scaled = true;
    else if (op.name == "SetPageRotation" && scaled)
      if (const tarnpxl::Attribute* a = op.Find("PageAngle")) return a->value.Int();
  }
  return 0;
}

// Whether the pages are turned upside down on their sheets.
bool TurnedUpsideDown(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  return PageTurn(after) == (PageTurn(before) + 180) % 360;
}

// Whether a booklet's gutter moves the two pages of a sheet side apart by
// twice its width (one on each side of the fold, to a unit either way),
// their size kept.
bool PagesApartBy(const tarnpxl::Job& before, const tarnpxl::Job& after, double mm) {
  const std::int64_t wider = FirstSpreadWidth(after) - FirstSpreadWidth(before);
  return std::abs(wider - 2 * JobUnits(after, mm)) <= 2 && PageScale(after) == PageScale(before);
}

// The picture the picture stamp rows give the stamp editor: a small 24-bit
// picture that says its own resolution (72 pixels per inch).
const fs::path& StampPicture() {
  static const fs::path path = fs::path(TARN_SOURCE_DIR) / "testdata" / "images" / "stamp-48x24.bmp";
  return path;
}

// The stamp picture's header, as the file holds it.
const BITMAPINFOHEADER& StampPictureHeader() {
  static const BITMAPINFOHEADER header = [] {
    BITMAPINFOHEADER h{};
    const std::vector<std::uint8_t> bytes = ReadBytes(StampPicture());
    if (bytes.size() >= tarnui::kBitmapFileHeaderSize + sizeof h)
      std::memcpy(&h, bytes.data() + tarnui::kBitmapFileHeaderSize, sizeof h);
    return h;
  }();
  return header;
}

// The steps that make a new picture stamp of the stamp picture in the
// stamp editor (a picture stamp needs its file), with `change` played
// before the editor's OK.
std::vector<std::string> NewPictureStamp(const std::vector<std::string>& change) {
  std::vector<std::string> steps = {"tab 4", "click 1357", "type 1474 " + StampPicture().string()};
  steps.insert(steps.end(), change.begin(), change.end());
  steps.push_back("click 1486");
  return steps;
}

// Something drawn on the first sheet: its box in the job's units from the
// sheet's top-left corner, and the raster operation it was drawn with.
struct Drawn {
  double x = 0, y = 0, width = 0, height = 0;
  std::int64_t rop = 0;
};

// Where the first page's drawing stands: the page origin (which a repeated
// stamp and each annotation move) plus the cursor.
struct PenPlace {
  double originX = 0, originY = 0, cursorX = 0, cursorY = 0;
  // Follows the operator; true when it moved the origin or the cursor.
  bool Follow(const tarnpxl::Operator& op) {
    if (const tarnpxl::Attribute* a = op.Find("PageOrigin"); a && op.name == "SetPageOrigin") {
      originX = static_cast<double>(a->value.Int(0));
      originY = static_cast<double>(a->value.Int(1));
      return true;
    }
    if (const tarnpxl::Attribute* p = op.Find("Point"); p && op.name == "SetCursor") {
      cursorX = static_cast<double>(p->value.Int(0));
      cursorY = static_cast<double>(p->value.Int(1));
      return true;
    }
    return false;
  }
  double X() const { return originX + cursorX; }
  double Y() const { return originY + cursorY; }
};

// Every copy of the stamp picture on the first page (an image of the
// picture's pixels) and where it lies on the sheet.
std::vector<Drawn> StampCopies(const tarnpxl::Job& job) {
  const BITMAPINFOHEADER& picture = StampPictureHeader();
  std::vector<Drawn> copies;
  PenPlace pen;
  std::int64_t rop = 0;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "EndPage") break;
    if (pen.Follow(op)) continue;
    if (const tarnpxl::Attribute* r = op.Find("ROP3"); r && op.name == "SetROP") {
      rop = r->value.Int();
    } else if (op.name == "BeginImage") {
      const tarnpxl::Attribute* w = op.Find("SourceWidth");
      const tarnpxl::Attribute* h = op.Find("SourceHeight");
      const tarnpxl::Attribute* size = op.Find("DestinationSize");
      if (w && h && size && w->value.Int() == picture.biWidth && h->value.Int() == std::abs(picture.biHeight))
        copies.push_back({pen.X(), pen.Y(), static_cast<double>(size->value.Int(0)),
                          static_cast<double>(size->value.Int(1)), rop});
    }
  }
  return copies;
}

// The first page's last text (the annotations are drawn last): where it
// lies on the sheet (its height the font's size above the base line), the
// font, the size and the character codes.
struct DrawnText {
  Drawn box;
  std::string font;
  double size = 0;
  std::vector<std::int64_t> codes;
};

std::optional<DrawnText> LastText(const tarnpxl::Job& job) {
  std::optional<DrawnText> last;
  std::string font;
  double size = 0;
  PenPlace pen;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "EndPage") break;
    if (pen.Follow(op)) continue;
    if (op.name == "SetFont" && op.Find("FontName") && op.Find("CharSize")) {
      font = op.Find("FontName")->value.Text();
      size = op.Find("CharSize")->value.items.at(0);
    } else if (op.name == "Text" && op.Find("TextData")) {
      DrawnText t;
      t.font = font;
      t.size = size;
      for (const double c : op.Find("TextData")->value.items) t.codes.push_back(static_cast<std::int64_t>(c));
      double width = 0;
      if (const tarnpxl::Attribute* spacing = op.Find("XSpacingData"))
        for (const double step : spacing->value.items) width += step;
      t.box = {pen.X(), pen.Y() - size, width, size};
      last = t;
    }
  }
  return last;
}

// The first page's sheet, in the job's units (the papers these rows print on).
std::optional<std::pair<double, double>> SheetSize(const tarnpxl::Job& job) {
  static const std::map<std::string, std::pair<double, double>, std::less<>> kMillimetres = {
      {"Letter", {215.9, 279.4}}, {"A4", {210, 297}}};
  const auto pages = All(job, "BeginPage");
  const tarnpxl::Attribute* a = pages.empty() ? nullptr : pages[0]->Find("MediaSize");
  if (a == nullptr) return std::nullopt;
  const auto paper = kMillimetres.find(tarnpxl::EnumName(a->id, a->value.Int()));
  if (paper == kMillimetres.end()) return std::nullopt;
  return std::make_pair(static_cast<double>(JobUnits(job, paper->second.first)),
                        static_cast<double>(JobUnits(job, paper->second.second)));
}

// Whether the middle of a box drawn on the job's first sheet lies in the
// sheet's given third across (0 left, 1 middle, 2 right) and down (0 top,
// 1 middle, 2 bottom).
bool InThirds(const tarnpxl::Job& job, const Drawn& box, int across, int down) {
  const auto sheet = SheetSize(job);
  if (!sheet) return false;
  const auto third = [](double middle, double extent) { return static_cast<int>(std::floor(middle * 3 / extent)); };
  return third(box.x + box.width / 2, sheet->first) == across && third(box.y + box.height / 2, sheet->second) == down;
}

// One copy of the stamp picture, in the given thirds of the sheet.
template <int Across, int Down>
bool OnePictureStampAt(const tarnpxl::Job& job) {
  const std::vector<Drawn> copies = StampCopies(job);
  return copies.size() == 1 && InThirds(job, copies[0], Across, Down);
}

// One copy of the stamp picture at the printed size a scale (per mille)
// gives it: its pixels at the picture's own resolution, times the scale,
// in whole dots of the job.
template <int PerMille>
bool OnePictureStampScaled(const tarnpxl::Job& job) {
  const BITMAPINFOHEADER& picture = StampPictureHeader();
  const auto printed = [&](LONG pixels, LONG perMetre) {
    return perMetre > 0 ? std::floor(std::abs(static_cast<double>(pixels)) / perMetre * PerMille *
                                     JobUnits(job, 25.4) / 25.4)
                        : -1;
  };
  const std::vector<Drawn> copies = StampCopies(job);
  return copies.size() == 1 && copies[0].width == printed(picture.biWidth, picture.biXPelsPerMeter) &&
         copies[0].height == printed(picture.biHeight, picture.biYPelsPerMeter);
}

// One copy of the stamp picture, drawn over the page as it is (not only
// darkening what lies under it).
bool OnePictureStampCovering(const tarnpxl::Job& job) {
  const std::vector<Drawn> copies = StampCopies(job);
  return copies.size() == 1 && copies[0].rop == ((SRCCOPY >> 16) & 0xFF);
}

// Copies of the stamp picture side by side over the whole sheet: a grid of
// columns and rows, every copy at its own place, from the sheet's top-left
// tenth to its bottom-right one.
bool PictureStampTiled(const tarnpxl::Job& job) {
  const std::vector<Drawn> copies = StampCopies(job);
  const auto sheet = SheetSize(job);
  if (copies.size() < 2 || !sheet) return false;
  std::set<double> columns, rows;
  std::set<std::pair<double, double>> places;
  double left = sheet->first, top = sheet->second, right = 0, bottom = 0;
  for (const Drawn& c : copies) {
    columns.insert(c.x);
    rows.insert(c.y);
    places.insert({c.x, c.y});
    left = std::min(left, c.x);
    top = std::min(top, c.y);
    right = std::max(right, c.x + c.width);
    bottom = std::max(bottom, c.y + c.height);
  }
  return places.size() == copies.size() && copies.size() == columns.size() * rows.size() &&
         left < sheet->first / 10 && top < sheet->second / 10 && right > sheet->first * 9 / 10 &&
         bottom > sheet->second * 9 / 10;
}

// The annotation a job has beside the untouched sheet's: its one text more,
// drawn last on the first page (after the page's own footer).
std::optional<DrawnText> Annotation(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  if (All(after, "Text").size() != All(before, "Text").size() + 1) return std::nullopt;
  return LastText(after);
}

// The annotation in the given thirds of the sheet.
template <int Across, int Down>
bool AnnotationAt(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  const std::optional<DrawnText> text = Annotation(before, after);
  return text && InThirds(after, text->box, Across, Down);
}

// The style a downloaded font's name ends with ("B" bold, "I" italic, empty
// for none): "face:OL:style".
std::string FontStyle(const std::string& font) {
  const std::size_t outline = font.find(":OL:");
  return outline == std::string::npos ? std::string{} : font.substr(outline + 4);
}

// The annotation in a font of the style given.
template <char Style>
bool AnnotationStyled(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  const std::optional<DrawnText> text = Annotation(before, after);
  return text && FontStyle(text->font) == std::string(1, Style);
}

// The colour of the first page's first pen (empty without one): the rule
// under the heading, a graphic drawn in the heading text's colour.
std::vector<double> FirstPenColour(const tarnpxl::Job& job) {
  for (const tarnpxl::Operator* op : All(job, "SetPenSource"))
    if (const tarnpxl::Attribute* a = op->Find("RGBColor")) return a->value.items;
  return {};
}

// Whether every channel of `is` is above that of `was` (both colours).
bool Brighter(const std::vector<double>& was, const std::vector<double>& is) {
  bool brighter = was.size() == 3 && is.size() == 3;
  for (std::size_t i = 0; brighter && i < 3; ++i) brighter = is[i] > was[i];
  return brighter;
}

// A mid grey the document draws text in, as the untouched sheet's job sends
// it, and the same text's colour in the changed job (empty when none).
std::pair<std::vector<double>, std::vector<double>> GreyText(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  const auto was = TextColours(before), is = TextColours(after);
  for (std::size_t i = 0; i < was.size() && i < is.size(); ++i) {
    const std::vector<double>& c = was[i];
    if (c.size() == 3 && c[0] == c[1] && c[1] == c[2] && c[0] > 0 && c[0] < 255) return {c, is[i]};
  }
  return {};
}

// The image data of the job, joined in order.
std::vector<std::uint8_t> ImageData(const tarnpxl::Job& job) {
  std::vector<std::uint8_t> out;
  for (const tarnpxl::Operator* op : All(job, "ReadImage")) out.insert(out.end(), op->data.begin(), op->data.end());
  return out;
}

// An ICC profile a user would pick for the documents' colours (an RGB
// monitor profile of curves and a matrix). The setting holds a path of
// fewer than 128 characters, so the profile is picked from a copy in the
// temporary folder, however deep the source folder lies; the copy goes
// when the program ends.
std::string SourceProfile() {
  static const std::string path = [] {
    static const fs::path copy = fs::temp_directory_path() / ("tarn-print-tests-" + std::to_string(getpid()) + ".icc");
    fs::copy_file(fs::path(TARN_SOURCE_DIR) / "testdata" / "icc" / "matrix_gamma.icc", copy,
                  fs::copy_options::overwrite_existing);
    std::atexit([] {
      std::error_code ignored;
      fs::remove(copy, ignored);
    });
    return copy.string();
  }();
  return path;
}

// Whether text and graphics go through a colour profile while the photo
// goes as it was (`images`: the photo goes through one too).
bool ProfiledColours(const tarnpxl::Job& before, const tarnpxl::Job& after, bool images) {
  const bool photoSent = !ImageData(before).empty();
  return photoSent && FirstBrushColour(after) != FirstBrushColour(before) &&
         FirstPenColour(after) != FirstPenColour(before) && (ImageData(after) != ImageData(before)) == images;
}

// The names of the fonts the job's text is set in that it does not
// download: the printer's own.
std::set<std::string> ResidentFontsSet(const tarnpxl::Job& job) {
  std::set<std::string> downloaded, resident;
  for (const tarnpxl::StreamFont& font : tarnpxl::CollectFonts(job.operators)) downloaded.insert(font.name);
  for (const tarnpxl::Operator* op : All(job, "SetFont"))
    if (const tarnpxl::Attribute* a = op->Find("FontName")) {
      if (downloaded.count(a->value.Text()) == 0) resident.insert(a->value.Text());
    }
  return resident;
}

// The size (em height, in the job's units) the first SetFont that names a
// printer's font the untouched sheet's job does not use sets its text in;
// 0 without one.
double NewResidentFontSize(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  const std::set<std::string> was = ResidentFontsSet(before), is = ResidentFontsSet(after);
  for (const tarnpxl::Operator* op : All(after, "SetFont")) {
    const tarnpxl::Attribute* name = op->Find("FontName");
    const tarnpxl::Attribute* size = op->Find("CharSize");
    if (name != nullptr && size != nullptr && is.count(name->value.Text()) == 1 && was.count(name->value.Text()) == 0)
      return size->value.items.at(0);
  }
  return 0;
}

// Every font the job downloads, by the technology its header names.
std::vector<int> DownloadedFontTechnologies(const tarnpxl::Job& job) {
  std::vector<int> out;
  for (const tarnpxl::StreamFont& font : tarnpxl::CollectFonts(job.operators))
    out.push_back(tarnpxl::DecodeFontHeader(font.header).technology);
  return out;
}

// Every control of both sheets that stores a setting the job reads, changed
// alone from an untouched sheet (or from a sheet set to the only layout it
// acts in), printed (two pages, the second left blank, unless the row asks
// for more) and decoded: the job differs from the untouched sheet's job as
// the control's name says. The paper sources, booklets and the rules between
// finishing choices have tables of their own; a row for another control
// goes into the list below.
// The rows of the test below: every control of either sheet that stores a
// setting the job reads, with what it must change.
// Beside the untouched job's: brighter colours; colours further from grey;
// a dark colour darker.
bool BrighterColours(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  return Brighter(FirstBrushColour(before), FirstBrushColour(after));
}

bool MoreSaturatedColours(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  const auto spread = [](const std::vector<double>& c) {
    return c.size() == 3 ? *std::max_element(c.begin(), c.end()) - *std::min_element(c.begin(), c.end()) : -1.0;
  };
  return spread(FirstBrushColour(after)) > spread(FirstBrushColour(before)) && spread(FirstBrushColour(before)) > 0;
}

bool MoreContrast(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  const std::vector<double> was = FirstBrushColour(before), is = FirstBrushColour(after);
  bool darker = was.size() == 3 && is.size() == 3 && *std::max_element(was.begin(), was.end()) < 128;
  for (std::size_t i = 0; darker && i < 3; ++i) darker = is[i] < was[i];
  return darker;
}

// Beside the untouched job's: the one stamp copy turned by 30 degrees, the
// font's angle and the baseline's run.
bool StampTurnedBy30(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  return OneStampCopy(before, after, [](const DrawnStamp::Copy& c) {
    return c.angle == 30 && std::abs(std::atan2(-c.alongY, c.alongX) * 180 / std::numbers::pi - 30) < 1;
  });
}

const std::vector<SheetChoice>& SheetChoiceRows() {
  // Steps of the paper page's page layout dialog and of the main page's
  // booklet layout dialog: opened, the steps given played, OK'd.
  const auto inDialog = [](std::vector<std::string> opening, std::initializer_list<std::string> steps) {
    opening.insert(opening.end(), steps);
    opening.push_back("click 1092");
    return opening;
  };
  const auto pageLayout = [&](std::initializer_list<std::string> steps) {
    return inDialog({"tab 2", "click 1352"}, steps);
  };
  const auto bookletLayout = [&](std::initializer_list<std::string> steps) { return inDialog({"click 1003"}, steps); };
  static const std::vector<SheetChoice> rows = {
      // The main page.
      {"main: two-sided printing, long edge", {}, {"select 1012 1"},
       {"@PJL SET DUPLEX=ON", "@PJL SET BINDING=LONGEDGE"}, {"DUPLEXTYPE=DUPLEX"}},
      {"main: colour mode, greyscale", {}, {"select 1615 1"}, {"@PJL SET RENDERMODE=GRAYSCALE"}, {}},
      {"main: copies, 2", {}, {"type 1011 2"}, {"@PJL SET COPIES=2"}, {"PAGECOPIES=2"}},
      {"main: collate, with 2 copies", {}, {"type 1011 2", "click 1031"}, {"@PJL SET COLLATE=ON"}, {}},
      {"main: output, face down", {}, {"select 1214 1"}, {"@PJL SET OUTPUTFACE=FACEDOWN"}, {}},
      {"main: output, face up", {}, {"select 1214 2"}, {"@PJL SET OUTPUTFACE=FACEUP"}, {}},
      {"main: order, last page first", {}, {"select 1015 1"}, {}, {"PAGEORDER=NTO1"}},
      {"main: staple, top right", kFinisherFitted, {"select 1018 3"}, {"@PJL SET STAPLE=TOPRIGHT"}, {}},
      {"main: staple, two at the top", kFinisherFitted, {"select 1018 2"}, {"@PJL SET STAPLE=TOPDUAL"}, {}},
      {"main: staple, two on the right", kFinisherFitted, {"select 1018 4"}, {"@PJL SET STAPLE=RIGHTDUAL"}, {}},
      {"main: punch, top", kFinisherFitted, {"select 1019 2"}, {"@PJL SET PUNCHPOSITION=TOP"}, {}},
      {"main: punch, right", kFinisherFitted, {"select 1019 3"}, {"@PJL SET PUNCHPOSITION=RIGHT"}, {}},
      // The paper page.
      {"paper: orientation, landscape", {}, {"tab 2", "select 1355 1"}, {}, {},
       [](const tarnpxl::Job& job) { return PageAngle(job) == 90; }},
      // The page order shows with more than one page on a sheet; its third
      // entry fills the sheet from the other end.
      {"paper: page order, the first page on the right of two per sheet", {},
       {"tab 2", "select 1351 1", "select 1107 2"}, {}, {}, FirstPageInTheSecondHalf},
      {"paper: page borders", {}, {"tab 2", "click 3834"}, {}, {}, EverySheetFramed},
      {"paper: output paper, A5", {}, {"tab 2", "select 1008 3"}, {}, {"SIZE[148.0X210.0]"},
       [](const tarnpxl::Job& job) { return EveryPageOn(job, "A5") && PageScale(job) < 1; }},
      // Without the manual zoom a Letter page is shrunk to fit A4.
      {"paper: manual zoom, the page at its own size on A4", {}, {"tab 2", "select 1008 1", "click 1184"}, {},
       {"SIZE[210.0X297.0]"}, [](const tarnpxl::Job& job) { return EveryPageOn(job, "A4") && ScaledBy(job, 1); }},
      {"paper: zoom, 50 %", {}, {"tab 2", "click 1184", "type 1010 50"}, {}, {},
       [](const tarnpxl::Job& job) { return ScaledBy(job, 0.5); }},
      // The graphics page.
      {"graphics: colour mode, greyscale", {}, {"tab 3", "select 1079 1"}, {"@PJL SET RENDERMODE=GRAYSCALE"}, {}},
      {"graphics: print quality, fine text", {}, {"tab 3", "select 1080 1"}, {"@PJL SET PRINTQUALITY=FINETEXT"}, {}},
      {"graphics: print quality, photo", {}, {"tab 3", "select 1080 2"}, {"@PJL SET PRINTQUALITY=PHOTO"}, {}},
      {"graphics: print quality, draft", {}, {"tab 3", "select 1080 3"}, {"@PJL SET PRINTQUALITY=DRAFT"}, {}},
      {"graphics: halftone, dithering", {}, {"tab 3", "select 1093 1"},
       {"@PJL SET HALFTONE=DITHER", "@PJL SET DITHER=FINE"}, {}},
      {"graphics: dithering, coarse", {}, {"tab 3", "select 1093 1", "select 1224 1"},
       {"@PJL SET HALFTONE=DITHER", "@PJL SET DITHER=COARSE"}, {}},
      {"graphics: screen, fine", {}, {"tab 3", "select 1224 1"}, {"@PJL SET SCREEN=FINE"}, {}},
      {"graphics: screen, smooth", {}, {"tab 3", "select 1224 2"}, {"@PJL SET SCREEN=SMOOTH"}, {}},
      {"graphics: screen, text and lines", {}, {"tab 3", "select 1224 3"}, {"@PJL SET SCREEN=TEXT"}, {}},
      {"graphics: screen, photographs", {}, {"tab 3", "select 1224 4"}, {"@PJL SET SCREEN=PHOTO"}, {}},
      {"graphics: toner balance on, black middle tones a level up", {},
       {"tab 3", "click 1091", "click 1227", "spin 2604 up", "key enter"}, {"@PJL SET BLACKBALANCEMIDDLE=4096"}, {}},
      // The advanced page.
      {"advanced: skip blank pages", {}, {"tab 5", "click 3290"}, {}, {"LOGICALPAGES=1"},
       [](const tarnpxl::Job& job) { return All(job, "BeginPage").size() == 1; }},
      {"advanced: save toner", {}, {"tab 5", "click 1044"}, {}, {"TONERSAVE=ON"}},
      {"advanced: job note", {}, {"tab 5", "click 3292", "type 3294 Proofs"},
       {"@PJL SET JOBATTR=\"@NOTE=Proofs\""}, {}},
      // The settings list and its value: account mode keeps the user's and
      // the computer's names out of the job.
      {"advanced: settings list, account mode on", {}, {"tab 5", "select 3300 0", "select 3303 1"}, {}, {},
       [](const tarnpxl::Job& job) { return !HasPjl(job, "@LUNA=") && !HasPjl(job, "@HOAD="); }},
      {"advanced: output, print and keep on the hard disk", {}, {"tab 5", "select 3297 1"},
       {"@PJL SET STOREDJOBTYPE=QUICKCOPY"}, {"STOREDJOBTYPE=QUICKCOPY"}},
      // The watermark page's text stamp editor: a new stamp made with one
      // control changed from what the editor starts with (the default stamp:
      // its text large and turned, bold, light red, in the middle), kept with
      // OK and so chosen for the document.
      // The name names the stamp the document prints; the job carries the
      // stamp, not its name.
      {"text stamp: name", {}, {"tab 4", "click 1358", "type 1369 Mine", "key enter"}, {}, {}, nullptr, {},
       PrintsAsTheNewStamp},
      {"text stamp: text", {}, {"tab 4", "click 1358", "type 1388 PASS", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return OneStampCopy(before, after, [](const DrawnStamp::Copy& c) { return Spells(c.glyphs, "PASS"); });
       }},
      // Another face of the list (the editor starts on Arial's metric twin
      // where Arial itself is not installed), bold still.
      {"text stamp: face", {}, {"tab 4", "click 1358", "select 1371 1", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return OneStampCopy(before, after, [](const DrawnStamp::Copy& c) {
           return !c.font.starts_with("Liberation Sans") && !c.font.starts_with("Arial") && c.font.ends_with(":B") &&
                  Spells(c.glyphs, kNewStampText);
         });
       }},
      {"text stamp: size, 50 points", {}, {"tab 4", "click 1358", "type 1390 50", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return OneStampCopy(before, after, [&](const DrawnStamp::Copy& c) {
           return std::abs(c.size - JobUnits(after, 50 * 25.4 / 72)) <= 1;
         });
       }},
      {"text stamp: bold off", {}, {"tab 4", "click 1358", "click 1435", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return OneStampCopy(before, after, [](const DrawnStamp::Copy& c) {
           return !c.font.ends_with(":B") && c.font.find(" Bold") == std::string::npos;
         });
       }},
      {"text stamp: italic", {}, {"tab 4", "click 1358", "click 1436", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return OneStampCopy(before, after, [](const DrawnStamp::Copy& c) { return c.font.ends_with(":B:I"); });
       }},
      // The fourth colour of the list, green.
      {"text stamp: colour, green", {}, {"tab 4", "click 1358", "select 1372 3", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return OneStampCopy(before, after,
                             [](const DrawnStamp::Copy& c) { return c.colour == StampColourOfChoice(4); });
       }},
      // No frame (the default) after a rectangle.
      {"text stamp: frame, none", {}, {"tab 4", "click 1358", "click 1373", "click 1398", "key enter"}, {}, {},
       nullptr, {}, PrintsAsTheNewStamp},
      // A rectangle: four straight sides at right angles, turned with the
      // text, around it.
      {"text stamp: frame, rectangle", {}, {"tab 4", "click 1358", "click 1373", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const DrawnStamp stamp = StampOnFirstPage(before, after);
         const std::vector<tarnpxl::Point> p = StampFrame(stamp, false);
         if (p.size() != 4) return false;
         const double ax = p[1].x - p[0].x, ay = p[1].y - p[0].y, bx = p[2].x - p[1].x, by = p[2].y - p[1].y;
         const bool square = std::abs(ax * bx + ay * by) <= 0.01 * std::hypot(ax, ay) * std::hypot(bx, by);
         const bool closes = std::abs(p[3].x - p[2].x + ax) <= 2 && std::abs(p[3].y - p[2].y + ay) <= 2;
         return square && closes && ax != 0 && ay != 0 && InsideTheBoxOf(*stamp.Coloured()[0], p);
       }},
      // A circle: four quarter curves, as wide as high, around the text.
      {"text stamp: frame, circle", {}, {"tab 4", "click 1358", "click 1392", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const DrawnStamp stamp = StampOnFirstPage(before, after);
         const std::vector<tarnpxl::Point> p = StampFrame(stamp, true);
         if (p.size() != 13 || !(p.back() == p.front())) return false;
         const auto [xs, xe] = std::minmax_element(p.begin(), p.end(), [](auto& a, auto& b) { return a.x < b.x; });
         const auto [ys, ye] = std::minmax_element(p.begin(), p.end(), [](auto& a, auto& b) { return a.y < b.y; });
         return std::abs((xe->x - xs->x) - (ye->y - ys->y)) <= 2 && InsideTheBoxOf(*stamp.Coloured()[0], p);
       }},
      // Turned by 30 degrees instead of 45: the font's angle and the
      // baseline's run.
      {"text stamp: angle, 30 degrees", {}, {"tab 4", "click 1358", "type 1397 30", "key enter"}, {}, {}, nullptr,
       {}, StampTurnedBy30},
      // The nine positions: the part of the page each names; the middle
      // (the default) after the top left.
      {"text stamp: position, top left", {}, {"tab 4", "click 1358", "click 1437", "key enter"}, {}, {}, nullptr, {},
       StampIn<0, 0>},
      {"text stamp: position, top", {}, {"tab 4", "click 1358", "click 1438", "key enter"}, {}, {}, nullptr, {},
       StampIn<1, 0>},
      {"text stamp: position, top right", {}, {"tab 4", "click 1358", "click 1439", "key enter"}, {}, {}, nullptr, {},
       StampIn<2, 0>},
      {"text stamp: position, left", {}, {"tab 4", "click 1358", "click 1440", "key enter"}, {}, {}, nullptr, {},
       StampIn<0, 1>},
      {"text stamp: position, centre", {}, {"tab 4", "click 1358", "click 1437", "click 1441", "key enter"}, {}, {},
       nullptr, {}, PrintsAsTheNewStamp},
      {"text stamp: position, right", {}, {"tab 4", "click 1358", "click 1442", "key enter"}, {}, {}, nullptr, {},
       StampIn<2, 1>},
      {"text stamp: position, bottom left", {}, {"tab 4", "click 1358", "click 1443", "key enter"}, {}, {}, nullptr,
       {}, StampIn<0, 2>},
      {"text stamp: position, bottom", {}, {"tab 4", "click 1358", "click 1444", "key enter"}, {}, {}, nullptr, {},
       StampIn<1, 2>},
      {"text stamp: position, bottom right", {}, {"tab 4", "click 1358", "click 1445", "key enter"}, {}, {}, nullptr,
       {}, StampIn<2, 2>},
      // Over the whole page: copies in rows and columns, a tile each.
      {"text stamp: repeat over the page", {}, {"tab 4", "click 1358", "click 1405", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         std::set<double> across, down;
         std::set<std::pair<double, double>> places;
         const DrawnStamp stamp = StampOnFirstPage(before, after);
         for (const DrawnStamp::Copy* c : stamp.Coloured()) {
           across.insert(c->x);
           down.insert(c->y);
           places.insert({c->x, c->y});
         }
         return across.size() >= 2 && down.size() >= 2 && places.size() == across.size() * down.size() &&
                places.size() == stamp.Coloured().size();
       }},
      // Light colours off: the stamp drawn once, in its own colour, not
      // through the see-through mesh.
      {"text stamp: light colours off", {}, {"tab 4", "click 1358", "click 1368", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const DrawnStamp stamp = StampOnFirstPage(before, after);
         return stamp.copies.size() == 1 && !stamp.copies[0].pattern &&
                stamp.copies[0].colour == StampColourOfChoice(1);
       }},
      // The dialogs of the main page's paper button.
      {"paper dialog: paper size, Legal", {}, {"click 3855", "select 1006 1", "click 1092"}, {}, {},
       [](const tarnpxl::Job& job) { return EveryPageOn(job, "Legal"); }},
      {"paper dialog: slip sheets, blank", {}, {"click 3855", "click 1001", "click 1211", "click 1092", "click 1092"},
       {}, {"SLIPSHEET=EMPTY"}},
      // The paper page's page layout dialog: a poster of four sheets a page,
      // each a quarter of the page at twice its size.
      {"page layout: poster", {}, {"tab 2", "click 1352", "click 1514", "click 1092"}, {}, {"POSTER=4"},
       [](const tarnpxl::Job& job) { return ScaledBy(job, 2); }},
      {"page layout: poster of nine sheets", {}, {"tab 2", "click 1352", "click 1514", "select 1476 1", "click 1092"},
       {}, {"POSTER=9"}, [](const tarnpxl::Job& job) { return ScaledBy(job, 3); }},
      // Normal after a poster: nothing of the poster outlives it.
      {"page layout: normal after a poster", {}, {"tab 2", "click 1352", "click 1514", "click 1513", "click 1092"}, {},
       {}, nullptr, {}, PrintsAsTheUntouchedSheet},
      // The page layout's poster and booklet choices, each beside the same
      // layout without it. A booklet's subsets show on more pages than the
      // finisher folds at once (five sheets, set on the printer) or than
      // the sheets given (five, preset); with one sheet given eight pages
      // make two subsets.
      {.control = "page layout: poster cut marks",
       .steps = pageLayout({"click 1514", "click 1477"}),
       .beside = CutMarksOnEveryTile,
       .base = pageLayout({"click 1514"})},
      {.control = "page layout: booklet, right to left",
       .steps = pageLayout({"click 1515", "click 1497"}),
       .beside = [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return PageAngle(after) == (PageAngle(before) + 180) % 360 && SideOfTheLastPage(after) == 0;
       },
       .base = pageLayout({"click 1515"}),
       .printPages = 4},
      {.control = "page layout: booklet, left to right after right to left",
       .steps = pageLayout({"click 1515", "click 1497", "click 1496"}),
       .beside = PrintsAsTheUntouchedSheet,
       .base = pageLayout({"click 1515"}),
       .printPages = 4},
      {.control = "page layout: booklet subsets, the finisher's",
       .device = {"tab 2", "select 1046 5", "select 3742 0"},
       .steps = pageLayout({"click 1515", "click 1517"}),
       .info = {"BOOKLETTYPE=TYPE[AUTODIVIDE]:THRESHOLD[5]"},
       .beside = SplitIntoSubsets,
       .base = pageLayout({"click 1515"}),
       .printPages = 24},
      {.control = "page layout: booklet subsets of the sheets given",
       .steps = pageLayout({"click 1515", "click 1518"}),
       .info = {"BOOKLETTYPE=TYPE[MANUALDIVIDE]:THRESHOLD[5]"},
       .beside = SplitIntoSubsets,
       .base = pageLayout({"click 1515"}),
       .printPages = 24},
      {.control = "page layout: booklet subsets of one sheet",
       .steps = pageLayout({"click 1515", "click 1518", "type 1501 1"}),
       .info = {"BOOKLETTYPE=TYPE[MANUALDIVIDE]:THRESHOLD[1]"},
       .beside = SplitIntoSubsets,
       .base = pageLayout({"click 1515", "click 1518"}),
       .printPages = 8},
      {.control = "page layout: one booklet after subsets",
       .steps = pageLayout({"click 1515", "click 1518", "type 1501 1", "click 1507"}),
       .beside = PrintsAsTheUntouchedSheet,
       .base = pageLayout({"click 1515"}),
       .printPages = 8},
      {.control = "page layout: booklet gutter",
       .steps = pageLayout({"click 1515", "click 1505"}),
       .beside = [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return FirstSpreadWidth(after) > FirstSpreadWidth(before) && PageScale(after) == PageScale(before);
       },
       .base = pageLayout({"click 1515"}),
       .printPages = 4},
      {.control = "page layout: booklet gutter, 20 mm",
       .steps = pageLayout({"click 1515", "click 1505", "type 1509 20"}),
       .beside = [](const tarnpxl::Job& before, const tarnpxl::Job& after) { return PagesApartBy(before, after, 20); },
       .base = pageLayout({"click 1515"}),
       .printPages = 4},
      // Fitted beside the gutter, the pages shrink instead of running off
      // the sheet.
      {.control = "page layout: booklet pages fitted beside the gutter",
       .steps = pageLayout({"click 1515", "click 1505", "click 1506"}),
       .beside = [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return PageScale(after) < PageScale(before);
       },
       .base = pageLayout({"click 1515", "click 1505"}),
       .printPages = 4},
      {.control = "page layout: upside down, all pages",
       .steps = pageLayout({"select 2982 3"}),
       .beside = TurnedUpsideDown},
      // Taken as landscape pages, two pages lie on the sheet unturned.
      {.control = "page layout: pages, landscape, two per sheet",
       .steps = {"tab 2", "select 1351 1", "click 1352", "select 2984 2", "click 1092"},
       .beside = [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return PageAngle(before) == 90 && PageAngle(after) == 0;
       },
       .base = {"tab 2", "select 1351 1"}},
      // The main page's booklet layout dialog.
      {.control = "booklet layout: paper size, A5",
       .steps = bookletLayout({"select 1529 2"}),
       .pages = [](const tarnpxl::Job& job) { return EveryPageOn(job, "A5"); }},
      {.control = "booklet layout: orientation, landscape",
       .steps = bookletLayout({"select 1007 1"}),
       .pages = [](const tarnpxl::Job& job) { return PageAngle(job) == 90; }},
      {.control = "booklet layout: upside down, all pages",
       .steps = bookletLayout({"select 1779 3"}),
       .beside = TurnedUpsideDown},
      {.control = "booklet layout: left to right after right to left",
       .steps = bookletLayout({"click 1531", "click 1781", "click 1780"}),
       .beside = PrintsAsTheUntouchedSheet,
       .base = bookletLayout({"click 1531"}),
       .printPages = 4},
      // The graphics page's colour adjustment: brighter colours.
      {"colour adjustment: brightness +10", {}, {"tab 3", "click 1087", "type 1094 10", "key enter"}, {}, {}, nullptr,
       {}, BrighterColours},
      // Saturation moves a colour away from grey; contrast darkens a dark one.
      {"colour adjustment: saturation +10", {}, {"tab 3", "click 1087", "type 1099 10", "key enter"}, {}, {}, nullptr,
       {}, MoreSaturatedColours},
      {"colour adjustment: contrast +10", {}, {"tab 3", "click 1087", "type 1103 10", "key enter"}, {}, {}, nullptr,
       {}, MoreContrast},
      // Per object type: the heading's text and the rule under it share a
      // colour; the text's brightness (the type the list starts at) leaves
      // the rule alone, and the graphics' leaves the text.
      {"colour adjustment: per object type, text brighter", {},
       {"tab 3", "click 1087", "click 1317", "type 1094 10", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return Brighter(FirstBrushColour(before), FirstBrushColour(after)) &&
                FirstPenColour(after) == FirstPenColour(before);
       }},
      {"colour adjustment: per object type, graphics brighter", {},
       {"tab 3", "click 1087", "click 1317", "select 1098 1", "type 1094 10", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return Brighter(FirstPenColour(before), FirstPenColour(after)) &&
                FirstBrushColour(after) == FirstBrushColour(before);
       }},
      {"colour adjustment: same for all objects (the default) after a per-object value", {},
       {"tab 3", "click 1087", "click 1317", "type 1094 10", "click 1311", "key enter"}, {}, {}, nullptr, {},
       PrintsAsTheUntouchedSheet},
      // The toner balance: each tone range's level of the toner picked,
      // shown as steps from the middle level (0, level 4 of 7).
      {"toner balance: black light tones a step up", {},
       {"tab 3", "click 1091", "click 1227", "type 2600 1", "key enter"}, {"@PJL SET BLACKBALANCELIGHT=16"}, {}},
      {"toner balance: black middle tones two steps down", {},
       {"tab 3", "click 1091", "click 1227", "type 2601 -2", "key enter"}, {"@PJL SET BLACKBALANCEMIDDLE=512"}, {}},
      {"toner balance: black dark tones three steps up", {},
       {"tab 3", "click 1091", "click 1227", "type 2602 3", "key enter"}, {"@PJL SET BLACKBALANCEDARK=4194304"}, {}},
      {"toner balance: cyan middle tones two steps up, black's kept", {},
       {"tab 3", "click 1091", "click 1227", "select 1228 1", "type 2601 2", "key enter"},
       {"@PJL SET CYANBALANCEMIDDLE=8192", "@PJL SET BLACKBALANCEMIDDLE=2048"}, {}},
      // Colour matching. A monitor's white point tints the document's grey
      // text (5,000 K warm, 9,300 K cold); its gamma sets how light it is.
      {"colour matching: monitor simulation, a grey warmed by 5,000 K", {},
       {"tab 3", "click 1088", "click 1191", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const auto [was, is] = GreyText(before, after);
         return is.size() == 3 && is[0] > is[2];
       }},
      {"colour matching: monitor white point 9,300 K, a grey turned cold", {},
       {"tab 3", "click 1088", "click 1191", "select 1196 2", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const auto [was, is] = GreyText(before, after);
         return is.size() == 3 && is[2] > is[0];
       }},
      {"colour matching: monitor gamma 2.6, a grey darker", {},
       {"tab 3", "click 1088", "click 1191", "select 1195 4", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const auto [was, is] = GreyText(before, after);
         return Brighter(is, was);
       }},
      {"colour matching: none (the default) after a monitor simulation", {},
       {"tab 3", "click 1088", "click 1191", "click 1190", "key enter"}, {}, {}, nullptr, {}, PrintsAsTheUntouchedSheet},
      // ICC profiles: the source profile picked is the documents' (text
      // and graphics); the printer profile's first entry takes it for the
      // photos too; a source profile of none leaves the colours as they are.
      {"colour matching: ICC profiles, a source profile for text and graphics", {},
       {"tab 3", "click 1088", "click 1192", "choose-file " + SourceProfile(), "click 1000", "key enter"}, {}, {},
       nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) { return ProfiledColours(before, after, false); }},
      {"colour matching: ICC profiles, the source profile for the photos too", {},
       {"tab 3", "click 1088", "click 1192", "choose-file " + SourceProfile(), "click 1000", "select 1082 0",
        "key enter"},
       {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) { return ProfiledColours(before, after, true); }},
      {"colour matching: ICC profiles, no source profile after one was picked", {},
       {"tab 3", "click 1088", "click 1192", "choose-file " + SourceProfile(), "click 1000", "select 1081 0",
        "key enter"},
       {}, {}, nullptr, {}, PrintsAsTheUntouchedSheet},
      // The font settings: TrueType text sent as graphics uses none of the
      // printer's fonts; downloaded fonts as bitmaps.
      {"font settings: TrueType fonts sent as graphics", {}, {"tab 5", "click 3311", "click 1037", "click 1092"}, {},
       {}, [](const tarnpxl::Job& job) { return !All(job, "SetFont").empty() && ResidentFontsSet(job).empty(); }},
      {"font settings: printer fonts substituted (the default) after graphics", {},
       {"tab 5", "click 3311", "click 1037", "click 1036", "click 1092"}, {}, {}, nullptr, {},
       PrintsAsTheUntouchedSheet},
      // The default printer font: the document's line in the device's
      // default font goes in the printer's font named, at the size named.
      {"font settings: default printer font, Venspar Mono", {},
       {"tab 5", "click 3311", "select 871 2", "click 1092"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) { return NewResidentFontSize(before, after) > 0; }},
      {"font settings: default printer font at 14 points", {},
       {"tab 5", "click 3311", "select 871 2", "select 1390 3", "click 1092"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return std::abs(NewResidentFontSize(before, after) - JobUnits(after, 14 * 25.4 / 72)) <= 1;
       }},
      {"font settings: TrueType fonts downloaded as bitmaps", {}, {"tab 5", "click 3311", "click 3140", "click 1092"},
       {}, {}, [](const tarnpxl::Job& job) {
         const std::vector<int> fonts = DownloadedFontTechnologies(job);
         return !fonts.empty() && std::all_of(fonts.begin(), fonts.end(), [](int t) { return t == 254; });
       }},
      // The watermark page's annotations: the user's name on the page.
      {"annotations: the user name", {}, {"tab 4", "click 1091", "click 1369", "click 1092"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return All(after, "Text").size() == All(before, "Text").size() + 1;
       }},
      {"annotations: the user name in grey", {}, {"tab 4", "click 1091", "click 1369", "select 1587 1", "click 1092"}, {},
       {}, [](const tarnpxl::Job& job) { return LastTextColour(job) == std::vector<double>{128, 128, 128}; }},
      // The picture stamp editor: a new stamp of the stamp picture, which
      // the editor needs before its OK, then one control changed. Alone, the
      // picture prints once at its own size, in the middle of the sheet.
      {"picture stamp: the picture file", {}, NewPictureStamp({}), {}, {}, OnePictureStampScaled<1000>},
      {"picture stamp: scale 2500 per mille", {}, NewPictureStamp({"type 1484 2500"}), {}, {},
       OnePictureStampScaled<2500>},
      {"picture stamp: repeated over the page", {}, NewPictureStamp({"click 1405"}), {}, {}, PictureStampTiled},
      // A new picture stamp lets what lies under it show through; cleared,
      // the picture covers it.
      {"picture stamp: not transparent", {}, NewPictureStamp({"click 1368"}), {}, {}, OnePictureStampCovering},
      {"picture stamp: top left", {}, NewPictureStamp({"click 1437"}), {}, {}, OnePictureStampAt<0, 0>},
      {"picture stamp: top", {}, NewPictureStamp({"click 1438"}), {}, {}, OnePictureStampAt<1, 0>},
      {"picture stamp: top right", {}, NewPictureStamp({"click 1439"}), {}, {}, OnePictureStampAt<2, 0>},
      {"picture stamp: left", {}, NewPictureStamp({"click 1440"}), {}, {}, OnePictureStampAt<0, 1>},
      {"picture stamp: centre (the default) after top left", {}, NewPictureStamp({"click 1437", "click 1441"}), {},
       {}, OnePictureStampAt<1, 1>},
      {"picture stamp: right", {}, NewPictureStamp({"click 1442"}), {}, {}, OnePictureStampAt<2, 1>},
      {"picture stamp: bottom left", {}, NewPictureStamp({"click 1443"}), {}, {}, OnePictureStampAt<0, 2>},
      {"picture stamp: bottom", {}, NewPictureStamp({"click 1444"}), {}, {}, OnePictureStampAt<1, 2>},
      {"picture stamp: bottom right", {}, NewPictureStamp({"click 1445"}), {}, {}, OnePictureStampAt<2, 2>},
      // The annotations: the item picked in the list is the one printed (the
      // document's name, as the job's header names the document).
      {"annotations: the document's name", {}, {"tab 4", "click 1091", "select 1578 2", "click 1369", "click 1092"},
       {}, {}, nullptr, {}, [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const std::string field = "@PJL COMMENT DNAME=";
         const std::vector<std::string> names = PjlLinesFrom(after.pjlHeader, field);
         const std::optional<DrawnText> text = Annotation(before, after);
         return names.size() == 1 && text && Spells(text->codes, names[0].substr(field.size()));
       }},
      // The user's name at each of the six places (top left is the default).
      {"annotations: the user name at the top left (the default) after the top", {},
       {"tab 4", "click 1091", "click 1369", "click 1604", "click 1603", "click 1092"}, {}, {}, nullptr, {},
       AnnotationAt<0, 0>},
      {"annotations: the user name at the top", {}, {"tab 4", "click 1091", "click 1369", "click 1604", "click 1092"},
       {}, {}, nullptr, {}, AnnotationAt<1, 0>},
      {"annotations: the user name at the top right", {},
       {"tab 4", "click 1091", "click 1369", "click 1605", "click 1092"}, {}, {}, nullptr, {}, AnnotationAt<2, 0>},
      {"annotations: the user name at the bottom left", {},
       {"tab 4", "click 1091", "click 1369", "click 1606", "click 1092"}, {}, {}, nullptr, {}, AnnotationAt<0, 2>},
      {"annotations: the user name at the bottom", {},
       {"tab 4", "click 1091", "click 1369", "click 1607", "click 1092"}, {}, {}, nullptr, {}, AnnotationAt<1, 2>},
      {"annotations: the user name at the bottom right", {},
       {"tab 4", "click 1091", "click 1369", "click 1608", "click 1092"}, {}, {}, nullptr, {}, AnnotationAt<2, 2>},
      // The list's second face (the platform's fonts list DejaVu Sans there).
      {"annotations: the user name in the list's second face", {},
       {"tab 4", "click 1091", "click 1369", "select 1581 1", "click 1092"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const std::optional<DrawnText> text = Annotation(before, after);
         return text && text->font.rfind("DejaVu Sans:", 0) == 0;
       }},
      {"annotations: the user name in 12 points", {},
       {"tab 4", "click 1091", "click 1369", "select 1583 3", "click 1092"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const std::optional<DrawnText> text = Annotation(before, after);
         return text && std::abs(text->size - JobUnits(after, 12 * 25.4 / 72)) < 1;
       }},
      {"annotations: the user name in bold", {}, {"tab 4", "click 1091", "click 1369", "click 1584", "click 1092"}, {},
       {}, nullptr, {}, AnnotationStyled<'B'>},
      {"annotations: the user name in italics", {},
       {"tab 4", "click 1091", "click 1369", "click 1585", "click 1092"}, {}, {}, nullptr, {}, AnnotationStyled<'I'>},
      {"banner: a blank sheet first, from tray 2", {},
       {"click 3855", "click 1004", "select 1558 1", "select 1560 1", "click 1092", "click 1092"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const auto pages = All(after, "BeginPage");
         const tarnpxl::Attribute* source = pages.empty() ? nullptr : pages[0]->Find("MediaSource");
         return pages.size() == All(before, "BeginPage").size() + 1 && source != nullptr &&
                tarnpxl::EnumName(source->id, source->value.Int()) == "UpperCassette";
       }},
      {"slip sheets: printed ones", {},
       {"click 3855", "click 1001", "click 1211", "select 1213 1", "click 1092", "click 1092"}, {}, {"SLIPSHEET=COPY"}},
      // The printer inserts the slip sheets, so the job names their tray;
      // compared with slip sheets from the first tray in the list.
      {"slip sheets: from tray 2", {},
       {"click 3855", "click 1001", "click 1211", "select 1210 1", "click 1092", "click 1092"},
       {"@PJL SET SLIPSHEETSOURCE=TRAY2"}, {}, nullptr, {}, nullptr,
       {"click 3855", "click 1001", "click 1211", "click 1092", "click 1092"}},
      // The paper options: the binding margin is the page's distance from
      // the bound edge; the offset moves the page from where it would be.
      {"paper options: binding on the left, 20 mm", {}, {"tab 2", "click 1354", "select 1006 1", "type 1204 20", "key enter"},
       {}, {}, [](const tarnpxl::Job& job) { return PageOrigin(job).x == JobUnits(job, 20); }},
      {"paper options: page offset, 10 mm to the right", {},
       {"tab 2", "click 1354", "tab 2", "click 2787", "type 2774 10", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return PageOrigin(after).x == PageOrigin(before).x + JobUnits(after, 10) &&
                PageOrigin(after).y == PageOrigin(before).y;
       }},
      {"paper options: my own margins, 20 mm on the left", {},
       {"tab 2", "click 1354", "tab 3", "click 1658", "type 1666 20", "key enter"}, {}, {},
       [](const tarnpxl::Job& job) { return PageOrigin(job).x == JobUnits(job, 20); }},
      // Up: the offset is measured with the page's height upwards.
      {"paper options: page offset, 10 mm up", {},
       {"tab 2", "click 1354", "tab 2", "click 2787", "type 2778 10", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return PageOrigin(after).y == PageOrigin(before).y - JobUnits(after, 10) &&
                PageOrigin(after).x == PageOrigin(before).x;
       }},
      {"paper options: my own margins", {}, {"tab 2", "click 1354", "tab 3", "click 1658", "key enter"}, {}, {},
       nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) { return !(PageOrigin(after) == PageOrigin(before)); }},
      // The user-defined size prints when the paper list names it: the
      // dialog's button sets the size, picking the list's entry (which
      // shows the dialog again) prints on it.
      {"paper dialog: user-defined size, 200 mm wide", {},
       {"click 3855", "click 1816", "type 3791 200", "click 1092", "select 1006 7", "click 1092", "click 1092"}, {},
       {"SIZE[*200.0X297.0]"}, [](const tarnpxl::Job& job) { return EveryPageOnUserSize(job, 200, 297); }},
      {"paper dialog: user-defined size, 250 mm long", {},
       {"click 3855", "click 1816", "type 3792 250", "click 1092", "select 1006 7", "click 1092", "click 1092"}, {},
       {"SIZE[*210.0X250.0]"}, [](const tarnpxl::Job& job) { return EveryPageOnUserSize(job, 210, 250); }},
      // Fitted beside a binding margin, the page keeps its far edge where
      // the untouched page has it and shrinks to the room left.
      {"paper options: binding on the left, 20 mm, the page fitted beside it", {},
       {"tab 2", "click 1354", "select 1006 1", "type 1204 20", "click 1201", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const double width = SheetWidth(before) - 2 * PageOrigin(before).x;
         return PageOrigin(after).x == JobUnits(after, 20) && PageScale(after) < 1 &&
                NearlyEqual(PageOrigin(after).x + PageScale(after) * width, PageOrigin(before).x + width);
       }},
      // Two-sided along the long edge, the back's binding margin is on its
      // right: the second page moves left until it is 20 mm from that edge.
      {"paper options: binding on the left, 20 mm on the back", {},
       {"select 1012 1", "tab 2", "click 1354", "select 1006 1", "type 1010 20", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const tarnpxl::Point front = PageOrigin(after), back = PageOrigin(after, 1), was = PageOrigin(before);
         return front == was && back.y == was.y && back.x == was.x - (JobUnits(after, 20) - was.x);
       }},
      // A page at half its size leaves half the sheet's width free: the
      // binding on the left puts it on the right half of the front, and
      // the back, bound on its right, keeps it on the left.
      {"paper options: binding on the left of a page at 50 %, two-sided", {},
       {"select 1012 1", "tab 2", "click 1184", "type 1010 50", "click 1354", "tab 2", "select 1648 1", "key enter"},
       {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const tarnpxl::Point was = PageOrigin(before);
         const double free = (SheetWidth(before) - 2 * was.x) / 2.0;
         return ScaledBy(after, 0.5) && NearlyEqual(PageOrigin(after).x, was.x + free) &&
                PageOrigin(after).y == was.y && PageOrigin(after, 1) == was;
       }},
      // Off after an offset was typed: the typed offset stays stored but
      // moves nothing.
      {"paper options: page offset off after 10 mm to the right", {},
       {"tab 2", "click 1354", "tab 2", "click 2787", "type 2774 10", "click 2786", "key enter"}, {}, {}, nullptr, {},
       PrintsAsTheUntouchedSheet},
      {"paper options: my own margins, 20 mm on the right", {},
       {"tab 2", "click 1354", "tab 3", "click 1658", "type 1681 20", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) { return FooterMovedInBy(before, after, true, 20); }},
      {"paper options: my own margins, 20 mm at the top", {},
       {"tab 2", "click 1354", "tab 3", "click 1658", "type 1676 20", "key enter"}, {}, {},
       [](const tarnpxl::Job& job) { return PageOrigin(job).y == JobUnits(job, 20); }},
      {"paper options: my own margins, 20 mm at the bottom", {},
       {"tab 2", "click 1354", "tab 3", "click 1658", "type 1686 20", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) { return FooterMovedInBy(before, after, false, 20); }},
      // The paper list picks the paper whose margins are edited: 20 mm
      // typed for Legal leaves the Letter page with the own margins' default,
      // alike on every side.
      {"paper options: my own margins, 20 mm on the left of Legal", {},
       {"tab 2", "click 1354", "tab 3", "click 1658", "select 1361 1", "type 1666 20", "key enter"}, {}, {}, nullptr,
       {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const tarnpxl::Point is = PageOrigin(after);
         return is.x == is.y && is.x != JobUnits(after, 20) && !(is == PageOrigin(before));
       }},
      // The bypass tray's media, chosen in the banner dialog or in the slip
      // sheets' dialog (one setting): thick paper takes one side only.
      {"banner: a blank sheet first from the bypass tray holding thick paper, two-sided", {},
       {"select 1012 1", "click 3855", "click 1004", "select 1558 1", "select 1562 2", "click 1092", "click 1092"}, {},
       {}, nullptr, {}, ABannerWithoutABackFromTheBypassTray},
      {"slip sheets: thick paper in the bypass tray, under a blank banner from it, two-sided", {},
       {"select 1012 1", "click 3855", "click 1004", "select 1558 1", "click 1092", "click 1001", "select 2711 2",
        "click 1092", "click 1092"},
       {}, {}, nullptr, {}, ABannerWithoutABackFromTheBypassTray},
      // The device sheet.
      {"device settings: black and white only", {}, {}, {"@PJL SET RENDERMODE=GRAYSCALE"}, {}, nullptr,
       {"select 3483 1"}},
      // Job accounting: the owner each job names, from the logon name or
      // the name typed for the printer's accounts (account mode 0) or for
      // the server's (mode 1).
      {"device settings: job accounting, the logon name as the owner", {}, {}, {}, {},
       [](const tarnpxl::Job& job) { return JobOwner(job).rfind(LogonName() + "@", 0) == 0; }, {"click 3484"}},
      {"device settings: owner name from the typed name", {}, {}, {}, {},
       [](const tarnpxl::Job& job) { return JobOwner(job) == "Carol"; },
       {"click 3484", "select 1061 3", "type 1343 Carol"}},
      {"device settings: account mode set by each user, owner from the user number", {}, {}, {}, {},
       [](const tarnpxl::Job& job) { return JobOwner(job) == "1234"; },
       {"click 3484", "select 3474 1", "select 1061 1", "type 1343 1234"}},
      // An installed option changes nothing by itself: it offers the
      // choices that need it.
      {"device options: the finisher installed, its staple chosen", {}, {"select 1018 1"},
       {"@PJL SET STAPLE=TOPLEFT"}, {}, nullptr, kFinisherFitted},
      {"device options: the lower tray unit installed, its tray chosen", {},
       {"click 3855", "select 1016 3", "click 1092"}, {"@PJL SET MEDIASOURCE=TRAY3"}, {}, nullptr,
       {"tab 2", "select 1046 0", "select 3742 1"}},
      // Keeping user-defined paper sizes: an application's user size (200 x
      // 280 mm, the sheet's own custom size 150 x 200 mm) prints at the
      // application's size, where the sheet would otherwise put its own.
      {"device settings: keep user-defined paper sizes", {}, {}, {}, {}, nullptr, {"tab 1", "click 3481"},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return CustomPageSize(after) == std::vector<double>{200, 280} &&
                CustomPageSize(before) == std::vector<double>{150, 200};
       },
       {}, 0, {"8=256", "10=2000", "9=2800", "1863=1500", "1864=2000"}},
      // Rows added last keep the others in the cases they were shared out to.
      // The colour adjustment's and the stamp editors' sliders move what
      // their fields beside them move.
      {"colour adjustment: brightness slider +10", {}, {"tab 3", "click 1087", "slide 1097 10", "key enter"}, {}, {},
       nullptr, {}, BrighterColours},
      {"colour adjustment: saturation slider +10", {}, {"tab 3", "click 1087", "slide 1101 10", "key enter"}, {}, {},
       nullptr, {}, MoreSaturatedColours},
      {"colour adjustment: contrast slider +10", {}, {"tab 3", "click 1087", "slide 1104 10", "key enter"}, {}, {},
       nullptr, {}, MoreContrast},
      {"text stamp: angle slider, 30 degrees", {}, {"tab 4", "click 1358", "slide 1383 30", "key enter"}, {}, {},
       nullptr, {}, StampTurnedBy30},
      {"picture stamp: scale slider, 2500 per mille", {}, NewPictureStamp({"slide 1478 2500"}), {}, {},
       OnePictureStampScaled<2500>},
      // The paper setting offers the papers of its series: the paper
      // dialog's list holds them after the custom papers (and not those of
      // the other series), so the entry picked there is the series' paper.
      {"device options: paper setting, A/B series and 8.5 x 13 in, that paper chosen", {},
       {"click 3855", "select 1006 29", "click 1092"}, {}, {},
       [](const tarnpxl::Job& job) {
         // 8.5 x 13 in has no size code of its own: its size, in millimetres
         // as 32-bit reals.
         const auto pages = All(job, "BeginPage");
         return !pages.empty() && std::all_of(pages.begin(), pages.end(), [](const tarnpxl::Operator* page) {
           const tarnpxl::Attribute* size = page->Find("CustomMediaSize");
           return size != nullptr && size->value.items.size() == 2 && std::abs(size->value.items[0] - 215.9) < 0.01 &&
                  std::abs(size->value.items[1] - 330.2) < 0.01;
         });
       },
       PaperSeriesSteps(0)},
      {"device options: paper setting, A/B series, B4 chosen", {}, {"click 3855", "select 1006 27", "click 1092"}, {},
       {}, [](const tarnpxl::Job& job) { return EveryPageOn(job, "JISB4"); }, PaperSeriesSteps(1)},
      {"device options: paper setting, A/B series and 8.5 x 14 in, B5 chosen", {},
       {"click 3855", "select 1006 29", "click 1092"}, {}, {},
       [](const tarnpxl::Job& job) { return EveryPageOn(job, "JISB5"); }, PaperSeriesSteps(2)},
      {"device options: paper setting, inch series, Legal chosen", {}, {"click 3855", "select 1006 1", "click 1092"},
       {}, {}, [](const tarnpxl::Job& job) { return EveryPageOn(job, "Legal"); }, PaperSeriesSteps(3)},
      // Sheets the finisher folds at once: the booklet's subsets hold as many.
      {.control = "device options: sheets the finisher folds, 10",
       .device = {"tab 2", "select 1046 5", "select 3742 1"},
       .steps = pageLayout({"click 1515", "click 1517"}),
       .info = {"BOOKLETTYPE=TYPE[AUTODIVIDE]:THRESHOLD[10]"}},
  };
  return rows;
}

// The rows are shared out among thirty-two cases (every thirty-second row
// each, a few sheet runs and prints a row), as many as the program has
// shards, so that the shards share the work.
constexpr std::size_t kJobControlParts = 32;

class EveryJobControl : public PrintTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(EveryJobControl, ChangesTheJobAsItsNameSays) {
  const std::vector<SheetChoice>& rows = SheetChoiceRows();
  // The job compared with, by the device steps, the document sheet steps
  // and the pages printed.
  std::map<std::tuple<std::vector<std::string>, std::vector<std::string>, int>, tarnpxl::Job> untouched;
  for (std::size_t i = GetParam(); i < rows.size(); i += kJobControlParts) {
    const SheetChoice& row = rows[i];
    SCOPED_TRACE(row.control);
    const std::string n = std::to_string(i + 1);
    env_ = {{"TARN_ROOT", (dir_ / ("root-" + n)).string()}};
    const auto deviceSheet = [&](const std::vector<std::string>& steps) {
      if (steps.empty()) return;
      std::vector<std::string> args = {"--device"};
      for (const std::string& step : steps) args.insert(args.end(), {"--do", step});
      args.push_back("--apply");
      const ToolRun device = RunTool(kUi, args, env_, dir_ / "sheet");
      ASSERT_EQ(0, device.status) << device.err;
    };
    deviceSheet(row.device);
    std::vector<std::string> opened;
    if (!row.application.empty()) {
      const std::string app = File("application-" + n + ".dm").string();
      std::vector<std::string> args = {"--pages", "1", "--save-devmode", app};
      for (const std::string& change : row.application) args.insert(args.end(), {"--set", change});
      args.push_back(File("application-" + n + ".pxl").string());
      const ToolRun made = Print(args);
      ASSERT_EQ(0, made.status) << made.err;
      opened = {"--devmode", app};
    }
    const auto sheetJob = [&](const std::vector<std::string>& steps, const std::string& name) {
      const std::string saved = File(name + ".dm").string();
      std::vector<std::string> args = {"--document"};
      args.insert(args.end(), opened.begin(), opened.end());
      for (const std::string& step : steps) args.insert(args.end(), {"--do", step});
      args.insert(args.end(), {"--apply", "--save-devmode", saved});
      const ToolRun sheet = RunTool(kUi, args, env_, dir_ / "sheet");
      EXPECT_EQ(0, sheet.status) << sheet.err;
      EXPECT_NE(sheet.out.find("message boxes: none"), std::string::npos) << sheet.out;
      std::vector<std::string> job = {"--pages", "2", "--blank-page", "2"};
      if (row.printPages != 0) {
        job = {"--pages", std::to_string(row.printPages)};
        for (int blank = 2; blank < row.printPages; ++blank) job.insert(job.end(), {"--blank-page", std::to_string(blank)});
      }
      job.insert(job.end(), {"--devmode", saved});
      return PrintAndDecode(job, name + ".pxl");
    };
    // The untouched job of the printer and the application's DEVMODE the row
    // starts from.
    std::vector<std::string> startsFrom = row.device;
    startsFrom.insert(startsFrom.end(), row.application.begin(), row.application.end());
    const auto key = std::make_tuple(startsFrom, row.base, row.printPages);
    if (untouched.count(key) == 0) untouched[key] = sheetJob(row.base, "untouched-" + n);
    const tarnpxl::Job& before = untouched[key];
    deviceSheet(row.printer);
    const tarnpxl::Job after = sheetJob(row.steps, "changed-" + n);
    for (const std::string& line : row.header) {
      EXPECT_TRUE(HasHeaderLine(after, line)) << line;
      EXPECT_FALSE(HasHeaderLine(before, line)) << line;
    }
    for (const std::string& text : row.info) {
      EXPECT_TRUE(HasJobInfo(after, text)) << text;
      EXPECT_FALSE(HasJobInfo(before, text)) << text;
    }
    if (row.pages) {
      EXPECT_TRUE(row.pages(after));
      EXPECT_FALSE(row.pages(before));
    }
    if (row.beside) {
      EXPECT_TRUE(row.beside(before, after));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PrintTest, EveryJobControl, ::testing::Range(std::size_t{0}, kJobControlParts));

// A printer set to black and white only in its device sheet shows it in
// the document sheet: the colour mode opens as greyscale and a colour
// choice is not taken; the job prints grey.
TEST_F(PrintTest, BlackAndWhiteOnlyShowsInTheDocumentSheet) {
  const ToolRun device = RunTool(kUi, {"--device", "--do", "select 3483 1", "--apply"}, env_, dir_ / "sheet");
  ASSERT_EQ(0, device.status) << device.err;
  EXPECT_NE(device.out.find("5202 Black and white only: 1"), std::string::npos) << device.out;
  const ToolRun sheet = RunTool(kUi,
                                {"--document", "--do", "tab 3", "--do", "select 1079 0", "--apply", "--save-devmode",
                                 File("grey.dm").string()},
                                env_, dir_ / "sheet");
  ASSERT_EQ(0, sheet.status) << sheet.err;
  EXPECT_NE(sheet.out.find("270 Colour mode: 1"), std::string::npos) << sheet.out;
  const tarnpxl::Job job = PrintAndDecode({"--pages", "1", "--devmode", File("grey.dm").string()}, "grey.pxl");
  EXPECT_TRUE(HasHeaderLine(job, "@PJL SET RENDERMODE=GRAYSCALE"));
  EXPECT_TRUE(HasJobInfo(job, "MODE[MONOCHROME]"));
}

// A control that can change nothing on this printer, and how a user would
// try it (the last step is the one that must fail).
struct NotOffered {
  const char* control;
  bool device;
  std::vector<std::string> steps;
};

const std::vector<NotOffered>& NotOfferedRows() {
  static const std::vector<NotOffered> rows = {
      // One language only: the list holds PCL XL alone.
      {"advanced: printer language", false, {"tab 5", "select 3295 1"}},
      // Taken only in a colour mode that decides per page, which this
      // printer does not have: both dimmed.
      {"graphics: detect colour pages automatically", false, {"tab 3", "click 1353"}},
      // No outside colour engine: the printer's own matching is the only
      // entry of the list.
      {"graphics: colour matching, vivid colours", false, {"tab 3", "select 1225 1"}},
      {"device settings: colour count hint", true, {"click 3470"}},
      // Tray 3 is the lower tray unit's, which is not fitted.
      {"device options: Tray 3", true, {"tab 2", "select 1739 1"}},
      // The first page on banner paper: every page comes from the
      // document's own source here, so the list has none and the blank
      // sheet alone.
      {"paper dialog: banner, first page", false, {"click 3855", "click 1004", "select 1558 2"}},
      // Buttons that would open nothing: the paper dialog's source and tray
      // dialogs (none is built) and the details of a normal job (it has none).
      {"paper dialog: sources", false, {"click 3855", "click 2832"}},
      {"paper dialog: trays", false, {"click 3855", "click 1008"}},
      {"main: details of a normal job", false, {"click 3833"}},
      // The finishing edge is a booklet's binding edge: outside a booklet
      // the staple and punch lists name their corner and edge themselves.
      {"main: finishing edge left, not a booklet", false, {"click 1763"}},
      {"main: finishing edge top, not a booklet", false, {"click 1764"}},
      {"main: finishing edge right, not a booklet", false, {"click 1769"}},
      // The form overlay is no feature of this model: the page hides its
      // choices and the form's file.
      {"watermark: form overlay, none", false, {"tab 4", "click 1365"}},
      {"watermark: form overlay, create a form", false, {"tab 4", "click 1366"}},
      {"watermark: form overlay, print over a form", false, {"tab 4", "click 1367"}},
      {"watermark: form overlay, the form's file", false, {"tab 4", "type 1539 LETTER"}},
      // Account mode is the only advanced setting this model lists (a new
      // entry needs a row of its own above); the scale shows only with its
      // switch selected in that list, which this model does not list.
      {"advanced: a second entry of the settings list", false, {"tab 5", "select 3300 1"}},
      {"advanced: scale", false, {"tab 5", "type 1010 50"}},
      // No form database on this model: the switch is hidden.
      {"device settings: use the form database", true, {"click 3480"}},
      // The reading direction orders a booklet's pages: a poster's tiles
      // have no such order.
      {"page layout: right to left, a poster", false, {"tab 2", "click 1352", "click 1514", "click 1497"}},
  };
  return rows;
}

// A control whose setting can take no effect on this printer is not
// offered: the step that would change it fails, and nothing is stored.
TEST_F(PrintTest, AControlThatCanChangeNothingOnThisPrinterIsNotOffered) {
  const std::vector<NotOffered>& rows = NotOfferedRows();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.control);
    std::vector<std::string> args = {row.device ? "--device" : "--document"};
    for (const std::string& step : row.steps) args.insert(args.end(), {"--do", step});
    args.push_back("--apply");
    const ToolRun sheet = RunTool(kUi, args, env_, dir_ / "sheet");
    EXPECT_EQ(1, sheet.status);
    EXPECT_NE(sheet.err.find("step failed: " + row.steps.back()), std::string::npos) << sheet.err;
  }
}

// The tabs of the document sheet, in order, by their dialog templates.
const std::vector<std::string> kDocumentTabTemplates = {"IDD_MAIN_PAGE", "IDD_PAPER_PAGE", "IDD_GRAPHICS_PAGE",
                                                        "IDD_WATERMARK_PAGE", "IDD_ADVANCED_PAGE"};

// A control of a template that holds a choice: the template's place in the
// list read (from 1), the control's number and name, and whether it is a
// push button (whose choice is the dialog it opens or the action it runs).
struct TemplateControl {
  int place;
  int id;
  std::string name;
  bool button = false;
};

using TabControl = TemplateControl;

// Every control of the templates named that holds a choice (a list, a check
// box, a radio button, a field the user may type into, a slider, a push
// button), read from the resource scripts the plug-in is built from, by
// keyword or as a CONTROL line of such a class and style: a control added to
// one of them is found here by itself.
std::vector<TemplateControl> ChoiceControlsOf(const std::vector<std::string>& templates) {
  const fs::path res = fs::path(TARN_SOURCE_DIR) / "ui" / "res";
  std::map<std::string, int> ids;
  for (const auto& entry : fs::directory_iterator(res)) {
    if (entry.path().extension() != ".h") continue;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string define, name;
      long value = 0;
      if (words >> define >> name >> value && define == "#define") ids[name] = static_cast<int>(value);
    }
  }
  const std::set<std::string> kinds = {"COMBOBOX",    "AUTOCHECKBOX", "CHECKBOX",   "AUTORADIOBUTTON", "RADIOBUTTON",
                                       "AUTO3STATE",  "STATE3",       "EDITTEXT",   "LISTBOX",         "PUSHBUTTON",
                                       "DEFPUSHBUTTON"};
  const std::set<std::string> buttons = {"PUSHBUTTON", "DEFPUSHBUTTON"};
  // A CONTROL line's class (and, for a button, its style) that holds a
  // choice; an up-down control steps the field beside it, which has its row.
  const auto controlHoldsChoice = [](const std::string& line, bool* button) {
    const auto has = [&line](const char* text) { return line.find(text) != std::string::npos; };
    *button = has("\"Button\"") && (has("BS_PUSHBUTTON") || has("BS_DEFPUSHBUTTON"));
    if (has("\"Button\""))
      return *button || has("BS_AUTOCHECKBOX") || has("BS_CHECKBOX") || has("BS_AUTORADIOBUTTON") ||
             has("BS_RADIOBUTTON") || has("BS_AUTO3STATE") || has("BS_3STATE");
    return has("\"msctls_trackbar32\"") || has("TRACKBAR_CLASS") || has("\"ComboBox\"") || has("\"ListBox\"") ||
           has("\"SysListView32\"") || has("\"SysTreeView32\"") || (has("\"Edit\"") && !has("ES_READONLY"));
  };
  std::vector<TemplateControl> controls;
  for (const auto& entry : fs::directory_iterator(res)) {
    if (entry.path().extension() != ".rc") continue;
    std::ifstream in(entry.path());
    std::string line;
    int place = 0;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string first, second;
      words >> first >> second;
      if (second == "DIALOGEX") {
        const auto at = std::find(templates.begin(), templates.end(), first);
        place = at == templates.end() ? 0 : static_cast<int>(at - templates.begin()) + 1;
        continue;
      }
      if (first == "END" && line.rfind("END", 0) == 0) place = 0;
      if (place == 0 || line.find("ES_READONLY") != std::string::npos) continue;
      bool button = buttons.count(first) != 0;
      if (first == "CONTROL" ? !controlHoldsChoice(line, &button) : kinds.count(first) == 0) continue;
      // The name follows the kind, or the caption in quotes after it.
      std::size_t from = line.find(first) + first.size();
      if (const std::size_t quote = line.find('"', from); quote != std::string::npos && quote < line.find(',', from))
        from = line.find('"', quote + 1) + 1;
      std::string name = line.substr(line.find_first_not_of(", ", from));
      name = name.substr(0, name.find(','));
      // A template may number its controls without names.
      if (!name.empty() && std::all_of(name.begin(), name.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        controls.push_back({place, std::stoi(name), name, button});
        continue;
      }
      const auto id = ids.find(name);
      if (id == ids.end()) {
        ADD_FAILURE() << name << " of " << entry.path() << " has no number";
        continue;
      }
      controls.push_back({place, id->second, name, button});
    }
  }
  return controls;
}

// The dialogs of the document sheet and the buttons that open and close
// them (below).
struct SheetDialog;
const std::vector<SheetDialog>& DocumentSheetDialogs();
bool IsCommonButton(const TemplateControl& c);
bool ButtonOpensOrCloses(const std::vector<SheetDialog>& dialogs, const std::string& place, int id);

// Every control of the document sheet's tabs that holds a choice, by tab.
std::vector<TabControl> ChoiceControlsOfTheDocumentTabs() { return ChoiceControlsOf(kDocumentTabTemplates); }

// Whether a sheet step of this verb changes the control it names.
bool IsControlStep(const std::string& verb) {
  return verb == "select" || verb == "click" || verb == "double-click" || verb == "type" || verb == "slide" ||
         verb == "spin" || verb == "scroll";
}

// The tab controls a list of sheet steps changes (the steps' controls, each
// on the tab in front when it is played).
std::set<std::pair<int, int>> ControlsOfSteps(const std::vector<std::string>& steps) {
  std::set<std::pair<int, int>> out;
  int tab = 1;
  for (const std::string& step : steps) {
    std::istringstream words(step);
    std::string verb;
    int id = 0;
    words >> verb >> id;
    if (verb == "tab")
      tab = id;
    else if (IsControlStep(verb))
      out.insert({tab, id});
  }
  return out;
}

// Every control of the document sheet's tabs that holds a choice has a row
// of its own: a row of the table above (it changes the job as its name
// says), of the table of controls not offered, or of the lists below, each
// with the reason it has no row there. A control added to a tab without a
// row fails here until it gets one; a list entry for a control that is gone
// fails too.
TEST_F(PrintTest, EveryChoiceOfTheDocumentSheetsTabsHasARow) {
  std::set<std::pair<int, int>> rowed;
  for (const SheetChoice& row : SheetChoiceRows())
    for (const auto& c : ControlsOfSteps(row.steps)) rowed.insert(c);
  for (const NotOffered& row : NotOfferedRows())
    if (!row.device)
      for (const auto& c : ControlsOfSteps(row.steps)) rowed.insert(c);
  // Controls that store no setting the job reads, or whose rows are tables
  // of their own.
  const std::map<std::pair<int, int>, const char*> elsewhere = {
      {{1, 1013}, "the favourites: a favourite sets the other controls' settings"},
      {{1, 1699}, "the job type: its own tests (secure, proof, mailbox, hold, delayed)"},
      {{2, 1351}, "pages per sheet, poster and booklet: the booklet and N-up tables"},
      {{4, 1361}, "the stamp list: the stamp tests"},
      {{4, 1362}, "the stamp on the first page only: the stamp tests"},
      {{4, 1359}, "edits the chosen text stamp in the editor whose choices have rows through the new stamp's button"},
      {{4, 1356}, "edits the chosen picture stamp in the editor whose choices have rows through the new stamp's button"},
      {{4, 1360}, "deletes a stored stamp: the stamp tests; the job reads the stamp chosen"},
      {{4, 1540}, "chooses the form overlay's file, which this model does not offer (the rows not offered)"},
      {{4, 1543}, "sends a stored print file again: the stored print file tests, no setting of this job"},
      {{1, 3831}, "opens the printer's status: no setting the job reads"},
      {{5, 3312}, "the about box: no setting"},
  };
  // Controls that still need a row of the table above: each reads a setting
  // the job reads, and what it must change is still to be written down.
  const std::map<std::pair<int, int>, const char*> noRowYet = {
  };
  std::set<std::pair<int, int>> seen;
  for (const TabControl& c : ChoiceControlsOfTheDocumentTabs()) {
    const std::pair<int, int> key{c.place, c.id};
    seen.insert(key);
    if (IsCommonButton(c) ||
        (c.button && ButtonOpensOrCloses(DocumentSheetDialogs(), "tab " + std::to_string(c.place), c.id)))
      continue;
    if (rowed.count(key) || elsewhere.count(key) || noRowYet.count(key)) continue;
    ADD_FAILURE() << c.name << " (" << c.id << ") of tab " << c.place << " has no row";
  }
  EXPECT_GE(seen.size(), 30u) << "the tabs' templates were not read";
  for (const auto* list : {&elsewhere, &noRowYet})
    for (const auto& [key, why] : *list)
      EXPECT_EQ(seen.count(key), 1u) << "control " << key.second << " of tab " << key.first << " (" << why
                                     << ") is no choice of that tab";
}

// A dialog of a sheet, or a page of a sheet opened from it: its template,
// the window it opens from ("tab N" or another dialog's template), the
// button there that opens it, the step that must have been played before
// for that button to open this one (none: any), for a page of a sheet opened
// from the sheet, that sheet and the page's tab there (a button may open the
// sheet at another of its pages), and the buttons that close it (its OK and
// Cancel).
struct SheetDialog {
  std::string name;
  std::string from;
  int button;
  std::string after = {};
  std::string sheet = {};
  int page = 0;
  std::vector<int> closers = {1092, 1091};
};

// A sheet's common buttons, alike on every page and dialog: help, and
// restore defaults, which puts the page's settings back (the push button
// kit's own tests).
bool IsCommonButton(const TemplateControl& c) {
  return c.button && (c.id == 1341 || c.id == 1090 || c.name.find("DEFAULTS") != std::string::npos);
}

// Whether a push button at `place` ("tab N" or a dialog's template) opens a
// dialog of the table there, or closes the dialog it stands on (both are
// tried by the tests of the table).
bool ButtonOpensOrCloses(const std::vector<SheetDialog>& dialogs, const std::string& place, int id) {
  for (const SheetDialog& d : dialogs) {
    if (d.from == place && d.button == id) return true;
    if (d.name == place && std::count(d.closers.begin(), d.closers.end(), id) != 0) return true;
  }
  return false;
}

const std::vector<SheetDialog>& DocumentSheetDialogs() {
  static const std::vector<SheetDialog> dialogs = {
      // The main page: paper, booklet layout, favourites and the job types'
      // details (the job type picked decides which).
      {"IDD_PIC_DIALOG53", "tab 1", 3855},
      {"IDD_BANNER_DIALOG", "IDD_PIC_DIALOG53", 1004},
      {"IDD_SLIP_SHEETS", "IDD_PIC_DIALOG53", 1001},
      {"IDD_CUSTOM_SIZE", "IDD_PIC_DIALOG53", 1816},
      {"IDD_LAYOUT_DIALOG", "tab 1", 1003},
      {"929", "tab 1", 1355},
      {"930", "tab 1", 1356},
      {"533", "tab 1", 3833, "select 1699 1"},
      {"3340", "tab 1", 3833, "select 1699 2"},
      {"3400", "tab 1", 3833, "select 1699 3"},
      {"3377", "tab 1", 3833, "select 1699 4"},
      // The paper page: the page layout and the paper options' three pages.
      {"IDD_PAPER_DIALOG", "tab 2", 1352},
      {"IDD_EDGE_SHIFT", "tab 2", 1354, {}, "paper options", 1},
      {"IDD_PAPER_OPTIONS_SECOND", "tab 2", 0, {}, "paper options", 2},
      {"IDD_MARGINS", "tab 2", 0, {}, "paper options", 3},
      // The graphics page: the colour adjustment sheet, opened at each page.
      {"IDD_COLOR_ADJUST", "tab 3", 1087, {}, "colour adjustment", 1},
      {"IDD_TONER_BALANCE", "tab 3", 1091, {}, "colour adjustment", 2},
      {"IDD_COLOUR_PROFILES", "tab 3", 1088, {}, "colour adjustment", 3},
      // The watermark page: the stamp editors and the annotations.
      {"IDD_TEXT_STAMP", "tab 4", 1358, {}, {}, 0, {1408, 1091}},
      {"IDD_BITMAP_STAMP", "tab 4", 1357},
      {"IDD_ANNOTATIONS", "tab 4", 1091},
      // The advanced page: the font settings.
      {"IDD_FONT_SETTINGS", "tab 5", 3311},
  };
  return dialogs;
}

// The dialog controls a list of steps on a sheet changes, by the sheet's
// table of dialogs: each step's control with the dialog in front when it is
// played (a tab's controls, as "tab N", only when asked: else they are left
// to ControlsOfSteps). A click on a listed button opens its dialog; its OK
// and Cancel, Enter and Escape close the dialog in front.
std::set<std::pair<std::string, int>> DialogControlsOfSteps(const std::vector<SheetDialog>& dialogs,
                                                            const std::vector<std::string>& steps,
                                                            bool tabsToo = false) {
  std::set<std::pair<std::string, int>> out;
  std::vector<const SheetDialog*> open;
  std::set<std::string> played;
  int tab = 1;
  const auto front = [&] { return open.empty() ? "tab " + std::to_string(tab) : open.back()->name; };
  for (const std::string& step : steps) {
    std::istringstream words(step);
    std::string verb, key;
    int id = 0;
    words >> verb;
    if (verb == "key") words >> key;
    else words >> id;
    if (verb == "tab") {
      if (open.empty()) {
        tab = id;
      } else {
        // A page of the sheet in front.
        for (const SheetDialog& d : dialogs)
          if (!open.back()->sheet.empty() && d.sheet == open.back()->sheet && d.page == id) open.back() = &d;
      }
    } else if ((verb == "key" && (key == "enter" || key == "escape")) ||
               (verb == "click" && !open.empty() &&
                std::count(open.back()->closers.begin(), open.back()->closers.end(), id) != 0)) {
      if (!open.empty()) open.pop_back();
    } else if (IsControlStep(verb)) {
      const std::string place = front();
      if (!open.empty() || tabsToo) out.insert({place, id});
      if (verb == "click")
        for (const SheetDialog& d : dialogs)
          if (d.from == place && d.button == id && (d.after.empty() || played.count(d.after))) {
            open.push_back(&d);
            break;
          }
    }
    played.insert(step);
  }
  return out;
}

// Every control of the dialogs opened from the document sheet that holds a
// choice has a row of its own, as the tabs' controls do: a row of the table
// of job controls or of controls not offered (its steps open the dialog and
// change the control), or an entry of the lists below with the reason it
// has none there. A control added to one of these dialogs fails here until
// it gets one; a list entry for a control that is gone fails too.
TEST_F(PrintTest, EveryChoiceOfTheDocumentSheetsDialogsHasARow) {
  std::set<std::pair<std::string, int>> rowed;
  for (const SheetChoice& row : SheetChoiceRows())
    for (const auto& c : DialogControlsOfSteps(DocumentSheetDialogs(), row.steps)) rowed.insert(c);
  for (const NotOffered& row : NotOfferedRows())
    if (!row.device)
      for (const auto& c : DialogControlsOfSteps(DocumentSheetDialogs(), row.steps)) rowed.insert(c);
  // Controls that store no setting the job reads, or whose rows are tables
  // of their own.
  const std::map<std::pair<std::string, int>, const char*> elsewhere = {
      {{"IDD_CUSTOM_SIZE", 3804}, "the unit the distances are shown in: the job reads the distances"},
      {{"IDD_CUSTOM_SIZE", 3805}, "the unit the distances are shown in: the job reads the distances"},
      {{"533", 1549}, "the secure job's details: the job types' own tests"},
      {{"533", 1550}, "the secure job's details: the job types' own tests"},
      {{"533", 1553}, "the secure job's details: the job types' own tests"},
      {{"533", 1552}, "the secure job's details: the job types' own tests"},
      {{"3340", 1549}, "the proof job's details: the job types' own tests"},
      {{"3340", 1553}, "the proof job's details: the job types' own tests"},
      {{"3340", 1552}, "the proof job's details: the job types' own tests"},
      {{"3400", 1557}, "the mailbox job's details: the job types' own tests"},
      {{"3400", 1558}, "the mailbox job's details: the job types' own tests"},
      {{"3400", 1553}, "the mailbox job's details: the job types' own tests"},
      {{"3400", 1552}, "the mailbox job's details: the job types' own tests"},
      {{"3377", 3371}, "the delayed job's details: the job types' own tests"},
      {{"3377", 3374}, "the delayed job's details: the job types' own tests"},
      {{"3377", 1553}, "the delayed job's details: the job types' own tests"},
      {{"3377", 1552}, "the delayed job's details: the job types' own tests"},
      {{"IDD_EDGE_SHIFT", 1757}, "the unit the distances are shown in: the job reads the distances"},
      {{"IDD_EDGE_SHIFT", 1758}, "the unit the distances are shown in: the job reads the distances"},
      {{"929", 1698}, "a favourite's name, comment or list: no setting the job reads"},
      {{"929", 1700}, "a favourite's name, comment or list: no setting the job reads"},
      {{"IDD_PIC_DIALOG53", 1016}, "the paper source: its own table (EveryTrayOfTheSheetsSourceListReachesTheJob)"},
      {{"IDD_MARGINS", 1674}, "the unit the distances are shown in: the job reads the distances"},
      {{"IDD_MARGINS", 1690}, "the unit the distances are shown in: the job reads the distances"},
      {{"IDD_PAPER_OPTIONS_SECOND", 2782}, "the unit the distances are shown in: the job reads the distances"},
      {{"IDD_PAPER_OPTIONS_SECOND", 2785}, "the unit the distances are shown in: the job reads the distances"},
      {{"IDD_PAPER_DIALOG", 1515}, "the booklet choices: their own table (TheBookletLayoutsChoicesReachTheJob)"},
      {{"IDD_PAPER_DIALOG", 1521}, "the booklet choices: their own table (TheBookletLayoutsChoicesReachTheJob)"},
      {{"IDD_PAPER_DIALOG", 1752}, "the unit the distances are shown in: the job reads the distances"},
      {{"IDD_PAPER_DIALOG", 1753}, "the unit the distances are shown in: the job reads the distances"},
      {{"IDD_PAPER_DIALOG", 2986}, "the booklet choices: their own table (TheBookletLayoutsChoicesReachTheJob)"},
      {{"IDD_PAPER_DIALOG", 2987}, "the booklet choices: their own table (TheBookletLayoutsChoicesReachTheJob)"},
      {{"IDD_LAYOUT_DIALOG", 1531}, "the booklet choices: their own table (TheBookletLayoutsChoicesReachTheJob)"},
      {{"IDD_LAYOUT_DIALOG", 1009}, "the booklet choices: their own table (TheBookletLayoutsChoicesReachTheJob)"},
      {{"IDD_LAYOUT_DIALOG", 1532}, "the booklet choices: their own table (TheBookletLayoutsChoicesReachTheJob)"},
      {{"IDD_LAYOUT_DIALOG", 1781}, "the booklet choices: their own table (TheBookletLayoutsChoicesReachTheJob)"},
      {{"IDD_LAYOUT_DIALOG", 1533}, "the booklet choices: their own table (TheBookletLayoutsChoicesReachTheJob)"},
      {{"IDD_LAYOUT_DIALOG", 1782},
       "the booklet layout, top to bottom: not offered, a booklet is bound on its left or right edge "
       "(TheBookletLayoutsChoicesReachTheJob)"},
      {{"930", 1707}, "a favourite's name, comment or list: no setting the job reads"},
      {{"930", 1705}, "a favourite's name, comment or list: no setting the job reads"},
      {{"930", 1702}, "a favourite's name, comment or list: no setting the job reads"},
      {{"IDD_BITMAP_STAMP", 1472}, "a picture stamp's name: names it in the stamp list; the job reads its picture"},
      {{"IDD_BITMAP_STAMP", 1475}, "the picture's file chooser: it fills the picture file's field, which has its row"},
      {{"IDD_TEXT_STAMP", 1424}, "the colour chooser: it fills the stamp's colour, whose list has its rows"},
      {{"IDD_COLOUR_PROFILES", 1001}, "the printer profile's file chooser: it fills the profile's field"},
      {{"930", 1708}, "deletes a favourite: no setting the job reads"},
      {{"930", 1709}, "moves a favourite down the list: no setting the job reads"},
      {{"930", 1710}, "moves a favourite up the list: no setting the job reads"},
      {{"930", 1715}, "imports favourites from a file: no setting the job reads"},
      {{"930", 1716}, "exports favourites to a file: no setting the job reads"},
      {{"930", 1759}, "a favourite's list: no setting the job reads"},
  };
  // Controls that still need a row: each reads a setting the job reads,
  // and what it must change is still to be written down.
  const std::map<std::pair<std::string, int>, const char*> noRowYet = {
  };
  std::vector<std::string> names;
  for (const SheetDialog& d : DocumentSheetDialogs()) names.push_back(d.name);
  std::set<std::pair<std::string, int>> seen;
  for (const TemplateControl& c : ChoiceControlsOf(names)) {
    const std::pair<std::string, int> key{names[c.place - 1], c.id};
    seen.insert(key);
    if (IsCommonButton(c) || (c.button && ButtonOpensOrCloses(DocumentSheetDialogs(), key.first, c.id))) continue;
    if (rowed.count(key) || elsewhere.count(key) || noRowYet.count(key)) continue;
    ADD_FAILURE() << c.name << " (" << c.id << ") of " << key.first << " has no row";
  }
  for (const std::string& name : names)
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const auto& key) { return key.first == name; }))
        << "no choice of " << name << " was read";
  for (const auto* list : {&elsewhere, &noRowYet})
    for (const auto& [key, why] : *list)
      EXPECT_EQ(seen.count(key), 1u) << "control " << key.second << " (" << why << ") is no choice of " << key.first;
}

// The steps that open a dialog of a sheet's table of dialogs on a fresh
// sheet, through the dialogs it opens from; *opened (when given) is how
// many dialogs they leave open. Empty when the table cannot say.
std::vector<std::string> StepsOpening(const std::vector<SheetDialog>& dialogs, const SheetDialog& d,
                                      std::size_t* opened = nullptr) {
  std::vector<const SheetDialog*> chain = {&d};
  while (chain.back()->from.rfind("tab ", 0) != 0) {
    const auto parent = std::find_if(dialogs.begin(), dialogs.end(),
                                     [&](const SheetDialog& p) { return p.name == chain.back()->from; });
    if (parent == dialogs.end()) {
      ADD_FAILURE() << d.name << " opens from " << chain.back()->from << ", which is no dialog of the table";
      return {};
    }
    chain.push_back(&*parent);
  }
  std::vector<std::string> steps = {chain.back()->from};
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    if (!(*at)->after.empty()) steps.push_back((*at)->after);
    steps.push_back("click " + std::to_string((*at)->button));
  }
  if (opened) *opened = chain.size();
  return steps;
}

// The steps that open a dialog of a sheet's table of dialogs on a fresh
// sheet, then close it and every dialog opened on the way with an Escape
// each, and bring the first tab to the front: an Escape that found no dialog
// would have closed the sheet, and that last step, played on it, would fail.
std::vector<std::string> StepsOpeningAndClosing(const std::vector<SheetDialog>& dialogs, const SheetDialog& d) {
  std::size_t opened = 0;
  std::vector<std::string> steps = StepsOpening(dialogs, d, &opened);
  if (steps.empty()) return {};
  for (std::size_t i = 0; i < opened; ++i) steps.push_back("key escape");
  steps.push_back("tab 1");
  return steps;
}

// Every dialog of a sheet's table opens from that sheet ("--document" or
// "--device") as listed, and closes, leaving the sheet to be cancelled.
void ExpectEveryDialogOpensAsListed(const std::vector<SheetDialog>& dialogs, const std::string& sheetKind,
                                    const EnvChanges& env, const fs::path& dir) {
  for (const SheetDialog& d : dialogs) {
    if (d.button == 0) continue;  // a page reached by its tab in a sheet opened at another
    SCOPED_TRACE(d.name);
    const std::vector<std::string> steps = StepsOpeningAndClosing(dialogs, d);
    ASSERT_FALSE(steps.empty());
    std::vector<std::string> args = {sheetKind};
    for (const std::string& step : steps) args.insert(args.end(), {"--do", step});
    args.push_back("--cancel");
    const ToolRun sheet = RunTool(kUi, args, env, dir);
    EXPECT_EQ(0, sheet.status) << sheet.err;
  }
}

// Every dialog of the table above opens from the document sheet as listed.
TEST_F(PrintTest, EveryDialogOfTheDocumentSheetOpensAsListed) {
  ExpectEveryDialogOpensAsListed(DocumentSheetDialogs(), "--document", env_, dir_ / "sheet");
}

// The tabs of the device sheet, in order, by their dialog templates.
const std::vector<std::string> kDeviceTabTemplates = {"IDD_DEVICE_SETTINGS_PAGE", "IDD_DEVICE_OPTIONS_PAGE"};

// The dialogs the device sheet's buttons open, as the document sheet's
// table lists its own.
const std::vector<SheetDialog>& DeviceSheetDialogs() {
  static const std::vector<SheetDialog> dialogs = {
      {"IDD_FONT_SUBSTITUTION", "tab 1", 1064, {}, {}, 0, {1307, 1308}},
      {"IDD_CUSTOM_PAPER", "tab 1", 1065, {}, {}, 0, {1306, 1305}},
  };
  return dialogs;
}

// Whether `name` is a test of this program (a list entry that names the
// test covering its control must name one that is there).
bool IsATestHere(const std::string& name) {
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j)
      if (suite.GetTestInfo(j)->name() == name) return true;
  }
  return false;
}

// Every control of the device sheet's tabs and of the dialogs its buttons
// open that holds a choice has a row, as the document sheet's have: a row of
// the table of job controls (its steps on the device sheet that are the
// change), of the table of controls not offered, or of the lists below with
// the reason it has none there; an entry naming the test that covers its
// control names a test of this program. A control added to the device sheet
// fails here until it gets one; a list entry for a control that is gone
// fails too.
TEST_F(PrintTest, EveryChoiceOfTheDeviceSheetHasARow) {
  using Key = std::pair<std::string, int>;  // "tab N" or the dialog's template, and the control
  std::set<Key> rowed;
  const auto add = [&](const std::vector<std::string>& steps) {
    for (const Key& c : DialogControlsOfSteps(DeviceSheetDialogs(), steps, true)) rowed.insert(c);
  };
  for (const SheetChoice& row : SheetChoiceRows()) add(row.printer);
  for (const NotOffered& row : NotOfferedRows())
    if (row.device) add(row.steps);
  // Controls that store no setting the job reads, or whose rows are tables
  // of their own (the test's name in brackets).
  const std::map<Key, const char*> elsewhere = {
      {{"tab 1", 1347}, "the account text: kept with the printer's settings, no job reads it"},
      {{"tab 1", 1063}, "who may change the annotations: a right in the document sheet, no setting the job reads"},
      {{"tab 2", 1743}, "a tray's paper: what the document sheet shows of the tray, the job names the tray"},
      {{"tab 2", 1744}, "a tray's feed direction: what the document sheet shows of the tray, the job names the tray"},
      {{"tab 2", 1741}, "a tray's media type: what the document sheet shows of the tray, the job names the tray"},
      {{"tab 2", 1753}, "the status monitor link: what the language monitor follows, no setting the job reads"},
      {{"tab 2", 1749}, "reads the installed options from the printer: the device configuration tests of the plug-in"},
      {{"IDD_FONT_SUBSTITUTION", 1223},
       "the substitution table's faces: their own test (TheFontSubstitutionTableDecidesThePrinterFontOfAFace)"},
      {{"IDD_FONT_SUBSTITUTION", 1268},
       "the substitution table's printer fonts: their own test (TheFontSubstitutionTableDecidesThePrinterFontOfAFace)"},
      {{"IDD_CUSTOM_PAPER", 1286},
       "the custom paper slots: an administrator's change (ACustomPaperSizeSetInTheDeviceSheetIsThePagesSize)"},
      {{"IDD_CUSTOM_PAPER", 1010},
       "a custom paper's width: an administrator's change (ACustomPaperSizeSetInTheDeviceSheetIsThePagesSize)"},
      {{"IDD_CUSTOM_PAPER", 1011},
       "a custom paper's length: an administrator's change (ACustomPaperSizeSetInTheDeviceSheetIsThePagesSize)"},
      {{"IDD_CUSTOM_PAPER", 1565}, "the unit the sizes are shown in: the job reads the sizes"},
      {{"IDD_CUSTOM_PAPER", 1566}, "the unit the sizes are shown in: the job reads the sizes"},
      {{"IDD_CUSTOM_PAPER", 1014}, "a custom paper's own name: it only names the paper, no job reads it"},
      {{"IDD_CUSTOM_PAPER", 1204}, "a custom paper's own name: it only names the paper, no job reads it"},
  };
  // Controls that still need a row: each reads a setting the job reads,
  // and what it must change is still to be written down.
  const std::map<Key, const char*> noRowYet = {
  };
  std::set<Key> seen;
  const auto check = [&](const Key& key, const TemplateControl& c) {
    seen.insert(key);
    if (IsCommonButton(c) || (c.button && ButtonOpensOrCloses(DeviceSheetDialogs(), key.first, c.id))) return;
    if (rowed.count(key) || elsewhere.count(key) || noRowYet.count(key)) return;
    ADD_FAILURE() << c.name << " (" << key.second << ") of " << key.first << " has no row";
  };
  for (const TemplateControl& c : ChoiceControlsOf(kDeviceTabTemplates)) check({"tab " + std::to_string(c.place), c.id}, c);
  std::vector<std::string> names;
  for (const SheetDialog& d : DeviceSheetDialogs()) names.push_back(d.name);
  for (const TemplateControl& c : ChoiceControlsOf(names)) check({names[c.place - 1], c.id}, c);
  std::vector<std::string> places = names;
  for (std::size_t tab = 1; tab <= kDeviceTabTemplates.size(); ++tab) places.push_back("tab " + std::to_string(tab));
  for (const std::string& place : places)
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const Key& key) { return key.first == place; }))
        << "no choice of " << place << " was read";
  for (const auto* list : {&elsewhere, &noRowYet})
    for (const auto& [key, why] : *list)
      EXPECT_EQ(seen.count(key), 1u) << "control " << key.second << " (" << why << ") is no choice of " << key.first;
  for (const auto& [key, why] : elsewhere) {
    const std::string text = why;
    const std::size_t open = text.rfind('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    const std::string test = text.substr(open + 1, close - open - 1);
    if (test.find(' ') == std::string::npos) {
      EXPECT_TRUE(IsATestHere(test)) << "control " << key.second << " of " << key.first << " names " << test
                                     << ", which is no test here";
    }
  }
}

// Every dialog of the device sheet's table opens from it as listed.
TEST_F(PrintTest, EveryDialogOfTheDeviceSheetOpensAsListed) {
  ExpectEveryDialogOpensAsListed(DeviceSheetDialogs(), "--device", env_, dir_ / "sheet");
}

// An entry of the Device Options page's lists: the installed option's place
// in the page's list (1046, from 0), the entry's place in the list of its
// values (3742, from 0), and their names.
struct DeviceOptionEntry {
  int item;
  int entry;
  std::string setting;
  std::string name;
};

// Every entry of the Device Options page's lists as the sheet shows them:
// the page lists the installed options it knows (4097-4128, 4353-4364, in
// that order) that the model has, each with the model's options of it, read
// from the sample model's source.
std::vector<DeviceOptionEntry> DeviceOptionEntries() {
  std::ifstream in(fs::path(TARN_SOURCE_DIR) / "testdata" / "models" / "vtq820d.mdl");
  std::map<std::string, std::string> optionNames;            // option label: name
  std::map<long, std::pair<std::string, std::vector<std::string>>> settings;  // id: name, option labels
  std::string kind, label, line;
  long id = -1;
  bool named = false;
  const auto text = [](const std::string& l) {
    const std::size_t open = l.find('"');
    return open == std::string::npos ? std::string() : l.substr(open + 1, l.find('"', open + 1) - open - 1);
  };
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "record") {
      std::string word;
      words >> kind >> label;
      id = -1;
      named = false;
      while (words >> word)
        if (word == "id" && words >> word) id = std::stol(word, nullptr, 0);
      continue;
    }
    const bool setting = (kind == "device-setting" || kind == "setting") && id >= 0;
    if (first == "name" && !named) {
      named = true;
      if (setting) settings[id].first = text(line);
      if (kind == "device-option" || kind == "option") optionNames[label] = text(line);
    } else if (first == "option" && setting) {
      for (std::string option; words >> option;) settings[id].second.push_back(option);
    }
  }
  std::vector<DeviceOptionEntry> out;
  int item = 0;
  for (const auto& [setting, what] : settings) {
    if (!((setting >= 4097 && setting <= 4128) || (setting >= 4353 && setting <= 4364))) continue;
    for (std::size_t n = 0; n < what.second.size(); ++n)
      out.push_back({item, static_cast<int>(n), what.first, optionNames[what.second[n]]});
    ++item;
  }
  return out;
}

// The Device Options entries a list of device sheet steps picks (the entry
// of the values' list picked after the option picked in the list of
// options).
std::set<std::pair<int, int>> DeviceOptionEntriesOfSteps(const std::vector<std::string>& steps) {
  std::set<std::pair<int, int>> out;
  int item = 0;
  for (const std::string& step : steps) {
    std::istringstream words(step);
    std::string verb;
    int id = 0, index = 0;
    if (!(words >> verb >> id >> index) || verb != "select") continue;
    if (id == IDC_DEVOPT_OPTION_LIST) item = index;
    if (id == IDC_DEVOPT_OPTION_VALUE) out.insert({item, index});
  }
  return out;
}

// Every entry of every list of the Device Options page has a row: a row of
// the table of job controls whose device sheet steps pick it (it changes the
// job as its name says, or offers what its name says), of the table of
// controls not offered, or of the list below with the reason it has none
// (the entry the printer is installed with is every other row's). Listing
// one entry of a list is not enough: each is tried.
TEST_F(PrintTest, EveryEntryOfTheDeviceOptionsListsHasARow) {
  std::set<std::pair<int, int>> rowed;
  for (const SheetChoice& row : SheetChoiceRows())
    for (const auto* steps : {&row.printer, &row.device})
      for (const auto& e : DeviceOptionEntriesOfSteps(*steps)) rowed.insert(e);
  for (const NotOffered& row : NotOfferedRows())
    if (row.device)
      for (const auto& e : DeviceOptionEntriesOfSteps(row.steps)) rowed.insert(e);
  const std::map<std::pair<std::string, std::string>, const char*> elsewhere = {
      {{"Lower tray unit", "Not installed"}, "as the printer is installed: every other row's job"},
      {{"Finisher", "None"}, "as the printer is installed: every other row's job"},
      {{"Hard disk", "Installed"}, "as the printer is installed: every other row's job"},
      {{"Hard disk", "Not installed"},
       "refuses the jobs kept on the disk: their own test (ARuleThatOnlyRefusesHoldsForSetAndAtStartDoc)"},
      {{"8K/16K paper", "Off"}, "as the printer is installed: every other row's job"},
      {{"Sheets the finisher folds", "15 sheets"}, "as the printer is installed: every other row's job"},
  };
  // Entries that still need a row: each is offered and what it must change
  // is still to be settled.
  const std::map<std::pair<std::string, std::string>, const char*> noRowYet = {
      {{"8K/16K paper", "On"},
       "offers no paper: 8K and 16K have no form in the spooler's list, so the sample lists neither"},
  };
  const std::vector<DeviceOptionEntry> entries = DeviceOptionEntries();
  EXPECT_GE(entries.size(), 10u) << "the model's device options were not read";
  std::set<std::pair<std::string, std::string>> seen;
  for (const DeviceOptionEntry& e : entries) {
    const std::pair<std::string, std::string> key{e.setting, e.name};
    seen.insert(key);
    if (rowed.count({e.item, e.entry}) || elsewhere.count(key) || noRowYet.count(key)) continue;
    ADD_FAILURE() << "\"" << e.setting << "\": \"" << e.name << "\" (entry " << e.entry << " of option " << e.item
                  << ") has no row";
  }
  for (const auto* list : {&elsewhere, &noRowYet})
    for (const auto& [key, why] : *list)
      EXPECT_EQ(seen.count(key), 1u) << "\"" << key.first << "\": \"" << key.second << "\" (" << why
                                     << ") is no entry of the Device Options lists";
  for (const auto& [key, why] : elsewhere) {
    const std::string reason = why;
    const std::size_t open = reason.rfind('('), close = reason.rfind(')');
    if (open != std::string::npos && close > open) {
      EXPECT_TRUE(IsATestHere(reason.substr(open + 1, close - open - 1))) << reason;
    }
  }
}

// A dialog of a sheet's tables (one with tabs of its own, such as the
// colour adjustment, or without), by the sheet it opens from.
struct LeftOpenDialog {
  std::string sheet;  // "--document" or "--device"
  std::string name;
};

std::vector<LeftOpenDialog> DialogsOfBothSheets() {
  std::vector<LeftOpenDialog> all;
  for (const auto& [sheet, dialogs] : {std::pair{"--document", &DocumentSheetDialogs()},
                                       std::pair{"--device", &DeviceSheetDialogs()}})
    for (const SheetDialog& d : *dialogs)
      if (d.button != 0) all.push_back({sheet, d.name});  // a page reached by its tab in a sheet opened at another
  return all;
}

class EveryDialogLeftOpen : public PrintTest, public ::testing::WithParamInterface<LeftOpenDialog> {};

// Every dialog of the sheets' tables left open after the last step, with
// OK or Cancel asked for the sheet: the run fails (exit 1) naming the step
// that opened it, and the sheet stores nothing (the copies typed before it
// are not handed back).
TEST_P(EveryDialogLeftOpen, FailsTheRunNamingTheStep) {
  const LeftOpenDialog& p = GetParam();
  const std::vector<SheetDialog>& dialogs = p.sheet == "--document" ? DocumentSheetDialogs() : DeviceSheetDialogs();
  const auto d = std::find_if(dialogs.begin(), dialogs.end(), [&](const SheetDialog& x) { return x.name == p.name; });
  ASSERT_NE(d, dialogs.end());
  std::vector<std::string> steps = StepsOpening(dialogs, *d);
  ASSERT_FALSE(steps.empty());
  const std::string opener = steps.back();
  if (p.sheet == "--document") steps.insert(steps.begin(), "type 1011 3");
  for (const char* close : {"--apply", "--cancel"}) {
    SCOPED_TRACE(std::string(close) + " with " + p.name + " open");
    std::vector<std::string> args = {p.sheet};
    for (const std::string& step : steps) args.insert(args.end(), {"--do", step});
    args.push_back(close);
    const ToolRun sheet = RunTool(kUi, args, env_, dir_ / "sheet");
    EXPECT_EQ(1, sheet.status) << sheet.err;
    EXPECT_NE(std::string::npos,
              sheet.err.find("the dialog that \"" + opener + "\" opened was still open after the last step"))
        << sheet.err;
    if (p.sheet == "--document") {
      EXPECT_NE(std::string::npos, sheet.out.find("returned DEVMODE: none")) << sheet.out;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sheets, EveryDialogLeftOpen, ::testing::ValuesIn(DialogsOfBothSheets()),
                         [](const ::testing::TestParamInfo<LeftOpenDialog>& info) {
                           std::string name = info.param.sheet.substr(2) + "_" + info.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace tarnprinttest
