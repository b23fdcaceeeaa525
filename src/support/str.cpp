// Fixed-length text routines.
#include "support/str.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/err.h"

namespace drav {

namespace {

// Works on blank-padded texts of fixed length, mostly by 1-based positions with 0 for "not found".
// STR_LEN_NONBLANK decides where the content of a text ends, and many of the searching, editing
// and name-counting routines build on it. Number reading passes through an emulation of Fortran
// formatted input, while number writing fills the caller's field or returns a string. The later
// routines take string views instead: one UTF-8 decoder supports cutting at character borders,
// escaping control bytes and a reversible ASCII form.
constexpr int kIosInputConversion = 64;  // run-time I/O error "Input conversion error"

// Plain char may be signed; without this, bytes from 0x80 up would sort before the ASCII ones.
inline unsigned char uc(char c) { return static_cast<unsigned char>(c); }

// Changes ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8 characters
// pass through unaltered.
inline char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

inline bool in_set(char c, TextIn set) { return set.find(c) != TextIn::npos; }

inline int isize(std::size_t n) { return static_cast<int>(n); }

// A part of a text by 1-based positions first..last (empty when last < first).
inline TextIn sub(TextIn t, int first, int last) {
    // Positions must lie inside the text, as substr throws when the start is past the end.
    // sub("ABCDE", 2, 4) is "BCD".
    if (last < first) return {};
    return t.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
}

int compare_impl(TextIn a, TextIn b, int n, bool nocase) {
    // Only the part common to both texts and n is compared, so "AB" and "ABC" are equal here. A
    // zero or negative n compares nothing and gives 0.
    int m = std::min({isize(a.size()), isize(b.size()), n});
    for (int i = 0; i < m; ++i) {
        char ca = a[static_cast<std::size_t>(i)];
        char cb = b[static_cast<std::size_t>(i)];
        if (nocase) {
            ca = upper(ca);
            cb = upper(cb);
        }
        if (uc(ca) < uc(cb)) return -1;
        if (uc(ca) > uc(cb)) return 1;
    }
    return 0;
}

// Formatted input of a real number as by an Ew.d edit descriptor with BN
// (blanks ignored) and scale factor 0, following the Fortran rules:
//   [sign] digits-with-optional-point [exponent]
// where the exponent is E or D (either case) with an optional sign and at
// least one digit, or a sign followed by at least one digit.  The mantissa
// needs at least one digit.  Without a decimal point the rightmost d digits
// are the fraction.  A field of only blanks is zero.  Any other character
// (TAB, NUL, comma ...) or a result that overflows a single-precision real is
// run-time I/O error 64.  Returns the I/O status (0 or 64).
int fortran_read_real(TextIn field, int d, float& result) {
    // Blanks vanish wherever they stand, so "1 2" reads as 12.
    std::string s;
    for (char c : field)
        if (c != ' ') s.push_back(c);
    if (s.empty()) {
        result = 0.0f;
        return 0;
    }
    std::size_t i = 0;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') {
        negative = s[i] == '-';
        ++i;
    }
    std::string digits;
    bool point = false;
    int frac_digits = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            digits.push_back(c);
            if (point) ++frac_digits;
        } else if (c == '.' && !point) {
            // A second point does not match this branch; it ends the mantissa and is then rejected
            // as the start of an exponent.
            point = true;
        } else {
            break;
        }
    }
    // result stays as it was on each error return.
    if (digits.empty()) return kIosInputConversion;
    long exponent = 0;
    if (i < s.size()) {
        char c = s[i];
        // After a letter the sign is optional. Without a letter the sign itself opens the
        // exponent, so "1+5" means 1 x 10^5.
        if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
            ++i;
        } else if (c != '+' && c != '-') {
            return kIosInputConversion;
        }
        bool exp_negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            exp_negative = s[i] == '-';
            ++i;
        }
        if (i >= s.size()) return kIosInputConversion;
        for (; i < s.size(); ++i) {
            char e = s[i];
            if (e < '0' || e > '9') return kIosInputConversion;
            // Growth stops at six digits to avoid overflow, which is already far outside the range
            // of a float; the remaining characters are still checked to be digits.
            if (exponent < 100000) exponent = exponent * 10 + (e - '0');
        }
        if (exp_negative) exponent = -exponent;
    }
    // The digits are kept as one whole number and the point goes into the scale. "1.5E3" gives
    // digits 15 and scale 3 - 1 = 2, hence 1500; "1234" with d = 2 gives scale -2, hence 12.34.
    long scale = exponent - (point ? frac_digits : d);
    // digits x 10^scale, correctly rounded by the C library (no decimal point
    // in the string, so the locale does not matter).
    std::string number = (negative ? "-" : "") + digits + "e" + std::to_string(scale);
    errno = 0;
    float v = std::strtof(number.c_str(), nullptr);
    // Only overflow is an error. A value too small for a float is accepted as strtof returns it.
    if (std::isinf(v)) return kIosInputConversion;
    result = v;
    return 0;
}

// Digit value of an upper-cased character, or -1.
inline int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}

