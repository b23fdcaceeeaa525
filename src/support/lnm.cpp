// Logical names and the environment.
#include "support/lnm.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/str.h"

namespace drav {

namespace {

constexpr std::size_t kTranslationField = 256;  // the chain's work field
constexpr std::size_t kRetryNameField = 80;     // the name of the "_" retry
constexpr int kEnvBuffer = 256;                 // values: at most 255 characters
constexpr int kMaxLevels = 16;

// The significant part of a name (STR_LEN_NONBLANK characters).
TextIn significant(TextIn name) {
    return name.substr(0, static_cast<std::size_t>(STR_LEN_NONBLANK(name)));
}

bool is_blank(TextIn text) { return STR_LEN_NONBLANK(text) == 0; }

// Look name up through OS_GETENV with a 256-byte buffer; true when the
// variable exists, its value (at most 255 characters) in out.
bool lookup(TextIn name, std::string& out) {
    std::string zname(name);
    std::array<char, kEnvBuffer> buffer{};
    StatusCode status = -1;
    OS_GETENV(zname.c_str(), buffer.data(), kEnvBuffer, status);
    if (status != 0) return false;
    out.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    return true;
}

std::string dollars_to_underscores(TextIn name) {
    std::string s(name);
    for (char& c : s)
        if (c == '$') c = '_';
    return s;
}

}  // namespace

void OS_GETENV(const char* name, char* buffer, int size, StatusCode& status) {
    status = -1;
    if (name == nullptr || buffer == nullptr || size < 1) return;
    // The C library matches "A=B" against the variable A whose value begins
    // with "B="; no variable name holds "=".
    if (std::strchr(name, '=') != nullptr) return;
    const char* v = std::getenv(name);
    if (v == nullptr) return;
    const auto n = static_cast<std::size_t>(size);
    std::memset(buffer, 0, n);
    std::size_t len = strnlen(v, n - 1);
    std::memcpy(buffer, v, len);
    status = 0;
}

void ENV_GET(TextIn name, TextOut value) {
    TextIn sig = significant(name);
    if (sig.empty()) return;
    text_blank(value);
    std::string v;
    if (lookup(sig, v)) text_set(value, v);
    if (is_blank({value.data(), value.size()})) {
        std::string retry = dollars_to_underscores(sig);
        if (lookup(retry, v)) text_set(value, v);
    }
}

void LNM_TRANSLATE_ONE(TextIn name, TextOut value) {
    std::string v;
    if (lookup(significant(name), v)) text_set(value, v);
    if (!is_blank({value.data(), value.size()})) return;
    if (name.find('$') == TextIn::npos) return;
    TextIn cut = name.substr(0, std::min(name.size(), kRetryNameField));
    if (lookup(dollars_to_underscores(significant(cut)), v)) text_set(value, v);
}

void LNM_TRANSLATE(TextIn name, TextOut value, StatusCode& status) {
    FixedText<kTranslationField> field(name);
    FixedText<kTranslationField> level;
    status = -1;
    text_blank(value);
    for (int i = 0; i < kMaxLevels; ++i) {
        level.clear();
        LNM_TRANSLATE_ONE(field.view(), level.span());
        if (is_blank(level.view())) break;
        field = level;
        status = 0;
    }
    text_set(value, field.view());
}

void ENV_USER_NAME(TextOut name) {
    StatusCode status = 0;
    LNM_TRANSLATE("TEKO$USERNAME", name, status);
    if (status != 0) text_set(name, "UNKNOWN");
}

}  // namespace drav
