// Resources, locale and OS answers, message boxes, COM and shell folders.
#pragma once

#include "tarnplat/com.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/resource.h"
#include "tarnplat/shellfolder.h"
#include "tarnplat/winlocale.h"
