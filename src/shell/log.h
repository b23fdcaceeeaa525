// The log file and the script recording.
//
// Two text files record the operator's work: the log file ("*._lg", default
// frame._lg) receives the dated lines, the completed parameter blocks, the
// statistics blocks and the error reports; the script recording ("*.slm",
// default frame.slm) receives every completed command as a command line.
// Every line written to the log also goes to a connected remote client.
//
// Each file has one LogRecord.  A record is closed (unit -1), open and on,
// or open and off (nothing written, the file flushed and kept open); it is
// closed only when another file is opened or LOG_CLOSE / LOG_SCRIPT_CLOSE
// is called.
//
// Write failures stay in the record's status; the first failure after an
// open is written once to the console (never through LOG_WRITE, which would
// loop).  LOG_WRITE and LOG_SCRIPT_WRITE always return 0.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "shell/params.h"
#include "support/text.h"

namespace drav {

// One record: the log file or the script recording.  The parameter block
// has two entries ("$1" the file name, "/APPEND"); values[2] holds the on
// state ("Y" or "N") kept in the configuration record.
struct LogRecord {
    std::int32_t unit = -1;
    std::int32_t on = 0;
    FileNameText file_name;
    FixedText<80> default_spec;
    StatusCode status = 0;
    ParamTable<3> params;
    bool failure_reported = false;  // the write failure since the last open was shown

    // The LOGFILE /NEW or /SCRNEW block (two entries); the file's whole name
    // is param_text(params, 0).
    ParamBlock block();
};

LogRecord& log_file_record();
LogRecord& log_script_record();
// Both records closed and back to their initial values (tests).
void log_reset();

// The remote-link services LOG_WRITE and LOG_ACTIVE call (NET_IS_CONNECTED,
// NET_SEND_LINE); tests replace them.
struct LogServices {
    std::function<std::int32_t()> net_is_connected;
    std::function<int(std::int32_t length, TextIn text)> net_send_line;
};
LogServices& log_services();
void log_services_reset();

// True while the log file is open and on (the check mark of LOGFILE
// /LTOGGLE).
bool LOG_IS_ON();
// LOG_IS_ON, or a remote client connected: a caller that builds lines only
// for the log asks this first.
bool LOG_ACTIVE();
// Write one line to the log file (when on and open) and to a connected
// remote client: the text without trailing blanks (at least one character);
// with with_date not 0 the line is "!", the date in an 11-character field,
// the time in a 13-character field and the text, cut at 256 characters;
// written on one line as str_one_line gives it.  Returns 0.
StatusCode LOG_WRITE(TextIn text, std::int32_t with_date);
// Close the open log file, open name (completed with default_spec) new
// (append 0: an existing file is replaced) or appending (a missing file is
// created); on = 1 when the open succeeded.  Returns the open's status.
StatusCode LOG_OPEN(TextIn name, TextIn default_spec, std::int32_t append);
// Close the log file (unit -1); 0 also when it was closed.
StatusCode LOG_CLOSE();

// True while the script recording is open and on (LOGFILE /STOGGLE).
bool LOG_SCRIPT_IS_ON();
// When the recording is on and open: the text without trailing blanks (at
// least one character) as one line.  Returns 0.
StatusCode LOG_SCRIPT_WRITE(TextIn text);
StatusCode LOG_SCRIPT_OPEN(TextIn name, TextIn default_spec, std::int32_t append);
StatusCode LOG_SCRIPT_CLOSE();

// Put every line written so far to the log file and the script recording
// on disk (the files stay open).  The command loop calls it after every
// command, so that a log read while the program runs, or after it was
// killed, holds every command that has returned.
void LOG_FLUSH();

namespace detail {
// The dated line LOG_WRITE builds (today's date and the time from the clock).
std::string log_dated_line(TextIn text);
}  // namespace detail

}  // namespace drav
