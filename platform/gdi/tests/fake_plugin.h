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
// Non-zero `draw`: at ENDDOCPRE the plug-in draws a page of its own on the
// event's device context with objects its own copy of the platform makes
// (StartPage, SaveDC, a font and TextOutW, DrawTextW measuring, a pen and
// Polygon, RestoreDC, DeleteObject, EndPage); FakeUi_DrawResults gives
// each call's success in that order.
using FakeUi_DrawAtEndDoc_fn = void (*)(int draw);
using FakeUi_DrawResults_fn = ULONG (*)(int* out, ULONG capacity);
// GetStockObject as the plug-in's copy answers it.
using FakeUi_StockObject_fn = HGDIOBJ (*)(int object);
