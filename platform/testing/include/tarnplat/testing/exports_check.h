// The deliverables export exactly the names of their export list, nothing more.
//
// Reads the dynamic symbol table of a built library with
// `nm -D --defined-only` (binutils) and compares its defined global functions
// with the export list the library was linked with (the file itself).
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace tarn::testing {

// The names of an export list: one a line; lines that do not start with a
// letter or "_" are not names (the same rule the linker script is made by).
inline std::set<std::string> ExportList(const std::string& path, bool* ok) {
  std::set<std::string> names;
  std::ifstream in(path);
  *ok = static_cast<bool>(in);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || !(std::isalpha(static_cast<unsigned char>(line[0])) || line[0] == '_')) continue;
    std::istringstream words(line);
    std::string name;
    words >> name;
    names.insert(name);
  }
  return names;
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Defined global function names of a shared library; `ok` false when nm fails.
inline std::set<std::string> ExportedFunctions(const std::string& lib, std::set<std::string>* otherGlobals, bool* ok) {
  std::set<std::string> names;
  const std::string cmd = "nm -D --defined-only '" + lib + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  *ok = p != nullptr;
  if (p == nullptr) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    std::istringstream in(line);
    std::string addr, type, name;
    if (!(in >> addr >> type >> name)) continue;
    // Drop a symbol version suffix such as "@@VERS_1".
    const auto at = name.find('@');
    if (at != std::string::npos) name.resize(at);
    if (type == "T" || type == "W" || type == "i") {
      names.insert(name);
    } else if (type == "D" || type == "B" || type == "R" || type == "V" || type == "G" || type == "S") {
      otherGlobals->insert(name);
    }
  }
  *ok = pclose(p) == 0;
  return names;
}

// Checks that the built library `file` in the module folder exports exactly
// the functions of the export list at `exports`, and no data.
inline void CheckExports(const std::string& file, const std::string& exports) {
  const std::string lib = std::string(TARN_MODULE_DIR) + "/" + file;
  ASSERT_TRUE(Exists(lib)) << lib << " was not built";
  bool ok = false;
  std::set<std::string> data;
  const std::set<std::string> got = ExportedFunctions(lib, &data, &ok);
  ASSERT_TRUE(ok) << "nm -D failed on " << lib;
  bool listed = false;
  const std::set<std::string> want = ExportList(exports, &listed);
  ASSERT_TRUE(listed) << "cannot read " << exports;
  ASSERT_FALSE(want.empty()) << exports << " names nothing";
  for (const auto& n : want) EXPECT_TRUE(got.count(n)) << file << " does not export " << n;
  for (const auto& n : got) EXPECT_TRUE(want.count(n)) << file << " exports the unexpected function " << n;
  EXPECT_TRUE(data.empty()) << file << " exports data, first: " << (data.empty() ? "" : *data.begin());
}

}  // namespace tarn::testing
