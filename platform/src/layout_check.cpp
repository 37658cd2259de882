#include "tarnplat/wingdi_types.h"