// Radix clamped to 2-36 and its highest digit character T.
inline int clamp_radix(int radix) { return std::clamp(radix, 2, 36); }
// Radix 10 gives '9', radix 16 gives 'A' + 5 = 'F' and radix 36 gives 'Z'. The radix must be
// clamped beforehand.
inline char top_digit(int r) {
    return r <= 10 ? static_cast<char>('0' + r - 1) : static_cast<char>('A' + r - 11);
}

}  // namespace

// ---- Length, comparison and case -------------------------------------------

int STR_LEN_NONBLANK(TextIn text) {
    // Fields are mostly blank-filled to their declared length (file names
    // to 1024): the trailing blanks are skipped eight at a time.
    constexpr std::uint64_t kBlanks = 0x2020202020202020ULL;
    std::size_t n = text.size();
    // Each pass looks at the last eight bytes of what remains. The copy through memcpy avoids an
    // unaligned read. A word that is not all blanks stops the loop, and the byte loop below
    // finishes inside it.
    for (std::uint64_t word = 0; n >= sizeof word; n -= sizeof word) {
        std::memcpy(&word, text.data() + (n - sizeof word), sizeof word);
        if (word != kBlanks) break;
    }
    while (n > 0 && text[n - 1] == ' ') --n;
    if (n == 0) return 0;
    // A NUL ends the content even when text follows it, but blanks directly before the NUL count:
    // "AB", NUL, "CD" has length 2, and "AB", blank, NUL has length 3.
    const void* nul = std::memchr(text.data(), '\0', n);
    if (nul != nullptr) return isize(static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    return isize(n);
}

int STR_COMPARE_NOCASE(TextIn a, TextIn b, int n) { return compare_impl(a, b, n, true); }

int STR_COMPARE(TextIn a, TextIn b, int n) { return compare_impl(a, b, n, false); }

// Works up to the content length only, so anything behind an embedded NUL keeps its case.
void STR_UPCASE(TextOut text) {
    int n = STR_LEN_NONBLANK({text.data(), text.size()});
    for (int i = 0; i < n; ++i) text[static_cast<std::size_t>(i)] = upper(text[static_cast<std::size_t>(i)]);
}

void STR_DOWNCASE(TextOut text) {
    int n = STR_LEN_NONBLANK({text.data(), text.size()});
    for (int i = 0; i < n; ++i) text[static_cast<std::size_t>(i)] = lower(text[static_cast<std::size_t>(i)]);
}

char STR_UPCASE_CHAR(char c) { return upper(c); }
char STR_DOWNCASE_CHAR(char c) { return lower(c); }
// Takes an int so that values outside the range of a char can pass through unchanged.
int STR_UPCASE_CODE(int code) { return (code >= 'a' && code <= 'z') ? code - 32 : code; }
int STR_DOWNCASE_CODE(int code) { return (code >= 'A' && code <= 'Z') ? code + 32 : code; }

// ---- Searching and sets -------------------------------------------------------

int STR_SCAN(TextIn text, TextIn set) {
    int n = STR_LEN_NONBLANK(text);
    // For a text without content the first character is still examined, so a blank text gives 1
    // when the set holds a blank. STR_VERIFY has no such special case and gives 0.
    if (n == 0) n = std::min(1, isize(text.size()));
    for (int p = 1; p <= n; ++p)
        if (in_set(text[static_cast<std::size_t>(p - 1)], set)) return p;
    return 0;
}

// Gives the first position whose character is not in the set; 0 means that all the content is in
// the set or that there is none.
int STR_VERIFY(TextIn text, TextIn set) {
    int n = STR_LEN_NONBLANK(text);
    for (int p = 1; p <= n; ++p)
        if (!in_set(text[static_cast<std::size_t>(p - 1)], set)) return p;
    return 0;
}

int STR_INDEX_NOCASE(TextIn text, TextIn part) {
    // The part is trimmed to its content but the text is searched at full length. An empty part
    // matches at position 1. "ME" is found in "Readme" at position 5.
    int m = STR_LEN_NONBLANK(part);
    if (m == 0) return 1;
    int n = isize(text.size());
    for (int p = 1; p + m - 1 <= n; ++p) {
        int k = 0;
        while (k < m && upper(text[static_cast<std::size_t>(p - 1 + k)]) == upper(part[static_cast<std::size_t>(k)])) ++k;
        if (k == m) return p;
    }
    return 0;
}

int STR_RINDEX_CHAR(TextIn text, char c) {
    std::size_t p = text.rfind(c);
    return p == TextIn::npos ? 0 : isize(p) + 1;
}

int LIST_FIND_INT(std::span<const std::int32_t> list, int n, std::int32_t value) {
    int size = isize(list.size());
    // n has two meanings. Above zero it is the number of entries to search; otherwise it is the
    // value that marks the end of the list. With the list 5, 7, 0, 9 and n = 0, searching for 7
    // gives 2 and searching for 9 gives 0.
    if (n > 0) {
        int m = std::min(n, size);
        for (int i = 0; i < m; ++i)
            if (list[static_cast<std::size_t>(i)] == value) return i + 1;
        return 0;
    }
    for (int i = 0; i < size; ++i) {
        std::int32_t e = list[static_cast<std::size_t>(i)];
        // The end mark is tested first, so searching for the mark itself gives 0. The span's size
        // bounds the search when no mark is present.
        if (e == n) return 0;  // end of the list
        if (e == value) return i + 1;
    }
    return 0;
}

// ---- Editing ------------------------------------------------------------------

void STR_APPEND(TextIn suffix, TextOut text) {
    std::size_t n = static_cast<std::size_t>(STR_LEN_NONBLANK({text.data(), text.size()}));
    // A full text is left unchanged. Otherwise the suffix starts right after the content and gets
    // only the space that is left.
    if (n >= text.size()) return;
    text_set(text.subspan(n), suffix);
}

void STR_LEFT_JUSTIFY(TextOut text) {
    int n = STR_LEN_NONBLANK({text.data(), text.size()});
    // Becomes the position of the first character that is neither blank nor TAB. It stays 0 for a
    // text without such a character, which is then left alone, as is a text that already starts at
    // position 1.
    int v = 0;
    for (int p = 1; p <= n; ++p) {
        char c = text[static_cast<std::size_t>(p - 1)];
        if (c != ' ' && c != '\t') {
            v = p;
            break;
        }
    }
    if (v <= 1) return;
    std::size_t count = static_cast<std::size_t>(n - v + 1);
    // The ranges can overlap; copying forwards is right because the text moves towards the front.
    // "  AB" has v = 3 and count = 2 and becomes "AB  ".
    std::copy_n(text.begin() + (v - 1), count, text.begin());
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(count), text.end(), ' ');
}

