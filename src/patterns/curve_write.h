// Writing the curve in memory to a 1-D file: RAW_WRITE_CURVE, which picks
// the layout by its format name, and INTEGRATE /WRITE, the command around it
// (also reached from GRAPH and PLOTS; SPAWN calls RAW_WRITE_CURVE itself).
//
// Formats, compared without regard to case: "VESTRAL-AT" (its first 10
// characters; the "RAW2" layout), "OLD_VESTRAL-AT" (first character "O";
// "RAW "), "DOZIVEVized" (first character "D", or "V" once the VESTRAL-AT
// test failed; RAW 1.01) and "TRACEO" (first character "T"; the plot text,
// default extension ".plt", the others ".raw").
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "patterns/raw_trace.h"
#include "shell/params.h"
#include "support/text.h"

namespace drav {

// The full format names in the order of the form's choice list.
inline constexpr std::array<std::string_view, 4> kCurveFormats = {"VESTRAL-AT", "TRACEO",
                                                                  "DOZIVEVized", "OLD_VESTRAL-AT"};

// The RAW_FILE_TYPE number of a format name (4 plot text, 3 RAW 1.01, 2
// "RAW2", 1 "RAW "), 0 for a name that is none of them.
std::int32_t raw_curve_format_type(TextIn format);
// The full name a format value stands for, "" when it stands for none.
std::string_view raw_curve_format_name(TextIn format);

// The name of the frame shown in the current display slot (1-5), cut before
// its last "." when it is an old-style name, else before its last "_"; as
// the program offers names it fills in (cmd_name_in_working_directory),
// relative to the working directory when the frame lies there.
FixedText<80> raw_frame_base_name();

// Drop the points without data (intensity exactly -1.0) at both ends of the
// curve: the point count, x start and x end follow, x start is stored in the
// range header's field for the axis kind, and the intensities and the
// companion array move down.  Returns false (and changes nothing) when the
// curve holds no point with data.
bool raw_trim_missing(RawTrace& trace);

// Write the curve.  file: in and out (a name beginning "$BASENAME" becomes
// raw_frame_base_name(); the default extension of the format is added);
// append: in and out (0 when the file does not exist).  Statuses: RAW_LIB 1
// no curve (or no point with data), 2 unknown format, 3 appending to a file
// of another layout; 1029 when overwriting is refused in menu mode; the
// writer's status.  The trimming stays in the curve; the scale is applied to
// a copy.  An existing file is replaced only by a complete new one.
StatusCode RAW_WRITE_CURVE(std::int32_t command_mode, TextIn title, TextOut file, TextIn format,
                           std::int32_t& append, float scale);

// INTEGRATE /WRITE: "$1" title, "/FILENAME", "/FORMAT", "/APPEND", "/SCALE";
// configuration record 46.
using IntegrateWriteParams = ParamTable<5>;
IntegrateWriteParams& integrate_write_params();
void integrate_write_reset();

StatusCode INTEGRATE_WRITE(std::int32_t command_mode);
StatusCode INTEGRATE_WRITE_SAVE_DEFAULTS();
StatusCode INTEGRATE_WRITE_LOAD_DEFAULTS();
// The form's field routine: for field 3 the text becomes the full format
// name it stands for (unchanged when none).
void INTEGRATE_WRITE_FORMATS(TextOut field_text, TextOut values, std::span<float> numbers,
                             std::int32_t n, std::int32_t field, std::int32_t& refresh);
// The form's choice lists (/FORMAT and /SCALE).
std::int32_t INTEGRATE_WRITE_CHOICES();

}  // namespace drav
