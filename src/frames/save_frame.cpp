// Saving the frame in memory.
#include "frames/save_frame.h"

#include <algorithm>
#include <string>
#include <utility>
#include <string_view>

#include "frames/fra_layout.h"
#include "frames/fra_read.h"
#include "frames/fra_write.h"
#include "frames/frame_display.h"
#include "frames/frame_image.h"
#include "frames/franame.h"
#include "frames/hdr_catalogue.h"
#include "os/file_replace.h"
#include "os/path.h"
#include "shell/app.h"
#include "shell/audit.h"
#include "shell/cmd_support.h"
#include "shell/net.h"
#include "support/err.h"
#include "support/file_bound.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/recio.h"
#include "support/str.h"
#include "ui/panels.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

constexpr std::size_t kTitleListLine = 96;
constexpr std::size_t kFullSpec = 1024;
constexpr std::int32_t kFactsArea = 10;

using FullSpec = FixedText<kFullSpec>;

bool begins_nocase(TextIn text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           STR_COMPARE_NOCASE(text, prefix, static_cast<int>(prefix.size())) == 0;
}

// prefix + text (trailing blanks of both dropped), cut to 80 characters.
FixedText<80> message(std::string_view prefix, TextIn text) {
    std::string m(prefix);
    m += text_trim(text);
    return FixedText<80>(m);
}

// The name and extension of a file spec.
FixedText<80> name_and_extension(TextIn spec) {
    FixedText<80> name;
    FixedText<80> extension;
    FSPEC_COMPONENT(spec, kFspecName, name.span());
    FSPEC_COMPONENT(spec, kFspecExtension, extension.span());
    std::string both(text_trim(name.view()));
    both += text_trim(extension.view());
    return FixedText<80>(both);
}

// A target that is a device is written as it is: there is nothing to replace.
bool names_device(TextIn full) {
    return !os_spec_is_plain_file(full) ||
           os_is_device_name(text_trim(name_and_extension(full).view()));
}

// The title of the frame from the title argument.
StatusCode set_title(HeaderOut header, TextIn title, TextIn name) {
    StatusCode st = 0;
    if (begins_nocase(title, "$FILE:")) {
        FixedText<80> device, directory, base, run, number;
        FRA_SPLIT_NAME(name, device.span(), directory.span(), base.span(), run.span(),
                       number.span());
        SaveTitles titles;
        SAVE_READ_TITLES(title.substr(6), run.view(), titles, st);
        for (int i = 0; i < kSaveTitleLines && st == 0; ++i)
            HDR_PUT_TEXT(header, kHdrTitle, titles[static_cast<std::size_t>(i)].view(), i, st);
        return st;
    }
    if (begins_nocase(title, "$TITLE")) return 0;
    // A title longer than a line goes on over the further lines of TITLE;
    // one that cannot fit there is refused, never cut.
    if (const std::string why = hdr_title_refusal(header, title); !why.empty()) {
        CMD_SET_ERROR(why);
        return -1;
    }
    hdr_put_title(header, title, st);
    return st;
}

