// Our native profile functions against the system's own: every call of every
// case gave the same result and left the same file as it did under Wine
// (the report of profile_probe), or differs exactly as listed below.
//   profile_diff_test --wine-report=FILE [GoogleTest flags]
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>

#include "profile_cases.h"

namespace {

std::string wineReport;

enum class Difference {
  // A read where our rules differ on purpose: `native` is what we give.
  readRule,
  // A text that would change the file's structure: Wine writes it as given,
  // we refuse (FALSE) and leave the file as it was.
  refused,
  // We keep bytes that Wine's rewrite of the whole file drops or changes;
  // both files still read back the same through their own reader.
  keepsBytes,
  // We keep the file's LF or CR line ends where Wine writes CR LF; otherwise
  // the files are the same.
  lineEnds,
};

struct Deliberate {
  const char* caseName;
  Difference kind;
  const char* native;  // readRule: our text
  const char* reason;
};

const Deliberate deliberate[] = {
    {"read_before_first_header", Difference::readRule, "<default>",
     "lines before the first header belong to no section for us; Wine files them under \"\""},
    {"read_empty_section_name", Difference::readRule, "v",
     "so \"[]\" is the first section named \"\" for us; for Wine the lines before it are"},
    {"read_header_without_bracket", Difference::readRule, "v",
     "a '[' line without ']' is a header named to the line end for us, no header for Wine"},
    {"read_quotes_exact_fit", Difference::readRule, "abc",
     "Wine cuts a quoted value before taking its closing quote off and then drops one byte "
     "more; we unquote first"},
    {"read_cut_inside_double_byte", Difference::readRule, nullptr,
     "a cut inside a double-byte character: we end before the character; Wine counts a byte "
     "it never writes"},
    {"write_lf_file", Difference::lineEnds, nullptr, "new and changed lines follow the file's own"},
    {"write_lone_cr_file", Difference::lineEnds, nullptr,
     "new and changed lines follow the file's own"},
    {"write_add_key", Difference::keepsBytes, nullptr, "Wine drops the blank line before [b]"},
    {"write_keeps_blank_lines", Difference::keepsBytes, nullptr, "Wine drops blank lines"},
    {"write_keeps_bytes_after_ctrl_z", Difference::keepsBytes, nullptr,
     "Wine drops what follows a Ctrl-Z"},
    {"write_keeps_nul_bytes", Difference::keepsBytes, nullptr,
     "Wine drops a line's NUL and what follows"},
    {"write_keeps_invalid_cp932", Difference::keepsBytes, nullptr,
     "Wine rewrites bytes that are not code page 932"},
    {"write_replace_keeps_spacing", Difference::keepsBytes, nullptr,
     "we keep the key's indentation and the blanks around '='; Wine writes key=value"},
    {"write_value_with_blanks", Difference::keepsBytes, nullptr,
     "we write the text as given; Wine drops its leading blanks"},
    {"write_value_with_lf", Difference::refused, nullptr, "a line feed would add a line"},
    {"write_value_with_cr", Difference::refused, nullptr, "a CR would end the line for Wine"},
    {"write_section_with_lf", Difference::refused, nullptr, "a line feed would add a line"},
    {"write_section_with_bracket", Difference::refused, nullptr, "']' would end the name early"},
    {"write_key_with_equals", Difference::refused, nullptr, "'=' would split the key"},
    {"write_key_with_bracket", Difference::refused, nullptr, "the line would be a header"},
    {"write_empty_key", Difference::refused, nullptr, "a line without a key"},
};

const Deliberate* deliberateFor(const std::string& caseName) {
  for (const Deliberate& d : deliberate)
    if (caseName == d.caseName) return &d;
  return nullptr;
}

// Every line end (CR LF, LF, lone CR) as LF.
std::string lfOnly(std::string text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A file of the random batch written with LF ends only.
bool hasLfEnds(const ProfileCase& c) {
  return c.file.find('\n') != std::string::npos && c.file.find("\r\n") == std::string::npos;
}

// Wine's quirk of read_quotes_exact_fit met in the random batch: our value
// fills the buffer, Wine's is one byte shorter, and ours does not end in a
// quote that we should have taken off.
bool isQuotedFitQuirk(const ProfileOp& op, const OpResult& ours, const OpResult& wine) {
  return op.kind == ProfileOp::read && ours.result + 1 == op.size && !ours.buffer.empty() &&
         ours.buffer.back() != '"' && ours.buffer.back() != '\'' &&
         wine.result + 1 == ours.result && wine.buffer == ours.buffer.substr(0, wine.result);
}

class WineResults {
 public:
  bool load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
      std::string name;
      size_t op;
      OpResult r;
      if (!parseReportLine(line, &name, &op, &r)) return false;
      results_[{name, op}] = std::move(r);
    }
    return !results_.empty();
  }
  const OpResult* find(const std::string& name, size_t op) const {
    auto it = results_.find({name, op});
    return it == results_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::pair<std::string, size_t>, OpResult> results_;
};

bool sameCall(const OpResult& a, const OpResult& b) {
  return a.result == b.result && a.buffer == b.buffer && a.terminated == b.terminated &&
         a.fileExists == b.fileExists && a.file == b.file && a.readBack == b.readBack;
}

std::string shown(const std::string& bytes) {
  std::string out;
  char hex[8];
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return '"' + out + '"';
}

std::string describe(const OpResult& r) {
  std::string out = "result " + std::to_string(r.result);
  if (!r.buffer.empty() || !r.terminated)
    out += ", buffer " + shown(r.buffer) + (r.terminated ? "" : " (no zero)");
  if (r.fileExists) out += ", file " + shown(r.file);
  for (const std::string& value : r.readBack) out += ", reads " + shown(value);
  return out;
}

class ProfileDiff : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    loaded_ = wine_.load(wineReport);
    char folder[] = "/tmp/vantrel-profile-diff.XXXXXX";
    if (mkdtemp(folder) != nullptr) folder_ = folder;
  }
  static void TearDownTestSuite() {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // Runs `c` natively and holds each call against Wine's.
  void compare(const ProfileCase& c) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(loaded_) << "no Wine report at " << wineReport;
    ASSERT_FALSE(folder_.empty());
    std::vector<OpResult> native = runCase(c, folder_);
    ASSERT_EQ(native.size(), c.ops.size()) << "cannot set up the file";
    const Deliberate* listed = deliberateFor(c.name);
    bool differed = false;
    std::string before = c.file;
    bool existed = c.hasFile;
    for (size_t i = 0; i < native.size(); ++i) {
      const OpResult* wine = wine_.find(c.name, i);
      ASSERT_NE(wine, nullptr) << "call " << i << " is missing from the Wine report";
      const OpResult& ours = native[i];
      std::string context = "call " + std::to_string(i) + "\n  wine:   " + describe(*wine) +
                            "\n  native: " + describe(ours);
      if (!sameCall(ours, *wine)) {
        differed = true;
        bool random = c.name.rfind("random_", 0) == 0;
        if (random && isQuotedFitQuirk(c.ops[i], ours, *wine)) {
          // As read_quotes_exact_fit.
        } else if (random && hasLfEnds(c)) {
          // As write_lf_file: line ends only.
          EXPECT_EQ(ours.result, wine->result) << context;
          EXPECT_EQ(ours.file, lfOnly(wine->file)) << context;
          EXPECT_EQ(ours.readBack, wine->readBack) << context;
        } else if (listed == nullptr) {
          ADD_FAILURE() << "differs from Wine, " << context;
        } else {
          expectAsListed(*listed, c.ops[i], ours, *wine, before, existed, context);
        }
      }
      if (c.ops[i].kind == ProfileOp::write) {
        before = ours.file;
        existed = ours.fileExists;
      }
    }
    if (listed != nullptr) {
      EXPECT_TRUE(differed) << "listed as deliberate (" << listed->reason
                            << ") but now the same as Wine: take it off the list";
    }
  }

  static void expectAsListed(const Deliberate& listed, const ProfileOp& op, const OpResult& ours,
                             const OpResult& wine, const std::string& before, bool existed,
                             const std::string& context) {
    SCOPED_TRACE(listed.reason);
    switch (listed.kind) {
      case Difference::readRule:
        ASSERT_EQ(op.kind, ProfileOp::read) << context;
        if (listed.native != nullptr) {
          EXPECT_EQ(ours.buffer, listed.native) << context;
        } else {
          // The value is all double-byte: whole characters only, and no
          // more than the one split character left out.
          EXPECT_EQ(ours.buffer.size() % 2, 0u) << context;
          EXPECT_GE(ours.buffer.size() + 2, op.size) << context;
          EXPECT_EQ(ours.result, ours.buffer.size()) << context;
        }
        EXPECT_TRUE(ours.terminated) << context;
        break;
      case Difference::refused:
        EXPECT_EQ(ours.result, 0u) << context;
        EXPECT_NE(wine.result, 0u) << context;
        EXPECT_EQ(ours.fileExists, existed) << context;
        EXPECT_EQ(ours.file, before) << "the file changed, " << context;
        break;
      case Difference::keepsBytes:
        EXPECT_EQ(ours.result, wine.result) << context;
        EXPECT_EQ(ours.readBack, wine.readBack) << context;
        EXPECT_NE(ours.file, wine.file) << context;
        break;
      case Difference::lineEnds:
        EXPECT_EQ(ours.result, wine.result) << context;
        EXPECT_EQ(lfOnly(ours.file), lfOnly(wine.file)) << context;
        EXPECT_EQ(ours.readBack, wine.readBack) << context;
        break;
    }
  }

  static WineResults wine_;
  static bool loaded_;
  static std::string folder_;
};

WineResults ProfileDiff::wine_;
bool ProfileDiff::loaded_ = false;
std::string ProfileDiff::folder_;

TEST_F(ProfileDiff, NamedCases) {
  for (const ProfileCase& c : namedCases()) compare(c);
}

TEST_F(ProfileDiff, RandomBatch) {
  for (const ProfileCase& c : randomCases(randomSeed, randomCount)) compare(c);
}

TEST(ProfileDiffList, NamesOnlyExistingCases) {
  std::vector<ProfileCase> cases = namedCases();
  for (const Deliberate& d : deliberate) {
    bool found = false;
    for (const ProfileCase& c : cases) found = found || c.name == d.caseName;
    EXPECT_TRUE(found) << d.caseName;
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--wine-report=", 14) == 0) {
      wineReport = argv[i] + 14;
    } else {
      std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
      return 2;
    }
  }
  if (wineReport.empty()) {
    std::fprintf(stderr, "usage: profile_diff_test --wine-report=FILE\n");
    return 2;
  }
  return RUN_ALL_TESTS();
}
