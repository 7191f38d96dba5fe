// Every product file's includes against the layers that CONTRIBUTING.md draws: a folder
// includes only from its own folder and from the layers below it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

/// Folder (relative to the source tree, such as "core" or "apps/dialfee") to its layer.
using Layers = std::map<std::string, int>;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// The lines "layer N: folder folder ..." of text.
Layers ParseLayers(const std::string& text) {
  Layers layers;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    int layer = 0;
    char colon = 0;
    if (!(words >> word) || word != "layer" || !(words >> layer >> colon) || colon != ':') {
      continue;
    }
    while (words >> word) layers[word] = layer;
  }
  return layers;
}

/// The folder of the table that holds path (relative to the tree), or "".
std::string FolderOf(const std::string& path, const Layers& layers) {
  std::string best;
  for (const auto& [folder, layer] : layers) {
    if (path.compare(0, folder.size() + 1, folder + "/") == 0 && folder.size() > best.size()) {
      best = folder;
    }
  }
  return best;
}

/// A .cpp or .h that is not a test's (foo_test.cpp, or a header the tests share, foo_test.h).
bool IsProductFile(const fs::path& path) {
  const std::string extension = path.extension().string();
  if (extension != ".cpp" && extension != ".h") return false;
  const std::string stem = path.stem().string();
  return stem.size() < 5 || stem.compare(stem.size() - 5, 5, "_test") != 0;
}

/// One line per include of a product file under the folders of layers that runs up or
/// across ("calc/billing.cpp includes shell/startup.h: layer 9 from layer 6"), and one per
/// quoted include of a file outside every folder of the table.
std::vector<std::string> Violations(const fs::path& root, const Layers& layers) {
  std::vector<std::string> found;
  for (const auto& [folder, layer] : layers) {
    const fs::path dir = root / folder;
    if (!fs::is_directory(dir)) {
      found.push_back(folder + ": a folder of the table that does not exist");
      continue;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file() || !IsProductFile(entry.path())) continue;
      const std::string file = folder + "/" + entry.path().filename().string();
      std::istringstream lines(ReadText(entry.path()));
      std::string line;
      while (std::getline(lines, line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, 10, "#include \"") != 0) continue;
        const std::size_t end = line.find('"', start + 10);
        if (end == std::string::npos) continue;
        const std::string included = line.substr(start + 10, end - start - 10);
        const std::string to = FolderOf(included, layers);
        if (to.empty()) {
          found.push_back(file + " includes " + included + ": not in a folder of the layers");
        } else if (to != folder && layers.at(to) >= layer) {
          found.push_back(file + " includes " + included + ": layer " +
                          std::to_string(layers.at(to)) + " from layer " + std::to_string(layer));
        }
      }
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

/// Every folder of the tree that holds product code (a CMakeLists.txt beside .cpp files),
/// outside the tests, the benchmark and the build folders.
std::vector<std::string> ProductFolders(const fs::path& root) {
  std::vector<std::string> folders;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (!it->is_directory()) continue;
    const std::string relative = fs::relative(it->path(), root).string();
    const std::string name = it->path().filename().string();
    if (name.front() == '.' || name.rfind("build", 0) == 0 || relative == "tests" ||
        relative == "bench" || relative == "docs" || relative == "examples") {
      it.disable_recursion_pending();
      continue;
    }
    if (!fs::exists(it->path() / "CMakeLists.txt")) continue;
    bool hasCode = false;
    for (const fs::directory_entry& entry : fs::directory_iterator(it->path())) {
      hasCode = hasCode || IsProductFile(entry.path());
    }
    if (hasCode) folders.push_back(relative);
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

const fs::path kSource = DIALFEE_SOURCE_DIR;

TEST(LayersTest, NoProductIncludeRunsUpOrAcrossTheLayersOfContributing) {
  const Layers layers = ParseLayers(ReadText(kSource / "CONTRIBUTING.md"));
  ASSERT_GE(layers.size(), 10u) << "the table of layers in CONTRIBUTING.md";
  EXPECT_EQ(Violations(kSource, layers), std::vector<std::string>{});
  // Every folder of product code has its layer.
  for (const std::string& folder : ProductFolders(kSource)) {
    EXPECT_EQ(layers.count(folder), 1u) << folder << " is missing from the table of layers";
  }
}

TEST(LayersTest, AnIncludeUpAcrossOrOutOfTheTableIsNamed) {
  TempDir tree(false);
  for (const char* folder : {"core", "calc", "report", "data", "shell"}) {
    fs::create_directories(fs::path(tree.path()) / folder);
  }
  const auto write = [&tree](const std::string& name, const std::string& text) {
    std::ofstream(fs::path(tree.path()) / name) << text;
  };
  const Layers layers = ParseLayers(
      "      layer 4: shell\n  layer 3: report data\nlayer 2: calc\n    layer 1: core\n"
      "a layer of prose: not a row\n");
  ASSERT_EQ(layers, (Layers{{"shell", 4}, {"report", 3}, {"data", 3}, {"calc", 2}, {"core", 1}}));
  write("core/a.h", "#include <vector>\n#include \"core/b.h\"\n");  // its own folder
  write("calc/pass.cpp", "#include \"core/a.h\"\n#include \"shell/startup.h\"\n");  // up
  write("report/engine.h", "  #include \"data/csv.h\"\n");                          // across
  write("data/csv.cpp", "#include \"calc/pass.h\"\n#include \"tests/support/x.h\"\n");
  write("shell/main_test.cpp", "#include \"tests/support/x.h\"\n");  // tests: not read
  write("shell/shell_test.h", "#include \"tests/support/x.h\"\n");
  write("shell/start.cpp", "#include \"report/engine.h\"\n#include \"data/csv.h\"\n");
  EXPECT_EQ(Violations(tree.path(), layers),
            (std::vector<std::string>{
                "calc/pass.cpp includes shell/startup.h: layer 4 from layer 2",
                "data/csv.cpp includes tests/support/x.h: not in a folder of the layers",
                "report/engine.h includes data/csv.h: layer 3 from layer 3",
            }));
}

}  // namespace
