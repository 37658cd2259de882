// Registry work beyond the Windows calls, for the platform's own pieces.
#pragma once

#include "tarnplat/wintypes.h"

// Moves the open key `key`, with its values and subkeys, to be the subkey
// `newName` of `newParent`, in one change: another process sees the key
// either where it was or whole at its new place, so a key written under a
// private name first appears complete. ERROR_ALREADY_EXISTS when the parent
// has a subkey of that name (in any case); ERROR_INVALID_PARAMETER for a
// name with '\', or a parent that is the key or below it. The key needs
// KEY_SET_VALUE, the parent KEY_CREATE_SUB_KEY; handles of the key stay valid.
LSTATUS tarn_RegMoveKey(HKEY key, HKEY newParent, LPCWSTR newName);
