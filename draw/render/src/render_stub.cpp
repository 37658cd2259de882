#include "tarnrender/render.h"
