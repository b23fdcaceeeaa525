// The CONFIGURE form pages: their layout and run-long state, the choice
// routines and the field-change routines.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "config/configure_cmd.h"
#include "config/configure_pages.h"
#include "config/wavelength_table.h"
#include "settings/correction_state.h"
#include "frames/franame.h"
#include "instrument/gc_services.h"
#include "shell/app.h"
#include "support/dirs.h"
#include "support/iopen.h"
#include "support/lnm.h"
#include "support/rounding.h"
#include "support/str.h"
#include "ui/dlg_form.h"
#include "ui/errtext.h"
#include "ui/winprm.h"

namespace drav {

namespace {

// Keeps the dependent fields of the CONFIGURE form in step while a page is being edited. The form
// layer hands a changed field's new text and the page's arrays to one of the two CHANGED routines,
// which turns the page-relative number into a form field number and passes a PageView to the
// helper for that field. The arrays still hold the earlier value at that point, which is how a
// helper detects a change or puts the old text back. answer becomes -1 when a helper has carried a
// change through and stays 0 otherwise. Limits come from the run-long g_pages, while frame-name
// rules and the octagon are changed outside the page at once.
constexpr std::int32_t kFieldWidth = 80;
// Form field numbers count from 1 across both pages. Subtract 1 to index the per-field arrays, or
// the page's first field to index a page's own arrays.
constexpr int kCalibDir = 5;
constexpr int kNameChars = 9;
constexpr int kNumBase = 13;
constexpr int kExample = 14;
constexpr int kBeamX = 19;
constexpr int kBeamY = 20;
constexpr int kFrameSize = 21;
constexpr int kTarget = 23;
constexpr int kWavelength = 24;
constexpr int kUnits = 28;
constexpr int kFilter = 39;
// A typed frame size is rounded to a multiple of this.
constexpr int kFrameUnit = 512;
constexpr std::int32_t kMultiwire = 1;

constexpr std::string_view kNoCalibDir = "Requested calibration directory does not exist";

}  // namespace

// ---- Page state ----------------------------------------------------------------------

namespace {

// Only the limits need filling in; the member defaults already mean that no page is shown and
// protection is undecided.
ConfigurePages make_pages() {
    ConfigurePages p;
    const auto fields = configure_fields();
    for (int k = 1; k <= kConfigureFields; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        p.minima[i] = fields[i].minimum;
        p.maxima[i] = fields[i].maximum;
    }
    return p;
}

ConfigurePages g_pages = make_pages();

}  // namespace

ConfigurePages& configure_pages() { return g_pages; }

// Assigns into the same object, so references obtained from configure_pages() stay valid but see
// the fresh state.
void configure_pages_reset() { g_pages = make_pages(); }

// Works from the per-field limits each time, not from the block's present values, so repeated
// calls never divide by 10 twice.
void configure_wavelength_limits(ConfigurePages& pages, bool nm) {
    // The index below fits the wavelengths only on the source page, where field 24 is entry 2.
    // With no page shown, first is 0 and the index would start at 24, past the last of kPageMax
    // entries.
    if (pages.first != kSourceFirst) return;
    const float divisor = nm ? 10.0F : 1.0F;
    for (int k = kWavelength; k < kWavelength + 4; ++k) {
        const auto i = static_cast<std::size_t>(k - pages.first);
        const auto f = static_cast<std::size_t>(k - 1);
        pages.table.minima[i] = pages.minima[f] / divisor;
        pages.table.maxima[i] = pages.maxima[f] / divisor;
    }
}

// Reads the rules back from the frame library, so new rules must be set there before this is
// called.
void configure_example_name(TextOut example) {
    int namechars = 0;
    int runchars = 0;
    int runbase = 0;
    int numchars = 0;
    int numbase = 0;
    FRA_GET_NAME_RULES(namechars, runchars, runbase, numchars, numbase);
    // The lower bound matters: a negative length cast to size_t would ask for an enormous string.
    const std::string base(static_cast<std::size_t>(std::clamp(namechars, 0, 40)), 'x');
    // A length of 3 gives "123"; 4 or more gives "1234".
    const std::string run =
        std::string("1234").substr(0, static_cast<std::size_t>(std::clamp(runchars, 0, 4)));
    const std::string number =
        std::string("000000").substr(0, static_cast<std::size_t>(std::clamp(numchars, 0, 6)));
    StatusCode status = 0;
    FixedText<80> name;
    // A run or number part cut to nothing goes in as one blank, not as an empty text.
    FRA_BUILD_NAME(" ", " ", base, run.empty() ? " " : run, number.empty() ? " " : number,
                   name.span(), status);
    text_set(example, name.view());
}

std::string configure_base_refusal(int k, float value) {
    if (k != kNameChars + 2 && k != kNumBase) return {};
    // Exact float comparison is sound here, as 10 and 36 have exact float values; 10.5 is refused.
    if (value == 10.0F || value == 36.0F) return {};
    const ConfigureField& f = configure_fields()[static_cast<std::size_t>(k - 1)];
    return detail::param_field_title(f.name, f.label) + " " + str_real_text(value) +
           ": the allowed values are 10 and 36";
}

// Both the form's list and the check of typed values take their sizes from here, so the two cannot
// drift apart.
std::vector<std::int32_t> configure_frame_sizes() {
    std::vector<std::int32_t> sizes{512, 1024};
    if (GC_DETECTOR_TYPE() != kMultiwire) sizes.push_back(2048);
    return sizes;
}

// k must be a valid form field number, since it indexes the field table unchecked.
std::string configure_typed_refusal(int k, TextIn typed, bool numeric, float number) {
    const ConfigureField& f = configure_fields()[static_cast<std::size_t>(k - 1)];
    const std::string title = detail::param_field_title(f.name, f.label);
    // A frame size not typed as a number skips this block and leaves at the end with an empty
    // text.
    if (k == kFrameSize && numeric) {
        const std::vector<std::int32_t> sizes = configure_frame_sizes();
        for (const std::int32_t size : sizes)
            if (number == static_cast<float>(size)) return {};
        std::string allowed;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            // Gives "512 and 1024" for two sizes and "512, 1024 and 2048" for three.
            if (i > 0) allowed += i + 1 == sizes.size() ? " and " : ", ";
            allowed += std::to_string(sizes[i]);
        }
        return title + " " + str_real_text(number) + ": the allowed sizes are " + allowed;
    }
    // Units are tested as text even when numeric is true. Case does not matter, so "a" and "Nm"
    // pass, while the message quotes the text as typed.
    if (k == kUnits) {
        const std::string t(text_trim(typed));
        std::string upper = t;
        for (char& c : upper) c = STR_UPCASE_CHAR(c);
        if (upper == "A" || upper == "NM") return {};
        return title + " " + t + ": the allowed units are A and nm";
    }
    return numeric ? configure_base_refusal(k, number) : std::string();
}

