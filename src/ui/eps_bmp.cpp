// The EPS and BMP writers, the print command to a port and the packing
// routines.
#include "ui/eps_bmp.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "support/blkio.h"
#include "support/err.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/picture_io.h"

namespace drav {

namespace {

// Bits per grey sample. PST_SET_DEPTH sets it and PST_BEGIN_GREY reads it once, while it writes
// the header, so a change affects only grey pictures begun later. Colour pictures take their depth
// as an argument instead.
std::int32_t g_eps_depth = 1;

// ---- EPS ------------------------------------------------------------------------------

constexpr std::string_view kCrLf = "\r\n";

// A header line: formatted, written up to its last non-blank character.
void line(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void line(std::string& out, const char* format, ...) {
    char buf[256];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the text needed, which may exceed the buffer, or a negative
    // number on failure. The clamp below keeps the view inside buf: a longer line is cut at 255
    // characters and a failed one becomes empty. Callers double each percent sign that is to reach
    // the file.
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    const std::string_view text(buf, static_cast<std::size_t>(std::clamp(n, 0, 255)));
    out.append(text_trim(text));
    out.append(kCrLf);
}

// Numbers right-justified in their widths, one after the other.  A number
// that fills or overflows its width is kept apart from the one before by a
// blank, so that two numbers never run together.
struct Field {
    std::int64_t value;
    int width;
};
// A minus sign counts as a digit here. {300, 4} and {200, 5} give " 300  200"; with 12345 as the
// second value the width is full, so a blank is put in and the result is " 300 12345".
std::string fields(std::initializer_list<Field> list) {
    std::string out;
    for (const Field& f : list) {
        const std::string digits = std::to_string(f.value);
        if (static_cast<int>(digits.size()) >= f.width && !out.empty() && out.back() != ' ')
            out.push_back(' ');
        if (static_cast<int>(digits.size()) < f.width)
            out.append(static_cast<std::size_t>(f.width) - digits.size(), ' ');
        out += digits;
    }
    return out;
}

// Size (sw, sh) and lower left corner (tx, ty) of the picture on the page, in PostScript points.
struct EpsGeometry {
    std::int32_t sw = 0, sh = 0, tx = 0, ty = 0;
};

// Enlarges by a whole factor s taken from the width, then centres the result in 576 by 756 points.
// For w 1000 and h 500, s is 2, sw is 2 * 1000 * 72 / 300 = 480, sh is 240, tx is 48 and ty is
// 258.
EpsGeometry eps_geometry(std::int32_t w, std::int32_t h) {
    // A width of 0 or less takes factor 1 and so avoids the division; a width above 2100 also
    // stays at 1, since the quotient would be 0. The 64-bit type carries the products below before
    // they are narrowed.
    const std::int64_t s = w > 0 ? std::max<std::int64_t>(1, 2100 / w) : 1;
    EpsGeometry g;
    g.sw = static_cast<std::int32_t>(s * w * 72 / 300);
    g.sh = static_cast<std::int32_t>(s * h * 72 / 300);
    g.tx = (576 - g.sw) / 2;
    g.ty = (756 - g.sh) / 2;
    return g;
}

// Lines 1 to 5: identification, title (at most title_max characters), date,
// bounding box.
void eps_prologue(std::string& out, TextIn name, std::size_t title_max, const EpsGeometry& g) {
    line(out, "%%!PS-Adobe-2.0 EPSF-1.2");
    line(out, "%%%%Creator:  PST_LIB Halvex QOR");
    // The cut comes before the trim, so blanks that end up last after cutting go too. The view has
    // no terminator, hence the explicit length in the format below.
    const std::string_view title = text_trim(name.substr(0, std::min(name.size(), title_max)));
    line(out, "%%%%Title:  %.*s", static_cast<int>(title.size()), title.data());
    FixedText<10> date;
    FixedText<12> time;
    TIME_DATE_STRING(0, 0, 0, date.span());
    TIME_CLOCK_STRING(-1, 0, 0, time.span());
    line(out, "%%%%CreationDate:  %.10s%.12s", date.data(), time.data());
    // Lower left corner, then upper right corner. The numbers come from the same geometry as
    // eps_placement, so the box and the painted area agree.
    line(out, "%%%%BoundingBox: %d %d %d %d", g.tx, g.ty, g.tx + g.sw, g.ty + g.sh);
}

// The image operator paints into the unit square, which these two lines stretch over the bounding
// box. The translation must come first: after the scale its offsets would be multiplied by sw and
// sh.
void eps_placement(std::string& out, const EpsGeometry& g) {
    line(out, "%s translate", fields({{g.tx, 3}, {g.ty, 4}}).c_str());
    line(out, "%s scale", fields({{g.sw, 4}, {g.sh, 5}}).c_str());
}

// What PST_END needs to complete a picture that ended early: the image
// operator reads its data until it has every row, so missing rows would
// swallow the trailer.
struct EpsOutput {
    // Counted in bytes before hex coding, as is written, so line breaks and the two digits per
    // byte do not enter the sum.
    std::int64_t expected = 0;  // data bytes of the whole picture
    std::int64_t written = 0;
    // Kept as it goes into the file, after any inversion.
    std::uint8_t blank = 0;     // the byte of a blank (white) sample group
};
// Pictures begun and not yet ended. eps_open_and_write adds an entry, eps_hex counts into it and
// eps_complete removes it.
std::map<FileHandle, EpsOutput> g_eps_outputs;

FileHandle eps_open_and_write(TextIn name, const std::string& header, const EpsOutput& output,
                              StatusCode& status) {
    const FileHandle handle = picture::open_output(name, true, status);
    if (handle >= 0) {
        // Recorded before the header is written. If that write fails, the handle is still returned
        // with a status that is not 0, and the caller still has to end the picture to close it.
        g_eps_outputs[handle] = output;
        status = picture::write(handle, header);
    }
    return handle;
}

void eps_hex(FileHandle handle, std::span<const std::uint8_t> bytes, std::int32_t count,
             bool invert, StatusCode& status) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::span<const std::uint8_t> data = picture::first(bytes, count);
    std::string out;
    // Two digits per byte and two characters per line break, for lines of 40 bytes: 100 bytes give
    // lines of 40, 40 and 20 and take 200 + 6 characters.
    out.reserve(data.size() * 2 + (data.size() / 40 + 1) * 2);
    std::size_t i = 0;
    // The test stands at the end, so empty data still writes one line break.
    do {
        const std::size_t end = std::min(data.size(), i + 40);
        for (; i < end; ++i) {
            const std::uint8_t v = invert ? static_cast<std::uint8_t>(255 - data[i]) : data[i];
            out.push_back(kHex[v >> 4]);
            out.push_back(kHex[v & 15]);
        }
        out.append(kCrLf);
    } while (i < data.size());
    status = picture::write(handle, out);
    // Bytes count only after a successful write. A handle without an entry is written to but not
    // counted, which is the case for the blank rows of eps_complete.
    if (auto it = g_eps_outputs.find(handle); it != g_eps_outputs.end() && status == 0)
        it->second.written += static_cast<std::int64_t>(data.size());
}

// Complete a picture that ended early with blank rows; 0 or the status of
// the write that failed.
StatusCode eps_complete(FileHandle handle) {
    const auto it = g_eps_outputs.find(handle);
    if (it == g_eps_outputs.end()) return 0;
    // Copied because the erase makes the iterator invalid. With the entry gone, a second call for
    // the same handle adds nothing.
    const EpsOutput out = it->second;
    g_eps_outputs.erase(it);
    std::int64_t missing = out.expected - out.written;
    // The length is a multiple of 40, so each full block ends on a full hex line. 25000 missing
    // bytes go out as 10240, 10240 and 4520.
    const std::vector<std::uint8_t> blank(40 * 256, out.blank);
    StatusCode status = 0;
    // A picture with all its data, or more than expected, has nothing missing and skips the loop.
    while (missing > 0 && status == 0) {
        const auto n = static_cast<std::int32_t>(
            std::min<std::int64_t>(missing, static_cast<std::int64_t>(blank.size())));
        eps_hex(handle, blank, n, false, status);
        missing -= n;
    }
    return status;
}

// ---- BMP ----------------------------------------------------------------------------------

struct BmpOutput {
    // Bytes of one row in the file, padding included, so that written / row_bytes gives the number
    // of complete rows.
    std::int64_t row_bytes = 0;
    std::int32_t height = 0;
    std::int64_t pixels = 0;   // offset of the pixels
    std::int64_t written = 0;  // pixel bytes written, padding included
};
std::map<FileHandle, BmpOutput> g_bmp_outputs;

// Holds a size to what a 32-bit header field can take: a larger value becomes the maximum instead
// of wrapping to a small one.
std::uint32_t size32(std::int64_t v) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, 0xFFFFFFFFLL));
}