// Steps 3-9 of a save: the file written under a temporary name and put in
// place once it is complete.
StatusCode write_file_steps(TextIn title, std::span<std::byte> image, HeaderOut header,
                            std::span<std::byte> work, TextIn file_name, TextIn default_spec,
                            std::int32_t old_layout, std::int32_t& handle) {
    FullSpec full;
    IOPEN_TRANSLATE(file_name, default_spec, full.span());
    const bool direct = names_device(full.view());
    // The temporary is opened by name as the file is, so it must fit the
    // same 256 characters: beside a long name it is a short one.
    FileNameText temporary;
    if (!direct) {
        if (const int err = os_temp_spec_beside(full.view(), temporary.span()); err != 0) return err;
    }

    StatusCode status = 0;
    const std::span<char> work_text(reinterpret_cast<char*>(work.data()), work.size());
    handle = direct ? FRA_OPEN(file_name, default_spec, "NEW", work_text, status)
                    : FRA_OPEN(temporary.view(), " ", "NEW", work_text, status);
    if (handle < 0) return status;
    NET_REGISTER_FILE(handle, full.view());

    auto keep = [&status](StatusCode st) {
        if (status == 0 && st != 0) status = st;
    };
    const FixedText<80> name = name_and_extension(file_name);
    StatusCode st = 0;
    HDR_PUT_TEXT(header, kHdrFilenam, name.view(), 0, st);
    keep(st);
    if (status == 0) keep(set_title(header, title, name.view()));
    if (status == 0) {
        frame_display_current_slot_name().set(name.view());
        FixedText<20> program;
        APP_TITLE(program.span());
        HDR_PUT_TEXT(header, kHdrProgram, program.view(), 0, st);
        keep(st);
    }
    if (status == 0) {
        FRA_WRITE(handle, image, header, work, old_layout, st);
        keep(st);
    }
    FRA_CLOSE(handle, st);
    keep(st);

    if (!direct) {
        if (status == 0) keep(os_replace_file(temporary.view(), full.view()));
        if (status != 0) os_delete_file(temporary.view());
    }
    return status;
}

// A save that fails leaves the frame as it was: its header (file name,
// title) and the name of its display slot.
StatusCode write_file(TextIn title, std::span<std::byte> image, HeaderOut header,
                      std::span<std::byte> work, TextIn file_name, TextIn default_spec,
                      std::int32_t old_layout, std::int32_t& handle) {
    HeaderBuffer before;
    std::copy(header.begin(), header.end(), before.begin());
    FixedText<kFrameNameChars>& slot_name_held = frame_display_current_slot_name();
    const auto slot_name = slot_name_held;
    const StatusCode status =
        write_file_steps(title, image, header, work, file_name, default_spec, old_layout, handle);
    if (status != 0) {
        std::copy(before.begin(), before.end(), header.begin());
        slot_name_held = slot_name;
    } else if (header.data() == FrameHeader.data()) {
        frame_memory().collected_unsaved = false;  // the frame in memory is in a file now
        frame_memory().collected_partial = false;
    }
    return status;
}

// The facts of a frame that is not displayed, in screen area 10.
void show_facts(TextIn title, HeaderIn header, TextIn file_name, bool null_name) {
    V_PUSH();
    StatusCode st = 0;
    WIN_SELECT(kFactsArea, st);
    V_SET_WMASK(-1);
    V_SET_COLOR(V_COLOR_WINFG());
    V_SET_BACKGROUND(V_COLOR_WINBG());
    std::int32_t w = 0, h = 0, d = 0;
    V_TEXT_EXTENT("M", w, h, d);
    h += d;
    if (!begins_nocase(title, "$TITLE")) {
        // The area is measured at text size 1.
        std::int32_t ax = 0, ay = 0, aw = 0, ah = 0;
        StatusCode area = 0;
        WIN_AREA_RECT(kFactsArea, ax, ay, aw, ah, area);
        V_SET_TEXT_SIZE(2, 2, 0);
        PANEL_FIELD(0, 1, panel_title_fit(title, area == 0 ? aw : 0, 79), 79);
        NET_SEND_TEXT("SA", title);
    }
    V_SET_TEXT_SIZE(1, 1, 0);
    if (!null_name) {
        FixedText<20> shortened;
        FSPEC_SHORTEN(file_name, shortened.span(), 20);
        PANEL_FIELD(0, 2 * h, shortened.view(), 34);
        NET_SEND_TEXT("SB", file_name);
    }
    FixedText<72> created;
    HDR_GET_TEXT(header, kHdrCreated, created.span(), 0, st);
    std::string when(created.view().substr(0, 8));
    when += created.view().substr(10);
    const FixedText<72> date_time(when);
    PANEL_FIELD(0, 3 * h, date_time.view(), 20);
    NET_SEND_TEXT("SC", date_time.view());
    V_POP();
}

}  // namespace