// ---- Helpers of the field routines ------------------------------------------------------

namespace {

// The texts and numbers of a page as the form layer hands them over.
class PageView {
public:
    // The page is as long as the shortest of the three sizes, so has() vouches for both arrays.
    // With 160 characters of text only two fields count, even if n is 24.
    PageView(TextOut values, std::span<float> numbers, std::int32_t n, int first)
        : values_(values), numbers_(numbers), first_(first) {
        const auto by_texts = static_cast<std::int32_t>(values.size() / kFieldWidth);
        n_ = std::min({n, by_texts, static_cast<std::int32_t>(numbers.size())});
    }
    // Form field k is on the page and in the arrays.
    bool has(int k) const { return k >= first_ && k - first_ < n_; }
    // Call has(k) first: neither this nor number() checks its index. Both give access to the
    // caller's arrays, so writing through them changes the form itself.
    TextOut text(int k) {
        return values_.subspan(static_cast<std::size_t>((k - first_) * kFieldWidth),
                               static_cast<std::size_t>(kFieldWidth));
    }
    float& number(int k) { return numbers_[static_cast<std::size_t>(k - first_)]; }

private:
    TextOut values_;
    std::span<float> numbers_;
    int first_;
    std::int32_t n_ = 0;
};

TextIn in(TextOut t) { return TextIn(t.data(), t.size()); }

// An integer in the first four characters (I4): blanks around it allowed.
bool read_i4(TextIn text, std::int32_t& value) {
    // Anything after the fourth character is ignored: "12345" reads as 1234.
    std::string t(text.substr(0, std::min<std::size_t>(4, text.size())));
    const std::size_t a = t.find_first_not_of(' ');
    if (a == std::string::npos) return false;
    t = std::string(text_trim(t.substr(a)));
    std::size_t used = 0;
    try {
        const long v = std::stol(t, &used);
        // stol stops at the first character that is not a digit, so "12a" and "1 2" are caught by
        // the count of characters used. value is left untouched on failure.
        if (used != t.size()) return false;
        value = static_cast<std::int32_t>(v);
    } catch (...) {
        // stol throws when the text does not begin with a number, as with "abc".
        return false;
    }
    return true;
}

// The six wavelength decimals of a text field (F10.6, left-justified).
std::string six_decimals(float value) { return config_fixed_text(value, 10, 6); }

// Numbers 24-27 times factor, their texts with six decimals.
void scale_wavelengths(PageView& page, float factor) {
    for (int k = kWavelength; k < kWavelength + 4; ++k) {
        if (!page.has(k)) continue;
        // The text is made from the scaled number, so the two agree: 1.5406 times 0.1 is shown as
        // 0.154060.
        page.number(k) *= factor;
        text_set(page.text(k), six_decimals(page.number(k)));
    }
}

// The wavelength file in the system directory.
std::string wavelength_file_spec() {
    FixedText<80> logical;
    StatusCode status = 0;
    APP_LOGICAL_NAME("SYSTEM:", logical.span(), status);
    // No separator is inserted, so the translation of SYSTEM: has to end with one.
    return std::string(text_trim(logical.view())) + "WAVELENG.THS";
}

// Field 23: the four wavelengths of the new target.
void target_changed(PageView& page, TextOut field_text, std::int32_t& answer) {
    const TextIn typed = in(field_text);
    // An unchanged target returns before the lookup, so wavelengths edited by hand are not
    // overwritten. Only the first 16 characters count.
    if (typed.substr(0, 16) == in(page.text(kTarget)).substr(0, 16)) return;
    FixedText<80> target(typed);
    STR_LEFT_JUSTIFY(target.span());
    text_set(page.text(kTarget), target.view());
    text_set(field_text, target.view());

    const bool nm = page.has(kUnits) && configure_units_nm(in(page.text(kUnits)));
    TargetWavelengths w;
    std::string refused;
    const std::string file = wavelength_file_spec();
    // The file takes precedence over the built-in table. Its values are in angstrom and are
    // divided by 10 when the page shows nm.
    if (wavelength_file_find(file, target.view(), w, &refused)) {
        for (std::size_t i = 0; i < 4; ++i) {
            const int k = kWavelength + static_cast<int>(i);
            if (!page.has(k)) continue;
            page.number(k) = nm ? w.values[i] / 10.0F : w.values[i];
            text_set(page.text(k), six_decimals(page.number(k)));
        }
        answer = -1;
        return;
    }
    // Looked up before the message is composed, because the message says whether built-in values
    // step in.
    const bool builtin = wavelength_builtin_find(target.view(), w);
    // The file's line for the target is of no use: said, with what stands
    // in its place.
    if (!refused.empty()) {
        std::string path;
        detail::iopen_full_name(file, " ", path);
        MSG_REPORT_ERROR(-1, path + ": " + refused + (builtin ? "; the built-in wavelengths are used"
                                                             : "; the wavelengths are left as they were"));
    }
    // A target found in neither place keeps its name in the field, and the wavelengths stay as
    // they are.
    if (!builtin) return;
    for (std::size_t i = 0; i < 4; ++i) {
        const int k = kWavelength + static_cast<int>(i);
        if (!page.has(k)) continue;
        page.number(k) = w.values[i];
        text_set(page.text(k), w.texts[i]);
    }
    // The built-in numbers and texts are in angstrom; for nm both are rewritten by the scaling.
    if (nm) scale_wavelengths(page, 0.1F);
    answer = -1;
}

// Field 28: the wavelengths converted between angstrom and nanometres.
void units_changed(PageView& page, TextOut field_text, std::int32_t& answer) {
    const TextIn typed = in(field_text);
    const TextIn now = in(page.text(kUnits));
    // Only a real change of unit converts. Both flags must be worked out before the page's unit
    // text is overwritten below.
    const bool to_nm = configure_units_nm(typed) && !configure_units_nm(now);
    const bool to_a = text_trim(typed) == "A" && text_trim(now) != "A";
    if (!to_nm && !to_a) return;
    scale_wavelengths(page, to_nm ? 0.1F : 10.0F);
    // Recording the new unit keeps a second call with the same text from scaling the wavelengths
    // again.
    text_set(page.text(kUnits), typed);
    // The limits must change with the values, or nm wavelengths would be checked against angstrom
    // limits ten times too large.
    configure_wavelength_limits(g_pages, to_nm);
    answer = -1;
}

// Field 5: a directory that does not exist is refused.
void calibration_changed(PageView& page, TextOut field_text) {
    const TextIn typed = in(field_text);
    // A blank text or one with a wildcard is accepted without looking for a directory.
    if (STR_LEN_NONBLANK(typed) == 0 || STR_SCAN(typed, "*?") != 0) return;
    FixedText<256> dir;
    StatusCode status = 0;
    LNM_TRANSLATE(typed, dir.span(), status);
    // A text that does not translate is tested as it was typed.
    if (status != 0) dir.set(typed);
    std::int32_t exists = 0;
    DIR_EXIST(dir.view(), " ", exists);
    if (exists != 0) return;
    MSG_REPORT_ERROR(-1, kNoCalibDir);
    text_set(field_text, in(page.text(kCalibDir)));
}

// Fields 9-13: the frame-name rules, handed to the frame library at once.
void rule_changed(PageView& page, TextOut field_text, int k, std::int32_t& answer) {
    std::int32_t value = 0;
    const auto f = static_cast<std::size_t>(k - 1);
    // A value the form's check will refuse never reaches the frame library.
    if (!read_i4(in(field_text), value) || static_cast<float>(value) < g_pages.minima[f] ||
        static_cast<float>(value) > g_pages.maxima[f])
        return;
    if (const std::string refusal = configure_base_refusal(k, static_cast<float>(value));
        !refusal.empty()) {
        MSG_REPORT_ERROR(-1, refusal);
        text_set(field_text, in(page.text(k)));
        return;
    }
    // The frame library takes all five rules together, so the other four come from the page; one
    // that is not on the page counts as 0.
    std::array<int, 5> rules{};
    for (int r = kNameChars; r <= kNumBase; ++r) {
        const float v = page.has(r) ? page.number(r) : 0.0F;
        // Converting a NaN or a float beyond the range of int is undefined in C++, hence the
        // finite test and the clamp.
        rules[static_cast<std::size_t>(r - kNameChars)] =
            std::isfinite(v) ? static_cast<int>(std::clamp(v, -1.0e6F, 1.0e6F)) : 0;
    }
    // The page still holds the old value of the changed rule, so the new one replaces it here;
    // field 11 is slot 2.
    rules[static_cast<std::size_t>(k - kNameChars)] = value;
    // Must come before the example name, which is built from the rules the library holds.
    FRA_SET_NAME_RULES(rules[0], rules[1], rules[2], rules[3], rules[4]);
    if (page.has(kExample)) configure_example_name(page.text(kExample));
    page.number(k) = static_cast<float>(value);
    const std::string shown = config_integer_text(value, 5);
    text_set(page.text(k), shown);
    text_set(field_text, shown);
    answer = -1;
}

// Field 21: a new frame size rescales the beam centre and the octagon.
void size_changed(PageView& page, TextOut field_text, std::int32_t& answer) {
    const TextIn typed = in(field_text);
    if (typed.substr(0, 4) == in(page.text(kFrameSize)).substr(0, 4)) return;
    std::int32_t typed_size = 0;
    if (!read_i4(typed, typed_size)) return;
    // Rounds to the nearest multiple of 512: 1000 becomes 1024 and 700 becomes 512.
    const std::int32_t size =
        round_int(static_cast<double>(typed_size) / kFrameUnit) *
        kFrameUnit;
    const float old_size = page.number(kFrameSize);
    if (static_cast<float>(size) == old_size) return;
    // A size the form's check will refuse rescales nothing.
    const auto f21 = static_cast<std::size_t>(kFrameSize - 1);
    // Written as a negation so that a NaN old size is rejected along with zero and negative ones,
    // before the division below.
    if (!(old_size > 0.0F) || static_cast<float>(size) < g_pages.minima[f21] ||
        static_cast<float>(size) > g_pages.maxima[f21])
        return;
    const float f = static_cast<float>(size) / old_size;
    if (page.has(kBeamX)) {
        page.number(kBeamX) *= f;
        text_set(page.text(kBeamX), config_fixed_text(page.number(kBeamX), 10, 1));
    }
    if (page.has(kBeamY)) {
        // X scales from 0, but Y keeps its scaled distance from the last row. Going from 512 to
        // 1024, X 200 becomes 400, while Y 200 becomes 1023 - 2 x (511 - 200) = 401.
        page.number(kBeamY) = static_cast<float>(size - 1) -
                              f * ((old_size - 1.0F) - page.number(kBeamY));
        text_set(page.text(kBeamY), config_fixed_text(page.number(kBeamY), 10, 1));
    }
    // Changes the active octagon directly, not a page value. Each limit is rounded to a whole
    // number, so halving and then doubling the size need not restore an odd limit.
    for (std::int32_t& limit : active_octagon().limits)
        limit = round_int(static_cast<double>(limit) * f);
    const std::string shown = config_integer_text(size, 10);
    text_set(field_text, shown);
    answer = -1;
}

}  // namespace

