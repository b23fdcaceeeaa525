/*
 * Runs one collection into a 4-byte pixel image and brings its header up to date. The three ADDREQ
 * entries pack their arguments into a Collection and call run, which swaps in a linear table where
 * asked, calls collect, restores the table and marks the frame as collected. collect clears or
 * unpacks the image, draws the test pattern, loops over the sub-exposures, then writes totals,
 * angles and geometry into the header and sets the border. The pixels are summed last, because the
 * border changes them. Frame state, bar-graph profile and flood table are shared with the rest of
 * the program, so a temporary change to them must be undone before returning.
 */
#include "instrument/add_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "settings/system_config.h"
#include "display/display_frame.h"
#include "display/display_services.h"
#include "frames/fra_read.h"
#include "frames/fra_scale.h"
#include "frames/frame_image.h"
#include "frames/geo.h"
#include "frames/hdr_catalogue.h"
#include "instrument/add_bargraph_file.h"
#include "instrument/add_overlays.h"
#include "instrument/det_live.h"
#include "instrument/det_services.h"
#include "frames/frame_baseline.h"
#include "instrument/gc_services.h"
#include "shell/cmd_support.h"
#include "support/rounding.h"
#include "support/str.h"
#include "support/scratch_buffer.h"
#include "support/timeutil.h"
#include "ui/brk.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

// A collection that ends this much before its seconds ended early.
constexpr float kEarlyEnd = 0.005F;

// The X and Y tables of a multiwire flood table.
constexpr std::size_t kXyEntries = 2 * kFloodTableEntries;
// The flood table of the running ADDREQ_LINEAR (the display may use the
// scratch buffer meanwhile).
std::vector<std::int32_t> g_saved_table;

// flood sends its first sub-exposure through DETCOL_FLOOD with the receiving buffer; linear
// exchanges the flood table for the run and draws the bar graph over the picture.
enum class Entry { normal, flood, linear };

void set_pixel(std::span<std::int32_t> image, std::size_t index, std::int32_t value) {
    // The border loop goes by the configured frame size, which may exceed the image passed in;
    // pixels outside are dropped.
    if (index < image.size()) image[index] = value;
}

void select_image_window() {
    StatusCode status = 0;
    WIN_SELECT(1, status);
}

void clear_window() {
    V_SET_BACKGROUND(0);
    V_CLEAR(0, 0, 9999, 9999);
}

// The drive-scan flag, read without changing it.
std::int32_t scan_frame_flag() {
    // The only access is a call that sets a value and returns the old one, so the flag is 0 for a
    // moment and then put back. Nothing may look at it between the two calls.
    const std::int32_t flag = SET_SCAN_FRAME_FLAG(0);
    SET_SCAN_FRAME_FLAG(flag);
    return flag;
}

void debug_line(const std::string& text) {
    if (DBG_LEVEL() >= 4) ERR_CONSOLE_LINE(text);
}

// The arguments of one collection, filled by position in the ADDREQ functions: a field moved here
// must be moved there too. Spans and pointers are borrowed and must outlast run.
struct Collection {
    Entry entry = Entry::normal;
    std::int32_t mode = 0;
    std::span<std::int32_t> image;
    HeaderOut header;
    const FloodCorrection* flood = nullptr;  // DETCOL's correction
    std::span<std::int32_t> table;           // the X/Y tables (flood: the receiving buffer)
    // Seconds asked for in all; 0 or less runs no detector.
    float T = 0.0F;
    std::int32_t count_limit = 0;
    std::int32_t pre_clear = 0;
    std::int32_t test_pattern = 0;
    std::int32_t real_time = 0;
    // The caller's white level. Its size is the display limit, and its sign is kept when the live
    // display changes the level.
    std::int32_t* white = nullptr;
    // Seconds between clearings of the frame, and so the length of one sub-exposure; 0 collects in
    // one piece.
    float S = 0.0F;
    // Seconds to hold the bar graph between sub-exposures; above 0 it also switches the bar graph
    // on.
    float B = 0.0F;
    AddStartRoutine start = nullptr;
};

