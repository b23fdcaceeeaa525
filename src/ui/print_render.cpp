// Print rendering.
#include "ui/print_render.h"

#include <algorithm>
#include <vector>

#include "os/oserror.h"
#include "support/pixels.h"
#include "ui/display_palette.h"
#include "ui/eps_bmp.h"
#include "ui/framebuffer.h"
#include "ui/pcl_tiff.h"
#include "ui/picture_io.h"
#include "ui/print.h"
#include "ui/print_native.h"
#include "ui/screen_areas.h"
#include "ui/shell_calls.h"
#include "ui/viewport.h"

namespace drav {

namespace {

// Kept apart from write failures in render, which abandons the picture on any other nonzero status
// but not on this one.
constexpr StatusCode kRenderInterrupted = 1029;
constexpr float kPclPrintWidth = 10.75F;

std::int32_t brightness(const PrintColourTable& t, std::size_t i) {
    return t.red[i] + t.green[i] + t.blue[i];
}

// Entry 0 of the 16 colours is the darker end.
bool dark_first(const PrintColourTable& table16) {
    // Equal brightness counts as not dark first, so a flat table is treated like a reversed one.
    return brightness(table16, 0) < brightness(table16, 15);
}

// Works by integer division, for v of 0 or more and m above 0: round_up(1021, 8) is 1028 / 8 * 8 =
// 1024, and a multiple of m stays as it is.
std::int32_t round_up(std::int32_t v, std::int32_t m) { return (v + m - 1) / m * m; }

// One call's picture: its geometry, its maps and its buffers.
struct Render {
    // After render has fixed the depth mode, 0 packs 1 bit a pixel, 1 packs grey cells, 4-bit grey
    // or colour planes, and 2 sends one byte a pixel.
    std::int32_t format = 0;
    std::int32_t depth_mode = 0;
    std::int32_t threshold = 0;
    std::int32_t W = 0, H = 0;
    std::int32_t H8 = 0;  // H rounded up to 8
    std::int32_t Wt = 0;  // the width the raster writers get (padded)
    FixedText<80> title;
    FileHandle handle = -1;
    PrintColourMap map{};
    // Filled and used only for format 3 in depth mode 1; the other outputs go through map.
    std::array<PrintColourMap, 4> planes{};
    std::vector<std::uint8_t> line;     // one column or row as read
    std::vector<std::uint8_t> work;     // a mapped copy
    std::vector<std::uint8_t> packed;   // packed bytes
    std::vector<std::uint8_t> packed2;  // the second row of 2 x 2 cells
    std::vector<std::uint8_t> screen;   // the whole rectangle (TIFF, BMP)

    // Show the title on the message line, so that it is printed, and make
    // screen area 0 current again.
    void show_title() {
        ui_show_message_seam(title.view());
        StatusCode ignored = 0;
        WIN_SELECT(kWinClient, ignored);
    }

    // Column c of the screen, height h (pixels below the area are 0).
    void read_column(std::int32_t c, std::int32_t h) {
        // The whole buffer is cleared because h may be H8, up to 7 pixels more than the area has,
        // and the previous column's mapped values are still in it. h must not exceed the length of
        // line.
        std::fill(line.begin(), line.end(), std::uint8_t{0});
        V_GET_IMAGE(std::span(line).first(static_cast<std::size_t>(h)), c, 0, 1, h);
    }

    // Maps in place, so the original indices are gone afterwards; the colour planes, which need
    // them four times, map copies in work instead.
    void map_line(std::int32_t n) { PIX_MAP_LUT(line.data(), map.data(), n); }

