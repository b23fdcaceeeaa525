// Frame series and single still frames on the goniometer: the routine every
// SCAN collection runs through.  A series names its frames, drives the axes,
// collects each frame as a still exposure, completes the header, unwarps,
// saves and shows the frame, collects it again when no X-rays arrived, steps
// the scan axis, waits while the collection is paused and closes the shutter
// at the end, whatever ended the series.
//
// Main thread only; the window procedure runs nested inside (through the
// collection engine, the break checks and the key polls) and may change
// PauseState or set the break flag meanwhile.
#pragma once

#include <cstdint>
#include <string>

#include "instrument/gc_services.h"
#include "support/text.h"

namespace drav {

// Run a series (see the file comment).  frame_count, positions and
// frame_number (the caller's field) are written back after every frame: the
// count less one but at least 1, the start of the next frame on the scan axis
// (1..8; 0 steps nothing) and the number part of the next frame's name.
// Statuses: 0; the first failing step's; 1029 after a break, Esc or a remote
// BREAK (with the goniometer the break flag is then cleared; without it the
// flag stays for the command loop); 1032 when the fourth attempt at one frame
// still found no X-rays; -1 when the PDC question is answered No.  A name the
// frame-name scheme cannot build ends the series with that status before
// anything moves.
StatusCode SCAN_COLLECT_SERIES(std::int32_t command_mode, TextIn title, TextIn sample_name,
                               std::int32_t sample_number, std::int32_t& frame_count,
                               AxisVector& positions, std::int32_t scan_axis, float step,
                               float counting_time, TextIn job_name, TextIn run_text,
                               TextOut frame_number, std::int32_t max_display_counts,
                               std::int32_t real_time, std::int32_t pre_clear,
                               std::int32_t confirm_overwrite);

// One still frame at the present axis positions, named full_name: shutter
// open, a fresh header and image when the frame memory is invalid or
// pre_clear is set (else the counts add to the frame in memory, widened to
// 4-byte pixels first), the collection with the detector enabled, then the
// frame end (shutter -9999) or, after a failure, a controller reset.  A
// counting time of 0 or less collects nothing.  A break pending after the
// collection returns 0 with the flag left set.
StatusCode SCAN_COLLECT_FRAME(std::int32_t command_mode, const AxisVector& positions,
                              std::int32_t scan_axis, float counting_time, TextIn full_name,
                              std::int32_t max_display_counts, std::int32_t real_time,
                              std::int32_t pre_clear);

// The start routine of a still collection: status := 0.
void SCAN_STILL_CALLBACK(StatusCode& status);

// The network frame-output node's hooks: each sets status to 0 and does
// nothing else.
void APP_NET_CONNECT(StatusCode& status);
void APP_NET_STATUS(std::int32_t code, StatusCode& status);
void APP_NET_DISCONNECT(StatusCode& status);
void APP_NET_SPARE(StatusCode& status);

// The free-disk figure below which the collecting message is drawn in the
// warning colours (kilobytes).
constexpr std::int32_t kScanLowDiskKb = 41280;
// The free space of a disk as the collecting message shows it ("40 MB").
std::string scan_disk_free_text(std::int64_t kb);

}  // namespace drav
