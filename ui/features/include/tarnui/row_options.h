// Rebuilding the option list a page's rows show for one setting, when what
// the list offers has changed under an open page (a tray's papers after the
// printer's configuration was read, the stamps after one was added).
#pragma once

#include <cstdint>

#include "tarnplat/windows.h"

// Gives back the page's reference to the setting's cached option list, frees
// the value slots kept for its entries, takes the list again from the model
// and makes one value slot per entry of the new list. The page must have
// rows for `pageClass`. 1 on success; 0 when a step fails (the page holds no
// list for the setting then, and no slots).
int dlg_RebuildRowOptionList(HWND page, std::int32_t pageClass, std::uint16_t functionId);
