/*
 * Runs the MASK commands: it builds, reads, saves and paints the active pixel mask, and lets the
 * user pick its two count thresholds on a histogram. A command fills its form, hands the answers
 * to a worker that does the job and, when that succeeds and script logging is on, records itself.
 * The workers share one mask store and tie it to the frame in memory: a mask of another size is
 * refused, and a load or create also sets the slot's mask name and the header's BITMASK and
 * OCTMASK. Painting keeps flags and a name per display slot, so that a later call can remove the
 * old paint or repeat it.
 */
#include "corrections/mask_cmd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "shell/param_record.h"
#include "settings/cfgstore.h"
#include "settings/system_config.h"
#include "settings/correction_state.h"
#include "corrections/mask_build.h"
#include "corrections/mask_file.h"
#include "corrections/mask_store.h"
#include "display/display_frame.h"
#include "display/display_state.h"
#include "frames/fra_layout.h"
#include "frames/fra_read.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "shell/app.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/slam.h"
#include "support/err.h"
#include "support/lnm.h"
#include "support/scratch_buffer.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/option_menu.h"
#include "ui/panels.h"
#include "ui/plot.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

// Returned when the current slot is outside 1..kDisplaySlots. The per-slot arrays are indexed with
// slot - 1, so this test has to come before they are touched.
constexpr StatusCode kNoDisplaySlot = 1030;
// The histogram starts out with this result, so an interrupt and a quit button both return it; an
// accepting button replaces it with 0.
constexpr StatusCode kInterrupted = 1029;

// ---- Parameter blocks and the option menu ------------------------------------------

const std::array<ParamRow, 1> kReadRows{{
    {"$1", "Active pixel mask filename",
     "Enter filename containing active pixel mask or \"$NULL\" to clear", "active.msk",
     kParamInputFile, kParamAsk | kParamRequired, 0.0F, 1.0F},
}};
// The output chooser, so that a new name can be given.
const std::array<ParamRow, 1> kSaveRows{{
    {"$1", "Active pixel mask filename", "Enter filename to store active pixel mask", "active.msk",
     kParamOutputFile, kParamAsk | kParamRequired, 0.0F, 1.0F},
}};
const std::array<ParamRow, 1> kViewRows{{
    {"$1", "Bit mask",
     "Enter filename of active pixel mask, \"$MASK\" for current, or \"$NULL\" to clear", "$MASK",
     kParamInputFile, kParamAsk | kParamRequired, 0.0F, 1.0F},
}};
// The row order is a contract: MASK_CREATE takes numbers[0] to numbers[3] as low, high, filter and
// border, and MASK_CREATE_LOAD_DEFAULTS rebuilds an older record in that order. The row count is
// repeated as 4 where the values are saved and recorded.
const std::array<ParamRow, 4> kCreateRows{{
    {"$1", "Low threshold", "Enter count threshold for inactive pixels", "1", kParamReal,
     kParamAsk | kParamRequired, 0.0F, 100.0F},
    {"$2", "Hi threshold", "Enter count threshold for inactive pixels", "4096", kParamReal,
     kParamAsk | kParamRequired, 15.0F, 1000000.0F},
    {"/FILTER", "Filter", "Check \"Y\" to filter out isolated pixels", "N", kParamTextYesNo, 0,
     0.0F, 1.0F},
    {"/BORDER", "Border", "Border width in pixels. 0=off", "1", kParamReal, kParamRequired, 0.0F,
     5.0F},
}};

// The limits of the octagon block are set from the frame size before each use.
const std::array<ParamRow, 8> kOctagonRows{{
    {"$1", "Min X", "Enter min X of integration mask (0-255 pixels)", "0.0", kParamReal,
     kParamAsk | kParamRequired, 0.0F, 511.0F},
    {"$2", "Min X+Y", "Enter min X+Y of integration mask (0-511 pixels)", "120.0", kParamReal,
     kParamAsk | kParamRequired, 0.0F, 1023.0F},
    {"$3", "Min Y", "Enter min Y of integration mask (0-255 pixels)", "0.0", kParamReal,
     kParamAsk | kParamRequired, 0.0F, 511.0F},
    {"$4", "Max X-Y", "Enter max X-Y of integration mask (0-511 pixels)", "902.0", kParamReal,
     kParamAsk | kParamRequired, 0.0F, 1023.0F},
    {"$5", "Max X", "Enter max X of integration mask (256-511 pixels)", "1023.0", kParamReal,
     kParamAsk | kParamRequired, 512.0F, 1023.0F},
    {"$6", "Max X+Y", "Enter max X+Y of integration mask (512-1023 pixels)", "1924.0", kParamReal,
     kParamAsk | kParamRequired, 1024.0F, 2047.0F},
    {"$7", "Max Y", "Enter max Y of integration mask (256-511 pixels)", "1023.0", kParamReal,
     kParamAsk | kParamRequired, 512.0F, 1023.0F},
    {"$8", "Max Y-X", "Enter max Y-X of integration mask (0-511 pixels)", "902.0", kParamReal,
     kParamAsk | kParamRequired, 0.0F, 1023.0F},
}};

// The values run parallel to the rows of kOptions, counted from 1: /SAVE is the fourth row and
// kSave is 4. Inserting or moving a row means changing both lists.
enum Option : std::int32_t { kExit = 1, kCreate, kEdit, kSave, kRead, kView, kOctagon };
constexpr std::array<OptionMenuRow, 7> kOptions{{
    {"", "Exit", "Return to master menu"},
    {"/CREATE", "Create", "Create a new active pixel mask for this frame"},
    {"/EDIT", "Edit", "Edit the active pixel mask"},
    {"/SAVE", "Save", "Save active pixel mask to disk file"},
    {"/READ", "Read", "Read active pixel mask from disk file"},
    {"/VIEW", "View", "View active pixel mask on screen"},
    {"/OCTAGON", "Octagon", "Alternate active pixel mask using octagon region"},
}};

