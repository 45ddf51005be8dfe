// The Windows file system backend against real files (in the Wine prefix's
// temp folder).
#include "platform/win32_fs/win32_file_system.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <iostream>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "support/brokered_servers.h"
#include "support/win32_planted_links.h"
#include "support/win32_test_support.h"

namespace kv {
namespace {

using win32test::ReadFileBytes;
using win32test::TempFolder;
using win32test::Junction;
using win32test::Wide;
using win32test::WindowsSymlink;

// Runs the action and returns the number of the RunTimeError it throws, or 0 when it returns
// normally; any other exception passes straight through to the test.
int ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunTimeError& error) {
    return error.Number();
  }
  return 0;
}

// FindFirst answers only whether something matches the pattern. A folder counts as a match, * and
// ? act as wildcards, and a missing folder anywhere in the path gives false, as does the empty
// pattern.
TEST(Win32FileSystemTest, FileSearchFindsFilesFoldersAndWildcardMatches) {
  TempFolder folder;
  folder.Write("kv32.upd", "package");
  folder.Write("sub\\inner.txt", "x");
  Win32FileSystem files;
  struct Case {
    std::string pattern;
    bool found;
  };
  const Case cases[] = {
      {folder / "kv32.upd", true},
      {folder / "KV32.UPD", true},  // Windows names ignore letter case
      {folder / "sub", true},
      {folder / "k*.upd", true},
      {folder / "kv3?.upd", true},
      {folder / "*.exe", false},
      {folder / "missing.upd", false},
      {folder / "nofolder\\kv32.upd", false},
      {"", false},
  };
  // Each pattern is checked on its own against the same folder, which holds kv32.upd at its top
  // level and inner.txt inside sub.
  for (const Case& c : cases) EXPECT_EQ(files.FindFirst(c.pattern), c.found) << c.pattern;
}

TEST(Win32FileSystemTest, LengthAndModificationTimeOfARealFile) {
  TempFolder folder;
  const std::string path = folder.Write("kv32.upd", std::string(70000, 'p'));
  Win32FileSystem files;
  // FileLength gives an optional: the byte count for a file, and no value both for a missing name
  // and for a folder.
  EXPECT_EQ(files.FileLength(path), 70000);
  EXPECT_FALSE(files.FileLength(folder / "missing").has_value());
  EXPECT_FALSE(files.FileLength(folder.Path()).has_value());  // a folder has no length

  // 10:20:30 on 17 November 2007, local clock, written through the system.
  SYSTEMTIME local{2007, 11, 0, 17, 10, 20, 30, 0};
  // The SYSTEMTIME fields run year, month, day of week, day, hour, minute, second, millisecond;
  // SystemTimeToFileTime ignores the day of week, so 0 does no harm.
  FILETIME local_file{};
  FILETIME utc{};
  ASSERT_TRUE(SystemTimeToFileTime(&local, &local_file));
  // SetFileTime takes UTC, so the local time is converted first; ModifiedTime is then expected to
  // give back the local clock fields, not the UTC ones.
  ASSERT_TRUE(LocalFileTimeToFileTime(&local_file, &utc));
  // Opened with only FILE_WRITE_ATTRIBUTES and no sharing, which is enough to set times without
  // touching the contents.
  HANDLE handle = CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  // Only the last-write time, the third time argument, is set; creation and access times stay as
  // they were.
  ASSERT_TRUE(SetFileTime(handle, nullptr, nullptr, &utc));
  // The handle is closed before ModifiedTime reads the time, so the reader never meets this open
  // handle.
  CloseHandle(handle);
  EXPECT_EQ(files.ModifiedTime(path), (DateTime{2007, 11, 17, 10, 20, 30}));
  EXPECT_FALSE(files.ModifiedTime(folder / "missing").has_value());
}

