#include "patterns/peak_table.h"

namespace drav {

namespace {
PeakTable g_table;
}  // namespace

PeakTable& peak_table() { return g_table; }

void peak_table_reset() { g_table = PeakTable{}; }

StatusCode PEAKS_READ_REPORT(TextIn, std::int32_t, float&, float&, float&) {
    return kNotAvailableYet;
}

StatusCode PEAKS_VIEW(std::int32_t) { return kNotAvailableYet; }

}  // namespace drav
