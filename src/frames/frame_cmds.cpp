/*
 * Runs the commands that show a frame's header, load a frame with an optional second one, and save
 * the frame in memory. Each command starts from remembered settings, lets the parameter prompt
 * change them, works out the file name and passes the work to the frame reader, display or writer.
 * The settings sit in one static record filled from the tables below, where a parameter's row is
 * also the index of its value and number. Loading and saving share the frame_invalid flag: a
 * widening that fails sets it, a complete load clears it, and a save is refused while it is set.
 */
#include "frames/frame_cmds.h"

#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "frames/fra_read.h"
#include "frames/frame_display.h"
#include "frames/frame_image.h"
#include "frames/franame.h"
#include "frames/hdr_catalogue.h"
#include "frames/save_frame.h"
#include "os/file.h"
#include "os/oserror.h"
#include "settings/cfgstore.h"
#include "settings/run_modes.h"
#include "settings/system_config.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/slam.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/lnm.h"
#include "support/rounding.h"
#include "support/scratch_buffer.h"
#include "support/str.h"
#include "ui/editor.h"
#include "ui/errtext.h"
#include "ui/screen_areas.h"
#include "ui/winprm.h"

namespace drav {

namespace {

constexpr StatusCode kInterrupted = 1029;
constexpr StatusCode kNoFrameInMemory = 1025;

// The default "$FRAME" stands for the frame in memory: FRAME_INFO_SHOW then copies FrameHeader and
// opens no file.
const std::array<ParamRow, 1> kFrameInfoEntries{{
    {"$1", "Frame filename", "Enter filename for input frame", "$FRAME", kParamInputFile,
     kParamAsk, 0.0F, 0.0F},
}};

// The group headings carry the number of fields they enclose as their kind.
const std::array<ParamRow, 10> kLoadEntries{{
    {"$1", "Input filename", "Enter filename for input frame", "frame_0_000", kParamInputFile,
     kParamAsk, 0.0F, 0.0F},
    {"/DISPLAY", "Maximum display counts",
     "Counts mapped to upper display color (-2=use previous, -1=auto)", "100", kParamReal,
     kParamRequired, -2.0F, 1000000000.0F},
    {"$2", "Background filename", "Name of frame to be combined with input frame (blank if none)",
     "", kParamInputFile, kParamOptional, 0.0F, 0.0F},
    {"/SCALE", "Scale factor", "Scale for BG frame (< 0 to subtract; +n,-n to use time ratio)",
     "-n", kParamTextYesNo, kParamRequired, 0.0F, 0.0F},
    {"/OFFSET", "Offset", "Offset to be added prior to clipping negative values to 0", "0.0",
     kParamReal, kParamRequired, -2000000000.0F, 2000000000.0F},
    {"/LOGSCALE", "Log scale", "Enter \"Y\" to display using a logrithmic scale", "N",
     kParamTextYesNo, 0, 0.0F, 0.0F},
    {"/USE_CONFIG", "Merge CONFIG into header",
     "Y=replace header distance, Xc, Yc, etc. w/ CONFIG panel values", "N", kParamTextYesNo, 0,
     0.0F, 0.0F},
    {"", "Frame && display information", "", "", 3, 0, 0.0F, 0.0F},
    {"", "2nd frame for combining with 1st", "", "", 3, 0, 0.0F, 0.0F},
    {"", "Special features", "", "", 1, 0, 0.0F, 0.0F},
}};

// SAVE_CMD addresses these rows by number: 0 name, 1 title, 2 layout, 3 display maximum. The first
// two must stay in front, because with command_mode 0 the block is cut to two rows.
const std::array<ParamRow, 4> kSaveEntries{{
    {"$1", "Output filename", "Enter filename for output frame", "frame_0_000",
     kParamOutputFile, kParamAsk, 0.0F, 0.0F},
    {"/TITLE", "Title", "Enter title for output frame, 80 characters maximum", "New frame",
     kParamTextYesNo, kParamRequired, 0.0F, 0.0F},
    {"/PARVEN", "PARVEN format ? (Y/N)", "Enter Y to write frame in PARVEN format, N otherwise",
     "N", kParamTextYesNo, 0, 0.0F, 0.0F},
    {"/DISPLAY", "Maximum display counts",
     "Counts corresponding to white (0=no display, -1=auto, -2=use previous level", "0",
     kParamReal, kParamRequired, -2.0F, 1000000000.0F},
}};

// Entry i of this array and of the next two belongs to row i of kLoadEntries. Equal numbers put
// fields on one line: /DISPLAY and /LOGSCALE (indexes 1 and 5) share 2, /SCALE and /OFFSET (3 and
// 4) share 6.
constexpr std::array<std::int32_t, 10> kLoadRows{1, 2, 5, 6, 6, 2, 9, 0, 4, 8};
// The three headings have kind 6, and kind 4 marks the rows that LOAD_CHOICES gives a list of
// choices: /DISPLAY, /SCALE and /OFFSET.
constexpr std::array<std::int32_t, 10> kLoadKinds{2, 4, 2, 4, 4, 1, 1, 6, 6, 6};
constexpr std::array<std::int32_t, 10> kLoadWidths{0, -9, 0, -8, -8, 0, 0, 0, 0, 0};
// Each heading comes just before its own fields, and their number must agree with the count in its
// table row: 7 is followed by 0, 1, 5 (three), 8 by 2, 3, 4 (three) and 9 by 6 (one).
constexpr std::array<std::int32_t, 10> kLoadOrder{7, 0, 1, 5, 8, 2, 3, 4, 9, 6};
const ParamLayout kLoadLayout{kLoadRows, kLoadKinds, kLoadWidths, kLoadOrder};
constexpr std::int32_t kLoadFormWidth = 60;

// The remembered parameters of the three commands. The member made tells whether the tables have
// been copied in, so these members should be reached through module() and not through g_module.
struct Module {
    FrameInfoSettings frame_info;
    LoadSettings load;
    SaveSettings save;
    std::int32_t last_ncols = 0;  // NCOLS of the frame in memory at the last load
    bool made = false;
};
Module g_module;

FrameCmdServices g_services;
bool g_services_set = false;

// Fills the settings on the first call and afterwards returns them as the commands left them.
Module& module() {
    if (!g_module.made) {
        param_table_fill(g_module.frame_info, kFrameInfoEntries);
        param_table_fill(g_module.load, kLoadEntries);
        param_table_fill(g_module.save, kSaveEntries);
        g_module.last_ncols = 0;
        g_module.made = true;
    }
    return g_module;
}

// The text is widened to 80 characters first, so a prefix may end in a blank to demand a whole
// word: "$FRAME " matches the name "$FRAME" but not "$FRAMES".
bool starts_nocase(TextIn text, std::string_view prefix) {
    FixedText<80> padded(text);
    return STR_COMPARE_NOCASE(padded.view(), prefix, static_cast<int>(prefix.size())) == 0;
}

// The translation of the frames directory, or the name itself.
FixedText<80> frames_default_spec() {
    FixedText<80> spec;
    StatusCode ignored = 0;
    LNM_TRANSLATE(system_config().frames_directory.view(), spec.span(), ignored);
    return spec;
}

// ENTER (0) goes on, ESC returns 1029.
bool press_enter_declined(TextIn message) {
    StatusCode status = 0;
    MSG_PRESS_ENTER(message, status);
    return status != 0;
}

}  // namespace

FrameInfoSettings& frame_info_settings() { return module().frame_info; }
LoadSettings& load_settings() { return module().load; }
SaveSettings& save_settings() { return module().save; }

// Puts the table defaults back at once. The record itself stays in place, so references handed out
// earlier remain valid and see the new values.
void frame_cmds_reset() {
    g_module.made = false;
    module();
}

const ParamLayout& load_form_layout() { return kLoadLayout; }

// Returns a reference that can be written to, so a caller can replace the display functions
// LOAD_FRAME calls. The standard ones are put in on first use, and frame_cmd_services_reset brings
// them back.
FrameCmdServices& frame_cmd_services() {
    if (!g_services_set) frame_cmd_services_reset();
    return g_services;
}

void frame_cmd_services_reset() {
    g_services.display_with_background = frame_display_show_with_background;
    g_services.info_panel = frame_display_info_panel;
    g_services_set = true;
}

// ---- FRAME_INFO --------------------------------------------------------------------

void FRA_LIST_CALLBACK(std::int32_t, TextIn, TextIn edited, TextOut keep, TextOut,
                       std::int32_t& reject) {
    // Every edited line is accepted, which lets the user move about freely; the text goes no
    // further than the local copy that FRAME_INFO_SHOW hands to the editor.
    text_set(keep, edited);
    reject = 0;
}

// Works on a private copy of the header, taken from the named file or from memory, so the editor
// cannot alter FrameHeader. A nonblank item ends the call once the header has been read, with
// nothing shown.
StatusCode FRAME_INFO_SHOW(TextIn name, TextIn default_spec, TextIn item) {
    HeaderBuffer copy;
    StatusCode status = 0;
    if (!starts_nocase(name, "$FRAME ")) {
        const std::int32_t handle = FRA_OPEN(name, default_spec, "OLD", copy, status);
        if (status != 0) return status;
        // The header is already in copy, so the file is closed before the editor waits for the
        // user, and a failure to close does not stop the display.
        StatusCode closed = 0;
        FRA_CLOSE(handle, closed);
    } else {
        copy = FrameHeader;
    }
    if (!text_trim(item).empty()) return status;

    std::int32_t viewport = 0;
    WIN_VIEWPORT(kWinMessageLine, viewport, status);
    if (status != 0) return status;
    WIN_SELECT(0, status);
    if (status != 0) return status;

    // The editor shows the header; nothing typed into it is kept.
    constexpr std::string_view kTitle = "Frame Header (shown only, edits are not kept):  ";
    // The fixed words take 48 of the 132 characters, which leaves 84 for the file name.
    FixedText<132> title(std::string(kTitle) +
                         file_name_shown(text_trim(name), FixedText<132>::size() - kTitle.size()));
    std::int32_t command_mode = 0;
    std::int32_t reserved = 0;
    std::int32_t no_goniometer = 0;
    MAIN_GET_RUN_MODES(command_mode, reserved, no_goniometer);
    float seconds = 0.0F;
    // The timeout is fetched in command mode and stays 0 otherwise. An error here does not stop
    // the display; it becomes the status returned at the end.
    if (command_mode != 0) status = CONFIGURE_GET_TIMEOUT(seconds);

    std::span<char> lines(copy.data(), static_cast<std::size_t>(kHdrItemLines) * kHdrLineLength);
    // The editor writes straight into copy through lines, so a snapshot is needed to tell
    // afterwards whether anything was typed.
    const std::string shown(lines.data(), lines.size());
    std::int32_t count = kHdrItemLines;
    std::int32_t current = 0;
    std::array<std::uint8_t, 4> tmpl{};
    const std::int32_t result =
        UI_EDIT_TEXT(viewport, title.view(), lines, kHdrItemLines, kHdrLineLength, count, 25, 1,
                     current, 0, static_cast<std::int32_t>(seconds), tmpl, 0, FRA_LIST_CALLBACK,
                     nullptr);
    // With command_mode 0 a result of -1 counts as an interruption. In command mode the same
    // result goes on to the normal return, and the notice below is skipped.
    if (command_mode == 0 && result == -1) return kInterrupted;
    if (result != -1 && std::string_view(lines.data(), lines.size()) != shown)
        CMD_SHOW_NOTICE("The frame header was not changed: FRAME_INFO only shows it");
    return status;
}

StatusCode FRAME_INFO_CMD(std::int32_t& command_mode) {
    FrameInfoSettings& s = frame_info_settings();
    CMD_FRAME_PATTERN("*.mfrm");
    ParamBlock block = s.block_with_whole_names();
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;
    // The values field holds 80 characters; param_text supplies the whole name where a longer one
    // was kept.
    FileNameText name(param_text(s, 0));
    STR_LEFT_JUSTIFY(name.span());

    FixedText<80> item_value;
    float number = 0.0F;
    FixedText<8> item;
    // SLAM_GET_ITEM gives 0 when the qualifier is absent. /RECORD and /VALUE are tested for
    // presence alone, and their contents go nowhere. Each gap asks the user, and ENTER goes on;
    // after an /ITEM without a value, item stays blank and the header is shown as usual.
    if (SLAM_GET_ITEM("/ITEM", item_value.span(), number) != 0) {
        if (text_trim(item_value.view()).empty()) {
            if (press_enter_declined("/ITEM= requires a value")) return kInterrupted;
        } else {
            item.set(item_value.view());
            FixedText<80> record;
            if (SLAM_GET_ITEM("/RECORD", record.span(), number) == 0) {
                if (press_enter_declined("/ITEM= requires /RECORD=")) return kInterrupted;
            } else {
                FixedText<80> value;
                float ignored = 0.0F;
                if (SLAM_GET_ITEM("/VALUE", value.span(), ignored) == 0 &&
                    press_enter_declined("/ITEM= requires /VALUE="))
                    return kInterrupted;
            }
        }
    }

    status = FRAME_INFO_SHOW(name.view(), system_config().frames_directory.view(), item.view());
    // The command is recorded whatever status the display gave, unlike LOAD_CMD, which records
    // after success.
    if (LOG_SCRIPT_IS_ON())
        cmd_record_command_whole("FRAME_INFO", 1, s.names, s.values, s.whole, s.flags);
    return status;
}

// ---- LOAD -----------------------------------------------------------------------------

std::int32_t LOAD_CHOICES() {
    // The row numbers here count from 1, so 2 is /DISPLAY at index 1, 4 is /SCALE and 5 is
    // /OFFSET. They must be changed together with the order of kLoadEntries.
    for (std::string_view c : {"7", "15", "31", "63", "127", "255", "511", "1023", "2047", "4095"})
        WINPRM_ADD_CHOICE(2, c);
    WINPRM_ADD_CHOICE(4, "-N");
    WINPRM_ADD_CHOICE(4, "+N");
    WINPRM_ADD_CHOICE(5, "0.0");
    return 0;
}

// Shows the frame through the display service, sets the display limits, widens the pixels to 4
// bytes with FRA_EXP32 and, when merge is nonzero, copies the configuration into the header. The
// caller clears frame_invalid after a status of 0.
StatusCode LOAD_FRAME(std::int32_t command_mode, std::span<std::byte> image, HeaderOut header,
                      std::span<std::byte> work, TextIn name, TextIn default_spec,
                      std::int32_t maximum, TextIn background, TextIn operation, float offset,
                      std::int32_t log, std::int32_t merge) {
    Module& m = module();
    // "Loading " takes 8 of the message's 80 characters, so 72 are left for the name. This cut
    // affects the message and the error text below, not the file that is opened.
    const std::string_view frame = text_trim(name.substr(0, std::min<std::size_t>(name.size(), 72)));
    std::string line = "Loading " + std::string(frame);
    if (!text_trim(background).empty()) {
        const bool subtract = !operation.empty() && operation[0] == '-';
        line += subtract ? " subtracting " : " adding ";
        line += text_trim(background);
    }
    FixedText<80> message(line);
    CMD_SHOW_MESSAGE(message.view());

    std::int32_t ncols = 0;
    StatusCode st = 0;
    HDR_GET_NUM(header, kHdrNcols, std::span<std::int32_t>(&ncols, 1), st);
    // The header still describes the frame that was in memory before this load. Its width gives
    // the centre passed to the display, for example 1024 gives 512, 512; if it cannot be read, the
    // width of the previous load is used.
    if (st == 0) m.last_ncols = ncols;
    const std::int32_t n0 = m.last_ncols;

    // The whole name or none: a name cut to its field would open another file.
    FixedText<256> full;
    // "$FRAME" names no file, so it is passed on without a directory and without the length check.
    if (starts_nocase(name, "$FRAME")) {
        full.set(name);
    } else {
        std::string translated;
        detail::iopen_full_name(name, default_spec, translated);
        // Measured as it is opened: with ".mfrm" when it has no extension.
        FixedText<kFileNameText + 8> opened;
        // A name already over the limit skips this step and is measured as it stands, since the
        // extension step could only return it in a field of fixed size. The 8 spare characters
        // leave room for ".mfrm".
        if (translated.size() <= kFileNameText) FSPEC_DEFAULT_EXT(translated, ".mfrm", opened.span());
        const std::string_view measured =
            translated.size() <= kFileNameText ? text_trim(opened.view()) : std::string_view(translated);
        if (const StatusCode refused = file_name_refuse_long(measured); refused != 0) {
            CMD_SHOW_MESSAGE(" ");
            return refused;
        }
        // The extension was added for measuring only; the display service receives the name
        // without it.
        full.set(translated);
    }

    // The frame is widened next: where it is shown the same, it is read
    // widened.
    frame_memory().widened_when_shown = true;
    StatusCode result = frame_cmd_services().display_with_background(
        command_mode, full.view(), 0, 0, maximum, n0 / 2, n0 / 2, 1, background, operation, offset,
        log);
    // Cleared on success and failure alike, so that a later display of another frame does not
    // inherit the request.
    frame_memory().widened_when_shown = false;
    if (result == 0) result = frame_display_set_limits(0, maximum);
    if (result == 0) {
        FRA_EXP32(image, header, work, result);
        // Stopped part way: widened pixels under a 1- or 2-byte header.
        if (result != 0) {
            // This makes SAVE_CMD refuse the frame until a later load succeeds.
            frame_memory().frame_invalid = 1;
            // The reader's words name the file the header came from.
            if (hdr_source(header).empty()) CMD_SET_ERROR(frame);
        }
        if (merge != 0) {
            const SystemConfig& c = system_config();
            // Keeps the first error while the remaining items are still written, so one item that
            // fails does not hold back the others.
            auto keep = [&result](StatusCode s) {
                if (result == 0) result = s;
            };
            auto put_text = [&](TextIn key, TextIn text) {
                StatusCode s = 0;
                HDR_PUT_TEXT(header, key, text, 0, s);
                keep(s);
            };
            auto put_reals = [&](TextIn key, std::span<const float> values) {
                StatusCode s = 0;
                HDR_PUT_NUM(header, key, values, s);
                keep(s);
            };
            put_text(kHdrUser, c.user_name.view());
            put_text(kHdrTarget, c.target.view());
            put_reals(kHdrSourcek, std::array{c.current_kv});
            put_reals(kHdrSourcem, std::array{c.current_ma});
            put_text(kHdrFilter, c.monochromator.view());
            // The first character alone decides, in either case: "Y", "y" and "yes" give 1, while
            // a blank or "N" gives 0.
            const char flag = c.low_temperature[0];
            const std::int32_t lowtemp = flag == 'Y' || flag == 'y' ? 1 : 0;
            StatusCode s = 0;
            HDR_PUT_NUM(header, kHdrLowtemp, std::span<const std::int32_t>(&lowtemp, 1), s);
            keep(s);
            // The header counts y from the opposite edge to the configuration: with a frame_size
            // of 1024, a beam_y of 500 is stored as 1023 - 500 = 523.
            put_reals(kHdrCenter,
                      std::array{c.beam_x, static_cast<float>(c.frame_size - 1) - c.beam_y});
            put_reals(kHdrDistanc, std::array{c.distance_cm});
            put_reals(kHdrWavelen, std::array{c.wavelength, c.alpha1, c.alpha2, c.beta});
            put_text(kHdrLut, c.colour_table.view());

            // The panel was drawn before the merge, so it is drawn again from the changed header.
            const std::string title = hdr_get_title(header);
            frame_cmd_services().info_panel(title, full.view(), header, 0, 0, 0, n0, n0,
                                            1);
        }
    }
    CMD_SHOW_MESSAGE(" ");
    return result;
}

StatusCode LOAD_CMD(std::int32_t& command_mode) {
    LoadSettings& s = load_settings();
    // Merging is never remembered: /USE_CONFIG goes back to N before each prompt, so one load that
    // replaced header values does not make the next do so unasked. Text and number are set
    // together because the code below reads the number.
    s.values[6].set("N");
    s.numbers[6] = 0.0F;
    CMD_FRAME_PATTERN("*.mfrm");
    ParamBlock block = s.block_with_whole_names();
    StatusCode status = 0;
    CMD_GET_PARAMS_FORM_EX(command_mode, block, kLoadLayout, kLoadFormWidth, LOAD_CHOICES,
                           CMD_NO_CHECK, status);
    if (status != 0) return status;

    FileNameText name(param_text(s, 0));
    STR_LEFT_JUSTIFY(name.span());
    // Rounding keeps the special values of the prompt: -1 and -2 arrive unchanged as integers.
    const std::int32_t maximum = round_int(s.numbers[1]);
    FileNameText background(param_text(s, 2));
    // Typing "$NULL" removes a remembered background, and the blank name then means that no second
    // frame is combined.
    if (STR_COMPARE_NOCASE(background.view(), "$NULL", 5) == 0) background.clear();
    const FixedText<20> operation(s.values[3].view().substr(0, 20));
    const float offset = s.numbers[4];
    const std::int32_t log = round_int(s.numbers[5]);
    const std::int32_t merge = round_int(s.numbers[6]);
    const FixedText<80> default_spec = frames_default_spec();

    status = LOAD_FRAME(command_mode, frame_image_bytes(), FrameHeader, scratch_buffer_bytes(),
                        name.view(), default_spec.view(), maximum, background.view(),
                        operation.view(), offset, log, merge);
    if (status != 0) return status;
    // Reached only after every step of the load has succeeded; an earlier return leaves the flag
    // as it was.
    frame_memory().frame_invalid = 0;
    if (LOG_SCRIPT_IS_ON())
        cmd_record_command_whole("LOAD", kLoadStoredValues, s.names, s.values, s.whole, s.flags);
    return 0;
}

// ---- SAVE -----------------------------------------------------------------------------

namespace {

// The file SAVE writes for a name: ".mfrm" added unless old names are used,
// before a version the name ends in ("s;2" is "s.mfrm;2", the file LOAD "s;2"
// reads).  Room for the extension after a name that fills a whole file spec.
FixedText<kFileNameText + 8> save_file_name(TextIn name) {
    FixedText<kFileNameText + 8> file(name);
    // Under old names the name is used exactly as given, with no extension added.
    if (FRA_OLD_NAMES()) return file;
    FixedText<kFileNameText> version;
    FSPEC_COMPONENT(name, kFspecVersion, version.span());
    FSPEC_DEFAULT_EXT(name, ".mfrm", file.span());
    const TextIn v = text_trim(version.view());
    const TextIn f = text_trim(file.view());
    // The version is put back when the extension step dropped it: "s;2" giving "s.mfrm" becomes
    // "s.mfrm;2". The ends_with test keeps it from appearing twice.
    if (!v.empty() && !f.ends_with(v) && f.size() + v.size() <= file.span().size())
        file.set(std::string(f) + std::string(v));
    return file;
}

// The name the form offers: the remembered one, or when that file exists
// the next name of its series that is free.
void offer_free_name(FixedText<80>& name) {
    // Bounds the file lookups in a long series. The remembered name changes only when a free one
    // is found; every other way out leaves it alone.
    constexpr int kMostTried = 1000;
    const FixedText<80> spec = frames_default_spec();
    FixedText<80> offered = name;
    STR_LEFT_JUSTIFY(offered.span());
    for (int k = 0; k < kMostTried; ++k) {
        if (!cmd_file_exists(save_file_name(offered.view()).view(), spec.view())) {
            name = offered;
            return;
        }
        // Stepped with its extension (a name without one reads as an old
        // style name), offered in the form it was.
        const FixedText<256> file(save_file_name(offered.view()).view());
        FixedText<256> next;
        StatusCode status = 0;
        FRA_NEXT_NAME(file.view(), next.span(), status);
        // A name that does not advance would be tried again until the limit, so the search stops
        // here.
        if (status != 0 || text_trim(next.view()) == text_trim(file.view())) return;
        std::string_view stepped = text_trim(next.view());
        // Counts the characters save_file_name added and takes them off the stepped name:
        // "frame_0_000" (11) became "frame_0_000.mfrm" (16), so "frame_0_001.mfrm" loses 5 and is
        // offered as "frame_0_001".
        const std::size_t added = text_trim(file.view()).size() - text_trim(offered.view()).size();
        stepped.remove_suffix(std::min(added, stepped.size()));
        // The settings field holds 80 characters, and a cut name would point to a different file.
        if (stepped.size() > 80) return;
        offered.set(stepped);
    }
}

}  // namespace

StatusCode SAVE_CMD(std::int32_t& command_mode) {
    // Checked before any prompt, so the user is not asked for a name when there is nothing valid
    // to save.
    if (frame_memory().frame_invalid != 0) return kNoFrameInMemory;
    SaveSettings& s = save_settings();
    ParamBlock block = s.block_with_whole_names();
    if (command_mode == 0) {
        // With command_mode 0 the layout and display rows are not asked for, so values left by an
        // earlier typed command are cleared here instead of being applied unseen.
        s.values[2].set("N");
        s.numbers[2] = 0.0F;
        s.values[3].set("0");
        s.numbers[3] = 0.0F;
        block.n = 2;
    }
    CMD_FRAME_PATTERN("*.mfrm;*.mpol");
    // A save that fails leaves the next SAVE the values of the last one.
    const auto values_before = s.values;
    const auto numbers_before = s.numbers;
    // The title offered and kept unless one is typed is the frame's own,
    // never the one typed for another frame; a frame without a title
    // keeps its header as it is.
    {
        const std::string own = hdr_get_title(FrameHeader);
        s.values[1].set(!text_trim(own).empty() ? text_trim(own) : TextIn("$TITLE"));
    }
    // A form never offers to replace a frame unasked.
    // (a whole name kept for a longer one is offered as it is).
    if (param_text(s, 0) == s.values[0].str()) offer_free_name(s.values[0]);
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;

    STR_LEFT_JUSTIFY(s.values[0].span());
    FileNameText name(param_text(s, 0));
    STR_LEFT_JUSTIFY(name.span());
    // A name that names no file ("", a directory "dir/") would write a
    // hidden ".mfrm" there.
    {
        const std::string_view given = text_trim(name.view());
        if (given.empty() || os_spec_names_no_file(given)) {
            CMD_SET_ERROR(given.empty() ? std::string("A file name is needed") : file_name_needed(given, 128));
            // Texts and numbers are restored as a pair, since a text that disagrees with its
            // number would mislead the next SAVE.
            s.values = values_before;
            s.numbers = numbers_before;
            return -1;
        }
    }
    const auto file = save_file_name(name.view());
    const std::int32_t old_layout = round_int(s.numbers[2]);
    const std::int32_t maximum = round_int(s.numbers[3]);

    // "$NET..." names keep the frames directory as it is written.
    const std::string_view f = text_trim(file.view());
    // Compares four characters, or the whole name when it is shorter, and at least one.
    const int compared = static_cast<int>(std::min<std::size_t>(4, std::max<std::size_t>(f.size(), 1)));
    FixedText<80> default_spec;
    if (STR_COMPARE_NOCASE(file.view(), "$NET", compared) == 0)
        default_spec = system_config().frames_directory;
    else
        default_spec = frames_default_spec();

    // The whole name or none: a name cut to its field would write another file.
    {
        std::string full;
        detail::iopen_full_name(file.view(), default_spec.view(), full);
        // The length is checked before the question about overwriting, so the user does not
        // confirm a file that would then be refused.
        if (const StatusCode refused = file_name_refuse_long(full); refused != 0) {
            s.values = values_before;
            s.numbers = numbers_before;
            return refused;
        }
    }
    // A name confirmed in the form is asked about as in menu mode; a typed
    // one replaces the file and says so (CMD_CONFIRM_OVERWRITE).
    CMD_CONFIRM_OVERWRITE(command_mode, file.view(), default_spec.view(), status);
    if (status != 0) return status;
    // Tells a save that wrote no file from one that wrote it and failed later. Only the first
    // restores the old settings below; once the file exists, its name and title stay remembered
    // even if the status is an error.
    bool written = false;
    status = SAVE_FRAME(command_mode, s.values[1].view(), frame_image_bytes(), FrameHeader,
                        scratch_buffer_bytes(), file.view(), default_spec.view(), old_layout,
                        maximum, &written);
    // A frame saved without being shown names no other frame's picture.
    if (status == 0 && written && maximum == 0 && !frame_memory().on_screen)
        save_show_undisplayed(file.view());
    if (LOG_SCRIPT_IS_ON())
        cmd_record_command_whole("SAVE", kSaveStoredValues, s.names, s.values, s.whole, s.flags);
    if (!written && status != 0) {
        s.values = values_before;
        s.numbers = numbers_before;
    }
    return status;
}

// ---- Configuration records -------------------------------------------------------------

StatusCode LOAD_SAVE_DEFAULTS() {
    StatusCode status = 0;
    // Only the texts go into the record. Reading it back fills texts and numbers, so the two agree
    // after LOAD_LOAD_DEFAULTS.
    CFG_WRITE_RECORD(kLoadStoredValues, std::span<const FixedText<80>>(load_settings().values),
                     status);
    return status;
}

StatusCode LOAD_LOAD_DEFAULTS() {
    LoadSettings& s = load_settings();
    StatusCode status = 0;
    // Uses the same kLoadStoredValues as the writer, which must hold for the stored values to
    // return to their own rows.
    CFG_READ_RECORD(kLoadStoredValues, std::span<FixedText<80>>(s.values),
                    std::span<float>(s.numbers), status);
    return status;
}

StatusCode SAVE_SAVE_DEFAULTS() {
    StatusCode status = 0;
    CFG_WRITE_RECORD(kSaveStoredValues, std::span<const FixedText<80>>(save_settings().values),
                     status);
    return status;
}

StatusCode SAVE_LOAD_DEFAULTS() {
    SaveSettings& s = save_settings();
    StatusCode status = 0;
    // The numbers must be filled along with the texts, because SAVE_CMD takes the layout and the
    // display maximum from them.
    CFG_READ_RECORD(kSaveStoredValues, std::span<FixedText<80>>(s.values),
                    std::span<float>(s.numbers), status);
    return status;
}

}  // namespace drav