TEST(Win32FileSystemTest, WritingReadingAndAppending) {
  TempFolder folder;
  Win32FileSystem files;
  const std::string path = folder / "out.bin";
  // The stream returned here is a temporary, destroyed at the end of the statement, so the file is
  // closed before the next open; false means start from an empty file.
  files.OpenForWrite(path, false)->Write("first", 5);
  {
    auto out = files.OpenForWrite(path, true);
    out->Write("+second", 7);
    // The block scope closes the appending stream before the bytes are read back.
    out->Sync();
  }
  EXPECT_EQ(ReadFileBytes(path), "first+second");
  files.OpenForWrite(path, false)->Write("new", 3);  // emptied first
  auto in = files.OpenForRead(path);
  char buffer[16] = {};
  // Read returns the count actually read, here 3 of a 16-byte buffer; the next call returns 0 at
  // the end of the file.
  EXPECT_EQ(in->Read(buffer, sizeof buffer), 3u);
  EXPECT_EQ(std::string(buffer, 3), "new");
  EXPECT_EQ(in->Read(buffer, sizeof buffer), 0u);
  // The read handle is released first so that Delete can remove the file.
  in.reset();
  EXPECT_TRUE(files.Delete(path));
  // A second Delete of the same name returns false because nothing is left to remove.
  EXPECT_FALSE(files.Delete(path));
}

TEST(Win32FileSystemTest, FailuresBecomeTheirRunTimeErrorNumbers) {
  TempFolder folder;
  Win32FileSystem files;
  const std::string locked = folder.Write("locked.bin", "x");
  // A share mode of 0 makes every other open of this file fail while the handle is held, which is
  // what the last case relies on.
  HANDLE holder = CreateFileW(Wide(locked).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  struct Case {
    const char* what;
    std::function<void()> action;
    int number;
  };
  const Case cases[] = {
      {"read a missing file", [&] { files.OpenForRead(folder / "missing.bin"); }, kErrFileNotFound},
      {"read in a missing folder", [&] { files.OpenForRead(folder / "no\\file.bin"); },
       kErrPathNotFound},
      {"read a folder", [&] { files.OpenForRead(folder.Path()); }, kErrPermissionDenied},
      {"write in a missing folder", [&] { files.OpenForWrite(folder / "no\\file.bin", false); },
       kErrPathNotFound},
      {"write a folder", [&] { files.OpenForWrite(folder.Path(), false); }, kErrPermissionDenied},
      {"write a file another holds", [&] { files.OpenForWrite(locked, false); },
       kErrPermissionDenied},
  };
  // Each action's thrown number is compared with the one expected for that failure, and a call
  // that does not throw compares as 0.
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.action), c.number) << c.what;
  // The holder is closed only after all cases have run.
  CloseHandle(holder);
}

TEST(Win32FileSystemTest, ReplacePutsTheNewFileInPlaceOfTheOld) {
  TempFolder folder;
  const std::string target = folder.Write("kv32.exe", "old program");
  const std::string fresh = folder.Write("kv32.exe.new", "new program");
  Win32FileSystem files;
  // Replace moves the fresh file onto the target's name, so afterwards the fresh name no longer
  // exists.
  files.Replace(fresh, target);
  EXPECT_EQ(ReadFileBytes(target), "new program");
  EXPECT_FALSE(files.FindFirst(fresh));
  // Also where there was nothing before.
  const std::string other = folder.Write("_shell.new", "shell");
  // The target name does not exist yet here; Replace must still leave the new file there.
  files.Replace(other, folder / "_shell");
  EXPECT_EQ(ReadFileBytes(folder / "_shell"), "shell");
}