// Steps 2 to 11 of a collection; the caller restores a linear table.
StatusCode collect(Collection& c) {
    const std::int32_t N = system_config().frame_size;
    // Must stay the same test as in DETECTOR_ADD, which makes the new header.
    const bool fresh = frame_memory().frame_invalid != 0 || c.pre_clear != 0;
    // Never more than the image holds, even when the configured size asks for more.
    const std::size_t frame_pixels = std::min(
        c.image.size(), static_cast<std::size_t>(std::max(N, 0)) * static_cast<std::size_t>(std::max(N, 0)));
    if (fresh) {
        std::fill_n(c.image.begin(), frame_pixels, 0);
        if (c.real_time != 0) {
            StatusCode s = 0;
            WIN_SELECT(1, s);
            V_PUSH();
            clear_window();
            V_POP();
        }
    } else {
        // A kept frame may hold the packed pixels of a load or display:
        // counts are added onto 4-byte pixels only.
        StatusCode s = 0;
        FRA_EXP32(std::as_writable_bytes(c.image), c.header, scratch_buffer_bytes(), s);
        if (s != 0) return s;
    }
    select_image_window();
    FRA_SET_SCALE_FROM_DETECTOR();
    // The header's own size is preferred. A value that cannot be read falls back to N, and the
    // clamp keeps a bad header from giving zero or oversized loops.
    std::int32_t ncols = N;
    std::int32_t nrows = N;
    {
        StatusCode s = 0;
        HDR_GET_NUM(c.header, kHdrNcols, std::span<std::int32_t>(&ncols, 1), s);
        if (s != 0) ncols = N;
        s = 0;
        HDR_GET_NUM(c.header, kHdrNrows, std::span<std::int32_t>(&nrows, 1), s);
        if (s != 0) nrows = N;
        ncols = std::clamp(ncols, 1, kFrameMaxSide);
        nrows = std::clamp(nrows, 1, kFrameMaxSide);
    }
    const std::int32_t white_abs = std::abs(*c.white);

    if (c.test_pattern != 0) {
        add_test_pattern(c.image, nrows, ncols, c.table);
        // With a reset interval the pattern's pixels are wiped after the first sub-exposure and
        // not written again, so the grid is also drawn on the screen as an overlay.
        if (c.S != 0.0F) {
            V_PUSH();
            V_SET_WMASK(255);
            ADD_DRAW_GRID();
            V_POP();
        }
        if (c.real_time != 0) {
            // The frame may still be marked invalid, as that mark goes only when the collection
            // succeeds. It is lifted for this one drawing and then put back.
            const std::int32_t invalid = frame_memory().frame_invalid;
            frame_memory().frame_invalid = 0;
            if (c.S != 0.0F) V_SET_WMASK(V_IMAGE_MASK());
            DISPLAY_FRAME(c.mode, "$FRAME", 0, 0, white_abs, nrows / 2, nrows / 2, 1);
            if (c.S != 0.0F) V_SET_WMASK(255);
            frame_memory().frame_invalid = invalid;
            select_image_window();
        }
    }

    const bool bar_graph = c.B > 0.0F;
    BarGraphProfile& profile = bar_graph_profile();
    // Without a count limit and a time no detector runs, and the steps after this block still
    // finish the frame. A test pattern can be made this way with 0 seconds.
    if (c.count_limit > 0 && c.T > 0.0F) {
        std::int32_t nover64 = 0, ncounts = 0, nontime = 0, nlate = 0;
        float cumulat = 0.0F, elapsda = 0.0F;
        StatusCode s = 0;
        // The totals are read before the detector starts, so a header that cannot be read ends the
        // command with no counts taken.
        HDR_GET_NUM(c.header, kHdrNover64, std::span<std::int32_t>(&nover64, 1), s);
        if (s == 0) HDR_GET_NUM(c.header, kHdrNcounts, std::span<std::int32_t>(&ncounts, 1), s);
        if (s == 0) HDR_GET_NUM(c.header, kHdrNontime, std::span<std::int32_t>(&nontime, 1), s);
        if (s == 0) HDR_GET_NUM(c.header, kHdrNlate, std::span<std::int32_t>(&nlate, 1), s);
        if (s == 0) HDR_GET_NUM(c.header, kHdrCumulat, std::span<float>(&cumulat, 1), s);
        if (s == 0) HDR_GET_NUM(c.header, kHdrElapsda, std::span<float>(&elapsda, 1), s);
        if (s != 0) return s;
        // A frame that is kept continues from the seconds it has; one that is new, or will be
        // cleared at intervals, starts from 0.
        const float base = fresh || c.S != 0.0F ? 0.0F : elapsda;
        const SubExposures plan = add_sub_exposures(c.T, c.S);
        float sub = plan.sub;
        // A adds up the planned seconds and decides when the exposure is complete; E holds the
        // counted seconds since the last clearing.
        float A = 0.0F, E = 0.0F;
        float taken = 0.0F;         // seconds the detector really counted
        bool at_limit = false;      // a sub-exposure ended by the count limit
        // Counts over all sub-exposures, for the limit test; 64 bits because each of them may come
        // near the int32 range.
        std::int64_t C = 0;
        std::int32_t overflow = 0, counts = 0, on_time = 0, flags = 0;
        float elapsed = 0.0F;
        std::int32_t poll = -1;
        StatusCode status = 0;
        for (std::int32_t i = 1; i <= plan.n; ++i) {
            debug_line("DETCOL: " + std::to_string(i) + " " + std::to_string(plan.n) + " " +
                       std::to_string(c.count_limit) + " " + std::to_string(sub) + " " +
                       std::to_string(*c.white));
            // Only the first sub-exposure of a flood collection fills the receiving buffer; later
            // ones go through DETCOL like the others.
            if (i == 1 && c.entry == Entry::flood) {
                counts = 0;
                std::int32_t w = white_abs;
                DETCOL_FLOOD(c.image, c.table, c.count_limit, sub, c.real_time, w, c.start,
                             overflow, counts, on_time, flags, elapsed, nrows, status);
            } else {
                std::int32_t overlays = c.test_pattern;
                DetStartRoutine start = c.start;
                // The panel's events are this sub-exposure's: a later one
                // starts on a frame cleared after the one before.
                counts = 0;
                // The start routine belongs to the start of the whole exposure, so later
                // sub-exposures get the empty one. The bar-graph overlay begins here too, once the
                // sub-exposure before has given a profile.
                if (i > 1) {
                    start = ADD_NO_CALLBACK;
                    if (c.entry == Entry::linear) overlays += kDetOverlayBarGraph;
                }
                if (!(i > 1 && c.entry == Entry::flood)) elapsed = base + E;
                // DETCOL is given the size alone, and what it leaves in w is stored with the old
                // sign: with white at -7, a w of 15 is stored as -15.
                std::int32_t w = white_abs;
                DETCOL(c.image, *c.flood, c.count_limit, sub, c.real_time, w, start, overlays,
                       overflow, counts, on_time, flags, elapsed, nrows, status);
                *c.white = *c.white < 0 ? -w : w;
            }
            debug_line("DETCOL exit -- alrmflag,ier= " + std::to_string(flags) + " " +
                       std::to_string(status) + " " + std::to_string(elapsed));
            if (status != 0) return status;
            // The planned length is added, not the counted one, so small timing differences cannot
            // cause an extra sub-exposure.
            A += sub;
            E += elapsed;
            taken += elapsed;
            C += counts;
            // The detector ends a collection early, unasked, only at the count
            // limit (an interrupted flood collection sets no abort bit).
            at_limit = (flags & 6) == 0 &&
                       (C >= c.count_limit ||
                        (!(i == 1 && c.entry == Entry::flood) && elapsed < sub - kEarlyEnd));
            // The profile must be taken now, because the reset below sets the pixels to 0.
            if (bar_graph) add_bar_profile(c.image, nrows, ncols, profile.rows);
            bool drawn = false;
            // Complete when the planned seconds are reached, the count limit is met, or either
            // abort bit is set.
            const bool done = A >= c.T || at_limit || (flags & 6) != 0;
            bool leave = done;
            if (!leave) {
                GC_POLL(poll);
                // While the drive-scan flag is set, a poll result other than -1 ends the exposure
                // as well.
                if (scan_frame_flag() != 0 && poll != -1) leave = true;
            }
            // The last sub-exposure is not cleared, as its pixels are the frame that stays.
            if (!leave && c.S != 0.0F && i != plan.n) {
                TIME_SLEEP(0.25F);
                std::fill_n(c.image.begin(), frame_pixels, 0);
                V_SET_BACKGROUND(0);
                select_image_window();
                // Without a palette the whole window is cleared and the overlays are drawn again.
                // With one, the write mask limits the clearing to the image bits, so the grid
                // survives.
                if (V_NO_PALETTE() != 0) {
                    clear_window();
                    if (c.test_pattern != 0) {
                        ADD_DRAW_GRID();
                        V_SET_BACKGROUND(0);
                    }
                    if (c.entry == Entry::linear) {
                        ADD_DRAW_BARGRAPH();
                        V_SET_BACKGROUND(0);
                    }
                } else {
                    if (c.test_pattern != 0) V_SET_WMASK(V_IMAGE_MASK());
                    clear_window();
                    V_SET_WMASK(255);
                }
                // The pixels are 0 again, so the seconds that describe them restart as well. The
                // next piece is what is left, at most S: 10 s at intervals of 4 s run as 4, 4 and
                // 2.
                E = 0.0F;
                cumulat = 0.0F;
                sub = std::min(c.T - A, c.S);
            }
            if (!leave && CMD_CHECK_INTERRUPT() != 0) leave = true;
            // Between two sub-exposures the graph is held for B seconds; drawn keeps the exit
            // below from drawing it a second time.
            if (!leave && bar_graph) {
                select_image_window();
                ADD_DRAW_BARGRAPH();
                V_SET_BACKGROUND(0);
                TIME_BUSY_WAIT(c.B);
                drawn = true;
            }
            // The plan's count ends the loop even when rounding has left the planned seconds a
            // little short of T.
            if (leave || i == plan.n) {
                if (bar_graph && !drawn) {
                    select_image_window();
                    ADD_DRAW_BARGRAPH();
                    V_SET_BACKGROUND(0);
                }
                break;
            }
        }
        debug_line("ADDREQ done: " + std::to_string(poll) + " " +
                   std::to_string(scan_frame_flag()) + " " +
                   std::to_string(CMD_CHECK_INTERRUPT()) + " " + std::to_string(flags) + " " +
                   std::to_string(status));

        // Added in 64 bits and held to the int32 range of the header fields: 2147483000 + 1000
        // becomes 2147483647 instead of wrapping.
        const auto add32 = [](std::int32_t a, std::int64_t b) {
            return static_cast<std::int32_t>(
                std::clamp<std::int64_t>(a + b, INT32_MIN, INT32_MAX));
        };
        // These add the last sub-exposure only, since the pixels of the earlier ones were cleared.
        // With no reset interval that is the whole exposure.
        nover64 = add32(nover64, overflow);
        ncounts = add32(ncounts, counts);
        nontime = add32(nontime, on_time);
        nlate = add32(nlate, static_cast<std::int64_t>(counts) - on_time);
        if (const std::string warning = add_rate_warning(counts, on_time, elapsed); !warning.empty())
            CMD_SHOW_NOTICE(warning);
        cumulat += E;
        // The notice gives the seconds of all sub-exposures, as the limit applies to their sum.
        if (at_limit) CMD_SHOW_NOTICE(add_count_limit_notice(c.count_limit, taken));
        if (bar_graph) ADD_WRITE_BARGRAPH(profile.rows, static_cast<std::int32_t>(kBarGraphPoints));
        // A kept frame retains the ending angles of the collection that began it.
        if (fresh) {
            GcVector positions{};
            GC_GET_ANGLES(positions);
            const std::array<float, 4> ending{positions[0], positions[1], positions[2],
                                              positions[3]};
            const std::array<float, 4> ending2{positions[4], positions[5], positions[6],
                                               positions[7]};
            if (s == 0) HDR_PUT_NUM(c.header, kHdrEnding, ending, s);
            if (s == 0) HDR_PUT_NUM(c.header, kHdrEnding2, ending2, s);
        }
        if (s == 0)
            HDR_PUT_TEXT(c.header, kHdrCorrect,
                         correction_stored_name(flood_correction().name, kCorrectionHeaderText), 0, s);
        if (s == 0)
            HDR_PUT_TEXT(c.header, kHdrWarpfil,
                         correction_stored_name(spatial_correction().name, kCorrectionHeaderText), 0,
                         s);
        // The two differ when the frame was reset: 10 s at intervals of 4 s give 10 s counted in
        // all, but 2 s behind the pixels that remain.
        const std::array<float, 1> elapsdr{taken};
        const std::array<float, 1> elapsda_out{E + base};
        if (s == 0) HDR_PUT_NUM(c.header, kHdrNover64, std::span<const std::int32_t>(&nover64, 1), s);
        if (s == 0) HDR_PUT_NUM(c.header, kHdrNcounts, std::span<const std::int32_t>(&ncounts, 1), s);
        if (s == 0) HDR_PUT_NUM(c.header, kHdrNontime, std::span<const std::int32_t>(&nontime, 1), s);
        if (s == 0) HDR_PUT_NUM(c.header, kHdrNlate, std::span<const std::int32_t>(&nlate, 1), s);
        if (s == 0) HDR_PUT_NUM(c.header, kHdrCumulat, std::span<const float>(&cumulat, 1), s);
        if (s == 0) HDR_PUT_NUM(c.header, kHdrElapsdr, elapsdr, s);
        if (s == 0) HDR_PUT_NUM(c.header, kHdrElapsda, elapsda_out, s);
        if (s != 0) return s;

        FRA_SET_GEOMETRY_SOURCE(0);
        FRA_SET_GEOMETRY_SIZE(N);
        std::int32_t source = 0;
        float cx = 0, cy = 0, distance = 0, wavelength = 0;
        std::array<float, 9> matrix{};
        std::array<float, 6> detector{};
        StatusCode g = 0;
        FRA_GET_GEOMETRY(source, cx, cy, distance, wavelength, matrix, detector, g);
        // Without a geometry the header keeps its cell, matrix and detector values, and the
        // collection still succeeds.
        if (g == 0) {
            std::array<float, 6> cell{};
            float inverse_volume = 0.0F;
            GEO_CELL_FROM_VECTORS(matrix, cell, inverse_volume, s);
            if (s != 0) return s;
            // The header takes the matrix with rows and columns exchanged, the second detector
            // value with its sign turned, and the third in centimetres times 512/N: half at N =
            // 1024, unchanged at 512.
            std::array<float, 9> transposed{};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) transposed[3 * i + j] = matrix[3 * j + i];
            detector[1] = -detector[1];
            detector[2] = FRA_PIXELS_TO_CM(detector[2]) * 512.0F / static_cast<float>(N);
            HDR_PUT_NUM(c.header, kHdrCell, cell, s);
            if (s == 0) HDR_PUT_NUM(c.header, kHdrMatrix, transposed, s);
            if (s == 0) HDR_PUT_NUM(c.header, kHdrDetpar, detector, s);
            if (s != 0) return s;
        }
    }

    std::array<std::int32_t, 5> nexp{};
    StatusCode s = 0;
    HDR_GET_NUM(c.header, kHdrNexp5, std::span<std::int32_t>(nexp), s);
    // Shared with code outside this function, so it is set for every frame; a header without the
    // values gives 0, not the offset of the frame before.
    FrameBaselineOffset = s == 0 ? nexp[2] : 0;

    // A flood collection keeps its edge pixels. Elsewhere the outermost pixels become 0, or 16
    // with a test pattern, which is what a single mark on an empty pixel gives.
    if (c.entry != Entry::flood) {
        const std::int32_t border = c.test_pattern != 0 ? 16 : 0;
        const auto n = static_cast<std::size_t>(std::max(N, 0));
        for (std::size_t k = 0; k < n; ++k) {
            set_pixel(c.image, k, border);
            set_pixel(c.image, (n - 1) * n + k, border);
            set_pixel(c.image, k * n, border);
            set_pixel(c.image, k * n + n - 1, border);
        }
    }
    // NCOUNTS is what the frame holds once its border is set: the detector's
    // own count knows nothing of the soft flood correction, the border or a
    // test pattern.
    const std::int32_t ncounts = image_pixel_sum(c.image, N);
    s = 0;
    HDR_PUT_NUM(c.header, kHdrNcounts, std::span<const std::int32_t>(&ncounts, 1), s);
    return s;
}

