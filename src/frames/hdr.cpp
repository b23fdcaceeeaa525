// Frame header library: key decoding, item get and put, sub-labels, status
// texts and the header block transfers.
#include "frames/hdr.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <string>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <type_traits>

#include "frames/hdr_catalogue.h"
#include "support/err.h"
#include "support/str.h"

namespace drav {

namespace {

constexpr std::size_t kLine = static_cast<std::size_t>(kHdrLineLength);
constexpr std::size_t kLabel = 8;
constexpr std::size_t kSubLabel = 12;
constexpr int kRealWidth = 14;
constexpr int kRealsPerLine = 5;
constexpr int kIntWidth = 12;
constexpr int kIntsPerLine = 6;
constexpr int kType0Width = 10;
constexpr std::size_t kType0ReadWidth = 32;

using Line = std::array<char, kLine>;

StatusCode hdr_status(int code) { return ERR_STATUS(code, kFacHdr); }

struct Key {
    int first = 0;
    int count = 0;
    int type = 0;
    std::array<char, kLabel> label{};
    bool sub = false;
    FixedText<kSubLabel> sub_label;  // blank-padded or cut to 12 characters
};

inline unsigned key_byte(TextIn key, std::size_t i) {
    return i < key.size() ? static_cast<unsigned char>(key[i]) : static_cast<unsigned>(' ');
}

Key decode(TextIn key) {
    Key k;
    unsigned b0 = key_byte(key, 0);
    unsigned b2 = key_byte(key, 2);
    k.first = b0 == 255 ? 0 : static_cast<int>(b0);
    k.count = static_cast<int>(key_byte(key, 1));
    k.type = b2 == 255 ? 0 : static_cast<int>(b2);
    for (std::size_t i = 0; i < kLabel; ++i) k.label[i] = static_cast<char>(key_byte(key, 3 + i));
    if (key.size() > 12) {
        k.sub = true;
        k.sub_label.set(key.substr(11));
    }
    return k;
}

bool is_text_type(int type) { return type >= 101 && type <= 200; }
bool is_real_type(int type) { return type >= 1 && type <= 100; }
bool is_int_type(int type) { return type == 0 || (type >= 201 && type <= 250); }

// Number of values of a numeric type.
int value_count(int type) {
    if (type == 0) return 1;
    if (is_real_type(type)) return type;
    return type - 200;
}

TextIn header_line(HeaderIn header, int n) {
    return TextIn(header.data() + static_cast<std::size_t>(n) * kLine, kLine);
}

TextOut header_line(HeaderOut header, int n) {
    return TextOut(header.data() + static_cast<std::size_t>(n) * kLine, kLine);
}

TextIn label_view(const Key& k) { return TextIn(k.label.data(), kLabel); }

// The label check of a get; at debug level 2 and more a mismatch is reported
// on the console.
bool label_matches(const Key& k, TextIn line) {
    TextIn found = line.substr(0, kLabel);
    if (found == label_view(k)) return true;
    if (DBG_LEVEL() >= 2) {
        std::string line_out = "Bad HDR item exp,read: ";
        line_out.append(k.label.data(), kLabel);
        line_out += ' ';
        line_out.append(found);
        ERR_CONSOLE_LINE(line_out);
    }
    return false;
}

// A line buffer holding the label and 72 blanks.
Line start_line(const Key& k) {
    Line line;
    line.fill(' ');
    std::copy(k.label.begin(), k.label.end(), line.begin());
    return line;
}

// ---- Number conversions -----------------------------------------------------

// Right-align the characters [text, text + n) in the field.
void right_align(std::span<char> field, const char* text, std::size_t n) {
    std::fill(field.begin(), field.end(), ' ');
    n = std::min(n, field.size());
    std::copy_n(text, n, field.end() - static_cast<std::ptrdiff_t>(n));
}

// A real in a 14-character field: fixed point with 7 decimals for 0 and for
// magnitudes strictly between 0.01 and 1000000 whose number fits the field,
// otherwise 0.ddddddE+xx.  With keep_blank a fixed-point number that would
// fill the whole field takes the exponent form too, so that a blank still
// separates it from the value before it.  Not-a-number and infinities are
// written as words (a read of them fails with a conversion status).
void format_real(float v, std::span<char> field, bool keep_blank) {
    char buf[64];
    if (std::isnan(v)) return right_align(field, "NaN", 3);
    if (std::isinf(v)) {
        TextIn w = v < 0 ? "-Infinity" : "Infinity";
        return right_align(field, w.data(), w.size());
    }
    const float a = std::fabs(v);
    const double d = v;
    if (v == 0.0f || (a > 0.01f && a < 1.0e6f)) {
        auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 7);
        std::size_t n = static_cast<std::size_t>(r.ptr - buf);
        if (n < field.size() || (n == field.size() && !keep_blank))
            return right_align(field, buf, n);
    }
    // d.ddddde+xx, rewritten as 0.ddddddE+yy with yy = xx + 1.
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific, 5);
    std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    bool negative = s.front() == '-';
    if (negative) s.remove_prefix(1);
    std::size_t e = s.find('e');
    int exponent = 0;
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exponent);
    exponent += 1;
    char out[32];
    std::size_t n = 0;
    if (negative) out[n++] = '-';
    out[n++] = '0';
    out[n++] = '.';
    out[n++] = s[0];
    for (std::size_t i = 2; i < e; ++i) out[n++] = s[i];
    out[n++] = 'E';
    out[n++] = exponent < 0 ? '-' : '+';
    const int m = std::abs(exponent);  // at most 45 for a single-precision value
    out[n++] = static_cast<char>('0' + (m / 10) % 10);
    out[n++] = static_cast<char>('0' + m % 10);
    right_align(field, out, n);
}

