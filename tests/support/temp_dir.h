// A temporary folder for one test, removed with all it holds afterwards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TempDir {
 public:
  /// With enter, the folder is the current directory while the object lives.
  explicit TempDir(bool enter = true);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  /// Writes a file below the directory (relative name, folders made) with the given bytes.
  void Write(const std::string& name, std::string_view bytes) const;
  /// The bytes of a file below the directory; empty when missing.
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
  std::string previous_;  ///< the current directory to go back to; empty when not entered
};

/// The names in the folder dir, sorted; none when it is missing.
std::vector<std::string> FolderNames(const std::string& dir);
/// Sets the last change of the file path (a link itself, not its target) to seconds ago.
void AgeFile(const std::string& path, int seconds);
