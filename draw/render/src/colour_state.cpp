// The job's colour-management state. For now it holds what the colour
// conversions will be built over: the job's settings, the module of its
// messages and the printer.
#include <new>

#include "tarnrender/render.h"

struct ColourState {
  void* settings;  // the job's DEVMODE copy; not owned
  HMODULE resourceModule;
  HANDLE printer;  // not owned
};

int clr_ColourStateCreate(ColourState** slot, void* settings, HMODULE resourceModule, HANDLE printer) {
  if (slot == nullptr || settings == nullptr) return -1;
  *slot = nullptr;
  auto* state = new (std::nothrow) ColourState{settings, resourceModule, printer};
  if (state == nullptr) return -2;
  *slot = state;
  return 0;
}

int clr_ColourStateFree(ColourState** slot) {
  if (slot == nullptr) return -1;
  delete *slot;
  *slot = nullptr;
  return 0;
}

void* clr_ColourStateSettings(const ColourState* state) { return state != nullptr ? state->settings : nullptr; }

int clr_PageColourFlagCreate(std::uint32_t** slot) {
  if (slot == nullptr) return -1;
  *slot = new (std::nothrow) std::uint32_t(0);
  return *slot != nullptr ? 0 : -2;
}

int clr_PageColourFlagFree(std::uint32_t** slot) {
  if (slot == nullptr) return -1;
  delete *slot;
  *slot = nullptr;
  return 0;
}