// An integer right-aligned in the field.
void format_int(std::int32_t v, std::span<char> field) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    right_align(field, buf, static_cast<std::size_t>(r.ptr - buf));
}

// Integer field: stripped of blanks, an optional leading "-" and digits.  Any
// other character gives 2000 + its position (the first such character seen
// from the right); a value outside the 32-bit range gives
// kHdrIntegerOverflow; an all-blank field is 0.
StatusCode read_int(TextIn field, std::int32_t& value) {
    field = field.substr(0, kType0ReadWidth);
    std::size_t b = field.find_first_not_of(' ');
    if (b == TextIn::npos) {
        value = 0;
        return 0;
    }
    TextIn s = text_trim(field.substr(b));
    const int n = static_cast<int>(s.size());
    int bad = 0;
    for (int p = n; p >= 1; --p) {
        char c = s[static_cast<std::size_t>(p - 1)];
        if (c < '0' || c > '9') {
            bad = p;
            break;
        }
    }
    const bool negative = bad == 1 && s[0] == '-' && n > 1;
    if (bad != 0 && !negative) return ERR_IOSTAT(bad);
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t v = 0;
    for (char c : s.substr(negative ? 1 : 0)) {
        v = v * 10 + (c - '0');
        if (v > limit) return kHdrIntegerOverflow;
    }
    value = static_cast<std::int32_t>(negative ? -v : v);
    return 0;
}

StatusCode read_value(TextIn field, std::int32_t& value) { return read_int(field, value); }

StatusCode read_value(TextIn field, float& value) {
    float v = 0.0f;
    StatusCode status = ERR_IOSTAT(STR_TO_REAL(field, v));
    if (status == 0) value = v;
    return status;
}

void format_value(std::int32_t v, std::span<char> field, bool) { format_int(v, field); }
void format_value(float v, std::span<char> field, bool keep_blank) {
    format_real(v, field, keep_blank);
}

template <typename T>
constexpr bool kIsInt = std::is_same_v<T, std::int32_t>;

