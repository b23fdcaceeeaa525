/*
 * Keeps the four print parameters in one process-wide table and prints the screen from them,
 * through a replaceable hook for format -1 and through PRINT_RENDER for the other codes. PRINT_CMD
 * takes the table through the form, prints, records the command and then steps the output name;
 * PRINT_QUICK prints from local copies of the same values. Each parameter is held both as a text
 * and as a number, so code that changes one has to bring the other along. Settings and hooks are
 * made on first use and must be reached through their accessor functions, not the globals.
 */
#include "ui/print.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "settings/cfgstore.h"
#include "settings/system_config.h"
#include "ui/display_palette.h"
#include "ui/eps_bmp.h"
#include "ui/shell_calls.h"
#include "support/fspec.h"
#include "support/lnm.h"
#include "support/rounding.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/print_render.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/winprm.h"

namespace drav {

namespace {

struct FormatName {
    std::int32_t code;
    std::string_view name;
};
// The order is what users see in the choice list and in the refusal text. Codes 0, 3 and 7 have no
// name here and are typed as a digit.
constexpr std::array<FormatName, 6> kFormatNames{{{-1, "native"},
                                                  {6, "BMP"},
                                                  {5, "TIFF-color"},
                                                  {1, "TIFF-grey"},
                                                  {4, "PostScript-color"},
                                                  {2, "PostScript-grey"}}};

PrintSettings g_settings;
bool g_settings_made = false;

void make_settings() {
    PrintSettings& s = g_settings;
    // Assigning into the existing object keeps references handed out earlier by print_settings
    // valid across a reset.
    s = PrintSettings{};
    // Entry i of each array below describes the same parameter: output name, format, threshold,
    // greyscale flag. A change of order has to be made in all of them and in the fixed indices
    // used further down.
    constexpr std::array<std::string_view, 4> names{"$1", "/FORMAT", "/THRESHOLD", "/GREYSCALE"};
    constexpr std::array<std::string_view, 4> labels{"Output print filename", "Output format",
                                                     "Threshold pixel", "Highest resolution"};
    constexpr std::array<std::string_view, 4> prompts{
        "Enter file or printer name (or $default) to receive printed screen dump",
        "Enter \"native\" to use system printer drivers",
        "Enter minimum pixel value to be printed as black (ignored for grey/color plots)",
        "\"Y\" to output plots in highest pixel resolution (more colors)"};
    constexpr std::array<std::string_view, 4> values{"$DEFAULT", "native", "16", "Y"};
    constexpr std::array<std::int32_t, 4> types{kParamOutputFile, kParamTextYesNo, kParamReal,
                                                kParamTextYesNo};
    constexpr std::array<std::int32_t, 4> flags{kParamAsk, kParamRequired, kParamRequired, 0};
    constexpr std::array<float, 4> minima{0, -1, 1, 0};
    constexpr std::array<float, 4> maxima{1, 7, 63, 1};
    // These have to agree with the start texts in values: "native" is -1, "16" is 16 and "Y" is 1.
    // Nothing here derives one from the other.
    constexpr std::array<float, 4> numbers{0, -1, 16, 1};
    for (std::size_t i = 0; i < 4; ++i) {
        s.names[i].set(names[i]);
        s.labels[i].set(labels[i]);
        s.prompts[i].set(prompts[i]);
        s.values[i].set(values[i]);
        s.types[i] = types[i];
        s.flags[i] = flags[i];
        s.minima[i] = minima[i];
        s.maxima[i] = maxima[i];
        s.numbers[i] = numbers[i];
    }
    g_settings_made = true;
}

void write_int(FixedText<80>& field, std::int32_t v) { field.set(std::to_string(v)); }

// The output name translated and cut after its last non-blank character.
std::string native_printer_name(TextIn name) {
    FixedText<80> value;
    StatusCode status = 0;
    // A failed translation is no error: the name itself is then used, held to the 80 characters of
    // the buffer.
    LNM_TRANSLATE(name, value.span(), status);
    std::string_view chosen = status == 0 ? value.view() : name.substr(0, std::min<std::size_t>(name.size(), 80));
    // The cut at the NUL comes before the trim, because blanks standing before the NUL only become
    // trailing ones once the rest is gone.
    std::size_t nul = chosen.find('\0');
    if (nul != std::string_view::npos) chosen = chosen.substr(0, nul);
    return std::string(text_trim(chosen));
}

// The status of WIN_SELECT is not looked at; the result is the hook's alone. The title is shown as
// a message before the hook runs, and PRINT_CMD blanks the message line again afterwards.
StatusCode print_native(TextIn name) {
    StatusCode status = 0;
    WIN_SELECT(0, status);
    FixedText<80> title;
    print_title(title.span());
    ui_show_message_seam(title.view());
    return print_native_hook()(native_printer_name(name), DisplayPalette);
}

// Decides in PRINT_CMD both whether the name is stepped and whether the notice about a kept name
// may appear, so the two cannot disagree.
bool advances_name(std::int32_t format) {
    return format == 1 || format == 2 || format == 4 || format == 5 || format == 6;
}

PrintNativeHook g_native;
bool g_native_set = false;

// The names are fetched once when a pass starts, so the calls of one pass walk a fixed list even
// if the hook would answer differently in between.
struct PrinterPass {
    bool active = false;
    std::vector<std::string> names;
    std::size_t next = 0;
};
PrinterPass g_pass;
PrinterNamesHook g_printer_names;
bool g_printer_names_set = false;

}  // namespace

PrintSettings& print_settings() {
    if (!g_settings_made) make_settings();
    return g_settings;
}

// Also drops a half-read printer list, so the next list_printers call fetches the names afresh.
// The installed hooks stay.
void print_settings_reset() {
    make_settings();
    g_pass = PrinterPass{};
}

std::int32_t print_format_code(TextIn text) {
    FixedText<80> value(text);
    STR_LEFT_JUSTIFY(value.span());
    std::string_view v = text_trim(value.view());
    if (v.empty()) return -1;
    // Names are tried before digits and must match in full length: "bmp" gives 6, while "BM" and
    // "BMPX" fall through to kPrintFormatUnknown.
    for (const FormatName& f : kFormatNames)
        if (v.size() == f.name.size() &&
            STR_COMPARE_NOCASE(v, f.name, static_cast<int>(v.size())) == 0)
            return f.code;
    // Only the first character counts, so "5x" gives 5. The text "-1" is unknown, since it starts
    // with no digit; native printing is asked for by name or by a blank text.
    if (v[0] >= '0' && v[0] <= '9') return v[0] - '0';
    return kPrintFormatUnknown;
}

std::string print_format_names() {
    std::string names;
    for (const FormatName& f : kFormatNames) names += (names.empty() ? "" : ", ") + std::string(f.name);
    return names;
}

std::string print_format_refusal(TextIn format, TextIn output) {
    const std::int32_t code = print_format_code(format);
    // Codes -1 and 0 to 6 are accepted for any output name; only 7 depends on where the output
    // goes.
    const bool writes = code == -1 || (code >= 0 && code <= 6) || (code == 7 && print_names_port(output));
    if (writes) return {};
    // The text as typed, short enough for the whole list to follow.
    std::string typed(text_trim(format));
    // A longer text keeps its first 8 characters plus three dots, 11 in all: "PostScript-mauve" is
    // shown as "PostScri...".
    if (typed.size() > kPrintFormatShown) typed = typed.substr(0, kPrintFormatShown - 3) + "...";
    const std::string head = code == kPrintFormatUnknown ? "Format \"" + typed + "\" is unknown: "
                                                         : "Format \"" + typed + "\" writes nothing: ";
    return head + print_format_names() + ", 0, 3, 7 to LPTn/COMn";
}

StatusCode PRINT_SET_PARAMS(TextIn output, std::int32_t format, std::int32_t threshold,
                            std::int32_t greyscale) {
    PrintSettings& s = print_settings();
    s.values[0].set(output);
    s.numbers[1] = static_cast<float>(format);
    s.numbers[2] = static_cast<float>(threshold);
    s.numbers[3] = static_cast<float>(greyscale);
    // The text is chosen so that print_format_code leads back to the same code: 4 is stored as
    // "PostScript-color", -1 as "native", and the nameless 3 as "3".
    auto named = std::find_if(kFormatNames.begin(), kFormatNames.end(),
                              [&](const FormatName& f) { return f.code == format; });
    if (named != kFormatNames.end())
        s.values[1].set(named->name);
    else
        write_int(s.values[1], format);
    write_int(s.values[2], threshold);
    write_int(s.values[3], greyscale);
    return 0;
}

StatusCode PRINT_GET_PARAMS(TextOut output, std::int32_t& format, std::int32_t& threshold,
                            std::int32_t& greyscale) {
    PrintSettings& s = print_settings();
    text_set(output, s.values[0].view());
    // The numbers are read, not the texts, which is why loading a record has to refresh the format
    // number.
    format = round_int(s.numbers[1]);
    threshold = round_int(s.numbers[2]);
    greyscale = round_int(s.numbers[3]);
    return 0;
}

StatusCode PRINT_SAVE_DEFAULTS() {
    StatusCode status = 0;
    // Only the texts are written; PRINT_LOAD_DEFAULTS gets the numbers back from them.
    CFG_WRITE_RECORD(4, std::span<const FixedText<80>>(print_settings().values), status);
    return status;
}

StatusCode PRINT_LOAD_DEFAULTS() {
    PrintSettings& s = print_settings();
    StatusCode status = 0;
    CFG_READ_RECORD(4, std::span<FixedText<80>>(s.values), std::span<float>(s.numbers), status);
    if (status == 0) {
        const std::int32_t code = print_format_code(s.values[1].view());
        // An unknown text in the record counts as native in the number, but the text itself stays
        // as read. When the read fails, this step is skipped.
        s.numbers[1] = static_cast<float>(code == kPrintFormatUnknown ? -1 : code);
    }
    return status;
}

StatusCode PRINT_RESOLVE_NAME(TextIn name, TextOut next, StatusCode& status) {
    FixedText<80> part;
    // Only the name part is stepped. The merge then takes directory and extension from the
    // original name, so a step never spills into them.
    FSPEC_COMPONENT(name, kFspecName, part.span());
    status = STR_INCREMENT_NAME(part.span(), 36);
    if (status == 0)
        FSPEC_MERGE(part.view(), name, next);
    else
        text_set(next, name);
    return status;
}

StatusCode list_printers(TextOut buffer) {
    if (!g_pass.active) {
        g_pass.names = printer_names_hook()();
        g_pass.next = 0;
        g_pass.active = true;
    }
    // Reaching the end clears the pass, so a caller that stops before -1 leaves the next caller in
    // the middle of the list. An empty list gives -1 on the first call.
    if (g_pass.next >= g_pass.names.size()) {
        g_pass = PrinterPass{};
        return -1;
    }
    const std::string& n = g_pass.names[g_pass.next++];
    std::copy_n(n.begin(), std::min(n.size(), buffer.size()), buffer.begin());
    return 0;
}

PrinterNamesHook& printer_names_hook() {
    // The default goes in before the reference is handed out, so a hook assigned through that
    // reference is not overwritten by a later call.
    if (!g_printer_names_set) {
        g_printer_names = [] { return std::vector<std::string>{}; };
        g_printer_names_set = true;
    }
    return g_printer_names;
}

std::int32_t PRINT_FORMAT_LIST() {
    for (;;) {
        // A new buffer for each name: list_printers writes only as many characters as the name
        // has, so a reused one would keep the tail of a longer earlier name.
        FixedText<64> name;
        if (list_printers(name.span()) != 0) break;
        WINPRM_ADD_CHOICE(1, name.view());
    }
    for (const FormatName& f : kFormatNames) WINPRM_ADD_CHOICE(2, f.name);
    return 0;
}

PrintNativeHook& print_native_hook() {
    if (!g_native_set) print_native_hook_reset();
    return g_native;
}

void print_native_hook_reset() {
    g_native = [](const std::string&, std::span<const std::uint8_t>) -> StatusCode {
        return kNotAvailableYet;
    };
    g_native_set = true;
}

StatusCode print_title(TextOut title) {
    text_blank(title);
    std::string text;
    FixedText<80> site;
    StatusCode status = 0;
    LNM_TRANSLATE("TEKO$SITE", site.span(), status);
    // A site that translates to blanks is treated like a missing one; otherwise the title would
    // start with a bare " - ".
    if (status == 0 && !text_trim(site.view()).empty()) {
        text += text_trim(site.view());
        text += " - ";
    }
    text += system_config().user_name.str();
    text += " - ";
    FixedText<8> date;
    TIME_DATE_STRING(0, 0, 0, date.span());
    text += date.str();
    text_set(title, text);
    return 0;
}

StatusCode PRINT_CMD(std::int32_t& mode) {
    PrintSettings& s = print_settings();
    ParamBlock block = s.block_with_whole_names();
    static constexpr std::array<std::int32_t, 4> rows{0, 1, 2, 3};
    static constexpr std::array<std::int32_t, 4> styles{4, 3, 2, 1};
    static constexpr std::array<std::int32_t, 4> widths{20, 10, 4, 0};
    ParamLayout layout{rows, styles, widths, {}};
    // A format that writes nothing here (a name that is none, 8 and 9, 7 to
    // what is no printer port) is refused with the formats there are: the
    // form comes back, a typed command fails, and the block keeps the
    // format it had.  Nothing is printed on a guess at what was meant.
    block.check = [](std::span<const FixedText<80>> values, std::span<const float>) {
        return print_format_refusal(values[1].view(), values[0].view());
    };
    StatusCode status = 0;
    ui_params_form_seam(mode, block, layout, 50, PRINT_FORMAT_LIST, status);
    ui_show_message_seam(" ");
    if (status != 0) return status;
    STR_LEFT_JUSTIFY(s.values[0].span());
    STR_LEFT_JUSTIFY(s.values[1].span());
    // The format is derived again from the text, since that is what the user edited and what the
    // check judged. Threshold and flag are taken from their numbers.
    const std::int32_t code = print_format_code(s.values[1].view());
    s.numbers[1] = static_cast<float>(code);
    const std::int32_t format = round_int(s.numbers[1]);
    std::int32_t threshold = round_int(s.numbers[2]);
    const std::int32_t greyscale = round_int(s.numbers[3]);
    // A copy, because stepping the name below changes the stored parameter while the printed name
    // is still needed for the comparison and the notice.
    FileNameText name(param_text(s, 0));
    STR_LEFT_JUSTIFY(name.span());
    if (format == -1)
        status = print_native(name.view());
    else
        status = PRINT_RENDER(mode, name.view(), format, threshold, greyscale);
    if (status == 0) {
        // Recorded before the name is stepped, so the script holds the name that was printed and
        // not the next one.
        if (ui_log_script_is_on_seam())
            ui_record_command_seam("PRINT", 4, std::span<const FixedText<16>>(s.names),
                                   std::span<const FixedText<80>>(s.values), s.whole,
                                   std::span<const std::int32_t>(s.flags));
        if (advances_name(format)) {
            FileNameText next;
            // Kept apart from status: a name that cannot be stepped must not turn a successful
            // print into a failure.
            StatusCode stepped = 0;
            PRINT_RESOLVE_NAME(name.view(), next.span(), stepped);
            if (stepped == 0) param_set_file_name(s, 0, next.view());
        }
    }
    ui_show_message_seam(" ");
    // A name with no letter or digit to count up (every one carried, or
    // none: "экран.bmp") was still written: the print succeeded, and the
    // next one offers the same name, as said.
    if (status == 0 && advances_name(format) && text_trim(param_text(s, 0)) == text_trim(name.view()))
        ui_show_notice_seam(std::string(text_trim(name.view())) + std::string(kPrintNameKeptText));
    return status;
}

StatusCode PRINT_QUICK(std::int32_t, std::int32_t code, std::int32_t, std::int32_t,
                       std::int32_t) {
    if (code != -12 && code != 16) return 0;
    // Taken before printing, because print_native selects window 0.
    const std::int32_t saved_viewport = viewport_current().number;
    FixedText<80> output;
    std::int32_t format = -1;
    std::int32_t threshold = 16;
    std::int32_t greyscale = 1;
    PRINT_GET_PARAMS(output.span(), format, threshold, greyscale);
    std::int32_t screen_mode = 0;
    WIN_GET_SCREEN_MODE(screen_mode);
    // Only the local copies change, so the stored threshold and greyscale flag are the same after
    // the key print.
    if (screen_mode != 0) {
        threshold = 1;
        greyscale = 0;
    }
    StatusCode status = 0;
    if (format == -1) {
        status = print_native(output.view());
    } else {
        threshold = std::max(threshold, 1);
        status = PRINT_RENDER(0, output.view(), format, threshold, greyscale);
    }
    if (saved_viewport != 0) {
        // The viewport is selected again after a failed print too, and the outcome of that does
        // not replace the print's status.
        StatusCode ignored = 0;
        V_SELECT(saved_viewport, ignored);
    }
    return status;
}

PrintPlacement print_placement(std::int32_t horz, std::int32_t vert, std::int32_t logpixels_x,
                               std::int32_t logpixels_y, std::int32_t w, std::int32_t h) {
    PrintPlacement p;
    // Also keeps the divisions below away from zero; the returned placement has ok false.
    if (w <= 0 || h <= 0 || logpixels_x <= 0 || logpixels_y <= 0) return p;
    // Keeps the picture's shape on devices with unequal resolutions. For 600 x 300 dpi a is 0.5; a
    // 1024 x 768 screen on 4800 x 3200 pixels gets sx = 4 and sy = 2, so 4096 x 1536.
    const double a = static_cast<double>(logpixels_y) / logpixels_x;
    p.sx = std::floor(static_cast<double>(horz) / w);
    p.sy = p.sx * a;
    const double limit = std::floor(static_cast<double>(vert) / h);
    // Width fits but height does not, so the height decides. With equal resolutions, 1024 x 768 on
    // 3300 x 1600 gives sx = 3 but limit 2; both scales become 2, and 2048 x 1536 is placed at
    // (626, 32).
    if (p.sy > limit) {
        p.sy = limit;
        p.sx = p.sy / a;
    }
    p.dw = static_cast<std::int32_t>(w * p.sx);
    p.dh = static_cast<std::int32_t>(h * p.sy);
    p.x0 = (horz - p.dw) / 2;
    p.y0 = (vert - p.dh) / 2;
    p.ok = p.dw > 0 && p.dh > 0;
    return p;
}

}  // namespace drav
