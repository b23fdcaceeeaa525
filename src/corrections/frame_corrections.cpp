/*
 * Keeps the parameter blocks of three commands in one state filled on first use, and supplies the
 * arithmetic and frame helpers for them. Accessors reach that state through a function that fills
 * the three blocks together from the constant rows, so the configuration loads and saves work on
 * filled tables. The value functions in the middle turn count rates, times and transmissions into
 * factors and touch none of the state. The corr helpers open frames, read exposure times and
 * extend type texts, handing failures back as a status.
 */
#include "corrections/frame_corrections.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "shell/param_record.h"
#include "settings/cfgstore.h"
#include "settings/system_config.h"
#include "corrections/frame_corrections_util.h"
#include "frames/fra_read.h"
#include "frames/frame_image.h"
#include "frames/franame.h"
#include "frames/hdr_catalogue.h"
#include "shell/cmd_support.h"
#include "support/fspec.h"
#include "support/lnm.h"
#include "support/scratch_buffer.h"
#include "support/str.h"
#include "ui/errtext.h"

namespace drav {

namespace {

// The lower limit 1e-06 of "/TRANSMISSION" keeps the form from giving background_factors a
// transmission of 0, by which it divides. "/K" may be 0, because 0 selects a value there.
const std::array<ParamRow, 6> kBackgroundEntries{{
    {"$1", "Sample filename", "Filename of sample (or $FRAME)", "frame.smp", kParamInputFile,
     kParamAsk | kParamRequired, 0.0F, 0.0F},
    {"$2", "Air filename", "Filename of air scatter frame", "frame.air", kParamInputFile,
     kParamRequired, 0.0F, 0.0F},
    {"$3", "Electronic filename", "Filename of electronic background frame (or $NULL)", "$null",
     kParamInputFile, kParamRequired, 0.0F, 0.0F},
    {"/TRANSMISSION", "Transmission", "Transmission of the sample", "1.0", kParamReal,
     kParamRequired, 1e-06F, 1.0F},
    // K 0: the sample's seconds times T, so the result is in counts of the
    // sample's exposure.
    {"/K", "K constant", "Enter K, arbitrary constant (0: sample seconds x transmission)", "0",
     kParamReal, kParamRequired, 0.0F, 1e6F},
    {"$4", "Output filename", "Enter filename for output frame (or $NULL)", "$NULL",
     kParamOutputFile, kParamRequired, 0.0F, 0.0F},
}};

// The limit 1e-06 on "/TRANSMISSION" matters to transmission_value, which divides both carbon
// rates by it in the second method.
const std::array<ParamRow, 5> kTransmissionEntries{{
    {"$1", "Bckgrd + Glassy carbon", "Filename of background and glassy carbon",
     "GlassyCarbon.molv", kParamInputFile, kParamAsk | kParamRequired, 0.0F, 0.0F},
    {"$2", "Sample + Glassy carbon", "Filename of sample and glassy carbon",
     "Sample_GlassyCarbon.molv", kParamInputFile, kParamRequired, 0.0F, 0.0F},
    {"$3", "Sample only", "Filename of sample only (or $null)", "Sample.molv", kParamInputFile,
     kParamRequired, 0.0F, 0.0F},
    {"$4", "Background only", "Filename of background only [air scatter frame] (or $null)",
     "Background.molv", kParamInputFile, kParamRequired, 0.0F, 0.0F},
    {"/TRANSMISSION", "Transmission of GC", "Transmission of the glassy carbon [standard]", "1.0",
     kParamReal, kParamRequired, 1e-06F, 1.0F},
}};

// The upper limit of "$2" is set from the frame-name rules before each form.
const std::array<ParamRow, 6> kLpaEntries{{
    {"$1", "Input file", "Enter filename for first input frame in series to process", "$frame",
     kParamInputFile, kParamAsk, 0.0F, 0.0F},
    {"$2", "# frames to process", "Enter # consecutive frames to process", "1", kParamReal,
     kParamRequired, 1.0F, 999.0F},
    {"$3", "Output file", "Enter filename for first output corrected frame (or $null)", "$null",
     kParamOutputFile, kParamAsk, 0.0F, 0.0F},
    {"/MONOCHROMATOR", "Mono. 2T", "Enter monochromator 2-theta (0 if filter)", "26.6",
     kParamReal, kParamRequired, 0.0F, 90.0F},
    {"/AIRMU", "Air mu cm-1", "Enter air mu in cm-1", "0.01", kParamReal, kParamRequired, 0.0F,
     20.0F},
    {"/NOREVERSE", "Suppress reverse corr. Y/N",
     "Enter Y to suppress reverse polarization correction", "N", kParamTextYesNo, 0, 0.0F,
     0.0F},
}};

struct Module {
    BackgroundParams background;
    TransmissionParams transmission;
    LpaParams lpa;
    // Tells whether the three blocks hold their built-in rows; one flag serves them all, so they
    // are filled or refilled together.
    bool made = false;
};
Module g_module;

FrameCorrectionServices g_services;
bool g_services_set = false;

// The fill runs once, on the first access of whichever block. Filling again later would overwrite
// values loaded or entered since.
Module& module() {
    if (!g_module.made) {
        param_table_fill(g_module.background, kBackgroundEntries);
        param_table_fill(g_module.transmission, kTransmissionEntries);
        param_table_fill(g_module.lpa, kLpaEntries);
        g_module.made = true;
    }
    return g_module;
}

}  // namespace

BackgroundParams& background_params() { return module().background; }
TransmissionParams& transmission_params() { return module().transmission; }
LpaParams& lpa_params() { return module().lpa; }

// The program's routines are put in only on the first call, so a replacement set through the
// returned reference stays until frame_corrections_reset.
FrameCorrectionServices& frame_correction_services() {
    if (!g_services_set) {
        g_services.press_enter = MSG_PRESS_ENTER;
        g_services.warn = CMD_WAIT_FOR_KEY;
        g_services_set = true;
    }
    return g_services;
}

// Each flag is cleared and its accessor called at once, so the defaults are back on return. The
// objects are refilled in place, and references handed out earlier stay valid.
void frame_corrections_reset() {
    g_module.made = false;
    module();
    g_services_set = false;
    frame_correction_services();
}

// Going through the accessors matters for the loads: the built-in rows go in first, so a later
// first use cannot overwrite what was loaded.
StatusCode BACKGROUND_SAVE_DEFAULTS() { return cfg_save_param_table(background_params()); }
StatusCode BACKGROUND_LOAD_DEFAULTS() { return cfg_load_param_table(background_params()); }
StatusCode TRANSMISSION_SAVE_DEFAULTS() { return cfg_save_param_table(transmission_params()); }
StatusCode TRANSMISSION_LOAD_DEFAULTS() { return cfg_load_param_table(transmission_params()); }
StatusCode LPA_SAVE_DEFAULTS() { return cfg_save_param_table(lpa_params()); }
StatusCode LPA_LOAD_DEFAULTS() { return cfg_load_param_table(lpa_params()); }

// ---- Pure parts -------------------------------------------------------------------------

StatusCode transmission_value(double isc, double ic, double is, double ia, double tc,
                              std::int32_t method, double& ts) {
    // Set before the checks, so that each refusal leaves 0 in ts.
    ts = 0.0;
    double numerator = isc;
    double denominator = ic;
    // Dividing by tc takes the carbon's own absorption out of the rates before the rates without
    // carbon are subtracted. With isc 80, ic 100, is 40, ia 50 and tc 0.5 this gives (160 - 40) /
    // (200 - 50) = 0.8.
    if (method != 1) {
        numerator = isc / tc - is;
        denominator = ic / tc - ia;
    }
    if (denominator == 0.0) return -1;
    const double v = numerator / denominator;
    // Also catches a tc of 0, whose infinite or undefined quotients pass the test for a zero
    // denominator.
    if (!std::isfinite(v)) return -1;
    ts = v;
    return 0;
}

namespace {
// The shortest decimal that reads back as v, in double precision.
double decimal_value(float v) {
    std::array<char, 32> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), v);
    // The plain widening stays as the result if the text cannot be written. Otherwise 0.1F is
    // written as "0.1" and read back as the double nearest 0.1, not as 0.10000000149.
    double d = v;
    if (written.ec == std::errc{}) std::from_chars(text.data(), written.ptr, d);
    return d;
}
}  // namespace

