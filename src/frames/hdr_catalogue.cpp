// The header item catalogue and HDR_INIT.
#include "frames/hdr_catalogue.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "support/err.h"
#include "support/lnm.h"
#include "support/recio.h"
#include "support/timeutil.h"
#include "support/str.h"

namespace drav {

namespace {

using V = std::array<double, 9>;

}  // namespace

// One row per header item: the key's address, the default for a text item and the defaults for a
// numeric one. The numbers are doubles because a double holds any 32-bit integer exactly, so one
// array serves integer and real items; values left out are 0. put_default reads as many as the
// key's type asks for, so a row must supply them in the item's order and no type may need more
// than nine. HDR_INIT names the items it writes one by one, so a new row reaches a header only
// when its key is added there too.
const std::array<HdrCatalogueItem, kHdrItemCount> kHdrCatalogue = {{
    {&kHdrFormat, {}, V{86}},
    {&kHdrVersion, {}, V{8}},
    {&kHdrHdrblks, {}, V{15}},
    {&kHdrType, "DEFAULT", V{}},
    {&kHdrSite, "UNKNOWN", V{}},
    {&kHdrModel, "UNKNOWN", V{}},
    {&kHdrUser, "UNKNOWN", V{}},
    {&kHdrSample, "UNKNOWN", V{}},
    {&kHdrSetname, "UNKNOWN", V{}},
    {&kHdrRun, {}, V{0}},
    {&kHdrSampnum, {}, V{0}},
    {&kHdrTitle, {}, V{}},
    {&kHdrNcounts, {}, V{0}},
    {&kHdrNoverfl, {}, V{0}},
    {&kHdrMinimum, {}, V{0}},
    {&kHdrMaximum, {}, V{255}},
    {&kHdrNontime, {}, V{0}},
    {&kHdrNlate, {}, V{0}},
    {&kHdrFilenam, "UNKNOWN", V{}},
    {&kHdrCreated, {}, V{}},
    {&kHdrCumulat, {}, V{0.0}},
    {&kHdrElapsdr, {}, V{0.0}},
    {&kHdrElapsda, {}, V{0.0}},
    {&kHdrOscilla, {}, V{0}},
    {&kHdrNsteps, {}, V{1}},
    {&kHdrRange, {}, V{0.25}},
    {&kHdrStart, {}, V{0.0}},
    {&kHdrIncreme, {}, V{0.25}},
    {&kHdrNumber, {}, V{0}},
    {&kHdrNframes, {}, V{1}},
    {&kHdrAngles, {}, V{0, 0, 0, 0}},
    {&kHdrNover64, {}, V{0}},
    {&kHdrNpixelb, {}, V{1}},
    {&kHdrNrows, {}, V{512}},
    {&kHdrNcols, {}, V{512}},
    {&kHdrWordord, {}, V{0}},
    {&kHdrLongord, {}, V{0}},
    {&kHdrTarget, "CU", V{}},
    {&kHdrSourcek, {}, V{40.0}},
    {&kHdrSourcem, {}, V{40.0}},
    {&kHdrFilter, "UNKNOWN", V{}},
    {&kHdrCell, {}, V{1.0, 1.0, 1.0, 90.0, 90.0, 90.0}},
    {&kHdrMatrix, {}, V{1, 0, 0, 0, 1, 0, 0, 0, 1}},
    {&kHdrLowtemp, {}, V{0}},
    {&kHdrZoom, {}, V{0.5, 0.5, 1.0}},
    {&kHdrCenter, {}, V{256.0, 256.0}},
    {&kHdrDistanc, {}, V{12.0}},
    {&kHdrTrailer, {}, V{-1}},
    {&kHdrCompres, "NONE", V{}},
    {&kHdrLinear, {}, V{1.0, 0.0}},
    {&kHdrPhd, {}, V{0.0, 0.0}},
    {&kHdrPreamp, {}, V{0.0}},
    {&kHdrCorrect, "UNKNOWN", V{}},
    {&kHdrWarpfil, "UNKNOWN", V{}},
    {&kHdrWavelen, {}, V{1.54184, 1.54056, 1.54439, 1.39222}},
    {&kHdrMaxxy, {}, V{255, 255}},
    {&kHdrAxis, {}, V{2}},
    {&kHdrEnding, {}, V{0, 0.25, 0, 0}},
    {&kHdrDetpar, {}, V{0, 0, 0, 0, 0, 0}},
    {&kHdrLut, "NONE", V{}},
    {&kHdrDisplim, {}, V{0.0, 0.0}},
    {&kHdrProgram, "UNKNOWN", V{}},
    {&kHdrRotate, {}, V{0}},
    {&kHdrBitmask, "$NULL", V{}},
    {&kHdrOctmask, {}, V{0, 60, 0, 451, 511, 962, 511, 451}},
    {&kHdrEsdcell, {}, V{0.02, 0.02, 0.02, 0.02, 0.02, 0.02}},
    {&kHdrDettype, "UNKNOWN", V{}},
    {&kHdrNexp, {}, V{1}},
    {&kHdrCcdparm, {}, V{28.0, 8.8, 15.0, 120.0, 65535.0}},
    {&kHdrChem, "?", V{}},
    {&kHdrMorph, "?", V{}},
    {&kHdrCcolor, "?", V{}},
    {&kHdrCsize, "?|?|?|?|?", V{}},
    {&kHdrDnsmet, "?", V{}},
    {&kHdrDark, "UNKNOWN", V{}},
    {&kHdrAutorng, {}, V{0, 0, 0, 0, 0}},
    {&kHdrZeroadj, {}, V{0, 0, 0, 0}},
    {&kHdrXtrans, {}, V{0, 0, 0}},
    {&kHdrHklxy, {}, V{0, 0, 0, 0, 0}},
    {&kHdrAxes2, {}, V{0, 0, 0, 0}},
    {&kHdrEnding2, {}, V{0, 0, 0, 0}},
}};

namespace {

// Finds the row by the address of the key, not by its bytes, so a copy of a key does not match.
// The result of the search is dereferenced unchecked: the key passed must be one of the objects
// the catalogue points to.
const HdrCatalogueItem& catalogue_item(const HeaderItemKey& key) {
    return *std::find_if(kHdrCatalogue.begin(), kHdrCatalogue.end(),
                         [&](const HdrCatalogueItem& item) { return item.key == &key; });
}

// Write the item's default from the catalogue.
void put_default(HeaderOut header, const HeaderItemKey& key, StatusCode& status) {
    // The type decoded from the key picks the writer. A text default goes to the item's first line
    // only; further lines of a longer item are not touched here.
    const HdrCatalogueItem& item = catalogue_item(key);
    int first = 0;
    int count = 0;
    int type = 0;
    FixedText<8> label;
    HDR_DECODE_KEY(key, first, count, type, label.span());
    if (type >= 101 && type <= 200) {
        HDR_PUT_TEXT(header, key, item.text, 0, status);
    } else if (type >= 1 && type <= 100) {
        // The type is itself the number of reals: type 4 copies the first four of the nine
        // defaults, narrowed to float.
        std::vector<float> v(item.values.begin(), item.values.begin() + type);
        HDR_PUT_NUM(header, key, std::span<const float>(v), status);
    } else {
        // Type 0 is a single integer, otherwise the count is the type less 200: type 203 takes
        // three defaults.
        std::size_t n = type == 0 ? 1 : static_cast<std::size_t>(type - 200);
        std::vector<std::int32_t> v;
        for (std::size_t i = 0; i < n; ++i) v.push_back(static_cast<std::int32_t>(item.values[i]));
        HDR_PUT_NUM(header, key, std::span<const std::int32_t>(v), status);
    }
}

// A text from a source, or the catalogue's fallback when the source has none.
void put_from_source(HeaderOut header, const HeaderItemKey& key, bool found, TextIn value,
                     StatusCode& status) {
    // The flag decides, not the value: a source that was found but is blank is written blank and
    // does not bring in the catalogue's text.
    HDR_PUT_TEXT(header, key, found ? value : catalogue_item(key).text, 0, status);
}

constexpr int kTitleLines = 8;
// With the 8-character label a full title line ends in column 78, two short of the header line's
// end.
constexpr std::size_t kTitleWidth = 70;

// Where line i of TITLE begins in the header.
std::size_t title_line_at(int i) {
    int first = 0, count = 0, type = 0;
    FixedText<8> label;
    HDR_DECODE_KEY(kHdrTitle, first, count, type, label.span());
    return static_cast<std::size_t>(first + i) * kHdrLineLength;
}

// Line i of TITLE as it stands in the header (its ASCII form), trailing
// blanks dropped; empty when the line is no TITLE line.
std::string title_line(HeaderIn header, int i) {
    const std::size_t at = title_line_at(i);
    // Keeps the view inside the header; a position past the end reads as an empty line.
    if (at + kHdrLineLength > header.size()) return {};
    const TextIn line(header.data() + at, kHdrLineLength);
    if (line.substr(0, 8) != "TITLE  :") return {};
    return std::string(text_trim(line.substr(8)));
}

// A backslash as the last character marks a title line that goes on in the next one. Writer and
// readers share this convention.
bool continues(std::string_view line) { return !line.empty() && line.back() == '\\'; }

// The ASCII form of title broken into lines of TITLE.
std::vector<std::string> title_form_lines(std::string_view title) {
    // A unit is a piece of the ASCII form that must stay whole, such as the six characters of an
    // escape; lines are broken only between units.
    std::vector<std::string> units = str_ascii_form_units(text_trim(title));
    // A title that itself ends in a backslash would look like a line with a continuation mark, so
    // that last character is written as its escape, which decodes to the same backslash.
    if (!units.empty() && units.back() == "\\") units.back() = "\\u005C";
    std::vector<std::string> lines;
    std::size_t i = 0;
    // Runs at least once, so an empty title gives one empty line and callers can count on a first
    // line.
    do {
        // Room for the units of this line, one character kept for the mark
        // unless the rest fits whole.
        std::size_t rest = 0;
        for (std::size_t j = i; j < units.size(); ++j) rest += units[j].size();
        std::size_t end = i;
        std::string line;
        // The last line needs no mark and may use all 70 characters. A rest of 70 goes out whole;
        // a rest of 71 is split, with at most 69 characters and the mark on this line.
        if (rest <= kTitleWidth) {
            end = units.size();
        } else {
            std::size_t used = 0;
            while (end < units.size() && used + units[end].size() <= kTitleWidth - 1)
                used += units[end++].size();
            // Break after the last blank of the line's second half, if any.
            for (std::size_t j = end; j > i + 1; --j) {
                // A blank is taken only if it leaves more than half of the units on the line, so
                // an early blank does not waste most of it. With 69 units that fit, a blank as the
                // 35th is used (70 > 69), one as the 34th is not (68), and the line then breaks
                // after the 69th.
                if (units[j - 1] == " " && (j - i) * 2 > (end - i)) {
                    end = j;
                    break;
                }
            }
        }
        for (std::size_t j = i; j < end; ++j) line += units[j];
        // The blank at a break stays in front of the mark, which protects it from the trimming of
        // trailing blanks when the line is read back.
        if (end < units.size()) line += '\\';
        lines.push_back(std::move(line));
        i = end;
    } while (i < units.size());
    return lines;
}

// The non-blank lines of TITLE that follow its title.
std::vector<std::string> lines_after_title(HeaderIn header) {
    std::vector<std::string> after;
    // Starts behind the last line of the present title. Blank lines between the notes are dropped
    // but their order is kept, so the result is also the number of lines a new title must leave
    // free.
    for (int i = hdr_title_lines(header); i < kTitleLines; ++i)
        if (std::string line = title_line(header, i); !line.empty()) after.push_back(std::move(line));
    return after;
}

}  // namespace

int hdr_title_lines(HeaderIn header) {
    // Counts the first line even when it is blank, then one more for each line that ends in the
    // mark, up to eight.
    int n = 1;
    while (n < kTitleLines && continues(title_line(header, n - 1))) ++n;
    return n;
}

std::string hdr_get_title(HeaderIn header) {
    std::string form;
    for (int i = 0; i < kTitleLines; ++i) {
        std::string line = title_line(header, i);
        // On the eighth line there is nothing to continue into, so a backslash there is kept as
        // text.
        const bool more = continues(line) && i + 1 < kTitleLines;
        if (more) line.pop_back();
        form += line;
        if (!more) break;
    }
    // The marks are removed and the lines joined before decoding, so the escapes are read from one
    // unbroken string.
    return str_from_ascii_form(form);
}

std::string hdr_title_refusal(HeaderIn header, std::string_view title) {
    // Counts lines as hdr_put_title will write them, so both agree on what fits. A title of 3
    // lines before 6 lines of notes needs 9 and is refused, with the message saying the header
    // holds 2 for it; an empty result means the title fits.
    const std::vector<std::string> lines = title_form_lines(title);
    const std::size_t after = lines_after_title(header).size();
    if (lines.size() + after <= static_cast<std::size_t>(kTitleLines)) return {};
    std::size_t form = 0;
    // The continuation marks are part of this count.
    for (const std::string& line : lines) form += line.size();
    std::string why = "Title too long for the frame header: it takes " + std::to_string(lines.size()) +
                      " lines of 70 characters (" + std::to_string(form) +
                      " characters in its ASCII form, where a letter beyond ASCII takes 6), the header "
                      "holds " + std::to_string(kTitleLines - static_cast<int>(after)) + " for it";
    if (after != 0) why += " (" + std::to_string(after) + " more hold the project's title and notes)";
    return why;
}

void hdr_put_title(HeaderOut header, std::string_view title, StatusCode& status) {
    // The check comes before any write, so a refused title leaves the header as it was.
    if (!hdr_title_refusal(header, title).empty()) {
        status = 9;
        return;
    }
    std::vector<std::string> lines = title_form_lines(title);
    for (std::string& line : lines_after_title(header)) lines.push_back(std::move(line));
    status = 0;
    // All eight lines are rewritten, the unused ones with label and blanks, so nothing of a longer
    // earlier title remains.
    for (int i = 0; i < kTitleLines; ++i) {
        // Each line is written as the ASCII form it already is.
        std::string line = "TITLE  :";
        if (static_cast<std::size_t>(i) < lines.size()) line += lines[static_cast<std::size_t>(i)];
        // Pads to the full line and cuts nothing: title lines have at most 70 characters, and
        // notes, read from columns 9-80, at most 72.
        line.resize(kHdrLineLength, ' ');
        std::copy(line.begin(), line.end(), header.begin() + static_cast<std::ptrdiff_t>(title_line_at(i)));
    }
}

// Builds a complete header in the caller's buffer, mixing catalogue defaults with values from the
// logical names, the user name, the unit and the clock. Between them the steps write each
// catalogue item, then the filler, so the buffer may hold anything on entry.
void HDR_INIT(int unit, HeaderOut header, TextIn title, StatusCode& status) {
    // A header made here comes from no file.
    hdr_note_source(header, {});
    // 1. Layout.
    for (const HeaderItemKey* key : {&kHdrFormat, &kHdrVersion, &kHdrHdrblks, &kHdrType})
        put_default(header, *key, status);

    // 2. Site, goniometer model and user.
    FixedText<256> value;
    // Kept apart from the caller's status: a logical name that does not translate only selects the
    // catalogue's text.
    StatusCode lnm_status = 0;
    LNM_TRANSLATE("TEKO$SITE", value.span(), lnm_status);
    put_from_source(header, kHdrSite, lnm_status == 0, value.view(), status);
    LNM_TRANSLATE("TEKO$ADMODEL", value.span(), lnm_status);
    put_from_source(header, kHdrModel, lnm_status == 0, value.view(), status);
    ENV_USER_NAME(value.span());
    put_from_source(header, kHdrUser, true, value.view(), status);

    // 3. Sample and run.
    for (const HeaderItemKey* key :
         {&kHdrSample, &kHdrSetname, &kHdrRun, &kHdrSampnum, &kHdrCompres})
        put_default(header, *key, status);

    // 4. Title: the one given over as many lines as it takes, then blank
    // lines.  A title too long for all eight (its callers refuse it first)
    // keeps what the first line holds.
    for (int i = 0; i < 8; ++i) HDR_PUT_TEXT(header, kHdrTitle, " ", i, status);
    // A refusal is kept out of status and handled by the fallback, which writes the title to the
    // first line only.
    StatusCode title_status = 0;
    hdr_put_title(header, title, title_status);
    if (title_status != 0) HDR_PUT_TEXT(header, kHdrTitle, title, 0, status);

    // 5. Counts.
    for (const HeaderItemKey* key :
         {&kHdrNcounts, &kHdrNoverfl, &kHdrMinimum, &kHdrMaximum, &kHdrNontime, &kHdrNlate})
        put_default(header, *key, status);

    // 6. The file open on the unit.
    RioInquiry unit_info;
    // The unit is asked about only when it is positive. With no unit, a failed inquiry, a unit
    // that is not open or one without a path, FILENAM gets the catalogue's text.
    const bool named = unit > 0 && rio_inquire(unit, unit_info) == 0 && unit_info.opened &&
                       !unit_info.path.empty();
    put_from_source(header, kHdrFilenam, named, unit_info.path, status);

    // 7. Date from column 1, time from column 12.
    FixedText<80> created;
    // The date is confined to the first 11 characters so that the time can start at index 11,
    // which is column 12.
    TIME_DATE_STRING(0, 0, 0, created.span().first(11));
    TIME_CLOCK_STRING(-1, 0, 0, created.span().subspan(11));
    HDR_PUT_TEXT(header, kHdrCreated, created.view(), 0, status);

    // 8. Everything else.
    static const HeaderItemKey* const kRest[] = {
        &kHdrCumulat, &kHdrElapsdr, &kHdrElapsda, &kHdrOscilla, &kHdrNsteps,  &kHdrRange,
        &kHdrStart,   &kHdrIncreme, &kHdrNumber,  &kHdrNframes, &kHdrAngles,  &kHdrNover64,
        &kHdrNpixelb, &kHdrNrows,   &kHdrNcols,   &kHdrWordord, &kHdrLongord, &kHdrTarget,
        &kHdrSourcek, &kHdrSourcem, &kHdrFilter,  &kHdrPhd,     &kHdrPreamp,  &kHdrCorrect,
        &kHdrWarpfil, &kHdrCell,    &kHdrMatrix,  &kHdrLowtemp, &kHdrLinear,  &kHdrZoom,
        &kHdrCenter,  &kHdrDistanc, &kHdrTrailer, &kHdrWavelen, &kHdrMaxxy,   &kHdrAxis,
        &kHdrEnding,  &kHdrDetpar,  &kHdrLut,     &kHdrDisplim, &kHdrProgram, &kHdrRotate,
        &kHdrBitmask, &kHdrOctmask, &kHdrEsdcell, &kHdrDettype, &kHdrCcdparm, &kHdrNexp,
        &kHdrChem,    &kHdrMorph,   &kHdrCcolor,  &kHdrCsize,   &kHdrDnsmet,  &kHdrDark,
        &kHdrAutorng, &kHdrZeroadj, &kHdrXtrans,  &kHdrHklxy,   &kHdrAxes2,   &kHdrEnding2,
    };
    for (const HeaderItemKey* key : kRest) put_default(header, *key, status);

    // 9. The filler.
    for (int n = kHdrItemLines; n < kHdrLines; ++n) {
        char* line = header.data() + static_cast<std::size_t>(n) * kHdrLineLength;
        line[0] = 26;
        line[1] = 4;
        std::fill(line + 2, line + kHdrLineLength, '.');
    }
}

}  // namespace drav
