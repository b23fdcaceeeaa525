#include "support/err.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace drav {

StatusCode ERR_MAKE(int facility, int code, int /*severity*/, int /*reserved*/) {
    const auto status = static_cast<StatusCode>((static_cast<std::uint32_t>(facility) << 16) |
                                                (static_cast<std::uint32_t>(code) & 0xFFFFu));
    ERR_REPORT(status, "ERR_MAKE reported error.");
    return status;
}

StatusCode ERR_STATUS(int code, int facility) { return ERR_MAKE(facility, code, 2, 0); }

void ERR_SPLIT(StatusCode status, int& facility, int& code, int& severity, int& reserved) {
    const auto u = static_cast<std::uint32_t>(status);
    facility = static_cast<int>(u >> 16);
    code = static_cast<int>(u & 0xFFFFu);
    severity = 2;
    reserved = 0;
}

void ERR_DECODE(StatusCode status, int base, int& code, int& facility) {
    int severity = 0;
    int reserved = 0;
    ERR_SPLIT(status, facility, code, severity, reserved);
    code -= base;
}

StatusCode ERR_IOSTAT(int iostat) {
    if (iostat == 0) return 0;
    ERR_REPORT(iostat, "ERR_IOSTAT reported error.");
    if (iostat < 0) return 599;
    if (iostat <= 999) return 2000 + iostat;
    return iostat;
}

int ERR_IS_EOF(StatusCode status) { return status == -1 ? 1 : 0; }

namespace {
std::atomic<int> g_debug_level{0};
std::atomic<bool> g_debug_unread{true};
}  // namespace

int DBG_LEVEL() {
    if (g_debug_unread.load()) {
        const char* v = std::getenv("TEKO$DBGLEVEL");
        if (v == nullptr) v = std::getenv("TEKO_DBGLEVEL");
        int level = 0;
        if (v != nullptr) {
            const char* p = v;
            while (*p == ' ') ++p;
            long long n = 0;
            bool ok = *p != '\0';
            for (; *p != '\0' && *p != ' '; ++p) {
                if (*p < '0' || *p > '9') { ok = false; break; }
                n = n * 10 + (*p - '0');
                if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
            }
            level = ok ? static_cast<int>(n) : 0;
        }
        g_debug_level.store(level);
        g_debug_unread.store(false);
    }
    return g_debug_level.load();
}

int DBG_SET_LEVEL(int level) {
    const int previous = g_debug_unread.load() ? -1 : g_debug_level.load();
    g_debug_level.store(level);
    return previous;
}

void ERR_REPORT(StatusCode status, TextIn text) {
    if (DBG_LEVEL() < 1) return;
    std::fprintf(stdout, " Error number (decimal,hex): %11d%10X\r\n%.*s\r\n", status,
                 static_cast<unsigned>(status), static_cast<int>(text.size()), text.data());
}

}  // namespace drav
