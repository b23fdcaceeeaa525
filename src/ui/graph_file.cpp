// The graph-file plotter: the "!@!" directive language, read from a file or
// from lines in memory, drawn through PLT_XY_PLOT and the drawing layer.
#include "ui/graph_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "support/err.h"
#include "support/rdf.h"
#include "support/rounding.h"
#include "support/str.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/plot.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

// Null means plots go to PLT_XY_PLOT. The setting outlasts a plotting call, until it is set again
// or reset.
GraphPlotSink g_plot_sink = nullptr;

using Line = FixedText<kGraphLineLength>;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// ---- Free-form numbers ----------------------------------------------------------------------

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_separator(char c) { return is_blank(c) || c == ','; }

bool to_real(std::string_view token, float& value) {
    float v = 0.0F;
    if (STR_TO_REAL(token, v) != 0) return false;
    value = v;
    return true;
}

// Whole-token conversion: an optional sign, then at least one digit and nothing else, so "12x" and
// "+" are refused. value is written only on success.
bool to_int(std::string_view token, std::int32_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    if (i == token.size()) return false;
    long long v = 0;
    for (; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9') return false;
        v = v * 10 + (token[i] - '0');
        // The limit here is 2147483648, one above the largest int32, so that "-2147483648" gets
        // through; the range check after the sign is applied refuses the positive form. Leaving
        // early also keeps v from overflowing on a long run of digits.
        if (v > static_cast<long long>(std::numeric_limits<std::int32_t>::max()) + 1) return false;
    }
    if (negative) v = -v;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

// Read values from text the free-form way: values are separated by blanks,
// TABs or one comma; an empty value between commas, and every value after
// the end of the text or a "/", is left as it was.  0, or the run-time
// number 64 for a token that is not a number (the values before it are
// stored).  end: the position after the last value read.
template <typename T, typename Convert>
int read_free(std::string_view text, std::span<T> values, std::size_t& end, Convert convert) {
    // With values {7, 8, 9}, the text "1,,3" gives {1, 8, 3}: the comma after "1" is consumed as
    // its separator, the second comma then stands for an empty value, and "3" goes to the third
    // place.
    std::size_t p = 0;
    std::size_t index = 0;
    end = 0;
    while (index < values.size()) {
        while (p < text.size() && is_blank(text[p])) ++p;
        if (p >= text.size() || text[p] == '/') return 0;
        if (text[p] == ',') {  // an empty value
            ++index;
            ++p;
            continue;
        }
        std::size_t stop = p;
        while (stop < text.size() && !is_separator(text[stop]) && text[stop] != '/') ++stop;
        if (!convert(text.substr(p, stop - p), values[index])) return kIoInputConversion;
        ++index;
        // end stops before the separator, so a caller that uses the rest of the line must skip
        // blanks and commas itself, as annotate does.
        p = end = stop;
        while (p < text.size() && is_blank(text[p])) ++p;
        if (p < text.size() && text[p] == ',') ++p;  // the separator
    }
    return 0;
}

int read_reals(std::string_view text, std::span<float> values, std::size_t& end) {
    return read_free(text, values, end, to_real);
}
int read_reals(std::string_view text, std::span<float> values) {
    std::size_t end = 0;
    return read_free(text, values, end, to_real);
}
int read_ints(std::string_view text, std::span<std::int32_t> values) {
    std::size_t end = 0;
    return read_free(text, values, end, to_int);
}

// ---- Pixel arithmetic ---------------------------------------------------------------------------

std::int32_t held_int(double v) {
    // Converting a NaN or an out-of-range double to an integer is undefined behaviour, so NaN
    // becomes 0 and everything else is clamped first.
    if (std::isnan(v)) return 0;
    return static_cast<std::int32_t>(std::clamp(v, static_cast<double>(INT32_MIN),
                                                static_cast<double>(INT32_MAX)));
}
// Integer part, towards zero.
std::int32_t truncated(float v) { return held_int(std::trunc(static_cast<double>(v))); }

// v held to lo..hi, upper bound first (so lo wins when hi < lo).
float held(float v, float lo, float hi) {
    // The comparisons are negated so that a NaN, which fails every comparison, is replaced by a
    // bound instead of passing through.
    if (!(v <= hi)) v = hi;
    if (!(v >= lo)) v = lo;
    return v;
}

// ---- The plotter --------------------------------------------------------------------------------

// What the last call found wrong with the line it stopped at.
std::string g_refusal;

// The words of a directive whose arguments do not read as numbers.
std::string arguments_refused(std::string_view text) {
    std::string_view args = text_trim(text.substr(4, 40));
    // For all-blank arguments find_first_not_of gives npos; the min turns that into removing
    // everything there is.
    args.remove_prefix(std::min(args.find_first_not_of(' '), args.size()));
    return "the arguments of " + std::string(text.substr(0, 4)) + " are not numbers (\"" + std::string(args) +
           "\")";
}

// Holds the state of one plotting call: interpret feeds it lines, data lines gather points in
// work_, and plot draws and empties them. Settings directives only change members that the next
// plot or annotation reads, while A, D and E draw at once.
class Plotter {
public:
    Plotter(std::span<float> work, std::int32_t work_bytes) : work_(work) {
        // A point takes two 4-byte floats, hence 8 bytes: work_bytes of 80 allows 10 points, or
        // fewer if the span holds fewer than 20 floats. Zero or negative sizes give no room at
        // all.
        const std::size_t by_size = work_bytes > 0 ? static_cast<std::size_t>(work_bytes) / 8 : 0;
        capacity_ = std::min(by_size, work.size() / 2);
        std::int32_t inuse = 0, x = 0, y = 0, background = 0, depth = 0, fixed = 0;
        FixedText<80> title;
        // Only the width and height are kept. They are asked for once, so the viewport must be
        // selected before the plotter is constructed.
        V_INQUIRE(-1, inuse, x, y, W_, H_, background, depth, fixed, title.span());
    }

    // Interpret one line; false when the plotter stops (status set) or the
    // line ends the input.
    bool interpret(const Line& line, StatusCode& status);
    // The end of the input.
    void finish(StatusCode& status) {
        // Points still waiting are drawn as if a P line had followed; the blank passed as fourth
        // character plays no part when ended is true.
        status = 0;
        plot_check(true, ' ');
    }

private:
    void plot_check(bool ended, char fourth) {
        // With no points held nothing is drawn, and a pending new graph stays pending.
        if ((ended || upper(fourth) == 'P') && held_ > 0) plot();
    }
    void plot();
    void annotate(std::string_view line);
    void draw_shape(char what);
    void erase();

    // The caller's storage, not owned: point i lies at 2 * i (x) and 2 * i + 1 (y).
    std::span<float> work_;
    // Counted in points, not floats; held_ never exceeds it.
    std::size_t capacity_ = 0;
    std::size_t held_ = 0;
    std::int32_t W_ = 0;
    std::int32_t H_ = 0;

    FixedText<80> x_title_{"X-axis"};
    FixedText<80> y_title_{"Y-axis"};
    std::int32_t grid_ = 2;
    char marker_ = '*';
    std::array<std::int32_t, 2> text_size_ = {1, 1};
    // Order x1, y1, x2, y2, handed on as x_min, y_min, x_max, y_max; view_ has the same order.
    std::array<float, 4> limits_ = {0.0F, 0.0F, 0.0F, 0.0F};
    std::array<float, 4> view_ = {0.0F, 0.0F, 1.0F, 1.0F};
    // 0 is the markers-only setting. The style beside it is -1 for solid and 0 for dashed.
    std::int32_t curve_width_ = 2;
    std::int32_t curve_style_ = -1;
    // True at the start and after an N directive; cleared by a plot that was really drawn.
    bool new_graph_ = true;
    std::array<float, 2> point_ = {0.0F, 0.0F};     // the last data line
    std::array<float, 2> position_ = {0.0F, 0.0F};  // the last A directive
    std::array<float, 4> shape_ = {0.0F, 0.0F, 0.0F, 0.0F};  // the last D or E directive
};

bool Plotter::interpret(const Line& line, StatusCode& status) {
    const std::string_view text = line.view();
    // Only the first column counts, so a word further along the line does not stop the plotter
    // here.
    const char first = upper(text[0]);
    if (first >= 'A' && first <= 'Z') {
        status = -1;
        g_refusal = "a line may not begin with a letter (\"" + std::string(text_trim(text.substr(0, 20))) +
                    (text_trim(text).size() > 20 ? "...\")" : "\")");
        return false;
    }
    const bool directive = text.substr(0, 3) == "!@!";
    // '\0' marks a line without "!@!"; it matches no case in the switch below and so reaches the
    // data-line branch, together with unknown directive letters.
    const char letter = directive ? upper(text[3]) : '\0';
    if (directive ? (letter == '!' || letter == ';') : (text[0] == '!' || text[0] == ';'))
        return true;  // a comment

    const std::string_view args = text.substr(4);
    int failed = 0;
    switch (directive ? letter : '\0') {
        case 'X': x_title_.set(args.substr(0, 80)); break;
        case 'Y': y_title_.set(args.substr(0, 80)); break;
        case 'G': grid_ = (text[4] == '0' || upper(text[4]) == 'N') ? 0 : 2; break;
        case 'M': marker_ = text[4]; break;
        case 'N': new_graph_ = true; break;
        case 'S':
            if (upper(text[4]) == 'D') {
                curve_style_ = 0;
                curve_width_ = 2;
            } else if (text[4] == '0' || upper(text[4]) == 'N') {
                curve_style_ = -1;
                curve_width_ = 0;
            } else {
                curve_style_ = -1;
                curve_width_ = 2;
            }
            V_SET_LINE_STYLE(curve_style_, curve_width_);
            break;
        case 'C':
            // Sizes left out keep their present values. On a failure the values before the bad
            // token are already stored, which holds for L, V and A too.
            if (read_ints(args, text_size_) != 0) {
                status = ERR_IOSTAT(kIoInputConversion);
                g_refusal = arguments_refused(text);
                return false;
            }
            break;
        case 'L':
            if (read_reals(args, limits_) != 0) {
                status = ERR_IOSTAT(kIoInputConversion);
                g_refusal = arguments_refused(text);
                return false;
            }
            break;
        case 'V':
            if (read_reals(args, view_) != 0) {
                status = ERR_IOSTAT(kIoInputConversion);
                g_refusal = arguments_refused(text);
                return false;
            }
            break;
        case 'A': {
            std::size_t end = 0;
            if (read_reals(args, position_, end) != 0) {
                status = ERR_IOSTAT(kIoInputConversion);
                g_refusal = arguments_refused(text);
                return false;
            }
            // For "!@!A 0.1 0.2 Peak" end lies just after "0.2" and annotate gets " Peak". end is
            // 0 when no number was read, and then nothing is written. Both numbers must be given
            // or marked empty by a comma, since otherwise the first word of the text is taken for
            // a number and refused.
            if (end > 0) annotate(args.substr(end));
            break;
        }
        // Nothing to do here: plot_check after the switch recognises the letter.
        case 'P': break;
        case 'D':
            // A failed read is reported but does not stop; no plot check.
            if (read_reals(text.substr(5), shape_) != 0) {
                status = ERR_IOSTAT(kIoInputConversion);
                if (g_refusal.empty()) g_refusal = arguments_refused(text);
            }
            draw_shape(upper(text[4]));  // the shape letter in either case
            return true;
        case 'E':
            // The rectangle is cleared before the result is looked at, so a line that fails still
            // erases, using whatever values shape_ then holds. Unlike D, the failure stops the
            // plotter through the return at the end.
            failed = read_reals(args, shape_);
            erase();
            if (failed != 0) {
                status = ERR_IOSTAT(kIoInputConversion);
                g_refusal = arguments_refused(text);
            }
            break;
        default: {  // a data line
            // Read into a copy, so that a line such as "5 abc", which fails after its first
            // number, leaves the previous point intact for later lines to repeat.
            std::array<float, 2> point = point_;
            // A full work array drops further points without an error until a plot empties it.
            if (read_reals(text, point) != 0 || held_ >= capacity_) return true;
            point_ = point;
            work_[2 * held_] = point[0];
            work_[2 * held_ + 1] = point[1];
            ++held_;
            break;
        }
    }
    // Data lines that were stored get here too: "1 /P" stores a point, because "/" ends the
    // reading, and then plots since its fourth character is P.
    plot_check(false, text[3]);
    return status == 0;
}

void Plotter::plot() {
    const auto W = static_cast<float>(W_);
    const auto H = static_cast<float>(H_);
    // Left is held to W - 2 and right to at least left + 1, which leaves a width of two pixels or
    // more whenever the viewport has them. With W = 640 and view_ x from 0.25 to 0.75, left is
    // 160, right 480 and w 321, as both edge pixels count.
    const float left = held(view_[0] * W, 0.0F, W - 2.0F);
    const float right = std::min(std::max(left + 1.0F, view_[2] * W), W - 1.0F);
    // Fractions run upwards and pixels downwards, so the upper fraction view_[3] gives the top
    // edge. With H = 480 the default 0 to 1 gives top 0, bottom 479 and h 480.
    const float top = held((1.0F - view_[3]) * H, 0.0F, H - 2.0F);
    const float bottom = std::min(std::max(top + 1.0F, (1.0F - view_[1]) * H), H - 1.0F);

    GraphPlotCall call;
    // A view into the work array, not a copy: the next data lines overwrite it, so a sink that
    // wants the points later must copy them. The titles and marker are likewise views of members.
    call.pairs = std::span<const float>(work_.data(), 2 * held_);
    call.x = truncated(left);
    call.y = truncated(top);
    call.w = truncated(right - left + 1.0F);
    call.h = truncated(bottom - top + 1.0F);
    call.n = static_cast<std::int32_t>(held_);
    call.x_min = limits_[0];
    call.y_min = limits_[1];
    call.x_max = limits_[2];
    call.y_max = limits_[3];
    call.x_title = x_title_.view();
    call.y_title = y_title_.view();
    call.frame_width = 3;
    call.curve_width = curve_width_;
    call.curve_style = curve_style_;
    call.grid_style = grid_;
    call.ticks = 10;
    call.marker = std::string_view(&marker_, 1);
    // keep = 1 draws into the axes already there; 0 starts a new graph.
    call.keep = new_graph_ ? 0 : 1;
    if (g_plot_sink != nullptr)
        g_plot_sink(call);
    else
        PLT_XY_PLOT(call.pairs, call.x, call.y, call.w, call.h, call.n, call.x_min, call.y_min,
                    call.x_max, call.y_max, call.x_title, call.y_title, call.frame_width,
                    call.curve_width, call.curve_style, call.grid_style, call.ticks, call.marker,
                    call.keep);
    // The storage is free again, so each P draws only the points gathered since the plot before.
    held_ = 0;
    new_graph_ = false;
}

// The text after the two numbers and their separators, lower-left corner at
// the viewport fraction, kept inside the viewport.
void Plotter::annotate(std::string_view rest) {
    std::size_t start = 0;
    while (start < rest.size() && is_separator(rest[start])) ++start;
    const std::string_view text = rest.substr(start);
    if (STR_LEN_NONBLANK(text) == 0) return;
    std::int32_t x = truncated(position_[0] * static_cast<float>(W_));
    // Turned over because the position is measured from the bottom of the viewport.
    std::int32_t y = truncated((1.0F - position_[1]) * static_cast<float>(H_));
    // The pair V_PUSH and V_POP keeps the annotation's text size from affecting later drawing; the
    // early return for blank text comes before it, so the two stay balanced.
    V_PUSH();
    V_SET_TEXT_SIZE(text_size_[0], text_size_[1], 0);
    std::int32_t w = 0, h = 0, d = 0;
    V_TEXT_EXTENT(text, w, h, d);
    // Worked out in 64 bits so that a large text extent cannot overflow the subtraction or
    // addition.
    const auto x_max = static_cast<long long>(W_) - w - 3;
    const auto y_min = static_cast<long long>(h) + 3;
    const auto y_max = static_cast<long long>(H_) - 3;
    // With W_ = 640 and a text 100 wide, x_max is 537, so a position of 1.0 moves from 640 to 537.
    // The upper bound is applied last: a text too wide for the viewport gets a negative x and
    // loses its beginning, not its end.
    x = static_cast<std::int32_t>(std::min<long long>(std::max(x, 0), x_max));
    y = static_cast<std::int32_t>(std::min<long long>(std::max<long long>(y, y_min), y_max));
    V_TEXT(x, y, text, -1, -1);
    V_POP();
}

void Plotter::draw_shape(char what) {
    const auto W = static_cast<float>(W_);
    const auto H = static_cast<float>(H_);
    const std::int32_t px = round_int(shape_[0] * W);
    // Turned over from the bottom: with H_ = 480 a fraction of 0.25 gives 480 - 120 = 360. The
    // subtraction is done in double and held, since an extreme fraction could overflow an int32.
    const std::int32_t py = held_int(static_cast<double>(H_) - round_int(shape_[1] * H));
    const std::int32_t qx = round_int(shape_[2] * W);
    const std::int32_t qy = held_int(static_cast<double>(H_) - round_int(shape_[3] * H));
    switch (what) {
        // At INT32_MAX the neighbour is taken on the left, as px + 1 would overflow.
        case 'D': V_LINE(px, py, px + (px < INT32_MAX ? 1 : -1), py); break;  // the one pixel
        case 'L': V_LINE(px, py, qx, qy); break;
        case 'B': V_RECT(px, py, qx, qy); break;
        // The last value is not turned over as py and qy are: it is passed as an extent, so 0.25
        // of 480 is 120 here, not 360.
        case 'E': V_ELLIPSE(px, py, qx, round_int(shape_[3] * H)); break;
        default: break;
    }
}

void Plotter::erase() {
    const auto W = static_cast<float>(W_);
    const auto H = static_cast<float>(H_);
    const std::int32_t px = round_int(shape_[0] * W);
    const std::int32_t py = held_int(static_cast<double>(H_) - round_int(shape_[1] * H));
    V_CLEAR(px, py, round_int(shape_[2] * W),
            held_int(static_cast<double>(H_) - round_int(shape_[3] * H)));
}

// What the line sources give: a line, the end of the input, or a status
// that stops the plotter.
enum class Take { kLine, kEnd, kStop };

// The loop shared by both entries; next(line, status) gives the next line.
template <typename Next>
void run(Plotter& plotter, Next next, std::int32_t& line_count, StatusCode& status) {
    // Results of an earlier call are wiped first, so grf_refusal speaks only of the latest run.
    line_count = 0;
    status = 0;
    g_refusal.clear();
    Line line;
    for (;;) {
        // Cleared each time so that nothing of the previous line can remain behind a shorter one.
        line.clear();
        // Kept apart from status because the file source also sets it at a normal end of the file;
        // it is copied over only for kStop.
        StatusCode read_status = 0;
        const Take taken = next(line, read_status);
        if (taken == Take::kEnd) {
            plotter.finish(status);
            break;
        }
        // finish is not called here, nor when interpret stops, so points gathered but not yet
        // plotted are not drawn.
        if (taken == Take::kStop) {
            status = read_status;
            break;
        }
        // Counted before it is interpreted, so after a failure the count is the number of the
        // failing line.
        ++line_count;
        if (!plotter.interpret(line, status)) break;
    }
}

}  // namespace

