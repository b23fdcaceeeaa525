#include "shell/cmd_support.h"

#include "support/err.h"

namespace drav {

void CMD_SUBSTITUTE_AT(TextIn /*code*/, TextOut /*value*/, StatusCode& status) {
    status = kNotAvailableYet;
}

void CMD_SHOW_MESSAGE(TextIn /*text*/) {}

void CMD_SET_ERROR(TextIn /*text*/) {}

void CMD_SET_DIALOG_TITLE(TextIn /*title*/) {}

void CMD_WAIT_FOR_KEY(TextIn /*text*/) {}

}  // namespace drav
