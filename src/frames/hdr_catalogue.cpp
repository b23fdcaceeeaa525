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

const HdrCatalogueItem& catalogue_item(const HeaderItemKey& key) {
    return *std::find_if(kHdrCatalogue.begin(), kHdrCatalogue.end(),
                         [&](const HdrCatalogueItem& item) { return item.key == &key; });
}

// Write the item's default from the catalogue.
void put_default(HeaderOut header, const HeaderItemKey& key, StatusCode& status) {
    const HdrCatalogueItem& item = catalogue_item(key);
    int first = 0;
    int count = 0;
    int type = 0;
    FixedText<8> label;
    HDR_DECODE_KEY(key, first, count, type, label.span());
    if (type >= 101 && type <= 200) {
        HDR_PUT_TEXT(header, key, item.text, 0, status);
    } else if (type >= 1 && type <= 100) {
        std::vector<float> v(item.values.begin(), item.values.begin() + type);
        HDR_PUT_NUM(header, key, std::span<const float>(v), status);
    } else {
        std::size_t n = type == 0 ? 1 : static_cast<std::size_t>(type - 200);
        std::vector<std::int32_t> v;
        for (std::size_t i = 0; i < n; ++i) v.push_back(static_cast<std::int32_t>(item.values[i]));
        HDR_PUT_NUM(header, key, std::span<const std::int32_t>(v), status);
    }
}

// A text from a source, or the catalogue's fallback when the source has none.
void put_from_source(HeaderOut header, const HeaderItemKey& key, bool found, TextIn value,
                     StatusCode& status) {
    HDR_PUT_TEXT(header, key, found ? value : catalogue_item(key).text, 0, status);
}

}  // namespace

void HDR_INIT(int unit, HeaderOut header, TextIn title, StatusCode& status) {
    // A header made here comes from no file.
    hdr_note_source(header, {});
    // 1. Layout.
    for (const HeaderItemKey* key : {&kHdrFormat, &kHdrVersion, &kHdrHdrblks, &kHdrType})
        put_default(header, *key, status);

    // 2. Site, goniometer model and user.
    FixedText<256> value;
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

    // 4. Title: the one given, then seven blank lines.
    HDR_PUT_TEXT(header, kHdrTitle, title, 0, status);
    for (int i = 1; i < 8; ++i) HDR_PUT_TEXT(header, kHdrTitle, " ", i, status);

    // 5. Counts.
    for (const HeaderItemKey* key :
         {&kHdrNcounts, &kHdrNoverfl, &kHdrMinimum, &kHdrMaximum, &kHdrNontime, &kHdrNlate})
        put_default(header, *key, status);

    // 6. The file open on the unit.
    RioInquiry unit_info;
    const bool named = unit > 0 && rio_inquire(unit, unit_info) == 0 && unit_info.opened &&
                       !unit_info.path.empty();
    put_from_source(header, kHdrFilenam, named, unit_info.path, status);

    // 7. Date from column 1, time from column 12.
    FixedText<80> created;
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