// Go through params() rather than using this directly: until g_params_made is set the tables hold
// none of their default rows.
MaskParams g_params;
bool g_params_made = false;
// Per display slot: a mask was painted over the frame shown there, and a
// mask (painted or not, with its caption) was shown there.
std::array<bool, kDisplaySlots> g_mask_painted{};
// Set before the mask is read, so it also holds after a "$NULL" view, which leaves just a caption.
// g_mask_painted tells whether pixels were really covered.
std::array<bool, kDisplaySlots> g_mask_shown{};
// The name each slot's mask was last shown as.
std::array<FixedText<80>, kDisplaySlots> g_mask_shown_as{};
// The menu is made on the first call and kept, so its default option lasts from one run to the
// next until mask_cmd_reset() sets it back.
OptionMenu& menu() {
    static OptionMenu m = option_menu_make("MASK", kOptions);
    return m;
}

// The tables are filled once and then keep the user's last answers. Clearing g_params_made makes
// the next call put the table defaults back.
MaskParams& params() {
    if (!g_params_made) {
        param_table_fill(g_params.read, kReadRows);
        param_table_fill(g_params.save, kSaveRows);
        param_table_fill(g_params.view, kViewRows);
        param_table_fill(g_params.create, kCreateRows);
        param_table_fill(g_params.octagon, kOctagonRows);
        g_params_made = true;
    }
    return g_params;
}

// 2.5 gives 3 and -2.5 gives -3. The clamp is done in double, which holds both 32-bit limits
// exactly, because casting a value outside the range of int32 is undefined.
std::int32_t half_away(float v) {
    const double r = std::round(static_cast<double>(v));  // halves away from zero
    return static_cast<std::int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

std::int32_t current_slot() { return display_state().current_slot; }
// For choosing a window when the slot number may be out of range, such as 0, which gives 1. Code
// that indexes the per-slot arrays uses current_slot() with a range test instead.
std::int32_t clamped_slot() { return std::clamp(current_slot(), 1, kDisplaySlots); }

// The name is justified in a copy, so the caller's text stays as it was. Leading blanks and case
// do not matter: "  $mask" also means the mask in memory.
bool names_mask_in_memory(TextIn name) {
    FixedText<80> given(name);
    STR_LEFT_JUSTIFY(given.span());
    return STR_COMPARE_NOCASE(given.view(), "$MASK", 5) == 0;
}

// "File: " and the name; with a status, what is wrong with the file.
void set_file_error(TextIn name, StatusCode status = 0) {
    constexpr std::string_view kFile = "File: ";
    // The prefix counts against the length of the pending detail, so err_file_detail gets what is
    // left of it.
    CMD_SET_ERROR(std::string(kFile) + err_file_detail(name, status, kPendingDetailLength - kFile.size()));
}

constexpr std::string_view kNoMaskCause = "no mask loaded";
constexpr std::string_view kNoFrameCause = "no frame loaded";

// "File: ", the name and why in words.
void set_file_cause(TextIn name, std::string_view cause) {
    CMD_SET_ERROR("File: " + std::string(text_trim(name)) + " (" + std::string(cause) + ")");
}

// The mask's size is matched against the frame in memory; without one the
// message says so and names the file.
void set_no_frame_error(TextIn name) { set_file_cause(name, "no frame in memory to match its size"); }

// A mask of another size than the frame: the mask (its file, or the one in
// memory) and both sizes are said.
void set_sizes_disagree(TextIn name, std::int32_t mask_nx, std::int32_t mask_ny, std::int32_t frame_nx,
                        std::int32_t frame_ny) {
    // An empty name stands for the mask in memory. A 512 x 512 mask file a.msk against a larger
    // frame gives "a.msk is 512 x 512, the frame 1024 x 1024" after the colon.
    const std::string_view file = text_trim(name);
    CMD_SET_ERROR("Bitmask and frame sizes disagree: " +
                  (file.empty() ? std::string("the mask in memory") : std::string(file)) + " is " +
                  std::to_string(mask_nx) + " x " + std::to_string(mask_ny) + ", the frame " +
                  std::to_string(frame_nx) + " x " + std::to_string(frame_ny));
}

// Nothing made or read into the mask store yet.
bool no_mask_loaded() {
    const ActivePixelMask& mask = active_pixel_mask();
    return mask.nx <= 0 || mask.ny <= 0;
}

// A view of the same storage, not a copy: what is written through it lands in the caller's buffer,
// which must outlive it.
std::span<std::uint8_t> as_bytes(std::span<std::byte> b) {
    return {reinterpret_cast<std::uint8_t*>(b.data()), b.size()};
}

// The frame size of header: NCOLS into nx, NROWS into ny.
StatusCode frame_size(HeaderIn header, std::int32_t& nx, std::int32_t& ny) {
    // fra_get_size takes the rows first and the columns second, so the arguments are crossed here.
    // Swapping them would go unnoticed on square frames and break the size tests on others.
    return fra_get_size(header, ny, nx);
}

// The edit octagon, kept for frames of the configured size, for a larger
// frame of nrows rows: each limit times nrows / configured, rounded half
// away from zero, and the whole-frame octagon the new frame's whole frame
// (unscaled, it would hold the larger frame to its first rows and columns).
// A frame no larger keeps it as it is.
std::array<std::int32_t, 8> octagon_for_rows(const std::array<std::int32_t, 8>& limits,
                                             std::int32_t configured, std::int32_t nrows) {
    // A header whose NROWS could not be read arrives as nrows = 0 and leaves here unscaled. With
    // configured = 512 and nrows = 1024 the scale below is 2, so a limit of 100 becomes 200.
    if (configured <= 0 || nrows <= configured) return limits;
    // Plain scaling falls short at the far edge: a last column of 511 times 2 is 1022, while a
    // frame of 1024 columns ends at 1023. The whole-frame octagon is therefore recognised and made
    // anew.
    if (limits == whole_frame_octagon(configured)) return whole_frame_octagon(nrows);
    const double scale = static_cast<double>(nrows) / configured;
    std::array<std::int32_t, 8> out{};
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = static_cast<std::int32_t>(std::clamp(std::round(limits[k] * scale), -2147483648.0, 2147483647.0));
    return out;
}

// OCTMASK := the edit octagon, scaled to a header's NROWS above the
// configured frame size.
StatusCode put_edit_octagon(HeaderOut header) {
    std::array<std::int32_t, 1> nrows{};
    StatusCode status = 0;
    HDR_GET_NUM(header, kHdrNrows, nrows, status);
    // The scaled limits go to the header alone; active_octagon() keeps its values in the
    // configured size. Storing the scaled ones back would scale them again on the next call.
    const std::array<std::int32_t, 8> octagon =
        octagon_for_rows(active_octagon().limits, system_config().frame_size, status == 0 ? nrows[0] : 0);
    // An unreadable NROWS is not a failure here, since it just means no scaling. The status is
    // cleared so that the caller sees the result of the write alone.
    status = 0;
    HDR_PUT_NUM(header, kHdrOctmask, std::span<const std::int32_t>(octagon), status);
    return status;
}

// The edit octagon of the whole frame of n rows: that of the configured
// frame size for a larger frame (put_edit_octagon scales it back).
std::array<std::int32_t, 8> whole_frame_edit_octagon(std::int32_t n) {
    // With configured = 512 and n = 1024 this gives the octagon of 512, which octagon_for_rows()
    // recognises and writes as that of 1024. Storing the octagon of 1024 directly would have its
    // limits doubled on the way to the header.
    const std::int32_t configured = system_config().frame_size;
    return whole_frame_octagon(configured > 0 && n > configured ? configured : n);
}

}  // namespace

