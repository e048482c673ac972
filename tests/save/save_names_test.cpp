// Backup names: those of different files never meet, however the paths are
// spelled or however long they are, and each names its file for a user.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/save/names.h"

namespace {

// The name without its 16 random digits.
std::string base(const std::string& name) {
  return name.substr(0, name.size() - 16);
}

TEST(BackupNames, DifferentFilesNeverShareOne) {
  const std::string longFolder(300, 'd');
  const struct {
    const char* what;
    std::string a, b;
  } pairs[] = {
      {"'%' against '/'", "/X/a%b/p.ini", "/X/a/b%p.ini"},
      {"'%2F' spelled out", "/X/a%2Fb", "/X/a/b"},
      {"the same end of a long path", "/a" + longFolder + "/p.ini", "/b" + longFolder + "/p.ini"},
  };
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.what);
    std::string a = backupName(pair.a, true), b = backupName(pair.b, true);
    EXPECT_NE(base(a), base(b));
    EXPECT_LE(a.size(), 255u);
    EXPECT_EQ(a.find('/'), std::string::npos);
  }
}

TEST(BackupNames, SayWhichFileTheyKeep) {
  EXPECT_EQ(base(backupName("/home/u/a%b.ini", true)), "%2Fhome%2Fu%2Fa%25b.ini.vantrel-backup-");
  EXPECT_EQ(base(backupName("p.ini", false)), "p.ini.vantrel-backup-");
}

TEST(BackupNames, TwoBackupsOfOneFileDiffer) {
  std::set<std::string> names;
  for (int i = 0; i < 100; ++i) names.insert(backupName("p.ini", false));
  EXPECT_EQ(names.size(), 100u);
}

}  // namespace
