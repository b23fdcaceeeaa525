/*
 * Gathers values for the command reader from the display slots, the header of the frame in memory
 * and the goniometer. Header codes return the kind of value found; numeric ones fill both the text
 * and the number.
 */
#include "program/at_codes.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "display/display_state.h"
#include "frames/franame.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "instrument/gc_services.h"
#include "support/fspec.h"

namespace drav {

detail::DisplayedFrameParts program_displayed_frame_parts() {
    detail::DisplayedFrameParts p;
    // Slots count from 1. Clamping keeps the index in range: a current slot of 0 reads slot 1, at
    // index 0.
    const std::int32_t slot = std::clamp(display_state().current_slot, 1, kDisplaySlots);
    const auto& name = display_slots().slot[static_cast<std::size_t>(slot - 1)].frame_name;
    FRA_SPLIT_NAME(name.view(), p.device.span(), p.directory.span(), p.base.span(), p.run.span(),
                   p.number.span());
    FSPEC_EXTRACT(name.view(), "Filename.Ext", p.file.span());
    return p;
}

detail::AtKind program_header_code(char letter, TextOut value, float& number, StatusCode& status) {
    auto header_text = [&](TextIn key) {
        FixedText<80> text;
        // The caller's status is passed on here, whereas the numeric codes below keep theirs local
        // and turn a failed read into 0.
        HDR_GET_TEXT(FrameHeader, key, text.span(), 0, status);
        text_set(value, text.view());
        return detail::AtKind::header_text;
    };
    switch (letter) {
        case 'A': return header_text(kHdrTarget);
        case 'D': return header_text(kHdrSetname);
        case 'S':
            text_set(value, hdr_get_title(FrameHeader));
            return detail::AtKind::header_text;
        case 'C': {
            std::array<std::int32_t, 1> v{0};
            StatusCode st = 0;
            HDR_GET_NUM(FrameHeader, kHdrNcounts, v, st);
            if (st != 0) v[0] = 0;
            // A float holds whole numbers exactly only up to 16777216, so a count of 16777217
            // loses its last unit here; the text is made from the integer and keeps it.
            number = static_cast<float>(v[0]);
            char buf[32];
            std::snprintf(buf, sizeof buf, "%d", v[0]);
            text_set(value, buf);
            return detail::AtKind::number;
        }
        case 'T': {
            std::array<float, 1> v{0.0F};
            StatusCode st = 0;
            HDR_GET_NUM(FrameHeader, kHdrElapsda, v, st);
            if (st != 0) v[0] = 0.0F;
            number = v[0];
            detail::put_fixed(value, v[0], 16, 1);
            return detail::AtKind::number;
        }
        case 'W': {
            // The read takes four values, but only the first is handed on.
            std::array<float, 4> v{};
            StatusCode st = 0;
            HDR_GET_NUM(FrameHeader, kHdrWavelen, v, st);
            if (st != 0) v[0] = 0.0F;
            number = v[0];
            detail::put_fixed(value, v[0], 16, 5);
            return detail::AtKind::number;
        }
        default: break;
    }
    // An unknown letter leaves value, number and status untouched.
    return detail::AtKind::none;
}

void program_read_angles(AtAxisPositions& angles, StatusCode& status) {
    GcVector positions{};
    GC_READ_ANGLES(positions, status);
    // Copies the leading elements whatever the status, so callers must check it. The array must
    // not be longer than the nine-element vector, whose last element is the distance.
    std::copy_n(positions.begin(), angles.size(), angles.begin());
}

}  // namespace drav
