// Program entry.  The command loop is not built yet: this start-up says so and
// ends successfully.
#include <cstdio>

int main() {
    std::puts("DRAV: the command loop is not available yet; nothing to run.");
    return 0;
}