TEST(Win32FileSystemTest, ReplaceWaitsWhileAnotherProcessBrieflyHoldsTheTarget) {
  TempFolder folder;
  const std::string target = folder.Write("kv32.exe", "old program");
  const std::string fresh = folder.Write("kv32.exe.new", "new program");
  // As a virus scanner does: opened without leave to delete or rename.
  HANDLE scanner = CreateFileW(Wide(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(scanner, INVALID_HANDLE_VALUE);
  int waits = 0;
  // The constructor takes a callback that is run before each retry with its 1-based attempt
  // number; returning true asks for another try.
  Win32FileSystem files([&](int attempt) {
    ++waits;
    EXPECT_EQ(attempt, waits);
    // Attempt 1 still meets the held file; closing the handle at attempt 2 lets the try after it
    // succeed, so exactly two waits are expected.
    if (attempt == 2) {
      CloseHandle(scanner);  // the scanner lets go
      scanner = INVALID_HANDLE_VALUE;
    }
    return true;
  });
  files.Replace(fresh, target);
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(ReadFileBytes(target), "new program");
}

TEST(Win32FileSystemTest, ATargetHeldForGoodIsAnErrorAndBothFilesStay) {
  TempFolder folder;
  const std::string target = folder.Write("kv32.exe", "old program");
  const std::string fresh = folder.Write("kv32.exe.new", "new program");
  HANDLE holder = CreateFileW(Wide(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  int waits = 0;
  Win32FileSystem files([&](int attempt) {
    waits = attempt;
    // Attempts 1 and 2 return true and attempt 3 returns false, so Replace gives up after three
    // failures and throws kErrPermissionDenied.
    return attempt < 3;
  });
  EXPECT_EQ(ErrorOf([&] { files.Replace(fresh, target); }), kErrPermissionDenied);
  EXPECT_EQ(waits, 3);
  CloseHandle(holder);
  // Reading only after the holder is closed shows that the target kept its old bytes and the fresh
  // file was left as it was.
  EXPECT_EQ(ReadFileBytes(target), "old program");
  EXPECT_EQ(ReadFileBytes(fresh), "new program");
}

TEST(Win32FileSystemTest, PathsAreUsedAsWritten) {
  Win32FileSystem files;
  // HostPath returns the path unchanged, including spaces and letter case.
  EXPECT_EQ(files.HostPath("c:\\program files\\korvandel\\kv32.upd"),
            "c:\\program files\\korvandel\\kv32.upd");
}

// ---------------------------------------------------------------------------
// Links planted where the program writes: an install folder and a folder
// outside it whose content must never change.

constexpr char kOutsideBytes[] = "outside bytes";

class PlantedLinks {
 public:
  PlantedLinks() {
    testing::WriteWholeFile(outside_.Windows() / "victim.bin", kOutsideBytes);
    std::filesystem::create_directories(outside_.Windows() / "victim-dir");
    testing::WriteWholeFile(outside_.Windows() / "victim-dir" / "keep.txt", kOutsideBytes);
  }
  ~PlantedLinks() {
    // A link the test left (a refused write keeps it) goes first: Wine
    // cannot remove one that leads to a folder.
    for (const std::string& link : unix_links_) {
      // Failures are ignored so that one leftover link cannot make the destructor throw.
      try {
        testing::BrokeredServer("unlink " + link);
      } catch (const std::exception&) {
      }
    }
  }
  PlantedLinks(const PlantedLinks&) = delete;
  PlantedLinks& operator=(const PlantedLinks&) = delete;
  std::string Inside(const std::string& name) const {
    return (inside_.Windows() / name).string();
  }
  std::string Outside(const std::string& name) const {
    return (outside_.Windows() / name).string();
  }
  // Asks the brokered server to make a Unix symlink at the inside name that leads to the outside
  // target, using the Unix form of both folders. The link is recorded for removal by the
  // destructor, and any exception reports false.
  bool UnixLink(const std::string& name, const std::string& outside_target) {
    try {
      testing::BrokeredServer("symlink " + outside_.Unix() + "/" + outside_target + " " +
                              inside_.Unix() + "/" + name);
      unix_links_.push_back(inside_.Unix() + "/" + name);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  // Nothing outside changed: no file written through, made or removed.
  void ExpectOutsideUntouched(const std::string& what) const {
    EXPECT_EQ(ReadFileBytes(Outside("victim.bin")), kOutsideBytes) << what;
    EXPECT_EQ(ReadFileBytes(Outside("victim-dir\\keep.txt")), kOutsideBytes) << what;
    // not-yet.bin is the target of a dangling link, so it must not have been created through that
    // link.
    EXPECT_FALSE(ReadFileBytes(Outside("not-yet.bin")).has_value()) << what;
    // Exactly two entries, victim.bin and victim-dir, mean that nothing was added to the outside
    // folder or removed from it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside_.Windows()),
                            std::filesystem::directory_iterator()),
              2)
        << what;
  }

 private:
  testing::SharedTempFolder inside_{"links-inside"};
  testing::SharedTempFolder outside_{"links-outside"};
  std::vector<std::string> unix_links_;
};

struct Planter {
  const char* kind;
  std::function<bool(PlantedLinks&, const std::string& name)> plant;
  // Whether the name then stands for a file the program may append to.
  bool appendable;
};

// Seven ways of putting a link at a name; only the dangling link to not-yet.bin is marked as
// appendable.
const Planter kPlanters[] = {
    {"unix link to an outside file",
     [](PlantedLinks& p, const std::string& name) { return p.UnixLink(name, "victim.bin"); },
     false},
    {"unix link to a file not made yet",
     [](PlantedLinks& p, const std::string& name) { return p.UnixLink(name, "not-yet.bin"); },
     true},
    {"unix link to an outside folder",
     [](PlantedLinks& p, const std::string& name) { return p.UnixLink(name, "victim-dir"); },
     false},
    {"file symlink",
     [](PlantedLinks& p, const std::string& name) {
       // The last argument is false for a file target and true for the folder target below.
       return WindowsSymlink(p.Inside(name), p.Outside("victim.bin"), false);
     },
     false},
    {"folder symlink",
     [](PlantedLinks& p, const std::string& name) {
       return WindowsSymlink(p.Inside(name), p.Outside("victim-dir"), true);
     },
     false},
    {"junction",
     [](PlantedLinks& p, const std::string& name) {
       return Junction(p.Inside(name), p.Outside("victim-dir"));
     },
     false},
    {"hard link",
     [](PlantedLinks& p, const std::string& name) {
       // CreateHardLinkW takes the new name first and the existing file second, and returns
       // nonzero on success.
       return CreateHardLinkW(Wide(p.Inside(name)).c_str(), Wide(p.Outside("victim.bin")).c_str(),
                              nullptr) != 0;
     },
     false},
};

struct LinkOperation {
  const char* what;
  // Runs it on the name; the bytes the name must hold when it succeeds.
  std::function<std::string(Win32FileSystem&, const PlantedLinks&, const std::string& name)> run;
  bool appends;
};

// Three writes that the program makes: a fresh download, an append to a partial one, and a
// replace.
const LinkOperation kLinkOperations[] = {
    {"a new download",
     [](Win32FileSystem& files, const PlantedLinks& p, const std::string& name) {
       files.OpenForWrite(p.Inside(name), false)->Write("server bytes", 12);
       return std::string("server bytes");
     },
     false},
    {"a continued download",
     [](Win32FileSystem& files, const PlantedLinks& p, const std::string& name) {
       files.OpenForWrite(p.Inside(name), true)->Write("more", 4);
       return std::string("more");
     },
     true},
    {"a replace",
     [](Win32FileSystem& files, const PlantedLinks& p, const std::string& name) {
       const std::string fresh = p.Inside("unpacked.tmp");
       // The fresh file is written directly through std::filesystem with the wide path, not
       // through the file system under test.
       testing::WriteWholeFile(std::filesystem::path(Wide(fresh)), "new program");
       files.Replace(fresh, p.Inside(name));
       return std::string("new program");
     },
     false},
};

// Planted links that this system cannot make are named in the output: the
// check of what it can make still runs.
TEST(Win32FileSystemLinksTest, APlantedLinkIsNeverWrittenThroughNorLeftInPlace) {
  // The retry callback always declines, so a refused Replace fails at once instead of waiting.
  Win32FileSystem files([](int) { return false; });
  int planted = 0;
  for (const Planter& planter : kPlanters) {
    for (const LinkOperation& operation : kLinkOperations) {
      const std::string what = std::string(operation.what) + " over a " + planter.kind;
      PlantedLinks place;
      const std::string name = "kv32.upd.download";
      // A planter that fails once would fail for every operation, so break skips its remaining
      // operations.
      if (!planter.plant(place, name)) {
        std::cout << "[ NOTE ] this system cannot plant a " << planter.kind << "\n";
        break;
      }
      ++planted;
      std::string expected;
      // expected is set only when the operation returns, and stays empty when it throws.
      const int error = ErrorOf([&] { expected = operation.run(files, place, name); });
      // Either of the two error numbers counts as a refusal.
      const bool refused = error == kErrPathFileAccess || error == kErrPermissionDenied;
      // An append over a link that does not lead to a missing file must be refused, not carried
      // out.
      if (operation.appends && !planter.appendable) {
        EXPECT_TRUE(refused) << what << ": " << error;
      } else if (error == 0) {
        // On success the name must hold exactly the bytes written and be a plain file, not a
        // reparse point or a folder.
        EXPECT_EQ(ReadFileBytes(place.Inside(name)), expected) << what;
        const DWORD attributes = GetFileAttributesW(Wide(place.Inside(name)).c_str());
        EXPECT_EQ(attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY), 0u)
            << what << ": a plain file is left";
      } else {
        // A link this system shows as a real folder is refused, not removed.
        std::cout << "[ NOTE ] " << what << " refused with " << error << "\n";
        EXPECT_TRUE(refused) << what << ": " << error;
      }
      // The outside folder is checked after every operation, whether it succeeded or was refused.
      place.ExpectOutsideUntouched(what);
    }
  }
  // At least one kind of link must have been planted, or the test has proved nothing.
  EXPECT_GT(planted, 0);
}

// Leftovers are deleted before an update: a link at a leftover's name goes,
// the file or folder it leads to stays.
TEST(Win32FileSystemLinksTest, ADeleteRemovesAPlantedLinkNeverWhatItLeadsTo) {
  Win32FileSystem files([](int) { return false; });
  int planted = 0;
  for (const Planter& planter : kPlanters) {
    PlantedLinks place;
    const std::string name = "kv32.exe.new";
    // Unlike the test above, a planter that fails is skipped with continue, since each planter is
    // tried only once here.
    if (!planter.plant(place, name)) continue;
    ++planted;
    // Delete may report false; the name must be gone only when it reports true, while the outside
    // check below runs in both cases.
    if (files.Delete(place.Inside(name))) {
      EXPECT_EQ(GetFileAttributesW(Wide(place.Inside(name)).c_str()), INVALID_FILE_ATTRIBUTES)
          << planter.kind;
    }
    place.ExpectOutsideUntouched(std::string("a delete of a ") + planter.kind);
  }
  EXPECT_GT(planted, 0);
}

TEST(Win32FileSystemLinksTest, ANewFileTakesThePlaceOfWhatWasThereAndARealFolderStays) {
  TempFolder folder;
  Win32FileSystem files;
  const std::string old = folder.Write("kv32.upd.download", "old part");
  files.OpenForWrite(old, false)->Write("new", 3);
  EXPECT_EQ(ReadFileBytes(old), "new");
  // Nothing of the way it was made stays beside it.
  int names = 0;
  // Counting every entry in the folder catches any temporary or side file the write left beside
  // the target.
  for (const auto& entry : std::filesystem::directory_iterator(Wide(folder.Path()))) {
    (void)entry;
    ++names;
  }
  EXPECT_EQ(names, 1);
  folder.Write("sub\\keep.txt", "kept");
  // A real folder at the name is refused with kErrPermissionDenied, and its contents stay.
  EXPECT_EQ(ErrorOf([&] { files.OpenForWrite(folder / "sub", false); }), kErrPermissionDenied);
  EXPECT_EQ(ReadFileBytes(folder / "sub\\keep.txt"), "kept");
  // Appending to a missing file makes it.
  files.OpenForWrite(folder / "fresh.bin", true)->Write("abc", 3);
  EXPECT_EQ(ReadFileBytes(folder / "fresh.bin"), "abc");
}

TEST(Win32FileSystemTest, ReplacePassesOnlyHarmlessMarksOfAPlainTarget) {
  TempFolder folder;
  Win32FileSystem files;
  const std::string target = folder.Write("_shell", "old");
  ASSERT_TRUE(SetFileAttributesW(Wide(target).c_str(), FILE_ATTRIBUTE_HIDDEN));
  files.Replace(folder.Write("_shell.new", "new"), target);
  const DWORD attributes = GetFileAttributesW(Wide(target).c_str());
  // The hidden attribute of the old target is carried over to the new file.
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
  // The new file must not come out read-only after the replace.
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(ReadFileBytes(target), "new");
}

}  // namespace
}  // namespace kv
