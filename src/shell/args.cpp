/*
 * Keeps the program's arguments and searches them for switches, positional items, and words that
 * are neither. A lookup by name runs through find_switch, which makes the search text, passes over
 * arguments that is_switch rejects and lets for_each_switch cut the others into items; value_of
 * then takes the value out of the item found. The searches are given the list as a parameter, so
 * they also work on a list other than the stored one, but they share the cached switch character.
 * args_store replaces the stored arguments without touching that character; args_reset clears
 * both.
 */
#include "shell/args.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "support/lnm.h"
#include "support/str.h"

namespace drav {

namespace {

ArgumentList g_arguments;
// Empty also means that none was seen, which cannot be confused with a real entry since an
// overlong argument has text.
std::string g_too_long;
// Unset until the first ARGS_SWITCH_CHAR call; after that a changed TEKO$SWCHAR has no effect
// until args_reset.
std::optional<char> g_switch_char;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char switch_char() {
    char c = '/';
    ARGS_SWITCH_CHAR(c);
    return c;
}

std::string_view trimmed(const FixedText<kArgumentLength>& arg) { return text_trim(arg.view()); }

// A switch: an argument that begins with the switch character, except "-"
// and a digit (a negative number) when the switch character is "-".
bool is_switch(std::string_view arg, char c) {
    if (arg.empty() || arg[0] != c) return false;
    // With "-" as switch character, "-5" is a number, while "-X" and a lone "-" are switches.
    return !(c == '-' && arg.size() > 1 && is_digit(arg[1]));
}

// The switches of one argument: split at each switch character (and at a
// blank or TAB) up to the first "=" or ":", after which the item runs to the
// end of the argument.
template <typename Visit>
bool for_each_switch(std::string_view arg, char c, Visit visit) {
    std::size_t start = 0;
    while (start < arg.size()) {
        // Starting one past start keeps an item's own switch character from ending it, and makes
        // each round advance by at least one character.
        std::size_t end = start + 1;
        bool valued = false;
        while (end < arg.size()) {
            const char ch = arg[end];
            if (ch == '=' || ch == ':') {
                valued = true;
                break;
            }
            if (ch == ' ' || ch == '\t') break;
            // "/NODI/NODE" splits here into "/NODI" and "/NODE"; with "-" the text "-A-5" stays
            // one item, because the second "-" stands before a digit.
            if (ch == c && !(c == '-' && end + 1 < arg.size() && is_digit(arg[end + 1]))) break;
            ++end;
        }
        if (valued) end = arg.size();
        std::string_view item = arg.substr(start, end - start);
        // A piece after a blank that lacks the switch character is passed over: "/A b/C" visits
        // "/A" and "/C" but not "b". A visitor that returns true ends the walk.
        if (!item.empty() && item[0] == c && visit(item)) return true;
        start = end;
        while (start < arg.size() && (arg[start] == ' ' || arg[start] == '\t')) ++start;
    }
    return false;
}

// The item is a view into the argument list, so a Found must not be used after the list changes.
struct Found {
    bool found = false;
    std::size_t argument = 0;  // index of the argument that holds the switch
    std::string_view item;
};

Found find_switch_item(const ArgumentList& args, std::string_view search, char c) {
    Found result;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string_view arg = trimmed(args[i]);
        if (!is_switch(arg, c)) continue;
        if (for_each_switch(arg, c, [&](std::string_view item) {
                // An item shorter than the search text cannot match: "/CO" is not found by "/CON".
                if (item.size() < search.size()) return false;
                if (STR_COMPARE_NOCASE(item, search, static_cast<int>(search.size())) != 0)
                    return false;
                result.found = true;
                result.argument = i;
                result.item = item;
                return true;
            }))
            return result;
    }
    return result;
}

// The search text of a "/NAME": its first character replaced by the switch
// character, without trailing blanks, in an 80-character field.
std::string search_text(TextIn name, char c) {
    FixedText<80> field(name);
    // The switch character is never a blank, so the result holds at least one character even for
    // an empty name; args_first_unknown_switch relies on this when it calls back().
    field[0] = c;
    return field.str();
}

Found find_switch(const ArgumentList& args, TextIn name, char c) {
    std::string search = search_text(name, c);
    Found f = find_switch_item(args, search, c);
    // The "=" form is tried on the whole list before the ":" form, so "/COM=b" in argument 2 wins
    // over "/COM:a" in argument 1.
    if (!f.found && !search.empty() && search.back() == '=') {
        search.back() = ':';
        f = find_switch_item(args, search, c);
    }
    return f;
}

void value_of(std::string_view item, TextOut value, bool& has_value) {
    // An "=" is preferred even when a ":" comes earlier: "/F:a=b" gives the value "b".
    std::size_t at = item.find('=');
    if (at == std::string_view::npos) at = item.find(':');
    has_value = at != std::string_view::npos;
    text_set(value, has_value ? item.substr(at + 1) : item);
}

}  // namespace

