/*
 * Walks the entries of PATH from left to right, builds one candidate path for each and returns the
 * first that passes the file checks, so an earlier directory hides a later one.
 */
#include "os/program_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace drav {

std::string os_find_program(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) return {};
    const char* env = std::getenv("PATH");
    if (env == nullptr) return {};
    const std::string_view path(env);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find(':', start);
        const std::string_view dir =
            path.substr(start, end == std::string_view::npos ? end : end - start);
        // An empty entry comes from a leading, trailing or doubled colon: "/bin::/opt" tries
        // /bin/, then ./, then /opt/.
        std::string candidate(dir.empty() ? std::string_view(".") : dir);
        if (candidate.back() != '/') candidate.push_back('/');
        candidate.append(name);
        struct stat st {};
        // The execute permission alone would let a directory through, hence the regular file test.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return {};
}

}  // namespace drav
