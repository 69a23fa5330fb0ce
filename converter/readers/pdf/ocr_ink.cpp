#include "converter/readers/pdf/ocr_ink.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numeric>

#include <leptonica/allheaders.h>

namespace vellumo::pdf::ink {
namespace {

constexpr std::array<float, 8> SHEARS = {0, 0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.35f};
constexpr std::size_t MAX_PIECES = 40000;  // more pieces of ink than this: specks, not text

struct PixRelease {
  void operator()(Pix* p) const { pixDestroy(&p); }
};
struct BoxaRelease {
  void operator()(Boxa* b) const { boxaDestroy(&b); }
};

// Bits of a 1-bit image, read in place.
struct Bits {
  const l_uint32* data;
  int wpl, width, height;
  explicit Bits(const Pix* p)
      : data(pixGetData(const_cast<Pix*>(p))),
        wpl(pixGetWpl(p)),
        width(pixGetWidth(p)),
        height(pixGetHeight(p)) {}
  bool at(int x, int y) const { return (data[y * wpl + (x >> 5)] >> (31 - (x & 31))) & 1; }
  PixelBox clip(PixelBox b) const {
    return {std::clamp(b.x0, 0, width), std::clamp(b.y0, 0, height), std::clamp(b.x1, 0, width),
            std::clamp(b.y1, 0, height)};
  }
};

}  // namespace

float stroke_width(const Pix* grey, PixelBox box) {
  const int width = pixGetWidth(grey), height = pixGetHeight(grey);
  const PixelBox b{std::clamp(box.x0, 0, width), std::clamp(box.y0, 0, height), std::clamp(box.x1, 0, width),
                   std::clamp(box.y1, 0, height)};
  if (b.width() <= 0 || b.height() <= 0) return 0;
  const l_uint32* data = pixGetData(const_cast<Pix*>(grey));
  const int wpl = pixGetWpl(grey);
  auto value = [&](int x, int y) { return static_cast<int>(GET_DATA_BYTE(data + y * wpl, x)); };
  std::array<int, 256> histogram{};
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) ++histogram[static_cast<std::size_t>(value(x, y))];
  const long total = static_cast<long>(b.width()) * b.height();
  auto level = [&](long rank) {
    long seen = 0;
    for (int v = 0; v < 256; ++v)
      if ((seen += histogram[static_cast<std::size_t>(v)]) > rank) return v;
    return 255;
  };
  const int ink = level(total / 50), paper = level(total * 4 / 5);
  if (paper - ink < 24) return 0;  // no contrast to tell strokes by
  const int cut = (ink + paper) / 2;
  auto dark = [&](int x, int y) {
    return x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1 && value(x, y) < cut;
  };
  long area = 0, edges = 0;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) {
      if (!dark(x, y)) continue;
      ++area;
      edges += !dark(x - 1, y) + !dark(x + 1, y) + !dark(x, y - 1) + !dark(x, y + 1);
    }
  return edges ? 2.0f * static_cast<float>(area) / static_cast<float>(edges) : 0;
}

int core_height(const Pix* bin, const std::vector<PixelBox>& words, float share) {
  const Bits bits(bin);
  std::vector<int> rows;  // row counts, each word's densest row at `middle`
  int middle = 0;
  for (const PixelBox& box : words) {
    const PixelBox b = bits.clip(box);
    if (b.width() <= 0 || b.height() <= 0) continue;
    std::vector<int> own(static_cast<std::size_t>(b.height()), 0);
    for (int y = b.y0; y < b.y1; ++y)
      for (int x = b.x0; x < b.x1; ++x) own[static_cast<std::size_t>(y - b.y0)] += bits.at(x, y);
    const int peak = static_cast<int>(std::max_element(own.begin(), own.end()) - own.begin());
    // Room above and below the peak for this word's rows.
    if (peak > middle) {
      rows.insert(rows.begin(), static_cast<std::size_t>(peak - middle), 0);
      middle = peak;
    }
    const int below = static_cast<int>(own.size()) - peak;
    if (middle + below > static_cast<int>(rows.size()))
      rows.resize(static_cast<std::size_t>(middle + below), 0);
    for (int k = 0; k < static_cast<int>(own.size()); ++k)
      rows[static_cast<std::size_t>(middle - peak + k)] += own[static_cast<std::size_t>(k)];
  }
  if (rows.empty()) return 0;
  const auto peak = static_cast<std::size_t>(std::max_element(rows.begin(), rows.end()) - rows.begin());
  if (rows[peak] == 0) return 0;
  const float floor = share * static_cast<float>(rows[peak]);
  std::size_t top = peak, bottom = peak;
  while (top > 0 && static_cast<float>(rows[top - 1]) >= floor) --top;
  while (bottom + 1 < rows.size() && static_cast<float>(rows[bottom + 1]) >= floor) ++bottom;
  return static_cast<int>(bottom - top + 1);
}