void STR_RIGHT_JUSTIFY(TextOut text) {
    // Leading blanks have to go first, because the length measured next includes them.
    STR_LEFT_JUSTIFY(text);
    std::size_t n = static_cast<std::size_t>(STR_LEN_NONBLANK({text.data(), text.size()}));
    std::size_t L = text.size();
    if (n == L) return;
    // Copies from the end because the text moves to the right over itself; a forward copy could
    // overwrite characters before they are read.
    std::copy_backward(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), text.end());
    std::fill(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(L - n), ' ');
}

void STR_CENTER(TextOut field, TextIn text) {
    int L = isize(field.size());
    int T = isize(text.size());
    // A field of 10 and a text of 4 give 5 - 2 = 3, so the text takes positions 3 to 6. A text
    // longer than the field starts at 1 and is cut at the end. The rest of the field is not
    // blanked, so the caller must prepare it. The text counts at full size, trailing blanks
    // included.
    int s = std::max(1, (L + 1) / 2 - (T + 1) / 2);
    for (int i = 0; i < T && s + i <= L; ++i)
        field[static_cast<std::size_t>(s - 1 + i)] = text[static_cast<std::size_t>(i)];
}

void STR_FIT_ELLIPSIS(TextIn text, TextOut field, int width, int mode) {
    // A negative width counts as 0, and characters of the field beyond the width are not touched.
    int w = std::max(0, std::min(isize(field.size()), width));
    TextOut out = field.first(static_cast<std::size_t>(w));
    int n = STR_LEN_NONBLANK(text);
    text_set(out, text);
    // The plain copy stands when the content fits or when the width leaves too little room for
    // dots and text.
    if (n <= w || w <= 4) return;
    // The parts kept hold whole UTF-8 characters.
    const TextIn t = text.substr(0, static_cast<std::size_t>(n));
    // A cut inside a character moves back to its start here and forward to its end in the tail
    // below. Both can only shorten the part, so the result never exceeds the width.
    const auto head = [&t](int bytes) {
        return std::string(t.substr(0, str_char_start(t, static_cast<std::size_t>(bytes))));
    };
    const auto tail = [&t](int bytes) {
        return std::string(t.substr(str_char_end(t, t.size() - static_cast<std::size_t>(bytes))));
    };
    std::string r;
    // Mode 0 keeps the end of the text, mode 2 the beginning, and any other value both ends.
    if (mode == 0) {
        r = "..." + tail(w - 3);
    } else if (mode == 2) {
        r = head(w - 3) + "...";
    } else {
        // The head takes half of what is left, and the tail takes the rest. Width 10 gives a head
        // of 4 and a tail of 3, width 11 gives 4 and 4, each with three dots between.
        int h = (w - 2) / 2;
        r = head(h) + "..." + tail(w - 3 - h);
    }
    text_set(out, r);
}

void STR_STRIP_CHARS(TextIn text, TextIn set, TextOut result) {
    int n = STR_LEN_NONBLANK(text);
    std::size_t k = 0;
    for (int p = 1; p <= n && k < result.size(); ++p) {
        char c = text[static_cast<std::size_t>(p - 1)];
        // Testing both cases of the character makes the match ignore case, however the set is
        // written.
        if (in_set(upper(c), set) || in_set(lower(c), set)) continue;
        result[k++] = c;
    }
    std::fill(result.begin() + static_cast<std::ptrdiff_t>(k), result.end(), ' ');
}

