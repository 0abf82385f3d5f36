// Renders the desktop's icon from its SVG at one size of the icon theme, as a PNG with an alpha
// channel.
//
//   gv_svg2png IN.svg SIZE OUT.png
//
// It reads the few parts of SVG that resources/grayview.svg is drawn with, and refuses anything
// else, so that what a desktop's own renderer shows of the SVG is what this one made of it:
// rect, circle and polygon with a plain fill ("#rrggbb"), painted in order; groups, which may
// be clipped by a clip path of one such shape; comments. Each pixel is 16 x 16 samples, each
// sample the colour of the topmost shape over it, so edges are smooth and shapes that meet
// leave no seam.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/iconfiles.h"

namespace {

// ---- the shapes

struct Point {
  double x = 0, y = 0;
};

// One struct serves all three kinds: kind decides which fields Contains reads, and the others keep
// their zeros. ShapeOf fills it, except for clip, which Read sets once it knows the group around
// the shape.
struct Shape {
  enum class Kind { Rect, Circle, Polygon } kind = Kind::Rect;
  double x = 0, y = 0, width = 0, height = 0;  // Rect
  double cx = 0, cy = 0, r = 0;                // Circle
  std::vector<Point> points;                   // Polygon
  std::uint32_t rgb = 0;                       // 0xRRGGBB
  // An index into Drawing::clips rather than a pointer, so it stays valid while that vector grows.
  std::optional<std::size_t> clip;             // the shape whose inside it is limited to

  bool Contains(double u, double v) const {
    switch (kind) {
      case Kind::Rect:
        // The left and top edges belong to the rect, the right and bottom ones do not. Of two
        // rects meeting at x = 10, a sample exactly at 10 falls in the right one alone.
        return u >= x && u < x + width && v >= y && v < y + height;
      case Kind::Circle:
        return (u - cx) * (u - cx) + (v - cy) * (v - cy) < r * r;
      case Kind::Polygon: {
        bool inside = false;  // even-odd: the crossings of a ray to the right
        // j trails i by one and starts at the last point, which closes the outline. There must be
        // at least one point, or size() - 1 wraps round; ShapeOf lets no polygon through with
        // fewer than three.
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
          const Point& a = points[i];
          const Point& b = points[j];
          // An edge counts only if its ends lie on different sides of v, so a horizontal edge is
          // passed over and the division is never by zero. For the edge (0,0) to (4,8) at v = 2
          // the crossing is at 0 + 2 * 4 / 8 = 1: u = 0.5 toggles inside, u = 1 does not.
          if ((a.y > v) != (b.y > v) && u < a.x + (v - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
        }
        return inside;
      }
    }
    return false;
  }
};

struct Drawing {
  double width = 0, height = 0;  // the view box
  std::vector<Shape> clips;
  std::vector<Shape> shapes;  // in painting order
};

// ---- reading the SVG

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// The whole text must be one finite number: an empty string, a unit as in "12px", "inf" and "nan"
// are all refused.
double Number(const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) Fail("not a number: '" + text + "'");
  return v;
}

std::vector<double> Numbers(const std::string& text) {
  std::string spaced = text;
  for (char& c : spaced)
    if (c == ',') c = ' ';
  // Commas are spaces by now, so "0,0 10,0" and "0 0 10 0" both give four values. Text without a
  // word gives an empty list, and the callers check the count.
  std::istringstream in(spaced);
  std::vector<double> values;
  std::string word;
  while (in >> word) values.push_back(Number(word));
  return values;
}

std::uint32_t Fill(const std::string& text) {
  // Fixing the length at seven refuses the short form "#fff", which would otherwise be read as
  // 0x000FFF.
  if (text.size() != 7 || text[0] != '#') Fail("a fill is #rrggbb, not '" + text + "'");
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str() + 1, &end, 16);
  if (*end != '\0') Fail("a fill is #rrggbb, not '" + text + "'");
  return static_cast<std::uint32_t>(v);
}

struct Tag {
  std::string name;
  std::map<std::string, std::string> attributes;
  bool closing = false;       // </name>
  bool self_closing = false;  // <name ... />
};

