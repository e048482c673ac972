// What Windows reads from vantrel.exe (and vantrel-utf8.exe) before it runs it: the version
// resource that Explorer shows, and the manifest as the loader parses it into an activation
// context.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_settings.h"
#include "vantrel_version.h"

namespace {

// Gives the source length as -1, so the count that comes back includes the terminating zero, which
// is taken off again: "abc" returns 4 and yields 3 characters. A failed conversion returns 0 and
// yields an empty string; that includes text that needs more than 256 UTF-16 units with its zero.
std::wstring wide(const char* utf8) {
  wchar_t text[256];
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text, 256);
  return std::wstring(text, length > 0 ? length - 1 : 0);
}

// SetUp reads the whole version block into data_, and value() hands out pointers into that buffer,
// so they hold only while data_ is neither resized nor destroyed. The program to read is a member,
// so that a derived fixture can name another one before SetUp runs.
class VersionResource : public testing::Test {
 protected:
  void SetUp() override {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(program_.c_str(), &ignored);
    // A fatal failure in SetUp keeps the test body from running, so the tests can count on a
    // filled data_.
    ASSERT_NE(size, 0u) << "no version resource in " << program_;
    data_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoA(program_.c_str(), 0, size, data_.data()));
  }
  // The value at `path` and its length in characters; nullptr when missing.
  const void* value(const wchar_t* path, UINT* length = nullptr) {
    void* found = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(data_.data(), path, &found, &size)) return nullptr;
    // The unit depends on the path: for a string it is characters, for the root block and the
    // translation table it is bytes, and the callers compare or divide accordingly.
    if (length != nullptr) *length = size;
    return found;
  }
  // Returns UTF-8, so that a result compares directly with the literals in the tests. A missing
  // entry, or one that does not fit 512 bytes with its zero, comes back as a marker that shows up
  // in the failure message instead of a null pointer.
  std::string text(const wchar_t* path) {
    auto found = static_cast<const wchar_t*>(value(path));
    if (found == nullptr) return "<missing>";
    char utf8[512];
    int length = WideCharToMultiByte(CP_UTF8, 0, found, -1, utf8, sizeof utf8, nullptr, nullptr);
    return length > 0 ? utf8 : "<not text>";
  }
  std::string program_ = e2eSettings.vantrel;
  std::vector<BYTE> data_;
};

// The second program tells Explorer its own name and what it is for.
class VersionResourceUtf8 : public VersionResource {
 protected:
  // The base class has already set program_ to the first program; this replaces it in time,
  // because SetUp runs only after construction.
  VersionResourceUtf8() { program_ = e2eSettings.vantrelUtf8; }
};

