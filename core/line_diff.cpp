#include "line_diff.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// A line of `text` with its LF, if it has one.
std::string_view lineFrom(std::string_view text, size_t begin) {
  auto lf = static_cast<const char*>(std::memchr(text.data() + begin, '\n', text.size() - begin));
  size_t end = lf != nullptr ? static_cast<size_t>(lf - text.data()) + 1 : text.size();
  return text.substr(begin, end - begin);
}

// The line of `text` that ends at `end` (exclusive).
std::string_view lineBefore(std::string_view text, size_t end) {
  size_t begin = end - 1;  // past its own LF
  while (begin > 0 && text[begin - 1] != '\n') --begin;
  return text.substr(begin, end - begin);
}

// Only the same bytes are the same line: a line end the write adds to the
// file's last line is a change of that line too.
bool sameLine(std::string_view before, std::string_view after) {
  return before == after;
}

// The first `n` bytes of both agree up to this offset: most of a file does.
size_t firstDifference(const char* x, const char* y, size_t n) {
  constexpr size_t block = 4096;
  size_t i = 0;
  while (i + block <= n && std::memcmp(x + i, y + i, block) == 0) i += block;
  while (i < n && x[i] == y[i]) ++i;
  return i;
}

// How many of the last `n` bytes of both agree, from their ends.
size_t equalTail(const char* xEnd, const char* yEnd, size_t n) {
  constexpr size_t block = 4096;
  size_t i = 0;
  while (i + block <= n && std::memcmp(xEnd - i - block, yEnd - i - block, block) == 0) i += block;
  while (i < n &&
         xEnd[-1 - static_cast<std::ptrdiff_t>(i)] == yEnd[-1 - static_cast<std::ptrdiff_t>(i)])
    ++i;
  return i;
}

// Skips the equal lines from the top: the equal bytes up to the start of
// the line where they first differ, then line by line. `b` and `a` are left
// at the first line that differs; the result is the count of lines above it.
int32_t skipEqualTop(std::string_view before, std::string_view after, size_t& b, size_t& a) {
  b = firstDifference(before.data(), after.data(), std::min(before.size(), after.size()));
  while (b > 0 && before[b - 1] != '\n') --b;
  a = b;
  int32_t top = static_cast<int32_t>(std::count(before.begin(), before.begin() + b, '\n'));
  while (b < before.size() && a < after.size()) {
    std::string_view x = lineFrom(before, b), y = lineFrom(after, a);
    if (!sameLine(x, y)) break;
    b += x.size();
    a += y.size();
    ++top;
  }
  return top;
}

// Skips the equal lines from the bottom, never back into the top's (that
// end at `b` and `a`): the equal bytes from the line after the one where
// they last differ, then line by line. `bEnd` and `aEnd` are left after the
// last line that differs.
void skipEqualBottom(std::string_view before, std::string_view after, size_t b, size_t a,
                     size_t& bEnd, size_t& aEnd) {
  bEnd = before.size();
  aEnd = after.size();
  size_t tail = equalTail(before.data() + bEnd, after.data() + aEnd, std::min(bEnd - b, aEnd - a));
  size_t from = bEnd - tail;
  // Unless the equal bytes reach back to the equal lines, the byte before
  // them differs: their first whole line starts after their first LF. An
  // empty file's bytes may be at no address, which memchr must not be given.
  if (from < bEnd && (from > b || aEnd - tail > a)) {
    auto lf = static_cast<const char*>(std::memchr(before.data() + from, '\n', bEnd - from));
    from = lf != nullptr ? static_cast<size_t>(lf - before.data()) + 1 : bEnd;
  }
  aEnd -= bEnd - from;
  bEnd = from;
  while (bEnd > b && aEnd > a) {
    std::string_view x = lineBefore(before, bEnd), y = lineBefore(after, aEnd);
    if (x.size() > bEnd - b || y.size() > aEnd - a || !sameLine(x, y)) break;
    bEnd -= x.size();
    aEnd -= y.size();
  }
}

