// The table and projection files of the flood-field correction.
#include "corrections/flood_files.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "os/file_replace.h"
#include "os/path.h"
#include "settings/correction_state.h"
#include "support/err.h"
#include "support/blkio.h"
#include "support/file_bound.h"
#include "support/iopen.h"
#include "support/recio.h"

namespace drav {

namespace {

constexpr std::size_t uz(std::int64_t v) { return static_cast<std::size_t>(v); }

constexpr std::string_view kFirstLineText = " -- FIRST LINE MUST CONTAIN XLO,YLO,MAG,FRAMESIZE";
constexpr std::string_view kTableLineError = "error in table file at line ";
// A table or projection file holds two blocks of 16384 lines and a few
// comment lines.
constexpr std::int64_t kFloodFileBytes = file_text_bound(2 * std::int64_t{kFloodChannels} + 16);

// ---- Reading ------------------------------------------------------------------------------

bool separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// Up to values.size() leading integer tokens of text; the count read.
std::size_t leading_integers(std::string_view text, std::span<std::int32_t> values) {
    // Entries of values past the returned count keep what the caller put there. The first token
    // that is not a plain integer ends the scan: "12, 34 abc 5" gives 12 and 34 and a count of 2.
    std::size_t count = 0;
    std::size_t p = 0;
    while (count < values.size()) {
        while (p < text.size() && separator(text[p])) ++p;
        if (p >= text.size()) break;
        std::size_t end = p;
        while (end < text.size() && !separator(text[end])) ++end;
        std::string_view t = text.substr(p, end - p);
        p = end;
        // t holds at least one character here, because the loops above stopped on a non-separator,
        // so t[0] exists.
        const bool negative = t[0] == '-';
        if (t[0] == '+' || t[0] == '-') t.remove_prefix(1);
        // A lone sign is no number and ends the scan.
        if (t.empty()) break;
        std::int64_t v = 0;
        bool ok = true;
        for (char c : t) {
            // The size test runs before the next digit is taken in, so v is at most 2147483648
            // when multiplied and the product stays far inside 64 bits, however long the token.
            if (c < '0' || c > '9' || v > 2147483648LL) {
                ok = false;
                break;
            }
            v = v * 10 + (c - '0');
        }
        if (negative) v = -v;
        // The range is tested after the sign is applied because the two ends differ by one:
        // "-2147483648" is accepted, "2147483648" ends the scan.
        if (!ok || v > 2147483647LL || v < -2147483648LL) break;
        values[count++] = static_cast<std::int32_t>(v);
    }
    return count;
}

// An open formatted file, closed when it goes.
class InputFile {
public:
    // A failed open leaves the object without a unit, so callers test open() before the first
    // line().
    InputFile(TextIn file, TextIn dflt, StatusCode& status)
        : unit_(IOPEN(file, dflt, "OLD", "SEQUENTIAL", "FORMATTED", 0, 0, status)) {}
    ~InputFile() {
        // A destructor cannot hand a status back, and the data has been read by then, so the close
        // status is dropped.
        StatusCode ignored = 0;
        if (unit_ > 0) IOPEN_CLOSE(unit_, ignored);
    }
    // A copy would close the same unit a second time, so copying is ruled out.
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    bool open() const { return unit_ > 0; }
    std::int32_t unit() const { return unit_; }
    // The next line; 0, or the read's status (599 at the end).
    StatusCode line(FixedText<132>& text) {
        // The caller reuses one buffer for line after line; clearing it keeps the text of the
        // previous line from being taken for this one.
        text.clear();
        const int iostat = rio_read_line(unit_, text.span());
        // Comment and skipped lines count too, so the number matches what an editor shows for the
        // file.
        if (iostat == 0) ++number_;
        return iostat == 0 ? 0 : ERR_IOSTAT(iostat);
    }
    // The number of the line read last (from 1).
    std::int32_t number() const { return number_; }

private:
    std::int32_t unit_;
    std::int32_t number_ = 0;
};

// Read one block of 16384 accepted lines; value v of line "i v" goes to
// out[index(i)].
template <typename Index>
StatusCode read_block(InputFile& in, std::span<std::int32_t> out, Index index, TextIn file,
                      std::string& detail) {
    // The block ends with its 16384th accepted line, not at a marker, so a second call on the same
    // file goes on with the next block. A repeated index counts as accepted: the later value wins,
    // and some other channel then keeps what the caller had put in out.
    FixedText<132> line;
    std::int32_t accepted = 0;
    while (accepted < kFloodChannels) {
        // The end of the file before the block is full comes back here as a failure, so a
        // truncated file is not taken for a complete one.
        if (const StatusCode s = in.line(line); s != 0) {
            detail = text_trim(file);
            return s;
        }
        const std::string_view l = line.view();
        if (l[0] == '!') continue;
        std::array<std::int32_t, 2> pair{};
        // Lines without two leading integers are passed over and not counted.
        if (leading_integers(l, pair) < 2) continue;
        // Only the index is checked, since it addresses out; the value is stored as read, and the
        // table reader bounds it afterwards.
        if (pair[0] < 0 || pair[0] >= kFloodChannels) {
            // The file and the line as it stands in the file, with what is
            // wrong with it.
            detail = std::string(text_trim(file)) + ": " + std::string(kTableLineError) +
                     std::to_string(in.number()) + " (index " + std::to_string(pair[0]) +
                     " outside 0.." + std::to_string(kFloodChannels - 1) + ")";
            // With -1 the detail is the full message; with a read status it is only the file's
            // name.
            return -1;
        }
        out[uz(index(pair[0]))] = pair[1];
        ++accepted;
    }
    return 0;
}

// A file that did not open is named whole, as completed from dflt, so
// that the report says where it was looked for.
StatusCode open_failure(StatusCode status, TextIn file, TextIn dflt, std::string& detail) {
    std::string full;
    detail::iopen_full_name(file, dflt, full);
    detail = full.empty() ? std::string(text_trim(file)) : full;
    // A failed open that set no status must not come back as 0, which callers take as success.
    return status != 0 ? status : ERR_IOSTAT(kIoFileNotFound);
}

// ---- Writing ------------------------------------------------------------------------------

// A text file written to a temporary beside its target (devices directly).
class OutputFile {
public:
    // Nothing is thrown or returned when the open fails: the error stays in status_, line() then
    // does nothing and close() returns it. Writers can therefore write everything and look only at
    // the result of close().
    OutputFile(TextIn file, TextIn dflt, std::string& full_name) {
        detail::iopen_full_name(file, dflt, full_name);
        target_.set(full_name);
        // The length is tested on the complete name, because target_ holds 256 characters and a
        // shortened name could denote a different file.
        if (full_name.size() > 256) {
            status_ = ERR_IOSTAT(43);
            return;
        }
        // A plain file keeps its old content until close() swaps in the new one; anything else
        // cannot be replaced and is written directly.
        replacing_ = os_spec_is_plain_file(target_.view());
        if (replacing_) {
            if (const int err = os_temp_spec_beside(target_.view(), temporary_.span()); err != 0) {
                status_ = err;
                return;
            }
        } else {
            temporary_ = target_;
        }
        // The temporary is opened as "NEW" so that a file already there is not written over.
        unit_ = IOPEN(temporary_.view(), " ", replacing_ ? "NEW" : "UNKNOWN", "SEQUENTIAL",
                      "FORMATTED", 0, 0, status_);
        if (unit_ < 0 && status_ == 0) status_ = ERR_IOSTAT(kIoOpenFailure);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() {
        if (unit_ > 0) close();
    }

    void line(std::string_view text) {
        // The first error is kept and all later lines are dropped.
        if (status_ != 0 || unit_ < 0) return;
        if (const int iostat = rio_write_line(unit_, text); iostat != 0) status_ = ERR_IOSTAT(iostat);
    }
    void pair(std::int32_t a, std::int32_t b) {
        char buf[32];
        // Two 32-bit numbers take at most 11 characters each, 23 with the blank, so the buffer is
        // large enough.
        const int n = std::snprintf(buf, sizeof buf, "%d %d", static_cast<int>(a),
                                    static_cast<int>(b));
        line(std::string_view(buf, uz(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1))));
    }
    // Close, and put the temporary in place on success.
    StatusCode close() {
        // A second call, such as the destructor's after an explicit close, finds unit_ at -1 and
        // only returns the status.
        if (unit_ > 0) {
            StatusCode closed = 0;
            IOPEN_CLOSE(unit_, closed);
            unit_ = -1;
            // An earlier write error outranks the status of the close.
            if (status_ == 0) status_ = closed;
            // The replacement comes after the close, so an error reported only on closing still
            // prevents it. On any failure, the replacement's own included, the temporary is
            // deleted.
            if (replacing_) {
                if (status_ == 0) status_ = os_replace_file(temporary_.view(), target_.view());
                if (status_ != 0) os_delete_file(temporary_.view());
            }
        }
        return status_;
    }

private:
    FixedText<256> target_;
    FixedText<256> temporary_;
    bool replacing_ = false;
    std::int32_t unit_ = -1;
    StatusCode status_ = 0;
};

}  // namespace

// Looks only at the first 132 bytes, read raw because a CCD table is a frame and not lines of
// text. A file that cannot be opened or read, or is empty, gives unknown and no error.
FloodTableKind flood_table_kind(TextIn file, TextIn dflt) {
    StatusCode status = 0;
    const FileHandle handle = BLK_OPEN(file, dflt, "OLD", 0, status);
    if (handle < 0) return FloodTableKind::unknown;
    const std::int64_t size = OS_SEEK_FILE(handle, 0, kOsSeekEnd);
    std::array<char, 132> first{};
    // A failed seek or an empty file gives 0 here, and a short file is read only to its length.
    const auto n = static_cast<std::int32_t>(std::clamp<std::int64_t>(size, 0, 132));
    if (n > 0) BLK_READ(handle, std::span<char>(first).first(static_cast<std::size_t>(n)), 1, n, status);
    StatusCode ignored = 0;
    BLK_CLOSE(handle, ignored);
    if (n <= 0 || status != 0) return FloodTableKind::unknown;
    const std::string_view text(first.data(), static_cast<std::size_t>(n));
    if (text.starts_with("FORM")) return FloodTableKind::ccd;
    // The multiwire detector's: a text whose first line starts with "!"
    // and three numbers.
    std::array<std::int32_t, 4> v{};
    // If no line end lies within the bytes read, the whole piece is taken as the first line.
    const std::string_view line = text.substr(0, text.find_first_of("\r\n"));
    if (line.starts_with("!") && leading_integers(line.substr(1), v) >= 3) return FloodTableKind::multiwire;
    return FloodTableKind::unknown;
}

// kind is the kind the file turned out to be, not the one wanted.
std::string flood_other_kind(TextIn file, TextIn dflt, FloodTableKind kind) {
    std::string full;
    detail::iopen_full_name(file, dflt, full);
    if (full.empty()) full = text_trim(file);
    return full + " is a flood table of another detector kind (" +
           (kind == FloodTableKind::ccd ? "CCD" : "multiwire") + ")";
}

namespace {

// A file's name as every report gives it: whole, as opened.
std::string whole_name(TextIn file, TextIn dflt) {
    std::string whole;
    detail::iopen_full_name(file, dflt, whole);
    return whole.empty() ? std::string(text_trim(file)) : whole;
}

// An open flood file longer than any such file can be is refused before it
// is read, with its whole name in the detail.
StatusCode refuse_longer(InputFile& in, TextIn shown, std::string_view what, std::string& detail) {
    const StatusCode status = file_unit_refuse_longer(in.unit(), shown, kFloodFileBytes, what);
    if (status != 0) detail = text_trim(shown);
    return status;
}

}  // namespace

// The table may be used only when 0 is returned: a failure inside the blocks leaves its pixels
// partly overwritten while offsets, magnification and size are still the old ones.
StatusCode flood_read_table_file(TextIn file, TextIn dflt, std::int32_t configured,
                                 FloodTableFile& table, std::string& detail) {
    StatusCode status = 0;
    InputFile in(file, dflt, status);
    if (!in.open()) return open_failure(status, file, dflt, detail);
    // The file is named whole in every report.
    const std::string whole = whole_name(file, dflt);
    const TextIn shown = whole;
    if ((status = refuse_longer(in, shown, "a flood table", detail)) != 0) return status;

    FixedText<132> line;
    status = in.line(line);
    std::array<std::int32_t, 4> v{};
    // The first character is dropped because a "!" there is no separator and would end the scan at
    // once.
    const std::size_t n = status == 0 ? leading_integers(line.view().substr(1), v) : 0;
    // The CCD's flood table is a frame.
    if (n < 3 && flood_table_kind(file, dflt) == FloodTableKind::ccd) {
        detail = flood_other_kind(file, dflt, FloodTableKind::ccd);
        return -1;
    }
    if (status != 0) {
        detail = text_trim(shown);
        return status;
    }
    // The fourth number is optional: three numbers mean 512, as does a fourth below 1024.
    const std::int32_t size = n == 4 && v[3] >= 1024 ? 1024 : 512;
    // A first line without its three numbers is no table, whatever size it
    // would give; a table of another size is said with both sizes.
    const std::string bad_first_line = "Error in X,Y,MAG on first line of " + std::string(text_trim(shown));
    if (n < 3) {
        detail = bad_first_line;
        return -1;
    }
    if (size != configured) {
        detail = flood_size_mismatch(configured, size, shown);
        return -1;
    }
    if (v[0] < 0 || v[0] >= kFloodChannels || v[1] < 0 || v[1] >= kFloodChannels || v[2] < 1 || v[2] > 32) {
        detail = bad_first_line;
        return -1;
    }

    table.pixels.assign(kFloodPairEntries, 0);
    const std::span<std::int32_t> x = std::span(table.pixels).first(uz(kFloodChannels));
    const std::span<std::int32_t> y = std::span(table.pixels).last(uz(kFloodChannels));
    // Both halves start from the linear table, so a channel that no line sets, because another was
    // repeated, gets its linear pixel and not 0.
    for (std::int32_t i = 0; i < kFloodChannels; ++i) {
        x[uz(i)] = flood_linear_pixel(i, size);
        y[uz(i)] = x[uz(i)];
    }
    const auto same = [](std::int32_t i) { return i; };
    if ((status = read_block(in, x, same, shown, detail)) != 0) return status;
    if ((status = read_block(in, y, same, shown, detail)) != 0) return status;
    // For size 512 a pixel of 600 becomes 511 and -3 becomes 0.
    for (std::int32_t& p : table.pixels) p = std::clamp(p, 0, size - 1);
    table.x_offset = v[0];
    table.y_offset = v[1];
    table.magnification = v[2];
    table.size = size;
    return 0;
}

StatusCode flood_write_table_file(TextIn file, TextIn dflt, const FloodTableFile& table,
                                  std::string& full_name) {
    // Refused before the output is opened, so an existing file is not touched; the second loop
    // below reads up to the last of these entries.
    if (table.pixels.size() < kFloodPairEntries) return -1;
    OutputFile out(file, dflt, full_name);
    char first[96];
    // Offsets of 8192, magnification 1 and size 512 give "!  8192  8192     1   512". Offsets
    // within the channel range have at most five digits, so a blank always parts the numbers.
    std::snprintf(first, sizeof first, "!%6d%6d%6d%6d", static_cast<int>(table.x_offset),
                  static_cast<int>(table.y_offset), static_cast<int>(table.magnification),
                  static_cast<int>(table.size));
    out.line(std::string(first) + std::string(kFirstLineText));
    // These lines begin with "!", which is why read_block passes over them.
    for (std::string_view l : {"!@!V0,0,1,.5", "!@!XX-Nominal", "!@!YX-Cor", "!@!M "}) out.line(l);
    for (std::int32_t i = 0; i < kFloodChannels; ++i) out.pair(i, table.pixels[uz(i)]);
    for (std::string_view l :
         {"!@!P ", "!@!N ", "!@!V0,.5,1,1", "!@!XY-Nominal", "!@!YY-Cor", "!@!M "})
        out.line(l);
    for (std::int32_t i = 0; i < kFloodChannels; ++i)
        out.pair(i, table.pixels[uz(kFloodChannels + i)]);
    return out.close();
}

StatusCode flood_read_projection_file(TextIn file, TextIn dflt,
                                      std::span<std::int32_t, kFloodPairEntries> counts,
                                      std::string& detail) {
    StatusCode status = 0;
    InputFile in(file, dflt, status);
    if (!in.open()) return open_failure(status, file, dflt, detail);
    // The file is named whole in every report.
    const std::string whole = whole_name(file, dflt);
    const TextIn shown = whole;
    if ((status = refuse_longer(in, shown, "a projection file", detail)) != 0) return status;
    std::fill(counts.begin(), counts.end(), 0);
    const auto same = [](std::int32_t i) { return i; };
    // Channel 0 of the Y block goes to the last entry of its half and channel 16383 to the first.
    const auto reversed = [](std::int32_t i) { return kFloodChannels - 1 - i; };
    if ((status = read_block(in, counts.first(uz(kFloodChannels)), same, shown, detail)) != 0)
        return status;
    return read_block(in, counts.last(uz(kFloodChannels)), reversed, file, detail);
}

StatusCode flood_write_projection_file(TextIn file, TextIn dflt,
                                       std::span<const std::int32_t, kFloodPairEntries> counts,
                                       std::string& full_name) {
    OutputFile out(file, dflt, full_name);
    for (std::string_view l : {"!@!V0,0,1,.5", "!@!XX-Projection", "!@!YCounts", "!@!M "})
        out.line(l);
    for (std::int32_t i = 0; i < kFloodChannels; ++i) out.pair(i, counts[uz(i)]);
    for (std::string_view l :
         {"!@!P ", "!@!N ", "!@!V0,.5,1,1", "!@!XY-Projection", "!@!YCounts", "!@!M "})
        out.line(l);
    // Y is written from its end backwards, i = 0 taking entry 32767 and i = 16383 entry 16384; the
    // reader's reversed index undoes this, so both must change together.
    for (std::int32_t i = 0; i < kFloodChannels; ++i)
        out.pair(i, counts[uz(2 * kFloodChannels - 1 - i)]);
    return out.close();
}

}  // namespace drav