StatusCode run(Collection& c) {
    const std::int32_t N = system_config().frame_size;
    // A table too short for both halves is neither replaced nor restored, and the collection runs
    // with it as it is.
    const bool linear = c.entry == Entry::linear && c.table.size() >= kXyEntries;
    if (linear) {
        CMD_SHOW_MESSAGE("Setting up linear flood-field table...");
        // Saved before add_linear_tables overwrites it; the copy is sized from the table at each
        // run.
        g_saved_table.assign(c.table.begin(), c.table.begin() + kXyEntries);
        add_linear_tables(c.table, N);
        TIME_BUSY_WAIT(0.5F);
        CMD_SHOW_MESSAGE(" ");
    }
    // The status is held, not returned at once, because the operator's flood table has to be put
    // back after a failure too.
    const StatusCode status = collect(c);
    if (linear) {
        CMD_SHOW_MESSAGE("Restoring flood-field table...");
        std::copy(g_saved_table.begin(), g_saved_table.end(), c.table.begin());
        TIME_BUSY_WAIT(0.5F);
        CMD_SHOW_MESSAGE(" ");
    }
    // After a failure the frame marks stay as they were, so a new frame that was never finished is
    // not taken for a valid one.
    if (status == 0) {
        FrameMemory& m = frame_memory();
        m.frame_invalid = 0;
        m.collected_unsaved = true;
        // The break the detector layer sets again when the operator stopped it.
        m.collected_partial = BRK_PENDING() != 0;
        // The live display drew the frame as it ended.
        m.on_screen = c.real_time != 0 && *c.white != 0;
        // A panel that followed the collection ends on the frame's own counts
        // and seconds, as its header now holds them.
        std::int32_t counts = 0;
        float seconds = 0.0F;
        StatusCode s = 0;
        HDR_GET_NUM(c.header, kHdrNcounts, std::span<std::int32_t>(&counts, 1), s);
        if (s == 0) HDR_GET_NUM(c.header, kHdrCumulat, std::span<float>(&seconds, 1), s);
        if (s == 0) det_layer_services().live_counts(counts, seconds);
    }
    // Called after a failure as well, so the panel does not stay in its collecting state.
    display_info_panel_collection_end();
    return status;
}

}  // namespace