// Does the number form T suit the key's type?
template <typename T>
bool form_matches(int type) {
    if constexpr (kIsInt<T>) return is_int_type(type);
    return is_real_type(type);
}

// Strip the leading blanks of columns 9-80 of a line buffer.
void strip_value_blanks(Line& line) {
    auto value = std::span<char>(line).subspan(kLabel);
    auto it = std::find_if(value.begin(), value.end(), [](char c) { return c != ' '; });
    auto moved = std::copy(it, value.end(), value.begin());
    std::fill(moved, value.end(), ' ');
}

// Write a built line as header line n: overwrite it (plain key) or append
// its values after the sub-label (sub-labelled key).
void store_line(HeaderOut header, const Key& k, Line& line, int n) {
    TextOut target = header_line(header, n);
    if (!k.sub) {
        std::copy(line.begin(), line.end(), target.begin());
        return;
    }
    strip_value_blanks(line);
    HDR_APPEND_SUB(k.sub_label.view(), TextIn(line.data(), kLine), target);
}

// The values of a sub-labelled key: the blank-separated numbers that follow
// the first occurrence of the sub-label on the line (the sub-labelled put
// strips the leading blanks of the first field and keeps a blank before every
// later one); a missing number reads as a blank field.
template <typename T>
void get_sub_values(const Key& k, TextIn line, std::span<T> values, int n, StatusCode& status) {
    TextIn value_part = line.substr(kLabel);
    TextIn tag = text_trim(k.sub_label.view());
    std::size_t at = value_part.find(tag);
    if (tag.empty() || at == TextIn::npos) {
        status = hdr_status(kHdrLabelMismatch);
        return;
    }
    TextIn rest = value_part.substr(at + tag.size());
    for (int i = 0; i < n; ++i) {
        rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
        const std::size_t len = std::min(rest.find(' '), rest.size());
        status = read_value(rest.substr(0, len), values[static_cast<std::size_t>(i)]);
        if (status != 0) return;
        rest.remove_prefix(len);
    }
}

// The files the headers in memory were read from, by the header's first
// byte, so that an item that does not read names its file.  Each keeps the
// lines that tell one frame from another (FILENAM and CREATED): a buffer
// that holds another header since (a work area used again) names no file.
struct Source {
    std::string file;
    std::string mark;
};
std::mutex g_sources_mutex;
std::map<const char*, Source> g_sources;

std::string source_mark(HeaderIn header) {
    return std::string(header.data() + 25 * kLine, 2 * kLine);  // FILENAM, CREATED
}

std::string header_source(HeaderIn header) {
    std::lock_guard<std::mutex> lock(g_sources_mutex);
    const auto it = g_sources.find(header.data());
    if (it == g_sources.end() || it->second.mark != source_mark(header)) return {};
    return it->second.file;
}

// The text of the value that did not read: the first one of the item's
// fields that fails, else the item's text.
template <typename T>
std::string unread_text(HeaderIn header, const Key& k) {
    const TextIn line = header_line(header, std::min(k.first, kHdrItemLines - 1));
    TextIn rest = line.substr(kLabel);
    const auto skip_blanks = [&rest] { rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size())); };
    skip_blanks();
    std::string bad(text_trim(rest));
    while (!rest.empty()) {
        const std::size_t len = std::min(rest.find(' '), rest.size());
        T v{};
        if (read_value(rest.substr(0, len), v) != 0) {
            bad = std::string(rest.substr(0, len));
            break;
        }
        rest.remove_prefix(len);
        skip_blanks();
    }
    return bad;
}

