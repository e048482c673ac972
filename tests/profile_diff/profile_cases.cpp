/*
 * Supplies test cases for the profile functions, runs them and turns their results into text lines
 * and back. A case carries a starting file and a list of calls; runCase lays the file down, makes
 * the calls in order and records one OpResult for each, so a later call sees what earlier writes
 * left. reportLine and parseReportLine must agree on the order of fields, and hexOf and unhex on
 * the form of the bytes. A case's name is both its file name and the first field of its lines, so
 * names must be unique and free of blanks.
 */
#include "profile_cases.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

namespace {

// Bytes of a literal, embedded zero bytes included.
template <size_t n>
std::string bytes(const char (&text)[n]) {
  // n counts the literal's closing zero, which n - 1 leaves out. Without a length the string would
  // end at the first embedded zero, after k=v in read_after_nul_byte.
  return std::string(text, n - 1);
}

// No case stores "<default>" as a value, so a missing key cannot pass for a found one.
ProfileOp read(std::string section, std::string key, std::string fallback = "<default>",
               DWORD size = 260) {
  return {ProfileOp::read, std::move(section), std::move(key), std::move(fallback), size};
}

// A write has no buffer, so its size is 0 and runCase does not look at it.
ProfileOp write(std::string section, std::string key, std::string text) {
  return {ProfileOp::write, std::move(section), std::move(key), std::move(text), 0};
}

// An empty text still creates a file of no bytes, a different start from the absent file of
// noFile.
ProfileCase withFile(std::string name, std::string file, std::vector<ProfileOp> ops) {
  return {std::move(name), true, std::move(file), std::move(ops), false};
}

ProfileCase noFile(std::string name, std::vector<ProfileOp> ops) {
  return {std::move(name), false, "", std::move(ops), false};
}

// Longer than the 260 bytes that read asks for by default and that runCase reads back into, so
// only OpResult::file can show the whole of it after a write.
const std::string longValue(300, 'v');

}  // namespace