    // Row r of the rectangle read at once, padded with 0 to Wt and mapped.
    void take_row(std::int32_t r) {
        // Only the first W entries are mapped, so the padding up to Wt stays 0 whatever the map
        // holds for index 0.
        std::fill(line.begin(), line.end(), std::uint8_t{0});
        std::copy_n(screen.begin() + static_cast<std::ptrdiff_t>(r) * W, W, line.begin());
        map_line(W);
    }
};

// A status that is already nonzero passes through without a break check, so a write failure is
// never replaced by 1029.
StatusCode check_break(StatusCode status) {
    if (status == 0 && ui_check_interrupt_seam() != 0) return kRenderInterrupted;
    return status;
}

// Formats 0 and 3: the screen columns from the right edge of the colour
// scale strip down to 0.
StatusCode pcl_columns(Render& r) {
    std::int32_t x6 = 0, y6 = 0, w6 = 0, h6 = 0;
    StatusCode status = 0;
    WIN_AREA_RECT(kWinColourScale, x6, y6, w6, h6, status);
    // Without a colour scale strip the columns start at W - 1. The status is then cleared, so that
    // the failed lookup neither stops the loop nor becomes the result of the print.
    const std::int32_t first = status == 0 ? x6 + w6 : r.W - 1;
    status = 0;
    // A screen column becomes a raster row, so the raster width is the padded height.
    if (r.format == 3 && r.depth_mode == 1) PCL_SET_RASTER_WIDTH(r.handle, r.H8);
    for (std::int32_t c = first; c >= 0 && status == 0; --c) {
        if (r.format == 0) {
            r.read_column(c, r.H);
            r.map_line(r.H);
            if (r.depth_mode == 0) {
                // After mapping, the window foreground is 255 and the background 0. With a
                // threshold of 32, indices 0 to 31 stay white and 32 to 255 print black.
                PACK_1BIT(r.line, r.packed, 0, r.threshold - 1, r.H);
                PCL_WRITE_ROW(r.handle, r.packed, r.H / 8, status);
            } else {
                // Each pixel becomes a cell of 2 x 2 dots, so one column gives two raster rows of
                // 2 bits a pixel: a height of 1024 makes two rows of 256 bytes. The second row is
                // not sent when the first one failed.
                PACK_2BIT(r.line, r.packed, r.packed2, r.threshold, r.H);
                PCL_WRITE_ROW(r.handle, r.packed, r.H / 4, status);
                if (status == 0) PCL_WRITE_ROW(r.handle, r.packed2, r.H / 4, status);
            }
        } else if (r.depth_mode == 0) {
            r.read_column(c, r.H8);
            r.map_line(r.H8);
            PACK_1BIT(r.line, r.packed, 0, r.threshold - 1, r.H8);
            PCL_WRITE_ROW(r.handle, r.packed, r.H8 / 8, status);
        } else {
            r.read_column(c, r.H8);
            // The planes of one column go out in order 0 to 3, bit 0 of the palette index first.
            // The maps yield only 0 or 1, hence the packing range of 0 to 0.
            for (std::size_t p = 0; p < 4 && status == 0; ++p) {
                std::copy(r.line.begin(), r.line.end(), r.work.begin());
                PIX_MAP_LUT(r.work.data(), r.planes[p].data(), r.H8);
                PACK_1BIT(r.work, r.packed, 0, 0, r.H8);
                if (p < 3) {
                    PCL_WRITE_PLANE(r.handle, r.packed, r.H8 / 8, status);
                } else {
                    // The last plane is sent as a row, which completes the raster row and moves on
                    // to the next; the three before it must not do so.
                    PCL_WRITE_ROW(r.handle, r.packed, r.H8 / 8, status);
                }
            }
        }
        // The check comes after the whole column, so a break never leaves a raster row with some
        // of its planes or a cell with only its upper half.
        status = check_break(status);
    }
    return status;
}

// Formats 2 and 4: the screen columns from W - 1 down to 0, height H8.
StatusCode eps_columns(Render& r) {
    StatusCode status = 0;
    for (std::int32_t c = r.W - 1; c >= 0 && status == 0; --c) {
        r.read_column(c, r.H8);
        r.map_line(r.H8);
        // Depth mode 2 sends the mapped line itself, one byte a pixel; the packed depths replace
        // both out and count. H8 is a multiple of 8, so the divisions below leave no remainder.
        std::span<const std::uint8_t> out = r.line;
        std::int32_t count = r.H8;
        if (r.depth_mode == 0) {
            PACK_1BIT(r.line, r.packed, 0, r.threshold - 1, r.H8);
            out = r.packed;
            count = r.H8 / 8;
        } else if (r.depth_mode == 1) {
            PACK_4BIT(r.line, r.packed, r.threshold, r.H8);
            out = r.packed;
            count = r.H8 / 2;
        }
        if (r.format == 2) {
            PST_WRITE_GREY(r.handle, out, count, status);
        } else {
            PST_WRITE_COLOR(r.handle, out, count, status);
        }
        status = check_break(status);
    }
    return status;
}

// Formats 1, 5 and 6: rows of the rectangle read at once; TIFF top row
// first, BMP bottom row first.
StatusCode raster_rows(Render& r) {
    // The rectangle is copied before the first row is written, so anything drawn during the break
    // checks does not reach the picture. The column outputs read the live screen instead.
    r.screen.assign(static_cast<std::size_t>(r.W) * static_cast<std::size_t>(r.H), 0);
    V_GET_IMAGE(r.screen, 0, 0, r.W, r.H);
    StatusCode status = 0;
    for (std::int32_t i = 0; i < r.H && status == 0; ++i) {
        r.take_row(r.format == 6 ? r.H - 1 - i : i);
        std::span<const std::uint8_t> out = r.line;
        std::int32_t count = r.Wt;
        // Wt was padded for the depth in render, so the byte counts are exact: a width of 1021
        // gives 1024 pixels and 128 bytes in 1-bit grey, or 1022 pixels and 511 bytes in 4-bit
        // grey.
        if (r.depth_mode == 0) {
            PACK_1BIT(r.line, r.packed, 0, r.threshold - 1, r.Wt);
            out = r.packed;
            count = r.Wt / 8;
        } else if (r.depth_mode == 1) {
            PACK_4BIT(r.line, r.packed, r.threshold, r.Wt);
            out = r.packed;
            count = r.Wt / 2;
        }
        if (r.format == 6) {
            BMP_WRITE_ROW(r.handle, out, count, status);
        } else {
            TIFF_WRITE(r.handle, out, count, status);
        }
        status = check_break(status);
    }
    return status;
}

// Runs in a fixed order: choose depth and threshold, build the tables, open the output, build the
// maps, size the buffers, write the rows, end the output. Once a handle is open there must be no
// early return, as the end at the bottom closes it.
StatusCode render(Render& r, TextIn name, std::int32_t& threshold, std::int32_t greyscale) {
    if (r.format == 7) {
        r.show_title();
        std::int32_t mode = 1;
        return PRINT_OPEN_OUTPUT(name, mode);
    }
    // Tested before the range check, and before anything is opened or the caller's threshold is
    // changed.
    if (r.format == 8 || r.format == 9) return kPrintFormatNoOutput;
    if (r.format < 0 || r.format > 9) return kWinInvalidParameter;

    const std::int32_t format = r.format;
    // The colour outputs always carry the screen's own 256 colours: folded
    // into 16, every plot, overlay and window colour became one of the two
    // ends of the image scale (a plot printed as a solid area) and the image
    // levels lost three in four of their steps.  The flag still sets the
    // depth of the grey and PCL outputs.
    const std::int32_t dm = format >= 4 ? 2 : (greyscale != 0 ? 1 : 0);
    r.depth_mode = dm;
    // 63 is the last index that the 16-colour table samples, so with it the plane maps spread the
    // same indices 0 to 63 over the 16 entries.
    if ((format == 3 && dm == 1) || format == 4 || ((format == 5 || format == 6) && dm == 1))
        threshold = 63;
    r.threshold = threshold;

    PrintColourTable table16;
    PrintColourTable table256;
    // Built for the 256-colour outputs too, because print_colour_map takes it to find the dark
    // end.
    print_colour_table16(DisplayPalette, table16);
    if (dm == 2) print_colour_table256(DisplayPalette, table256);
    const PrintColourTable& table = dm == 2 ? table256 : table16;
    const std::int32_t bits = dm == 2 ? 8 : 4;
    const std::int32_t highest = dm == 2 ? 255 : 15;

    const std::int32_t W = r.W;
    const std::int32_t H = r.H;
    r.H8 = round_up(H, 8);
    // The padding must be settled before the output is opened, since the header carries this width
    // and each row must match it.
    r.Wt = W;
    if (format == 1 && dm == 0) r.Wt = round_up(W, 8);
    if ((format == 1 || format == 5 || format == 6) && dm == 1) r.Wt = round_up(W, 2);

    StatusCode status = 0;
    switch (format) {
        case 0:
        case 3:
            PCL_SET_WIDTH(kPclPrintWidth);
            // Format 0 in grey doubles the extent because pcl_columns writes two raster rows for
            // each screen column.
            r.handle = PCL_BEGIN(name, 0, format == 0 && dm == 1 ? 2 * W - 2 : W - 1, status);
            break;
        case 1:
            TIFF_SET_DEPTH(dm == 0 ? 1 : 4);
            r.handle = TIFF_BEGIN(name, r.Wt, H, status);
            break;
        case 2:
            PST_SET_DEPTH(dm == 0 ? 1 : 4);
            // Height and width change places, as each screen column is written as one row of the
            // picture.
            r.handle = PST_BEGIN_GREY(name, r.H8, W, status);
            break;
        case 4:
            r.handle = PST_BEGIN_COLOR(name, r.H8, W, table.red, table.green, table.blue, bits,
                                       highest, status);
            break;
        case 5:
            r.handle = TIFF_BEGIN_COLOR(name, r.Wt, H, table.red, table.green, table.blue, bits,
                                        highest, status);
            break;
        default:
            r.handle = BMP_BEGIN(name, r.Wt, H, table.red, table.green, table.blue, bits,
                                 highest, status);
            break;
    }
    // Without a handle there is nothing to abandon or end. A valid handle with a nonzero status
    // goes on instead, so that the output is still closed.
    if (r.handle < 0) return status;

    if (format == 3 && dm == 1) {
        std::array<std::int32_t, 16> red{}, green{}, blue{};
        for (std::size_t k = 0; k < 16; ++k) {
            // Scales 0-255 to percent, rounding down: 128 becomes 50 and 255 becomes 99.
            red[k] = table16.red[k] * 100 / 256;
            green[k] = table16.green[k] * 100 / 256;
            blue[k] = table16.blue[k] * 100 / 256;
        }
        // Four one-bit planes address 2^4 = 16 entries, and entry k must match the value k that
        // print_plane_maps splits into bits.
        PCL_SET_PALETTE(r.handle, 4, 16, red, green, blue);
        print_plane_maps(threshold, table16, r.planes);
    } else {
        std::int32_t fr = 0, fg = 0, fb = 0, br = 0, bg = 0, bb = 0;
        v_get_table_rgb(fr, fg, fb, V_COLOR_WINFG(), DisplayPalette);
        v_get_table_rgb(br, bg, bb, V_COLOR_WINBG(), DisplayPalette);
        auto rgb = [](std::int32_t red, std::int32_t green, std::int32_t blue) {
            return Rgb{static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                       static_cast<std::uint8_t>(blue)};
        };
        print_colour_map(format, dm, table16, V_NO_PALETTE() != 0, rgb(fr, fg, fb),
                         rgb(br, bg, bb), r.map);
    }

    // Buffers for the longest row or column, with room for the padding.
    const std::size_t longest =
        static_cast<std::size_t>(std::max({r.H8, r.Wt, W, 8}));
    // No packing gives more than one byte a pixel, so one length serves all four buffers. The
    // minimum of 8 keeps them from being empty when the area has no size.
    r.line.assign(longest, 0);
    r.work.assign(longest, 0);
    r.packed.assign(longest, 0);
    r.packed2.assign(longest, 0);

    // After a failed header write no rows are written: the header's status is
    // the result.
    if (status == 0) {
        // The column outputs read the screen while they write, so the title has to be on it before
        // the first column. It waits for a good header, so a failed open does not draw it.
        if (format == 0 || format == 2 || format == 3 || format == 4) r.show_title();
        switch (format) {
            case 0:
            case 3: status = pcl_columns(r); break;
            case 2:
            case 4: status = eps_columns(r); break;
            default: status = raster_rows(r); break;
        }
    }
    // A failed write keeps the earlier file: the picture is not put in its
    // place.  A break keeps the rows drawn so far as a shorter picture.
    if (status != 0 && status != kRenderInterrupted) picture::abandon(r.handle);
    // Kept in its own variable so that ending the output cannot hide a failure or break in the
    // rows. Abandoning has to come before the end call, which finishes the file.
    StatusCode ended = 0;
    switch (format) {
        case 0:
        case 3: PCL_END(r.handle, ended); break;
        case 1:
        case 5: TIFF_END(r.handle, ended); break;
        case 2:
        case 4: PST_END(r.handle, ended); break;
        default: BMP_END(r.handle, ended); break;
    }
    return status != 0 ? status : ended;
}

}  // namespace

void print_colour_table16(std::span<const std::uint8_t> palette, PrintColourTable& table) {
    for (std::int32_t k = 0; k < 16; ++k) {
        const auto i = static_cast<std::size_t>(k);
        // Spreads 16 entries over indices 0 to 63: k = 1 takes index 4, k = 7 takes 29 and k = 15
        // takes 63.
        v_get_table_rgb(table.red[i], table.green[i], table.blue[i], std::min(63, 63 * k / 15),
                        palette);
    }
    // A grey of 241 sums to 723 and becomes 255, while 240 sums to exactly 720 and stays. Only
    // entry 15 is lifted; a bright entry 0 of a reversed palette is left alone.
    if (brightness(table, 15) > 720) table.red[15] = table.green[15] = table.blue[15] = 255;
}

// Table and pixels must share one numbering, because the 256-colour outputs send mapped screen
// indices without scaling them.
void print_colour_table256(std::span<const std::uint8_t> palette, PrintColourTable& table) {
    for (std::int32_t k = 0; k < 256; ++k) {
        const auto i = static_cast<std::size_t>(k);
        v_get_table_rgb(table.red[i], table.green[i], table.blue[i], k, palette);
    }
}

void print_colour_map(std::int32_t format, std::int32_t depth_mode, const PrintColourTable& table16,
                      bool no_palette, Rgb foreground, Rgb background, PrintColourMap& map) {
    // Starting from the identity lets every index that no branch below sets pass through
    // unchanged.
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<std::uint8_t>(i);
    auto set = [&map](std::int32_t index, std::int32_t value) {
        map[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value);
    };
    // The ends of the index range put text and background on opposite sides of any threshold from
    // 1 to 255.
    if (format >= 0 && format <= 3) {
        set(V_COLOR_WINFG(), 255);
        set(V_COLOR_WINBG(), 0);
    } else if (depth_mode == 2) {
        // Without a palette the identity stands, and the window colours keep their own entries of
        // the colour table.
        if (!no_palette) {
            set(V_COLOR_WINFG(), V_COLOR_BLACK());
            set(V_COLOR_WINBG(), V_COLOR_WHITE());
            set(V_COLOR_BORDER(), V_COLOR_BLACK());
        }
    } else if (depth_mode == 1) {
        // The two ends are 0 and 255: with the darker colour in entry 0, dark is 0 and bright 255;
        // otherwise they swap.
        const std::int32_t dark = dark_first(table16) ? 0 : 255;
        const std::int32_t bright = 255 - dark;
        set(V_COLOR_BLACK(), dark);
        set(V_COLOR_WHITE(), bright);
        set(V_COLOR_BORDER(), dark);
        const auto sum = [](Rgb c) { return c.r + c.g + c.b; };
        // Matters only without a palette. White text on black compares 0 > 765, which is false, so
        // the foreground goes to the bright end; equal sums do the same.
        const bool background_brighter = sum(background) > sum(foreground);
        const bool foreground_dark = !no_palette || background_brighter;
        set(V_COLOR_WINFG(), foreground_dark ? dark : bright);
        set(V_COLOR_WINBG(), foreground_dark ? bright : dark);
    }
}

void print_plane_maps(std::int32_t threshold, const PrintColourTable& table16,
                      std::array<PrintColourMap, 4>& maps) {
    // Keeps the division below from dividing by zero when the caller passes a threshold of 0 or
    // less.
    const std::int32_t t = std::max(threshold, 1);
    for (std::int32_t i = 0; i < 256; ++i) {
        // With a threshold of 63, index 32 gives 480 / 63 = 7, so planes 0 to 2 hold 1 and plane 3
        // holds 0. Indices above the threshold are held at 15.
        const std::int32_t v = std::min(15, 15 * i / t);
        for (std::size_t p = 0; p < 4; ++p)
            maps[p][static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((v >> p) & 1);
    }
    // The same bit in all four planes selects entry 0 or entry 15, the two ends of the table. This
    // must follow the loop, which has already given these indices scaled values.
    const std::uint8_t foreground = dark_first(table16) ? 0 : 1;
    for (std::size_t p = 0; p < 4; ++p) {
        maps[p][static_cast<std::size_t>(V_COLOR_WINFG())] = foreground;
        maps[p][static_cast<std::size_t>(V_COLOR_WINBG())] = static_cast<std::uint8_t>(1 - foreground);
    }
}

StatusCode PRINT_RENDER(std::int32_t /*command_mode*/, TextIn name, std::int32_t format,
                        std::int32_t& threshold, std::int32_t greyscale) {
    // Paired with V_POP below, around the changes of draw mode and current area. render returns
    // here on every path, so a new early return between the two would leave the pair open.
    V_PUSH();
    V_SET_DRAW_MODE(0);
    StatusCode selected = 0;
    WIN_SELECT(kWinClient, selected);
    std::int32_t inuse = 0, x = 0, y = 0, w = 0, h = 0, background = 0, depth = 0, fixed = 0;
    FixedText<80> viewport_title;
    V_INQUIRE(-1, inuse, x, y, w, h, background, depth, fixed, viewport_title.span());

    Render r;
    r.format = format;
    // Holds both sides between 0 and kMaxSide, so the roundings and buffer sizes in render never
    // start from a negative or oversized value.
    r.W = std::clamp(w, 0, Framebuffer::kMaxSide);
    r.H = std::clamp(h, 0, Framebuffer::kMaxSide);
    print_title(r.title.span());
    const StatusCode status = render(r, name, threshold, greyscale);

    // Blanks the message line whatever the result, so a title shown for the print does not stay on
    // the screen.
    ui_show_message_seam(" ");
    V_POP();
    return status;
}

}  // namespace drav