float coverage(const Pix* bin, PixelBox box) {
  const Bits bits(bin);
  const PixelBox b = bits.clip(box);
  if (b.width() <= 0 || b.height() <= 0) return 0;
  long ink = 0;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) ink += bits.at(x, y);
  return static_cast<float>(ink) / static_cast<float>(b.width() * b.height());
}

float slant(const Pix* bin, PixelBox box) {
  const Bits bits(bin);
  const PixelBox b = bits.clip(box);
  if (b.width() <= 0 || b.height() <= 0) return 0;
  // Sheared back by the right angle, the strokes stand in few columns: the profile of ink
  // over the columns is at its sharpest.
  const int reach = static_cast<int>(std::ceil(static_cast<float>(b.height()) * SHEARS.back())) + 1;
  std::vector<int> columns(static_cast<std::size_t>(b.width() + reach), 0);
  float best = 0;
  double best_score = -1;
  for (float shear : SHEARS) {
    std::fill(columns.begin(), columns.end(), 0);
    for (int y = b.y0; y < b.y1; ++y) {
      const int shift = reach - 1 - static_cast<int>(static_cast<float>(b.y1 - 1 - y) * shear);
      for (int x = b.x0; x < b.x1; ++x)
        if (bits.at(x, y)) ++columns[static_cast<std::size_t>(x - b.x0 + shift)];
    }
    double score = 0;
    for (int c : columns) score += static_cast<double>(c) * c;
    if (score > best_score * 1.0001) best_score = score, best = shear;
  }
  return best;
}

std::vector<PixelBox> pieces(const Pix* bin, PixelBox area) {
  std::vector<PixelBox> out;
  area = Bits(bin).clip(area);
  if (area.width() <= 0 || area.height() <= 0) return out;
  std::unique_ptr<::Box, void (*)(::Box*)> clip(boxCreate(area.x0, area.y0, area.width(), area.height()),
                                                [](::Box* b) { boxDestroy(&b); });
  std::unique_ptr<Pix, PixRelease> part(clip ? pixClipRectangle(const_cast<Pix*>(bin), clip.get(), nullptr)
                                             : nullptr);
  if (!part) return out;
  std::unique_ptr<Boxa, BoxaRelease> found(pixConnCompBB(part.get(), 8));
  if (!found) return out;
  for (l_int32 i = 0; i < boxaGetCount(found.get()); ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxaGetBoxGeometry(found.get(), i, &x, &y, &w, &h);
    out.push_back({area.x0 + x, area.y0 + y, area.x0 + x + w, area.y0 + y + h});
  }
  return out;
}

bool full_stop(const Pix* bin, PixelBox figures, PixelBox beside) {
  const Bits bits(bin);
  const int h = figures.height();
  const PixelBox area = bits.clip({beside.x0, figures.y0, beside.x1, figures.y1 + h / 5 + 1});
  if (h < 6 || area.width() <= 0 || area.height() <= 0) return false;
  const int smallest = std::max(2, h / 10), largest = h * 45 / 100;
  for (const PixelBox& p : pieces(bin, area)) {
    const int w = p.width(), ph = p.height();
    // Round, filled, low on the line: not a speck, a comma's tail, a dash or a letter's piece.
    if (w < smallest || ph < smallest || w > largest || ph > largest) continue;
    if (5 * std::abs(w - ph) > 3 * std::max(w, ph)) continue;
    if (p.y0 < figures.y0 + h / 2 || std::abs(p.y1 - figures.y1) > h / 5) continue;
    // Cut by the far edge: a piece of the next word's letter.
    if (beside.x0 >= figures.x1 ? p.x1 >= area.x1 : p.x0 <= area.x0) continue;
    long ink = 0;
    for (int yy = p.y0; yy < p.y1; ++yy)
      for (int xx = p.x0; xx < p.x1; ++xx) ink += bits.at(xx, yy);
    if (5 * ink >= 2L * w * ph) return true;
  }
  return false;
}

