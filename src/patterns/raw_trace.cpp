#include "patterns/raw_trace.h"

#include "support/err.h"

namespace drav {

namespace {
RawTrace g_trace;
}  // namespace

RawTrace& raw_trace() { return g_trace; }
void raw_trace_reset() { g_trace = RawTrace{}; }

StatusCode TRACE_LOAD_FILE(std::int32_t, TextIn, std::int32_t, std::int32_t) {
    return kNotAvailableYet;
}

void RAW_ERROR_TEXT(StatusCode status, TextOut text) {
    if (status != 0) text_blank(text);
}

void TRACE_DRAW_HEADER() {}

StatusCode TRACE_DRAW_AXES(std::int32_t, std::int32_t, float, float, float, float) {
    return kNotAvailableYet;
}

}  // namespace drav