// The names also key the Wine report and the list of deliberate differences in
// profile_diff_test.cpp, so a renamed case needs its new name there and a new report.
std::vector<ProfileCase> namedCases() {
  // Several calls in one case share its file: in write_lf_file the key n is added after k has
  // already been changed to 2.
  return {
      // ---- reads ----
      withFile("read_crlf", "[a]\r\nk=v\r\n", {read("a", "k")}),
      withFile("read_lf", "[a]\nk=v\n", {read("a", "k")}),
      withFile("read_no_final_line_end", "[a]\nk=v", {read("a", "k")}),
      withFile("read_section_letter_case", "[Sec]\nk=v\n", {read("sEC", "k")}),
      withFile("read_key_letter_case", "[a]\nKey=v\n", {read("a", "kEY")}),
      withFile("read_trims_blanks", "[ a ]\n  k  =  v w  \n", {read("a", "k")}),
      withFile("read_trims_tabs", "[a]\n\tk\t=\tv\t\n", {read("a", "k")}),
      withFile("read_trims_asked_names", "[a]\nk=v\n", {read(" a ", " k ")}),
      withFile("read_double_quotes", "[a]\nk=\"v w\"\n", {read("a", "k")}),
      withFile("read_single_quotes", "[a]\nk='v'\n", {read("a", "k")}),
      withFile("read_mismatched_quotes", "[a]\nk=\"v'\n", {read("a", "k")}),
      withFile("read_lone_quote", "[a]\nk=\"\n", {read("a", "k")}),
      withFile("read_quotes_inside_blanks", "[a]\nk=  \"v\"  \n", {read("a", "k")}),
      withFile("read_quotes_cut", "[a]\nk=\"abcdef\"\n", {read("a", "k", "", 4)}),
      withFile("read_first_section_wins", "[a]\nk=1\n[a]\nk=2\n", {read("a", "k")}),
      withFile("read_key_only_in_second_same_section", "[a]\nx=1\n[a]\nk=2\n", {read("a", "k")}),
      withFile("read_first_key_wins", "[a]\nk=1\nk=2\n", {read("a", "k")}),
      noFile("read_missing_file", {read("a", "k")}),
      withFile("read_missing_section", "[a]\nk=v\n", {read("b", "k")}),
      withFile("read_missing_key", "[a]\nk=v\n", {read("a", "j")}),
      withFile("read_default_loses_trailing_blanks", "[a]\n", {read("a", "k", "d  ")}),
      withFile("read_default_keeps_leading_blanks", "[a]\n", {read("a", "k", "  d")}),
      withFile("read_cut_to_size", "[a]\nk=abcdef\n", {read("a", "k", "", 4)}),
      withFile("read_size_one", "[a]\nk=abcdef\n", {read("a", "k", "", 1)}),
      // The unquoted text and its closing quote just fill the buffer.
      withFile("read_quotes_exact_fit", "[a]\nk=\"abc\"\n", {read("a", "k", "", 4)}),
      // 値値: the cut falls after the lead byte of the second character.
      withFile("read_cut_inside_double_byte", "[a]\nk=\x92\x6C\x92\x6C\n",
               {read("a", "k", "", 4), read("a", "k", "", 3), read("a", "k", "", 2)}),
      withFile("read_default_cut_to_size", "[a]\n", {read("a", "k", "defgh", 3)}),
      withFile("read_long_value", "[a]\nk=" + longValue + "\n", {read("a", "k")}),
      // 転送: the second byte of 転 is ']'.
      withFile("read_cp932_trail_bracket", "[\x93\x5D\x91\x97]\nk=v\n",
               {read("\x93\x5D\x91\x97", "k")}),
      withFile("read_cp932_names", "[\x90\xDD\x92\xE8]\n\x83\x4C\x81\x5B=\x92\x6C\n",
               {read("\x90\xDD\x92\xE8", "\x83\x4C\x81\x5B")}),
      withFile("read_lone_cr", "[a]\rk=v\r", {read("a", "k")}),
      withFile("read_lone_cr_ends_value", "[a]\nk=x\ry\n", {read("a", "k")}),
      withFile("read_lone_cr_before_header", "[a]\rx=1\r[b]\rk=v\r", {read("a", "k")}),
      withFile("read_semicolon_key", "[a]\n;k=v\n", {read("a", ";k")}),
      withFile("read_comment_is_no_key", "[a]\n; k=v\nk=w\n", {read("a", "k")}),
      withFile("read_before_first_header", "top=1\n[a]\nk=v\n", {read("", "top")}),
      withFile("read_header_without_bracket", "[a\nk=v\n", {read("a", "k")}),
      withFile("read_text_after_bracket", "[a]junk\nk=v\n", {read("a", "k")}),
      withFile("read_indented_header", "  [a]\nk=v\n", {read("a", "k")}),
      withFile("read_value_with_equals", "[a]\nk=a=b\n", {read("a", "k")}),
      withFile("read_empty_value", "[a]\nk=\nj=2\n", {read("a", "k")}),
      withFile("read_key_without_equals", "[a]\nk\n", {read("a", "k")}),
      withFile("read_empty_key", "[a]\n=v\n", {read("a", "")}),
      withFile("read_empty_section_name", "[]\nk=v\n", {read("", "k")}),
      withFile("read_utf8_bom", "\xEF\xBB\xBF[a]\nk=v\n", {read("a", "k")}),
      withFile("read_after_nul_byte", bytes("[a]\nk=v\0w\nj=x\n"), {read("a", "j")}),
      withFile("read_after_ctrl_z", "[a]\nk=v\x1A\nj=x\n", {read("a", "j")}),
      withFile("read_blank_lines_inside", "[a]\n\n\nk=v\n", {read("a", "k")}),
      // ---- writes ----
      withFile("write_replace", "[a]\r\nk=old\r\nj=2\r\n", {write("a", "k", "new")}),
      withFile("write_replace_keeps_spacing", "[a]\r\n  k = old  \r\n", {write("a", "k", "new")}),
      withFile("write_replace_quoted", "[a]\r\nk=\"old\"\r\n", {write("a", "k", "new")}),
      withFile("write_add_key", "[a]\r\nk=1\r\n\r\n[b]\r\nj=2\r\n", {write("a", "n", "x")}),
      withFile("write_add_key_last_section", "[a]\r\nk=1\r\n", {write("a", "n", "x")}),
      withFile("write_add_section", "[a]\r\nk=1\r\n", {write("b", "j", "2")}),
      withFile("write_add_section_no_final_line_end", "[a]\r\nk=1", {write("b", "j", "2")}),
      withFile("write_to_empty_file", "", {write("a", "k", "v")}),
      noFile("write_creates_file", {write("a", "k", "v")}),
      withFile("write_lf_file", "[a]\nk=1\n", {write("a", "k", "2"), write("a", "n", "3")}),
      // The new key goes into [a], before [b], where a lone CR ends [a]'s lines.
      withFile("write_lone_cr_file", "[a]\rk=1\r[b]\rj=2\r",
               {write("a", "k", "2"), write("a", "n", "3")}),
      withFile("write_section_letter_case", "[Sec]\r\nk=1\r\n", {write("SEC", "k", "2")}),
      withFile("write_key_letter_case", "[a]\r\nKey=1\r\n", {write("a", "KEY", "2")}),
      withFile("write_keeps_comments", "; head\r\n[a]\r\n; note\r\nk=1\r\n",
               {write("a", "k", "2")}),
      withFile("write_keeps_blank_lines", "[a]\r\n\r\nk=1\r\n\r\n[b]\r\n", {write("a", "k", "2")}),
      withFile("write_first_of_duplicate_keys", "[a]\r\nk=1\r\nk=2\r\n", {write("a", "k", "3")}),
      withFile("write_first_of_duplicate_sections", "[a]\r\nk=1\r\n[a]\r\nk=2\r\n",
               {write("a", "k", "3")}),
      withFile("write_utf8_bom", "\xEF\xBB\xBF[a]\r\nk=1\r\n", {write("a", "k", "2")}),
      withFile("write_keeps_bytes_after_ctrl_z", "[a]\r\nk=1\r\n\x1A[b]\r\n",
               {write("a", "k", "2")}),
      withFile("write_keeps_nul_bytes", bytes("[a]\r\nk=1\r\nx=\0\r\n"), {write("a", "k", "2")}),
      withFile("write_keeps_invalid_cp932", "[a]\r\nk=1\r\nx=\x81\x20\xFF\r\n",
               {write("a", "k", "2")}),
      withFile("write_empty_value", "[a]\r\nk=1\r\n", {write("a", "k", "")}),
      withFile("write_value_with_blanks", "[a]\r\nk=1\r\n", {write("a", "k", " v ")}),
      withFile("write_value_with_quotes", "[a]\r\nk=1\r\n", {write("a", "k", "\"v\"")}),
      withFile("write_trims_names", "[a]\r\nk=1\r\n", {write(" a ", " k ", "2")}),
      withFile("write_long_value", "[a]\r\nk=1\r\n", {write("a", "k", longValue)}),
      withFile("write_cp932_trail_bracket", "[\x93\x5D\x91\x97]\r\nk=1\r\n",
               {write("\x93\x5D\x91\x97", "k", "\x92\x6C")}),
      withFile("write_cp932_new_section", "[a]\r\nk=1\r\n", {write("\x90\xDD\x92\xE8", "k", "v")}),
      withFile("write_then_read", "[a]\r\nk=1\r\n",
               {write("a", "k", "2"), read("a", "k"), write("b", "k", "3"), read("b", "k")}),
      // ---- writes that would change the file's structure ----
      withFile("write_value_with_lf", "[a]\r\nk=1\r\n", {write("a", "k", "x\ny=2")}),
      withFile("write_value_with_cr", "[a]\r\nk=1\r\n", {write("a", "k", "x\ry")}),
      withFile("write_section_with_lf", "[a]\r\nk=1\r\n", {write("a\nb", "k", "2")}),
      withFile("write_section_with_bracket", "[a]\r\nk=1\r\n", {write("a]b", "k", "2")}),
      withFile("write_key_with_equals", "[a]\r\nk=1\r\n", {write("a", "k=x", "2")}),
      withFile("write_key_with_bracket", "[a]\r\nk=1\r\n", {write("a", "[k", "2")}),
      withFile("write_key_with_semicolon", "[a]\r\nk=1\r\n", {write("a", ";k", "2")}),
      withFile("write_empty_key", "[a]\r\nk=1\r\n", {write("a", "", "2")}),
      {"write_empty_path", false, "", {write("a", "k", "v")}, true},
      {"read_empty_path", false, "", {read("a", "k")}, true},
  };
}