// ---- Ports ---------------------------------------------------------------------------------

bool starts_nocase(std::string_view text, std::string_view word) {
    // The length test comes first, so a name shorter than the word never matches.
    return text.size() >= word.size() &&
           STR_COMPARE_NOCASE(text, word, static_cast<int>(word.size())) == 0;
}
bool parallel_port(std::string_view text) { return starts_nocase(text, "lpt"); }
bool serial_port(std::string_view text) { return starts_nocase(text, "com"); }

// Kind 'l' gives one fixed sequence with the mode in it; any other kind gives five framed
// payloads.
std::vector<std::uint8_t> port_command(char kind, std::int32_t mode) {
    const auto m = static_cast<std::uint8_t>(mode);
    if (kind == 'l') return {27, 65, 27, 82, 27, 78, m, 27, 77, 27, 80};
    std::vector<std::uint8_t> out;
    const std::vector<std::vector<std::uint8_t>> payloads = {
        {1, 139, 35}, {1, 133, 32}, {1, 129, m}, {1, 131, 24}, {1, 128}};
    for (const auto& p : payloads) {
        // Each frame is 2, the length and its complement (high byte first), the payload and 3. A
        // payload of 3 bytes has length 0 3 and complement 255 252, so {1, 139, 35} goes out as 2
        // 0 3 255 252 1 139 35 3.
        const auto n = static_cast<std::uint16_t>(p.size());
        const auto c = static_cast<std::uint16_t>(~n);
        out.push_back(2);
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.push_back(static_cast<std::uint8_t>(n & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.insert(out.end(), p.begin(), p.end());
        out.push_back(3);
    }
    return out;
}

StatusCode send_port_command(TextIn name, std::int32_t mode) {
    const char kind = picture::any_form(name, parallel_port) ? 'l'
                      : picture::any_form(name, serial_port)   ? 'c'
                                                               : 0;
    // The name is neither kind of port: nothing is opened and the status is 1.
    if (kind == 0) return 1;
    // A port is opened as it is: it is never made.
    StatusCode status = 0;
    const FileHandle handle = BIN_OPEN(name, " ", "UPDATE", 0, status);
    if (handle < 0) return status;
    const StatusCode written = picture::write(handle, port_command(kind, mode));
    StatusCode closed = 0;
    BIN_CLOSE(handle, closed);
    // The port is closed even after a failed write, and the write's status takes precedence over
    // that of the close.
    return written != 0 ? written : closed;
}

// ---- Packing ---------------------------------------------------------------------------------

std::size_t pixels(std::span<const std::uint8_t> in, std::int32_t n) {
    // A count of 0 or less must be caught before the cast, which would turn a negative number into
    // a huge one.
    return n <= 0 ? 0 : std::min(in.size(), static_cast<std::size_t>(n));
}

std::int32_t scaled(std::int32_t d, std::int32_t shift) {
    // A right shift rounds down: with shift 2 a difference of 5 becomes 1 and 3 becomes 0.
    // Shifting a 32-bit number by more than 31 is undefined, hence the limit.
    if (shift > 0) return d >> std::min(shift, 31);
    if (shift < 0) return d * (1 << std::min(-shift, 22));  // |d| <= 255: no overflow
    return d;
}

}  // namespace

// ---- EPS ------------------------------------------------------------------------------------

std::int32_t PST_SET_DEPTH(std::int32_t bits) {
    // Only depths that divide a byte evenly are taken. Any other value gives -1 and leaves the
    // depth as it was.
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return -1;
    g_eps_depth = bits;
    return 0;
}

FileHandle PST_BEGIN_GREY(TextIn name, std::int32_t w, std::int32_t h, StatusCode& status) {
    const EpsGeometry g = eps_geometry(w, h);
    std::string header;
    eps_prologue(header, name, 52, g);
    eps_placement(header, g);
    // The string holds one row of data: w 600 at depth 1 gives 75 bytes. The image operator runs
    // the read procedure again and again until it has h rows.
    line(header, "/picstr %4d string def", g_eps_depth * w / 8);
    // Width, height and depth, then the matrix [w 0 0 -h 0 h]. Its negative height puts the first
    // row written at the top of the picture.
    line(header, "%s [%s   ]", fields({{w, 4}, {h, 5}, {g_eps_depth, 2}}).c_str(),
         fields({{w, 5}, {0, 2}, {0, 2}, {-h, 6}, {0, 2}, {h, 5}}).c_str());
    line(header, "{currentfile picstr readhexstring pop}");
    line(header, "image");
    // A blank grey sample is white, 255 as written (0 before inversion).
    const EpsOutput output{static_cast<std::int64_t>(std::max(g_eps_depth * w / 8, 0)) *
                               std::max(h, 0),
                           0, 255};
    return eps_open_and_write(name, header, output, status);
}

FileHandle PST_BEGIN_COLOR(TextIn name, std::int32_t w, std::int32_t h,
                           std::span<const std::int32_t> red, std::span<const std::int32_t> green,
                           std::span<const std::int32_t> blue, std::int32_t bits,
                           std::int32_t highest, StatusCode& status) {
    const EpsGeometry g = eps_geometry(w, h);
    const std::int32_t top = std::clamp(highest, 0, 255);
    std::string header;
    eps_prologue(header, name, 104, g);
    line(header, "[/Indexed /DeviceRGB %3d", top);
    // The colours as one hex string: groups of 16 follow each other without
    // a blank between them.
    header.push_back('<');
    // The table is appended directly because line() would cut it at 255 characters: 256 colours
    // take 1536 digits.
    for (std::int32_t i = 0; i <= top; ++i) {
        for (std::span<const std::int32_t> component : {red, green, blue}) {
            FixedText<2> hex;
            StatusCode ignored = 0;
            // The clamp guarantees a value of two hex digits, so the status needs no look.
            STR_FROM_INT_RADIX(std::clamp(picture::entry(component, i), 0, 255), 16, 2,
                               hex.span(), ignored);
            header.append(hex.view());
        }
        if (i == top) {
            header.push_back('>');
        } else if ((i + 1) % 16 != 0) {
            header.push_back(' ');
        }
    }
    header.append(kCrLf);
    line(header, "] setcolorspace");
    eps_placement(header, g);
    line(header, "/picstr %4d string def", bits * w / 8);
    line(header, "<<");
    line(header, "/ImageType 1");
    line(header, "/Width %4d /Height %4d", w, h);
    line(header, "/ImageMatrix [%s]",
         fields({{w, 5}, {0, 2}, {0, 2}, {-h, 6}, {0, 2}, {h, 5}}).c_str());
    line(header, "/DataSource {currentfile picstr readhexstring pop}");
    line(header, "/BitsPerComponent %1d", bits);
    line(header, "/Decode [0 %3d]", top);
    line(header, ">>");
    line(header, "image");
    // A blank sample is the brightest colour of the table.
    std::int32_t brightest = 0;
    auto sum = [&](std::int32_t i) {
        return picture::entry(red, i) + picture::entry(green, i) + picture::entry(blue, i);
    };
    // Brightness is the plain sum of the three components. Among equal sums the lowest index
    // stays, as only a greater one replaces it.
    for (std::int32_t i = 1; i <= top; ++i)
        if (sum(i) > sum(brightest)) brightest = i;
    std::uint8_t blank = static_cast<std::uint8_t>(brightest);
    // Below 8 bits a byte holds several samples, so the index is repeated across it: 5 * 17 = 0x55
    // at 4 bits, 2 * 85 = 0xAA at 2 bits, and 0 or 255 at 1 bit.
    if (bits == 4) blank = static_cast<std::uint8_t>((brightest & 15) * 17);
    if (bits == 2) blank = static_cast<std::uint8_t>((brightest & 3) * 85);
    if (bits == 1) blank = static_cast<std::uint8_t>((brightest & 1) * 255);
    const EpsOutput output{
        static_cast<std::int64_t>(std::max(bits * w / 8, 0)) * std::max(h, 0), 0, blank};
    return eps_open_and_write(name, header, output, status);
}

void PST_WRITE_GREY(FileHandle handle, std::span<const std::uint8_t> bytes, std::int32_t count,
                    StatusCode& status) {
    // Grey samples are inverted on the way out: 0 is written as FF.
    eps_hex(handle, bytes, count, true, status);
}

void PST_WRITE_COLOR(FileHandle handle, std::span<const std::uint8_t> bytes, std::int32_t count,
                     StatusCode& status) {
    // These bytes hold indices into the colour table, so they go out unchanged; inverting them
    // would pick other colours.
    eps_hex(handle, bytes, count, false, status);
}

void PST_END(FileHandle handle, StatusCode& status) {
    std::string tail;
    line(tail, "showpage");
    // The missing rows must come before the trailer, or the image operator would read it as data.
    // If they cannot be written the trailer is left out, but the file is still closed, and the
    // write's status replaces that of the close.
    StatusCode written = eps_complete(handle);
    if (written == 0) written = picture::write(handle, tail);
    picture::close(handle, status, written == 0);
    if (written != 0) status = written;
}

// ---- BMP -------------------------------------------------------------------------------------

FileHandle BMP_BEGIN(TextIn name, std::int32_t width, std::int32_t height,
                     std::span<const std::int32_t> red, std::span<const std::int32_t> green,
                     std::span<const std::int32_t> blue, std::int32_t bits,
                     std::int32_t highest, StatusCode& status) {
    const FileHandle handle = picture::open_output(name, false, status);
    if (handle < 0) {
        return handle;
    }
    const std::int64_t colours = std::clamp(highest, 0, 255) + 1;
    // Bits are rounded up to whole bytes, then to a multiple of 4 as BMP requires. A width of 10
    // gives 12 bytes at 8 bits, and 4 bytes at 1 bit (2 before padding).
    const std::int64_t row_bytes = ((std::max(width, 0) * static_cast<std::int64_t>(bits) + 7) / 8 + 3) / 4 * 4;
    // The pixels follow the 14-byte file header, the 40-byte info header and 4 bytes per colour:
    // 1078 for 256 colours.
    const std::int64_t pixels_at = 54 + 4 * colours;
    const std::int64_t image = std::max(height, 0) * row_bytes;

    std::vector<std::uint8_t> head;
    head.push_back('B');
    head.push_back('M');
    picture::put_u32(head, size32(pixels_at + image));
    picture::put_u32(head, 0);
    picture::put_u32(head, size32(pixels_at));
    picture::put_u32(head, 40);
    picture::put_u32(head, static_cast<std::uint32_t>(width));
    // A positive height in a BMP means that the bottom row comes first. BMP_WRITE_ROW keeps the
    // order of its calls, so the caller has to supply rows from the bottom up.
    picture::put_u32(head, static_cast<std::uint32_t>(height));
    picture::put_u16(head, 1);
    picture::put_u16(head, static_cast<std::uint32_t>(bits));
    picture::put_u32(head, 0);
    picture::put_u32(head, size32(image));
    for (int i = 0; i < 4; ++i) picture::put_u32(head, 0);
    for (std::int32_t i = 0; i < colours; ++i) {
        // BMP stores a colour as blue, green, red and a zero byte, not in the order of the
        // parameters.
        head.push_back(static_cast<std::uint8_t>(std::clamp(picture::entry(blue, i), 0, 255)));
        head.push_back(static_cast<std::uint8_t>(std::clamp(picture::entry(green, i), 0, 255)));
        head.push_back(static_cast<std::uint8_t>(std::clamp(picture::entry(red, i), 0, 255)));
        head.push_back(0);
    }
    g_bmp_outputs[handle] = {row_bytes, height, pixels_at, 0};
    status = picture::write(handle, head);
    return handle;
}

void BMP_WRITE_ROW(FileHandle handle, std::span<const std::uint8_t> bytes, std::int32_t count,
                   StatusCode& status) {
    static constexpr std::uint8_t kZeros[4] = {};
    const std::span<const std::uint8_t> row = picture::first(bytes, count);
    status = picture::write(handle, row);
    // Only bytes from successful writes are counted, so BMP_END does not take a failed row for a
    // complete one.
    std::size_t put = status == 0 ? row.size() : 0;
    if (status == 0 && row.size() % 4 != 0) {
        // A row of 10 bytes gets 2 zero bytes; a row that is already a multiple of 4 skips this
        // block.
        const std::size_t pad = 4 - row.size() % 4;
        status = picture::write(handle, std::span(kZeros).first(pad));
        if (status == 0) put += pad;
    }
    if (auto it = g_bmp_outputs.find(handle); it != g_bmp_outputs.end())
        it->second.written += static_cast<std::int64_t>(put);
}

void BMP_END(FileHandle handle, StatusCode& status) {
    StatusCode fixed = 0;
    if (auto it = g_bmp_outputs.find(handle); it != g_bmp_outputs.end()) {
        const BmpOutput out = it->second;
        g_bmp_outputs.erase(it);
        // Complete rows in the file, at most the announced height: 64 bytes written with 12 per
        // row make 5 rows. Rows without bytes keep the announced height, which avoids dividing by
        // zero.
        const std::int32_t rows =
            out.row_bytes > 0 ? static_cast<std::int32_t>(
                                    std::min<std::int64_t>(out.written / out.row_bytes, out.height))
                              : out.height;
        // An early end is not filled with blank rows as in EPS; the header is corrected to the
        // rows present.
        if (rows < out.height) {
            const std::int64_t image = static_cast<std::int64_t>(rows) * out.row_bytes;
            std::vector<std::uint8_t> size, height, image_size;
            picture::put_u32(size, size32(out.pixels + image));
            picture::put_u32(height, static_cast<std::uint32_t>(rows));
            picture::put_u32(image_size, size32(image));
            // Offsets of the file size, the height and the image size in the header built by
            // BMP_BEGIN. The first failure stops the corrections and becomes the final status, but
            // the file is still closed.
            fixed = picture::write_at(handle, 2, size);
            if (fixed == 0) fixed = picture::write_at(handle, 22, height);
            if (fixed == 0) fixed = picture::write_at(handle, 34, image_size);
        }
    }
    picture::close(handle, status, fixed == 0);
    if (fixed != 0) status = fixed;
}

// ---- The print command to a port --------------------------------------------------------------

bool print_names_port(TextIn name) {
    // Uses the same two tests as send_port_command, so a name accepted here is not turned down
    // there with status 1.
    return picture::any_form(name, parallel_port) || picture::any_form(name, serial_port);
}

StatusCode PRINT_OPEN_OUTPUT(TextIn name, std::int32_t& mode) {
    // A mode outside 0 to 9 becomes 1, and the caller sees the change through the reference.
    if (mode < 0 || mode > 9) mode = 1;
    const StatusCode status = send_port_command(name, mode);
    // The wait follows a failed command as well as a successful one.
    TIME_SLEEP(5.0F);
    return status;
}

// ---- Packing -------------------------------------------------------------------------------------

void PACK_1BIT(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, std::int32_t shift,
               std::int32_t level, std::int32_t n) {
    const std::size_t count = pixels(in, n);
    // Only full groups of 8 are packed: 20 samples give 2 bytes and the last 4 samples are
    // dropped.
    for (std::size_t group = 0; (group + 1) * 8 <= count; ++group) {
        std::uint8_t byte = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            const std::int32_t d = static_cast<std::int32_t>(in[group * 8 + k]) - level;
            // The first sample of a group ends in the highest bit. With shift 0 and level 128 a
            // sample of 200 sets its bit, while 128 does not, since the difference must be above
            // 0.
            byte = static_cast<std::uint8_t>((byte << 1) | (scaled(d, shift) > 0 ? 1 : 0));
        }
        // Groups beyond the end of out are dropped.
        if (group < out.size()) out[group] = byte;
    }
}

