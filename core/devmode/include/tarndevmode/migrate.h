// Version migration of DEVMODEs and printer settings blocks.
#pragma once

#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"

namespace tarndevmode {

// Answers of the migrations.
inline constexpr int kMigrateConverted = 0;
inline constexpr int kMigrateCopied = 1;
inline constexpr int kMigrateDefaults = 2;
inline constexpr int kMigrateFailed = -1;

}  // namespace tarndevmode

// The 5896-byte favourite form of a stored DEVMODE of `storedSize` bytes.
int dm_MigrateFavoriteDevmode(HANDLE printer, const void* stored, DWORD storedSize, void* out);