namespace {

// xorshift32: the same numbers on every platform and compiler.
class Random {
 public:
  // Zero would stay zero through every shift and xor, so a seed of 0 becomes 1.
  explicit Random(uint32_t seed) : state_(seed != 0 ? seed : 1) {}
  // Each of the three steps can be undone, so a state other than zero never turns into zero. From
  // state 1 they give 8193, 8193 and then 270369. Changing a shift or the order changes the whole
  // random batch.
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Gives 0 to n - 1; n must be above zero, as zero would divide by zero. The remainder is taken
  // unsigned, so a draw above the range of int does not come out negative.
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
  // The pool's length is deduced from the array. An entry listed twice is drawn twice as often:
  // two of the five blanks are empty, so about 2 picks in 5 add nothing.
  template <size_t n>
  const char* pick(const char* const (&from)[n]) {
    return from[below(static_cast<int>(n))];
  }

 private:
  uint32_t state_;
};

// Names that differ in letter case, double-byte names (one with a ']' second
// byte) and values with inner blanks; no texts that either side would treat
// as structure.
const char* const sectionNames[] = {
    "a", "A", "b", "sec", "SEC", "\x93\x5D\x91\x97", "\x90\xDD\x92\xE8"};
// Where letter case is ignored k and K are one key, so a file can hold duplicates that are not
// spelled alike.
const char* const keyNames[] = {"k", "K", "key", "x", "\x83\x4C\x81\x5B", "k2"};
// None has a blank or a quote at its ends: generatedFile puts those around a value itself.
const char* const values[] = {"1", "v", "two words", "", "\x92\x6C", "a=b", "0123456789"};
// What an untidy file puts around a name or a value.
const char* const blanks[] = {"", "", " ", "\t", "  "};
// Half of the picks add no quote.
const char* const quotes[] = {"", "", "\"", "'"};
// Lines that are neither headers nor keys of the pool.
const char* const otherLines[] = {"", "; k=comment", "no equals", "  ", "=empty key"};

// Builds 0 to 3 sections of 0 to 4 lines, so the file or a section may be empty, and names may
// repeat. A tidy file has only headers and key=value lines.
std::string generatedFile(Random& random, bool untidy) {
  // Drawn once for the file, so line ends are never mixed; hasLfEnds in profile_diff_test.cpp
  // tells an LF file by the absence of any CR LF.
  const char* end = random.below(2) == 0 ? "\r\n" : "\n";
  std::string file;
  // untidy is tested first, so a tidy file takes no number from the generator here.
  if (untidy && random.below(4) == 0) file += std::string("before=header") + end;
  int sections = random.below(4);
  for (int s = 0; s < sections; ++s) {
    // The same blanks go on both sides of the name: two spaces and sec give "[  sec  ]".
    std::string pad = untidy ? random.pick(blanks) : "";
    file += "[" + pad + random.pick(sectionNames) + pad + "]" + end;
    int lines = random.below(5);
    for (int k = 0; k < lines; ++k) {
      // About one line in four of an untidy file. It takes the place of a key line, so the count
      // drawn above still holds.
      if (untidy && random.below(4) == 0) {
        file += std::string(random.pick(otherLines)) + end;
        continue;
      }
      // Used before and after the value, so generated quotes match. An empty value with a double
      // quote picked gives k="".
      std::string quote = untidy ? random.pick(quotes) : "";
      std::string around = untidy ? random.pick(blanks) : "";
      file += around + random.pick(keyNames) + around + "=" + around + quote + random.pick(values) +
              quote + around + end;
    }
  }
  return file;
}

// Sizes run from 1, with room for the terminator alone, to 12. The longest value, 0123456789,
// needs 11 bytes with its terminator, so 11 and 12 hold it and smaller sizes cut it.
ProfileOp randomRead(Random& random) {
  return read(random.pick(sectionNames), random.pick(keyNames), "<default>",
              static_cast<DWORD>(1 + random.below(12)));
}

}  // namespace

