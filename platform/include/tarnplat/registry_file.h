// Where the settings store (the registry) lies in the data folder.
#pragma once

// The SQLite database of this name in <root> (tarn_GetRoot), with SQLite's
// files beside it: its name with "-wal", "-shm" or "-journal" after it.
inline constexpr char kTarnRegistryFileName[] = "registry.db";
inline constexpr const char* kTarnRegistryCompanionEnds[] = {"-wal", "-shm", "-journal"};