// Status 0 lets the collection go on.
void ADD_NO_CALLBACK(StatusCode& status) { status = 0; }

std::string add_onto_frame_text(HeaderIn header) {
    FixedText<80> name;
    StatusCode status = 0;
    HDR_GET_TEXT(header, kHdrFilenam, name.span(), 0, status);
    std::string text(text_trim(name.view()));
    // A frame without a usable name is described in words instead. The seconds are added only when
    // the header yields them.
    if (status != 0 || text.empty() || text == "?") text = "the frame collected last, not saved";
    float counted = 0.0F;
    status = 0;
    HDR_GET_NUM(header, kHdrCumulat, std::span<float>(&counted, 1), status);
    if (status == 0) text += " (" + str_real_text(counted, 6) + " s counted)";
    return text;
}

std::string add_count_limit_notice(std::int32_t count_limit, float seconds) {
    char text[96];
    std::snprintf(text, sizeof text, "Stopped at the count limit of %d after %.2f s",
                  static_cast<int>(count_limit), static_cast<double>(seconds));
    return text;
}

std::string add_rate_warning(std::int32_t counts, std::int32_t on_time, float seconds) {
    // Refuses figures that give no meaningful share or rate; written as !(seconds > 0) so that a
    // NaN is refused too.
    if (counts <= 0 || on_time < 0 || on_time > counts || !(seconds > 0.0F)) return {};
    // With 1000000 counts, 900000 of them on time, in 2 s, the late share is 0.1 and the text
    // reads 0.50 Mcps and 10.0 %, provided 0.1 is above kAddLinearLateShare.
    const double late = static_cast<double>(counts - on_time) / counts;
    if (late <= kAddLinearLateShare) return {};
    char text[128];
    std::snprintf(text, sizeof text,
                  "Count rate %.2f Mcps beyond the detector's linear range: %.1f %% of "
                  "events late",
                  counts / static_cast<double>(seconds) / 1.0e6, 100.0 * late);
    return text;
}

