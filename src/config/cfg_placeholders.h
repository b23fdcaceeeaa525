// Stand-ins for the configuration pairs of command modules that are not built
// yet, and for the services the configuration drivers call.
//
// Each pair below keeps the record (and the raw run that follows it) that
// its load operation last read successfully and writes it back unchanged,
// with the count it was read with; before anything was read it writes the
// built-in parameter texts of its module.  So a configuration file read and
// saved again keeps every module's record, and a fresh program writes a
// complete file.  A load accepts the module's present count and, after a
// count mismatch, its older counts (read again with CFG_REREAD_RECORD).
//
// The raw runs: the spatial correction record is always followed by
// ceil(16 K / 4096) raw records, K its sixth text (3136 or 3969 accepted; a
// record the module cannot use has its run skipped whole when K is at most
// 3969, so that the following records stay in place).
//
// When a module is built, its two operations move to its own folder and
// leave this file.
#pragma once

#include "support/text.h"

namespace drav {

// ---- Configuration pairs, in the order of the configuration file ------------

// Forget every record the pairs above have read (back to built-in texts).
void cfg_placeholders_reset();

// ---- Services of other subsystems -------------------------------------------

}  // namespace drav