// A value of the item that does not read: its status (2000 + a character
// position, or a run-time code) says nothing of the header, so the item,
// the text that does not read and what is wrong with it are said, after
// the file the header came from when it is known.
template <typename T>
void note_unreadable(HeaderIn header, const Key& k, StatusCode status) {
    if (status == 0) return;
    std::string label(text_trim(label_view(k)));
    if (!label.empty() && label.back() == ':') label.pop_back();
    label = std::string(text_trim(label));
    const std::string text = unread_text<T>(header, k);
    std::string cause;
    if (k.first >= kHdrItemLines || !label_matches(k, header_line(header, k.first))) {
        cause = "unreadable";
    } else if (text.empty()) {
        cause = "is blank";
    } else if (status == kHdrIntegerOverflow) {
        cause = "\"" + text + "\" is beyond the range of a whole number";
    } else {
        // A number written beyond what a real holds reads as no number.
        const bool number_form = text.find_first_not_of("0123456789+-.eEdD") == std::string::npos &&
                                 text.find_first_of("0123456789") != std::string::npos;
        cause = "\"" + text + "\"" + (number_form ? " is beyond the range of a real" : " is not a number");
    }
    const std::string source = header_source(header);
    err_note_status_words(status, (source.empty() ? std::string() : source + ": ") + "item " + label +
                                      (cause == "unreadable" || cause == "is blank" ? " " : ": ") + cause);
}

template <typename T>
void get_num_values(HeaderIn header, const Key& k, std::span<T> values, StatusCode& status);

template <typename T>
void get_num(HeaderIn header, TextIn key, std::span<T> values, StatusCode& status) {
    const Key k = decode(key);
    get_num_values(header, k, values, status);
    // Conversion statuses are run-time statuses, never this library's own.
    if (status > 0 && status < 65536) note_unreadable<T>(header, k, status);
}

template <typename T>
void get_num_values(HeaderIn header, const Key& k, std::span<T> values, StatusCode& status) {
    if (is_text_type(k.type) || k.type > 250 || !form_matches<T>(k.type)) {
        status = hdr_status(kHdrWrongTypeGet);
        return;
    }
    const int n = value_count(k.type);
    if (static_cast<std::size_t>(n) > values.size()) {
        status = hdr_status(kHdrArrayTooSmall);
        return;
    }
    if (k.first >= kHdrItemLines) {
        status = hdr_status(kHdrPastMaxLineGet);
        return;
    }
    int line_no = k.first;
    TextIn line = header_line(header, line_no);
    if (!label_matches(k, line)) {
        status = hdr_status(kHdrLabelMismatch);
        return;
    }
    status = 0;
    if (k.sub) return get_sub_values(k, line, values, n, status);
    if (k.type == 0) {
        status = read_value(line.substr(kLabel, kType0ReadWidth), values[0]);
        return;
    }
    const int width = kIsInt<T> ? kIntWidth : kRealWidth;
    const int per_line = kIsInt<T> ? kIntsPerLine : kRealsPerLine;
    for (int i = 0; i < n; ++i) {
        if (i > 0 && i % per_line == 0) {
            ++line_no;
            if (line_no >= kHdrItemLines) {
                status = hdr_status(kHdrPastMaxLineGet);
                return;
            }
            line = header_line(header, line_no);
            if (!label_matches(k, line)) {
                status = hdr_status(kHdrLabelMismatch);
                return;
            }
        }
        const auto col = kLabel + static_cast<std::size_t>((i % per_line) * width);
        status = read_value(line.substr(col, static_cast<std::size_t>(width)),
                            values[static_cast<std::size_t>(i)]);
        if (status != 0) return;
    }
}