SubExposures add_sub_exposures(float T, float S) {
    SubExposures r;
    if (S == 0.0F) {
        r.n = 1;
        r.sub = T;
        return r;
    }
    // For T = 10 and S = 4 this is round(3.25) = 3 pieces, the last shortened by collect. T = 6
    // and S = 2 give round(3.5) = 4, but collect stops after the third, when 6 s are reached.
    const double n = std::round((static_cast<double>(T) - 1.0) / S + 1.0);
    r.n = std::max(1, round_int(n));
    r.sub = std::min(T, S);
    return r;
}

void add_linear_tables(std::span<std::int32_t> table, std::int32_t n) {
    if (table.size() < kXyEntries || n < 1) return;
    // Table entries per pixel; a frame smaller than 512 uses the same step as one of 512.
    const std::int32_t q = static_cast<std::int32_t>(kFloodTableEntries) / std::max(n, 512);
    for (std::size_t i = 0; i < kFloodTableEntries; ++i) {
        const std::int64_t k = std::min<std::int64_t>(static_cast<std::int64_t>(i) / q, n - 1);
        // Byte offsets of 4-byte pixels: the first half gives the column, the second the row. With
        // n = 512, pixel 3 has 12 and 6144, and (6144 + 12) / 4 = 1539 = 3 * 512 + 3. Entries past
        // the last pixel repeat its offset.
        table[i] = static_cast<std::int32_t>(4 * k);
        table[kFloodTableEntries + i] = static_cast<std::int32_t>(4 * n * k);
    }
}

