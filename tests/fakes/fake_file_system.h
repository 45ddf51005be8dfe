/*
 * Keeps files and folders in two containers keyed by Key(), so every seed, lookup and test helper
 * uses the same lower-case, backslash form of a path. Tests fill the disk with AddFile and
 * AddFolder, and the code under test then reaches it through the FileSystem overrides. A writer
 * gets an Output that appends into the map entry under its key, and a reader gets an Input holding
 * the bytes copied at open. Each error field is checked at the start of its call and stays set
 * until the test clears it, so later calls fail too. Replace and Delete log before they act, so
 * failed attempts are logged as well.
 */
#ifndef KV_TESTS_FAKES_FAKE_FILE_SYSTEM_H_
#define KV_TESTS_FAKES_FAKE_FILE_SYSTEM_H_

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_time_error.h"
#include "platform/file_system.h"

namespace kv {

// An in-memory disk. Paths match as drive paths do: letter case and the
// direction of slashes do not matter. Adding a file adds its folders.
// Tests can make the next operations fail with a run-time error number.
class FakeFileSystem : public FileSystem {
 public:
  // Replace keeps the mode of the file it overwrites, so a test can tell whether a replaced file
  // kept its permission bits.
  struct File {
    std::string data;
    DateTime modified{2007, 11, 17, 10, 20, 0};
    unsigned mode = 0644;
  };

  // Errors to raise (0: none) from OpenForWrite, OutputFile::Write,
  // OpenForRead and Replace.
  int open_for_write_error = 0;
  int write_error = 0;
  int open_for_read_error = 0;
  int replace_error = 0;
  // The modification time given to files written through the interface.
  DateTime now{2007, 11, 17, 12, 0, 0};
  // "Replace <from> -> <to>" and "Delete <path>", in order.
  std::vector<std::string> log;

  // Turns forward slashes into backslashes, lower-cases ASCII letters only, collapses runs of
  // backslashes and drops trailing ones unless one character is left. For example,
  // "C:/Data//Log.TXT/" gives "c:\data\log.txt", "C:\" gives "c:", and "/" gives "\".
  static std::string Key(std::string_view path) {
    std::string key;
    for (char c : path) {
      if (c == '/') c = '\\';
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
      if (c == '\\' && !key.empty() && key.back() == '\\') continue;
      key.push_back(c);
    }
    while (key.size() > 1 && key.back() == '\\') key.pop_back();
    return key;
  }

  // An existing file at the same key is replaced whole, and its mode goes back to 0644; a folder
  // with the same key is left in place.
  void AddFile(const std::string& path, std::string data,
               DateTime modified = DateTime{2007, 11, 17, 10, 20, 0}) {
    AddParents(Key(path));
    files_[Key(path)] = File{std::move(data), modified, 0644};
  }
  void AddFolder(const std::string& path) {
    AddParents(Key(path));
    folders_.insert(Key(path));
  }
  // Only files count, so a path known only as a folder gives false here.
  bool Exists(const std::string& path) const { return files_.count(Key(path)) != 0; }
  // The pointer stays valid until that entry is erased, because inserting other keys into a
  // std::map does not move existing entries.
  const File* Find(const std::string& path) const {
    const auto it = files_.find(Key(path));
    return it == files_.end() ? nullptr : &it->second;
  }
  File* Find(const std::string& path) {
    const auto it = files_.find(Key(path));
    return it == files_.end() ? nullptr : &it->second;
  }
  // Every file and its bytes, to compare the whole disk before and after.
  std::map<std::string, std::string> Snapshot() const {
    // Keys come out normalised, so expected maps must use lower-case backslash paths.
    std::map<std::string, std::string> all;
    for (const auto& [key, file] : files_) all[key] = file.data;
    return all;
  }
  // A missing file reads as empty, just like a present empty file; Exists tells them apart.
  std::string Contents(const std::string& path) const {
    const File* file = Find(path);
    return file ? file->data : std::string();
  }

  std::string HostPath(const std::string& path) override { return path; }

  // Without a wildcard in the last part, this only asks whether that exact key is a file or a
  // folder. With one, it looks only at direct children: "C:\Data\*.txt" gives folder "c:\data\"
  // and name "*.txt", which matches "c:\data\a.txt" but not "c:\data\sub\a.txt". Wildcards in the
  // folder part are taken literally.
  bool FindFirst(const std::string& pattern) override {
    const std::string key = Key(pattern);
    const std::size_t slash = key.rfind('\\');
    const std::string name = slash == std::string::npos ? key : key.substr(slash + 1);
    if (name.find_first_of("*?") == std::string::npos) {
      return files_.count(key) != 0 || folders_.count(key) != 0;
    }
    const std::string folder = slash == std::string::npos ? "" : key.substr(0, slash + 1);
    auto matches = [&](const std::string& entry) {
      return entry.size() > folder.size() && entry.compare(0, folder.size(), folder) == 0 &&
             entry.find('\\', folder.size()) == std::string::npos &&
             Match(name, entry.substr(folder.size()));
    };
    for (const auto& [entry, file] : files_) {
      if (matches(entry)) return true;
    }
    for (const auto& entry : folders_) {
      if (matches(entry)) return true;
    }
    return false;
  }