// One generator runs through the whole batch, so a case depends on the draws of those before it
// and cannot be made from its index alone. A larger count adds cases at the end and leaves the
// earlier ones alone; zero or less gives none.
std::vector<ProfileCase> randomCases(uint32_t seed, int count) {
  Random random(seed);
  std::vector<ProfileCase> cases;
  for (int i = 0; i < count; ++i) {
    // Half the batch: untidy files, only read, as writes would tidy them.
    bool untidy = i % 2 == 0;
    char name[40];
    // Needs at most 27 bytes: 7 for the prefix, 8 hex digits, an underscore, up to 10 digits of i
    // and the terminator.
    std::snprintf(name, sizeof name, "random_%08x_%d", static_cast<unsigned>(seed), i);
    ProfileCase c = withFile(name, generatedFile(random, untidy), {});
    int ops = 1 + random.below(6);
    for (int o = 0; o < ops; ++o) {
      // An untidy case reads without drawing a number for the choice; a tidy one reads or writes
      // at even odds.
      if (untidy || random.below(2) == 0)
        c.ops.push_back(randomRead(random));
      else
        c.ops.push_back(
            write(random.pick(sectionNames), random.pick(keyNames), random.pick(values)));
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

std::vector<ProfileCase> allCases() {
  std::vector<ProfileCase> cases = namedCases();
  // The returned vector lives until the loop ends, so its cases can be moved out instead of
  // copied.
  for (ProfileCase& c : randomCases(randomSeed, randomCount)) cases.push_back(std::move(c));
  return cases;
}

namespace {

// Binary mode keeps CR LF and Ctrl-Z as they are in the file; text mode on Windows would translate
// them and spoil a comparison of bytes. When the file cannot be opened, *content is left as it
// was.
bool readFile(const std::string& path, std::string* content) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  content->clear();
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) content->append(block, got);
  std::fclose(file);
  return true;
}

bool writeFile(const std::string& path, const std::string& content) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  // Closing flushes what stdio still holds, so a failed write may show only here. fclose stands
  // first so that the file is closed even after a short write.
  return std::fclose(file) == 0 && ok;
}

}  // namespace

