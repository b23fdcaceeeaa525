/*
 * Writes the fixed letter through text_set, which blanks the field's remainder.
 */
#include "support/sys_os.h"

namespace drav {

void SYS_OS_TYPE(TextOut letter) { text_set(letter, "N"); }

}  // namespace drav
