#include "profile_lines.h"

#include <cstring>

namespace profile {

namespace {

constexpr size_t none = static_cast<size_t>(-1);

unsigned char lower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

}  // namespace

Name trimmedName(const char* text) {
  const char* begin = text;
  while (isBlank(static_cast<unsigned char>(*begin))) ++begin;
  const char* end = begin + std::strlen(begin);
  // Blanks are below 0x40, so never the second byte of a character.
  while (end > begin && isBlank(static_cast<unsigned char>(end[-1]))) --end;
  return {begin, static_cast<size_t>(end - begin)};
}

void NameMatch::start(Name want) {
  want_ = want;
  seen_ = trimmed_ = 0;
  mismatch_ = none;
  bytes_ = CharacterBytes();
}

bool NameMatch::add(unsigned char c) {
  bool second = bytes_.isSecond(c);
  bytes_.add(c);
  if (seen_ == 0 && isBlank(c)) return true;
  if (mismatch_ == none) {
    bool same = false;
    if (seen_ < want_.length) {
      auto w = static_cast<unsigned char>(want_.text[seen_]);
      // Folding a second byte would confuse two different characters.
      same = second ? c == w : lower(c) == lower(w);
    }
    if (!same) mismatch_ = seen_;
  }
  ++seen_;
  if (second || !isBlank(c)) trimmed_ = seen_;
  // A non-blank byte at or after the first difference cannot be trimmed away.
  return trimmed_ <= mismatch_;
}

size_t headerNameLength(const char* name, size_t size, CharacterBytes& bytes) {
  for (size_t i = 0; i < size; ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (endsHeaderName(bytes, c)) return i;
    bytes.add(c);
  }
  return size;
}

LineShape classify(const char* text, size_t size) {
  LineShape shape;
  if (size == 0) return shape;
  if (text[0] == '[') {
    shape.kind = LineShape::Kind::header;
    shape.nameBegin = 1;
    CharacterBytes bytes;
    shape.nameEnd = 1 + headerNameLength(text + 1, size - 1, bytes);
    shape.closed = shape.nameEnd < size;
    return shape;
  }
  shape.kind = LineShape::Kind::content;
  // '=' is below 0x40, so never a second byte.
  const char* equals = static_cast<const char*>(std::memchr(text, '=', size));
  shape.nameEnd = equals ? static_cast<size_t>(equals - text) : size;
  shape.closed = equals != nullptr;
  if (equals) {
    size_t i = shape.nameEnd + 1;
    while (i < size && isSpaceOrTab(text[i])) ++i;
    shape.valueBegin = i;
  }
  return shape;
}

}  // namespace profile