// The tags of the document in order, comments and the XML declaration left out.
std::vector<Tag> Tags(std::string_view text) {
  std::vector<Tag> tags;
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = text.find('<', at);
    if (open == std::string_view::npos) break;
    // Only white space may stand between two tags, so a text node is refused instead of being
    // dropped unseen.
    for (std::size_t i = at; i < open; ++i)
      if (!std::isspace(static_cast<unsigned char>(text[i]))) Fail("text outside a tag");
    // Comments are tested before the general search for '>', because a comment may hold whole tags
    // and would otherwise end at the first '>' inside it.
    if (text.substr(open, 4) == "<!--") {
      const std::size_t end = text.find("-->", open);
      if (end == std::string_view::npos) Fail("a comment without its end");
      at = end + 3;
      continue;
    }
    const std::size_t close = text.find('>', open);
    if (close == std::string_view::npos) Fail("a tag without its end");
    std::string_view inside = text.substr(open + 1, close - open - 1);
    at = close + 1;
    if (inside.starts_with('?')) continue;  // <?xml ...?>
    Tag tag;
    if (inside.starts_with('/')) {
      tag.closing = true;
      inside.remove_prefix(1);
    }
    // The slash goes before the name and the attributes are split off; left in place, "<g/>" would
    // be named "g/" and the last slash of a rect would be taken for the start of an attribute.
    if (inside.ends_with('/')) {
      tag.self_closing = true;
      inside.remove_suffix(1);
    }
    std::size_t i = 0;
    while (i < inside.size() && !std::isspace(static_cast<unsigned char>(inside[i]))) ++i;
    tag.name = inside.substr(0, i);
    for (;;) {
      while (i < inside.size() && std::isspace(static_cast<unsigned char>(inside[i]))) ++i;
      if (i == inside.size()) break;
      // i stands on the first character of an attribute's name here. For x="12" the name runs up
      // to eq, the value begins at eq + 2, past the quote, and its length is end - eq - 2 = 2.
      const std::size_t eq = inside.find('=', i);
      if (eq == std::string_view::npos || eq + 1 >= inside.size() || inside[eq + 1] != '"')
        Fail("an attribute is name=\"value\" in <" + tag.name + ">");
      const std::size_t end = inside.find('"', eq + 2);
      if (end == std::string_view::npos) Fail("an attribute's value without its end in <" + tag.name + ">");
      tag.attributes[std::string(inside.substr(i, eq - i))] = inside.substr(eq + 2, end - eq - 2);
      i = end + 1;
    }
    tags.push_back(std::move(tag));
  }
  return tags;
}

// The attribute, which the element must have.
const std::string& Need(const Tag& tag, const std::string& name) {
  const auto it = tag.attributes.find(name);
  if (it == tag.attributes.end()) Fail("<" + tag.name + "> needs " + name);
  return it->second;
}

// Fails on the first attribute outside known, so that a stroke or an opacity stops the run instead
// of being left out of the picture.
void OnlyKnown(const Tag& tag, const std::set<std::string>& known) {
  for (const auto& [name, value] : tag.attributes)
    if (!known.contains(name))
      Fail("<" + tag.name + "> with " + name + ", which this renderer does not draw");
}

// The shape of a rect, circle or polygon tag; std::nullopt for any other tag.
std::optional<Shape> ShapeOf(const Tag& tag, bool filled) {
  Shape s;
  // A shape in a clip path is read with filled false: it has no colour of its own, and a fill on
  // it is refused as unknown.
  const std::set<std::string> fill = filled ? std::set<std::string>{"fill"} : std::set<std::string>{};
  const auto known = [&](std::set<std::string> names) {
    names.insert(fill.begin(), fill.end());
    OnlyKnown(tag, names);
  };
  if (tag.name == "rect") {
    known({"x", "y", "width", "height"});
    s.kind = Shape::Kind::Rect;
    s.x = Number(Need(tag, "x"));
    s.y = Number(Need(tag, "y"));
    s.width = Number(Need(tag, "width"));
    s.height = Number(Need(tag, "height"));
  } else if (tag.name == "circle") {
    known({"cx", "cy", "r"});
    s.kind = Shape::Kind::Circle;
    s.cx = Number(Need(tag, "cx"));
    s.cy = Number(Need(tag, "cy"));
    s.r = Number(Need(tag, "r"));
  } else if (tag.name == "polygon") {
    known({"points"});
    s.kind = Shape::Kind::Polygon;
    const std::vector<double> v = Numbers(Need(tag, "points"));
    if (v.size() < 6 || v.size() % 2 != 0) Fail("a polygon needs three points or more");
    for (std::size_t i = 0; i < v.size(); i += 2) s.points.push_back({v[i], v[i + 1]});
  } else {
    // Returned before any check of the fill, so that the caller can word the error for where the
    // tag stands.
    return std::nullopt;
  }
  if (filled) s.rgb = Fill(Need(tag, "fill"));
  // Read never puts a shape on its stack of open elements, so a separate closing tag would have
  // nothing to match.
  if (!tag.self_closing) Fail("<" + tag.name + "> holds nothing: write it <" + tag.name + " .../>");
  return s;
}

