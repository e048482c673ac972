// The open-file dialog's window, its list and its answers in one file: its
// parts call each other through the one dialog they make up.
#include "file_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Return_Button.H>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "code_page_text.h"
#include "dialog_widgets.h"
#include "file_names.h"
#include "window_texts.h"
#include "platform/comdlg32/open_file.h"
#include "platform/include/code_page.h"

namespace {

// stat follows links, so a link to a folder counts as a folder. A path that cannot be examined
// counts as none.
bool isDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::string currentDirectory() {
  std::vector<char> buffer(4096);
  return getcwd(buffer.data(), buffer.size()) != nullptr ? std::string(buffer.data()) : "/";
}

struct Entry {
  std::string name;
  bool directory;
};

// Folders first, then the files the filter lets through, each sorted as the
// system sorts names; hidden (dot) files are left out.
std::vector<Entry> listing(const std::string& directory, const std::string& patterns) {
  std::vector<Entry> entries;
  // Added before the folder is opened, so an unreadable folder still offers a way up. The root has
  // no such entry.
  if (directory != "/") entries.push_back({"..", true});
  DIR* folder = opendir(directory.c_str());
  if (folder == nullptr) return entries;
  while (dirent* item = readdir(folder)) {
    std::string name = item->d_name;
    if (name.empty() || name[0] == '.') continue;
    // readdir gives bare names, so the folder is joined on before asking. Folders pass whatever
    // the filter says.
    bool folderEntry = isDirectory(joinedPath(directory, name));
    if (folderEntry || matchesPatterns(name, patterns)) entries.push_back({name, folderEntry});
  }
  closedir(folder);
  // Sorting starts after "..", which keeps it on the first line.
  std::sort(entries.begin() + (directory != "/" ? 1 : 0), entries.end(),
            [](const Entry& a, const Entry& b) {
              if (a.directory != b.directory) return a.directory;
              return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
            });
  return entries;
}

enum class Outcome { open, cancel, running };

// The dialog: where it looks, the list there, the name and the file type.
class OpenFileWindow {
 public:
  OpenFileWindow(const std::string& title, const std::vector<FileFilter>& filters, MessageFont font)
      : filters_(filters), window_(520, 356) {
    window_.copy_label(title.c_str());
    const int row = font.size * 2 - 1, gap = 10, labelWidth = 110, buttonWidth = 100;
    const int right = window_.w() - gap;
    auto label = [&](int y, const char* text) {
      Fl_Box* box = new Fl_Box(gap, y, labelWidth - gap, row, text);
      box->labelfont(font.face);
      box->labelsize(font.size);
      box->align(FL_ALIGN_INSIDE | FL_ALIGN_RIGHT);
    };
    int y = gap;
    label(y, placeLabel);
    place_ = new Fl_Output(labelWidth, y, right - labelWidth, row);
    place_->textfont(font.face);
    place_->textsize(font.size);
    place_->clear_visible_focus();
    y += row + gap;
    int listBottom = window_.h() - 2 * (row + gap) - gap;
    list_ = new Fl_Hold_Browser(gap, y, right - gap, listBottom - y);
    list_->textfont(font.face);
    list_->textsize(font.size);
    list_->format_char(0);  // names are not formatting
    list_->callback(listChanged, this);
    y = listBottom + gap;
    label(y, fileNameLabel);
    name_ = new Fl_Input(labelWidth, y, right - buttonWidth - gap - labelWidth, row);
    name_->textfont(font.face);
    name_->textsize(font.size);
    Fl_Return_Button* open =
        new Fl_Return_Button(right - buttonWidth, y, buttonWidth, row, openLabel);
    open->labelfont(font.face);
    open->labelsize(font.size);
    open->callback(openPressed, this);
    y += row + gap;
    label(y, fileTypeLabel);
    types_ = new Fl_Choice(labelWidth, y, right - buttonWidth - gap - labelWidth, row);
    types_->textfont(font.face);
    types_->textsize(font.size);
    // Menu items straight from the texts: add() would read '/' and '|' as menu syntax.
    for (const FileFilter& filter : filters_) {
      typeLabels_.push_back(displayTextFromAnsi(filter.description));
    }
    for (const std::string& text : typeLabels_) {
      Fl_Menu_Item item{};
      item.text = text.c_str();
      item.labelfont_ = font.face;
      item.labelsize_ = static_cast<Fl_Fontsize>(font.size);
      typeItems_.push_back(item);
    }
    typeItems_.push_back(Fl_Menu_Item{});
    types_->menu(typeItems_.data());
    types_->callback(typeChanged, this);
    if (filters_.empty()) types_->deactivate();
    PushButton* cancel = new PushButton(right - buttonWidth, y, buttonWidth, row);
    cancel->label(cancelLabel);
    cancel->labelfont(font.face);
    cancel->labelsize(font.size);
    cancel->callback(cancelPressed, this);
    window_.end();
    window_.callback(cancelPressed, this);  // Esc and the close button
    window_.set_modal();
  }

