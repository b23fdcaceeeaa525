#include "shell/cmd_support.h"

#include "support/err.h"
#include "ui/brk.h"

namespace drav {

namespace {
PendingErrorText g_pending_error;
}  // namespace

PendingErrorText& pending_error_text() { return g_pending_error; }
void pending_error_text_reset() { g_pending_error.clear(); }

void CMD_SUBSTITUTE_AT(TextIn /*code*/, TextOut /*value*/, StatusCode& status) {
    status = kNotAvailableYet;
}

void CMD_SHOW_MESSAGE(TextIn /*text*/) {}

std::int32_t CMD_CHECK_INTERRUPT() {
    if (BRK_PENDING() == 0) return 0;
    CMD_SHOW_MESSAGE("*INTERRUPT*");
    return 1;
}

void CMD_SET_ERROR(TextIn text) { g_pending_error.set(text); }

void CMD_SET_DIALOG_TITLE(TextIn /*title*/) {}

void CMD_WAIT_FOR_KEY(TextIn /*text*/) {}

}  // namespace drav