Drawing Read(std::string_view text) {
  const std::vector<Tag> tags = Tags(text);
  if (tags.empty() || tags.front().name != "svg" || tags.front().closing) Fail("not an SVG");
  const Tag& svg = tags.front();
  OnlyKnown(svg, {"xmlns", "width", "height", "viewBox"});
  const std::vector<double> box = Numbers(Need(svg, "viewBox"));
  if (box.size() != 4 || box[0] != 0 || box[1] != 0 || box[2] <= 0 || box[3] <= 0)
    Fail("the view box is 0 0 width height");
  Drawing d{box[2], box[3], {}, {}};

  std::map<std::string, std::size_t> clip_ids;
  std::vector<std::string> open{"svg"};  // the elements we are inside
  // Runs alongside open: one entry for the SVG itself, then one for each open group, giving the
  // clip in force there. The first is never popped, so back() has a value to give throughout.
  std::vector<std::optional<std::size_t>> group_clip{std::nullopt};
  std::string clip_id;  // inside <clipPath>: its id, until its one shape is read
  for (std::size_t i = 1; i < tags.size(); ++i) {
    const Tag& tag = tags[i];
    if (tag.closing) {
      if (open.empty() || open.back() != tag.name) Fail("</" + tag.name + "> closes nothing open");
      if (tag.name == "g") group_clip.pop_back();
      // The id is cleared when the shape is read, so one still set at the closing tag means that
      // the clip path was empty.
      if (tag.name == "clipPath" && !clip_id.empty()) Fail("clip path " + clip_id + " has no shape");
      open.pop_back();
      continue;
    }
    if (open.empty()) Fail("<" + tag.name + "> after the end of the SVG");
    const std::string& parent = open.back();
    if (tag.name == "defs") {
      OnlyKnown(tag, {});
      if (!tag.self_closing) open.push_back("defs");
    } else if (tag.name == "clipPath") {
      if (parent != "defs") Fail("a clip path stands in <defs>");
      OnlyKnown(tag, {"id"});
      clip_id = Need(tag, "id");
      if (tag.self_closing) Fail("clip path " + clip_id + " has no shape");
      open.push_back("clipPath");
    } else if (tag.name == "g") {
      if (parent != "svg" && parent != "g") Fail("a group stands in the SVG or in a group");
      OnlyKnown(tag, {"clip-path"});
      // A group without a clip-path of its own passes on the clip of the group around it.
      std::optional<std::size_t> clip = group_clip.back();
      if (const auto it = tag.attributes.find("clip-path"); it != tag.attributes.end()) {
        const std::string& ref = it->second;
        if (!ref.starts_with("url(#") || !ref.ends_with(")")) Fail("a clip path is url(#id)");
        // For "url(#a)", seven characters long, this takes 7 - 6 = 1 character from position 5:
        // "a". Only clip paths already read are in the map, so a definition must come before its
        // use.
        const auto c = clip_ids.find(ref.substr(5, ref.size() - 6));
        if (c == clip_ids.end()) Fail("no clip path " + ref);
        // A Shape has room for one clip only, so the intersection of two cannot be expressed.
        if (clip) Fail("a clipped group inside a clipped group");
        clip = c->second;
      }
      if (!tag.self_closing) {
        open.push_back("g");
        group_clip.push_back(clip);
      }
    } else if (parent == "clipPath") {
      std::optional<Shape> shape = ShapeOf(tag, false);
      if (!shape) Fail("<" + tag.name + "> in a clip path");
      // The first shape cleared the id, so a second one in the same clip path ends here.
      if (clip_id.empty()) Fail("a clip path of more than one shape");
      // The size before the push is the index the new shape gets.
      clip_ids[clip_id] = d.clips.size();
      d.clips.push_back(std::move(*shape));
      clip_id.clear();
    } else {
      std::optional<Shape> shape = ShapeOf(tag, true);
      if (!shape) Fail("<" + tag.name + ">, which this renderer does not draw");
      if (parent != "svg" && parent != "g") Fail("<" + tag.name + "> in <" + parent + ">");
      shape->clip = group_clip.back();
      d.shapes.push_back(std::move(*shape));
    }
  }
  if (!open.empty()) Fail("<" + open.back() + "> is not closed");
  return d;
}

