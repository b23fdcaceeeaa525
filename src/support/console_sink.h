// The byte sink behind the program's console traces.
//
// Every console line of the support library (ERR_CONSOLE_LINE and the routines
// built on it) ends up in console_write.  By default the bytes go to the
// process's standard output, which start-up makes "stdout.txt"; the console of
// the window layer and the tests plug their own sink in.  Writes are
// serialised: one console_write call reaches the sink whole, whatever thread
// makes it.
#pragma once

#include <functional>
#include <string_view>

namespace drav {

using ConsoleSink = std::function<void(std::string_view bytes)>;

// Hand the bytes to the current sink (unchanged: carriage returns, line feeds
// and escape sequences included).
void console_write(std::string_view bytes);

// Make sink the current sink and return the previous one (empty when it was
// the standard output).  An empty sink restores the standard output.  Not to
// be called from inside a sink.
ConsoleSink console_set_sink(ConsoleSink sink);

// Back to the standard output (for tests).
void console_reset_sink();

}  // namespace drav