void save_show_undisplayed(TextIn name) {
    V_PUSH();
    StatusCode status = 0;
    WIN_SELECT(kWinImage, status);
    if (status == 0) {
        V_SET_WMASK(-1);
        V_SET_BACKGROUND(0);
        V_CLEAR(0, 0, 9999, 9999);
    }
    V_POP();
    const std::string title = hdr_get_title(FrameHeader);
    std::int32_t rows = 0, columns = 0;
    fra_get_size(FrameHeader, rows, columns);
    frame_display_info_panel(title, name, FrameHeader, 0, 0, 0, columns, rows, 1);
}

void SAVE_READ_TITLES(TextIn list_file, TextIn key, SaveTitles& titles, StatusCode& status) {
    status = 0;
    StatusCode iostat = 0;
    const std::int32_t unit = IOPEN(list_file, " ", "OLD", "SEQUENTIAL", "FORMATTED", 0, 0, iostat);
    const std::string cannot_read = "$FILE: cannot read title(s) from " + std::string(text_trim(list_file));
    if (unit < 0) {
        status = iostat;
        CMD_SET_ERROR(cannot_read);
        return;
    }
    // A list of many samples' titles, yet not of millions of lines.
    if ((status = file_unit_refuse_longer(unit, list_file, file_text_bound(65536), "a title list")) != 0) {
        StatusCode ignored = 0;
        IOPEN_CLOSE(unit, ignored);
        return;
    }
    for (auto& t : titles) t.clear();

    const auto key_length = static_cast<std::size_t>(STR_LEN_NONBLANK(key));
    FixedText<kTitleListLine> line;
    int taken = 0;
    while (taken < kSaveTitleLines) {
        const int rc = rio_read_line(unit, line.span());
        if (rc != 0) {
            // The end of the file ends a group; before any match it is a failure.
            if (rc != kIoEndOfFile || taken == 0) status = ERR_IOSTAT(rc);
            break;
        }
        const bool match = STR_COMPARE_NOCASE(line.view(), key, static_cast<int>(key_length)) == 0;
        if (!match) {
            if (taken > 0) break;
            continue;
        }
        const std::string_view rest = line.view().substr(std::min(key_length + 1, kTitleListLine));
        titles[static_cast<std::size_t>(taken)].set(rest);
        ++taken;
    }

    StatusCode close_status = 0;
    IOPEN_CLOSE(unit, close_status);
    if (status == 0) status = close_status;
    if (status != 0) CMD_SET_ERROR(cannot_read);
}


StatusCode SAVE_FRAME(std::int32_t command_mode, TextIn title, std::span<std::byte> image,
                      HeaderOut header, std::span<std::byte> work, TextIn file_name,
                      TextIn default_spec, std::int32_t old_layout,
                      std::int32_t max_display_counts, bool* written) {
    if (written != nullptr) *written = false;
    StatusCode status = 0;
    FixedText<80> name_part;
    FSPEC_COMPONENT(file_name, kFspecName, name_part.span());
    const bool null_name = begins_nocase(name_part.view(), "$NULL");

    if (!null_name) {
        CMD_SHOW_MESSAGE(message("Saving ", file_name).view());
        std::int32_t handle = -1;
        status = write_file(title, image, header, work, file_name, default_spec, old_layout, handle);
        if (status == 0) {
            if (written != nullptr) *written = true;
            CMD_SHOW_MESSAGE(message("Saved: ", file_name).view());
            NET_SEND_FILE(handle);
            FullSpec spec;
            status = IOPEN_TRANSLATE(file_name, default_spec, spec.span());
            AUDIT_FILE(spec.view());
        }
    }

    // After a failure the panel keeps the facts of the frame as it was.
    if (status == 0) {
        if (max_display_counts != 0)
            status = frame_display_show(command_mode, "$FRAME", 0, 0, max_display_counts, 256, 256, 1);
        else
            show_facts(title, header, file_name, null_name);
    }
    CMD_SHOW_MESSAGE(" ");
    return status;
}

}  // namespace drav