namespace detail {

int str_split_walk(TextIn text, TextIn delimiters, int capacity, SplitStore store, void* context) {
    int n = STR_LEN_NONBLANK(text);
    int p = 1;
    int count = 0;
    while (p <= n) {
        // Skips the delimiters before the next field, so a run of them acts as one and no empty
        // fields arise. In "a,,b" the first field is 1..1; from position 2 the verify gives 3, so
        // the second field starts at 2 + 3 - 1 = 4.
        int v = STR_VERIFY(sub(text, p, n), delimiters);
        if (v == 0) return count;
        int s = p + v - 1;
        int q = STR_SCAN(sub(text, s, n), delimiters);
        // q counts from s, so the field ends one before the delimiter at s + q - 1. Without a
        // delimiter the field runs to the end of the content.
        int e = (q == 0) ? n : s + q - 2;
        // Fields beyond the capacity are counted but not stored, so the caller can tell that there
        // were more.
        if (count < capacity) store(context, count, sub(text, s, e));
        ++count;
        p = e + 1;
    }
    return count;
}

}  // namespace detail

int STR_SPLIT(TextIn text, TextIn delimiters, TextOut fields, std::size_t field_length,
              int capacity) {
    // Carries the destination through the untyped context pointer; it lives on this stack frame,
    // which outlasts the walk.
    struct Flat {
        TextOut fields;
        std::size_t length;
    } flat{fields, field_length};
    return detail::str_split_walk(
        text, delimiters, capacity,
        [](void* context, int index, TextIn field) {
            auto* f = static_cast<Flat*>(context);
            // Tested before the division by the length below.
            if (f->length == 0) return;
            std::size_t i = static_cast<std::size_t>(index);
            // Only whole slots are filled. A capacity larger than the field array therefore cannot
            // lead to a write past its end, while the returned count still includes the field.
            if (i >= f->fields.size() / f->length) return;
            text_set(f->fields.subspan(i * f->length, f->length), field);
        },
        &flat);
}

// ---- Numbers --------------------------------------------------------------------

namespace {

// The number read of STR_TO_REAL: 0, -1 for a text without the shape of a
// number, else the run-time I/O error of the formatted read (not reported).
int read_real(TextIn text, float& value) {
    const int L = isize(text.size());
    auto at = [&](int p) { return text[static_cast<std::size_t>(p - 1)]; };

    // 1. First non-blank position.
    int b = 0;
    for (int p = 1; p <= L; ++p)
        if (at(p) != ' ') {
            b = p;
            break;
        }
    if (b == 0) return -1;

    // 2. Token length: up to the first blank or NUL after b.
    int t = L - b + 1;
    for (int p = b + 1; p <= L; ++p)
        if (at(p) == ' ' || at(p) == '\0') {
            t = p - b;
            break;
        }

    // 3. Decimal point anywhere in the text; first exponent letter within the
    //    text's length.
    bool has_point = text.find('.') != TextIn::npos;
    int len = STR_LEN_NONBLANK(text);
    int e = 0;
    // Takes the first such letter in the whole content, so it may belong to a later word and not
    // to the number.
    for (int p = 1; p <= len; ++p)
        if (in_set(at(p), "dDeE")) {
            e = p;
            break;
        }

    // 4. A lone point or a lone letter.
    if (t <= 1 && (has_point || e > 0)) return -1;

    // 5. The 32-character field, which always holds a decimal point.
    std::string field;
    // With a point present, all of the text from b on is kept. Otherwise a point is put in: "12E3"
    // becomes "12.E3" and "42" becomes "42.".
    if (has_point) {
        field = std::string(sub(text, b, L));
    } else if (e > b) {
        field = std::string(sub(text, b, e - 1)) + "." + std::string(sub(text, e, L));
    } else {
        field = std::string(sub(text, b, b + t - 1)) + ".";
    }
    // Pads a short field and cuts a long one, so the 16 characters taken next are there in any
    // case.
    field.resize(32, ' ');

    // 6. Its first 16 characters by formatted input E16.7 with BN.  A text
    //    that is not a number is run-time I/O error 64, so the status is
    //    ERR_IOSTAT(64) = 2064.  The explicit point makes the 7 implied
    //    decimals irrelevant, unless the point lies beyond the 16 characters.
    float v = 0.0f;
    const int iostat = fortran_read_real(TextIn(field).substr(0, 16), 7, v);
    // The caller's value is written only on success, so a default set beforehand survives a failed
    // read.
    if (iostat == 0) value = v;
    return iostat;
}

}  // namespace

// Keeps the two kinds of failure apart: -1 for a text without a number's shape, and the translated
// run-time error for one that the formatted read rejected.
StatusCode STR_TO_REAL(TextIn text, float& value) {
    const int result = read_real(text, value);
    return result == -1 ? -1 : ERR_IOSTAT(result);
}

bool str_real_value(TextIn text, float& value) { return read_real(text, value) == 0; }

// Only the first word is passed on, so letters of the following words cannot be taken for an
// exponent: "25 DEGREES" gives 25. An entry without a blank after trimming is refused even when it
// is a number.
bool str_list_entry_number(TextIn text, float& value) {
    const TextIn t = text_trim(text);
    const std::size_t blank = t.find(' ');
    return blank != TextIn::npos && str_real_value(t.substr(0, blank), value);
}

