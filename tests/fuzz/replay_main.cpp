// Runs the fuzz target without libFuzzer: every file of the seed corpus, then
// a seeded batch of generated INI-like inputs. Exits non-zero on a difference
// (the target aborts).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size);

namespace {

void run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const unsigned char*>(input.data()), input.size());
}

// Pieces that matter to the scanner, so that random files hit its rules often.
std::string generated(std::mt19937& random) {
  static const char* const pieces[] = {"[",    "]",     "=",     "\n",    "\r",   "\r\n", "\x1A",
                                       "\x81", "\x93]", "\xFC",  "a",     "k",    "v",    " ",
                                       ";",    "\0",    "[s]\n", "k=v\n", "\xB1", "=="};
  std::string out(1, static_cast<char>(random() % 8));
  out += static_cast<char>(random() % 32);
  // Now and then a file of several kilobytes, past the scanner's skip windows.
  int count = static_cast<int>(random() % 10 == 0 ? random() % 3000 : random() % 120);
  for (int i = 0; i < count; ++i) {
    if (random() % 40 == 0) {
      out += std::string(200 + random() % 400, static_cast<char>('a' + random() % 3));
    } else {
      const char* piece = pieces[random() % std::size(pieces)];
      out += piece[0] == '\0' ? std::string(1, '\0') : std::string(piece);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
      std::ifstream in(entry.path(), std::ios::binary);
      run(std::string(std::istreambuf_iterator<char>(in), {}));
      ++files;
    }
  }
  std::mt19937 random(20261222);
  const int batch = 20000;
  for (int i = 0; i < batch; ++i) run(generated(random));
  std::printf("%d corpus files and %d generated inputs agree with the reference\n", files, batch);
  return 0;
}
