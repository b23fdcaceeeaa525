#include "shell/help_about.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "os/fs.h"
#include "os/path.h"
#include "os/program_search.h"
#include "settings/system_config.h"
#include "shell/app.h"
#include "shell/cmd_support.h"
#include "shell/slam.h"
#include "shell/system_spawn.h"
#include "shell/version.h"
#include "support/iopen.h"
#include "support/lnm.h"
#include "support/str.h"
#include "ui/brk.h"
#include "ui/dialog_host.h"
#include "ui/dlg_template.h"
#include "ui/editor.h"
#include "ui/screen_areas.h"
#include "ui/unattended.h"

namespace drav {

namespace {

constexpr std::string_view kNoIndex = "Can't find help index";
constexpr std::string_view kNotSet = "not set";
constexpr std::string_view kAboutLine = "Small-angle X-ray scattering with an area detector";
constexpr std::string_view kPdfOpener = "xdg-open";
constexpr std::int32_t kIndexRows = 20;
constexpr std::int32_t kTopicRows = 24;
constexpr std::size_t kSystemDirShown = 28;

// The qualifiers and the documents they ask for, in the order they are
// looked at.
struct DocumentRow {
    std::string_view qualifier;
    std::string_view name;  // after the short name, or a whole name
    std::string_view title;
    bool whole = false;
};
constexpr std::array<DocumentRow, 5> kDocuments = {{
    {"/USER", "use", "User's guide"},
    {"/MAP", "map", "Menu map"},
    {"/RAD", "rad", "Radial integration"},
    {"/ERRATA", "err", "Errata"},
    {"/RELNOTES", "readme.wnt", "Release notes", true},
}};
constexpr std::string_view kReferenceTitle = "Software reference";

// The path of the file spec completed with dflt, "" when no such file
// exists.
std::string existing_file(std::string_view spec, std::string_view dflt) {
    std::string full;
    detail::iopen_full_name(spec, dflt, full);
    if (full.empty() || !os_entry_exists(full)) return {};
    OsPath path;
    if (os_path_find_existing(full, path) != 0 || path.kind != OsPathKind::file) return {};
    return path.path;
}

StatusCode launch(const std::vector<std::string>& argv) {
    return spawn_services().launch(argv, false);
}

// Read one line of at most width characters into a blanked field; true when
// a line came (a last line without a line end counts when not blank).
template <std::size_t N>
bool read_line(RdfChannel channel, FixedText<N>& line, bool& at_end) {
    line.clear();
    StatusCode status = 0;
    RDF_READ_LINE(channel, line.span(), static_cast<int>(N), status);
    if (status == 0) return true;
    at_end = true;
    return status == -1 && !text_trim(line.view()).empty();
}

bool is_heading(std::string_view file) {
    const std::string_view f = text_trim(file);
    return f.empty() || (f.size() == 4 && STR_COMPARE_NOCASE(f, "null", 4) == 0);
}

// Show the lines of an open text (at most kHelpTopicLines of
// kHelpTopicWidth characters) view-only in the text editor, titled "HELP on "
// and the title; false when it holds no line.
// The lines of an open text, at most kHelpTopicLines of kHelpTopicWidth
// characters each.
std::vector<FixedText<kHelpTopicWidth>> read_text(RdfChannel text) {
    std::vector<FixedText<kHelpTopicWidth>> lines;
    bool at_end = false;
    while (static_cast<std::int32_t>(lines.size()) < kHelpTopicLines && !at_end) {
        FixedText<kHelpTopicWidth> line;
        if (!read_line(text, line, at_end)) break;
        lines.push_back(line);
    }
    return lines;
}

// Show lines view-only in the text editor, titled "HELP on " and the
// title; false when there is none.
bool show_lines(std::int32_t viewport, const std::vector<FixedText<kHelpTopicWidth>>& text,
                const std::string& title) {
    if (text.empty()) return false;
    std::vector<char> lines;
    for (const FixedText<kHelpTopicWidth>& line : text) lines.insert(lines.end(), line.c.begin(), line.c.end());
    auto count = static_cast<std::int32_t>(text.size());
    std::int32_t shown = count;
    std::int32_t line_at = 0;
    UI_EDIT_TEXT(viewport, "HELP on " + title, lines, count, static_cast<std::int32_t>(kHelpTopicWidth),
                 shown, kTopicRows, 1, line_at, 0, 0, {}, kEdViewOnly, nullptr, nullptr);
    return true;
}

bool show_text(std::int32_t viewport, RdfChannel text, const std::string& title) {
    return show_lines(viewport, read_text(text), title);
}

// The viewport the help texts are shown with (the message line's), screen
// area 0 selected.
std::int32_t help_viewport() {
    std::int32_t viewport = 0;
    StatusCode ignored = 0;
    WIN_VIEWPORT(kWinMessageLine, viewport, ignored);
    WIN_SELECT(0, ignored);
    return viewport;
}

// The lines of the file at path; none when it cannot be read.
std::vector<FixedText<kHelpTopicWidth>> file_lines(std::string_view path, std::string_view dflt) {
    FixedText<256> message;
    StatusCode status = 0;
    const RdfChannel text = RDF_OPEN(path, dflt, message.span(), status);
    if (status != 0 || text == 0) return {};
    std::vector<FixedText<kHelpTopicWidth>> lines = read_text(text);
    RDF_CLOSE(text, status);
    return lines;
}

// A plain-text document shown inside the program, when no viewer could be
// started: the status of its open (the pending text naming it), else 0.
StatusCode show_document(const std::string& file, const std::string& title) {
    FixedText<256> message;
    StatusCode status = 0;
    const RdfChannel text = RDF_OPEN(file, "", message.span(), status);
    if (status != 0 || text == 0) {
        CMD_SET_ERROR(title + ": " + file);
        return status != 0 ? status : -1;
    }
    show_text(help_viewport(), text, title);
    BRK_SET(0);
    RDF_CLOSE(text, status);
    return status;
}

// The built-in index in the text editor, until the operator cancels it or
// a break; the status of the first failure, else of the close.
StatusCode browse_index(const std::string& system_dir, const std::string& index_name) {
    FixedText<256> message;
    StatusCode status = 0;
    const RdfChannel index = RDF_OPEN(index_name, system_dir, message.span(), status);
    if (status != 0 || index == 0) {
        const std::string_view shown =
            text_trim(std::string_view(system_dir).substr(0, std::min(system_dir.size(), kSystemDirShown)));
        CMD_SET_ERROR("help index--" + std::string(shown) + index_name);
        return status != 0 ? status : -1;
    }
    const std::int32_t viewport = help_viewport();
    StatusCode ignored = 0;

    StatusCode failure = 0;
    for (;;) {
        const std::vector<detail::HelpIndexEntry> entries = detail::help_read_index(index);
        const auto n = static_cast<std::int32_t>(entries.size());
        std::vector<char> titles(entries.size() * kHelpIndexWidth, ' ');
        for (std::size_t i = 0; i < entries.size(); ++i)
            std::memcpy(titles.data() + i * kHelpIndexWidth, entries[i].title.data(), kHelpIndexWidth);
        std::int32_t count = n;
        std::int32_t current = 0;
        const std::int32_t picked =
            UI_EDIT_TEXT(viewport, "HELP INDEX", titles, n, static_cast<std::int32_t>(kHelpIndexWidth),
                         count, kIndexRows, 1, current, 0, 0, {}, kEdList, nullptr, nullptr);
        if (picked != 0 || CMD_CHECK_INTERRUPT() != 0) break;
        if (current < 0 || current >= n) continue;
        const detail::HelpIndexEntry& entry = entries[static_cast<std::size_t>(current)];
        if (is_heading(entry.file.view())) continue;

        const RdfChannel topic = RDF_OPEN(entry.file.view(), system_dir + "*._tp", message.span(), status);
        if (status != 0 || topic == 0) {
            CMD_SET_ERROR(entry.title.view());
            failure = status != 0 ? status : -1;
            break;
        }
        const bool shown = show_text(viewport, topic, entry.title.str());
        RDF_CLOSE(topic, ignored);
        if (!shown) continue;
        if (BRK_PENDING() != 0) {
            BRK_SET(0);
            break;
        }
    }
    StatusCode close_status = 0;
    RDF_CLOSE(index, close_status);
    return failure != 0 ? failure : close_status;
}

// The entry on word (any case, or a beginning of it): the block of the
// software reference under a heading line that begins with it (a verb, up
// to the next blank line), else the topic of the help index whose title
// begins with it.  Its title and lines; no lines when there is none.
std::pair<std::string, std::vector<FixedText<kHelpTopicWidth>>> entry_on(
    std::string_view word, const std::string& system_dir, const std::string& index_name) {
    const auto begins = [word](std::string_view text) {
        text = text_trim(text);
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        return text.size() >= word.size() &&
               STR_COMPARE_NOCASE(text.substr(0, word.size()), word, static_cast<int>(word.size())) == 0;
    };
    const std::string reference = existing_file(detail::help_short_name() + "ref", system_dir + "*.wnt");
    if (!reference.empty()) {
        const std::vector<FixedText<kHelpTopicWidth>> lines = file_lines(reference, "");
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string_view line = lines[i].view();
            if (line.empty() || line[0] == ' ' || !begins(line)) continue;
            std::vector<FixedText<kHelpTopicWidth>> block;
            for (std::size_t k = i; k < lines.size() && !text_trim(lines[k].view()).empty(); ++k)
                block.push_back(lines[k]);
            return {std::string(text_trim(line)), block};
        }
    }
    FixedText<256> message;
    StatusCode status = 0;
    const RdfChannel index = RDF_OPEN(index_name, system_dir, message.span(), status);
    if (status != 0 || index == 0) return {};
    const std::vector<detail::HelpIndexEntry> entries = detail::help_read_index(index);
    RDF_CLOSE(index, status);
    for (const detail::HelpIndexEntry& e : entries) {
        if (is_heading(e.file.view()) || !begins(e.title.view())) continue;
        std::string title(text_trim(e.title.view()));
        title.erase(0, title.find_first_not_of(" \t"));
        return {title, file_lines(text_trim(e.file.view()), system_dir + "*._tp")};
    }
    return {};
}

// HELP on a word: its entry, or, when there is none, a notice saying so
// and the index.
StatusCode help_on_word(std::string_view word, const std::string& system_dir,
                        const std::string& index_name) {
    const auto [title, lines] = entry_on(word, system_dir, index_name);
    if (!lines.empty()) {
        show_lines(help_viewport(), lines, title);
        BRK_SET(0);
        return 0;
    }
    const std::string none = detail::help_no_entry_text(word);
    CMD_SHOW_NOTICE(none);
    if (ui_unattended()) ui_note_line(none);
    return browse_index(system_dir, index_name);
}

}  // namespace