// Gives one result per op, in order, or none at all when the file cannot be set up. The caller
// tells the two apart by comparing the count with c.ops.size().
std::vector<OpResult> runCase(const ProfileCase& c, const std::string& folder) {
  std::string path = c.emptyPath ? "" : folder + "/" + c.name + ".ini";
  std::vector<OpResult> results;
  if (!c.emptyPath) {
    // A file left by an earlier run would otherwise be found by a noFile case. Having nothing to
    // remove is no error.
    std::remove(path.c_str());
    if (c.hasFile && !writeFile(path, c.file)) return results;
  }
  // The names of all ops, reads included, sorted and each spelling once, so readBack has the same
  // length and order after every write of the case. For write_then_read they are (a, k) and (b,
  // k); after the first write b has no k yet, and its read asks for "<default>".
  std::set<std::pair<std::string, std::string>> names;
  for (const ProfileOp& op : c.ops) names.insert({op.section, op.key});
  for (const ProfileOp& op : c.ops) {
    OpResult r;
    if (op.kind == ProfileOp::read) {
      // The filler is not zero, so a zero found below was put there by the call. The call is told
      // of op.size bytes only; the vector has 16 more.
      std::vector<char> buffer(op.size + 16, '\x7F');
      r.result = GetPrivateProfileStringA(op.section.c_str(), op.key.c_str(), op.text.c_str(),
                                          buffer.data(), op.size, path.c_str());
      // Searches no further than op.size. With size 4 and the text abc the zero is at index 3 and
      // three bytes are kept; with no zero all op.size bytes are kept, filler included.
      const char* end = static_cast<const char*>(std::memchr(buffer.data(), '\0', op.size));
      r.terminated = end != nullptr;
      r.buffer.assign(buffer.data(), end != nullptr ? end - buffer.data() : op.size);
    } else {
      // Any nonzero BOOL becomes 1, so two sides that return different true values still compare
      // equal.
      r.result = WritePrivateProfileStringA(op.section.c_str(), op.key.c_str(), op.text.c_str(),
                                            path.c_str()) != FALSE;
      // Set for writes only: after a read fileExists stays false and file stays empty, even though
      // the file may be there.
      r.fileExists = !c.emptyPath && readFile(path, &r.file);
      for (const auto& [section, key] : names) {
        char value[260];
        GetPrivateProfileStringA(section.c_str(), key.c_str(), "<default>", value, sizeof value,
                                 path.c_str());
        r.readBack.push_back(value);
      }
    }
    results.push_back(std::move(r));
  }
  return results;
}

