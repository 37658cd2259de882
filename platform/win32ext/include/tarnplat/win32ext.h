// Resources, locale and OS answers, message boxes, COM, shell folders and
// the window table.
#pragma once

#include "tarnplat/com.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/resource.h"
#include "tarnplat/shellfolder.h"
#include "tarnplat/window.h"
#include "tarnplat/winlocale.h"