ArgumentList& program_arguments() { return g_arguments; }

void args_store(int argc, const char* const* argv) {
    g_arguments.clear();
    g_too_long.clear();
    for (int i = 0; i < argc; ++i) {
        // A null pointer becomes an empty argument, so list index i stays argv index i.
        const std::string_view arg(argv[i] != nullptr ? argv[i] : "");
        // Measured on the raw text, because the field stored below no longer shows that something
        // was cut off.
        if (g_too_long.empty() && arg.size() > kArgumentLength) g_too_long = arg;
        g_arguments.emplace_back(arg);
    }
}

void args_reset() {
    g_arguments.clear();
    g_too_long.clear();
    g_switch_char.reset();
}

const std::string& args_first_too_long() { return g_too_long; }

void ARGS_SWITCH_CHAR(char& result) {
    if (!g_switch_char) {
        FixedText<256> value;
        StatusCode status = 0;
        LNM_TRANSLATE("TEKO$SWCHAR", value.span(), status);
        g_switch_char = (status == 0 && value[0] != ' ') ? value[0] : '/';
    }
    result = *g_switch_char;
}

void ARGS_GET_LINE(TextOut line) {
    text_blank(line);
    std::size_t pos = 0;
    for (std::size_t i = 0; i < g_arguments.size(); ++i) {
        std::string_view arg = trimmed(g_arguments[i]);
        if (arg.empty()) continue;
        // The end is measured anew for each argument: after "prog" it is 4, the step below makes
        // it 5, and "/A" lands at indices 5 and 6.
        pos = static_cast<std::size_t>(STR_LEN_NONBLANK({line.data(), line.size()}));
        if (pos > 0) ++pos;  // one blank after the text so far
        for (char ch : arg) {
            // Also covers the case where the step over the blank has already moved pos past the
            // field.
            if (pos >= line.size()) return;
            line[pos++] = ch;
        }
    }
}

int ARGS_LOCATE_SWITCH(TextIn text, char c) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != c) continue;
        if (c != '-') return static_cast<int>(i + 1);
        // For "-", the text "A=-B-5-C" skips the "-" after "=" and the one before "5", and returns
        // 7 for the last.
        if (i > 0 && (text[i - 1] == '=' || text[i - 1] == ':')) continue;
        if (i + 1 < text.size() && is_digit(text[i + 1])) continue;
        return static_cast<int>(i + 1);
    }
    return 0;
}

int args_find_switch(const ArgumentList& args, TextIn name, TextOut value, bool& has_value) {
    text_blank(value);
    has_value = false;
    // Callers write the name with "/" whatever switch character is in force; search_text swaps it.
    if (name.empty() || name[0] != '/') return 0;
    Found f = find_switch(args, name, switch_char());
    if (!f.found) return 0;
    value_of(f.item, value, has_value);
    return 1;
}