GraphPlotSink grf_set_plot_sink(GraphPlotSink sink) {
    // After the swap the parameter holds the previous sink, which is what gets returned.
    std::swap(g_plot_sink, sink);
    return sink;
}

void graph_file_reset() { g_plot_sink = nullptr; }

const std::string& grf_refusal() { return g_refusal; }

void GRF_PLOT_LINES(std::span<const FixedText<80>> lines, std::int32_t count,
                    std::span<float> work, std::int32_t work_bytes, std::int32_t& line_count,
                    StatusCode& status) {
    Plotter plotter(work, work_bytes);
    // A negative count means no lines, and a count beyond the span is cut to its size.
    const std::size_t total =
        count > 0 ? std::min(lines.size(), static_cast<std::size_t>(count)) : std::size_t{0};
    std::size_t next = 0;
    run(
        plotter,
        [&](Line& line, StatusCode&) {
            if (next >= total) return Take::kEnd;
            line.set(lines[next++].view());
            return Take::kLine;
        },
        line_count, status);
    V_SET_LINE_STYLE(-1, 1);
}

void GRF_PLOT_FILE(TextIn file, std::span<float> work, std::int32_t work_bytes,
                   std::int32_t& line_count, StatusCode& status) {
    // Set before opening, because the return for a file that does not open skips run, which would
    // otherwise reset them.
    line_count = 0;
    status = 0;
    FixedText<256> message;
    const RdfChannel channel = RDF_OPEN(file, "*.dat", message.span(), status);
    if (channel == 0) return;  // nothing drawn

    Plotter plotter(work, work_bytes);
    // A graph file may be of any length: the break key ends it.
    BrkLongRead long_read;
    run(
        plotter,
        [channel, &long_read](Line& line, StatusCode& read_status) {
            // Asked before every read, so an interruption takes effect between lines and the
            // channel is still closed below.
            if (long_read.broken(kGraphLineLength + 1)) {
                read_status = kInterruptedByUser;
                return Take::kStop;
            }
            RDF_READ_LINE(channel, line.span(), static_cast<int>(kGraphLineLength), read_status);
            if (read_status == 0) return Take::kLine;
            if (read_status == -1) {
                // A last line without a line feed comes with the end of the
                // file; it is a line like any other.
                return text_trim(line.view()).empty() ? Take::kEnd : Take::kLine;
            }
            return Take::kStop;
        },
        line_count, status);

    // A separate variable, so that a successful close cannot wipe out the error of the run; the
    // close status counts only when the run itself went well.
    StatusCode close_status = 0;
    RDF_CLOSE(channel, close_status);
    if (status == 0) status = close_status;
    V_SET_LINE_STYLE(-1, 1);
}

}  // namespace drav
