#include "tarnplat/winddi.h"