// ---- drawing

constexpr int kSamples = 16;  // a pixel's samples each way

// RGBA rows, straight alpha.
std::vector<std::uint8_t> Render(const Drawing& d, int size) {
  // Starts as all zeros, so a pixel that is skipped below stays fully transparent.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
  // Each axis has its own scale: a view box that is not square is stretched to fill the square
  // image.
  const double sx = d.width / size, sy = d.height / size;
  for (int py = 0; py < size; ++py)
    for (int px = 0; px < size; ++px) {
      std::uint32_t r = 0, g = 0, b = 0, covered = 0;
      for (int j = 0; j < kSamples; ++j)
        for (int i = 0; i < kSamples; ++i) {
          // The middle of the sample, in view box units. With a view box 64 wide and a size of 32,
          // sx is 2, and the first sample of pixel 3 lies at (3 + 0.5 / 16) * 2 = 6.0625.
          const double u = (px + (i + 0.5) / kSamples) * sx;
          const double v = (py + (j + 0.5) / kSamples) * sy;
          // Backwards through the painting order, so the first hit is the topmost shape and the
          // break leaves the ones beneath uncounted. Where a clip cuts a shape away, the search
          // goes on to those below it.
          for (auto s = d.shapes.rbegin(); s != d.shapes.rend(); ++s) {
            if (!s->Contains(u, v) || (s->clip && !d.clips[*s->clip].Contains(u, v))) continue;
            r += s->rgb >> 16 & 0xFF;
            g += s->rgb >> 8 & 0xFF;
            b += s->rgb & 0xFF;
            ++covered;
            break;
          }
        }
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(py) * static_cast<std::size_t>(size) +
                               static_cast<std::size_t>(px)) *
                              4];
      // Also keeps the divisions below from dividing by zero.
      if (covered == 0) continue;  // transparent black
      // The average colour of the samples covered, rounded; the share covered, rounded.
      p[0] = static_cast<std::uint8_t>((r + covered / 2) / covered);
      // Divided by the samples covered, not by all 256: an edge pixel keeps the shape's full
      // colour, and only its alpha says how little of it is covered.
      p[1] = static_cast<std::uint8_t>((g + covered / 2) / covered);
      p[2] = static_cast<std::uint8_t>((b + covered / 2) / covered);
      // Half of the 256 samples gives (128 * 255 + 128) / 256 = 128, all of them (256 * 255 + 128)
      // / 256 = 255.
      p[3] = static_cast<std::uint8_t>((covered * 255 + kSamples * kSamples / 2) / (kSamples * kSamples));
    }
  return rgba;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s IN.svg SIZE OUT.png\n", argv[0]);
    return 2;
  }
  try {
    const int size = std::atoi(argv[2]);
    // Text that does not begin with a number comes out of atoi as 0 and is refused here too.
    if (size < 1 || size > 1024) Fail(std::string("a size of 1 to 1024 pixels, not ") + argv[2]);
    const Drawing drawing = Read(gvtools::ReadFile(argv[1]));
    // The drawing is read and rendered in full before WritePng is called, so an SVG that is
    // refused leaves OUT.png as it was.
    gvtools::WritePng(argv[3], size, size, Render(drawing, size));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], e.what());
    return 1;
  }
  return 0;
}
