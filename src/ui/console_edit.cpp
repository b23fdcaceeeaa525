// The command-line editor of the main window.
#include <algorithm>
#include <cstdint>
#include <string>

#include "support/str.h"
#include "ui/console.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/glyphs.h"
#include "ui/keys.h"
#include "ui/screen_areas.h"
#include "ui/vlib.h"

namespace drav {

namespace {

LineEditorState g_editor;

constexpr std::int32_t kUp = kRawUp;
constexpr std::int32_t kDown = kRawDown;

std::size_t uz(std::int32_t v) { return static_cast<std::size_t>(std::max(v, 0)); }

// The field being edited: positions 1..m of text, position m + 1 holding a
// NUL for the time of the edit.  The text is UTF-8: a character typed
// beyond ASCII takes its bytes, and the cursor, the moves and the deletes
// go by whole characters (a byte that is no part of one counts alone).
// Each character takes the cells the text routines show it in (one for a
// character with a glyph).  A field longer than the room right of x in the
// clip region is shown through a window of the cells that fit, which
// scrolls to keep the cursor in view.
class EditField {
public:
    EditField(std::int32_t x, std::int32_t y, std::int32_t vjust, TextOut text, std::int32_t m)
        : x_(x), y_(y), vjust_(vjust), text_(text), m_(m) {
        std::int32_t h = 0;
        std::int32_t d = 0;
        V_TEXT_EXTENT("M", w_, h, d);
        colour_ = V_GET_COLOR();
        background_ = V_GET_BACKGROUND();
        std::int32_t cx = 0;
        std::int32_t cy = 0;
        std::int32_t cw = 0;
        std::int32_t ch = 0;
        V_GET_CLIP(cx, cy, cw, ch);
        // The cursor cell after the text counts: m + 1 cells in all.
        cells_ = m_ + 1;
        if (w_ > 0 && cw > x_) cells_ = std::clamp((cw - x_) / w_, 1, m_ + 1);
    }

    std::int32_t m() const { return m_; }
    char& at(std::int32_t pos) { return text_[uz(pos - 1)]; }
    unsigned char byte(std::int32_t pos) const { return static_cast<unsigned char>(text_[uz(pos - 1)]); }

    // Length in bytes of the text within positions 1..m.
    std::int32_t length() const {
        return STR_LEN_NONBLANK(TextIn(text_.data(), uz(m_)));
    }
    bool blank() const { return length() == 0; }

    // The bytes of the character at pos (a byte that is no part of a UTF-8
    // character counts alone).
    std::int32_t char_bytes(std::int32_t pos) const {
        if (pos < 1 || pos > m_) return 1;
        const TextIn field(text_.data(), uz(m_));
        return static_cast<std::int32_t>(str_char_next(field, uz(pos - 1)) - uz(pos - 1));
    }
    std::int32_t next(std::int32_t pos) const { return pos + char_bytes(pos); }
    // The start of the character that holds pos (positions past m stay).
    std::int32_t start_of(std::int32_t pos) const {
        if (pos > m_) return pos;
        std::int32_t p = 1;
        while (next(p) <= pos) p = next(p);
        return p;
    }
    std::int32_t prev(std::int32_t pos) const { return start_of(std::max(pos - 1, 1)); }

    // Blank positions from..m.
    void blank_from(std::int32_t from) {
        for (std::int32_t k = std::max(from, 1); k <= m_; ++k) at(k) = ' ';
    }
    // Positions 1..m become value, blank-padded, cut at the last whole
    // character that fits.
    void assign(TextIn value) {
        text_set(text_.first(uz(m_)), value.substr(0, str_char_start(value, std::min(value.size(), uz(m_)))));
    }
    // Positions 1..m become the bytes of `bytes`, blank-padded; false (and
    // nothing changed) when its text does not fit.
    bool replace(const std::string& bytes) {
        const std::size_t n = uz(STR_LEN_NONBLANK(bytes));
        if (n > uz(m_)) return false;
        assign(TextIn(bytes).substr(0, n));
        return true;
    }
    std::string bytes() const { return std::string(text_.data(), uz(m_)); }

    // Draw the shown positions from `from` on (blanks included) in the
    // current colours.
    void draw_from(std::int32_t from) {
        first_ = start_of(first_);
        from = std::max(from, first_);
        // The cells of the window, blanks to the field's end included; the
        // text routines take the characters' bytes.
        const std::int32_t room = std::min(cells_, m_ - first_ + 1);
        std::int32_t used = cells(first_, from);
        std::string shown;
        for (std::int32_t p = from; p <= m_; p = next(p)) {
            const auto n = static_cast<std::int32_t>(cells_at(p).size());
            if (used + n > room) break;
            shown.append(text_.data() + (p - 1), uz(char_bytes(p)));
            used += n;
        }
        if (used < room) shown.append(uz(room - used), ' ');
        if (shown.empty()) return;
        v_text(cell_x(from), y_, shown.c_str(), -1, vjust_);
    }
    void draw_all() { draw_from(1); }

