// The graphics driver names settings as tarndraw::fid; the numbers live in
// the core's table, which the UI plug-in shares.
#pragma once

#include "tarncore/setting_ids.h"

namespace tarndraw {
namespace fid = tarncore::fid;
}  // namespace tarndraw
