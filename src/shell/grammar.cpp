/*
 * Builds the verb list into one constant, blank-padded text at compile time and answers lookups in
 * it by row arithmetic and text search. The lookups chain: grammar_find_verb turns a typed verb
 * into a row number, grammar_qualifier_set takes that number and gathers the verb's qualifiers
 * into one field, and grammar_check_qualifier searches that field for each qualifier typed. They
 * keep nothing between calls and take the grammar and its dimensions as arguments, so they work on
 * another table of the same layout too.
 */
#include "shell/grammar.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <string>

#include "support/str.h"

namespace drav {

namespace {

// A row's place here is its number, and continuation rows count: MENUMODE is 5 because row 4
// continues LOGFILE. Inserting a row therefore changes the number of every verb below it. Within
// one verb's qualifiers, a name that begins a longer one has to come first, as /MA= does before
// /MATCH1= under CONFIGURE, because only the first occurrence is tested for being a full name.
constexpr std::string_view kRows[] = {
    "EXIT",  // 1
    "HELP /REFERENCE /USERSGUIDE /RAD /ERRATA /RELNOTES /MAP",  // 2
    "LOGFILE /ON /OFF /NEW /APPEND /SCRON /SCROFF /SCRNEW",  // 3
    "& /LTOGGLE /STOGGLE",  // 4
    "MENUMODE",  // 5
    "PRINT /FORMAT= /THRESHOLD= /GREYSCALE",  // 6
    "SYSTEM",  // 7
    "SPAWN",  // 8
    "CONFIGURE /EDIT /USER= /SITE= /CALIBDIR= /MINCPS= /TIMEOUT=",  // 9
    "& /NAMECHARS= /RUNCHARS= /RUNBASE= /NUMCHARS= /NUMBASE= /TEMP=",  // 10
    "& /LOWTEMP /XBEAM= /YBEAM= /FRAMESIZE= /ADMIN /TARGET= /UNITS=",  // 11
    "& /WAVELENGTH= /ALPHA1= /ALPHA2= /BETA= /STANDBYKV= /STANDBYMA=",  // 12
    "& /KV= /MA= /MONOCHROMATOR= /2THETA= /OMEGA= /PHI= /CHI= /READ",  // 13
    "& /DISTANCE= /WRITE /SHOWMODEL /COLORS /WINBG= /WINFG= /CURSOR=",  // 14
    "& /BORDER= /HIGHLIGHT= /GRAPH= /OVERLAY= /MATCH1=",  // 15
    "& /STANDBYIDLETIME= /STANDBYNOEXCLUDE",  // 16
    "FRAME_INFO /ITEM= /RECORD= /VALUE=",  // 17
    "DETECTOR /ADD /CLEAR /COUNTS= /DISPLAY= /PATTERN /RESET=",  // 18
    "& /XEVSX /SHUTTER /BARTIME= /CU /FE /PDCCUSTOM /XREG= /YREG=",  // 19
    // DETECTOR /ADD shows ADD's form, whose auto-script is /SLAM=.
    "& /BIAS= /YEVSX /YVSX /EVSE /REALTIME /DETRESET /SLAM=",  // 20
    "GONIOMETER /DRIVE /MANUAL /UPDATE /ATTENUATOR /SHUTTER",  // 21
    "& /LIMITS /SPEEDS /ZERO /GENERATOR /WAIT /HOMEAXIS /ENCODERS",  // 22
    "& /TEMP /RAMP= /HOLD= /WAIT",  // 23
    "SCAN /SINGLERUN /EDITRUNS /MULTIRUN /START= /WIDTH= /AXIS=",  // 24
    "& /SCANTIME= /TITLE= /SAMPLE= /NUMSAMPLE= /NAME= /RUN= /FIXED=",  // 25
    "& /FRAMENO= /DISPLAY= /REALTIME /CLEAR /STARTRUN= /ENDRUN=",  // 26
    "& /ACCEPTTARGETS /VELDRONY /EDITTARGETS /MULTITARGETS /RSW=",  // 27
    "& /XBEG= /XEND= /XINC= /YBEG= /YEND= /YINC= /YVAL= /DIODE",  // 28
    "ADD /CLEAR /COUNTS= /DISPLAY= /PATTERN /REALTIME /RESET=",  // 29
    "& /SHUTTER /BARTIME= /SLAM=",  // 30
    "SHUTTER",  // 31
    "CLEAR /QUADRANT= /IMAGE_SAVE /GRAPHICS_SAVE",  // 32
    "CURSORS /PIXEL /BOX /CIRCLE /VECTOR /CONIC /DUMP /NOERASE",  // 33
    "& /DELAY= /RBOX",  // 34
    "CONTRAST /LO= /HI=",  // 35
    "DISPLAY /QUADRANT= /LO= /HI= /X= /Y= /MAG= /AUTOINCREMENT",  // 36
    "& /MOVIE+ /MOVIE- /NEW /NEXT /PREVIOUS /GRAPHICS_SAVE /VIDEO",  // 37
    // The run options of DISPLAY (its option menu offers them and the script
    // recording writes them) are on this row too, so that a recorded line
    // reads back.
    "& /ORIENTATION /VIDEO /RNEXT /RPREVIOUS /RMOVIE+ /RMOVIE-",  // 38
    "LOAD /DISPLAY= /SCALE= /OFFSET= /USE_CONFIG /LOGSCALE",  // 39
    "SAVE /TITLE= /PARVEN /DISPLAY=",  // 40
    "ZOOM",  // 41
    "FLOOD /COUNTS= /DISPLAY= /REALTIME /FILE= /XMIN= /YMIN=",  // 42
    "& /MAG= /LOAD /NEW /REPROCESS /LINEAR /SHUTTER",  // 43
    "SPATIAL /NEW /UNWARP /LOAD /LINEAR /COUNTS= /DISPLAY=",  // 44
    "& /FILE= /THRESHOLD= /REALTIME /NONORMALIZATION /PARVEN",  // 45
    "& /NOBEAMCENTER /PROCESS /SHUTTER",  // 46
    "LPA /MONOCHROMATOR= /AIRMU= /NOREVERSE",  // 47
    "CALIBRATE /MININT= /DISTANCE= /ANGLE= /X= /Y= /AUTO",  // 48
    "& /DELAY= /NOERASE",  // 49
    "GRAPH /FILE /VECTOR /POSTER /QUADRANT= /PRECLEAR /DELAY=",  // 50
    // GRAPH /WRITE shows the curve writer's form (INTEGRATE /WRITE's).
    "& /NOERASE /NOCLEAR /WRITE /FILENAME= /FORMAT= /APPEND /SCALE=",  // 51
    "TRANSMISSION /TRANSMISSION=",  // 52
    "BACKGROUND /TRANSMISSION= /K=",  // 53
    "MASK /CREATE /SAVE /READ /VIEW /OCTAGON /FILTER /BORDER= /EDIT",  // 54
    "INTEGRATE /2THETA /PIXEL /WRITE /CLEAR /RECTANGLE /VERTICAL",  // 55
    "& /SCALE= /FORMAT= /APPEND /NORMAL= /STEPSIZE= /CHI /FILENAME=",  // 56
    "& /AREA",  // 57
    "SMOOTH /AVERAGE /MEDIAN /CONVOLVE",  // 58
    "PEAKS /LOAD /SIMULATE /PROFILE /NEW /ADD /AUTO /SAVE /VIEW",  // 59
    "& /DELETE /MANUAL /REFINE /CLEAR /APPEND /DATA_SAVE /TRACE_SAVE",  // 60
    "& /PEAKS_SAVE /FIT_SAVE /SCREEN_SAVE /VERBOSE /GRAPH /ASPLIT=",  // 61
    "& /FLAG= /RATIO= /RANGE= /QUADRANT= /FWHM= /PEAKSIG= /BKGDSIG=",  // 62
    "& /CAUCHY /GAUSSIAN /MODCAUCHY /ASYMCAUCHY /PSEUDO /PEARSON",  // 63
    "& /SPLIT /EXPONENT= /FRACTION= /LOWEXP= /HIGHEXP= /ZOOM",  // 64
    "& /RESTORE /COSINE /BASELINE /INTENSITY /PDF2 /PROFILE /OVERLAY",  // 65
    "& /PER_CRYSTAL",  // 66
    "PLOTS /PLOT /ZOOM /LEASTSQ /RANGE= /QUADRANT= /XSCALE= /SMOOTH",  // 67
    "& /YSCALE= /SUBTRACT /RESTORE /WRITE /K7200= /VESTAT= /EXPORT",  // 68
    "& /TRACEO= /APPEND /ALPHA= /BETA= /GAMMA= /BASELINE /INTENSITY",  // 69
    "& /SYMBOL= /FILENAME= /FORMAT= /SCALE=",  // 70
    "REDRAW",  // 71
    "QUIT",  // 72
    "WAIT",  // 73
    "USER",  // 74
    "ECHO /OUT= /APPEND /WAIT=",  // 75
    "ABOUT",  // 76
    "VIDEO /LIVE /FREEZE",  // 77
    "RATEMETER /RESET= /SHUTTER",  // 78
    "LEVEL1",  // 79
    "LEVEL2",  // 80
    "LEVEL3",  // 81
    "PROJECT /SWITCH /LOAD /NEW /COPY /EDIT /BACKUP /REMOVE",  // 82
    "& /DELETE /CNAME= /TITLE= /WORKDIR= /DATADIR= /BACKUP /FORMULA=",  // 83
    "& /MORPH= /CCOL= /CSIZ1= /CSIZ2= /CSIZ3= /DENSITY= /DENSMETH=",  // 84
    "& /CLEAR /RESET /NOWORK /NODATA /NOCALIB /MAKEDEF",  // 85
    "SURFACE /ROTATION= /ELEVATION= /COARSENESS= /LOGSCALE",  // 86
};
// Ties the list to the count in the header, which callers can pass as row_count; with a smaller
// count there the last rows would never be searched.
static_assert(std::size(kRows) == kGrammarRowCount);

// Runs at compile time. Without this check build_table would drop the characters beyond column 64
// silently, and with them part of a qualifier.
constexpr bool rows_fit() {
    for (std::string_view r : kRows)
        if (r.size() > static_cast<std::size_t>(kGrammarRowLength)) return false;
    return true;
}
static_assert(rows_fit(), "a grammar row is longer than a row of the table");

constexpr std::size_t kRowLen = static_cast<std::size_t>(kGrammarRowLength);
constexpr std::size_t kTableSize = kRowLen * std::size(kRows);

// Pads each row to the full width, so that a row is found by multiplication alone. MENUMODE, at
// index 4, fills characters 256 to 263, and blanks follow up to 319.
constexpr std::array<char, kTableSize> build_table() {
    std::array<char, kTableSize> t{};
    for (std::size_t r = 0; r < std::size(kRows); ++r)
        for (std::size_t c = 0; c < kRowLen; ++c)
            t[r * kRowLen + c] = c < kRows[r].size() ? kRows[r][c] : ' ';
    return t;
}

// Static storage that CommandGrammar points into, so the view holds for the whole run. There is no
// terminating zero; readers must go by the length, 86 * 64 = 5504.
constexpr std::array<char, kTableSize> kTable = build_table();

// Rows of the grammar that lie wholly inside its text.
int usable_rows(TextIn grammar, int row_length, int row_count) {
    // Tested before the casts below, where a negative value would become a huge unsigned one, and
    // before the division by row_length.
    if (row_length <= 0 || row_count <= 0) return 0;
    // The division drops an incomplete last row: 130 characters in rows of 64 give 2 rows.
    const std::size_t fit = grammar.size() / static_cast<std::size_t>(row_length);
    return static_cast<int>(std::min(fit, static_cast<std::size_t>(row_count)));
}

// What may follow a complete qualifier name in a set. Signs and underscores are not here, so they
// belong to the name: MOVIE is only an abbreviation of /MOVIE+ and /MOVIE-, and is ambiguous.
bool ends_name(char c) { return c == ' ' || c == '/' || c == '=' || c == '\t'; }

}  // namespace

const std::string_view CommandGrammar{kTable.data(), kTable.size()};

TextIn grammar_row(TextIn grammar, int row_length, int row_count, int row) {
    if (row < 1 || row > usable_rows(grammar, row_length, row_count)) return {};
    const auto len = static_cast<std::size_t>(row_length);
    return grammar.substr(static_cast<std::size_t>(row - 1) * len, len);
}

// Counts the matches over all rows instead of stopping at the first, since a second match makes
// the verb ambiguous. SH fits only SHUTTER and gives 31; LO fits LOGFILE and LOAD and gives -259.
// A new verb that begins an existing one could not be reached even when typed in full.
int grammar_find_verb(TextIn grammar, int row_length, int row_count, TextIn verb,
                      StatusCode& status) {
    const int n = STR_LEN_NONBLANK(verb);
    const int rows = usable_rows(grammar, row_length, row_count);
    int found = -1;
    int matches = 0;
    // An empty verb, or one longer than a row, skips the search and ends as not found, -258.
    if (n > 0 && n <= row_length) {
        for (int r = 1; r <= rows; ++r) {
            TextIn row = grammar_row(grammar, row_length, row_count, r);
            // A continuation row holds no verb, but r still counts it, so the result is the row's
            // place in the table and can be passed on to grammar_qualifier_set.
            if (row.empty() || row[0] == '&') continue;
            if (STR_COMPARE_NOCASE(verb.substr(0, static_cast<std::size_t>(n)), row, n) == 0) {
                if (matches == 0) found = r;
                ++matches;
            }
        }
    }
    if (matches == 1) {
        status = 0;
        return found;
    }
    status = matches == 0 ? -258 : -259;
    return -1;
}

// The set starts with the verb itself, which does no harm because searches in it begin with a
// slash. CONFIGURE and PEAKS, the longest with 8 rows each, need at most 64 + 7 * 63 = 505
// characters. A row number outside the grammar leaves the set blank.
void grammar_qualifier_set(TextIn grammar, int row_length, int row_count, int row,
                           TextOut set) {
    text_blank(set);
    TextIn first = grammar_row(grammar, row_length, row_count, row);
    text_set(set, first);
    const int rows = usable_rows(grammar, row_length, row_count);
    for (int r = row + 1; r <= rows; ++r) {
        TextIn next = grammar_row(grammar, row_length, row_count, r);
        // The next verb's row ends the list; the last verb of the table ends it by running out of
        // rows.
        if (next.empty() || next[0] != '&') break;
        // Only the "&" is dropped; the blank after it stays and keeps the first qualifier apart
        // from the one before.
        STR_APPEND(next.substr(1), set);
    }
}

std::string grammar_takes_text(std::string_view verb, int limit) {
    const std::string v(text_trim(verb));
    if (limit == 0) return v + " takes no parameter";
    return v + " takes " + std::to_string(limit) + (limit == 1 ? " parameter" : " parameters");
}

// Checks the name only: a value that is missing or not expected is not noticed here, so under
// DISPLAY both HI and HI=5 give 0.
StatusCode grammar_check_qualifier(TextIn set, TextIn qualifier) {
    // The name: the text before the first "=", or the whole text when it has
    // none or begins with it.
    std::size_t len = static_cast<std::size_t>(STR_LEN_NONBLANK(qualifier));
    std::string_view name = qualifier.substr(0, len);
    const std::size_t eq = name.find('=');
    // Cutting at a leading "=" would leave an empty name, and the search for a bare slash would
    // then hit the first qualifier of the set.
    if (eq != std::string_view::npos && eq > 0) name = name.substr(0, eq);

    // The slash ties the match to the start of a name. Without it, KV under CONFIGURE would be
    // found inside /STANDBYKV=, which comes earlier.
    std::string search = "/";
    search += name;
    const int at = STR_INDEX_NOCASE(set, search);
    if (at == 0) return -260;
    // The position found counts from 1 and this index from 0, so it names the character just
    // behind the match. A name that ends with the set itself has none, and counts as complete.
    const std::size_t after = static_cast<std::size_t>(at - 1) + search.size();
    if (after >= set.size() || ends_name(set[after])) return 0;
    // An abbreviation: it must not begin a second qualifier of the set.
    if (STR_INDEX_NOCASE(set.substr(static_cast<std::size_t>(at)), search) != 0) return -261;
    return 0;
}

}  // namespace drav