    // Scroll so that the cell at pos is shown; true when the window moved
    // (everything shown has then been drawn again).
    bool show(std::int32_t pos) {
        std::int32_t first = start_of(first_);
        if (pos < first) first = pos;
        while (first < pos && cells(first, pos) > cells_ - 1) first = next(first);
        first = std::max(first, 1);
        if (first == first_) return false;
        first_ = first;
        draw_all();
        return true;
    }

    // The cell (or cells) of the character at pos, inverted or plain; at
    // m + 1 the NUL draws nothing.
    void draw_cell(std::int32_t pos, bool inverted) {
        if (pos < first_ || cells(first_, pos) > cells_ - 1) return;
        if (inverted) {
            V_SET_COLOR(background_);
            V_SET_BACKGROUND(colour_);
        } else {
            V_SET_COLOR(colour_);
            V_SET_BACKGROUND(background_);
        }
        const std::string cell = pos <= m_ ? std::string(text_.data() + (pos - 1), uz(char_bytes(pos))) : std::string();
        v_text(cell_x(pos), y_, cell.c_str(), -1, vjust_);
    }

private:
    // The cells the character at pos is shown in.
    std::string cells_at(std::int32_t pos) const {
        const unsigned char b = byte(pos);
        if (b >= 0x20 && b < 0x7F) return std::string(1, static_cast<char>(b));
        return v_text_cells(TextIn(text_.data() + (pos - 1), uz(char_bytes(pos))));
    }
    // The cells of the characters from `from` up to (not with) `to`; each
    // position past m counts one.
    std::int32_t cells(std::int32_t from, std::int32_t to) const {
        std::int32_t n = 0;
        for (std::int32_t p = from; p < to; p = next(p))
            n += p <= m_ ? static_cast<std::int32_t>(cells_at(p).size()) : 1;
        return n;
    }
    std::int32_t cell_x(std::int32_t pos) const { return x_ + w_ * cells(first_, pos); }

