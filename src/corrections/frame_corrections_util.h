// What the three frame-correction verbs share (corrections/frame_corrections.h):
// the frames directory, the special frame names, refusals with a detail text
// and the exposure time of a header.
//
// Main thread only.
#pragma once

#include <string_view>

#include "frames/hdr.h"
#include "support/text.h"

namespace drav::corr {

// The frames directory of the configuration, translated.
FixedText<80> frames_spec();

// FRA_OPEN "OLD" of name completed with spec, else with spec given the frame
// extension ".mfrm"; the handle, or -1 with status.
std::int32_t open_frame(TextIn name, TextIn spec, HeaderBuffer& header, StatusCode& status);

// The default spec of an output frame: spec with the frame extension
// (unless the old naming style is in force).
FixedText<80> output_spec(TextIn spec);

// True when name, without blanks around it, is word ignoring case.
bool is_name(TextIn name, std::string_view word);

// PendingErrorText := detail; returns -1.
StatusCode refuse(std::string_view detail);

// t := ELAPSDA of the header; a missing or unreadable item, or a time of 0 or
// less, is refused (-1) with "<name>: no exposure time (ELAPSDA)".
StatusCode exposure_time(HeaderIn header, TextIn name, float& t);

// Append suffix to the header's TYPE (after its last non-blank).
StatusCode append_type(HeaderOut header, std::string_view suffix);

}  // namespace drav::corr