void add_mark_pixel(std::span<std::int32_t> image, std::int32_t nrows, std::int32_t ncols,
                    std::int64_t row, std::int64_t column, std::int32_t factor) {
    // Row and column are tested separately, as a column past the edge would otherwise land in the
    // next row.
    if (row < 0 || column < 0 || row >= nrows || column >= ncols) return;
    const auto index = static_cast<std::size_t>(row * ncols + column);
    if (index >= image.size()) return;
    // Taking at least 8 makes a mark visible on an empty pixel: 0 with factor 2 becomes 16, and a
    // second line crossing there makes it 32. The product is held to the int32 maximum.
    const std::int64_t v = std::int64_t{factor} * std::max(image[index], 8);
    image[index] = static_cast<std::int32_t>(std::min<std::int64_t>(v, INT32_MAX));
}

void ADD_PATTERN_POINTS(std::span<std::int32_t> image, std::int32_t nrows, std::int32_t ncols,
                        std::int32_t r0, std::int32_t c, std::int64_t x, std::int64_t y) {
    // Offsets of half the frame or more are dropped, so a circle larger than the frame is cut at
    // its edges.
    if (x >= nrows / 2 || y >= nrows / 2) return;
    add_mark_pixel(image, nrows, ncols, r0 + y, c + x, 2);
    // On an axis the mirrored point is the same pixel; marking it again would double it twice.
    if (x != 0) add_mark_pixel(image, nrows, ncols, r0 + y, c - x, 2);
    if (y != 0) {
        add_mark_pixel(image, nrows, ncols, r0 - y, c + x, 2);
        if (x != 0) add_mark_pixel(image, nrows, ncols, r0 - y, c - x, 2);
    }
}