// Returns the height of a text line, which callers multiply to place their rows. Callers here
// finish their drawing with V_POP(), so a new one needs that too, on its early returns as well.
std::int32_t mask_readout_panel(bool clear) {
    StatusCode status = 0;
    return readout_panel_begin(clear, status);
}

std::int64_t mask_inactive_count() {
    const ActivePixelMask& m = active_pixel_mask();
    // The count is capped at the store's capacity to keep the end iterator inside bytes. Without a
    // mask the size is 0 and so is the result.
    const std::int64_t n = std::min<std::int64_t>(msk_pixel_count(m.nx, m.ny), kMaskCapacity);
    return std::count_if(m.bytes.begin(), m.bytes.begin() + n,
                         [](std::uint8_t b) { return (b & 1) != 0; });
}

void mask_panel_counts(std::int64_t active, std::int64_t inactive) {
    const std::int32_t line = mask_readout_panel(false);
    READOUT_INT("Active  ", static_cast<std::int32_t>(std::min<std::int64_t>(active, INT32_MAX)), 0,
                5 * line);
    READOUT_INT("Inactive",
                static_cast<std::int32_t>(std::min<std::int64_t>(inactive, INT32_MAX)), 0,
                6 * line);
    V_POP();
}

// Clears the panel and shows either the name with both counts or the text for no mask. A "$NULL"
// name gets that text even though MSK_LOAD_FILE has called MSK_CREATE for it, so the name decides
// here as well as the size.
void mask_panel_show(TextIn name) {
    const ActivePixelMask& m = active_pixel_mask();
    const std::int64_t n = msk_pixel_count(m.nx, m.ny);
    mask_readout_panel(true);
    if (n <= 0 || n > kMaskCapacity || text_trim(name).empty() || msk_is_null_name(name)) {
        V_TEXT_OPAQUE(0, 0, kNoMaskLoaded, -1, 1);
        V_POP();
        return;
    }
    V_TEXT_OPAQUE(0, 0, "Mask    " + std::string(text_trim(name).substr(0, 12)), -1, 1);
    // The panel is closed before the counts are drawn, since mask_panel_counts() opens and closes
    // it again itself.
    V_POP();
    const std::int64_t inactive = mask_inactive_count();
    mask_panel_counts(n - inactive, inactive);
}

// ---- Mask files ----------------------------------------------------------------------------

FixedText<80> mask_default_spec() {
    FixedText<80> spec;
    StatusCode ignored = 0;
    LNM_TRANSLATE(system_config().frames_directory.view(), spec.span(), ignored);
    return spec;
}

// Builds the whole file in buffer, a text header of kMaskHeaderBytes followed by one bit per
// pixel, and writes it in one call. "$NULL" counts as success with nothing written. A missing mask
// or frame is refused before the user is asked about overwriting.
StatusCode MSK_WRITE_FILE(std::int32_t mode, TextIn name, HeaderOut header,
                          std::span<std::byte> buffer) {
    if (msk_is_null_name(name)) return 0;
    // Without a mask, or a frame whose mask it is, there is nothing to write.
    std::int32_t frame_nx = 0, frame_ny = 0;
    if (no_mask_loaded() || frame_size(header, frame_nx, frame_ny) != 0) {
        set_file_cause(name, no_mask_loaded() ? kNoMaskCause : kNoFrameCause);
        return -1;
    }
    // A file of that name is asked about before it is replaced, as every
    // writer of an output does.
    {
        StatusCode answer = 0;
        CMD_CONFIRM_OVERWRITE(mode, name, mask_default_spec().view(), answer);
        if (answer != 0) return answer;
    }
    CMD_SHOW_MESSAGE("Saving " + std::string(text_trim(name)));
    const FixedText<80> stored = msk_name_and_extension(name);

    FixedText<80> frame_name, created;
    StatusCode status = 0;
    // From here a failure travels in status: the steps below are skipped one by one and
    // set_file_error() at the end reports it. The size test is the exception, as it sets its own
    // message and returns.
    HDR_GET_TEXT(header, kHdrFilenam, frame_name.span(), 0, status);
    if (status == 0) HDR_GET_TEXT(header, kHdrCreated, created.span(), 0, status);
    std::int32_t nx = 0, ny = 0;
    const ActivePixelMask& mask = active_pixel_mask();
    // The file is the mask of this frame (its header names the frame, and
    // the frame's BITMASK names the file): a mask left from a frame of
    // another size is not written as this one's.
    if (status == 0 && (mask.nx != frame_nx || mask.ny != frame_ny)) {
        set_sizes_disagree({}, mask.nx, mask.ny, frame_nx, frame_ny);
        return -1;
    }
    // Eight pixels go into a byte, so a 512 x 512 mask of 262144 pixels takes 32768 bytes after
    // the header.
    const std::int64_t bytes =
        std::min<std::int64_t>(msk_pixel_count(mask.nx, mask.ny), kMaskCapacity) / 8;
    // The subspan calls below require the buffer to hold the header and all the bits; a shorter
    // one would make them undefined, so it has to be caught first.
    if (status == 0 && static_cast<std::int64_t>(buffer.size()) < kMaskHeaderBytes + bytes)
        status = 87;
    if (status == 0) {
        MSK_TO_BITS(nx, ny,
                    as_bytes(buffer.subspan(kMaskHeaderBytes, static_cast<std::size_t>(bytes))));
        FixedText<10> date;
        FixedText<16> time;
        TIME_DATE_STRING(0, 0, 0, date.span());
        TIME_CLOCK_STRING(-1, 0, 0, time.span());
        FixedText<20> program;
        APP_TITLE(program.span());
        FixedText<23> program_field(program.view());
        MaskFileHeader h{stored.view(),     date.view(),    time.view(), program_field.view(),
                         frame_name.view(), created.view(), nx,          ny};
        msk_header_text(h, std::span<char, kMaskHeaderBytes>(reinterpret_cast<char*>(buffer.data()),
                                                             kMaskHeaderBytes));
        status = msk_write_file(name, mask_default_spec().view(), buffer,
                                static_cast<std::int32_t>(kMaskHeaderBytes + bytes));
    }
    if (status == 0) {
        // The header and the slot take the new name once the file has been written. After a failed
        // write both still name the mask they named before.
        HDR_PUT_TEXT(header, kHdrBitmask, stored.view(), 0, status);
        if (status == 0) slot_mask_name(current_slot()) = stored;
    }
    if (status != 0) set_file_error(name, status);
    return status;
}