// The removed lines whose bytes are found nowhere among the added ones are
// lost; each added line stands for one removed line at most.
void countLines(std::string_view removedText, std::string_view addedText, int32_t own,
                LineDiff& diff) {
  std::vector<uint64_t> kept;
  for (size_t i = 0; i < addedText.size(); ++diff.added) {
    std::string_view y = lineFrom(addedText, i);
    kept.push_back(hashOf(y));
    i += y.size();
  }
  std::sort(kept.begin(), kept.end());
  std::vector<bool> used(kept.size());
  for (size_t i = 0; i < removedText.size(); ++diff.removed) {
    std::string_view x = lineFrom(removedText, i);
    i += x.size();
    uint64_t hash = hashOf(x);
    auto at = std::lower_bound(kept.begin(), kept.end(), hash);
    while (at != kept.end() && *at == hash && used[static_cast<size_t>(at - kept.begin())]) ++at;
    if (at != kept.end() && *at == hash) {
      used[static_cast<size_t>(at - kept.begin())] = true;
    } else if (diff.line + diff.removed != own) {
      if (diff.lost == 0) diff.firstLost = diff.line + diff.removed;
      ++diff.lost;
    }
  }
}

}  // namespace

namespace {

// A line without its line end.
std::string_view textOf(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// The line as a reader of the format takes it: without its line end, the
// blanks at its ends and around its first '='. Lines alike in this differ
// only in how they are spaced or ended.
uint64_t shapeOf(std::string_view line) {
  std::string_view text = textOf(line);
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  size_t equals = text.find('=');
  if (equals == std::string_view::npos) return hashOf(text);
  std::string_view key = text.substr(0, equals), value = text.substr(equals + 1);
  while (!key.empty() && isBlank(key.back())) key.remove_suffix(1);
  while (!value.empty() && isBlank(value.front())) value.remove_prefix(1);
  return hashOf(key) * 31 + hashOf(value) + 1;
}

// The key of a line with '=' (blanks aside), else its shape: a line that
// keeps its key is the same line with another value.
uint64_t keyOf(std::string_view line) {
  std::string_view text = textOf(line);
  size_t equals = text.find('=');
  if (equals == std::string_view::npos) return shapeOf(line);
  std::string_view key = text.substr(0, equals);
  while (!key.empty() && isBlank(key.front())) key.remove_prefix(1);
  while (!key.empty() && isBlank(key.back())) key.remove_suffix(1);
  return hashOf(key) * 37 + 2;
}

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t i = 0; i < text.size();) {
    lines.push_back(lineFrom(text, i));
    i += lines.back().size();
  }
  return lines;
}