void STR_TO_INT_RADIX(TextIn text, int radix, std::int32_t& value, int& bad_position) {
    // Works on a 32-character copy, so the caller's text is not changed and positions refer to the
    // left-justified copy.
    FixedText<32> work(text);
    STR_LEFT_JUSTIFY(work.span());
    STR_UPCASE(work.span());
    int n = STR_LEN_NONBLANK(work.view());
    std::uint32_t v = 0;
    std::uint32_t weight = 1;
    const std::uint32_t r = static_cast<std::uint32_t>(radix);  // wraps like 32-bit arithmetic
    bad_position = 0;
    // Goes from the last digit to the first with a growing weight: "FF" in radix 16 is 15 + 15 *
    // 16 = 255. Sums wrap at 32 bits, so "FFFFFFFF" gives -1.
    for (int p = n; p >= 1; --p) {
        int d = digit_value(work[static_cast<std::size_t>(p - 1)]);
        // The digits to the right of the bad character stay in the value: "1G2" in radix 16 gives
        // position 2 and value 2. A sign is not a digit either, so "-5" gives position 1 and value
        // 5.
        if (d < 0 || d >= radix) {
            bad_position = p;
            break;
        }
        v += static_cast<std::uint32_t>(d) * weight;
        weight *= r;
    }
    value = static_cast<std::int32_t>(v);
}

void STR_FROM_INT_RADIX(std::int32_t value, int radix, int min_digits, TextOut text,
                        StatusCode& status) {
    status = 0;
    // |value| as unsigned, so that the most negative value keeps its magnitude.
    std::uint32_t v = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    const int L = isize(text.size());
    // These two checks come before the text is touched, so a refused call leaves it unchanged.
    if (radix < 2 || radix > 36) {
        status = -1;
        return;
    }
    if (L < min_digits) {
        status = -2;
        return;
    }
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The zeros written here supply the leading zeros that min_digits asks for.
    std::fill(text.begin(), text.end(), '0');
    const std::uint32_t r = static_cast<std::uint32_t>(radix);
    int written = 0;
    int p = L;
    while (v != 0) {
        if (p < 1) {
            status = -2;
            return;  // the text keeps the low-order digits
        }
        text[static_cast<std::size_t>(p - 1)] = kDigits[v % r];
        v /= r;
        --p;
        ++written;
    }
    // The digits stand at the right end and are moved to the front. 255 in radix 16 with four
    // digits in a text of 8 goes from "000000FF" to "00FF" and four blanks. The sign is not
    // written, so -255 gives the same. Zero writes no digit in the loop and appears only through
    // min_digits.
    int keep = std::max(written, min_digits);
    std::copy(text.end() - keep, text.end(), text.begin());
    std::fill(text.begin() + keep, text.end(), ' ');
}

void STR_FROM_INT_GROUPED(std::int32_t value, TextOut text, int width, StatusCode& status) {
    // 1. I12 into a 16-character work field, left-justified.  Every 32-bit
    //    integer fits in 12 characters, so the write cannot fail.
    const std::string plain = std::to_string(value);
    status = 0;

    // 2. Grouped form placed from position W leftwards.  A position beyond
    //    the text is treated as its last position (never written beyond).
    const int L = isize(text.size());
    const int W = std::min(width, L);
    text_blank(text);
    bool fits = true;
    int pos = W;
    int ndigits = 0;
    // Goes from the last character to the first, so the groups of three count from the right
    // without knowing the length beforehand.
    for (int i = isize(plain.size()) - 1; i >= 0; --i) {
        char c = plain[static_cast<std::size_t>(i)];
        if (pos < 1) {
            fits = false;
            break;
        }
        text[static_cast<std::size_t>(pos - 1)] = c;
        --pos;
        if (c >= '0' && c <= '9') {
            ++ndigits;
            // No comma at the front or next to the sign: -123456 becomes "-123,456". A comma needs
            // room of its own, which is checked before it is written.
            if (ndigits % 3 == 0 && i > 0 && plain[static_cast<std::size_t>(i - 1)] != '-' &&
                plain[static_cast<std::size_t>(i - 1)] != '+') {
                if (pos < 1) {
                    fits = false;
                    break;
                }
                text[static_cast<std::size_t>(pos - 1)] = ',';
                --pos;
            }
        }
    }
    // 3. Does not fit: the plain number instead.
    if (!fits) {
        // The caller still gets the whole number without commas if the text can hold it; the
        // status tells that the grouping was given up.
        status = -1;
        text_set(text, plain);
    }
    // 4. Right-justified in the whole text.
    STR_RIGHT_JUSTIFY(text);
}

