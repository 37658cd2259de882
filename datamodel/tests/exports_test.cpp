// The data-model deliverables export exactly the names of their export list
// (datamodel/tarndm.exports, TARN_TARNDM_EXPORTS), nothing more.

#include "tarnplat/testing/exports_check.h"

namespace {

TEST(Exports, Tarndm64) { tarn::testing::CheckExports("libtarndm64.so", TARN_TARNDM_EXPORTS); }

#ifdef TARN_HAVE_32
TEST(Exports, Tarndm32) { tarn::testing::CheckExports("libtarndm32.so", TARN_TARNDM_EXPORTS); }
#endif

}  // namespace
