// For modules that carry the data model themselves (the plug-in, tools,
// tests): linking tarn_core_direct installs the data model linked into the
// module as the core's table before the module's own code runs. The graphics
// driver never links it; it binds the library instead.
#pragma once

// Installs this module's data model as the core's table again (after a test
// removed or replaced it).
void fid_InstallDirectDataModel();
