// Settings API for outside tools (exported by tarndm64 / tarndm32), as the
// driver's own C++ sources see it.
//
// Every record, constant and function of the API is defined once, in the C
// header that tools include (tarndm/dma_c.h); this header adds the checks
// that tie it to the data model.
#pragma once

#include "tarndm/dm_core.h"
#include "tarndm/dma_c.h"

static_assert(DMA_DRIVER_DEVMODE_SIZE == tarndm::kDriverDevmodeSize && DMA_PRINTER_DATA_SIZE == tarndm::kPrinterDataSize,
              "the buffers a context points at are the data model's records");