void ADD_PATTERN_ELLIPSE(std::span<std::int32_t> image, std::int32_t nrows, std::int32_t ncols,
                         std::int32_t r0, std::int32_t c, std::int64_t rho) {
    // Midpoint ellipse drawing with both half-axes equal to rho, hence a circle. dx and dy are 2 *
    // a * x and 2 * a * y, kept up to date by adding. 64 bits are needed: a radius of 1120, used
    // for 2048 rows, starts dy at 2809856000.
    const std::int64_t a = rho * rho;
    std::int64_t x = 0, y = rho, dx = 0, dy = 2 * rho * rho * rho;
    std::int64_t d = a - rho * rho * rho + a / 4;
    // The flatter part of the arc: x advances at each step, and y drops when the midpoint lies
    // outside the curve.
    while (dx < dy) {
        ADD_PATTERN_POINTS(image, nrows, ncols, r0, c, x, y);
        if (d > 0) {
            y -= 1;
            dy -= 2 * a;
            d -= dy;
        }
        x += 1;
        dx += 2 * a;
        d += a + dx;
    }
    // Carries the decision value over to the steeper part, where y falls at each step and x
    // follows when needed.
    d -= (dx + dy) / 2;
    while (y >= 0) {
        ADD_PATTERN_POINTS(image, nrows, ncols, r0, c, x, y);
        if (d < 0) {
            x += 1;
            dx += 2 * a;
            d += dx;
        }
        y -= 1;
        dy -= 2 * a;
        d += a - dy;
    }
}

void add_test_pattern(std::span<std::int32_t> image, std::int32_t nrows, std::int32_t ncols,
                      std::span<const std::int32_t> table) {
    // Sizes are given for 512 rows and scaled up in whole steps. At 512 the centre is column 256,
    // row 255.
    const std::int32_t r_pix = std::max(1, nrows / 512);
    const std::int32_t c = nrows / 2;
    const std::int32_t r0 = nrows - c - 1;
    ADD_PATTERN_ELLIPSE(image, nrows, ncols, r0, c, 270LL * r_pix);
    ADD_PATTERN_ELLIPSE(image, nrows, ncols, r0, c, 280LL * r_pix);
    // With 512 rows the horizontal lines fall on rows 63, 127 and so on to 511, the vertical ones
    // on columns 0, 64 and so on to 448.
    const std::int32_t g = nrows / 8;
    for (std::int32_t k = 1; k <= 8; ++k)
        for (std::int32_t col = 0; col < nrows; ++col)
            add_mark_pixel(image, nrows, ncols, k * g - 1, col, 2);
    for (std::int32_t k = 0; k <= 7; ++k)
        for (std::int32_t row = 0; row < ncols; ++row)
            add_mark_pixel(image, nrows, ncols, row, 64LL * k * nrows / 512, 2);
    for (std::int32_t r = 0; r <= ncols - 2; ++r) {
        add_mark_pixel(image, nrows, ncols, r, r + 1, 2);
        add_mark_pixel(image, nrows, ncols, r, nrows - 1 - r, 2);
    }
    // What follows draws the diagonals through the flood table and needs both of its halves.
    if (table.size() < kXyEntries) return;
    const std::int64_t v = static_cast<std::int64_t>(kFloodTableEntries) / nrows;
    const auto entry = [&](std::size_t i) -> std::int64_t {
        return i < table.size() ? static_cast<std::uint32_t>(table[i]) : -1;
    };
    for (std::int64_t i = 0; i <= ncols - 2; ++i) {
        const std::int64_t y = entry(kFloodTableEntries + static_cast<std::size_t>(i * v));
        for (const std::int64_t xi : {(i + 1) * v, (nrows - 1 - i) * v}) {
            if (xi < 0 || xi >= static_cast<std::int64_t>(kFloodTableEntries) || y < 0) continue;
            const std::int64_t x = entry(static_cast<std::size_t>(xi));
            // Row and column offsets add up to a byte offset, and a quarter of it is the pixel.
            // With a linear table for 512 pixels, i = 3 gives (6144 + 16) / 4 = 1540, row 3 and
            // column 4, on the plain diagonal; another table shows where it moves the point.
            // Factor 4 sets these marks apart.
            const std::int64_t index = (y + x) / 4;
            if (index < 0 || index >= static_cast<std::int64_t>(nrows) * ncols) continue;
            add_mark_pixel(image, nrows, ncols, index / ncols, index % ncols, 4);
        }
    }
}