  // Starts in `directory` with `name` in the name box, the filter `index` chosen.
  void start(const std::string& directory, const std::string& name, int index) {
    // Chosen before the listing is made, since show() reads the filter from this widget. An index
    // out of range leaves the choice as it was.
    if (index >= 0 && index < static_cast<int>(filters_.size())) types_->value(index);
    show(directory);
    name_->value(name.c_str());
  }

  // Runs until the user confirms a path that `accept` takes (returned) or
  // cancels ("").
  std::string run(Fl_Window* owner, std::function<bool(const std::string&)> accept) {
    accept_ = std::move(accept);
    // Centers the window on its owner: an 800-pixel owner at x = 100 puts this 520-pixel window at
    // 100 + 140 = 240.
    if (owner != nullptr && owner->shown())
      window_.position(owner->x() + (owner->w() - window_.w()) / 2,
                       owner->y() + (owner->h() - window_.h()) / 2);
    outcome_ = Outcome::running;
    window_.show();
    name_->take_focus();
    // Selects the whole name with the cursor at its end, so typing replaces it.
    name_->position(name_->size(), 0);
    while (outcome_ == Outcome::running && window_.shown()) Fl::wait();
    window_.hide();
    // Any way out other than an accepted path, including the window being hidden, gives the empty
    // string.
    return outcome_ == Outcome::open ? chosen_ : "";
  }

  int filterIndex() const { return types_->value(); }
  Fl_Window* frame() { return &window_; }

 private:
  void show(const std::string& directory) {
    directory_ = directory;
    place_->value(directory_.c_str());
    list_->clear();
    // The browser's lines and entries_ are filled together and must stay in step: line n shows
    // entries_[n - 1].
    entries_ = listing(directory_, patterns());
    for (const Entry& entry : entries_)
      list_->add((entry.name + (entry.directory ? "/" : "")).c_str());
  }

  std::string patterns() const {
    int index = types_->value();
    // With no filter chosen or none given, everything is listed.
    return index >= 0 && index < static_cast<int>(filters_.size()) ? filters_[index].patterns : "*";
  }

  // A folder is entered; any other name is the answer.
  void open(const std::string& name) {
    if (name.empty()) return;
    // The path is built first because `name` may refer into entries_, which show() replaces; it
    // must not be read after that call.
    std::string path = joinedPath(directory_, name);
    if (isDirectory(path)) {
      show(path);
      name_->value("");
      return;
    }
    // A refusal leaves outcome_ at running, so the loop in run() goes on and the user can choose
    // again.
    if (!accept_(path)) return;
    chosen_ = path;
    outcome_ = Outcome::open;
  }

  static void listChanged(Fl_Widget*, void* data) {
    OpenFileWindow* self = static_cast<OpenFileWindow*>(data);
    int line = self->list_->value();
    // Browser lines count from 1, and 0 means that nothing is selected.
    if (line < 1 || line > static_cast<int>(self->entries_.size())) return;
    const Entry& entry = self->entries_[line - 1];
    if (Fl::event_clicks() > 0) {
      // Clears the click count so that a further quick click is not taken as another double click
      // in the folder just entered.
      Fl::event_clicks(0);
      self->open(entry.name);
    } else if (!entry.directory) {
      self->name_->value(entry.name.c_str());
    }
  }

  static void openPressed(Fl_Widget*, void* data) {
    OpenFileWindow* self = static_cast<OpenFileWindow*>(data);
    int line = self->list_->value();
    std::string typed = self->name_->value();
    // Enter on a selected folder with no name typed goes into the folder.
    if (typed.empty() && line >= 1 && line <= static_cast<int>(self->entries_.size()))
      typed = self->entries_[line - 1].name;
    self->open(typed);
  }

  static void cancelPressed(Fl_Widget*, void* data) {
    // Only marks the outcome; run() hides the window once its loop sees the change.
    static_cast<OpenFileWindow*>(data)->outcome_ = Outcome::cancel;
  }

  static void typeChanged(Fl_Widget*, void* data) {
    OpenFileWindow* self = static_cast<OpenFileWindow*>(data);
    // Lists the same folder again under the new filter; the typed name stays.
    self->show(self->directory_);
  }