// Steps one character and returns the carry for the position to its left: 0 for none, 1 after a
// lower-case wrap, 2 after an upper-case letter or a digit wraps. The carry also tells the next
// position which case to use when '9' turns into a letter. A position outside the text gives
// status -1.
int STR_INCREMENT_DIGIT(TextOut text, int position, int radix, int carry_in, StatusCode& status) {
    status = 0;
    if (position < 1 || position > isize(text.size())) {
        status = -1;
        return 1;
    }
    char& c = text[static_cast<std::size_t>(position - 1)];
    const int r = clamp_radix(radix);
    const char T = top_digit(r);
    const char U = upper(c);
    const char above = std::max(static_cast<char>(T + 1), 'A');  // first letter past T
    // Characters beyond the radix have a cycle of their own. In radix 10, 'Z' wraps to 'A'; in
    // radix 16 it wraps to 'G', the first letter that is not a digit there.
    if (U > T && U <= 'Z') {
        if (c == 'z') {
            c = lower(above);
            return 1;
        }
        if (c == 'Z') {
            c = above;
            return 2;
        }
        // Reached only for radixes below 10, where '9' lies past the top digit.
        if (c == '9') {
            c = carry_in == 2 ? 'A' : 'a';
            return 0;
        }
        c = static_cast<char>(c + 1);
        return 0;
    }
    if (c >= '0' && U <= T && (c <= '9' || U >= 'A')) {
        // The top digit wraps to '0'. In radix 16 "9F" becomes "A0" and "9f" becomes "a0", as the
        // carry of 2 or 1 picks the case.
        if (U == T) {
            int carry = is_lower(c) ? 1 : 2;
            c = '0';
            return carry;
        }
        if (c == '9') {
            c = carry_in == 2 ? 'A' : 'a';
            return 0;
        }
        c = static_cast<char>(c + 1);
        return 0;
    }
    // Any other character, such as a point, stays as it is and hands a carry on, so a caller that
    // ignores the status steps over it.
    status = -1;
    return 1;
}

int STR_DECREMENT_DIGIT(TextOut text, int position, int radix, StatusCode& status) {
    status = 0;
    if (position < 1 || position > isize(text.size())) {
        status = -1;
        return 1;
    }
    char& c = text[static_cast<std::size_t>(position - 1)];
    const int r = clamp_radix(radix);
    const char T = top_digit(r);
    // The first letter past the digits of the radix: 'A' up to radix 10, 'G' for radix 16. It is
    // where the letter cycle starts, and stepping down from it wraps to the end of the alphabet.
    char L0 = static_cast<char>(T + 1);
    if (L0 > '9' && L0 < 'A') L0 = 'A';
    const char U = upper(c);
    if (U == L0) {
        c = is_lower(c) ? 'z' : 'Z';
        return 1;
    }
    if (c == '0') {
        // The wrapped digit is written in upper case for radixes above 10: "10" in radix 16
        // becomes "0F".
        c = T;
        return 1;
    }
    // Reached with 'A' only when letters are digits of the radix, because up to radix 10 the test
    // for L0 has already taken it.
    if (U == 'A') {
        c = '9';
        return 0;
    }
    if ((c >= '0' && c <= '9') || (U >= 'A' && U <= 'Z')) {
        c = static_cast<char>(c - 1);
        return 0;
    }
    status = -1;
    return 1;
}

StatusCode STR_INCREMENT_NAME(TextOut text, int radix) {
    int n = STR_LEN_NONBLANK({text.data(), text.size()});
    int carry = 0;
    // Works leftwards from the last character until no carry is left. In radix 10 "A9" becomes
    // "B0", and "1.9" becomes "2.0" because the point passes the carry on.
    for (int p = n; p >= 1; --p) {
        StatusCode digit_status = 0;
        carry = STR_INCREMENT_DIGIT(text, p, radix, carry, digit_status);
        if (carry == 0) return 0;
    }
    // The carry ran off the left end, or the name was empty. The text has wrapped by then, so
    // "999" is now "000"; the run-file naming of the external sort builds on this.
    return -2;
}

StatusCode STR_DECREMENT_NAME(TextOut text, int radix) {
    int n = STR_LEN_NONBLANK({text.data(), text.size()});
    // The reverse walk, with a borrow in place of the carry: "B0" in radix 10 goes back to "A9".
    // Running off the left end gives -2 with the text already wrapped.
    for (int p = n; p >= 1; --p) {
        StatusCode digit_status = 0;
        if (STR_DECREMENT_DIGIT(text, p, radix, digit_status) == 0) return 0;
    }
    return -2;
}

// ---- Placeholders ------------------------------------------------------------

std::int32_t TRUE_CONST(const void*, const void*, const void*) { return -1; }
void UTIL_NOP(const void*) {}
void UTIL_NOP2(const void*, const void*) {}

std::string str_fixed(double value, int width, int decimals) {
    // Room for the largest double: a sign, 309 digits, a point and 32 decimals, plus the ending
    // NUL, make 344.
    char buf[352];
    std::snprintf(buf, sizeof buf, "%*.*f", std::clamp(width, 0, 64), std::clamp(decimals, 0, 32),
                  value);
    std::string s(buf);
    // A number that does not fit is replaced by stars, as Fortran does: 12345.6 with width 5 and
    // one decimal gives "*****". Padding stops at 64 characters, even for a larger width.
    if (static_cast<int>(s.size()) > width) s.assign(static_cast<std::size_t>(std::max(width, 0)), '*');
    return s;
}