// Reads a mask file without touching the mask store. On success callers find the packed bits at
// the start of buffer, nx * ny / 8 bytes of them. On failure the error text is already set, so a
// caller can simply return the status.
StatusCode MSK_READ_BITS(TextIn name, TextIn dflt, std::span<std::byte> buffer, std::int32_t& nx,
                         std::int32_t& ny) {
    bool bad_format = false;
    const StatusCode status = msk_read_file(name, dflt, buffer, nx, ny, bad_format);
    if (bad_format) MSG_REPORT_ERROR(-1, "MASK - Invalid file format");
    if (status == 0) return 0;
    // What is wrong with a file that opened, in plain words.
    const std::string file(text_trim(name));
    // The format flag is tested ahead of the status values, so a file of the wrong format gets
    // these words whatever status came with it.
    if (bad_format) {
        CMD_SET_ERROR(file + ": not a mask file, or its Columns or Rows out of range");
    } else if (status == -1) {
        CMD_SET_ERROR(file + " is truncated");
    } else if (status == 2064) {
        CMD_SET_ERROR(file);
        err_note_status_words(status, "Columns or Rows unreadable");
    } else if (!err_file_words(status).empty()) {
        CMD_SET_ERROR(err_file_detail(file, status));
    } else {
        set_file_error(name);
    }
    return status;
}

// Puts a mask file, or a fresh mask for "$NULL", into the store for the frame in memory; nx and ny
// return the frame's size. The file is read and its size compared before MSK_FROM_BITS touches the
// store, so an unreadable file or one of another size leaves the present mask as it was.
StatusCode MSK_LOAD_FILE(std::int32_t, TextIn name, HeaderOut header, std::int32_t& nx,
                         std::int32_t& ny, std::span<std::byte> buffer) {
    CMD_SHOW_MESSAGE("Reading bitmask: " + std::string(text_trim(name)));
    StatusCode status = frame_size(header, nx, ny);
    if (status != 0) {
        // The cause is said in words; the header's status would say
        // nothing more.
        set_no_frame_error(name);
        return -1;
    }
    if (msk_is_null_name(name)) {
        status = MSK_CREATE(nx, ny);
        if (status != 0) return status;
        slot_mask_name(current_slot()).set("$NULL");
    } else {
        std::int32_t columns = 0, rows = 0;
        status = MSK_READ_BITS(name, mask_default_spec().view(), buffer, columns, rows);
        if (status != 0) return status;
        if (columns != nx || rows != ny) {
            set_sizes_disagree(name, columns, rows, nx, ny);
            return -1;
        }
        const auto bytes = static_cast<std::size_t>(msk_pixel_count(columns, rows) / 8);
        status = MSK_FROM_BITS(nx, ny, as_bytes(buffer.first(bytes)));
        if (status != 0) return status;
        // The octagon goes back to the whole frame along with the new mask. This has to precede
        // put_edit_octagon() below, which writes the limits it finds in active_octagon() to
        // OCTMASK.
        active_octagon().limits = whole_frame_edit_octagon(ny);
        slot_mask_name(current_slot()) = msk_name_and_extension(name);
    }
    HDR_PUT_TEXT(header, kHdrBitmask, text_trim(name), 0, status);
    if (status == 0) status = put_edit_octagon(header);
    return status;
}

