// Saving the frame in memory: SAVE_FRAME names the file, completes the header
// (file name, title, program), writes the frame (frames/fra_write.h), reports
// the file to the remote client and the audit log, and shows the result.
//
// The file is written to a temporary file in the target's directory and
// renamed over the target only when the whole frame is written and closed;
// the temporary is removed on any failure, so a failed save leaves an
// existing file of that name as it was.
//
// Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "frames/hdr.h"
#include "support/text.h"

namespace drav {

constexpr int kSaveTitleLines = 8;
using SaveTitles = std::array<FixedText<80>, kSaveTitleLines>;

// The title lines of one frame from a title list file (a text file; no
// default spec): the lines that begin with key (case ignored, over the key's
// length without trailing blanks) give the titles, each the line from the
// second character after the key on (lines are read up to 96 characters, a
// title keeps 80).  The first group of consecutive matching lines is taken,
// at most 8; titles not found are blank.  Status 0; the open's or the read's
// status; 599 when the file ends before any line matches.  On failure the
// pending error text becomes "$FILE: cannot read title(s) from LIST".
void SAVE_READ_TITLES(TextIn list_file, TextIn key, SaveTitles& titles, StatusCode& status);

// Save the frame in memory (image of 4-byte pixels, or a packed image with
// its table; header) under file_name, completed from default_spec.
//   - A name part beginning with "$NULL" (any case) writes nothing.
//   - title: "$TITLE..." keeps the header's title; "$FILE:list" takes the
//     8 title lines from the list file, keyed by the run part of the frame's
//     name; any other text becomes title line 0 (70 characters).
//   - old_layout nonzero writes the old binary layout.
//   - max_display_counts not 0: the frame is displayed afterwards with
//     limits 0 to that count; otherwise its title, name and date are written
//     into screen area 10.
// work is the work array for packing (callers pass the scratch buffer).
// Returns the first failure.  A write that fails leaves the header, the
// current display slot's frame name and screen area 10 as they were;
// written (when given) tells whether the file was written.
StatusCode SAVE_FRAME(std::int32_t command_mode, TextIn title, std::span<std::byte> image,
                      HeaderOut header, std::span<std::byte> work, TextIn file_name,
                      TextIn default_spec, std::int32_t old_layout,
                      std::int32_t max_display_counts, bool* written = nullptr);

// The frame in memory, just saved under name, is not what the image area
// shows: the picture there is taken away and the information panel tells
// the frame's own facts (its title from FrameHeader, the name, its counts
// and time), so that the screen names nothing it does not show.
void save_show_undisplayed(TextIn name);

}  // namespace drav