std::string str_real_text(float value, int most_digits) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0.0F ? "inf" : "-inf";
    // Also catches negative zero, which therefore shows no sign.
    if (value == 0.0F) return "0";
    char text[48];
    // Nine significant digits are enough to give back any float exactly, so more would add
    // nothing.
    const int most = std::clamp(most_digits, 1, 9);
    int digits = 1;
    // Looks for the fewest digits that read back as the same float. If none below the limit does,
    // the limit itself is used without a test.
    for (; digits < most; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(value));
        if (static_cast<float>(std::strtod(text, nullptr)) == value) break;
    }
    // Printed again because the loop can end on its limit without having printed that many digits.
    std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(value));
    const int exponent = std::atoi(std::strchr(text, 'e') + 1);
    // Plain notation is kept for moderate sizes; beyond them the exponent form avoids long rows of
    // zeros.
    if (exponent < -4 || exponent > 15) {
        // As %g writes it: no trailing zeros in the digits.
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        return text;
    }
    // Decimals still needed after the exponent is taken into account. 0.1 has one digit and
    // exponent -1, giving one decimal; 1500 has two digits and exponent 3, giving none. The digit
    // limit does not shorten the part before the point.
    std::snprintf(text, sizeof text, "%.*f", std::max(0, digits - 1 - exponent), static_cast<double>(value));
    return text;
}

std::string str_escape_controls(std::string_view text) {
    std::string out;
    const auto escape = [&out](unsigned char c) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A size of 0 sends the byte to the escape: control characters, DEL and bytes that do not
        // start a valid UTF-8 character. Such a byte is escaped alone, and decoding resumes at the
        // next one. Line feed becomes \x0A. A backslash is not escaped, so the result cannot be
        // turned back with certainty.
        const std::size_t n = c < 0x20 || c == 0x7F ? 0 : c < 0x80 ? 1 : str_utf8_char(text, i).size;
        if (n == 0) {
            escape(c);
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

// Decodes multi-byte characters only. An ASCII byte gives size 0, just like a broken or cut-off
// sequence, so callers must deal with bytes below 0x80 themselves.
Utf8Char str_utf8_char(std::string_view text, std::size_t i) {
    if (i >= text.size()) return {};
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t n = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 && lead < 0xF0 ? 3
                        : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > text.size()) return {};
    // Keeps the payload bits of the lead byte: 5, 4 or 3 for a length of 2, 3 or 4. The bytes E2
    // 82 AC give 2, then 0x82, then 0x20AC.
    char32_t u = lead & (0x7FU >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return {};
        u = (u << 6) | (b & 0x3FU);
    }
    // Rejects values that a shorter form could hold, surrogates and values above 0x10FFFF.
    // Two-byte forms need no test, as leads below 0xC2 were turned away above.
    const bool valid = n == 2 || (n == 3 && u >= 0x800 && (u < 0xD800 || u > 0xDFFF)) ||
                       (n == 4 && u >= 0x10000 && u <= 0x10FFFF);
    return valid ? Utf8Char{u, n} : Utf8Char{};
}

namespace {

// The bytes [start, end) of the UTF-8 character that holds byte `at` inside
// it (start < at < end); start == end == at when there is none.
std::pair<std::size_t, std::size_t> char_around(std::string_view text, std::size_t at) {
    at = std::min(at, text.size());
    // Looks back three bytes at most, because a character has at most four and its lead must lie
    // before `at`.
    for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
        const std::size_t start = at - back;
        const auto lead = static_cast<unsigned char>(text[start]);
        if (lead >= 0x80 && lead < 0xC0) continue;  // a continuation byte
        const std::size_t n = str_utf8_char(text, start).size;
        // The character ends at or before the position, so the position is already a border. For
        // the bytes C3 A9, position 1 gives {0, 2} and position 2 gives {2, 2}. An ASCII or
        // invalid lead has size 0 and ends the search in the same way.
        if (start + n <= at) break;
        return {start, start + n};
    }
    return {at, at};
}

}  // namespace

std::size_t str_char_end(std::string_view text, std::size_t at) { return char_around(text, at).second; }

std::size_t str_byte_order_mark(std::string_view bytes) {
    return bytes.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
}

std::size_t str_char_start(std::string_view text, std::size_t at) { return char_around(text, at).first; }

std::size_t str_char_next(std::string_view text, std::size_t at) {
    if (at >= text.size()) return text.size();
    // Goes at least one byte on, then to the end of the character if that lands inside one.
    // Invalid bytes are thus passed one at a time, and a loop over the text is sure to end.
    return std::max(at + 1, char_around(text, at + 1).second);
}