char colon_or_semicolon(const Pix* bin, PixelBox mark, int line_height) {
  // The marks whole within the box, a little wider, and as far down as a tail reaches.
  const PixelBox area{mark.x0 - 2, mark.y0 - 2, mark.x1 + 2, mark.y1 + std::max(2, line_height * 3 / 10)};
  std::vector<PixelBox> marks;
  for (const PixelBox& p : pieces(bin, area)) {
    if ((p.width() < 2 && p.height() < 2) || p.y0 >= mark.y1) continue;         // a speck, the next line
    if (2 * p.height() > line_height || 2 * p.width() > line_height) continue;  // a letter the box holds
    if (p.x0 <= area.x0 || p.x1 >= area.x1 || p.y1 >= area.y1) return 0;        // a letter beside it
    marks.push_back(p);
  }
  if (marks.size() != 2) return 0;
  std::sort(marks.begin(), marks.end(), [](const PixelBox& a, const PixelBox& b) { return a.y0 < b.y0; });
  const PixelBox &dot = marks[0], &lower = marks[1];
  if (lower.y0 < dot.y1 || std::min(dot.x1, lower.x1) <= std::max(dot.x0, lower.x0)) return 0;
  // A comma's tail makes the lower mark half as tall again as the dot above it at least.
  if (2 * lower.height() >= 3 * dot.height()) return ';';
  if (4 * lower.height() <= 5 * dot.height() && 2 * lower.width() <= 3 * dot.width()) return ':';
  return 0;
}

bool low_bar(const Pix* bin, PixelBox gap, int line_height, int cell) {
  const int thin = std::max(2, line_height / 6);
  // Looked for a cell further each side: a rule under the words (a link, underlined text)
  // runs on past the blank, an underscore stops within a cell of it.
  for (const PixelBox& p : pieces(bin, {gap.x0 - cell, gap.y0, gap.x1 + cell, gap.y1})) {
    const int over = std::min(p.x1, gap.x1) - std::max(p.x0, gap.x0);
    if (5 * over >= 3 * gap.width() && p.width() <= gap.width() + cell && p.height() <= thin && p.y0 > gap.y0)
      return true;
  }
  return false;
}

namespace {

constexpr int PICTURE_LINES = 3;          // a picture's piece is this many lines tall and wide at least
constexpr float PICTURE_DENSITY = 0.12f;  // and this share of its box is ink
constexpr l_int32 MAX_PICTURE_PIECES = 2000;

long ink_in(const Pix* pix, PixelBox box) {
  box = Bits(pix).clip(box);
  if (box.width() <= 0 || box.height() <= 0) return 0;
  std::unique_ptr<::Box, void (*)(::Box*)> b(boxCreate(box.x0, box.y0, box.width(), box.height()),
                                             [](::Box* p) { boxDestroy(&p); });
  l_int32 count = 0;
  if (!b || pixCountPixelsInRect(const_cast<Pix*>(pix), b.get(), &count, nullptr) != 0) return 0;
  return count;
}

}  // namespace

PictureInk::PictureInk(const Pix* bin, int line_height) : bin_(bin) {
  const int least = PICTURE_LINES * std::max(line_height, 8);
  l_int32 changed = 0;
  std::unique_ptr<Pix, PixRelease> large(
      pixSelectBySize(const_cast<Pix*>(bin), least, least, 8, L_SELECT_IF_BOTH, L_SELECT_IF_GTE, &changed));
  if (!large) return;
  Pixa* parts = nullptr;
  std::unique_ptr<Boxa, BoxaRelease> boxes(pixConnComp(large.get(), &parts, 8));
  std::unique_ptr<Pixa, void (*)(Pixa*)> own(parts, [](Pixa* p) { pixaDestroy(&p); });
  if (!boxes || !parts) return;
  const l_int32 n = std::min<l_int32>(pixaGetCount(parts), MAX_PICTURE_PIECES);
  for (l_int32 i = 0; i < n; ++i) {
    std::unique_ptr<Pix, PixRelease> part(pixaGetPix(parts, i, L_CLONE));
    l_int32 x = 0, y = 0, w = 0, h = 0, count = 0;
    boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
    if (!part || pixCountPixels(part.get(), &count, nullptr) != 0) continue;
    if (static_cast<float>(count) < PICTURE_DENSITY * static_cast<float>(w) * static_cast<float>(h)) continue;
    pieces_.push_back({{x, y, x + w, y + h}, part.release()});
  }
}

bool PictureInk::within(PixelBox box) const {
  const int x = (box.x0 + box.x1) / 2, y = (box.y0 + box.y1) / 2;
  const long page = static_cast<long>(pixGetWidth(bin_)) * pixGetHeight(bin_);
  return std::any_of(pieces_.begin(), pieces_.end(), [&](const Piece& p) {
    const PixelBox& b = p.box;
    return 2L * b.width() * b.height() < page && x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1;
  });
}

PictureInk::~PictureInk() {
  for (Piece& p : pieces_) pixDestroy(&p.ink);
}

