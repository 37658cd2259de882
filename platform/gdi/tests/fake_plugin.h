// The fake printer's plug-in (fake_plugin.cpp): what it noted of each
// document event, and its controls.
#pragma once

#include "tarnplat/windows.h"

struct FakePluginEvent {
  int event;
  HANDLE printer;
  bool withDc;
  DWORD value;  // STARTDOCPOST: the job id
};

// The escape the plug-in sends at ENDDOCPRE.
inline constexpr int kFakePluginEscape = 0x5555;

// Clears the notes; the event `failEvent` answers -1 from now on (0: none);
// non-zero `escapeAtEndDoc` sends the escape at ENDDOCPRE.
using FakeUi_Reset_fn = void (*)(int failEvent, int escapeAtEndDoc);
using FakeUi_GetEvents_fn = ULONG (*)(FakePluginEvent* out, ULONG capacity);
// What the driver answered the plug-in's escape at ENDDOCPRE.
using FakeUi_EscapeAnswer_fn = int (*)();
