// The stores the constraint engine and the margin store reach through seams:
// one call wires them for a deliverable (after ctx_InstallCoreServices) and
// for the tests that use the real functions.
#pragma once

// Installs the stamp store's operations for the stamp rules and the
// engine's paper sizes as the margin store's paper size source.
void cst_InstallStoreServices();
// Removes both again (shut-down, before ctx_RemoveCoreServices).
void cst_RemoveStoreServices();
