// What one button press costs on a 100 MB file, through the real dialog
// handler and commands: each press opens, scans and closes the file about 25
// times, so the section it stands in decides the cost. The dialog is the
// layer's own, without a window; every question is answered OK.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_files.h"
#include "ratio_reporter.h"
#include "core/entry_record.h"
#include "platform/comdlg32/open_file.h"
#include "platform/user32/interaction.h"
#include "resources/resource.h"
#include "shell/main_dialog.h"

namespace {

constexpr long long fileSize = 100'000'000;

// The user: picks the benchmark's file and says OK to every question.
class BenchUser : public Interaction {
 public:
  std::string path;
  int questions = 0;

  INT_PTR runModalDialog(const DialogRequest&) override { return -1; }
  int messageBox(HWND, LPCSTR, LPCSTR, UINT) override {
    ++questions;
    return IDOK;
  }
  BOOL chooseOpenFile(OPENFILENAMEA& settings) override {
    return finishFileChoice(settings, path.c_str());
  }
};

BenchUser user;

void press(HWND dialog, int command) {
  SendMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(command), 0);
}

// The main dialog with the file chosen, as after the File button.
HWND dialogWithFile() {
  static HWND dialog = [] {
    user.path = generatedProfile(fileSize).path;
    setInteraction(&user);
    HWND made = createDialogWindow({programInstance, "vantrel", nullptr, mainDialogProc, 0});
    SendMessageA(made, WM_INITDIALOG, 0, 0);
    press(made, IDC_FILE);
    return made;
  }();
  return dialog;
}

// Where a press starts: a section index for the anchor, reached the way the
// user reaches it (the step itself is not timed).
enum Where { first = 1, middle = -2, last = -1, zero = 0 };

int32_t sectionOf(Where where) {
  int32_t sections = generatedProfile(fileSize).sections;
  if (where == middle) return sections / 2;
  return where == last ? sections : static_cast<int32_t>(where);
}

void standIn(HWND dialog, Where where) {
  int32_t section = sectionOf(where);
  // One step forward onto it from just before it; section 0 is one step
  // back from section 1.
  entryRecords[0].sectionIndex = section == 0 ? 1 : section - 1;
  press(dialog, section == 0 ? IDC_SECTION_PREV : IDC_SECTION_NEXT);
}

void click(benchmark::State& state, Where where, int command) {
  HWND dialog = dialogWithFile();
  // Load looks up the row's key in the section box's section.
  char section[textSize], key[textSize];
  for (auto _ : state) {
    state.PauseTiming();
    standIn(dialog, where);
    if (command == IDC_LOAD) {
      std::snprintf(section, sizeof section, "section%d", sectionOf(where));
      std::snprintf(key, sizeof key, "key%d", 99);
      typeBoxText(dialog, IDC_SECTION, section);
      typeBoxText(dialog, IDC_KEY0, key);
    }
    state.ResumeTiming();
    press(dialog, command);
  }
  if (entryRecords[0].path != user.path) state.SkipWithError("the file was not chosen");
}

void BM_File(benchmark::State& state) {
  HWND dialog = dialogWithFile();
  for (auto _ : state) press(dialog, IDC_FILE);
}

// The name says the button and the section the press starts in.
void BM_NextFromFirst(benchmark::State& s) {
  click(s, first, IDC_SECTION_NEXT);
}
void BM_NextFromMiddle(benchmark::State& s) {
  click(s, middle, IDC_SECTION_NEXT);
}
void BM_NextFromLast(benchmark::State& s) {
  click(s, last, IDC_SECTION_NEXT);
}
void BM_PrevFromFirst(benchmark::State& s) {
  click(s, first, IDC_SECTION_PREV);
}
void BM_PrevFromLast(benchmark::State& s) {
  click(s, last, IDC_SECTION_PREV);
}
void BM_PageInFirst(benchmark::State& s) {
  click(s, first, IDC_PAGE_NEXT);
}
void BM_PageInMiddle(benchmark::State& s) {
  click(s, middle, IDC_PAGE_NEXT);
}
void BM_PageInLast(benchmark::State& s) {
  click(s, last, IDC_PAGE_NEXT);
}
void BM_PageInZero(benchmark::State& s) {
  click(s, zero, IDC_PAGE_NEXT);
}
void BM_RefreshInLast(benchmark::State& s) {
  click(s, last, IDC_REFRESH);
}
void BM_RefreshInZero(benchmark::State& s) {
  click(s, zero, IDC_REFRESH);
}
void BM_LoadInFirst(benchmark::State& s) {
  click(s, first, IDC_LOAD);
}
void BM_LoadInLast(benchmark::State& s) {
  click(s, last, IDC_LOAD);
}
// Row 1 as it is shown: the save changes no byte.
void BM_SaveInFirst(benchmark::State& s) {
  click(s, first, IDC_SAVE0 + 1);
}
void BM_SaveInLast(benchmark::State& s) {
  click(s, last, IDC_SAVE0 + 1);
}

#define CLICK(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(5)
CLICK(BM_File);
CLICK(BM_NextFromFirst);
CLICK(BM_NextFromMiddle);
CLICK(BM_NextFromLast);
CLICK(BM_PrevFromFirst);
CLICK(BM_PrevFromLast);
CLICK(BM_PageInFirst);
CLICK(BM_PageInMiddle);
CLICK(BM_PageInLast);
CLICK(BM_PageInZero);
CLICK(BM_RefreshInLast);
CLICK(BM_RefreshInZero);
CLICK(BM_LoadInFirst);
CLICK(BM_LoadInLast);
CLICK(BM_SaveInFirst);
CLICK(BM_SaveInLast);

// One pass over the same file at the floor (block reads and a search), and
// one of the scanner's passes that reads it all: section 0's locateSection.
void BM_FloorPass(benchmark::State& state) {
  const std::string& path = generatedProfile(fileSize).path;
  for (auto _ : state) benchmark::DoNotOptimize(blocksHold(path, '\x1A'));
}
void BM_ScanPass(benchmark::State& state) {
  EntryRecord record{};
  std::snprintf(record.path, textSize, "%s", generatedProfile(fileSize).path.c_str());
  for (auto _ : state) {
    record.sectionIndex = 0;
    record.locateSection();
  }
}
BENCHMARK(BM_FloorPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanPass)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& t = reporter.times;
  std::printf("\n%lld bytes, %d sections of 100 lines\n", generatedProfile(fileSize).bytes,
              generatedProfile(fileSize).sections);
  std::printf("one pass: %.1f ms at the floor, %.1f ms the scanner's; 25 at the floor: %.0f ms\n",
              t["BM_FloorPass"], t["BM_ScanPass"], 25 * t["BM_FloorPass"]);
  std::printf("%-36s %9s %s\n", "press", "ms", "under 300 ms");
  for (const auto& [name, ms] : t) {
    if (name == "BM_FloorPass" || name == "BM_ScanPass") continue;
    std::string press = name.substr(3, name.find('/') - 3);
    std::printf("%-36s %9.1f %s\n", press.c_str(), ms, ms < 300 ? "yes" : "no");
  }
  std::printf("(%d questions answered OK)\n", user.questions);
  benchmark::Shutdown();
  return 0;
}