TEST_F(VersionResource, FixedVersionIsTheProjectsForFileAndProduct) {
  UINT size = 0;
  auto fixed = static_cast<const VS_FIXEDFILEINFO*>(value(L"\\", &size));
  ASSERT_NE(fixed, nullptr);
  ASSERT_EQ(size, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // MAKELONG takes the low word first, so the major number lands in the high word: version 1.2.3
  // gives 0x00010002 here and 0x00030000 in the low half below.
  const DWORD high = MAKELONG(VANTREL_VERSION_MINOR, VANTREL_VERSION_MAJOR);
  const DWORD low = MAKELONG(0, VANTREL_VERSION_PATCH);
  EXPECT_EQ(fixed->dwFileVersionMS, high);
  EXPECT_EQ(fixed->dwFileVersionLS, low);
  EXPECT_EQ(fixed->dwProductVersionMS, high);
  EXPECT_EQ(fixed->dwProductVersionLS, low);
  // Only the flags that the mask declares valid count; the others carry no meaning.
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "debug, pre-release or patched";
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST_F(VersionResource, StringTablesInJapaneseAndEnglish) {
  UINT size = 0;
  auto translations = static_cast<const WORD*>(value(L"\\VarFileInfo\\Translation", &size));
  ASSERT_NE(translations, nullptr);
  // Pairs of language and code page; 1200 is UTF-16, how the strings are held.
  std::vector<WORD> pairs(translations, translations + size / sizeof(WORD));
  // The order is checked too. Each pair names a string block in hexadecimal: 1200 is 0x04B0, so
  // the first pair belongs to block 041104B0 used below.
  EXPECT_EQ(pairs, (std::vector<WORD>{0x0411, 1200, 0x0409, 1200}));

  struct Row {
    const wchar_t* block;
    const wchar_t* name;
    const char* text;  // UTF-8
  };
  const Row rows[] = {
      {L"041104B0", L"ProductName", "vantrel INI エディター"},
      {L"041104B0", L"FileDescription", "INI プロファイル ファイルの閲覧と編集"},
      {L"041104B0", L"LegalCopyright", "Copyright © the vantrel authors. MIT ライセンス"},
      {L"041104B0", L"FileVersion", VANTREL_VERSION},
      {L"041104B0", L"ProductVersion", VANTREL_VERSION},
      {L"040904B0", L"ProductName", "vantrel INI Editor"},
      {L"040904B0", L"FileDescription", "Browse and edit INI profile files"},
      {L"040904B0", L"LegalCopyright", "Copyright © the vantrel authors. MIT License"},
      {L"040904B0", L"FileVersion", VANTREL_VERSION},
      {L"040904B0", L"ProductVersion", VANTREL_VERSION},
      // Explorer warns when a renamed copy runs; the name it was shipped as.
      {L"040904B0", L"OriginalFilename", "vantrel.exe"},
  };
  for (const Row& row : rows) {
    std::wstring path = std::wstring(L"\\StringFileInfo\\") + row.block + L"\\" + row.name;
    // Narrowing character by character is enough here, since the blocks and names are all ASCII.
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    UINT length = 0;
    auto text = static_cast<const wchar_t*>(value(path.c_str(), &length));
    // Ends the whole test, so the rows after a missing entry are not checked; the trace above
    // tells which one it was.
    ASSERT_NE(text, nullptr) << "missing";
    // The length counts the terminating zero.
    EXPECT_EQ(std::wstring(text), wide(row.text));
    EXPECT_EQ(length, wide(row.text).size() + 1);
  }
}

TEST_F(VersionResourceUtf8, NamesTheProgramForUtf8Files) {
  EXPECT_EQ(text(L"\\StringFileInfo\\041104B0\\FileDescription"),
            "INI プロファイル ファイルの閲覧と編集 (UTF-8)");
  EXPECT_EQ(text(L"\\StringFileInfo\\040904B0\\FileDescription"),
            "Browse and edit INI profile files (UTF-8)");
  EXPECT_EQ(text(L"\\StringFileInfo\\041104B0\\OriginalFilename"), "vantrel-utf8.exe");
  EXPECT_EQ(text(L"\\StringFileInfo\\040904B0\\OriginalFilename"), "vantrel-utf8.exe");
  EXPECT_EQ(text(L"\\StringFileInfo\\040904B0\\ProductVersion"), VANTREL_VERSION);
}

class Manifest : public testing::Test {
 protected:
  void SetUp() override {
    std::wstring exe = wide(e2eSettings.vantrel.c_str());
    ACTCTXW request = {};
    request.cbSize = sizeof request;
    // Without this flag lpResourceName is ignored; with it, the manifest is taken from that
    // resource of the file in lpSource.
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = exe.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);  // CREATEPROCESS_MANIFEST_RESOURCE_ID
    context_ = CreateActCtxW(&request);
    ASSERT_NE(context_, INVALID_HANDLE_VALUE)
        << "the loader cannot read the manifest: error " << GetLastError();
  }
  void TearDown() override {
    // TearDown also runs after a SetUp that failed, when there is no context to release.
    if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
  }
  // One class of information about the context, as raw bytes.
  std::vector<BYTE> query(ULONG kind) {
    SIZE_T needed = 0;
    // With no buffer this call is expected to fail and only reports the size needed; the second
    // call fetches the data. If no size comes back, the vector stays empty and the callers' size
    // checks stop them before they copy.
    QueryActCtxW(0, context_, nullptr, kind, nullptr, 0, &needed);
    std::vector<BYTE> bytes(needed);
    EXPECT_TRUE(QueryActCtxW(0, context_, nullptr, kind, bytes.data(), bytes.size(), &needed))
        << "class " << kind << ", error " << GetLastError();
    return bytes;
  }
  // For a numbered resource the name pointer is the number itself, so it is stored as an integer
  // and never dereferenced. Returning TRUE goes on with the enumeration, so that a second manifest
  // would be seen.
  static BOOL CALLBACK addName(HMODULE, LPCSTR, LPSTR name, LONG_PTR list) {
    reinterpret_cast<std::vector<ULONG_PTR>*>(list)->push_back(reinterpret_cast<ULONG_PTR>(name));
    return TRUE;
  }
  HANDLE context_ = INVALID_HANDLE_VALUE;
};

TEST_F(Manifest, OneResourceForTheProcess) {
  // Maps the file for its resources only; none of the program's code runs.
  HMODULE module = LoadLibraryExA(e2eSettings.vantrel.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  std::vector<ULONG_PTR> names;
  EnumResourceNamesA(module, RT_MANIFEST, addName, reinterpret_cast<LONG_PTR>(&names));
  // Resource 1 is the one CreateProcess reads; a second would be a toolchain's default.
  EXPECT_EQ(names, std::vector<ULONG_PTR>{
                       reinterpret_cast<ULONG_PTR>(CREATEPROCESS_MANIFEST_RESOURCE_ID)});
  FreeLibrary(module);
}

TEST_F(Manifest, RunsAsInvoker) {
  std::vector<BYTE> bytes = query(RunlevelInformationInActivationContext);
  ASSERT_GE(bytes.size(), sizeof(ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION));
  ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level;
  // Copied out rather than cast, so that nothing depends on how the byte buffer is aligned.
  std::memcpy(&level, bytes.data(), sizeof level);
  EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
  EXPECT_EQ(level.UiAccess, 0u);
}

TEST_F(Manifest, SupportsWindowsVistaToEleven) {
  std::vector<BYTE> bytes = query(CompatibilityInformationInActivationContext);
  ASSERT_GE(bytes.size(), sizeof(DWORD));
  DWORD count;
  std::memcpy(&count, bytes.data(), sizeof count);
  // The element layout grew with later versions; the identifiers are found by value.
  struct Os {
    const char* name;
    GUID id;
  };
  const Os systems[] = {
      {"Vista", {0xe2011457, 0x1546, 0x43c5, {0xa5, 0xfe, 0x00, 0x8d, 0xee, 0xe3, 0xd3, 0xf0}}},
      {"7", {0x35138b9a, 0x5d96, 0x4fbd, {0x8e, 0x2d, 0xa2, 0x44, 0x02, 0x25, 0xf9, 0x3a}}},
      {"8", {0x4a2f28e3, 0x53b9, 0x4441, {0xba, 0x9c, 0xd6, 0x9d, 0x4a, 0x4a, 0x6e, 0x38}}},
      {"8.1", {0x1f676c76, 0x80e1, 0x4239, {0x95, 0xbb, 0x83, 0xd0, 0xf6, 0xd0, 0xda, 0x78}}},
      {"10 and 11", {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}}},
  };
  // Catches an entry beyond these five, which the search below would not notice.
  EXPECT_EQ(count, std::size(systems));
  for (const Os& os : systems) {
    bool found = false;
    // Starts behind the count and moves a byte at a time, as no element size is assumed. The bound
    // keeps each comparison inside the buffer: with 20 bytes, only offset 4 is tried.
    for (size_t at = sizeof count; at + sizeof(GUID) <= bytes.size() && !found; ++at)
      found = std::memcmp(bytes.data() + at, &os.id, sizeof(GUID)) == 0;
    EXPECT_TRUE(found) << "Windows " << os.name << " is not listed";
  }
}

TEST_F(Manifest, SystemDpiAware) {
  wchar_t value[32] = {};
  SIZE_T written = 0;
  ASSERT_TRUE(QueryActCtxSettingsW(0, context_,
                                   L"http://schemas.microsoft.com/SMI/2005/WindowsSettings",
                                   L"dpiAware", value, std::size(value), &written))
      << "no dpiAware setting, error " << GetLastError();
  // The exact text matters: "true/pm" would ask for per-monitor awareness and fails here.
  EXPECT_EQ(std::wstring(value), L"true");
}

TEST_F(Manifest, NoDependentAssembly) {
  // Common Controls 6 would come in as a dependency and restyle the dialog.
  std::vector<BYTE> bytes = query(ActivationContextDetailedInformation);
  ASSERT_GE(bytes.size(), sizeof(ACTIVATION_CONTEXT_DETAILED_INFORMATION));
  ACTIVATION_CONTEXT_DETAILED_INFORMATION details;
  std::memcpy(&details, bytes.data(), sizeof details);
  // The count includes the program's own assembly, so a single dependency would already make it 2.
  EXPECT_EQ(details.ulAssemblyCount, 1u) << "the program's own assembly only";
}

}  // namespace