// Paints a mask over the frame in the current slot. "$MASK" takes it from the store, "$NULL" just
// removes earlier paint and writes a caption, and another name is read from its file into buffer,
// leaving the store alone. The old paint is removed before the new mask is checked, so a failure
// leaves the frame without a mask.
StatusCode MSK_DISPLAY(std::int32_t, TextIn name, std::span<std::byte> buffer) {
    const std::int32_t slot = current_slot();
    if (slot < 1 || slot > kDisplaySlots) return kNoDisplaySlot;
    CMD_SHOW_MESSAGE("Displaying active pixel map...");
    const bool in_memory = names_mask_in_memory(name);
    const bool none = !in_memory && msk_is_null_name(name);
    FixedText<80> caption;
    if (in_memory)
        caption = slot_mask_name(slot);
    else if (none)
        caption = FixedText<80>(text_trim(name));
    else
        caption = msk_name_and_extension(name);

    StatusCode status = 0;
    WIN_SELECT(slot, status);
    if (status != 0) return status;
    // Remove a mask painted before, then write the caption.  A mask is
    // painted over the image's own pixels, so after one the frame is drawn
    // again as well: the pixels masked before show the image, not the bare
    // planes the overlay's clear leaves.
    bool& painted = g_mask_painted[static_cast<std::size_t>(slot - 1)];
    g_mask_shown[static_cast<std::size_t>(slot - 1)] = true;
    // The name is kept as it was given, not as the caption shows it, so that msk_paint_again()
    // goes back to the same source: "$MASK" means the store again and not the file the slot's mask
    // is named after.
    g_mask_shown_as[static_cast<std::size_t>(slot - 1)] = FixedText<80>(text_trim(name));
    // With a palette the overlay planes can be cleared by themselves, by limiting the write mask
    // to them. Without one there is nothing to clear separately, and the redraw below removes the
    // old mask.
    if (V_NO_PALETTE() == 0) {
        V_PUSH();
        V_SET_WMASK(V_OVERLAY_MASK());
        V_CLEAR(0, 0, 9999, 9999);
        V_POP();
    }
    if (V_NO_PALETTE() != 0 || painted) {
        DISPLAY_REDRAW();
        // The slot's window is selected again so that the drawing below goes there whatever the
        // redraw left selected.
        WIN_SELECT(slot, status);
        painted = false;
    }
    // The caption goes over the painted mask, which would hide it.
    const auto draw_caption = [&caption] {
        V_PUSH();
        V_SET_WMASK(-1);
        V_SET_DRAW_MODE(0);
        V_SET_COLOR(V_COLOR_WINFG());
        V_SET_BACKGROUND(V_COLOR_WINBG());
        V_TEXT_OPAQUE(0, 0, "Mask    " + std::string(caption.view().substr(0, 12)), -1, 1);
        V_POP();
    };
    if (none) {
        draw_caption();
        CMD_SHOW_MESSAGE(" ");
        return 0;
    }

    std::int32_t nx = 0, ny = 0, ncols = 0, nrows = 0;
    std::span<const std::uint8_t> packed;
    const ActivePixelMask& mask = active_pixel_mask();
    if (in_memory) {
        if (no_mask_loaded()) {
            set_file_cause(name, kNoMaskCause);
            return -1;
        }
        nx = mask.nx;
        ny = mask.ny;
    } else {
        status = MSK_READ_BITS(name, mask_default_spec().view(), buffer, nx, ny);
        if (status != 0) return status;
        // packed points into buffer, so the buffer must not be used for anything else until the
        // painting loop is done.
        packed = as_bytes(buffer.first(static_cast<std::size_t>(msk_pixel_count(nx, ny) / 8)));
    }
    status = frame_size(FrameHeader, ncols, nrows);
    if (status == 0 && (nx != ncols || ny != nrows)) {
        status = -1;
        set_sizes_disagree(in_memory ? TextIn{} : name, nx, ny, ncols, nrows);
        return status;
    }
    if (status != 0) {
        // The cause is said in words; the header's status would say
        // nothing more.
        set_no_frame_error(name);
        return -1;
    }

    // Every inactive pixel of the visible region as a block of max(1, trunc(m))
    // screen pixels, one fill per run of inactive pixels in a row.
    const DisplaySlot& shown = display_slots().slot[static_cast<std::size_t>(slot - 1)];
    // The visible part is the frame's size divided by m, starting at the slot's origin and cut to
    // the frame. With 1024 rows, m = 2 and origin row 256, 512 rows show, 256 to 767. A
    // magnification of 0 or less is taken as 1, which also keeps the divisions valid.
    const double m = shown.magnification > 0.0F ? shown.magnification : 1.0;
    const std::int32_t x0 = shown.origin_column, y0 = shown.origin_row;
    const std::int32_t first_y = std::max(0, y0);
    const std::int32_t last_y =
        std::min(nrows - 1, y0 + half_away(static_cast<float>(nrows / m)) - 1);
    const std::int32_t first_x = std::max(0, x0);
    const std::int32_t last_x =
        std::min(ncols - 1, x0 + half_away(static_cast<float>(ncols / m)) - 1);
    const std::int32_t block = std::max(1, static_cast<std::int32_t>(m));
    // In the packed form the lowest bit comes first: pixel 10 is bit 2 of byte 1. A pixel beyond
    // the packed data counts as active, so nothing outside the span is read. The store has a byte
    // per pixel, of which bit 0 counts.
    auto inactive = [&](std::int64_t i) {
        if (in_memory) return (mask.bytes[static_cast<std::size_t>(i)] & 1) != 0;
        const auto byte = static_cast<std::size_t>(i / 8);
        return byte < packed.size() && (packed[byte] >> (i % 8) & 1) != 0;
    };
    V_PUSH();
    V_SET_WMASK(-1);
    // V_CLEAR fills with the background colour, so the mask's colour is set as the background.
    // V_PUSH and V_POP around the loop keep this from leaking into later drawing.
    V_SET_BACKGROUND(V_OVERLAY_COLOR());
    for (std::int32_t y = first_y; y <= last_y; ++y) {
        const auto sy = static_cast<std::int32_t>((y - y0) * m);
        // ncols may serve as the row length of the mask because the test above has shown it equal
        // to nx. The product is made in 64 bits so that a large frame cannot overflow it.
        const std::int64_t row = static_cast<std::int64_t>(y) * ncols;
        std::int32_t x = first_x;
        while (x <= last_x) {
            if (!inactive(row + x)) {
                ++x;
                continue;
            }
            const std::int32_t start = x;
            while (x <= last_x && inactive(row + x)) ++x;
            // The fill reaches from the left edge of the first pixel to the right edge of the
            // last. For pixels 10 to 12 with x0 = 0 and m = 2, sx0 is 20 and sx1 is 24, so the
            // width is 24 - 20 + 2 = 6, three blocks of 2.
            const auto sx0 = static_cast<std::int32_t>((start - x0) * m);
            const auto sx1 = static_cast<std::int32_t>((x - 1 - x0) * m);
            V_CLEAR(sx0, sy, sx1 - sx0 + block, block);
            painted = true;
        }
    }
    V_POP();
    draw_caption();
    CMD_SHOW_MESSAGE(" ");
    return 0;
}

// Shows the given mask where one has been shown before; a slot that never had one is left alone,
// with success as the result.
StatusCode msk_display_again(std::int32_t mode, TextIn name) {
    const std::int32_t slot = current_slot();
    if (slot < 1 || slot > kDisplaySlots || !g_mask_shown[static_cast<std::size_t>(slot - 1)])
        return 0;
    return MSK_DISPLAY(mode, name, scratch_buffer_bytes());
}

