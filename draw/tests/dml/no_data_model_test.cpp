// The graphics driver carries no data model: every symbol libtarndraw.so
// defines (local ones included) is checked against the data model's own
// libraries, and no data-model function name may appear in it. The
// driver reaches the data model only through the library it binds.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Symbol {
  char type;
  std::string name;
};

// The defined symbols `nm --defined-only` lists for `files` (a library or
// archives); `ok` false when nm fails.
std::vector<Symbol> DefinedSymbols(const std::string& options, const std::vector<std::string>& files, bool* ok) {
  std::string cmd = "nm --defined-only " + options;
  for (const std::string& f : files) cmd += " '" + f + "'";
  cmd += " 2>/dev/null";
  std::vector<Symbol> symbols;
  FILE* p = popen(cmd.c_str(), "r");
  *ok = p != nullptr;
  if (p == nullptr) return symbols;
  char line[4096];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    std::istringstream in(line);
    std::string address, type;
    if (!(in >> address >> type) || type.size() != 1) continue;
    std::string name;
    std::getline(in >> std::ws, name);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    if (!name.empty()) symbols.push_back({type[0], name});
  }
  *ok = pclose(p) == 0;
  return symbols;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A data-model function by its name: dma_*, DMA_*, also inside a namespace
// or as the scope of a lambda or local name.
bool IsDataModelName(const std::string& demangled) {
  const std::string head = demangled.substr(0, demangled.find('('));
  for (std::size_t start = 0; start < head.size();) {
    const std::size_t end = std::min(head.find("::", start), head.size());
    const std::string part = head.substr(start, end - start);
    if (part.rfind("dma_", 0) == 0 || part.rfind("DMA_", 0) == 0) return true;
    start = end + 2;
  }
  return false;
}

const std::string kDriver = std::string(TARN_MODULE_DIR) + "/libtarndraw.so";

TEST(DriverModule, DefinesNoSymbolOfTheDataModelLibraries) {
  ASSERT_TRUE(Exists(kDriver)) << kDriver << " was not built";
  bool ok = false;
  // What the data model's libraries define themselves: their global
  // definitions and their local ones in the data model's namespace. Weak
  // definitions (template and inline copies any user of their types may
  // hold) and local helpers every object has (sanitizer constructors) are
  // not the data model's.
  std::set<std::string> dataModel;
  for (const Symbol& s : DefinedSymbols("", {TARN_DATAMODEL_ARCHIVE, TARN_DMA_ARCHIVE}, &ok)) {
    const bool weak = s.type == 'W' || s.type == 'w' || s.type == 'V' || s.type == 'v' || s.type == 'u';
    const bool global = s.type >= 'A' && s.type <= 'Z';
    if (!weak && (global || s.name.find("6tarndm") != std::string::npos)) dataModel.insert(s.name);
  }
  ASSERT_TRUE(ok) << "nm failed on the data-model archives";
  ASSERT_TRUE(dataModel.count("dma_GetValue") == 1 && dataModel.count("DMA_GetValue") == 1)
      << "the data-model archives were not read";

  std::vector<std::string> found;
  for (const Symbol& s : DefinedSymbols("", {kDriver}, &ok))
    if (dataModel.count(s.name) != 0) found.push_back(s.name);
  ASSERT_TRUE(ok) << "nm failed on " << kDriver;
  std::string list;
  for (const std::string& n : found) list += "\n  " + n;
  EXPECT_TRUE(found.empty()) << found.size() << " data-model symbols in libtarndraw.so:" << list;
}

TEST(DriverModule, NamesNoDataModelFunction) {
  ASSERT_TRUE(Exists(kDriver)) << kDriver << " was not built";
  bool ok = false;
  const std::vector<Symbol> symbols = DefinedSymbols("-C", {kDriver}, &ok);
  ASSERT_TRUE(ok) << "nm -C failed on " << kDriver;
  ASSERT_FALSE(symbols.empty());
  std::string list;
  int count = 0;
  for (const Symbol& s : symbols)
    if (IsDataModelName(s.name)) {
      list += "\n  " + s.name;
      ++count;
    }
  EXPECT_EQ(0, count) << "data-model functions in libtarndraw.so:" << list;
}

// The name check itself, on names of both kinds.
TEST(DriverModule, DataModelNamesAreRecognised) {
  EXPECT_TRUE(IsDataModelName("dma_GetValue"));
  EXPECT_TRUE(IsDataModelName("DMA_ApplyData::{lambda()#1}::operator()() const"));
  EXPECT_TRUE(IsDataModelName("tarndm::dma_LookupId(unsigned short, void*, void*, tarndm::LookupResult*)"));
  EXPECT_FALSE(IsDataModelName("dmr_LookupId(unsigned short, void*, void*, tarndm::LookupResult*)"));
  EXPECT_FALSE(IsDataModelName("fid_InstallDataModel(tarndm::DriverEntries const*)"));
  EXPECT_FALSE(IsDataModelName("tarndm::scr_GetKey(unsigned char*)"));
}

}  // namespace