namespace {

// Two lower case digits for each byte, high half first: "v=" becomes x763d and an empty text x
// alone.
std::string hexOf(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "x";  // never empty, so fields split on blanks
  // As a signed char a byte from 0x80 up could give a negative index; unsigned, 0x92 gives the
  // digits 9 and 2.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Turns hexOf's form back into bytes. Pairs follow the x, so the length must be odd: x is the
// empty text, x76 is v, and x763 is refused. After a failure *bytes may hold the part decoded so
// far.
bool unhex(const std::string& field, std::string* bytes) {
  if (field.empty() || field[0] != 'x' || field.size() % 2 != 1) return false;
  bytes->clear();
  for (size_t i = 1; i < field.size(); i += 2) {
    unsigned value;
    if (std::sscanf(field.c_str() + i, "%2x", &value) != 1) return false;
    bytes->push_back(static_cast<char>(value));
  }
  return true;
}

}  // namespace

// Eight fixed fields, then one for each readBack value. Call 0 of read_lf with result 1 and the
// text v gives "read_lf 0 1 1 x76 0 x 0": the flag before x76 is terminated, the one after it
// fileExists, and the last field the number of values that follow.
std::string reportLine(const ProfileCase& c, size_t op, const OpResult& r) {
  std::string line = c.name + " " + std::to_string(op) + " " + std::to_string(r.result) + " " +
                     (r.terminated ? "1 " : "0 ") + hexOf(r.buffer) + " " +
                     (r.fileExists ? "1 " : "0 ") + hexOf(r.file) + " " +
                     std::to_string(r.readBack.size());
  for (const std::string& value : r.readBack) line += " " + hexOf(value);
  return line;
}

// The indexes below mirror the field order of reportLine, so both change together. On false the
// outputs may be partly filled and must not be used.
bool parseReportLine(const std::string& line, std::string* caseName, size_t* op, OpResult* r) {
  std::vector<std::string> fields;
  size_t start = 0;
  // The last field ends at line.size(), which moves start one past it and ends the loop. With < in
  // place of <= an empty field after a final blank would be lost.
  while (start <= line.size()) {
    size_t blank = line.find(' ', start);
    if (blank == std::string::npos) blank = line.size();
    fields.push_back(line.substr(start, blank - start));
    start = blank + 1;
  }
  // Must come before the indexing below, which reaches up to fields[7].
  if (fields.size() < 8) return false;
  *caseName = fields[0];
  *op = std::stoul(fields[1]);
  r->result = static_cast<uint32_t>(std::stoul(fields[2]));
  r->terminated = fields[3] == "1";
  r->fileExists = fields[5] == "1";
  size_t readBacks = std::stoul(fields[7]);
  // The count is held against the fields really present before readBack is resized, so a wrong
  // number can neither ask for a huge vector nor index past the end.
  if (!unhex(fields[4], &r->buffer) || !unhex(fields[6], &r->file) ||
      fields.size() != 8 + readBacks)
    return false;
  r->readBack.resize(readBacks);
  for (size_t i = 0; i < readBacks; ++i)
    if (!unhex(fields[8 + i], &r->readBack[i])) return false;
  return true;
}
