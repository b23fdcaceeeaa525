// The bar-graph file "bargraph.dat": a DETECTOR /ADD collection's profile in
// the graph-file directive format of the plot-file interpreter.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace drav {

// The file's lines: the eleven directive lines for n points, then for each
// x < n the text of x in 4 characters, ",", profile[x] in 11 characters,
// left-justified with every run of blanks made one ("0, 12").  n is held to
// 0..profile.size().
std::vector<std::string> bargraph_lines(std::span<const std::int32_t> profile, std::int32_t n);

// Write bargraph_lines into "bargraph.dat" of the current directory (through
// IOPEN: default spec " ", UNKNOWN, sequential, formatted), replacing a file
// of that name.  Nothing is reported: a file that cannot be opened is left
// alone, and a failed write leaves the old file (the lines go to a
// temporary that is renamed into place only when all are written).
void ADD_WRITE_BARGRAPH(std::span<const std::int32_t> profile, std::int32_t n);

}  // namespace drav