std::string detail::help_no_entry_text(std::string_view word) {
    return "No help on " + std::string(word) + ": the index lists the topics";
}

namespace detail {

std::string help_short_name() {
    FixedText<20> title;
    APP_TITLE(title.span());
    std::string name(text_trim(title.view()));
    const std::size_t blank = name.find(' ');
    if (blank != std::string::npos) name.resize(blank);
    if (name.size() > 5) name.resize(5);
    for (char& c : name) c = STR_DOWNCASE_CHAR(c);
    return name;
}

std::string help_document(const std::function<bool(std::string_view)>& present) {
    for (const DocumentRow& row : kDocuments) {
        if (!present(row.qualifier)) continue;
        return row.whole ? std::string(row.name) : help_short_name() + std::string(row.name);
    }
    return help_short_name() + "ref";
}

std::string help_document_title(const std::function<bool(std::string_view)>& present) {
    for (const DocumentRow& row : kDocuments)
        if (present(row.qualifier)) return std::string(row.title);
    return std::string(kReferenceTitle);
}

std::array<std::string, 2> about_user_site() {
    const SystemConfig& cfg = system_config();
    const std::array<std::pair<std::string_view, std::string_view>, 2> sources = {{
        {cfg.user_name.view(), "TEKO$USERNAME"},
        {cfg.site.view(), "TEKO$SITE"},
    }};
    std::array<std::string, 2> shown;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        std::string value(text_trim(sources[i].first));
        if (value.size() >= 7 && STR_COMPARE_NOCASE(value, "UNKNOWN", 7) == 0) value.clear();
        if (value.empty()) {
            FixedText<255> env;
            ENV_GET(sources[i].second, env.span());
            value = std::string(text_trim(env.view()));
        }
        shown[i] = value.empty() ? std::string(kNotSet) : value;
    }
    return shown;
}

