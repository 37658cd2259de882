#include "tarndraw/ddi.h"
#include "tarndraw/job.h"