  std::optional<std::int64_t> FileLength(const std::string& path) override {
    const File* file = Find(path);
    if (!file) return std::nullopt;
    return static_cast<std::int64_t>(file->data.size());
  }

  std::optional<DateTime> ModifiedTime(const std::string& path) override {
    const File* file = Find(path);
    if (!file) return std::nullopt;
    return file->modified;
  }

  // The checks run in this order: the set error, then a folder at the path, then a missing parent.
  // Only then is the entry created or emptied and stamped with now; appending keeps the bytes
  // already there.
  std::unique_ptr<OutputFile> OpenForWrite(const std::string& path, bool append) override {
    if (open_for_write_error != 0) Raise(open_for_write_error);
    const std::string key = Key(path);
    if (folders_.count(key)) Raise(kErrPathFileAccess);
    if (!ParentExists(key)) Raise(kErrPathNotFound);
    File& file = files_[key];
    if (!append) file.data.clear();
    file.modified = now;
    return std::make_unique<Output>(*this, key);
  }

  // The Input gets its own copy of the bytes, so writes made after opening do not reach it.
  std::unique_ptr<InputFile> OpenForRead(const std::string& path) override {
    if (open_for_read_error != 0) Raise(open_for_read_error);
    const File* file = Find(path);
    if (!file) Raise(kErrFileNotFound);
    return std::make_unique<Input>(file->data);
  }

  // Logs the path as given, not its key, and erases files only, never folders.
  bool Delete(const std::string& path) override {
    log.push_back("Delete " + path);
    return files_.erase(Key(path)) != 0;
  }

  void Replace(const std::string& from, const std::string& to) override {
    log.push_back("Replace " + from + " -> " + to);
    if (replace_error != 0) Raise(replace_error);
    const auto source = files_.find(Key(from));
    if (source == files_.end()) Raise(kErrFileNotFound);
    if (!ParentExists(Key(to))) Raise(kErrPathNotFound);
    // The copy is taken before the erase, because erasing destroys the element the iterator refers
    // to.
    File moved = source->second;
    if (const File* old = Find(to)) moved.mode = old->mode;
    files_.erase(source);
    files_[Key(to)] = std::move(moved);
  }

 private:
  class Output : public OutputFile {
   public:
    Output(FakeFileSystem& owner, std::string key) : owner_(owner), key_(std::move(key)) {}
    void Write(const char* data, std::size_t size) override {
      if (owner_.write_error != 0) Raise(owner_.write_error);
      // Looks up the key on every write, so a file deleted while open is created again by the next
      // write.
      owner_.files_[key_].data.append(data, size);
    }
    void Sync() override {}

   private:
    FakeFileSystem& owner_;
    std::string key_;
  };

  class Input : public InputFile {
   public:
    explicit Input(std::string data) : data_(std::move(data)) {}
    // Gives fewer bytes than asked near the end and 0 once done; 10 bytes read 4 at a time give 4,
    // 4, 2, then 0.
    std::size_t Read(char* data, std::size_t size) override {
      const std::size_t count = std::min(size, data_.size() - pos_);
      std::memcpy(data, data_.data() + pos_, count);
      pos_ += count;
      return count;
    }

   private:
    std::string data_;
    std::size_t pos_ = 0;
  };

  // Adds every prefix that ends before a backslash, but not the key itself: "c:\a\b.txt" adds "c:"
  // and "c:\a".
  void AddParents(const std::string& key) {
    for (std::size_t slash = key.find('\\'); slash != std::string::npos;
         slash = key.find('\\', slash + 1)) {
      folders_.insert(key.substr(0, slash));
    }
  }

  // A key with no backslash counts as having a parent; a two-character parent ending in ':' counts
  // as a drive root even if no folder was added for it.
  bool ParentExists(const std::string& key) const {
    const std::size_t slash = key.rfind('\\');
    if (slash == std::string::npos) return true;
    const std::string parent = key.substr(0, slash);
    // A drive's root always exists.
    return folders_.count(parent) != 0 || (parent.size() == 2 && parent[1] == ':');
  }

  // "*" any run, "?" one character.
  static bool Match(std::string_view pattern, std::string_view name) {
    // A '*' tries every skip from zero up to the whole rest of the name, so it also matches
    // nothing; "a?c" matches "abc" but not "ac".
    if (pattern.empty()) return name.empty();
    if (pattern.front() == '*') {
      for (std::size_t skip = 0; skip <= name.size(); ++skip) {
        if (Match(pattern.substr(1), name.substr(skip))) return true;
      }
      return false;
    }
    if (name.empty() || (pattern.front() != '?' && pattern.front() != name.front())) return false;
    return Match(pattern.substr(1), name.substr(1));
  }

  std::map<std::string, File> files_;
  std::set<std::string> folders_;
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_FILE_SYSTEM_H_
