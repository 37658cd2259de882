// Everything the platform offers under the Win32 names.
#pragma once

#include "tarnplat/wintypes.h"
#include "tarnplat/winerror.h"
#include "tarnplat/winbase.h"
#include "tarnplat/winnls.h"
#include "tarnplat/winreg.h"
#include "tarnplat/winstr.h"
#include "tarnplat/strsafe.h"
#include "tarnplat/wingdi_types.h"
#include "tarnplat/tarnplat.h"