void PACK_2BIT(std::span<const std::uint8_t> in, std::span<std::uint8_t> first_row,
               std::span<std::uint8_t> second_row, std::int32_t threshold, std::int32_t n) {
    static constexpr std::uint8_t kFirst[5] = {0, 1, 2, 2, 3};
    static constexpr std::uint8_t kSecond[5] = {0, 0, 1, 3, 3};
    // At least 1, because it divides below.
    const std::int32_t t = std::max(threshold, 1);
    const std::size_t count = pixels(in, n);
    for (std::size_t group = 0; (group + 1) * 4 <= count; ++group) {
        std::uint8_t a = 0;
        std::uint8_t b = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Levels run from 0 to 4, with 4 for a sample at or above the threshold. At threshold
            // 200 a sample of 100 is level 2, which adds the bits of 2 to the first row and of 1
            // to the second.
            const std::int32_t level = std::min(4, 4 * in[group * 4 + k] / t);
            a = static_cast<std::uint8_t>((a << 2) | kFirst[level]);
            b = static_cast<std::uint8_t>((b << 2) | kSecond[level]);
        }
        if (group < first_row.size()) first_row[group] = a;
        if (group < second_row.size()) second_row[group] = b;
    }
}

void PACK_4BIT(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
               std::int32_t threshold, std::int32_t n) {
    const std::int32_t t = std::max(threshold, 1);
    const std::size_t count = pixels(in, n);
    for (std::size_t group = 0; (group + 1) * 2 <= count; ++group) {
        // The first sample takes the high half of the byte. At threshold 240 the samples 120 and
        // 250 become 7 and 15, packed as 0x7F. An odd last sample is dropped.
        const std::int32_t hi = std::min(15, 15 * in[group * 2] / t);
        const std::int32_t lo = std::min(15, 15 * in[group * 2 + 1] / t);
        if (group < out.size()) out[group] = static_cast<std::uint8_t>((hi << 4) | lo);
    }
}

// Forgets the open pictures without closing their files. Ending one afterwards adds no blank rows
// to an EPS and corrects no BMP header.
void eps_bmp_reset() {
    g_eps_depth = 1;
    g_eps_outputs.clear();
    g_bmp_outputs.clear();
}

}  // namespace drav