    std::int32_t x_;
    std::int32_t y_;
    std::int32_t vjust_;
    TextOut text_;
    std::int32_t m_;
    std::int32_t w_ = 0;
    std::int32_t colour_ = 0;
    std::int32_t background_ = 0;
    std::int32_t cells_ = 1;  // the cells shown
    std::int32_t first_ = 1;  // the position shown in the first cell
};

// Wait for a key event and return its logical code.
std::int32_t next_key() {
    for (;;) {
        std::int32_t type = 0;
        std::int32_t code = 0;
        std::int32_t ex = 0;
        std::int32_t ey = 0;
        std::int32_t ignored = 0;
        const float timeout = g_editor.next_timeout;
        g_editor.next_timeout = 0.0F;
        if (g_editor.plain_keys != 0) {
            EV_WAIT_EVENT(timeout, type, code, ex, ey, ignored);
        } else {
            EV_READ_MOUSE_KEYS(timeout, type, code, ex, ey, ignored);
        }
        // A time-out does not end the editing: the wait goes on without one.
        if (type == kEventKey) return code;
    }
}

// Ring entry (w - depth) mod 5, taken as a floor modulo.
const FixedText<128>& recall_entry() {
    const int k = ((g_editor.write - g_editor.depth) % kRecallLines + kRecallLines) % kRecallLines;
    return g_editor.recall[static_cast<std::size_t>(k)];
}

std::int32_t edit_line(std::int32_t x, std::int32_t y, std::int32_t vjust, TextOut text,
                       std::int32_t max_chars, std::int32_t flags, std::int32_t& cursor,
                       std::int32_t& changed, bool recall) {
    changed = 0;
    if (text.empty()) {
        g_editor.plain_keys = 0;
        return kKeyEsc;
    }
    const std::int32_t field_chars =
        static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    const std::int32_t m = std::clamp(std::min(field_chars - 1, max_chars), 0, field_chars - 1);

    if ((flags & kEditKeep) == 0) {
        text_blank(text);
        g_editor.keys_dropped = false;
    }
    if (STR_LEN_NONBLANK(TextIn(text.data(), text.size())) > 0 && (flags & kEditKeepBlanks) == 0) {
        STR_LEFT_JUSTIFY(text);
    }

    EditField field(x, y, vjust, text, m);
    const char saved = text[uz(m)];
    text[uz(m)] = '\0';
    field.draw_all();

    std::int32_t c = field.start_of(std::clamp(cursor + 1, 1, std::max(m, 1)));
    bool insert = (flags & kEditInsert) != 0;
    bool first = true;
    std::int32_t ending = 0;

    auto after_recall = [&]() {
        g_editor.keys_dropped = false;
        text[uz(m)] = '\0';
        changed = 1;
        field.draw_all();
        c = field.length() + 1;
    };
    auto delete_at = [&](std::int32_t pos) {
        std::string line = field.bytes();
        line.erase(uz(pos - 1), uz(field.char_bytes(pos)));
        field.replace(line);
        changed = 1;
        field.draw_from(pos);
    };

    for (;;) {
        field.show(c);
        field.draw_cell(c, true);
        const std::int32_t raw = next_key();
        field.draw_cell(c, false);
        const std::int32_t key = UI_TRANSLATE_KEY(raw);
        if (first && (flags & kEditKeepMessage) == 0) WIN_CLEAR();

        if (glyph_typed(key)) {
            if (first && (flags & kEditKeep) != 0 && (flags & kEditNoClear) == 0) {
                field.blank_from(1);
                field.draw_all();
                changed = 1;
                c = 1;
            }
            // The character's UTF-8 bytes go in at the cursor, over the
            // character there when overwriting; a character that does not
            // fit whole is not taken.
            const std::string typed = glyph_utf8(static_cast<unsigned char>(key));
            const auto n = static_cast<std::int32_t>(typed.size());
            std::string line = field.bytes();
            if (insert) {
                line.insert(uz(c - 1), typed);
            } else {
                line.replace(uz(c - 1), c <= m ? uz(field.char_bytes(c)) : 0, typed);
            }
            if (c + n - 1 > m || !field.replace(line)) {
                g_editor.keys_dropped = true;
            } else {
                changed = 1;
                field.draw_from(c);
                c += n;
            }
        } else if (key == kKeyInsert) {
            insert = !insert;
        } else if (key == kKeyRight) {
            if (c <= m && !(first && c == 1)) c = field.next(c);
        } else if (key == kKeyLeft) {
            if (c >= 2) c = field.prev(c);
        } else if (key == kKeyHome) {
            c = 1;
        } else if (key == kKeyEnd) {
            c = field.length() + 1;
        } else if (key == kUp && recall) {
            if (g_editor.depth <= kRecallLines) ++g_editor.depth;
            if (g_editor.depth > kRecallLines) {
                field.blank_from(1);
            } else {
                field.assign(recall_entry().view());
            }
            after_recall();
        } else if (key == kDown && recall) {
            if (g_editor.depth > 0) --g_editor.depth;
            if (g_editor.depth <= 0) {
                field.blank_from(1);
            } else {
                field.assign(recall_entry().view());
            }
            after_recall();
        } else if (key == kKeyBackspace) {
            if (c > 1) {
                c = field.prev(c);
                delete_at(c);
            }
        } else if (key == kKeyDelete) {
            if (c <= m) delete_at(c);
        } else if (key == kKeyEditCut) {
            field.blank_from(c);
            changed = 1;
            field.draw_from(c);
        } else if (key == kKeyEditUndo) {
            if (c > 1) {
                std::int32_t to = 1;
                for (std::int32_t k = c; k <= m; ++k) field.at(to++) = field.at(k);
                field.blank_from(to);
                c = 1;
                changed = 1;
                field.draw_all();
            }
        } else {
            ending = key;
            break;
        }
        first = false;
    }

    text[uz(m)] = saved;
    cursor = c - 1;
    if (recall && !field.blank()) {
        const TextIn edited(text.data(), uz(m));
        g_editor.recall[uz(g_editor.write)].set(edited.substr(0, str_char_start(edited, std::min<std::size_t>(edited.size(), 128))));
        g_editor.write = (g_editor.write + 1) % kRecallLines;
    }
    g_editor.plain_keys = 0;
    return ending;
}

}  // namespace

LineEditorState& line_editor_state() { return g_editor; }

void line_editor_reset() { g_editor = LineEditorState{}; }

std::int32_t CON_READ_LINE_WINDOW(std::int32_t x, std::int32_t y, std::int32_t vjust,
                                  TextOut text, std::int32_t max_chars, std::int32_t flags,
                                  std::int32_t& cursor, std::int32_t& changed) {
    g_editor.depth = 0;
    return edit_line(x, y, vjust, text, max_chars, flags, cursor, changed, true);
}

std::int32_t CON_EDIT_LINE_WINDOW(std::int32_t x, std::int32_t y, std::int32_t vjust,
                                  TextOut text, std::int32_t max_chars, std::int32_t flags,
                                  std::int32_t& cursor, std::int32_t& changed) {
    return edit_line(x, y, vjust, text, max_chars, flags, cursor, changed, false);
}

void CON_SET_KEY_TIMEOUT(float seconds) { g_editor.next_timeout = seconds; }

void CON_SET_PLAIN_KEYS(std::int32_t flag) { g_editor.plain_keys = flag; }

}  // namespace drav