// Puts back the paint of a slot under the name it was last shown as. MSK_DISPLAY works on the
// current slot, so a request for another slot is ignored, as is one for a slot without paint.
StatusCode msk_paint_again(std::int32_t slot) {
    if (slot < 1 || slot > kDisplaySlots || slot != current_slot()) return 0;
    const auto i = static_cast<std::size_t>(slot - 1);
    if (!g_mask_shown[i] || !g_mask_painted[i]) return 0;
    // A copy is needed: MSK_DISPLAY assigns to g_mask_shown_as[i] while it is still using the name
    // it was given, and a view of that element would change under it.
    const FixedText<80> name = g_mask_shown_as[i];
    return MSK_DISPLAY(1, name.view(), scratch_buffer_bytes());
}

// ---- The MASK verb -------------------------------------------------------------------------

MaskParams& mask_params() { return params(); }

// Forgets what the slots have shown and brings back the default answers. The flag must be cleared
// before params() is called, or that call would keep the old ones.
void mask_cmd_reset() {
    g_params_made = false;
    g_mask_painted = {};
    g_mask_shown = {};
    g_mask_shown_as = {};
    params();
    menu().default_option = 1;
}

namespace {

StatusCode run_option(std::int32_t option, std::int32_t mode) {
    switch (option) {
        case kCreate:
            return MASK_CREATE(mode);
        case kSave:
            return MASK_SAVE(mode);
        case kRead:
            return MASK_READ(mode);
        case kView:
            return MASK_VIEW(mode);
        case kEdit:
            return MASK_EDIT(mode);
        case kOctagon:
            return MASK_OCTAGON(mode);
        // kExit ends up here too: leaving the menu does no work and is not an error.
        default:
            return 0;
    }
}

using FileOperation = StatusCode (*)(std::int32_t mode, TextIn name);

// The steps the three file options share: the form with the picker on the
// frames directory, the slot, the operation, the recording.
StatusCode file_option(std::int32_t mode, ParamTable<1>& table, std::string_view verb,
                       FileOperation operation) {
    CMD_FRAME_PATTERN(std::string(text_trim(system_config().frames_directory.view())) + "*.msk");
    ParamBlock block = table.block_with_whole_names();
    StatusCode status = 0;
    CMD_GET_PARAMS(mode, block, status);
    if (status != 0) return status;
    // Two texts are justified because both are used: the table's value goes into the recorded
    // command, and the FileNameText, taken from param_text(), goes to the operation.
    STR_LEFT_JUSTIFY(table.values[0].span());
    FileNameText name(param_text(table, 0));
    STR_LEFT_JUSTIFY(name.span());
    WIN_SELECT(clamped_slot(), status);
    status = operation(mode, name.view());
    if (status != 0) return status;
    CMD_SHOW_MESSAGE(" ");
    // Reached when the operation has returned 0, so a cancelled form or a failed operation leaves
    // no line in the script.
    if (LOG_SCRIPT_IS_ON())
        cmd_record_command_whole(verb, 1, table.names, table.values, table.whole, table.flags);
    return 0;
}

}  // namespace

StatusCode MASK_MENU(std::int32_t& mode) {
    // mode is the caller's variable, so the menu's callback works with a copy, and the options
    // chosen during one run get the value it had on entry.
    const std::int32_t m = mode;
    return option_menu_run(menu(), [m](std::int32_t option) { return run_option(option, m); });
}

StatusCode MASK_READ(std::int32_t mode) {
    // The function passed must not capture anything, because FileOperation is a plain function
    // pointer. What it needs comes in through its two arguments or from shared state.
    return file_option(mode, params().read, "MASK /READ", [](std::int32_t m, TextIn name) {
        std::int32_t nx = 0, ny = 0;
        const StatusCode status = MSK_LOAD_FILE(m, name, FrameHeader, nx, ny, scratch_buffer_bytes());
        if (status == 0) mask_panel_show(slot_mask_name(current_slot()).view());
        return status;
    });
}

StatusCode MASK_SAVE(std::int32_t mode) {
    return file_option(mode, params().save, "MASK /SAVE", [](std::int32_t m, TextIn name) {
        return MSK_WRITE_FILE(m, name, FrameHeader, scratch_buffer_bytes());
    });
}

StatusCode MASK_VIEW(std::int32_t mode) {
    return file_option(mode, params().view, "MASK /VIEW", [](std::int32_t m, TextIn name) {
        return MSK_DISPLAY(m, name, scratch_buffer_bytes());
    });
}

StatusCode MASK_CREATE(std::int32_t mode) {
    ParamTable<4>& t = params().create;
    ParamBlock block = t.block();
    StatusCode status = 0;
    CMD_GET_PARAMS(mode, block, status);
    if (status != 0) return status;
    CMD_SHOW_MESSAGE("Creating active pixel mask...");
    // The form's numbers are rounded before use, so a low threshold of 0.5 becomes 1. The filter's
    // yes or no also arrives as a number, where anything that does not round to 0 turns it on.
    status = MASK_CREATE_BUILD(mode, half_away(t.numbers[0]), half_away(t.numbers[1]),
                               half_away(t.numbers[2]), half_away(t.numbers[3]), 0,
                               frame_image_bytes(), FrameHeader, scratch_buffer_bytes());
    if (status != 0) return status;
    if (LOG_SCRIPT_IS_ON()) CMD_RECORD_COMMAND("MASK /CREATE", 4, t.names, t.values, t.flags);
    return 0;
}

namespace {

// The panel of MASK /CREATE in screen area 9.
struct CreatePanel {
    std::int32_t line = 0;  // text line height

    // Clears the panel, so it must run before counts(); called afterwards it would wipe them out.
    void open(std::int32_t low, std::int32_t high, std::int32_t filter, std::int32_t border) {
        line = mask_readout_panel(true);
        V_TEXT_OPAQUE(0, 0, "Mask         $MASK", -1, 1);
        READOUT_INT("Threshld", low, 0, line);
        READOUT_INT("Threshld", high, 0, 2 * line);
        V_TEXT_OPAQUE(0, 3 * line, filter != 0 ? "Filter          ON " : "Filter         OFF ", -1,
                      1);
        READOUT_INT("Border  ", border, 0, 4 * line);
        V_POP();
    }

    void counts(std::int64_t active, std::int64_t inactive) const {
        mask_panel_counts(active, inactive);
    }
};

}  // namespace

