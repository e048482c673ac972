// Scratch files for tests: each TempDir is a fresh folder removed afterwards.
#pragma once

#include <set>
#include <string>
#include <vector>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes `bytes` to `name` exactly; fails the test when it cannot.
  std::string write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

// The whole content of a file; fails the test when it cannot be read.
std::string readBytes(const std::string& path);
// A checked-in fixture from tests/fixtures.
std::string fixturePath(const std::string& name);
// The names of the entries of `folder`.
std::set<std::string> namesIn(const std::string& folder);
// The paths of the backups in `folder` whose name begins with `base`, as a
// save names them: `base`, ".vantrel-backup-" and 16 hex digits.
std::vector<std::string> backupsIn(const std::string& folder, const std::string& base);
