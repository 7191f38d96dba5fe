// Temporary folders of the tests.
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Gives a test its own uniquely named folder, optionally as the process's current directory, and
// deletes it at the end. The constructor records the folder and the directory to return to, and
// the destructor acts on whichever of the two were set. Failures to create, enter or write are
// reported to the running test without throwing from the checks here.
std::string CurrentDirectory() {
  std::error_code error;
  return std::filesystem::current_path(error).string();
}

}  // namespace

TempDir::TempDir(bool enter) {
  std::string pattern = (std::filesystem::temp_directory_path() / "dialfee-test-XXXXXX").string();
  // mkdtemp fills in the X characters in place, so pattern names the real folder only after this
  // call. On failure path_ stays empty and the destructor removes nothing.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary directory";
    return;
  }
  path_ = pattern;
  if (!enter) return;
  previous_ = CurrentDirectory();
  if (chdir(path_.c_str()) != 0) ADD_FAILURE() << "cannot enter " << path_;
}

TempDir::~TempDir() {
  // Leaving comes before deleting, or the process would be left in a removed directory.
  if (!previous_.empty() && chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot go back";
  std::error_code error;
  if (!path_.empty()) std::filesystem::remove_all(path_, error);
}

void TempDir::Write(const std::string& name, std::string_view bytes) const {
  const std::filesystem::path file = std::filesystem::path(path_) / name;
  std::error_code error;
  // The error is not examined because a missing parent makes the stream below fail, which is
  // reported.
  std::filesystem::create_directories(file.parent_path(), error);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << file;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(std::filesystem::path(path_) / name, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDir::Exists(const std::string& name) const {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(path_) / name, error);
}

std::vector<std::string> FolderNames(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code missing;
  // With an error code a missing folder yields the end iterator, so the loop is skipped.
  for (const auto& entry : std::filesystem::directory_iterator(dir, missing)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void AgeFile(const std::string& path, int seconds) {
  const time_t then = time(nullptr) - seconds;
  // Access and modification time get the same value, in whole seconds.
  const timespec times[2] = {{then, 0}, {then, 0}};
  if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    ADD_FAILURE() << "cannot set the time of " << path;
  }
}