float PictureInk::share(PixelBox box) const {
  if (pieces_.empty()) return 0;
  const int grow = box.height() / 4;
  long picture = 0;
  for (const Piece& p : pieces_) {
    const PixelBox& b = p.box;
    if (b.x1 <= box.x0 || b.x0 >= box.x1 || b.y1 <= box.y0 || b.y0 >= box.y1) continue;
    if (b.x0 >= box.x0 - grow && b.x1 <= box.x1 + grow && b.y0 >= box.y0 - grow && b.y1 <= box.y1 + grow)
      continue;  // a letter of the word
    picture += ink_in(p.ink, {box.x0 - b.x0, box.y0 - b.y0, box.x1 - b.x0, box.y1 - b.y0});
  }
  const long all = picture ? ink_in(bin_, box) : 0;
  return all > 0 ? static_cast<float>(picture) / static_cast<float>(all) : 0;
}

Unread unread_ink(const Pix* bin, const std::vector<PixelBox>& read, int line_height, std::size_t most) {
  Unread unread;
  std::vector<PixelBox>& out = unread.lines;
  if (line_height <= 0) return unread;
  std::unique_ptr<Pix, PixRelease> rest(pixCopy(nullptr, const_cast<Pix*>(bin)));
  if (!rest) return unread;
  const int pad = std::max(2, line_height / 8);
  for (const PixelBox& r : read) {
    std::unique_ptr<::Box, void (*)(::Box*)> clear(
        boxCreate(r.x0 - pad, r.y0 - pad, r.width() + 2 * pad, r.height() + 2 * pad),
        [](::Box* b) { boxDestroy(&b); });
    if (clear) pixClearInRect(rest.get(), clear.get());
  }
  std::unique_ptr<Boxa, BoxaRelease> pieces(pixConnCompBB(rest.get(), 8));
  if (!pieces) return unread;
  const auto n = static_cast<std::size_t>(boxaGetCount(pieces.get()));
  if (n > MAX_PIECES) return unread;
  // Pieces of letter height; dots and specks go with the line they stand in once it is read.
  const int low = std::max(2, line_height * 3 / 10), high = line_height * 5 / 2;
  const int small = std::max(2, line_height * 15 / 100), large = line_height * 6 / 10;
  const Bits bits(rest.get());
  std::vector<PixelBox> parts;
  for (std::size_t i = 0; i < n; ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxaGetBoxGeometry(pieces.get(), static_cast<l_int32>(i), &x, &y, &w, &h);
    if (h >= low && h <= high && w <= 12 * line_height) parts.push_back({x, y, x + w, y + h});
    // A bullet: round, filled or a ring, smaller than a letter and larger than a speck.
    if (w >= small && h >= small && w <= large && h <= large && 10 * std::abs(w - h) <= 4 * std::max(w, h)) {
      long ink = 0;
      for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx) ink += bits.at(xx, yy);
      if (10 * ink >= 3L * w * h) unread.marks.push_back({x, y, x + w, y + h});
    }
  }
  std::sort(parts.begin(), parts.end(), [](const PixelBox& a, const PixelBox& b) { return a.x0 < b.x0; });
  // Side by side on one line: joined.
  std::vector<std::size_t> group(parts.size());
  std::iota(group.begin(), group.end(), 0);
  auto root = [&](std::size_t i) {
    while (group[i] != i) i = group[i] = group[group[i]];
    return i;
  };
  const int gap = line_height * 3;  // a list label stands a tab away from its text
  for (std::size_t i = 0; i < parts.size(); ++i)
    for (std::size_t j = i + 1; j < parts.size() && parts[j].x0 <= parts[i].x1 + gap; ++j) {
      const int shared = std::min(parts[i].y1, parts[j].y1) - std::max(parts[i].y0, parts[j].y0);
      if (2 * shared >= std::min(parts[i].height(), parts[j].height())) group[root(j)] = root(i);
    }
  std::vector<PixelBox> joined(parts.size());
  std::vector<int> members(parts.size(), 0);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t r = root(i);
    PixelBox& g = joined[r];
    g = members[r] == 0 ? parts[i]
                        : PixelBox{std::min(g.x0, parts[i].x0), std::min(g.y0, parts[i].y0),
                                   std::max(g.x1, parts[i].x1), std::max(g.y1, parts[i].y1)};
    ++members[r];
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const PixelBox& g = joined[i];
    if (members[i] == 0 || g.height() > high || g.width() < line_height) continue;
    if (members[i] < 2 && g.width() < 2 * line_height) continue;
    out.push_back(g);
  }
  std::sort(out.begin(), out.end(),
            [](const PixelBox& a, const PixelBox& b) { return a.width() > b.width(); });
  if (out.size() > most) out.resize(most);
  return unread;
}

}  // namespace vellumo::pdf::ink