void copyText(std::string_view line, char (&out)[LineChange::textSize], size_t& length) {
  std::string_view text = textOf(line);
  length = text.size();
  size_t n = std::min(text.size(), sizeof out - 1);
  if (n > 0) std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// Where each shape stands among lines, to find the next line of a shape.
struct ShapeIndex {
  std::unordered_map<uint64_t, std::vector<size_t>> at;

  explicit ShapeIndex(const std::vector<uint64_t>& shapes) {
    for (size_t i = 0; i < shapes.size(); ++i) at[shapes[i]].push_back(i);
  }
  // The first line from `from` on of shape `shape`, or SIZE_MAX.
  size_t next(uint64_t shape, size_t from) const {
    auto found = at.find(shape);
    if (found == at.end()) return SIZE_MAX;
    auto it = std::lower_bound(found->second.begin(), found->second.end(), from);
    return it == found->second.end() ? SIZE_MAX : *it;
  }
};

// Pairs more lines than this only line by line: a whole rewrite of a large
// file needs no search, and the search's tables would not fit.
constexpr size_t pairedByShape = 200000;

// Pairs the lines between the equal ones (`first`: the number of the first of
// them in the file before) and tells each pair to the diff.
struct Pairing {
  LineDiff& diff;
  int32_t first;
  int32_t own;

  void tell(LineChange::Kind kind, size_t index, size_t afterIndex, std::string_view x,
            std::string_view y) {
    int32_t number = first + static_cast<int32_t>(index);
    LineChange* change = nullptr;
    if (number == own && (kind == LineChange::changed || kind == LineChange::reformatted)) {
      diff.ownChanged = true;
      change = &diff.own;
    } else {
      ++diff.counts[kind];
      if (kind == LineChange::reformatted) {
        if (diff.counts[kind] == 1) change = &diff.firstReformatted;
      } else if (diff.namedCount < LineDiff::namedSize) {
        change = &diff.named[diff.namedCount++];
      }
    }
    if (change == nullptr) return;
    change->kind = kind;
    change->line = number;
    change->afterLine = first + static_cast<int32_t>(afterIndex);
    copyText(x, change->before, change->beforeLength);
    copyText(y, change->after, change->afterLength);
  }

  void pairAlike(size_t i, size_t j, std::string_view x, std::string_view y, uint64_t xs,
                 uint64_t ys) {
    if (x == y) return;
    tell(xs == ys ? LineChange::reformatted : LineChange::changed, i, j, x, y);
  }

  void run(std::string_view beforeText, std::string_view afterText) {
    std::vector<std::string_view> x = linesOf(beforeText), y = linesOf(afterText);
    if (x.size() + y.size() > pairedByShape) return runInStep(x, y);
    std::vector<uint64_t> xs(x.size()), ys(y.size()), xk(x.size()), yk(y.size());
    for (size_t i = 0; i < x.size(); ++i) xs[i] = shapeOf(x[i]), xk[i] = keyOf(x[i]);
    for (size_t j = 0; j < y.size(); ++j) ys[j] = shapeOf(y[j]), yk[j] = keyOf(y[j]);
    ShapeIndex inX(xs), inY(ys), keysInX(xk), keysInY(yk);
    size_t i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
      if (xs[i] == ys[j] || xk[i] == yk[j]) {
        pairAlike(i, j, x[i], y[j], xs[i], ys[j]);
        ++i, ++j;
        continue;
      }
      // The nearer of the two lines found again further on, by shape, else by
      // key: what lies before it on the other side was added or removed.
      size_t p = inY.next(xs[i], j), q = inX.next(ys[j], i);
      if (p == SIZE_MAX && q == SIZE_MAX) p = keysInY.next(xk[i], j), q = keysInX.next(yk[j], i);
      if (p == SIZE_MAX && q == SIZE_MAX) {
        tell(LineChange::changed, i, j, x[i], y[j]);
        ++i, ++j;
      } else if (q == SIZE_MAX || (p != SIZE_MAX && p - j <= q - i)) {
        for (; j < p; ++j) tell(LineChange::added, i, j, "", y[j]);
      } else {
        for (; i < q; ++i) tell(LineChange::removed, i, j, x[i], "");
      }
    }
    for (; i < x.size(); ++i) tell(LineChange::removed, i, j, x[i], "");
    for (; j < y.size(); ++j) tell(LineChange::added, x.size(), j, "", y[j]);
  }

  void runInStep(const std::vector<std::string_view>& x, const std::vector<std::string_view>& y) {
    size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) pairAlike(i, i, x[i], y[i], shapeOf(x[i]), shapeOf(y[i]));
    for (size_t i = n; i < x.size(); ++i) tell(LineChange::removed, i, n, x[i], "");
    for (size_t j = n; j < y.size(); ++j) tell(LineChange::added, x.size(), j, "", y[j]);
  }
};

}  // namespace

void LineDiff::compare(std::string_view before, std::string_view after, int32_t own) {
  *this = LineDiff();
  size_t b = 0, a = 0;
  int32_t top = skipEqualTop(before, after, b, a);
  if (b == before.size() && a == after.size()) return;
  size_t bEnd = 0, aEnd = 0;
  skipEqualBottom(before, after, b, a, bEnd, aEnd);
  line = top + 1;
  countLines(before.substr(b, bEnd - b), after.substr(a, aEnd - a), own, *this);
  if (removed == 1 && added == 1)
    kind = oneLine;
  else if (removed == 0)
    kind = newLines;
  else
    kind = manyLines;
  Pairing{*this, line, own}.run(before.substr(b, bEnd - b), after.substr(a, aEnd - a));
}

uint64_t hashOf(std::string_view bytes) {
  uint64_t h = 14695981039346656037ull;
  for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}