std::vector<std::string> about_lines() {
    FixedText<20> title;
    APP_TITLE(title.span());
    const std::array<std::string, 2> user_site = about_user_site();
    return {std::string(text_trim(title.view())), "Version " + std::string(kProductVersion),
            std::string(kAboutLine), "User: " + user_site[0], "Site: " + user_site[1]};
}

std::vector<HelpIndexEntry> help_read_index(RdfChannel channel) {
    std::vector<HelpIndexEntry> entries;
    StatusCode status = 0;
    RDF_REWIND(channel, status);
    bool at_end = status != 0;
    while (!at_end && static_cast<std::int32_t>(entries.size()) < kHelpIndexPairs) {
        HelpIndexEntry e;
        if (!read_line(channel, e.title, at_end) || at_end) break;
        if (!read_line(channel, e.file, at_end)) break;
        entries.push_back(e);
    }
    if (entries.empty()) entries.push_back({FixedText<kHelpIndexWidth>(kNoIndex), FixedText<kHelpIndexWidth>(kNoIndex)});
    return entries;
}

DialogTemplate about_template() {
    FixedText<20> title;
    APP_TITLE(title.span());
    DialogTemplate t;
    std::string product(text_trim(title.view()));
    product.resize(std::min(product.find(' '), product.size()));
    t.title = "About " + product;
    t.cx = 200;
    t.cy = 100;
    auto add = [&](std::int32_t id, DialogControlKind kind, std::int32_t x, std::int32_t y,
                   std::int32_t cx, std::int32_t cy, std::string text) {
        dlg_add_control(t, id, kind, x, y, cx, cy, std::move(text));
    };
    using K = DialogControlKind;
    add(403, K::static_text, 10, 8, 180, 9, title.str());
    add(404, K::static_text, 10, 20, 180, 9, "Version " + std::string(kProductVersion));
    add(405, K::static_text, 10, 32, 180, 9, std::string(kAboutLine));
    add(406, K::static_text, 10, 50, 30, 9, "User:");
    add(401, K::static_text, 42, 50, 148, 9, std::string(kNotSet));
    add(407, K::static_text, 10, 62, 30, 9, "Site:");
    add(402, K::static_text, 42, 62, 148, 9, std::string(kNotSet));
    add(kDlgIdOk, K::default_button, 80, 78, 40, 14, "OK");
    return t;
}

}  // namespace detail

