// Finding a program the way a process start finds it: a name without "/"
// is looked for in the directories of PATH.
#pragma once

#include <string>
#include <string_view>

namespace drav {

// The full path of the first regular file named name that the user may run,
// in the directories of PATH in order (an empty entry is the current
// directory); "" when there is none, when PATH is unset, or when name is
// empty or holds a "/".
std::string os_find_program(std::string_view name);

}  // namespace drav
