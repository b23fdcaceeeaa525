// The command-line editor of the main window.
#include <algorithm>
#include <cstdint>
#include <string>

#include "support/str.h"
#include "ui/console.h"
#include "ui/ev_read.h"
#include "ui/events.h"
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
// NUL for the time of the edit.  A field longer than the room right of x in
// the clip region is shown through a window of the cells that fit, which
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

    // Length of the text within positions 1..m.
    std::int32_t length() const {
        return STR_LEN_NONBLANK(TextIn(text_.data(), uz(m_)));
    }
    bool blank() const { return length() == 0; }

    // Blank positions from..m.
    void blank_from(std::int32_t from) {
        for (std::int32_t k = std::max(from, 1); k <= m_; ++k) at(k) = ' ';
    }
    // Positions 1..m become value, cut or blank-padded.
    void assign(TextIn value) { text_set(text_.first(uz(m_)), value); }

    // Draw the shown positions from `from` on (blanks included) in the
    // current colours.
    void draw_from(std::int32_t from) {
        from = std::max(from, first_);
        const std::int32_t last = std::min(m_, first_ + cells_ - 1);
        if (from > last) return;
        const std::string part(text_.data() + (from - 1), uz(last - from + 1));
        v_text(cell_x(from), y_, part.c_str(), -1, vjust_);
    }
    void draw_all() { draw_from(1); }

    // Scroll so that the cell at pos is shown; true when the window moved
    // (everything shown has then been drawn again).
    bool show(std::int32_t pos) {
        std::int32_t first = first_;
        if (pos < first) first = pos;
        if (pos > first + cells_ - 1) first = pos - cells_ + 1;
        first = std::max(first, 1);
        if (first == first_) return false;
        first_ = first;
        draw_all();
        return true;
    }

    // The cell at pos, inverted or plain; at m + 1 the NUL draws nothing.
    void draw_cell(std::int32_t pos, bool inverted) {
        if (pos < first_ || pos > first_ + cells_ - 1) return;
        if (inverted) {
            V_SET_COLOR(background_);
            V_SET_BACKGROUND(colour_);
        } else {
            V_SET_COLOR(colour_);
            V_SET_BACKGROUND(background_);
        }
        const char cell[2] = {pos <= m_ ? at(pos) : '\0', '\0'};
        v_text(cell_x(pos), y_, cell, -1, vjust_);
    }

private:
    std::int32_t cell_x(std::int32_t pos) const { return x_ + w_ * (pos - first_); }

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

    std::int32_t c = std::clamp(cursor + 1, 1, std::max(m, 1));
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
        for (std::int32_t k = pos; k < m; ++k) field.at(k) = field.at(k + 1);
        field.at(m) = ' ';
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

        if (key >= 32 && key <= 126) {
            if (first && (flags & kEditKeep) != 0 && (flags & kEditNoClear) == 0) {
                field.blank_from(1);
                field.draw_all();
                changed = 1;
                c = 1;
            }
            const char ch = static_cast<char>(key);
            if (c > m || (insert && field.length() >= m)) {
                g_editor.keys_dropped = true;
            } else if (!insert) {
                field.at(c) = ch;
                field.draw_cell(c, false);
                changed = 1;
                ++c;
            } else {
                for (std::int32_t k = m; k > c; --k) field.at(k) = field.at(k - 1);
                field.at(c) = ch;
                changed = 1;
                field.draw_from(c);
                ++c;
            }
        } else if (key == kKeyInsert) {
            insert = !insert;
        } else if (key == kKeyRight) {
            if (c <= m && !(first && c == 1)) ++c;
        } else if (key == kKeyLeft) {
            if (c >= 2) --c;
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
                --c;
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
        g_editor.recall[uz(g_editor.write)].set(TextIn(text.data(), uz(m)).substr(0, 128));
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
