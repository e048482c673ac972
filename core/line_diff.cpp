#include "line_diff.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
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

// `before` may be the file's last line without a line end that `after`
// only ended.
bool sameLine(std::string_view before, std::string_view after) {
  if (before == after) return true;
  if (!before.empty() && before.back() == '\n') return false;
  return after.size() > before.size() && after.substr(0, before.size()) == before &&
         (after.substr(before.size()) == "\n" || after.substr(before.size()) == "\r\n");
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
}

uint64_t hashOf(std::string_view bytes) {
  uint64_t h = 14695981039346656037ull;
  for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}
