// The frame header's item catalogue: the keys of the 81 items (lines 0-92),
// the further readings some modules make of them, their defaults, and
// HDR_INIT, which fills a header with every default.
#pragma once

#include <array>
#include <string>
#include <cstddef>
#include <functional>
#include <string_view>

#include "frames/hdr.h"
#include "support/text.h"

namespace drav {

// A header item key (see hdr.h): 12 bytes, or 11 plus a sub-label of 2 to 12
// characters.  Converts to the TextIn the header routines take.
class HeaderItemKey {
public:
    constexpr HeaderItemKey(int first_line, int line_count, int type, std::string_view label,
                            std::string_view sub_label = {})
        : size_(sub_label.empty() ? 12 : 11 + (sub_label.size() < 12 ? sub_label.size() : 12)) {
        bytes_.fill(' ');
        bytes_[0] = static_cast<char>(first_line == 0 ? 255 : first_line);
        bytes_[1] = static_cast<char>(line_count);
        bytes_[2] = static_cast<char>(type == 0 ? 255 : type);
        for (std::size_t i = 0; i < 8 && i < label.size(); ++i) bytes_[3 + i] = label[i];
        for (std::size_t i = 0; i < 12 && i < sub_label.size(); ++i) bytes_[11 + i] = sub_label[i];
    }
    constexpr std::string_view view() const { return {bytes_.data(), size_}; }
    constexpr operator std::string_view() const { return view(); }  // NOLINT: implicit by design

private:
    std::array<char, 23> bytes_{};
    std::size_t size_;
};

// ---- The items, by line -------------------------------------------------------
inline constexpr HeaderItemKey kHdrFormat{0, 1, 0, "FORMAT :"};
inline constexpr HeaderItemKey kHdrVersion{1, 1, 0, "VERSION:"};
inline constexpr HeaderItemKey kHdrHdrblks{2, 1, 0, "HDRBLKS:"};
inline constexpr HeaderItemKey kHdrType{3, 1, 170, "TYPE   :"};
inline constexpr HeaderItemKey kHdrSite{4, 1, 170, "SITE   :"};
inline constexpr HeaderItemKey kHdrModel{5, 1, 170, "MODEL  :"};
inline constexpr HeaderItemKey kHdrUser{6, 1, 170, "USER   :"};
inline constexpr HeaderItemKey kHdrSample{7, 1, 170, "SAMPLE :"};
inline constexpr HeaderItemKey kHdrSetname{8, 1, 170, "SETNAME:"};
inline constexpr HeaderItemKey kHdrRun{9, 1, 0, "RUN    :"};
inline constexpr HeaderItemKey kHdrSampnum{10, 1, 0, "SAMPNUM:"};
inline constexpr HeaderItemKey kHdrTitle{11, 8, 170, "TITLE  :"};
inline constexpr HeaderItemKey kHdrNcounts{19, 1, 0, "NCOUNTS:"};
inline constexpr HeaderItemKey kHdrNoverfl{20, 1, 0, "NOVERFL:"};
inline constexpr HeaderItemKey kHdrMinimum{21, 1, 0, "MINIMUM:"};
inline constexpr HeaderItemKey kHdrMaximum{22, 1, 0, "MAXIMUM:"};
inline constexpr HeaderItemKey kHdrNontime{23, 1, 0, "NONTIME:"};
inline constexpr HeaderItemKey kHdrNlate{24, 1, 0, "NLATE  :"};
inline constexpr HeaderItemKey kHdrFilenam{25, 1, 170, "FILENAM:"};
inline constexpr HeaderItemKey kHdrCreated{26, 1, 170, "CREATED:"};
inline constexpr HeaderItemKey kHdrCumulat{27, 1, 1, "CUMULAT:"};
inline constexpr HeaderItemKey kHdrElapsdr{28, 1, 1, "ELAPSDR:"};
inline constexpr HeaderItemKey kHdrElapsda{29, 1, 1, "ELAPSDA:"};
inline constexpr HeaderItemKey kHdrOscilla{30, 1, 0, "OSCILLA:"};
inline constexpr HeaderItemKey kHdrNsteps{31, 1, 0, "NSTEPS :"};
inline constexpr HeaderItemKey kHdrRange{32, 1, 1, "RANGE  :"};
inline constexpr HeaderItemKey kHdrStart{33, 1, 1, "START  :"};
inline constexpr HeaderItemKey kHdrIncreme{34, 1, 1, "INCREME:"};
inline constexpr HeaderItemKey kHdrNumber{35, 1, 0, "NUMBER :"};
inline constexpr HeaderItemKey kHdrNframes{36, 1, 0, "NFRAMES:"};
inline constexpr HeaderItemKey kHdrAngles{37, 1, 4, "ANGLES :"};
inline constexpr HeaderItemKey kHdrNover64{38, 1, 0, "NOVER64:"};
inline constexpr HeaderItemKey kHdrNpixelb{39, 1, 0, "NPIXELB:"};
inline constexpr HeaderItemKey kHdrNrows{40, 1, 0, "NROWS  :"};
inline constexpr HeaderItemKey kHdrNcols{41, 1, 0, "NCOLS  :"};
inline constexpr HeaderItemKey kHdrWordord{42, 1, 0, "WORDORD:"};
inline constexpr HeaderItemKey kHdrLongord{43, 1, 0, "LONGORD:"};
inline constexpr HeaderItemKey kHdrTarget{44, 1, 170, "TARGET :"};
inline constexpr HeaderItemKey kHdrSourcek{45, 1, 1, "SOURCEK:"};
inline constexpr HeaderItemKey kHdrSourcem{46, 1, 1, "SOURCEM:"};
inline constexpr HeaderItemKey kHdrFilter{47, 1, 170, "FILTER :"};
inline constexpr HeaderItemKey kHdrCell{48, 2, 6, "CELL   :"};
inline constexpr HeaderItemKey kHdrMatrix{50, 2, 9, "MATRIX :"};
inline constexpr HeaderItemKey kHdrLowtemp{52, 1, 0, "LOWTEMP:"};
inline constexpr HeaderItemKey kHdrZoom{53, 1, 3, "ZOOM   :"};
inline constexpr HeaderItemKey kHdrCenter{54, 1, 2, "CENTER :"};
inline constexpr HeaderItemKey kHdrDistanc{55, 1, 1, "DISTANC:"};
inline constexpr HeaderItemKey kHdrTrailer{56, 1, 0, "TRAILER:"};
inline constexpr HeaderItemKey kHdrCompres{57, 1, 170, "COMPRES:"};
inline constexpr HeaderItemKey kHdrLinear{58, 1, 2, "LINEAR :"};
inline constexpr HeaderItemKey kHdrPhd{59, 1, 2, "PHD    :"};
inline constexpr HeaderItemKey kHdrPreamp{60, 1, 1, "PREAMP :"};
inline constexpr HeaderItemKey kHdrCorrect{61, 1, 170, "CORRECT:"};
inline constexpr HeaderItemKey kHdrWarpfil{62, 1, 170, "WARPFIL:"};
inline constexpr HeaderItemKey kHdrWavelen{63, 1, 4, "WAVELEN:"};
inline constexpr HeaderItemKey kHdrMaxxy{64, 1, 2, "MAXXY  :"};
inline constexpr HeaderItemKey kHdrAxis{65, 1, 0, "AXIS   :"};
inline constexpr HeaderItemKey kHdrEnding{66, 1, 4, "ENDING :"};
inline constexpr HeaderItemKey kHdrDetpar{67, 2, 6, "DETPAR :"};
inline constexpr HeaderItemKey kHdrLut{69, 1, 170, "LUT    :"};
inline constexpr HeaderItemKey kHdrDisplim{70, 1, 2, "DISPLIM:"};
inline constexpr HeaderItemKey kHdrProgram{71, 1, 170, "PROGRAM:"};
inline constexpr HeaderItemKey kHdrRotate{72, 1, 0, "ROTATE :"};
inline constexpr HeaderItemKey kHdrBitmask{73, 1, 170, "BITMASK:"};
inline constexpr HeaderItemKey kHdrOctmask{74, 2, 208, "OCTMASK:"};
inline constexpr HeaderItemKey kHdrEsdcell{76, 2, 6, "ESDCELL:"};
inline constexpr HeaderItemKey kHdrDettype{78, 1, 170, "DETTYPE:"};
inline constexpr HeaderItemKey kHdrNexp{79, 1, 0, "NEXP   :"};
inline constexpr HeaderItemKey kHdrCcdparm{80, 1, 5, "CCDPARM:"};
inline constexpr HeaderItemKey kHdrChem{81, 1, 170, "CHEM   :"};
inline constexpr HeaderItemKey kHdrMorph{82, 1, 170, "MORPH  :"};
inline constexpr HeaderItemKey kHdrCcolor{83, 1, 170, "CCOLOR :"};
inline constexpr HeaderItemKey kHdrCsize{84, 1, 170, "CSIZE  :"};
inline constexpr HeaderItemKey kHdrDnsmet{85, 1, 170, "DNSMET :"};
inline constexpr HeaderItemKey kHdrDark{86, 1, 170, "DARK   :"};
inline constexpr HeaderItemKey kHdrAutorng{87, 1, 5, "AUTORNG:"};
inline constexpr HeaderItemKey kHdrZeroadj{88, 1, 4, "ZEROADJ:"};
inline constexpr HeaderItemKey kHdrXtrans{89, 1, 3, "XTRANS :"};
inline constexpr HeaderItemKey kHdrHklxy{90, 1, 5, "HKL&XY :"};
inline constexpr HeaderItemKey kHdrAxes2{91, 1, 4, "AXES2  :"};
inline constexpr HeaderItemKey kHdrEnding2{92, 1, 4, "ENDING2:"};

// ---- Further readings of items ----------------------------------------------------
// NEXP as five integers: the count and four zeros.
inline constexpr HeaderItemKey kHdrNexp5{79, 1, 205, "NEXP   :"};
// NCOUNTS as two integers: the count and 0.
inline constexpr HeaderItemKey kHdrNcounts2{19, 1, 202, "NCOUNTS:"};
// The first three wavelengths (mean K-alpha, K-alpha1, K-alpha2).
inline constexpr HeaderItemKey kHdrWavelen3{63, 1, 3, "WAVELEN:"};
// The values appended to the DETTYPE line after its detector name.
inline constexpr HeaderItemKey kHdrDettypeCmtogrid{78, 1, 1, "DETTYPE:", "CMTOGRID:"};
inline constexpr HeaderItemKey kHdrDettypePixpercm{78, 1, 1, "DETTYPE:", "PIXPERCM:"};
// Set point (K), ramp rate and hold time appended to the LOWTEMP line.
inline constexpr HeaderItemKey kHdrLowtempTemp{52, 1, 3, "LOWTEMP:", "TEMP:    "};

// ---- Defaults -------------------------------------------------------------------

// One item of the catalogue with the default HDR_INIT gives it: text items
// take `text` (SITE, MODEL, USER and FILENAM: the fallback when the source
// has no value; TITLE and CREATED: made by HDR_INIT), numeric items the first
// values of `values`.
struct HdrCatalogueItem {
    const HeaderItemKey* key;
    std::string_view text;
    std::array<double, 9> values;
};

constexpr std::size_t kHdrItemCount = 81;
// The 81 items in line order.
extern const std::array<HdrCatalogueItem, kHdrItemCount> kHdrCatalogue;

// ---- HDR_INIT ------------------------------------------------------------------

// Fill every item of the header with its default and write the filler lines
// 93-95.  unit: the I/O unit whose file name goes into FILENAM, or -1 (then
// "UNKNOWN"); title: line 0 of TITLE.  status is that of the last item
// written (0).
void HDR_INIT(int unit, HeaderOut header, TextIn title, StatusCode& status);

// ---- The title over the lines of TITLE ------------------------------------------
//
// A title whose ASCII form is longer than one line of TITLE (70 characters)
// goes on over the item's further lines: every line but its last ends with
// a backslash, and is broken after a blank where one is near, never inside
// an escape.  A title that itself ends in a backslash keeps it as "\u005C".
// The lines after the title (a frame collected under a project holds the
// project's title there) follow it.

// Why title cannot go into header with the lines that follow the present
// title kept (empty: it can).
std::string hdr_title_refusal(HeaderIn header, std::string_view title);
// Write title over the first lines of TITLE and the lines that followed the
// present title after it; refused as hdr_title_refusal says (status 9,
// header unchanged).
void hdr_put_title(HeaderOut header, std::string_view title, StatusCode& status);
// The whole title, its lines joined back (empty when the header holds none).
std::string hdr_get_title(HeaderIn header);
// How many lines of TITLE the title takes (1 to 8).
int hdr_title_lines(HeaderIn header);

}  // namespace drav
