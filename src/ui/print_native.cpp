/*
 * Prepares what printing on a system printer needs: a copy of the client window's pixels with a
 * colour table suited to paper, the printer or file a name stands for, and the split of a text
 * into pages. print_read_screen is the main path: it measures and selects the window, has
 * print_paper_colours fill the table and then reads the pixels. The remaining functions work from
 * their arguments and keep no state between calls.
 */
#include "ui/print_native.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "os/path.h"
#include "support/iopen.h"
#include "support/str.h"
#include "ui/screen_areas.h"
#include "ui/unattended.h"

namespace drav {

namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

Rgb table_rgb(std::int32_t k, std::span<const std::uint8_t> palette) {
    // Clamped before narrowing, because the cast alone would wrap: 300 becomes 255 here, not 44.
    std::int32_t r = 0, g = 0, b = 0;
    v_get_table_rgb(r, g, b, k, palette);
    return {static_cast<std::uint8_t>(std::clamp(r, 0, 255)),
            static_cast<std::uint8_t>(std::clamp(g, 0, 255)),
            static_cast<std::uint8_t>(std::clamp(b, 0, 255))};
}

int sum(Rgb c) { return c.r + c.g + c.b; }

std::size_t at(std::int32_t k) { return static_cast<std::size_t>(k); }

}  // namespace

// The order matters. The lower 128 entries come from the palette and the upper 128 start white;
// the named entries are then written over them, and later writes win where indices coincide.
void print_paper_colours(std::span<const std::uint8_t> palette, bool no_palette,
                         const WindowColours& window, PaperColours& table) {
    for (std::int32_t k = 0; k < 128; ++k) table[at(k)] = table_rgb(k, palette);
    for (std::int32_t k = 128; k < 256; ++k) table[at(k)] = kWhite;
    table[at(V_COLOR_BORDER())] = kBlack;
    table[at(V_COLOR_WINFG())] = kBlack;
    table[at(V_COLOR_WINBG())] = kWhite;
    table[at(V_COLOR_BLACK())] = kBlack;
    table[at(V_COLOR_WHITE())] = kWhite;
    if (no_palette) {
        // Looks only at the lower 128 entries. If one equals the window's foreground or
        // background, the window's own colours are used on paper too.
        const bool window_colour_in_image =
            std::any_of(table.begin(), table.begin() + 128, [&](const Rgb& c) {
                return c == window.foreground || c == window.background;
            });
        if (window_colour_in_image) {
            table[at(V_COLOR_BORDER())] = window.border;
            table[at(V_COLOR_WINFG())] = window.foreground;
            table[at(V_COLOR_WINBG())] = window.background;
        } else if (sum(window.background) == 0 || sum(window.foreground) == 765) {
            table[at(V_COLOR_BLACK())] = kWhite;
            table[at(V_COLOR_WHITE())] = kBlack;
        }
    }
    table[at(V_COLOR_HIGHLIGHT())] = window.highlight;
}

void print_paper_colours(std::span<const std::uint8_t> palette, PaperColours& table) {
    // The window colours are looked up with an empty palette, apart from the caller's palette,
    // which serves the image entries.
    const std::span<const std::uint8_t> none;
    WindowColours window;
    window.border = table_rgb(V_COLOR_BORDER(), none);
    window.foreground = table_rgb(V_COLOR_WINFG(), none);
    window.background = table_rgb(V_COLOR_WINBG(), none);
    window.highlight = table_rgb(V_COLOR_HIGHLIGHT(), none);
    print_paper_colours(palette, V_NO_PALETTE() != 0, window, table);
}

std::string print_select_printer(std::string_view name, std::string_view default_printer,
                                 const std::function<bool(const std::string&)>& installed) {
    // An empty result means that no printer was settled on: the name was empty, is not installed,
    // or there is no installed function to ask. "$default" must match in full length and is passed
    // on without that check.
    if (name.empty()) return {};
    constexpr std::string_view kDefault = "$default";
    if (name.size() == kDefault.size() &&
        STR_COMPARE_NOCASE(name, kDefault, static_cast<int>(kDefault.size())) == 0)
        return std::string(default_printer);
    std::string printer(name);
    return installed && installed(printer) ? printer : std::string{};
}

std::string print_dialog_file(std::string_view name) {
    // Blank, "$default" and anything that does not resolve to a file path give an empty string, so
    // the caller gets no file suggestion.
    const std::string_view typed = text_trim(name);
    constexpr std::string_view kDefault = "$default";
    if (typed.empty() || (typed.size() == kDefault.size() &&
                          STR_COMPARE_NOCASE(typed, kDefault, static_cast<int>(kDefault.size())) == 0))
        return {};
    std::string full;
    detail::iopen_full_name(typed, " ", full);
    OsPath path;
    if (os_path_from_spec(full, path) != 0 || path.kind != OsPathKind::file || path.path.empty())
        return {};
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path.path, error);
    // Normalising works on the text alone, so "a/../b" becomes "b" without the file having to
    // exist. If no absolute path can be made, the path is returned as resolved.
    return error ? path.path : absolute.lexically_normal().string();
}

std::string print_no_printer_text(std::string_view name) {
    return ui_no_one_to_answer("Print set-up (no printer named \"" + std::string(text_trim(name)) + "\" here)");
}

StatusCode print_read_screen(std::span<const std::uint8_t> palette, PrintScreenPicture& picture) {
    // Cleared first, so a failed call leaves no pixels of an earlier picture behind.
    picture = PrintScreenPicture{};
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    StatusCode status = 0;
    WIN_AREA_RECT(kWinClient, x, y, w, h, status);
    if (status != 0) return status;
    StatusCode selected = 0;
    WIN_SELECT(kWinClient, selected);
    // The clamp comes before the zero test, so a negative size also ends in 31, and the buffer
    // size below stays bounded.
    w = std::clamp(w, 0, Framebuffer::kMaxSide);
    h = std::clamp(h, 0, Framebuffer::kMaxSide);
    if (w == 0 || h == 0) return 31;
    print_paper_colours(palette, picture.colours);
    picture.width = w;
    picture.height = h;
    // Rows are rounded up to a multiple of 4: a width of 1021 gives a stride of 1024.
    picture.stride = (w + 3) / 4 * 4;
    picture.pixels.assign(static_cast<std::size_t>(picture.stride) * static_cast<std::size_t>(h), 0);
    v_read_pixels(picture.pixels, 0, 0, w, h);
    return 0;
}

std::vector<std::size_t> print_text_pages(std::size_t header_lines, std::size_t text_lines,
                                          std::int32_t line_height, std::int32_t page_height) {
    std::vector<std::size_t> pages;
    // A line height below 1 counts as 1, which keeps the division below valid.
    const long long lh = std::max(line_height, 1);
    const long long top = static_cast<long long>(header_lines + 1) * lh;
    // Lines that fit below the header: y + lh <= page_height - lh.
    const long long room = (static_cast<long long>(page_height) - lh - top) / lh;
    // At least one line per page, even when the header fills it; otherwise the loop would never
    // end. With 2 header lines, height 20 and page height 1000, top is 60 and room 46, so 100
    // lines give pages of 46, 46 and 8.
    const std::size_t per_page = room < 1 ? 1 : static_cast<std::size_t>(room);
    std::size_t left = text_lines;
    // Runs once even without text, so an empty text still yields one page with 0 lines.
    do {
        const std::size_t n = std::min(left, per_page);
        pages.push_back(n);
        left -= n;
    } while (left > 0);
    return pages;
}

}  // namespace drav
