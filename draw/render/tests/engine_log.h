// What the outside colour engine's stand-in (tarnqre_stub) logged: one line
// per call, in $TARN_ROOT/colour_engine.log.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace enginetest {

inline std::string EngineLogPath() {
  const char* root = std::getenv("TARN_ROOT");
  return root != nullptr ? std::string(root) + "/colour_engine.log" : std::string();
}

// The logged calls, oldest first (none when nothing was logged).
inline std::vector<std::string> EngineLog() {
  std::vector<std::string> lines;
  const std::string path = EngineLogPath();
  if (path.empty()) return lines;
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return lines;
  char line[256];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    lines.push_back(s);
  }
  std::fclose(f);
  return lines;
}

}  // namespace enginetest
