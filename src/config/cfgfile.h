// Saving and reading the whole configuration file.
//
// The file is the records of the command modules' configuration pairs, in
// the fixed order of cfg_pairs(), and nothing else: that order is the file
// format.  The drivers do not know what a record holds; they call every
// pair in order.  Besides the file, the target list of the SCAN module is
// saved to and read from its own text file "targets.txt".
//
// A save writes a temporary file in the target's directory and renames it
// over the old file only when every record was written, so that a failed
// save leaves the old configuration as it was.  While it runs, CFG_INQUIRE
// names the target.
//
// Main thread only; the store allows one open file, so the drivers never
// nest.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/fspec.h"
#include "support/text.h"

namespace drav {

// How a pair's records follow one another in the file.
enum class CfgRawRun : std::int8_t {
    none,
    flood,    // 32 raw records after the texts when the second text is 3.1
    spatial,  // ceil(16 K / 4096) raw records, K the sixth text (13 for 3136)
};

// One configuration pair: its row in the record table (the CONFIGURE pair
// covers rows 4 and 5), its two operations, the counts of the text records
// it writes and the older counts its load accepts.
struct CfgPair {
    int row;
    std::string_view save_name;
    std::string_view load_name;
    StatusCode (*save)();
    StatusCode (*load)();
    std::array<std::int32_t, 2> counts;  // texts of each record written (0: no second record)
    std::array<std::int32_t, 3> older;   // older counts read (0: none)
    CfgRawRun raw = CfgRawRun::none;
};

constexpr int kCfgPairCount = 61;
// Rows whose load status counts for the read driver (the last three rows
// and the target list were added later and may be missing).
constexpr int kCfgLastCountedRow = 59;
// The target list is read after the pair of this row.
constexpr int kCfgTargetsAfterRow = 61;

// The 61 pairs in file order.
std::span<const CfgPair> cfg_pairs();

// Save the whole configuration into file (blank: "drav._sc" with a blank
// default spec), completed with dflt.  Status: the first failure of opening
// the temporary, of a pair, of closing, of replacing the old file, or of
// writing the target list (written in every case).
void CFG_SAVE_FILE(TextIn file, TextIn dflt, StatusCode& status);

// Read the configuration from file (blank: "drav._sc" with the default spec
// of the last call) and load every pair in order.  Status: the first failure
// of the pairs of rows 1 to 59, else the close's.  A file that opens but
// does not read whole changes no setting (they are put back as they were)
// and leaves its text as the detail text ("... is damaged (truncated at byte
// N)"); when it is the current configuration file, the one the next save
// replaces, it is first renamed to NAME.damaged (NAME.damaged.2 ... when
// that is taken: no copy set aside is replaced).  A file that cannot be
// opened is reported and the form values in memory are applied instead
// (CONFIGURE_APPLY's status).  With neither goniometer nor detector the
// "_offline" variant of the name is tried first.
void CFG_READ_FILE(TextIn file, TextIn dflt, StatusCode& status);
// The same for a file the user asked for by name (CONFIGURE /READ): one that
// cannot be opened is an error and nothing else (no default parameters are
// used): the detail text names it with its cause ("NAME: not found: nothing
// read, no setting changed"), the open's status is returned and nothing is
// applied.
void cfg_read_asked_file(TextIn file, TextIn dflt, StatusCode& status);
// The same as CFG_READ_FILE for the configuration of a project being entered
// (switched to, loaded, chosen at start-up): only such a read takes the
// project record's description of the project, with the folder that holds
// file as the project's working directory and frames directory.  Every other
// read (CONFIGURE /READ, the start-up files, the defaults file) reads the
// settings and keeps the project, and where its frames go, as they are.
// This reads a project's own configuration file (a project being made
// current): a file that does not read whole is set aside as NAME.damaged as
// the current configuration file is, whatever file was read before.
void cfg_read_project_file(TextIn file, TextIn dflt, StatusCode& status);
// The same for a file loaded as a project (PROJECT /LOAD): one that does not
// read whole is not the project's own, and keeps its place.
void cfg_read_loaded_project_file(TextIn file, TextIn dflt, StatusCode& status);
// True while cfg_read_project_file reads (the project record asks).
bool cfg_read_enters_project();

// What keeps file (completed with dflt) from being read as a configuration
// file, in words ("" when nothing does): "not found", "is a directory", "is
// not a regular file" (a pipe, a device: refused without waiting), "cannot
// be read: ...", "is empty", or "is damaged (truncated at byte N | item R
// (PAIR) unreadable)" when its records are not laid out as the table of
// pairs has them.  Nothing is loaded: start-up says the fault of a start-up
// file it is given, whether or not a project's configuration is read instead.
std::string cfg_file_fault(TextIn file, TextIn dflt);

// The read driver's texts kept between calls.
struct ConfigReadState {
    FixedText<kFileNameText> name{"drav._sc"};  // the current configuration file name
    FixedText<80> default_spec;       // the current default spec
    bool read_once = false;           // a file was read whole in this run
};
ConfigReadState& cfg_read_state();
// Back to "drav._sc" and a blank default spec (tests).
void cfg_read_state_reset();

}  // namespace drav