// The terms add up to the first number, since the filter makes pixels active again and the border
// makes more inactive: "1200 masked = 100 low + 50 high + 1020 edge - 10 filter + 40 border". The
// filter and border terms are left out when they are 0.
std::string mask_create_report(std::int64_t inactive, const MaskCreateTally& tally) {
    std::string text = std::to_string(inactive) + " masked = " +
                       std::to_string(tally.threshold.below) + " low + " +
                       std::to_string(tally.threshold.above) + " high + " +
                       std::to_string(tally.edge) + " edge";
    if (tally.filtered > 0) text += " - " + std::to_string(tally.filtered) + " filter";
    if (tally.border > 0) text += " + " + std::to_string(tally.border) + " border";
    return text;
}

// Makes a mask from the frame's counts in three passes, threshold, filter and border, on the same
// mask bytes. The filter comes before the widening because a lone inactive pixel widened by 1
// becomes a 3 x 3 block, which has enough inactive neighbours to withstand the filter. The panel
// is brought up to date after each pass that runs.
StatusCode MASK_CREATE_BUILD(std::int32_t, std::int32_t low, std::int32_t high, std::int32_t filter,
                             std::int32_t border, std::int32_t, std::span<std::byte> image,
                             HeaderOut header, std::span<std::byte> work) {
    const std::int32_t slot = current_slot();
    if (slot < 1 || slot > kDisplaySlots) return kNoDisplaySlot;
    StatusCode status = 0;
    WIN_SELECT(slot, status);
    if (status != 0) return status;
    FrameGeometry g;
    if ((status = fra_get_items(header, g)) != 0) return status;
    const std::int32_t nrows = g.nrows, ncols = g.ncols;
    // This has to come before the counts are looked at, because they are read from image as 4-byte
    // pixels.
    FRA_EXP32(image, header, work, status);
    if (status != 0) return status;

    CreatePanel panel;
    panel.open(low, high, filter, border);
    status = MSK_CREATE(ncols, nrows);
    if (status != 0) return status;
    ActivePixelMask& mask = active_pixel_mask_edit();
    const std::int64_t n = msk_pixel_count(ncols, nrows);
    // The span is cut to the smaller of the image's size and the frame's pixel count, so it
    // neither runs past the image nor takes in data behind the last pixel.
    const std::span<const std::int32_t> counts(
        reinterpret_cast<const std::int32_t*>(image.data()),
        std::min<std::size_t>(image.size() / 4, static_cast<std::size_t>(n)));
    MaskCreateTally tally;
    std::int64_t inactive =
        mask_threshold_pass(counts, ncols, nrows, low, high, mask.bytes, &tally.threshold);
    // The tally covers inner pixels alone, so what remains is the outermost rows and columns,
    // inactive whatever they count. A 256 x 256 frame has 2 * 256 + 2 * 254 = 1020 of them.
    tally.edge = inactive - tally.threshold.below - tally.threshold.above;
    panel.counts(n - inactive, inactive);
    if (filter != 0) {
        // With a full neighbourhood of 9 a pixel needs 4 inactive ones, itself included, to stay
        // inactive: 3 give 10 * 3 / 9, below 4, and it turns active. The count returned is
        // therefore subtracted.
        tally.filtered = mask_filter_pass(mask.bytes, ncols, nrows);
        inactive -= tally.filtered;
        panel.counts(n - inactive, inactive);
    }
    if (border > 0) {
        // The border's count is added, since it turns active pixels inactive. With a border of 1,
        // a lone inactive pixel well inside the frame adds its 8 neighbours.
        tally.border = mask_border_pass(mask.bytes, ncols, nrows, border);
        inactive += tally.border;
        panel.counts(n - inactive, inactive);
    }

    // This mask has no file yet, so the slot and the header name it "$MASK"; a later save puts the
    // file's name in both places.
    slot_mask_name(slot).set("$MASK");
    HDR_PUT_TEXT(header, kHdrBitmask, "$MASK", 0, status);
    active_octagon().limits = whole_frame_edit_octagon(nrows);
    if (status == 0) status = put_edit_octagon(header);
    if (status == 0) CMD_SHOW_NOTICE(mask_create_report(inactive, tally));
    return status;
}

// ---- The threshold histogram ----------------------------------------------------------

namespace {

constexpr std::string_view kPickText =
    "1,2=Select threshold cutoff line; ENTER,L button=Process; ESC,O buttons=Quit    ";
constexpr std::string_view kMoveText =
    "Move w/mouse; ENTER,L button=Quit; ESC,Other buttons=Restore";

void histogram_readouts(std::span<const float, 2> lines) {
    const std::int32_t line = mask_readout_panel(false);
    READOUT_REAL("low x   ", lines[0], 0, 0);
    READOUT_REAL("high x  ", lines[1], 0, line);
    V_POP();
}

// A cut-off line over the whole height of the plot, drawn or erased (XOR).
void histogram_line(float x) {
    float x1 = 0.0F, y1 = 0.0F, x2 = 0.0F, y2 = 0.0F;
    PLT_GET_RANGE(x1, y1, x2, y2);
    V_PUSH();
    V_SET_WMASK(V_OVERLAY_MASK());
    V_SET_DRAW_MODE(1);
    V_SET_COLOR(V_OVERLAY_COLOR());
    PLT_MOVE(x, y1);
    PLT_DRAW(x, y2);
    V_POP();
}

}  // namespace