template <typename T>
void put_num(HeaderOut header, TextIn key, std::span<const T> values, StatusCode& status) {
    const Key k = decode(key);
    if (is_text_type(k.type) || k.type > 250 || !form_matches<T>(k.type)) {
        status = hdr_status(kHdrWrongTypePut);
        return;
    }
    const int n = value_count(k.type);
    if (values.size() < static_cast<std::size_t>(n)) {
        status = hdr_status(kHdrArrayTooSmall);
        return;
    }
    if (k.first >= kHdrItemLines) {
        status = hdr_status(kHdrPastMaxLinePut);
        return;
    }
    Line line = start_line(k);
    if (k.type == 0) {
        // I10; a value below -999999999 takes one more column.
        auto field =
            std::span<char>(line).subspan(kLabel, static_cast<double>(values[0]) < -999999999.0 ? 11 : kType0Width);
        format_value(values[0], field, false);
        store_line(header, k, line, k.first);
        status = 0;
        return;
    }
    const int width = kIsInt<T> ? kIntWidth : kRealWidth;
    const int per_line = kIsInt<T> ? kIntsPerLine : kRealsPerLine;
    const int last_line = std::min(k.first + k.count, kHdrItemLines);  // one past the item
    int line_no = k.first;
    int in_line = 0;
    for (int i = 0; i < n; ++i) {
        const auto col = kLabel + static_cast<std::size_t>(in_line * width);
        format_value(values[static_cast<std::size_t>(i)],
                     std::span<char>(line).subspan(col, static_cast<std::size_t>(width)),
                     k.sub && in_line > 0);
        ++in_line;
        if (in_line == per_line || i == n - 1) {
            if (line_no >= last_line) {
                status = hdr_status(kHdrPastMaxLinePut);
                return;
            }
            store_line(header, k, line, line_no);
            ++line_no;
            in_line = 0;
            line = start_line(k);
        }
    }
    status = 0;
}

constexpr std::array<std::string_view, 10> kHdrTexts = {
    "Attempt to write a 32-bit frame in PARVEN format",
    "Bad CREATED time/date string in frame header",
    "Frame header was shorter than expected",
    "Header item was different data type than expected",
    "Request for header item past maximum line number",
    "Header item label does not match the one requested",
    "Array to small to receive requested header item",
    "Attempt to put wrong data type in header item",
    "Attempt to write past maximum line of header item",
    "Unrecognized PARVEN frame format",
};

HeaderBuffer blank_header() {
    HeaderBuffer h;
    h.fill(' ');
    return h;
}

}  // namespace

HeaderBuffer FrameHeader = blank_header();

void frame_header_reset() { FrameHeader.fill(' '); }

void HDR_DECODE_KEY(TextIn key, int& first_line, int& line_count, int& type, TextOut label) {
    const Key k = decode(key);
    first_line = k.first;
    line_count = k.count;
    type = k.type;
    text_set(label, label_view(k));
}

void HDR_GET_TEXT(HeaderIn header, TextIn key, TextOut text, int line_index, StatusCode& status) {
    const Key k = decode(key);
    if (!is_text_type(k.type)) {
        status = hdr_status(kHdrWrongTypeGet);
        return;
    }
    if (line_index < 0 || line_index >= k.count || k.first + line_index >= kHdrItemLines) {
        status = hdr_status(kHdrPastMaxLineGet);
        return;
    }
    TextIn line = header_line(header, k.first + line_index);
    if (!label_matches(k, line)) {
        status = hdr_status(kHdrLabelMismatch);
        return;
    }
    text_set(text, str_from_ascii_form(line.substr(kLabel)));
    status = 0;
}

std::string hdr_source(HeaderIn header) { return header_source(header); }

void hdr_note_source(HeaderIn header, std::string_view file) {
    std::lock_guard<std::mutex> lock(g_sources_mutex);
    if (text_trim(file).empty())
        g_sources.erase(header.data());
    else
        g_sources[header.data()] = Source{std::string(text_trim(file)), source_mark(header)};
}

void HDR_GET_NUM(HeaderIn header, TextIn key, std::span<std::int32_t> values, StatusCode& status) {
    get_num(header, key, values, status);
}

void HDR_GET_NUM(HeaderIn header, TextIn key, std::span<float> values, StatusCode& status) {
    get_num(header, key, values, status);
}