// ---- Choice routines -----------------------------------------------------------------------

std::int32_t CONFIGURE_GENERAL_CHOICES() {
    // Choices are attached by position on the page, counted from 1: form field 21 is field 20 of
    // the General page.
    const std::int32_t field = kFrameSize - kGeneralFirst + 1;
    for (const std::int32_t size : configure_frame_sizes()) WINPRM_ADD_CHOICE(field, std::to_string(size));
    return 0;
}

std::int32_t CONFIGURE_SOURCE_CHOICES() {
    auto add = [](int k, std::initializer_list<std::string_view> choices) {
        for (std::string_view c : choices) WINPRM_ADD_CHOICE(k - kSourceFirst + 1, c);
    };
    add(kTarget, {"Cu", "Mo", "Ag", "Fe", "Cr", "Co", "Sync"});
    add(kUnits, {"A", "nm"});
    add(kFilter, {"Parallel, Graphite", "Ni Filter", "V Filter", "Zr Filter",
                  "Cross coupled Goebel Mirrors"});
    return 0;
}

// ---- Field-change routines --------------------------------------------------------------------

void CONFIGURE_GENERAL_CHANGED(TextOut field_text, TextOut values, std::span<float> numbers,
                               std::int32_t n, std::int32_t field, std::int32_t& answer) {
    // Cleared first, so that every early return below reports no change.
    answer = 0;
    PageView page(values, numbers, n, kGeneralFirst);
    const int k = field + kGeneralFirst - 1;
    if (!page.has(k)) return;
    if (k == kCalibDir) {
        calibration_changed(page, field_text);
    } else if (k >= kNameChars && k <= kNumBase) {
        rule_changed(page, field_text, k, answer);
    } else if (k == kFrameSize) {
        size_changed(page, field_text, answer);
    }
}

void CONFIGURE_SOURCE_CHANGED(TextOut field_text, TextOut values, std::span<float> numbers,
                              std::int32_t n, std::int32_t field, std::int32_t& answer) {
    answer = 0;
    PageView page(values, numbers, n, kSourceFirst);
    // Field 7 of this page is form field 28, the units. Fields other than the target and the units
    // need no follow-up here.
    const int k = field + kSourceFirst - 1;
    if (!page.has(k)) return;
    if (k == kTarget) {
        target_changed(page, field_text, answer);
    } else if (k == kUnits) {
        units_changed(page, field_text, answer);
    }
}

}  // namespace drav