void add_bar_profile(std::span<const std::int32_t> image, std::int32_t nrows, std::int32_t ncols,
                     std::span<std::int32_t> rows) {
    std::fill(rows.begin(), rows.end(), 0);
    const std::int32_t r_pix = std::max(1, nrows / 512);
    for (std::int32_t col = 0; col < nrows; ++col) {
        float s = 0.0F, m = 0.0F;
        // The mean row of each column, weighted by counts, over the first third of the rows: 10
        // counts in row 20 and 30 in row 40 give 1400 / 40 = 35.
        for (std::int32_t k = 0; k < ncols / 3; ++k) {
            const auto index = static_cast<std::size_t>(k) * static_cast<std::size_t>(ncols) +
                               static_cast<std::size_t>(col);
            if (index >= image.size() || col >= ncols) break;
            const auto v = static_cast<float>(image[index]);
            s += v;
            m += static_cast<float>(k) * v;
        }
        // A column without counts keeps the 0 set above, and the division is avoided.
        if (s <= 0.0F) continue;
        const std::int32_t y = std::clamp(round_int(m / s), 0, ncols - 1);
        const auto j = static_cast<std::size_t>(col / r_pix);
        if (j >= rows.size()) continue;
        // At 1024 rows two columns share one point: the even one stores its row, the odd one
        // averages with it and halves the result to the 512 scale. Rows 100 and 103 give 102, then
        // 51.
        if (r_pix <= 1 || col % 2 == 0)
            rows[j] = y;
        else
            rows[j] = ((y + rows[j] + 1) / 2) / 2;
    }
}

StatusCode ADDREQ(std::int32_t mode, std::span<std::int32_t> image, HeaderOut header,
                  FloodCorrection& flood, float T, std::int32_t count_limit,
                  std::int32_t pre_clear, std::int32_t test_pattern, std::int32_t real_time,
                  std::int32_t& white, float S, AddStartRoutine start) {
    // A bar-graph time of 0 keeps the profile, its drawing and its file out of this entry.
    Collection c{Entry::normal, mode, image, header, &flood, flood.entries(), T, count_limit,
                 pre_clear, test_pattern, real_time, &white, S, 0.0F, start};
    return run(c);
}

StatusCode ADDREQ_LINEAR(std::int32_t mode, std::span<std::int32_t> image, HeaderOut header,
                         FloodCorrection& flood, float T, std::int32_t count_limit,
                         std::int32_t pre_clear, std::int32_t test_pattern,
                         std::int32_t real_time, std::int32_t& white, float S, float B,
                         AddStartRoutine start) {
    // The table to be exchanged is the one inside flood, the correction that DETCOL is given.
    Collection c{Entry::linear, mode, image, header, &flood, flood.entries(), T, count_limit,
                 pre_clear, test_pattern, real_time, &white, S, B, start};
    return run(c);
}

StatusCode ADDREQ_FLOOD(std::int32_t mode, std::span<std::int32_t> image, HeaderOut header,
                        std::span<std::int32_t> buffer, float seconds, std::int32_t counts,
                        std::int32_t pre_clear, std::int32_t test_pattern, std::int32_t real_time,
                        std::int32_t white, float reset_seconds, AddStartRoutine routine) {
    // white is this function's own copy, so a level changed during the live display does not reach
    // the caller. The current flood correction serves the sub-exposures after the first.
    Collection c{Entry::flood, mode, image, header, &flood_correction(), buffer, seconds, counts,
                 pre_clear, test_pattern, real_time, &white, reset_seconds, 0.0F, routine};
    return run(c);
}

}  // namespace drav