// Plots the frequencies and lets the user move two cut-off lines. The loop has two states: with
// selected at -1 it waits for key 1 or 2 or a button, otherwise mouse moves shift the chosen line.
// low and high set the starting positions and change just when the user accepts; on a quit or
// interrupt the caller keeps its values.
StatusCode MASK_THRESHOLD_HISTOGRAM(std::span<const float> frequency, std::int32_t n,
                                    std::int32_t& low, std::int32_t& high) {
    // Counts 0 to n need n + 1 points, and at most 2048 is plotted: n = 4096 gives 2049 points.
    // The result is then held to the size of frequency, but never below 1.
    const std::int32_t points = std::clamp<std::int32_t>(
        std::min<std::int32_t>(n, 2048) + 1, 1,
        static_cast<std::int32_t>(std::max<std::size_t>(frequency.size(), 1)));
    // At least 1 even for a single point, so that the x axis has some width.
    const float x_max = static_cast<float>(std::max(points - 1, 1));
    float y_max = 1.0F;
    for (std::int32_t i = 0; i < points && i < static_cast<std::int32_t>(frequency.size()); ++i)
        y_max = std::max(y_max, frequency[static_cast<std::size_t>(i)]);
    // The cap keeps one very tall peak from pressing the rest of the curve flat; higher
    // frequencies run off the top. The start value of 1 gives the axis some height when all the
    // frequencies are 0.
    y_max = std::min(y_max, 500.0F);

    StatusCode status = 0;
    WIN_SELECT(clamped_slot(), status);
    if (status != 0) return status;
    std::int32_t inuse = 0, vx = 0, vy = 0, vw = 0, vh = 0, bg = 0, depth = 0, fixed = 0;
    FixedText<80> title;
    V_INQUIRE(-1, inuse, vx, vy, vw, vh, bg, depth, fixed, title.span());
    V_PUSH();
    V_SET_WMASK(-1);
    V_SET_BACKGROUND(V_COLOR_WINBG());
    V_SET_COLOR(V_COLOR_WINFG());
    V_CLEAR(0, 0, 9999, 9999);
    V_POP();
    PLT_CURVE_PLOT(frequency.first(static_cast<std::size_t>(std::min<std::int32_t>(
                       points, static_cast<std::int32_t>(frequency.size())))),
                   points, 0.0F, x_max, 1.0F, 0, 0, vw, vh, 0.0F, 0.0F, x_max, y_max, "Counts",
                   "Frequency", 1, 1, -1, 0, 1, "", 0, 0);

    std::array<float, 2> lines{static_cast<float>(low), static_cast<float>(high)};
    for (const float x : lines) histogram_line(x);
    histogram_readouts(lines);
    CMD_SHOW_MESSAGE(kPickText);
    float scale_x = 1.0F, scale_y = 1.0F, offset_x = 0.0F, offset_y = 0.0F;
    PLT_GET_SCALE(scale_x, scale_y, offset_x, offset_y);
    std::int32_t selected = -1;
    float saved = 0.0F;
    std::int32_t ex = vx, ey = vy;
    StatusCode result = kInterrupted;
    for (;;) {
        std::int32_t type = 0, code = 0, ignored = 0;
        EV_KEYPAD_CURSOR(0.0F, type, code, ex, ey, ignored);
        if (CMD_CHECK_INTERRUPT() != 0) break;
        if (selected < 0) {
            if (type == kEventKey && (code == '1' || code == '2')) {
                selected = code - '1';
                saved = lines[static_cast<std::size_t>(selected)];
                CMD_SHOW_MESSAGE(kMoveText);
            } else if (type == kEventButtonUp) {
                // Bit 0 of the button code means accept. Any other button leaves result at
                // kInterrupted and ends the loop as well.
                if ((code & 1) != 0) result = 0;
                break;
            }
            continue;
        }
        float& line = lines[static_cast<std::size_t>(selected)];
        if (type == kEventMouseMove && scale_x != 0.0F) {
            // The line is drawn by XOR, so drawing it again at its old place erases it. This must
            // happen before the value changes; otherwise the old line would stay on the plot and a
            // stray one would appear.
            histogram_line(line);
            // Turns the cursor's screen position into a count by taking off the window's left edge
            // and the plot's offset and dividing by the scale: ex = 350, vx = 100, offset 50 and
            // scale 0.5 give 400. The clamp keeps the line on the plotted axis.
            line = std::clamp((static_cast<float>(ex - vx) - offset_x) / scale_x, 0.0F, x_max);
            histogram_line(line);
            histogram_readouts(lines);
        } else if (type == kEventButtonUp) {
            // A button without bit 0 puts the line back where it stood when it was selected.
            // Either kind of button returns to the choosing state, where a further button is
            // needed to finish.
            if ((code & 1) == 0) {
                histogram_line(line);
                line = saved;
                histogram_line(line);
                histogram_readouts(lines);
            }
            selected = -1;
            CMD_SHOW_MESSAGE(kPickText);
        }
    }
    CMD_SHOW_MESSAGE(" ");
    if (result != 0) return result;
    low = half_away(lines[0]);
    high = half_away(lines[1]);
    const std::int32_t line = mask_readout_panel(true);
    READOUT_INT("Low:    ", low, 0, 0);
    READOUT_INT("High:   ", high, 0, line);
    V_POP();
    return 0;
}

// ---- Configuration records -------------------------------------------------------------

namespace {

StatusCode save_values(std::int32_t n, std::span<const FixedText<80>> values) {
    StatusCode status = 0;
    CFG_WRITE_RECORD(n, values, status);
    return status;
}

}  // namespace

StatusCode MASK_CREATE_SAVE_DEFAULTS() { return save_values(4, params().create.values); }

StatusCode MASK_CREATE_LOAD_DEFAULTS() {
    ParamTable<4>& t = params().create;
    StatusCode status = cfg_load_param_table(t);
    // The older record: low threshold, filter, border.
    if (status == kCfgParamMismatch) {
        std::array<FixedText<80>, 3> values;
        std::array<float, 3> numbers{};
        // The record is read a second time with the older count of three, into separate arrays, so
        // that the table stays untouched if this fails too.
        CFG_REREAD_RECORD(3, std::span<FixedText<80>>(values), std::span<float>(numbers), status);
        if (status == 0) {
            // A record of "5", "N", "2" becomes "5", "4096", "N", "2": filter and border each move
            // up one place to make room for the high threshold. Texts and numbers are rearranged
            // alike, because the form shows the one and MASK_CREATE uses the other.
            t.values = {values[0], FixedText<80>("4096"), values[1], values[2]};
            t.numbers = {numbers[0], 4096.0F, numbers[1], numbers[2]};
        }
    }
    return status;
}

StatusCode MASK_READ_SAVE_DEFAULTS() { return save_values(1, params().read.values); }
StatusCode MASK_READ_LOAD_DEFAULTS() { return cfg_load_param_table(params().read); }
StatusCode MASK_SAVE_SAVE_DEFAULTS() { return save_values(1, params().save.values); }
StatusCode MASK_SAVE_LOAD_DEFAULTS() { return cfg_load_param_table(params().save); }
StatusCode MASK_VIEW_SAVE_DEFAULTS() { return save_values(1, params().view.values); }
StatusCode MASK_VIEW_LOAD_DEFAULTS() { return cfg_load_param_table(params().view); }

}  // namespace drav
