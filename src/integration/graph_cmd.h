// The GRAPH verb: curves drawn over the image area in the overlay planes.
// GRAPH /FILE plots a graph file (ui/graph_file.h); GRAPH /VECTOR plots the
// profile of counts along a line picked with the vector cursor.  The menu
// also leads to POSTER and to the curve writer (patterns/poster.h).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "shell/params.h"
#include "support/text.h"

namespace drav {

StatusCode GRAPH_MENU(std::int32_t& command_mode);

// $1 the graph file, /QUADRANT, /PRECLEAR, /NOCLEAR.
struct GraphFileParams {
    ParamTable<4> table;
    GraphFileParams();
};
GraphFileParams& graph_file_params();

// /QUADRANT, $1 $2 the origin (y from the bottom row), $3 $4 the extent
// (y upward), /DELAY, /NOERASE.
struct GraphVectorParams {
    ParamTable<7> table;
    GraphVectorParams();
};
GraphVectorParams& graph_vector_params();

StatusCode GRAPH_FILE(std::int32_t command_mode);
StatusCode GRAPH_VECTOR(std::int32_t command_mode);

// Clear modes of GRAPH_PLOT_FILE: what goes before the plot.
constexpr std::int32_t kGraphClearOverlay = 0;  // the overlay planes (earlier graphics)
constexpr std::int32_t kGraphClearAll = 1;      // every plane; no frame displayed after
constexpr std::int32_t kGraphClearNone = 2;
constexpr std::int32_t kGraphClearImage = 3;    // the image planes; no frame displayed after

// Plot the graph file (80 characters, already completed) into the window of
// quadrant (0 the whole image area, 1-4 the quadrants) in the overlay
// colour, after the clear of clear_mode.  line: where reading stopped.
// Returns the plotter's status (a window that cannot be selected: its
// status, nothing drawn).
StatusCode GRAPH_PLOT_FILE(std::int32_t command_mode, TextIn file, std::int32_t quadrant,
                           std::int32_t clear_mode, std::int32_t& line);

// Configuration records 37 and 38: the texts with their numbers.
StatusCode GRAPH_FILE_SAVE_DEFAULTS();
StatusCode GRAPH_FILE_LOAD_DEFAULTS();
StatusCode GRAPH_VECTOR_SAVE_DEFAULTS();
StatusCode GRAPH_VECTOR_LOAD_DEFAULTS();

// Built-in blocks and menu (tests).
void graph_reset();

}  // namespace drav
