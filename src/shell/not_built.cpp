#include "shell/not_built.h"

namespace drav {

}  // namespace drav