std::string str_one_line(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            // A pair of different break characters is one break.
            if (i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r') && text[i + 1] != c) ++i;
            line += ' ';
        } else {
            // A NUL becomes a blank here, before the escaping below could show it as \x00. Other
            // control characters, TAB among them, do get escaped.
            line += c == '\0' ? ' ' : c;
        }
    }
    return str_escape_controls(line);
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The value of the `digits` hex digits at form[at], -1 when they are not.
long long hex_digits(std::string_view form, std::size_t at, std::size_t digits) {
    // Guards the reads below. At most eight digits are asked for, so the value fits and -1 stays
    // free as the error mark.
    if (at + digits > form.size()) return -1;
    long long v = 0;
    for (std::size_t k = 0; k < digits; ++k) {
        const int d = hex_value(form[at + k]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// Expects a valid code point; the callers have ruled out surrogates and values above 0x10FFFF.
void append_utf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// The escape of the ASCII form that starts at form[at]: its length and the
// bytes it stands for; length 0 when none starts there.
std::size_t ascii_escape_at(std::string_view form, std::size_t at, std::string& bytes) {
    // Callers may pass any position: an ordinary character, or a backslash at the very end, gives
    // 0.
    if (at + 1 >= form.size() || form[at] != '\\') return 0;
    const char kind = form[at + 1];
    bytes.clear();
    if (kind == 'x') {
        const long long v = hex_digits(form, at + 2, 2);
        // Also catches the -1 for bad digits. Only bytes from 0x80 up have this form, so \x41 is
        // ordinary text.
        if (v < 0x80) return 0;
        bytes += static_cast<char>(v);
        return 4;
    }
    if (kind == 'u') {
        const long long v = hex_digits(form, at + 2, 4);
        // 0x5C, the backslash, is the one ASCII character with an escape; the form needs it to
        // write a backslash that would otherwise look like the start of an escape.
        if (v != 0x5C && (v < 0x80 || (v >= 0xD800 && v <= 0xDFFF))) return 0;
        append_utf8(bytes, static_cast<char32_t>(v));
        return 6;
    }
    if (kind == 'U') {
        const long long v = hex_digits(form, at + 2, 8);
        // Smaller values belong to the four-digit form, so a character has just one kind of
        // escape.
        if (v < 0x10000 || v > 0x10FFFF) return 0;
        append_utf8(bytes, static_cast<char32_t>(v));
        return 10;
    }
    return 0;
}

}  // namespace

std::string str_ascii_form(std::string_view text, std::size_t limit) {
    // Without a backslash or a byte above ASCII the text is its own form, and the limit can cut it
    // anywhere.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c != '\\' && static_cast<unsigned char>(c) < 0x80; }))
        return std::string(text.substr(0, std::min(text.size(), limit)));
    std::string form;
    std::string ignored;
    // The longest escape has ten characters and an ending NUL.
    char escape[16];
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::string_view piece;
        if (b == '\\' && ascii_escape_at(text, i, ignored) != 0) {
            piece = "\\u005C";
            ++i;
        } else if (b < 0x80) {
            piece = text.substr(i, 1);
            ++i;
        } else if (const Utf8Char c = str_utf8_char(text, i); c.size != 0) {
            const int n = std::snprintf(escape, sizeof escape, c.code > 0xFFFF ? "\\U%08X" : "\\u%04X",
                                        static_cast<unsigned>(c.code));
            piece = std::string_view(escape, static_cast<std::size_t>(n));
            i += c.size;
        } else {
            const int n = std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(b));
            piece = std::string_view(escape, static_cast<std::size_t>(n));
            ++i;
        }
        // A piece that does not fit is left out whole, so the form never ends in half an escape;
        // it may end up shorter than the limit.
        if (limit != std::string_view::npos && form.size() + piece.size() > limit) break;
        form += piece;
    }
    return form;
}

std::vector<std::string> str_ascii_form_units(std::string_view text) {
    const std::string form = str_ascii_form(text);
    std::vector<std::string> units;
    std::string ignored;
    for (std::size_t i = 0; i < form.size();) {
        // An escape makes one unit and any other character a unit of its own, so joining the units
        // gives the form again and a cut between them splits no escape.
        const std::size_t n = std::max<std::size_t>(1, ascii_escape_at(form, i, ignored));
        units.emplace_back(form.substr(i, n));
        i += n;
    }
    return units;
}

std::string str_from_ascii_form(std::string_view form) {
    // Without a backslash there can be no escape, so the form is returned as it is.
    if (form.find('\\') == std::string_view::npos) return std::string(form);
    std::string text;
    std::string bytes;
    for (std::size_t i = 0; i < form.size();) {
        if (const std::size_t n = ascii_escape_at(form, i, bytes); n != 0) {
            text += bytes;
            i += n;
        } else {
            // A backslash that starts no valid escape is ordinary text, which matches what
            // str_ascii_form leaves alone. A form that was not cut by a limit therefore gives back
            // the original bytes, invalid UTF-8 included.
            text += form[i++];
        }
    }
    return text;
}

// Gives a label as it appears once its '&' marks are interpreted: a single one is dropped and a
// pair shows one. "&Save && Exit" becomes "Save & Exit".
std::string str_label_shown(std::string_view label, bool first_literal) {
    std::string shown;
    shown.reserve(label.size());
    bool literal = first_literal;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] != '&') {
            shown.push_back(label[i]);
            continue;
        }
        // With first_literal the first '&' is shown as it is and only the later ones act as marks,
        // so "R&D &Lab" becomes "R&D Lab".
        if (literal) {
            literal = false;
            shown.push_back('&');
            continue;
        }
        if (i + 1 < label.size() && label[i + 1] == '&') {
            shown.push_back('&');
            // Steps over the second '&' of the pair so that it is not taken as a mark of its own.
            ++i;
        }
    }
    return shown;
}

}  // namespace drav