std::string detail::help_no_pdf_viewer_text(std::string_view file) {
    return spawn_not_found_text("PDF viewer " + std::string(kPdfOpener), "PATH") +
           "; the document is " + std::string(file);
}

std::string detail::help_missing_text(std::string_view title, std::string_view document,
                                      std::string_view system_dir) {
    std::string full;
    detail::iopen_full_name(document, std::string(system_dir) + "*.wnt", full);
    return std::string(title) + " not found: looked for " + full + ", .pdf, .hlp";
}

StatusCode HELP_ACROBAT_PATH(std::span<char> path, std::int32_t size) {
    const std::string found = os_find_program(kPdfOpener);
    const std::size_t room = std::min(path.size(), static_cast<std::size_t>(std::max(size, 0)));
    if (found.empty() || found.size() + 1 > room) return -1;
    std::fill_n(path.begin(), room, '\0');
    std::copy(found.begin(), found.end(), path.begin());
    return 0;
}

StatusCode HELP_CMD(std::int32_t& /*mode*/) {
    const auto present = [](std::string_view qualifier) {
        FixedText<80> value;
        float number = 0.0F;
        return SLAM_GET_ITEM(qualifier, value.span(), number) != 0;
    };
    const std::string document = detail::help_document(present);
    const std::string title = detail::help_document_title(present);
    FixedText<40> system;
    StatusCode status = 0;
    APP_LOGICAL_NAME("SYSTEM:", system.span(), status);
    const std::string system_dir = system.str();
    const std::string index_name = detail::help_short_name().substr(0, 4) + "help._tp";

    // HELP on a word (a verb, a topic) shows its entry.
    {
        FixedText<80> word;
        float number = 0.0F;
        if (SLAM_GET_ITEM("$1", word.span(), number) != 0 && !text_trim(word.view()).empty())
            return help_on_word(text_trim(word.view()), system_dir, index_name);
    }

    // The documents, each form only when its file exists.  Nobody can read
    // a viewer's window in an unattended run: HELP says where the document
    // is.  The plain text is shown inside the program when no viewer starts.
    std::string text_file;
    for (std::string_view form : {"wnt", "pdf", "hlp"}) {
        const std::string file = existing_file(document, system_dir + "*." + std::string(form));
        if (file.empty()) continue;
        if (ui_unattended()) {
            ui_out_line(title + ": " + file);
            return 0;
        }
        std::vector<std::string> argv;
        if (form == "wnt") {
            text_file = file;
            argv = {std::string(kPdfOpener), file};
        } else if (form == "pdf") {
            std::array<char, 256> reader{};
            if (HELP_ACROBAT_PATH(reader, static_cast<std::int32_t>(reader.size())) != 0) {
                if (!text_file.empty()) continue;
                CMD_SET_ERROR(detail::help_no_pdf_viewer_text(file));
                return -1;
            }
            argv = {std::string(reader.data()), file};
            const StatusCode started = launch(argv);
            if (started == 0) return 0;
            if (!text_file.empty()) continue;
            CMD_SET_ERROR(std::string(kPdfOpener) + " could not open " + file);
            return started;
        } else {
            argv = {"winhlp32", file};
        }
        if (launch(argv) == 0) return 0;
    }

    // The help viewer of the system directory, given the index as written.
    const std::string viewer = existing_file("dravhelp", system_dir);
    if (!viewer.empty() && launch({viewer, system_dir + index_name}) == 0) return 0;

    if (!text_file.empty()) return show_document(text_file, title);
    // No form of the document is there: say so, and where, before the index.
    CMD_SHOW_NOTICE(detail::help_missing_text(title, document, system_dir));
    if (ui_unattended()) ui_note_line(detail::help_missing_text(title, document, system_dir));
    return browse_index(system_dir, index_name);
}

void about_dialog_proc(DialogView& view, const DialogEvent& event) {
    if (event.kind == DialogEvent::Kind::start) {
        const std::array<std::string, 2> user_site = detail::about_user_site();
        view.set_text(401, user_site[0]);
        view.set_text(402, user_site[1]);
        return;
    }
    if (event.kind == DialogEvent::Kind::clicked && (event.id == kDlgIdOk || event.id == kDlgIdCancel))
        view.end(event.id);
}

StatusCode ABOUT_CMD(std::int32_t& /*mode*/) {
    if (ui_unattended()) {
        for (const std::string& line : detail::about_lines()) ui_out_line(line);
        return 0;
    }
    if (dialog_host().template_dialog(detail::about_template(), about_dialog_proc) < 0)
        return kDialogNotShown;
    return 0;
}

}  // namespace drav
