/*
 * Holds the state and behaviour of a fixed-width line editor that a dialog host drives with keys,
 * typed characters, clicks and button presses. The text is kept in two strings with CR LF breaks,
 * one as shown and one raw, and edits change both at the same offsets. The constructor fills them
 * from the caller's array, and the first change to a line saves its former text so that leaving
 * the line can check, reformat or restore it. OK, Write and Print test the changed lines again
 * before the text goes out. Ending the dialog just records the outcome; the array is written
 * afterwards, when the calling layer runs the finishing step. File choice, reading and writing are
 * plain functions beside the class.
 */
#include "ui/editor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "os/file.h"
#include "os/file_replace.h"
#include "support/err.h"
#include "support/str.h"
#include "ui/dialog_host.h"
#include "ui/errtext.h"
#include "ui/msgbox.h"
#include "ui/winprm.h"

namespace drav {

namespace {

// Outlives a single editor: the name chosen for Read or Write is offered by the next file dialog,
// and the name given to an editor request is offered by the next request.
EditorFiles g_files;

// Lets g_print be called without a null test while no printer is set; editor_print_lines turns
// this status into a plain warning.
StatusCode print_placeholder(const std::vector<std::string>&, const std::vector<std::string>&) {
    return kNotAvailableYet;
}
EditorPrint g_print = print_placeholder;

constexpr std::string_view kCrLf = "\r\n";
constexpr std::size_t kCheckText = 256;
constexpr std::size_t kFormatText = 128;

void warn(const std::string& message, const char* caption) {
    dialog_host().message_box(0, MessageBoxType::warning, message, caption);
}

// The lines an insert left out, said with where they came from (the first
// ten of them).
void say_left_out(const std::vector<std::string>& refused, const std::string& source, const char* caption) {
    if (refused.empty()) return;
    constexpr std::size_t kShown = 10;
    // With 12 refused lines the message starts with "12 lines of", lists the first ten, and ends
    // with "(and 2 more)".
    std::string text = std::to_string(refused.size()) + (refused.size() == 1 ? " line" : " lines") +
                       " of " + source + " not taken:";
    for (std::size_t i = 0; i < refused.size() && i < kShown; ++i) text += "\n" + refused[i];
    if (refused.size() > kShown) text += "\n(and " + std::to_string(refused.size() - kShown) + " more)";
    warn(text, caption);
}

// Where the first byte lies that no text holds (a control character other
// than TAB, CR and LF, or DEL): its line, 0 when there is none.
std::size_t binary_line(std::string_view data) {
    for (std::size_t at = 0; at < data.size(); ++at) {
        // Read as unsigned, because a plain char may be signed: bytes from 0x80 up, as in accented
        // letters, would then be negative and be taken for control characters.
        const auto u = static_cast<unsigned char>(data[at]);
        if ((u < 0x20 && u != '\t' && u != '\r' && u != '\n') || u == 0x7F)
            return 1 + static_cast<std::size_t>(std::count(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    }
    return 0;
}

// Split a text into lines at CR LF or LF; a last line without a break counts.
std::vector<std::string> split_lines(std::string_view text) {
    // An empty text gives no lines, and "a\r\n" gives one, because the loop stops once the
    // position reaches the end. "a\r\n\r\nb" gives three, the middle one empty.
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        std::size_t stop = nl == std::string_view::npos ? text.size() : nl;
        std::size_t end = stop;
        // The test against the line's start keeps an empty first line from reading the byte before
        // the text. A CR that does not stand right before the break stays in the line.
        if (end > at && text[end - 1] == '\r') --end;
        out.emplace_back(text.substr(at, end - at));
        if (nl == std::string_view::npos) break;
        at = nl + 1;
    }
    return out;
}

}  // namespace

EditorFiles& editor_files() { return g_files; }
void editor_files_reset() { g_files = EditorFiles{}; }

EditorPrint editor_print() { return g_print; }

void editor_print_lines(const std::vector<std::string>& header,
                        const std::vector<std::string>& lines) {
    const StatusCode status = g_print(header, lines);
    if (status == kNotAvailableYet) {
        warn("Not available yet", "Print");
    } else if (status != 0) {
        // A job the printer did not finish is not passed over in silence.
        FixedText<132> text;
        MSG_ERROR_TEXT(status, text.span());
        warn(text.str(), "Print");
    }
}

EditorPrint editor_set_print(EditorPrint print) {
    // The placeholder is reported as nullptr, and nullptr passed in sets the placeholder again, so
    // a caller can save the returned value and hand it back later to restore the former state.
    EditorPrint before = g_print == print_placeholder ? nullptr : g_print;
    g_print = print != nullptr ? print : print_placeholder;
    return before;
}

// ---- Construction -------------------------------------------------------------------

TextEditor::TextEditor(std::string_view title, std::span<char> lines, std::int32_t max_lines,
                       std::int32_t width, std::int32_t count, std::int32_t rows,
                       std::int32_t header, std::int32_t current, std::int32_t protect,
                       std::int32_t timeout, std::int32_t flags, EditLineCheck check,
                       EditLineFormat format)
    : title_(title.substr(0, std::min<std::size_t>(title.size(), 131))),
      lines_(lines),
      m_(0),
      w_(std::max(width, 1)),
      n_(0),
      rows_(std::max(rows, 1)),
      h_(0),
      current_(0),
      protect_(std::clamp(protect, 0, std::max(width, 0))),
      timeout_(std::max(timeout, 0)),
      flags_(flags),
      check_(check),
      format_(format) {
    // The caller's array bounds everything read from it.
    m_ = std::clamp<std::int64_t>(max_lines, 0, static_cast<std::int64_t>(lines.size() / w_));
    // The number of lines was just cut to what the array can hold, so header and text are cut to
    // it in turn. An array of 800 characters at width 80 holds 10 lines; one header line leaves
    // room for at most 9 text lines.
    h_ = std::clamp(header, 0, m_);
    n_ = std::clamp(count, 0, m_ - h_);
    // Each line takes w_ bytes and a break in both strings, since display_of pads to w_ as well.
    // One offset therefore names the same place in field_ and twin_, and the editing methods
    // depend on that.
    for (std::int32_t i = 0; i < n_; ++i) {
        std::string raw(lines_.data() + static_cast<std::size_t>(h_ + i) * w_, static_cast<std::size_t>(w_));
        twin_ += raw;
        twin_ += kCrLf;
        field_ += (flags_ & kEdTwin) != 0 ? display_of(raw) : raw;
        field_ += kCrLf;
    }
    if ((flags_ & kEdTwin) == 0) twin_ = field_;
    // Noted before any edit, so that emptied_list_kept can tell a list the user has emptied from
    // one that was blank to begin with.
    held_lines_ = field_.find_first_not_of(" \r\n") != std::string::npos;
    // With no lines the upper bound would be -1, below the lower one, which std::clamp does not
    // allow; the inner maximum keeps it at 0.
    current_ = std::clamp(current, 0, std::max(n_ - 1, 0));
    select_current_line();
    const std::int32_t scroll = h_ + current_ - rows_ + 1;
    if (scroll > 0) first_visible_ = scroll;
}

void TextEditor::select_current_line() {
    const std::size_t start = line_start(current_);
    sel_start_ = start;
    // View-only text gets a bare caret at the line's start; otherwise the line is highlighted
    // without its break.
    sel_end_ = (flags_ & kEdViewOnly) != 0 ? start : line_end(current_);
}

// The header lines are read from the caller's array and run together without breaks, w_ characters
// each. They are not part of field_, so editing cannot touch them.
std::string TextEditor::header_text() const {
    return std::string(lines_.data(), static_cast<std::size_t>(h_) * w_);
}

// Numbers the text rows on screen, not the lines present: rows below the last line get a number
// too. With first_visible_ 5, 10 rows and 2 header lines it gives 6 to 13.
std::string TextEditor::number_column() const {
    std::string out;
    for (std::int32_t i = 1; i <= rows_ - h_; ++i) {
        char b[16];
        std::snprintf(b, sizeof b, "%4d", static_cast<int>(first_visible_ + i));
        if (i > 1) out += kCrLf;
        out += b;
    }
    return out;
}

// ---- Line arithmetic -------------------------------------------------------------------

std::int32_t TextEditor::line_count() const {
    // A text that ends with a break has one more, empty line after it, where the caret can stand.
    // "a\r\nb\r\n" counts 3 here and 2 in content_lines; an empty text counts 1 here and 0 there.
    return static_cast<std::int32_t>(std::count(field_.begin(), field_.end(), '\n')) + 1;
}

std::int32_t TextEditor::line_of(std::size_t pos) const {
    pos = std::min(pos, field_.size());
    return static_cast<std::int32_t>(std::count(field_.begin(), field_.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

// Line numbers count from 0. A line past the last gives the end of the text, and a negative one
// gives 0, so callers get a usable offset for either.
std::size_t TextEditor::line_start(std::int32_t line) const {
    std::size_t at = 0;
    for (std::int32_t i = 0; i < line; ++i) {
        std::size_t nl = field_.find('\n', at);
        if (nl == std::string::npos) return field_.size();
        at = nl + 1;
    }
    return at;
}

std::size_t TextEditor::line_end(std::int32_t line) const {
    const std::size_t start = line_start(line);
    std::size_t nl = field_.find('\n', start);
    if (nl == std::string::npos) return field_.size();
    // The end lies before the CR of the break. The comparison with the start keeps an empty line
    // from looking back into the line before it.
    return nl > start && field_[nl - 1] == '\r' ? nl - 1 : nl;
}

std::string TextEditor::line_text(std::int32_t line) const {
    const std::size_t s = line_start(line);
    return field_.substr(s, line_end(line) - s);
}

std::int32_t TextEditor::content_lines() const {
    std::int32_t n = line_count();
    if (n > 0 && line_start(n - 1) == field_.size()) --n;
    return n;
}

// ---- Helpers ---------------------------------------------------------------------------

// The line in w bytes: blank-padded, or cut before the character that does
// not fit whole.
std::string TextEditor::pad(std::string s) const {
    const std::size_t w = static_cast<std::size_t>(w_);
    if (s.size() > w) s.resize(str_char_start(s, w));
    s.resize(w, ' ');
    return s;
}

std::size_t TextEditor::char_start(std::size_t pos) const {
    return str_char_start(field_, std::min(pos, field_.size()));
}

std::size_t TextEditor::next_char(std::size_t pos) const { return str_char_next(field_, pos); }

std::size_t TextEditor::prev_char(std::size_t pos) const {
    // Steps back one byte and then to the start of the character holding that byte, so a character
    // of several bytes is crossed as a whole.
    return pos == 0 ? 0 : str_char_start(field_, std::min(pos, field_.size()) - 1);
}

std::string TextEditor::display_of(const std::string& raw) const {
    // The formatter is used just for an editor with a twin. Without one the shown line is the raw
    // line, padded, even when a formatter was given.
    if ((flags_ & kEdTwin) == 0 || format_ == nullptr) return pad(raw);
    FixedText<kFormatText> in(raw);
    FixedText<kFormatText> out;
    format_(in.view(), out.span());
    return pad(std::string(out.view()));
}

// Replace start..end of both fields (the twin holds the raw text).
void TextEditor::replace(std::size_t start, std::size_t end, const std::string& visible,
                         const std::string& raw) {
    start = std::min(start, field_.size());
    end = std::clamp(end, start, field_.size());
    field_.replace(start, end - start, visible);
    // The twin is cut at the field's offsets, so visible and raw must have the same length; a
    // difference would shift what follows and make later edits hit different places in the two
    // strings.
    if ((flags_ & kEdTwin) != 0) {
        const std::size_t ts = std::min(start, twin_.size());
        const std::size_t te = std::clamp(end, ts, twin_.size());
        twin_.replace(ts, te - ts, raw);
    } else {
        // Without a twin flag the raw argument plays no part, and twin_ is simply a copy of the
        // field.
        twin_ = field_;
    }
}

void TextEditor::widen_selection() {
    if (sel_start_ == sel_end_) return;
    const std::size_t lo = std::min(sel_start_, sel_end_);
    const std::size_t hi = std::max(sel_start_, sel_end_);
    const std::int32_t first = line_of(lo);
    std::int32_t last = line_of(hi);
    // A selection that stops at the very start of a line does not take that line in. In
    // "abc\r\ndef\r\n" a selection from 1 to 5 ends where "def" starts, so it widens to 0 to 3,
    // which is "abc" alone.
    if (last > first && hi == line_start(last)) --last;
    sel_start_ = line_start(first);
    sel_end_ = line_end(last);
}

std::string TextEditor::selected_raw(bool with_line_end) const {
    std::size_t end = sel_end_;
    // A widened selection stops before the last line's break. Adding the break makes the copied
    // text whole lines, so that another paste does not run them together with what follows.
    if (with_line_end && field_.compare(end, 2, kCrLf) == 0) end += 2;
    const std::string& from = (flags_ & kEdTwin) != 0 ? twin_ : field_;
    const std::size_t s = std::min(sel_start_, from.size());
    return from.substr(s, std::min(end, from.size()) - s);
}

void TextEditor::remember_line() {
    // Only the first change since the last check is recorded, so the saved text is the line as it
    // stood before the user touched it. Callers must therefore call this before they change the
    // text. A remembered_line_ of -1 means that no changed line is waiting for its check.
    if (remembered_line_ >= 0) return;
    remembered_line_ = line_of(sel_end_);
    remembered_text_ = line_text(remembered_line_);
    const std::size_t s = line_start(remembered_line_);
    // The raw text is saved beside the shown one, because restoring a refused line must put back
    // both.
    remembered_twin_ = twin_.substr(std::min(s, twin_.size()), line_end(remembered_line_) - s);
}

std::string TextEditor::process_line(std::int32_t number, const std::string& before,
                                     const std::string& edited, bool& rejected,
                                     std::string& message, bool* incomplete) {
    rejected = false;
    if (incomplete != nullptr) *incomplete = false;
    if (check_ == nullptr) return pad(edited);
    // The text to keep starts as the edited line, so a check that accepts without writing anything
    // leaves the line as typed, while one that writes there can normalise it.
    FixedText<kCheckText> b(before), e(edited), keep(edited), msg;
    std::int32_t reject = 0;
    check_(number, b.view(), e.view(), keep.span(), msg.span(), reject);
    if (incomplete != nullptr) *incomplete = reject == kEdLineIncomplete;
    // On refusal the text the check may have written is ignored, and the edited line comes back
    // padded. The callers decide by the rejected flag whether to use it.
    if (reject != 0) {
        rejected = true;
        message = msg.str();
        return pad(edited);
    }
    return pad(std::string(keep.view()));
}

void TextEditor::check_line_count() {
    // This just warns: the surplus lines stay in the editor, and finish later takes back no more
    // than m_ - h_ of them.
    if (content_lines() > m_ - h_)
        warn("Current number of lines exceeds maximum length.", "Warning");
}

// The line check of the remembered line (or, for ENTER, the caret's line).
bool TextEditor::run_line_check(bool enter_line) {
    // With neither a check nor a formatter there is nothing to test or redraw, so dropping the
    // note of the changed line is enough to let the caret go.
    if (check_ == nullptr && format_ == nullptr) {
        remembered_line_ = -1;
        return true;
    }
    std::int32_t line = remembered_line_;
    if (line < 0) {
        // No line has changed, so moving away needs no check. ENTER goes on, because it confirms
        // the text and wants the caret's line tested even when it was not touched.
        if (!enter_line) return true;
        line = line_of(sel_end_);
    }
    const std::size_t start = line_start(line);
    const std::size_t end = line_end(line);
    // The check sees the raw text, not the formatted one, so that a line is not judged by what the
    // formatter added for display.
    const std::string edited = (flags_ & kEdTwin) != 0
                                   ? twin_.substr(std::min(start, twin_.size()), end - start)
                                   : field_.substr(start, end - start);
    // With no changed line, as on ENTER in an untouched one, the line is its own former text.
    const std::string before = remembered_line_ >= 0
                                   ? ((flags_ & kEdTwin) != 0 ? remembered_twin_ : remembered_text_)
                                   : edited;
    bool rejected = false;
    bool incomplete = false;
    std::string message;
    const std::string kept = process_line(line + 1, before, edited, rejected, message, &incomplete);
    // This leniency applies to leaving a row. ENTER refuses an incomplete row, and so does
    // final_lines_pass for a row that differs from the caller's array, so a half-typed row can be
    // left for a while but not confirmed.
    if (rejected && incomplete && !enter_line) {
        // A row still being typed: left as it stands, checked when complete.
        check_failed_ = false;
        remembered_line_ = -1;
        return true;
    }
    if (rejected) {
        check_failed_ = true;
        const int answer =
            dialog_host().message_box(0, MessageBoxType::retry_cancel, message, "Input not valid");
        // Retry leaves the edited text and the saved former text in place, so the next attempt to
        // leave is judged against the same starting point. Any other answer puts the former text
        // back. In both cases the method reports failure, and the move or command that asked for
        // the check does not happen.
        if (answer != kDlgRetry && remembered_line_ >= 0) {
            const std::size_t caret = sel_end_;
            replace(start, end, remembered_text_, remembered_twin_);
            remembered_line_ = -1;
            // The restored line may be shorter than the edited one, so the caret is pulled back to
            // its end and to the start of a character.
            sel_start_ = sel_end_ = char_start(std::min(caret, line_end(line)));
        }
        focus_ = EdFocus::field;
        return false;
    }
    check_failed_ = false;
    // Saved before the line is rewritten in padded and formatted form, then fitted to the new
    // text, so the caret stays at its offset as far as the text allows.
    const std::size_t caret_start = sel_start_, caret_end = sel_end_;
    replace(start, end, display_of(kept), kept);
    sel_start_ = char_start(caret_start);
    sel_end_ = char_start(caret_end);
    remembered_line_ = -1;
    check_line_count();
    return true;
}

bool TextEditor::move_caret_line(std::int32_t to_line) {
    const std::int32_t from = line_of(sel_end_);
    to_line = std::clamp(to_line, 0, line_count() - 1);
    // The check comes before the column and the target offset are worked out, because it may pad
    // or reformat the line being left and so shift the lines below it.
    if (to_line != from && !run_line_check(false)) return false;
    // The caret keeps its column, counted in characters.
    std::size_t column = 0;
    for (std::size_t p = line_start(line_of(sel_end_)); p < sel_end_; p = next_char(p)) ++column;
    const std::size_t end = line_end(to_line);
    std::size_t at = line_start(to_line);
    // On a shorter line the walk stops at its end, so the caret does not run over into the next
    // line.
    for (; column > 0 && at < end; --column) at = next_char(at);
    sel_start_ = sel_end_ = std::min(at, end);
    const std::int32_t visible = std::max(rows_ - h_, 1);
    if (to_line < first_visible_) scroll_to(to_line);
    if (to_line >= first_visible_ + visible) scroll_to(to_line - visible + 1);
    return true;
}

// ---- Keys ---------------------------------------------------------------------------------

void TextEditor::key(EdKey k) {
    if (ended_) return;
    act();
    const std::int32_t page = std::max(rows_ - h_, 1);
    // Lists and view-only texts are handled completely in this branch; the code after it may
    // assume that the text can be changed.
    if (!editable()) {
        const bool list = (flags_ & kEdList) != 0;
        switch (k) {
            case EdKey::enter: end(0, false); return;
            // Leaving a plain view by ESC is no different from ENTER, but in a list it means that
            // nothing was chosen, hence -1.
            case EdKey::escape: end(list ? -1 : 0, false); return;
            case EdKey::right:
            case EdKey::tab: focus_ = EdFocus::ok; return;
            case EdKey::left:
            case EdKey::shift_tab:
                if (list) {
                    focus_ = EdFocus::cancel;
                } else {
                    focus_ = EdFocus::write;
                    write_default_ = true;
                }
                return;
            case EdKey::up:
            case EdKey::down:
            case EdKey::page_up:
            case EdKey::page_down:
            case EdKey::text_start:
            case EdKey::text_end: {
                std::int32_t line = line_of(sel_end_);
                const std::int32_t last = std::max(content_lines() - 1, 0);
                if (k == EdKey::up) line -= 1;
                if (k == EdKey::down) line += 1;
                if (k == EdKey::page_up) line -= page;
                if (k == EdKey::page_down) line += page;
                if (k == EdKey::text_start) line = 0;
                if (k == EdKey::text_end) line = last;
                line = std::clamp(line, 0, last);
                if (list) {
                    current_ = line;
                    select_current_line();
                } else {
                    sel_start_ = sel_end_ = line_start(line);
                }
                return;
            }
            case EdKey::copy:
                if (sel_start_ != sel_end_) dialog_host().set_clipboard_text(selected_raw(true));
                return;
            case EdKey::select_all:
                // In a list the highlight marks the chosen entry, so selecting everything is not
                // taken there.
                if (!list) {
                    sel_start_ = 0;
                    sel_end_ = field_.size();
                }
                return;
            default: return;
        }
    }

    const std::int32_t line = line_of(sel_end_);
    // The column is in bytes, as protect_ is, so the two can be compared directly; move_caret_line
    // counts characters instead.
    const std::size_t column = sel_end_ - line_start(line);
    const bool has_selection = sel_start_ != sel_end_;
    switch (k) {
        case EdKey::up: move_caret_line(line - 1); return;
        case EdKey::down:
            // Down on a last line that holds something opens an empty line
            // below it while the text has room: the way to a new row where
            // Enter confirms the text (a line check is given).
            if ((check_ != nullptr || format_ != nullptr) && line + 1 >= line_count() &&
                !text_trim(line_text(line)).empty() && content_lines() < m_ - h_ &&
                run_line_check(false)) {
                replace(field_.size(), field_.size(), std::string(kCrLf), std::string(kCrLf));
                remembered_line_ = -1;
            }
            move_caret_line(line + 1);
            return;
        case EdKey::page_up: move_caret_line(line - page); return;
        case EdKey::page_down: move_caret_line(line + page); return;
        case EdKey::home: sel_start_ = sel_end_ = line_start(line); return;
        case EdKey::end: sel_start_ = sel_end_ = line_end(line); return;
        case EdKey::text_start:
            // The line left is checked first, as by Up.
            if (move_caret_line(0)) sel_start_ = sel_end_ = line_start(0);
            return;
        case EdKey::text_end: {
            // The last line that holds a row (not the empty one after it).
            const std::int32_t last = std::max(content_lines() - 1, 0);
            if (move_caret_line(last)) sel_start_ = sel_end_ = line_end(last);
            return;
        }
        case EdKey::left:
            if (has_selection) {
                sel_end_ = sel_start_;
            } else if (column == 0) {
                // Going past the start of a line leaves it, so the same check applies as for Up.
                if (line > 0 && run_line_check(false)) sel_start_ = sel_end_ = line_end(line - 1);
            } else {
                sel_start_ = sel_end_ = prev_char(sel_end_);
            }
            return;
        case EdKey::right:
            if (has_selection) {
                sel_start_ = sel_end_;
            } else if (sel_end_ >= line_end(line)) {
                // The next line's start is looked up after the check, which may have changed the
                // length of the line being left.
                if (line + 1 < line_count() && run_line_check(false))
                    sel_start_ = sel_end_ = line_start(line + 1);
            } else {
                sel_start_ = sel_end_ = std::min(next_char(sel_end_), line_end(line));
            }
            return;
        case EdKey::enter:
            // Where lines are checked or formatted, ENTER confirms the whole text instead of
            // breaking the line; a new row is opened with Down.
            if (check_ != nullptr || format_ != nullptr) {
                if (run_line_check(true)) do_ok();
                return;
            }
            remember_line();
            replace(sel_start_, sel_end_, std::string(kCrLf), std::string(kCrLf));
            // The caret goes behind the two bytes of the break, to the start of the line just
            // opened.
            sel_start_ = sel_end_ = std::min(sel_start_, field_.size()) + 2;
            remembered_line_ = -1;
            check_line_count();
            return;
        case EdKey::escape: end(-1, false); return;
        case EdKey::tab: focus_ = EdFocus::ok; return;
        case EdKey::shift_tab: focus_ = EdFocus::cancel; return;
        case EdKey::backspace:
            // Backspace leaves a selection alone; Del removes it. With protect_ at 4 the caret
            // must stand beyond column 4 for anything to be erased, and lines are joined from
            // column 0 only when no columns are protected.
            if (has_selection || column <= static_cast<std::size_t>(protect_)) {
                if (column == 0 && protect_ == 0 && !has_selection && line > 0 &&
                    joinable(line - 1) && run_line_check(false)) {
                    // Join with the line above: the caret leaves its line.
                    sel_start_ = sel_end_ = line_end(line - 1);
                    // remember_line takes its line from the caret, so the caret has to be moved up
                    // first; otherwise the lower line, which is about to vanish, would be saved.
                    remember_line();
                    join_lines(line - 1);
                }
                return;
            }
            {
                // The whole character before the caret, unless it reaches
                // into the protected columns.
                const std::size_t from = prev_char(sel_end_);
                if (from - line_start(line) < static_cast<std::size_t>(protect_)) return;
                remember_line();
                replace(from, sel_end_, "", "");
                sel_start_ = sel_end_ = char_start(from);
            }
            return;
        case EdKey::del:
            if (has_selection) {
                // Nothing is asked here, where the user types on: a list
                // left empty is asked about at OK (emptied_list_kept).
                key(EdKey::cut);
                return;
            }
            if (column < static_cast<std::size_t>(protect_)) return;
            if (sel_end_ >= field_.size()) return;
            if (sel_end_ >= line_end(line)) {
                // At the line end: join the next line.
                if (!joinable(line)) return;
                // Saves the line before the join, so that a refused result can be answered by
                // restoring its former text.
                remember_line();
                join_lines(line);
                return;
            }
            remember_line();
            replace(sel_end_, std::min(next_char(sel_end_), line_end(line)), "", "");
            sel_start_ = sel_end_ = char_start(sel_end_);
            return;
        case EdKey::copy:
            if (has_selection) dialog_host().set_clipboard_text(selected_raw(true));
            return;
        case EdKey::cut: {
            if (!has_selection) return;
            if (column < static_cast<std::size_t>(protect_) && protect_ > 0 &&
                sel_start_ == sel_end_)
                return;
            // A changed line that the cut leaves in place is checked first.
            if (remembered_line_ >= 0 &&
                (remembered_line_ < line_of(sel_start_) || remembered_line_ > line_of(sel_end_)) &&
                !run_line_check(false))
                return;
            dialog_host().set_clipboard_text(selected_raw(true));
            std::size_t end_at = sel_end_;
            // Taking the break along with the selected lines keeps an empty line from staying
            // behind.
            if (field_.compare(end_at, 2, kCrLf) == 0) end_at += 2;
            replace(sel_start_, end_at, "", "");
            sel_end_ = sel_start_;
            // Any changed line was either cut out or has just been checked. Keeping its number
            // would point at a different line now that the lines below have moved up.
            remembered_line_ = -1;
            return;
        }
        case EdKey::select_all:
            sel_start_ = 0;
            sel_end_ = field_.size();
            return;
        case EdKey::paste: {
            // The changed line is checked before anything is pasted (a
            // selection is always whole lines and holds it, or has been
            // checked when it was made).
            if (!has_selection && !run_line_check(false)) return;
            std::string clip;
            if (!dialog_host().clipboard_text(clip)) clip.clear();
            std::vector<std::string> pasted = split_lines(clip);
            std::size_t at = 0;
            if (has_selection) {
                at = sel_start_;
                std::size_t end_at = sel_end_;
                if (field_.compare(end_at, 2, kCrLf) == 0) end_at += 2;
                replace(at, end_at, "", "");
            } else {
                // Without a selection the lines go in above the caret's line, whatever the column,
                // because insert_lines works with whole lines and needs a line start.
                at = line_start(line);
            }
            sel_start_ = sel_end_ = at;
            // The selected lines are gone or the caret's line has passed its check, so no saved
            // text may remain that could be restored over a pasted line.
            remembered_line_ = -1;
            say_left_out(insert_lines(pasted), "the clipboard", "Paste");
            return;
        }
    }
}

// Insert raw lines at the caret (a line start): each padded to w and
// checked (rejected lines left out), shown in display form; the block is
// selected afterwards and the line count checked.  In a list a line longer
// than w is left out as well, never cut.  Returns, for every line left out,
// "line N: why" (N counted in raw_lines).
std::vector<std::string> TextEditor::insert_lines(const std::vector<std::string>& raw_lines) {
    const std::size_t at = sel_end_;
    const std::int32_t first = line_of(at);
    std::vector<std::string> kept(raw_lines.size());
    std::vector<std::string> why(raw_lines.size());
    // The check runs from the last line to the first, but the results are stored under each line's
    // place in the source, so the second loop still builds the block in the original order.
    for (std::size_t i = raw_lines.size(); i-- > 0;) {
        // Blanks around the text do not count towards the width. This test must come before the
        // padding below, which would cut the line and hide that it was too long.
        if (check_ != nullptr && text_trim(raw_lines[i]).size() > static_cast<std::size_t>(w_)) {
            why[i] = "longer than " + std::to_string(w_) + " characters";
            continue;
        }
        bool rejected = false;
        std::string message;
        // There is no former text for an inserted line, so an empty one is passed. The number
        // assumes that the lines before it are all taken: inserted at line index 4, the third line
        // is checked as 4 + 2 + 1 = 7 even when the first was refused.
        kept[i] = process_line(first + static_cast<std::int32_t>(i) + 1, std::string(),
                               pad(raw_lines[i]), rejected, message);
        // A refusal without a message gets a word of its own, because an empty reason is what
        // marks a line as taken in the loop below.
        if (rejected) why[i] = message.empty() ? std::string("refused") : std::string(text_trim(message));
    }
    std::string visible, raw;
    std::vector<std::string> refused;
    for (std::size_t i = 0; i < raw_lines.size(); ++i) {
        if (!why[i].empty()) {
            refused.push_back("line " + std::to_string(i + 1) + ": " + why[i]);
            continue;
        }
        visible += display_of(kept[i]);
        visible += kCrLf;
        raw += kept[i];
        raw += kCrLf;
    }
    replace(at, at, visible, raw);
    sel_start_ = at;
    sel_end_ = at + visible.size();
    check_line_count();
    return refused;
}

void TextEditor::type(std::string_view character) {
    if (ended_) return;
    act();
    if (!editable() || character.empty()) return;
    const std::size_t n = character.size();
    const std::size_t w = static_cast<std::size_t>(w_);
    const std::int32_t line = line_of(sel_end_);
    // Measured from the start of the selection, since that is where the character goes and what
    // must lie beyond the protected columns.
    const std::size_t column = std::min(sel_start_, sel_end_) - line_start(line);
    if (column < static_cast<std::size_t>(protect_) || n > w) return;
    const std::size_t at = std::min(sel_start_, sel_end_);
    if (sel_start_ == sel_end_) {
        // A line never grows past its width in bytes: a character typed
        // into a full line takes the place of blanks at its end; one that
        // would end past the width, or push a non-blank past it, is not
        // taken.
        if (column + n > w || !line_has_room(line, n)) return;
        remember_line();
        const std::size_t end = line_end(line);
        const std::size_t length = end - line_start(line);
        // Removes as many blanks at the end as the character needs. At width 10, a line of "abc"
        // and 7 blanks loses one blank and is 10 bytes long again after the insertion. The earlier
        // test of column + n against w ensures that the shortened line still reaches the caret.
        if (length + n > w) replace(end - (length + n - w), end, "", "");
    } else {
        remember_line();
    }
    const std::string bytes(character);
    // The typed bytes go into both strings unformatted; the shown line takes its formatted form
    // when the line is next checked.
    replace(at, std::max(sel_start_, sel_end_), bytes, bytes);
    sel_start_ = sel_end_ = at + n;
}

// A character of `bytes` can go into the line: the line stays within the
// width, or as many bytes at its end are blanks (in the twin too).
bool TextEditor::line_has_room(std::int32_t line, std::size_t bytes) const {
    const std::size_t start = line_start(line);
    const std::size_t end = line_end(line);
    const std::size_t w = static_cast<std::size_t>(w_);
    auto room = [&](const std::string& text) {
        if (start > text.size()) return false;
        const std::size_t stop = std::min(end, text.size());
        const std::size_t length = stop - start;
        if (length + bytes <= w) return true;
        const std::size_t over = length + bytes - w;
        // Comparing over with the length first keeps the range from starting before the line. At
        // width 10 a full line and a character of 2 bytes give over = 2, so the last two bytes
        // must be blanks.
        return over <= length && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(stop - over),
                                             text.begin() + static_cast<std::ptrdiff_t>(stop),
                                             [](char c) { return c == ' '; });
    };
    return room(field_) && ((flags_ & kEdTwin) == 0 || room(twin_));
}

// Lines upper and upper + 1 can become one line: nothing but blanks would
// pass the line width (in the twin too), so the join loses no text.
bool TextEditor::joinable(std::int32_t upper) const {
    if (upper < 0 || upper + 1 >= line_count()) return false;
    auto fits = [&](const std::string& text) {
        // Looks for a non-blank from byte w_ on; a joined text shorter than that has none and
        // fits. At width 10, "abc" and "def" without padding join to "abcdef". If the upper line
        // is padded to 10, the lower one starts at byte 10 and must be blank.
        return joined_line(text, upper).find_first_not_of(' ', static_cast<std::size_t>(w_)) ==
               std::string::npos;
    };
    return fits(field_) && ((flags_ & kEdTwin) == 0 || fits(twin_));
}

std::string TextEditor::joined_line(const std::string& text, std::int32_t upper) const {
    // The line limits come from the field even when text is the twin, and are held within its size
    // so that the substrings stay in range.
    const std::size_t s = std::min(line_start(upper), text.size());
    const std::size_t e = std::clamp(line_end(upper), s, text.size());
    const std::size_t ns = std::min(line_start(upper + 1), text.size());
    const std::size_t ne = std::clamp(line_end(upper + 1), ns, text.size());
    std::string joined = text.substr(s, e - s) + text.substr(ns, ne - ns);
    return joined;
}

// Join lines upper and upper + 1 when that loses no text; the joined line
// keeps the line width (the blanks past it are dropped).
void TextEditor::join_lines(std::int32_t upper) {
    if (!joinable(upper)) return;
    const std::size_t caret = sel_end_;
    auto cut = [&](std::string line) {
        // Drops nothing but blanks, since joinable has already looked at the bytes past the width
        // in the field and, where there is one, the twin.
        if (line.size() > static_cast<std::size_t>(w_)) line.resize(static_cast<std::size_t>(w_));
        return line;
    };
    const std::string visible = cut(joined_line(field_, upper));
    const std::string raw = cut(joined_line((flags_ & kEdTwin) != 0 ? twin_ : field_, upper));
    // Replaces both lines and the break between them, but not the break after the lower one, so
    // the lines below stay separate.
    replace(line_start(upper), line_end(upper + 1), visible, raw);
    sel_start_ = sel_end_ = char_start(std::min(caret, line_end(upper)));
}

// ---- Mouse, buttons, timer -------------------------------------------------------------

void TextEditor::click(std::size_t pos) {
    if (ended_) return;
    act();
    focus_ = EdFocus::field;
    pos = std::min(pos, field_.size());
    if ((flags_ & kEdList) != 0) {
        // A click below the entries picks the last one instead of the empty line after the final
        // break.
        current_ = std::min(line_of(pos), std::max(content_lines() - 1, 0));
        select_current_line();
        return;
    }
    const std::int32_t to = line_of(pos);
    // A refused line keeps the caret, and the click has no further effect than giving the field
    // the focus.
    if (editable() && to != line_of(sel_end_) && !run_line_check(false)) return;
    sel_start_ = sel_end_ = char_start(pos);
}

void TextEditor::double_click(std::size_t pos) {
    click(pos);
    // In a list a double click chooses the entry, with the same result as ENTER; elsewhere it is
    // just a click.
    if (!ended_ && (flags_ & kEdList) != 0) end(0, false);
}

void TextEditor::select(std::size_t anchor, std::size_t caret) {
    if (ended_) return;
    act();
    if ((flags_ & kEdList) != 0) return;  // the current line stays selected
    anchor = std::min(anchor, field_.size());
    caret = std::min(caret, field_.size());
    // A selection that reaches past the changed line checks it first, as a
    // click on another line does: a later cut or paste must not pass it by.
    if (editable() && remembered_line_ >= 0 &&
        (line_of(anchor) != remembered_line_ || line_of(caret) != remembered_line_) &&
        !run_line_check(false))
        return;
    sel_start_ = char_start(anchor);
    sel_end_ = char_start(caret);
    // Dragging upwards gives the two ends in reverse order. They are put in order and widened to
    // whole lines, and cut, paste and copy build on that.
    if (sel_start_ > sel_end_) std::swap(sel_start_, sel_end_);
    widen_selection();
}

void TextEditor::right_click() {
    if (ended_) return;
    act();
    if ((flags_ & kEdTwin) == 0 || !editable()) return;
    dialog_host().message_box(0, MessageBoxType::information,
                              "Function\tKey\tKey\n--------------\t------\t------\n"
                              "Cut   \tCtrl-X\tDel\nCopy  \tCtrl-C\tCtrl-Ins\n"
                              "Paste \tCtrl-V\tShift-Ins\nSelect All\tCtrl-A",
                              "Editing Keys");
}

void TextEditor::scroll_to(std::int32_t first_visible) {
    first_visible_ = std::clamp(first_visible, 0, std::max(line_count() - 1, 0));
}

void TextEditor::focus_moved(EdFocus focus) {
    act();
    focus_ = focus;
}

void TextEditor::time_out() {
    // Once the user has done something the timer no longer closes the dialog. Closing this way
    // gives result 0 but takes no text back.
    if (ended_ || user_acted_) return;
    end(0, false);
}

void TextEditor::press(int button) {
    if (ended_) return;
    act();
    switch (button) {
        case kEdButtonOk: do_ok(); break;
        case kEdButtonCancel: end(-1, false); break;
        case kEdButtonPrint:
            if (has_print_write()) do_print();
            break;
        case kEdButtonWrite:
            if (has_print_write()) do_write();
            break;
        case kEdButtonRead:
            if (has_read()) do_read();
            break;
        default: break;
    }
}

void TextEditor::do_ok() {
    // The lines are tested before the question about an empty list, so the user is not asked to
    // confirm a text that is then refused. For text that cannot be edited both steps are passed
    // over, and the dialog ends with 0 and without taking text.
    if (!lines_pass()) return;
    if (editable() && !emptied_list_kept()) return;
    end(0, editable());
}

// Every road that takes the lines (OK, Write, Print) first checks the line
// under the caret as leaving it does, then every changed line as OK takes
// it: a line goes out formatted, or not at all.
bool TextEditor::lines_pass() {
    if (!editable()) return true;
    return run_line_check(false) && final_lines_pass();
}

// A list (an editor with a line check) that held lines and is left with
// none goes back only when the user says so; otherwise the dialog stays
// open (the lines deleted are on the clipboard, Cancel keeps the list).
bool TextEditor::emptied_list_kept() {
    // Lines holding nothing but blanks count as deleted, as they did when held_lines_ was set.
    if (check_ == nullptr || !held_lines_ || field_.find_first_not_of(" \r\n") != std::string::npos)
        return true;
    if (dialog_host().message_box(0, MessageBoxType::yes_no,
                                  "Every line of the list is deleted: keep the list empty?",
                                  "Delete") == kDlgYes)
        return true;
    focus_ = EdFocus::field;
    return false;
}

// The lines as they go back to the caller, each checked against the line the
// caller's array holds in its place.  A line the check refuses (one that
// moved to where the check judges it otherwise) keeps the dialog open: it is
// named and selected, and never goes back as edited.
bool TextEditor::final_lines_pass() {
    if (check_ == nullptr) return true;
    const std::string& from = (flags_ & kEdTwin) != 0 ? twin_ : field_;
    const std::vector<std::string> all = split_lines(from);
    // Lines beyond the room in the caller's array are not tested, since finish does not take them
    // back.
    const std::int32_t n = std::min(content_lines(), m_ - h_);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::span<char> dest = lines_.subspan(static_cast<std::size_t>(h_ + i) * w_, static_cast<std::size_t>(w_));
        const std::string before(dest.data(), dest.size());
        const std::string edited = static_cast<std::size_t>(i) < all.size() ? all[static_cast<std::size_t>(i)] : std::string();
        // Both sides are padded, so missing blanks at the end do not make a line count as changed.
        // The comparison goes by position: one line inserted at the top shifts the rest, and each
        // line that now differs from its place in the array is checked under its new number.
        if (pad(edited) == pad(before)) continue;  // unchanged: goes back as it was
        bool rejected = false;
        std::string message;
        // The text returned by the check is not used here: this pass decides whether the dialog
        // may close, and finish runs the check again to get the text it stores. Without the last
        // argument an incomplete line counts as refused like any other.
        process_line(i + 1, before, edited, rejected, message);
        if (!rejected) continue;
        check_failed_ = true;
        // The answer does not matter here; the dialog stays open with the refused line selected
        // either way.
        dialog_host().message_box(0, MessageBoxType::retry_cancel, message, "Input not valid");
        sel_start_ = line_start(i);
        sel_end_ = line_end(i);
        focus_ = EdFocus::field;
        return false;
    }
    return true;
}

// Records the outcome and nothing else. The caller's lines are written later by finish, and just
// when take_text is set.
void TextEditor::end(std::int32_t result, bool take_text) {
    ended_ = true;
    result_ = result;
    take_text_ = take_text;
}

// The lines to print or write: the selection's lines unless it is empty or
// covers everything or the user switches to all text (list mode: all).
std::vector<std::string> TextEditor::lines_for_output(bool raw) {
    // Write asks for the raw text and Print for the text as shown; without a twin they are the
    // same.
    const std::string& from = raw && (flags_ & kEdTwin) != 0 ? twin_ : field_;
    std::string text = from;
    const bool partial = sel_start_ != sel_end_ && !(sel_start_ == 0 && sel_end_ >= field_.size());
    // The confirmation returns true when all text is wanted, so the cut to the selection happens
    // on false. The question is not put when the selection already covers everything.
    if ((flags_ & kEdList) == 0 && partial && !dlg_confirm_selection()) {
        std::size_t end = sel_end_;
        if (field_.compare(end, 2, kCrLf) == 0) end += 2;
        // The selection is measured in the field but may be applied to the twin, so both ends are
        // held within the string actually used.
        const std::size_t s = std::min(sel_start_, from.size());
        text = from.substr(s, std::min(end, from.size()) - s);
    }
    return split_lines(text);
}

void TextEditor::do_print() {
    // Must come before the lines are collected, because the check may still reformat the caret's
    // line.
    if (!lines_pass()) return;
    std::vector<std::string> header;
    for (std::int32_t i = 0; i < h_; ++i)
        header.emplace_back(lines_.data() + static_cast<std::size_t>(i) * w_, static_cast<std::size_t>(w_));
    const std::vector<std::string> lines = lines_for_output(false);
    editor_print_lines(header, lines);
    focus_ = EdFocus::field;
}

namespace {

FileDialogRequest text_file_request(bool save) {
    FileDialogRequest r;
    r.title = save ? "Write" : "Read";
    // Read and Write share one remembered name, so a file just read is offered when writing, and
    // the other way round.
    r.offered_name = g_files.write_read;
    r.filters = {{"Text Files (*.txt)", "*.TXT"}, {"All Files (*.*)", "*.*"}};
    r.save = save;
    return r;
}

}  // namespace

bool editor_choose_file(bool save, std::string& path) {
    if (dialog_host().file_dialog(text_file_request(save), path) != 0) return false;
    // Saving as "notes" gives "notes.txt", while "notes.log" keeps its name. When reading, the
    // name is used as chosen.
    if (save && std::filesystem::path(path).extension().empty()) path += ".txt";
    // Stored after the extension was added, so the next dialog offers the real file name. A
    // cancelled dialog leaves the former name in place.
    g_files.write_read = path;
    return true;
}

bool editor_write_file(const std::string& path, std::string_view text) {
    // Written beside the file (behind a link, the file it leads to) and
    // renamed over it.
    if (os_write_file_whole(path, text) != 0) {
        warn("The file could not be written:\n" + path, "Write");
        return false;
    }
    return true;
}

bool editor_read_file(const std::string& path, std::size_t limit, std::string& data,
                      bool& longer) {
    data.clear();
    longer = false;
    // A pipe or a device would hold the read (or never end it): refused.
    bool refused = false;
    std::FILE* f = os_open_read_text_stream(path, refused);
    if (f == nullptr) {
        warn("The file could not be opened:\n" + err_open_failure_said(path, refused, errno), "Read");
        return false;
    }
    data.assign(limit, '\0');
    data.resize(std::fread(data.data(), 1, limit, f));
    // One more byte is tried only when the buffer is full, so a file of exactly limit bytes is not
    // reported as longer.
    longer = data.size() == limit && std::fgetc(f) != EOF;
    std::fclose(f);
    if (longer) {
        // A partial last line is not taken.
        const std::size_t nl = data.rfind('\n');
        // Cuts back to the last complete line. If the part read holds no break at all, nothing of
        // it is kept.
        data.resize(nl == std::string::npos ? 0 : nl + 1);
    }
    return true;
}

std::vector<std::string> editor_split_lines(std::string_view text) { return split_lines(text); }

void TextEditor::do_write() {
    if (!lines_pass()) return;
    std::string path;
    // The file is chosen before lines_for_output may ask about the selection, so cancelling here
    // spares the user that second question.
    if (!editor_choose_file(true, path)) return;
    std::string out;
    for (const std::string& l : lines_for_output(true)) {
        out += l;
        // Each line gets a break, the last one included, so reading the file back gives the same
        // number of lines.
        out += kCrLf;
    }
    editor_write_file(path, out);
    focus_ = EdFocus::field;
}

void TextEditor::do_read() {
    // The changed line is settled first, as its saved text is dropped further down and could not
    // be restored after the lines have moved.
    if (!run_line_check(false)) return;
    std::string path;
    if (!editor_choose_file(false, path)) return;
    // Room for m_ full lines with their breaks and one byte more. At width 80 and 100 lines that
    // is 82 * 100 + 1 = 8201 bytes.
    const std::size_t limit = static_cast<std::size_t>(w_ + 2) * static_cast<std::size_t>(m_) + 1;
    std::string data;
    bool longer = false;
    if (!editor_read_file(path, limit, data, longer)) return;
    // Tested before the text is touched, so a refused file leaves the editor as it was.
    if (const std::size_t line = binary_line(data); line != 0) {
        warn("The file is not a text file (line " + std::to_string(line) + " holds binary bytes); nothing was read:\n" +
                 path,
             "Read");
        return;
    }
    if (longer) {
        warn("The file is longer than the editor holds; only its first lines were read:\n" + path,
             "Read");
    }
    std::vector<std::string> lines = split_lines(data);
    // A list says a line too long (insert_lines); other text is cut to the width.
    if (check_ == nullptr)
        for (std::string& l : lines) l.resize(str_char_start(l, std::min(l.size(), static_cast<std::size_t>(w_))));
    // A list that holds lines: the file's lines replace them, unless the
    // user asks to insert them at the caret.
    if (check_ != nullptr && sel_start_ == sel_end_ &&
        field_.find_first_not_of(" \r\n") != std::string::npos &&
        dialog_host().message_box(0, MessageBoxType::yes_no,
                                  "Replace the lines of the list with the lines of the file?\n"
                                  "No inserts them at the caret.",
                                  "Read") == kDlgYes) {
        // Selecting the whole text lets the step below remove it just as it removes a selection
        // the user made. The question is skipped when there already is a selection: the file's
        // lines then replace that.
        sel_start_ = 0;
        sel_end_ = field_.size();
    }
    if (sel_start_ != sel_end_) {
        std::size_t end_at = sel_end_;
        if (field_.compare(end_at, 2, kCrLf) == 0) end_at += 2;
        replace(sel_start_, end_at, "", "");
        sel_end_ = sel_start_;
    } else {
        // insert_lines needs a line start, so the file's lines go in above the line the caret
        // stands in.
        sel_start_ = sel_end_ = line_start(line_of(sel_end_));
    }
    remembered_line_ = -1;
    say_left_out(insert_lines(lines), path, "Read");
}

// ---- End ---------------------------------------------------------------------------------

void TextEditor::finish(std::int32_t& count, std::int32_t& current) {
    // Set for a cancelled dialog too. The line counts from 0 and leaves out the header lines.
    current = std::max(line_of(sel_end_), 0);
    // After Cancel, a time-out or a choice from a list the caller's lines and count stay as they
    // were.
    if (!take_text_) return;
    const std::string& from = (flags_ & kEdTwin) != 0 ? twin_ : field_;
    const std::vector<std::string> all = split_lines(from);
    // Surplus lines are dropped here. With room for 10 lines, 1 of them header, a text of 12 lines
    // gives back 9.
    const std::int32_t n = std::min(content_lines(), m_ - h_);
    for (std::int32_t i = 0; i < n; ++i) {
        std::span<char> dest = lines_.subspan(static_cast<std::size_t>(h_ + i) * w_, static_cast<std::size_t>(w_));
        const std::string edited = static_cast<std::size_t>(i) < all.size() ? all[static_cast<std::size_t>(i)] : std::string();
        bool rejected = false;
        std::string message;
        // The array still holds the former line at this point and serves as the text before the
        // edit, so each line must be checked before it is overwritten.
        const std::string kept =
            process_line(i + 1, std::string(dest.data(), dest.size()), edited, rejected, message);
        // A refused line never goes back as edited: the caller's line stays.
        if (!rejected) text_set(dest, kept);
    }
    // Blanks the rest of the array, so that lines the user deleted do not linger behind the new
    // count. The header in front is not touched.
    for (std::int32_t i = h_ + n; i < m_; ++i)
        text_blank(lines_.subspan(static_cast<std::size_t>(i) * w_, static_cast<std::size_t>(w_)));
    count = n;
}

// ---- Dialog and calling layers --------------------------------------------------------------

bool dlg_confirm_selection() {
    // A result of 0 stands for switching to all text, so true tells lines_for_output to disregard
    // the selection.
    return DLG_YES_NO("Default is to use only the highlighted text.\nSwitch to use all text?",
                      "Confirm Text Selection") == 0;
}

std::int32_t DLG_EDIT_TEXT(const char* title, std::span<char> lines, std::int32_t max_lines,
                           std::int32_t width, std::int32_t& count, std::int32_t rows,
                           std::int32_t header1, std::int32_t& current, std::int32_t protect,
                           std::int32_t timeout, std::int32_t flags, EditLineCheck check,
                           EditLineFormat format) {
    // header1 is one more than the number of header lines: 1 means none, 3 means two.
    TextEditor editor(title != nullptr ? title : "", lines, max_lines, width, count, rows,
                      header1 - 1, current, protect, timeout, flags, check, format);
    // A dialog that could not be shown, or came back without having ended, gives the same -1 as
    // Cancel; count and current are then left alone, because finish does not run.
    if (dialog_host().edit_text(editor) != 0 || !editor.ended()) return -1;
    editor.finish(count, current);
    return editor.result();
}

std::int32_t WINPRM_EDIT_TEXT(std::int32_t, TextIn title, std::span<char> lines,
                              std::int32_t max_lines, std::int32_t width, std::int32_t& count,
                              std::int32_t rows, std::int32_t header1, std::int32_t& current,
                              std::int32_t protect, std::int32_t timeout, std::span<std::uint8_t>,
                              std::int32_t flags, EditLineCheck check, EditLineFormat format) {
    std::string t(text_trim(title.substr(0, std::min<std::size_t>(title.size(), 131))));
    return DLG_EDIT_TEXT(t.c_str(), lines, max_lines, width, count, rows, header1, current,
                         protect, timeout, flags, check, format);
}

std::int32_t UI_EDIT_TEXT(std::int32_t viewport, TextIn title, std::span<char> lines,
                          std::int32_t max_lines, std::int32_t width, std::int32_t& count,
                          std::int32_t rows, std::int32_t header1, std::int32_t& current,
                          std::int32_t protect, std::int32_t timeout,
                          std::span<std::uint8_t> template_buffer, std::int32_t flags,
                          EditLineCheck check, EditLineFormat format) {
    return WINPRM_EDIT_TEXT(viewport, title, lines, max_lines, width, count, rows, header1,
                            current, protect, timeout, template_buffer, flags, check, format);
}

void UI_EDITOR_REQUEST(TextIn label, TextOut file_name, StatusCode& status) {
    constexpr std::int32_t kFieldWidth = 40;  // 160 dialog units
    const std::array<FixedText<32>, 1> labels{FixedText<32>(label.substr(0, std::min<std::size_t>(label.size(), 32)))};
    const std::array<FixedText<80>, 1> helps{
        FixedText<80>("Enter filename (WRITE appends to files w/ .LOG extension)")};
    // Starts with the answer to the previous request, so the user can confirm it again unchanged.
    std::array<FixedText<80>, 1> value{g_files.request};
    std::array<float, 1> number{0.0F};
    const std::array<std::int32_t, 1> kinds{kDlgText};
    const std::array<std::int32_t, 1> flags{0};
    const std::array<float, 1> minima{0.0F}, maxima{0.0F};
    std::array<char, 1024> scratch{};
    const std::int32_t result =
        UI_PROMPT_LIST(0, "Editor request", labels, helps, 1, scratch,
                       static_cast<std::int32_t>(scratch.size()), kFieldWidth, kinds, flags,
                       minima, maxima, value, number);
    // Here -2 from the prompt list is the answer that counts as confirmed, while a status of -2
    // tells the caller that there is none. The two must not be mixed up.
    if (result != -2) {
        text_blank(file_name);
        status = -2;
        return;
    }
    // Left-justified, and offered again next time.
    const std::string_view answer = value[0].view();
    const std::size_t first = answer.find_first_not_of(" \t");
    // Blanks and tabs in front are dropped. An answer of nothing else gives an empty name, still
    // with status 0, so a caller has to test the name as well.
    g_files.request.set(first == std::string_view::npos ? std::string_view() : answer.substr(first));
    text_set(file_name, g_files.request.view());
    status = 0;
}

}  // namespace drav