int ARGS_FIND_SWITCH(const ArgumentList& args, TextIn name, TextOut value, float& number,
                     std::int32_t& is_number, StatusCode& status) {
    text_blank(value);
    number = 0.0F;
    is_number = 0;
    status = 0;
    const char c = switch_char();
    if (name.empty()) {
        status = -2;
        return 0;
    }
    if (name[0] == '$') {
        float n = 0.0F;
        StatusCode read = STR_TO_REAL(name.substr(1), n);
        if (read != 0) {
            status = read;
            return 0;
        }
        // In the default rounding mode halves go to the even number, so "$2.5" asks for item 2 and
        // "$3.5" for item 4. The value stays a double, so a huge number just matches nothing
        // instead of overflowing an index.
        const double wanted = std::nearbyint(static_cast<double>(n));
        if (wanted < 0.0) return 0;
        std::size_t k = 0;
        bool found = false;
        for (std::size_t i = 0; i < args.size() && !found; ++i) {
            std::string_view arg = trimmed(args[i]);
            // Argument 0 counts even though a path may begin with the switch character. For "prog
            // /A x 7", "$1" is "x" and "$2" is "7".
            if (i > 0 && (arg.empty() || is_switch(arg, c))) continue;
            if (static_cast<double>(k) == wanted) {
                text_set(value, arg);
                found = true;
            }
            ++k;
        }
        if (!found) return 0;
    } else if (name[0] == '/') {
        bool has_value = false;
        if (args_find_switch(args, name, value, has_value) == 0) {
            status = -2;
            return 0;
        }
    } else {
        status = -2;
        return 0;
    }
    float x = 0.0F;
    // A value that does not read as a number is still a find: the result is 1 with number 0.0 and
    // is_number 0.
    if (STR_TO_REAL({value.data(), value.size()}, x) == 0) {
        number = x;
        is_number = 1;
    }
    return 1;
}

void args_following_items(const ArgumentList& args, TextIn name, TextOut text) {
    text_blank(text);
    if (name.empty() || name[0] != '/') return;
    const char c = switch_char();
    Found f = find_switch(args, name, c);
    if (!f.found) return;
    std::string joined;
    for (std::size_t i = f.argument + 1; i < args.size(); ++i) {
        std::string_view arg = trimmed(args[i]);
        if (arg.empty()) continue;
        // With the arguments "/COM=open", "a.x", "b", "/NODI", "c", the result is "a.x b"; "c" is
        // left out.
        if (is_switch(arg, c)) break;
        if (!joined.empty()) joined += ' ';
        joined += arg;
    }
    text_set(text, joined);
}

std::string args_first_unknown_switch(const ArgumentList& args,
                                      std::span<const std::string_view> names) {
    const char c = switch_char();
    std::string unknown;
    for (std::size_t i = 1; i < args.size() && unknown.empty(); ++i) {
        const std::string_view arg = trimmed(args[i]);
        if (!is_switch(arg, c)) continue;
        for_each_switch(arg, c, [&](std::string_view item) {
            for (std::string_view name : names) {
                std::string search = search_text(name, c);
                // The second round is only for names ending in "=", which are tried again with
                // ":". Returning false marks the item as known and moves on to the next one.
                for (int form = 0; form < 2; ++form) {
                    if (item.size() >= search.size() &&
                        STR_COMPARE_NOCASE(item, search, static_cast<int>(search.size())) == 0)
                        return false;
                    if (search.back() != '=') break;
                    search.back() = ':';
                }
            }
            unknown = std::string(item.substr(0, item.find_first_of("=:")));
            return true;
        });
    }
    return unknown;
}

std::string args_first_stray_word(const ArgumentList& args, TextIn name) {
    const char c = switch_char();
    // The arguments args_following_items joins to the switch's value.
    std::size_t joined_from = 0;
    if (!name.empty() && name[0] == '/') {
        const Found f = find_switch(args, name, c);
        bool has_value = false;
        FixedText<kArgumentLength> value;
        if (f.found) value_of(f.item, value.span(), has_value);
        // Only a switch with a value takes in the words after it. For "/COM=open", "a.x", "/NODI",
        // "b", the word "a.x" belongs to it and "b" is returned as stray.
        if (has_value) joined_from = f.argument + 1;
    }
    bool joining = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = trimmed(args[i]);
        // Set before the switch test, so a switch directly after the named one ends the joining at
        // once.
        if (i == joined_from) joining = true;
        if (arg.empty()) continue;
        if (is_switch(arg, c)) {
            joining = false;
            continue;
        }
        if (!joining) return std::string(arg);
    }
    return {};
}

}  // namespace drav