BackgroundFactors background_factors(float ts_in, float ta_in, float te_in, float transmission_in,
                                     float k_in, bool electronic) {
    const double ts = decimal_value(ts_in), ta = decimal_value(ta_in), te = decimal_value(te_in);
    const double transmission = decimal_value(transmission_in);
    // K 0: the result in counts of the sample's exposure.
    const double k = k_in > 0.0F ? decimal_value(k_in) : ts * transmission;
    BackgroundFactors f;
    f.b = k / (ts * transmission);
    f.a = -k / ta;
    if (electronic) f.e = (transmission - 1.0) * k / (te * transmission);
    return f;
}

std::int32_t lpa_max_count() {
    int namechars = 0, runchars = 0, runbase = 0, numchars = 0, numbase = 0;
    FRA_GET_NAME_RULES(namechars, runchars, runbase, numchars, numbase);
    if (numbase <= 0 || numchars <= 0) return 999;
    const double n = std::pow(static_cast<double>(numbase), numchars) - 1.0;
    // The limit is tested in double before the cast, which is undefined for values outside the
    // integer's range. Base 10 with 3 characters gives 999, base 36 gives 46655.
    return n >= 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(n);
}

// ---- Shared parts of the verbs ------------------------------------------------------------

namespace corr {

namespace {
std::string_view trimmed(TextIn t) {
    const std::size_t first = t.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view{} : text_trim(t.substr(first));
}
}  // namespace

FixedText<80> frames_spec() {
    FixedText<80> spec;
    StatusCode ignored = 0;
    LNM_TRANSLATE(system_config().frames_directory.view(), spec.span(), ignored);
    return spec;
}

// The second try overwrites status, so a failure reported to the caller is that of the try with
// the extension, not of the first one.
std::int32_t open_frame(TextIn name, TextIn spec, HeaderBuffer& header, StatusCode& status) {
    std::int32_t handle = FRA_OPEN(name, spec, "OLD", header, status);
    if (status == 0) return handle;
    handle = FRA_OPEN(name, output_spec(spec).view(), "OLD", header, status);
    return status == 0 ? handle : -1;
}

// Starts as a copy of spec, which is returned unchanged under the old naming style.
FixedText<80> output_spec(TextIn spec) {
    FixedText<80> with_ext(spec);
    if (!FRA_OLD_NAMES()) FSPEC_DEFAULT_EXT(spec, ".mfrm", with_ext.span());
    return with_ext;
}

bool is_name(TextIn name, std::string_view word) {
    const std::string_view t = trimmed(name);
    // Equal lengths are required first, because the comparison covers only the length of word and
    // would otherwise accept "$NULLX" for "$NULL".
    return t.size() == word.size() &&
           STR_COMPARE_NOCASE(t, word, static_cast<int>(word.size())) == 0;
}

// Returns the status so that a caller can set the text and leave in one statement.
StatusCode refuse(std::string_view detail) {
    CMD_SET_ERROR(detail);
    return -1;
}

StatusCode exposure_time(HeaderIn header, TextIn name, float& t) {
    t = 0.0F;
    StatusCode status = 0;
    HDR_GET_NUM(header, kHdrElapsda, std::span<float>(&t, 1), status);
    // Written as "not above 0" so that a NaN is refused too; the last test refuses infinity. After
    // a refusal t may still hold the rejected value.
    if (status != 0 || !(t > 0.0F) || !std::isfinite(t))
        return refuse(std::string(trimmed(name)) +
                      ": no exposure time (ELAPSDA)");
    return 0;
}

StatusCode append_type(HeaderOut header, std::string_view suffix) {
    FixedText<80> type;
    StatusCode status = 0;
    HDR_GET_TEXT(header, kHdrType, type.span(), 0, status);
    // A header without a readable TYPE counts as an empty one, so the suffix alone is stored. The
    // status returned is that of the store, not of this read.
    if (status != 0) type.clear();
    std::string text(text_trim(type.view()));
    text += suffix;
    HDR_PUT_TEXT(header, kHdrType, text, 0, status);
    return status;
}


}  // namespace corr

}  // namespace drav
