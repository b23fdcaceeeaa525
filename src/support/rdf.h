// Line readers (RDF).
//
// Text files read line by line through buffered channels over the
// byte-stream I/O of support/blkio.h, independent of the numbered units.
// Lines end at a line feed; carriage returns are dropped wherever they
// stand, so files with either line ending read the same; a UTF-8 byte-order
// mark at the start of the file is skipped (also after a rewind).  At most 20
// channels are open at once.
//
// A channel is a nonzero number naming one open channel; 0 means none.
// Numbers are not reused while the program runs, so a stale channel never
// names a channel opened later.  Each channel holds its file handle, a
// buffer of 1008 bytes with its position and count, and the pending status
// of the last fill (0 while more data can come, -1 once the end of the file
// was met, or the Windows error of a failed read, which every later read
// returns until the channel is rewound or closed).
//
// Statuses: 0; -1 end of file; -2 a channel that is not open (RDF_REWIND,
// RDF_READ_LINE); -3 no memory for a channel; -4 all 20 channels open; any
// other: the Windows error of the open, read, seek or close.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "support/text.h"

namespace drav {

using RdfChannel = std::int32_t;

constexpr int kRdfMaxChannels = 20;
constexpr int kRdfBufferBytes = 1008;

// Open file (completed from dflt, logical names translated) for reading;
// the file must exist.  message first receives the file spec (kept there on
// a failed open for the error report), or "Too many open RDF channels"
// (status -4) or "Not enough memory for RDF context" (status -3).  Returns
// the channel, 0 on failure.
RdfChannel RDF_OPEN(TextIn file, TextIn dflt, TextOut message, StatusCode& status);

// Close the channel's file (status: the close's) and free the channel.  A
// channel 0 or one that is not open gives status 0 and, at debug level 1 or
// more, the console line "Attempt to close unopened RDF" and its number.
void RDF_CLOSE(RdfChannel channel, StatusCode& status);

// Back to the first byte of the file (status: the seek's; -2 for a channel
// that is not open); the next read fills the buffer afresh.
void RDF_REWIND(RdfChannel channel, StatusCode& status);

// Read the next line: its characters (TAB and NUL included, CR dropped) go
// to line positions 1..limit (limit is cut to the line's length; characters
// beyond it are dropped and the rest of the line up to its line feed is
// consumed).  At the line feed: status 0, and when fewer than limit
// characters came, the line is blank from the next position to its end.
// When the file ends first (or a read fails): the pending status, the
// characters already stored stay and the rest of the line is left as it was
// - a last line without a line feed comes with -1, and so does every later
// call, storing nothing.  The caller measures the line with
// STR_LEN_NONBLANK.
void RDF_READ_LINE(RdfChannel channel, TextOut line, int limit, StatusCode& status);

// 1 when the channel is open, else 0 (also for 0).
int RDF_IS_OPEN(RdfChannel channel);

// Close every channel and start the numbering again (for tests).
void rdf_reset();

}  // namespace drav