  // Order matters here: members are destroyed from the last to the first, so window_ and its menu
  // widget go before the items and labels that widget points to.
  std::vector<FileFilter> filters_;
  std::vector<std::string> typeLabels_;
  std::vector<Fl_Menu_Item> typeItems_;
  Fl_Double_Window window_;
  // These four belong to window_ as its children and are not deleted separately.
  Fl_Output* place_;
  Fl_Hold_Browser* list_;
  Fl_Input* name_;
  Fl_Choice* types_;
  std::string directory_;
  std::vector<Entry> entries_;
  Outcome outcome_ = Outcome::running;
  std::function<bool(const std::string&)> accept_;
  std::string chosen_;
};

// Where the system writes the offsets of the name and of its extension.
void noteOffsets(OPENFILENAMEA& settings) {
  std::string path = settings.lpstrFile;
  size_t slash = path.rfind('/');
  size_t name = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  settings.nFileOffset = static_cast<WORD>(name);
  settings.nFileExtension =
      static_cast<WORD>(dot != std::string::npos && dot >= name ? dot + 1 : path.size());
}

}  // namespace

namespace {

// Whether `path`, confirmed in the dialog (or named to the program), is
// taken: a name the ANSI code page cannot hold is refused with a notice, and
// a name that does not exist yet, default extension included, is taken only
// after the question, asked over `frame` as the system does.
bool acceptName(const OPENFILENAMEA& settings, const std::string& path, Fl_Window* frame,
                const std::string& title, MessageFont font) {
  std::string ansi;
  if (!ansiPath(path, ansi)) {
    std::string notice = path + unnamableNotice;
    runMessageBox(frame, notice, title, MB_OK | MB_ICONERROR, font);
    return false;
  }
  std::vector<char> finished(settings.nMaxFile);
  OPENFILENAMEA trial = settings;
  trial.lpstrFile = finished.data();
  if (!finishFileChoice(trial, ansi.c_str())) return true;  // too long: reported by the caller
  std::string name;
  if (!fileSystemPath(finished.data(), name) || exists(name) ||
      (settings.Flags & OFN_CREATEPROMPT) == 0)
    return true;
  // A path is shown as the file system spells it.
  std::string question = name + createQuestion;
  return runMessageBox(frame, question, title, yesNoButtons | MB_ICONWARNING, font) == yesAnswer;
}

std::string titleOf(const OPENFILENAMEA& settings) {
  return settings.lpstrTitle != nullptr ? displayTextFromAnsi(settings.lpstrTitle) : openLabel;
}

// The answer for a taken `path`, written as the system writes it.
BOOL finishChoice(OPENFILENAMEA& settings, const std::string& path) {
  std::string ansi;
  if (path.empty() || !ansiPath(path, ansi) || !finishFileChoice(settings, ansi.c_str()))
    return FALSE;
  noteOffsets(settings);
  return TRUE;
}

// `folder`: where the dialog starts instead of the settings' initial folder.
BOOL runDialogIn(OPENFILENAMEA& settings, Fl_Window* owner, MessageFont font,
                 const std::string& folder) {
  std::vector<FileFilter> filters = fileFiltersFromPairs(settings.lpstrFilter);
  std::string title = titleOf(settings);
  std::string directory =
      !folder.empty() ? folder
      : settings.lpstrInitialDir != nullptr && settings.lpstrInitialDir[0] != '\0'
          ? joinedPath(currentDirectory(), settings.lpstrInitialDir)
          : currentDirectory();
  // An initial name with a folder in it starts in that folder. The dialog
  // works in the file system's names; only the answer is ANSI again.
  std::string initial;
  if (!folder.empty() || !fileSystemPath(settings.lpstrFile, initial)) initial.clear();
  size_t slash = initial.rfind('/');
  if (slash != std::string::npos &&
      isDirectory(joinedPath(directory, initial.substr(0, slash + 1)))) {
    directory = joinedPath(directory, initial.substr(0, slash + 1));
    initial.erase(0, slash + 1);
  }

  OpenFileWindow window(title, filters, font);
  // Index 0 stands for the custom filter, which this program never has.
  int filterIndex = settings.nFilterIndex > 0 ? static_cast<int>(settings.nFilterIndex) - 1 : 0;
  window.start(directory, initial, filterIndex);
  std::string path = window.run(owner, [&](const std::string& name) {
    return acceptName(settings, name, window.frame(), title, font);
  });
  if (!finishChoice(settings, path)) return FALSE;
  settings.nFilterIndex = static_cast<DWORD>(window.filterIndex() + 1);
  return TRUE;
}

}  // namespace

BOOL runOpenFileDialog(OPENFILENAMEA& settings, Fl_Window* owner, MessageFont font) {
  return runDialogIn(settings, owner, font, std::string());
}

BOOL answerOpenFile(OPENFILENAMEA& settings, const std::string& path, Fl_Window* owner,
                    MessageFont font) {
  std::string full = joinedPath(currentDirectory(), path);
  // A folder is where the user chooses, as typing it into the dialog does.
  if (isDirectory(full)) return runDialogIn(settings, owner, font, full);
  if (!acceptName(settings, full, owner, titleOf(settings), font)) return FALSE;
  return finishChoice(settings, full);
}
