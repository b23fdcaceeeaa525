// Dates and times: clock readings, date and time texts, waits, and the
// reader of sexagesimal numbers (h:m:s).
//
// Every reading and every wait goes through the program's clock
// (os/clock.h), so tests and the simulated instrument can run them
// in virtual time.
#pragma once

#include <cstdint>

#include "support/text.h"

namespace drav {

constexpr double kMsPerDay = 86400000.0;

// ---- Clock readings ------------------------------------------------------------------

// The local date and time from one reading of the clock: four-digit year,
// month 1-12, day, hour, minute, second, and hundredths (milliseconds / 10).
void OS_LOCAL_TIME(int& year, int& month, int& day, int& hour, int& minute, int& second,
                   int& hundredths);
// Today's local date.
void TIME_TODAY(int& month, int& day, int& year);
// The local time of day.
void TIME_NOW(int& hour, int& minute, int& second, int& hundredths);

// Milliseconds since the last midnight of Coordinated Universal Time, and
// the wrap value 86,400,000.  Callers that measure an interval add the wrap
// value when a later reading is smaller than an earlier one.
void OS_MS_OF_DAY(double& milliseconds, double& wrap);
void TIME_MS_OF_DAY(double& milliseconds, double& wrap);
// Seconds since that midnight, with milliseconds (86,400 wraps to 0).
double time_seconds_of_day();

// ---- Date and time texts ---------------------------------------------------------------

// "mm/dd/yy" ("dd/mm/yy" when the logical name TEKO$DATE reads EUROPEAN; the
// order is chosen at the first call and kept for the run) at the start of
// text, the rest blank.  A month of 0 or less formats today's date.  A field
// that does not fit in two digits is written "**".  Status 0, or 2066
// (run-time error 66, output statement overflows record) when the text is
// shorter than 8 characters; it then holds the part that fits.
StatusCode TIME_DATE_STRING(int month, int day, int year, TextOut text);
// "hh:mm:ss" at the start of text, the rest blank; a negative hour formats
// the current time.  Status as for TIME_DATE_STRING.
StatusCode TIME_CLOCK_STRING(int hour, int minute, int second, TextOut text);

// The process-wide state of the date and time texts: the date order and the
// last date and time formatted.
struct TimeTextState {
    int date_order = -1;  // -1 not read yet, 0 month first, 1 day first
    int month = 0, day = 0, year = 0;
    int hour = 0, minute = 0, second = 0;
};
TimeTextState& time_text_state();
// Forget the date order and the last values (for tests).
void time_text_state_reset();

// ---- Waits ------------------------------------------------------------------------------

// Sleep round(seconds * 1000) milliseconds (seconds * 1000 + 0.5, truncated;
// at most 2^31 - 1 ms).  A negative time (or not a number) does nothing.
// Window messages are not processed meanwhile.
void TIME_SLEEP(float seconds);
// Return after the given time without giving up the processor, measured on a
// clock that does not jump back at midnight.  0 or less returns at once.
void TIME_BUSY_WAIT(float seconds);

// ---- Sexagesimal numbers ------------------------------------------------------------

// Value of a text of up to three fields separated by ":", each worth 60 of
// the next ('1:30:15' is 5415, '2:30' is 150, '45.5' is 45.5, '' is 0).
// Status 0; 2064 (input conversion error) for a character other than digits,
// ".", ":" and blank (value 0), for a field that is not a number, for a field
// ended by anything but ":" or trailing blanks, and for a fourth field; the
// value then holds the fields read so far ('1 2' leaves 1).
StatusCode FSECTIME(float& value, TextIn text);
// FSECTIME for a text that may or may not be such a number: false (nothing
// reported) when it is not.
bool fsectime_value(float& value, TextIn text);

}  // namespace drav
