// Registry work beyond the Windows calls, for the platform's own pieces.
#pragma once

#include <string>
#include <vector>

#include "tarnplat/wintypes.h"

// Moves the open key `key`, with its values and subkeys, to be the subkey
// `newName` of `newParent`, in one change: another process sees the key
// either where it was or whole at its new place, so a key written under a
// private name first appears complete. ERROR_ALREADY_EXISTS when the parent
// has a subkey of that name (in any case); ERROR_INVALID_PARAMETER for a
// name with '\', or a parent that is the key or below it. The key needs
// KEY_SET_VALUE, the parent KEY_CREATE_SUB_KEY; handles of the key stay valid.
LSTATUS tarn_RegMoveKey(HKEY key, HKEY newParent, LPCWSTR newName);

// One value of a key, as tarn_RegReadValues gives it.
struct TarnRegValue {
  std::u16string name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Every value of the open key `key`, in the order RegEnumValueW gives them,
// and the key's last write time as it was when they were read, all read at
// one moment: a reader that keeps what it read can later tell from the last
// write time alone whether the key changed. The key needs KEY_QUERY_VALUE.
LSTATUS tarn_RegReadValues(HKEY key, std::vector<TarnRegValue>* values, FILETIME* lastWrite);
