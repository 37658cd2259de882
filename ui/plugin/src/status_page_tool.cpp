// The main page's status button opens the status monitor or the printer's
// web page through the device-configuration library.
#include "tarnui/devcfg.h"
#include "tarnui/plugin.h"
#include "tarnui/status_tools.h"

namespace {

int OpenStatusMonitor(HWND page, DddContext* model) { return dev_OpenStatusMonitorOrWebPage(page, model); }

}  // namespace

void ui_FillStatusPageTool(tarnui::MainPageStatusTools* tools) {
  if (tools) tools->openStatusMonitor = OpenStatusMonitor;
}
