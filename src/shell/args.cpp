#include "shell/args.h"

namespace drav {

void ARGS_SWITCH_CHAR(char& result) { result = '/'; }

}  // namespace drav