void HDR_PUT_TEXT(HeaderOut header, TextIn key, TextIn text, int line_index, StatusCode& status) {
    const Key k = decode(key);
    if (!is_text_type(k.type)) {
        status = hdr_status(kHdrWrongTypePut);
        return;
    }
    if (line_index < 0 || line_index >= k.count || k.first + line_index >= kHdrItemLines) {
        status = hdr_status(kHdrPastMaxLinePut);
        return;
    }
    Line line = start_line(k);
    // Header lines are ASCII: the text goes in in its ASCII form.
    const std::string form =
        str_ascii_form(text, std::min(static_cast<std::size_t>(k.type - 100), kLine - kLabel));
    std::copy(form.begin(), form.end(), line.begin() + kLabel);
    TextOut target = header_line(header, k.first + line_index);
    std::copy(line.begin(), line.end(), target.begin());
    status = 0;
}

void HDR_PUT_NUM(HeaderOut header, TextIn key, std::span<const std::int32_t> values,
                 StatusCode& status) {
    put_num(header, key, values, status);
}

void HDR_PUT_NUM(HeaderOut header, TextIn key, std::span<const float> values, StatusCode& status) {
    put_num(header, key, values, status);
}

void HDR_APPEND_SUB(TextIn sub_label, TextIn new_line, TextOut header_line) {
    if (new_line.size() < kLabel || header_line.size() < kLabel) return;
    if (!std::equal(new_line.begin(), new_line.begin() + kLabel, header_line.begin())) return;
    const std::size_t size = header_line.size();
    // Write src from 0-based position at, cut at the line's end.
    auto put = [&](std::size_t at, TextIn src) {
        if (at >= size) return;
        std::size_t n = std::min(src.size(), size - at);
        std::copy_n(src.begin(), n, header_line.begin() + static_cast<std::ptrdiff_t>(at));
    };
    const std::size_t last = text_trim(TextIn(header_line.data(), size)).size();
    FixedText<kSubLabel> tag(sub_label);
    put(last + 1, tag.view());
    const std::size_t last2 = text_trim(TextIn(header_line.data(), size)).size();
    put(last2, new_line.substr(kLabel, kLine - kLabel));
}

void HDR_ERROR_TEXT(StatusCode status, TextOut text) {
    if (status == 0) return;
    int code = 0;
    int facility = 0;
    ERR_DECODE(status, 0, code, facility);
    if (facility != kFacHdr) {
        text_blank(text);
        return;
    }
    if (code >= 1 && code <= static_cast<int>(kHdrTexts.size())) {
        text_set(text, kHdrTexts[static_cast<std::size_t>(code - 1)]);
        return;
    }
    char buf[32] = "HDR_LIB error #";
    constexpr std::size_t prefix = 15;
    format_int(status, std::span<char>(buf + prefix, 10));
    text_set(text, TextIn(buf, prefix + 10));
}

void HDR_READ(FileHandle file, HeaderOut header, int byte_count, StatusCode& status) {
    const int n = std::clamp(byte_count, 0, kHdrReadBytes);
    const std::int32_t got = BLK_READ(file, std::span<char>(header.data(), header.size()), 1, n, status);
    if (status > 0) return;  // the read failed
    status = got < kHdrReadBytes ? hdr_status(kHdrShort) : 0;
}

void HDR_WRITE(FileHandle file, HeaderIn header, StatusCode& status) {
    std::int32_t blocks = 0;
    HDR_GET_NUM(header, kHdrHdrblks, std::span<std::int32_t>(&blocks, 1), status);
    if (status != 0) return;
    if (blocks < 1 || blocks > kHdrBlocks) {
        status = hdr_status(kHdrShort);
        return;
    }
    const std::int32_t bytes = blocks * kBlkSize;
    const std::int32_t put =
        BLK_WRITE(file, std::span<const char>(header.data(), header.size()), 1, bytes, status);
    if (status == 0 && put < bytes) status = hdr_status(kHdrShort);
}

}  // namespace drav
