/*
 * Keeps the menu bar as plain data in one shared state object and turns fixed-width label slots
 * into a tree of nodes, an accelerator table and parallel identifier and help tables.
 * WINPRM_MENU_BAR copies the texts into scratch slots, DLG_BUILD_MENU_BAR checks the sizes and
 * runs the Builder over them, and the show functions then flip between live and greyed by flags
 * alone. Each of these steps raises a generation counter, by which a reader of the state can
 * notice the change. Lookups, help display and the wait for a pick work on the tables of the last
 * build, while the pop-up menu shares only its identifier range.
 */
#include "ui/menubar.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <utility>

#include "os/clock.h"
#include "support/err.h"
#include "ui/dialog_host.h"
#include "ui/errtext.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

// The single instance behind the functions below. There is no locking, so callers must stay on one
// thread.
MenuBarState g_state;

constexpr std::string_view kScratchTooSmall = "not enough memory in SCRATCH array";
constexpr std::string_view kCannotCreate = "Can't create menu bar";

// Slots are at most this wide (the work field of a label or help line).
constexpr std::size_t kMaxSlot = 256;

// These four helpers know ASCII only and ignore the locale; any other character is neither digit
// nor letter and passes through the case functions unchanged.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char to_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Reading past the end yields NUL, so a label too short for a group fails the test for "." instead
// of needing a length check at each use.
char at(std::string_view s, std::size_t i) { return i < s.size() ? s[i] : '\0'; }

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (to_lower(text[i]) != to_lower(prefix[i])) return false;
    return true;
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The text of slot index: from index * stride up to its first NUL or the
// slot's end (or the area's end).
std::string_view slot_text(std::span<const std::uint8_t> area, std::size_t index,
                           std::size_t stride) {
    // Dividing instead of multiplying keeps index * stride from overflowing. An index equal to the
    // quotient is let through because a partial last slot may start there: with 10 bytes and
    // stride 4, index 2 gives offset 8 and 2 bytes of room. The next test drops it when nothing is
    // left.
    if (stride == 0 || index > area.size() / stride) return {};
    const std::size_t offset = index * stride;
    if (offset >= area.size()) return {};
    const std::size_t room = std::min(stride, area.size() - offset);
    const char* p = reinterpret_cast<const char*>(area.data() + offset);
    // The search stops at the slot's end, so a text that fills its slot without a NUL is returned
    // whole and never runs into the next slot.
    const void* nul = std::memchr(p, '\0', room);
    const std::size_t len = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - p) : room;
    return {p, len};
}

// Copy text into slot index (stride bytes), ended with a NUL when the slot
// has room; the rest of the slot is zero.
void put_slot(std::span<std::uint8_t> area, std::size_t index, std::size_t stride,
              std::string_view text) {
    // No bounds are checked here; the caller must have made sure that index + 1 slots fit in the
    // area. Longer texts are cut at stride bytes.
    std::uint8_t* slot = area.data() + index * stride;
    const std::size_t n = std::min(text.size(), stride);
    std::memcpy(slot, text.data(), n);
    std::memset(slot + n, 0, stride - n);
}

struct KeyName {
    std::string_view name;
    std::uint16_t key;
};
// Names are matched as prefixes, so "Insert" finds "Ins" and "Delete" finds "Del". The plus key of
// the number pad is spelled "NumPl" because "+" already separates the tokens of a key text.
constexpr std::array<KeyName, 24> kKeyNames = {{
    {"Num0", 96}, {"Num1", 97}, {"Num2", 98}, {"Num3", 99}, {"Num4", 100}, {"Num5", 101},
    {"Num6", 102}, {"Num7", 103}, {"Num8", 104}, {"Num9", 105}, {"Num*", 106}, {"NumPl", 107},
    {"Num-", 109}, {"Num.", 110}, {"Num/", 111}, {"End", 35}, {"Home", 36}, {"Ins", 45},
    {"Del", 46}, {"PgUp", 33}, {"PgDn", 34}, {"Up", 38}, {"Down", 40}, {"Left", 37},
}};
constexpr KeyName kRight = {"Right", 39};

// Returns 0 when the token names no key. The single-character test comes first, so "F" alone is
// the letter F (70) and not an unfinished function key.
std::uint16_t key_of_token(std::string_view token) {
    if (token.size() == 1 && (is_alpha(token[0]) || is_digit(token[0])))
        return static_cast<std::uint16_t>(static_cast<unsigned char>(to_upper(token[0])));
    // Takes F with one or two digits: "F5" gives 111 + 5 = 116 and "F24" gives 135. "F0" and "F25"
    // have the right form but are out of range, and return 0 without trying the names.
    if (token.size() >= 2 && token.size() <= 3 && to_upper(token[0]) == 'F' &&
        std::all_of(token.begin() + 1, token.end(), is_digit)) {
        int number = 0;
        for (char c : token.substr(1)) number = number * 10 + (c - '0');
        if (number >= 1 && number <= 24) return static_cast<std::uint16_t>(111 + number);
        return 0;
    }
    for (const KeyName& k : kKeyNames)
        if (starts_with_nocase(token, k.name)) return k.key;
    if (starts_with_nocase(token, kRight.name)) return kRight.key;
    return 0;
}

// Builds the model from the slot texts.
class Builder {
public:
    // Checks nothing itself: ids must hold n identifiers, as they are indexed directly. The spans
    // are only borrowed, so the caller's memory must outlive build().
    Builder(std::span<const std::uint8_t> labels, std::span<const std::int32_t> ids,
            std::size_t n, std::span<const std::uint8_t> help, std::size_t stride,
            std::int32_t user_level)
        : labels_(labels), ids_(ids), n_(n), help_(help), stride_(stride), level_(user_level) {}

    // Takes one bar entry per turn and jumps over the entries that submenu has used. For "File",
    // "...Open", "...Quit" the first turn starts at 0, submenu walks 1 and 2 and returns 3, and
    // the loop ends with one pull-down of two items.
    void build() {
        std::size_t i = 0;
        // The last entry is only ever taken as part of a pull-down.
        while (i + 1 < n_) {
            MenuNode node;
            node.caption = std::string(label(i));
            std::size_t next = i + 1;
            // A "." at the start of the following label is what makes this entry a heading. The
            // heading's own text is taken as it stands, without decoding any groups.
            if (at(label(i + 1), 0) == '.') {
                std::vector<MenuNode> items;
                next = submenu(0, i + 1, items);
                // When the user level hides all items, the heading becomes a plain item with its
                // own identifier, but next still skips the hidden entries.
                if (!items.empty()) {
                    node.kind = MenuNode::Kind::kPopup;
                    // The size is read before the push, so it is the position this node is about
                    // to get: 0 for the first entry of the bar.
                    node.id = static_cast<std::int32_t>(g_state.bar.size());
                    node.children = std::move(items);
                }
            }
            if (node.kind != MenuNode::Kind::kPopup) node.id = ids_[i];
            // Runs after submenu, so the items of a pull-down stand before their heading in the
            // tables. A search for the first match therefore meets the items first.
            record(node.id, i);
            g_state.bar.push_back(std::move(node));
            i = next;
        }
    }

private:
    std::string_view label(std::size_t i) const { return slot_text(labels_, i, stride_); }

    // Pushes to ids and help together; dlg_menu_help relies on the same index meaning the same
    // entry in both.
    void record(std::int32_t id, std::size_t entry) {
        g_state.ids.push_back(id);
        g_state.help.emplace_back(slot_text(help_, entry, stride_));
        ++g_state.item_count;
    }

    // Build the items of one pull-down (level 0) or nested pull-down
    // (level 1) from entry start on; returns the entry after the last one
    // walked.
    std::size_t submenu(std::int32_t level, std::size_t start, std::vector<MenuNode>& items) {
        // Each nesting level has its own three-character group, so level 0 reads from position 0
        // and level 1 from position 3.
        const std::size_t p = 3 * static_cast<std::size_t>(level);
        std::size_t k = start;
        // The walk ends at the first label without "." in this level's group. At level 1,
        // "...Quit" has "Q" at position 3 and so hands control back to level 0.
        while (k < n_ && at(label(k), p) == '.') {
            const MenuLabel m = dlg_decode_label(label(k), level);
            if (!dlg_level_shown(m.level_code, level_)) {
                // Items of a hidden nested heading are walked here and hidden
                // through their own first group.
                ++k;
                continue;
            }
            MenuNode node;
            node.caption = m.caption;
            node.has_key = m.has_key;
            node.key_text = m.key_text;
            node.id = ids_[k];
            node.checked = m.checked;
            node.greyed = m.greyed;
            if (m.separator) node.kind = MenuNode::Kind::kSeparator;
            std::size_t next = k + 1;
            // Only level 0 looks for a nested pull-down, which limits the recursion to one step.
            // The next label belongs to it when it has "." at position 3 as well.
            if (level == 0 && k + 1 < n_ && at(label(k + 1), p + 3) == '.') {
                std::vector<MenuNode> nested;
                next = submenu(1, k + 1, nested);
                // If nothing in the nested pull-down is shown, the node keeps the kind it had, and
                // next still passes over the walked entries. Unlike a pull-down of the bar, a
                // nested one keeps its identifier from the table.
                if (!nested.empty()) {
                    node.kind = MenuNode::Kind::kPopup;
                    node.children = std::move(nested);
                }
            }
            // Depends only on the key text, not on the marks: a greyed item registers its
            // accelerator too.
            if (m.accelerator) add_accelerator(m.key_text, node.id);
            record(node.id, k);
            items.push_back(std::move(node));
            k = next;
        }
        return k;
    }

    // A key text that cannot be read registers nothing and gives no message; the node still
    // carries it for display.
    void add_accelerator(std::string_view key_text, std::int32_t id) {
        Accelerator a;
        if (!dlg_parse_accelerator(key_text, a.modifiers, a.key)) return;
        // Tested after parsing, so the message appears only for a key text that would have been
        // registered. The first 128 keep their places.
        if (g_state.accelerators.size() >= kMaxAccelerators) {
            if (DBG_LEVEL() > 0)
                ERR_CONSOLE_LINE("Menu bar: accelerator table full, \"" + std::string(key_text) +
                                 "\" not registered");
            return;
        }
        a.id = id;
        g_state.accelerators.push_back(a);
    }

    std::span<const std::uint8_t> labels_;
    std::span<const std::int32_t> ids_;
    std::size_t n_;
    std::span<const std::uint8_t> help_;
    std::size_t stride_;
    std::int32_t level_;
};

// Leaves viewport, help_width, the pop-up range and shown_generation alone. The structure
// generation rises even if there was no bar before.
void clear_bars() {
    g_state.exists = false;
    g_state.bar.clear();
    g_state.accelerators.clear();
    g_state.ids.clear();
    g_state.help.clear();
    g_state.item_count = 0;
    g_state.busy = false;
    g_state.accelerators_off = false;
    ++g_state.structure_generation;
}

// Depth first, with a node tested before its children, so among equal identifiers the one earliest
// in bar order wins.
const MenuNode* find_in(const std::vector<MenuNode>& nodes, std::int32_t id) {
    for (const MenuNode& node : nodes) {
        if (node.id == id) return &node;
        if (const MenuNode* found = find_in(node.children, id)) return found;
    }
    return nullptr;
}

}  // namespace

// ---- Label coding ------------------------------------------------------------------

bool dlg_level_shown(char code, std::int32_t user_level) {
    // A digit is a minimum and a letter an exact match: "3" is shown at levels 3 and up, "c" only
    // at level 2. A negative user level hides all digit and letter codes.
    if (is_digit(code)) return code - '0' <= user_level;
    if (is_alpha(code)) return to_lower(code) - 'a' == user_level;
    return true;
}

// Reads the group at 3 * level, then splits the rest at the first TAB. At level 0, ".+2Open", TAB,
// "Ctrl+O" gives mark "+", level code "2", caption "Open", checked set and "Ctrl+O" as an
// accelerator. At level 1 the group is at positions 3 to 5 and the caption starts at 6.
MenuLabel dlg_decode_label(std::string_view label, std::int32_t level) {
    const std::size_t p = 3 * static_cast<std::size_t>(std::max(level, 0));
    MenuLabel m;
    m.in_level = at(label, p) == '.';
    m.mark = at(label, p + 1);
    m.level_code = at(label, p + 2);
    m.checked = m.mark == kMenuMarkChecked;
    m.greyed = m.mark == kMenuMarkGreyed;
    m.separator = m.mark == kMenuMarkSeparator;
    // substr throws when its start lies beyond the end, so a label shorter than its groups gets an
    // empty caption here instead.
    const std::string_view rest = p + 3 <= label.size() ? label.substr(p + 3) : std::string_view{};
    const std::size_t tab = rest.find('\t');
    if (tab == std::string_view::npos) {
        m.caption = std::string(rest);
        return m;
    }
    m.caption = std::string(rest.substr(0, tab));
    m.has_key = true;
    m.key_text = std::string(rest.substr(tab + 1));
    // The "~" becomes a blank rather than being removed, so the key text keeps its length. An
    // empty key text is marked as an accelerator, but dlg_parse_accelerator then rejects it.
    if (!m.key_text.empty() && m.key_text[0] == '~') {
        m.key_text[0] = ' ';
    } else {
        m.accelerator = true;
    }
    return m;
}

// Two characters are replaced by two, so a text that fits its slot still fits afterwards. The
// blank stays at the end of the caption, before the TAB.
void dlg_expand_tabs(std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\\' && text[i + 1] == 't') {
            text[i] = ' ';
            text[i + 1] = '\t';
            ++i;
        }
    }
}

// ---- Accelerators -----------------------------------------------------------------

bool dlg_parse_accelerator(std::string_view text, std::uint8_t& modifiers, std::uint16_t& key) {
    // The results are zeroed first and the modifiers gathered in a local, so a failure such as
    // "Ctrl+" leaves both results 0.
    modifiers = 0;
    key = 0;
    std::uint8_t mods = 0;
    std::size_t start = 0;
    // Using <= lets an empty token after a final "+" be examined and rejected. "Ctrl+Shift+F5"
    // collects 8 and 4 into 12, then finds key 116.
    while (start <= text.size()) {
        std::size_t plus = text.find('+', start);
        if (plus == std::string_view::npos) plus = text.size();
        const std::string_view token = trim_blanks(text.substr(start, plus - start));
        if (starts_with_nocase(token, "Ctrl")) {
            mods |= kAccelControl;
        } else if (starts_with_nocase(token, "Shift") || starts_with_nocase(token, "Shft")) {
            mods |= kAccelShift;
        } else if (starts_with_nocase(token, "Alt")) {
            mods |= kAccelAlt;
        } else {
            // The first token that is no modifier is the key; later ones are
            // ignored.
            const std::uint16_t k = key_of_token(token);
            if (k == 0) return false;
            modifiers = mods;
            key = k;
            return true;
        }
        start = plus + 1;
    }
    // Reached when the tokens were all modifiers, as in "Ctrl" alone.
    return false;
}

// ---- The model ------------------------------------------------------------------------

MenuBarState& menu_bar_state() { return g_state; }

// The counters are carried over and raised by one, because starting again at 0 could make a new
// state look like one already seen.
void menu_bar_reset() {
    const std::uint64_t structure = g_state.structure_generation;
    const std::uint64_t shown = g_state.shown_generation;
    g_state = MenuBarState{};
    g_state.structure_generation = structure + 1;
    g_state.shown_generation = shown + 1;
}

const MenuNode* menu_bar_find(std::int32_t id) {
    if (!g_state.exists) return nullptr;
    return find_in(g_state.bar, id);
}

// ---- Building and showing ----------------------------------------------------------

std::int32_t DLG_BUILD_MENU_BAR(std::int32_t viewport, std::span<const std::uint8_t> labels,
                                std::span<const std::int32_t> ids, std::int32_t n,
                                std::span<const std::uint8_t> help, std::int32_t stride,
                                std::int32_t user_level) {
    // Comes before the checks, so a failed build also removes the previous bar.
    clear_bars();
    if (stride < 1 || n < 0) return -1;
    const auto count = static_cast<std::size_t>(n);
    const auto width = static_cast<std::size_t>(stride);
    // The divisions avoid overflow in count * width, and the stride test above rules out dividing
    // by 0. Passing this test is what allows the Builder to index without checks.
    if (ids.size() < count || labels.size() / width < count || help.size() / width < count)
        return -1;
    g_state.help_width = stride;
    g_state.viewport = viewport;
    g_state.exists = true;
    // An entry makes at most one record, so count is enough even when the user level hides some.
    g_state.ids.reserve(count);
    g_state.help.reserve(count);
    Builder(labels, ids, count, help, width, user_level).build();
    g_state.busy = false;
    g_state.accelerators_off = false;
    // clear_bars has already raised the structure generation for this build; here only the change
    // of what is shown is counted.
    ++g_state.shown_generation;
    return 0;
}

void WINPRM_MENU_BAR(std::int32_t viewport, std::span<const FixedText<40>> labels,
                     std::span<const std::int32_t> ids, std::int32_t n,
                     std::span<const FixedText<80>> help, std::span<std::uint8_t> scratch,
                     std::int32_t show_greyed, std::int32_t user_level, TextOut error_text,
                     StatusCode& status) {
    text_blank(error_text);
    status = 0;
    // Labels and help lines share one slot width, so the build needs only a single stride.
    const std::size_t w = std::min(std::max(FixedText<40>::size(), FixedText<80>::size()), kMaxSlot);
    const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
    // With w = 80 and 10 entries, 1600 bytes are needed. This test comes first and leaves the
    // previous bar in place, unlike the failures below. A negative n counts as 0 here and is
    // caught by the next test.
    if (scratch.size() < 2 * count * w) {
        status = -1;
        text_set(error_text, kScratchTooSmall);
        return;
    }
    if (n < 0 || count > labels.size() || count > ids.size() || count > help.size()) {
        dlg_free_menus();
        status = -2;
        text_set(error_text, kCannotCreate);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // A string copy is needed because the tab expansion changes the text in place. It runs
        // before the copy into the slot, as the Builder looks for real TABs.
        std::string text(text_trim(labels[i].view()));
        dlg_expand_tabs(text);
        put_slot(scratch, i, w, text);
        text.assign(text_trim(help[i].view()));
        dlg_expand_tabs(text);
        // Help lines fill the second half of the scratch area, from slot count on, which is where
        // the build below is told to find them.
        put_slot(scratch, count + i, w, text);
    }
    const std::span<const std::uint8_t> area(scratch.data(), 2 * count * w);
    if (DLG_BUILD_MENU_BAR(viewport, area.first(count * w), ids, n, area.subspan(count * w),
                           static_cast<std::int32_t>(w), user_level) != 0) {
        status = -2;
        text_set(error_text, kCannotCreate);
        return;
    }
    // The build has just put up the live bar, so greying must come after it; the other order would
    // be undone.
    if (show_greyed != 0) DLG_SHOW_GREY_MENU();
}

void WINPRM_MENU_BAR(std::int32_t viewport, std::span<const FixedText<40>> labels,
                     std::span<const std::int32_t> ids, std::int32_t n,
                     std::span<const FixedText<80>> help, std::span<std::uint8_t> scratch,
                     std::int32_t show_greyed, TextOut error_text, StatusCode& status) {
    // The largest level satisfies every digit code and equals no letter's place, which runs only
    // from 0 to 25.
    WINPRM_MENU_BAR(viewport, labels, ids, n, help, scratch, show_greyed, INT32_MAX, error_text,
                    status);
}

// Counts as a new showing even if the live bar was already up. The model itself is not touched.
void DLG_SHOW_LIVE_MENU() {
    if (!g_state.exists) return;
    g_state.busy = false;
    g_state.accelerators_off = false;
    ++g_state.shown_generation;
}

void DLG_SHOW_GREY_MENU() {
    if (!g_state.exists) return;
    g_state.busy = true;
    g_state.accelerators_off = true;
    ++g_state.shown_generation;
}

// Hands out the table itself and not a copy, so the next build or free changes what the pointer
// refers to.
const std::vector<Accelerator>* dlg_accelerators() {
    if (!g_state.exists || g_state.busy || g_state.accelerators_off) return nullptr;
    return &g_state.accelerators;
}

bool dlg_menu_busy() { return g_state.busy; }

bool dlg_is_menu_id(std::int32_t id) {
    // A first identifier of -1 means that no pop-up is open. The ends are put in order because a
    // list may run downwards: with 20 first and 10 last, 10 to 20 all count, including values that
    // are not in the list.
    if (g_state.popup_first >= 0) {
        const auto [low, high] = std::minmax(g_state.popup_first, g_state.popup_last);
        if (id >= low && id <= high) return true;
    }
    return std::find(g_state.ids.begin(), g_state.ids.end(), id) != g_state.ids.end();
}

void dlg_menu_help(std::int32_t id) {
    const auto it = std::find(g_state.ids.begin(), g_state.ids.end(), id);
    if (it == g_state.ids.end()) return;
    const auto i = static_cast<std::size_t>(it - g_state.ids.begin());
    dlg_show_help_line(g_state.viewport, g_state.help[i].c_str());
}

void dlg_free_menus() {
    // Without a bar nothing is cleared and the structure generation stays, so repeated calls cause
    // no needless rebuild.
    if (!g_state.exists) return;
    clear_bars();
}

void dlg_show_help_line(std::int32_t viewport, const char* text) {
    // Saved before the first change and restored by V_POP on both paths, also when the viewport
    // cannot be selected.
    V_PUSH();
    V_SET_DRAW_MODE(0);
    StatusCode status = 0;
    V_SELECT(viewport, status);
    if (status == 0) {
        V_SET_BACKGROUND(178);
        V_SET_COLOR(180);
        V_CLEAR(0, 0, 9999, 9999);
        // In the status line's place: a help longer than the line is written
        // short, in whole words.
        const std::string_view help = text != nullptr ? text : "";
        std::int32_t inuse = 0, x = 0, y = 0, w = 0, h = 0, background = 0, depth = 0, fixed = 0;
        FixedText<80> title;
        V_INQUIRE(viewport, inuse, x, y, w, h, background, depth, fixed, title.span());
        std::int32_t cw = 0, ch = 0, d = 0;
        V_TEXT_EXTENT("M", cw, ch, d);
        // The line holds as many characters as the width of "M" goes into the viewport width: 640
        // / 8 gives 80. When either is 0 the text is drawn unfitted, which also avoids dividing by
        // 0.
        if (w > 0 && cw > 0)
            V_TEXT(0, 0, msg_line_fit(help, static_cast<std::size_t>(w / cw)), -1, 1);
        else
            V_TEXT(0, 0, help, -1, 1);
    }
    V_POP();
}

// ---- Waiting for a pick --------------------------------------------------------------

std::int32_t WINPRM_MENU_PICK(std::span<const std::int32_t> ids, std::int32_t n,
                              std::int32_t live) {
    if (live != 0) DLG_SHOW_LIVE_MENU();
    // Clamps n to the range from 0 to the list's length. With 0 no identifier can match, and any
    // menu command ends the wait with 0.
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(n, 0)), ids.size());
    std::int32_t pick = 0;
    for (;;) {
        std::int32_t type = 0, code = 0, x = 0, y = 0, ignored = 0;
        EV_WAIT_EVENT(0.0F, type, code, x, y, ignored);
        if (type == kEventMenu) {
            // Finds the first match, so with duplicate identifiers the lowest position is
            // returned.
            const auto it = std::find(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(count), code);
            pick = it == ids.begin() + static_cast<std::ptrdiff_t>(count)
                       ? 0
                       : static_cast<std::int32_t>(it - ids.begin()) + 1;
            break;
        }
        if (type == kEventKey && code == -2 && x == -1 && y == -1) {
            pick = -1;
            break;
        }
    }
    // Both ways out of the loop pass here, so the bar is greyed again after a remote command as
    // well as after a pick.
    if (live != 0) DLG_SHOW_GREY_MENU();
    return pick;
}

// ---- The pop-up menu -----------------------------------------------------------------

std::int32_t DLG_POPUP_MENU(std::span<const std::uint8_t> labels,
                            std::span<const std::int32_t> ids, std::int32_t n,
                            std::int32_t stride, std::int32_t right_button) {
    // Requiring n of at least 1 is what makes front() and back() valid below. The label area is
    // not tested, since slot_text gives an empty text for a slot outside it.
    if (n < 1 || stride < 1 || ids.size() < static_cast<std::size_t>(n)) return -1;
    const auto count = static_cast<std::size_t>(n);
    std::vector<std::string> texts;
    texts.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        texts.emplace_back(slot_text(labels, i, static_cast<std::size_t>(stride)));
    const std::vector<std::int32_t> list(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(count));
    // Set before the menu opens, so that dlg_is_menu_id already accepts its identifiers while the
    // host is tracking it.
    g_state.popup_first = list.front();
    g_state.popup_last = list.back();
    dialog_host().popup_menu(texts, list, right_button != 0);
    std::int32_t chosen = -1;
    // The pick arrives as an event, so it is looked for over up to 100 reads with a pause after
    // each miss. Events that do not match are dropped, and running out of tries leaves -1.
    for (int tries = 0; tries < 100 && chosen < 0; ++tries) {
        std::int32_t type = 0, code = 0, x = 0, y = 0;
        ev_next_event(type, code, x, y);
        if (type == kEventMenu) {
            const auto it = std::find(list.begin(), list.end(), code);
            if (it != list.end()) {
                chosen = static_cast<std::int32_t>(it - list.begin());
                break;
            }
        }
        clock_sleep_ms(1);
    }
    // Closes the range again; otherwise dlg_is_menu_id would go on accepting these identifiers.
    g_state.popup_first = -1;
    g_state.popup_last = -1;
    return chosen;
}

std::int32_t WINPRM_POPUP_MENU(TextIn labels, std::size_t label_width,
                               std::span<const std::int32_t> ids, std::int32_t n,
                               std::int32_t right_button, std::span<std::uint8_t> scratch,
                               TextOut error_text, StatusCode& status) {
    text_blank(error_text);
    status = 0;
    // label_width is tested before it is used as a divisor. This failure sets the status but
    // leaves the error text blank, unlike the scratch failure below.
    if (n < 1 || label_width < 1 || static_cast<std::size_t>(n) > labels.size() / label_width ||
        static_cast<std::size_t>(n) > ids.size()) {
        status = -1;
        return 0;
    }
    const auto count = static_cast<std::size_t>(n);
    const std::size_t w = std::min(label_width, kMaxSlot);
    if (scratch.size() / w < count) {
        status = -1;
        text_set(error_text, kScratchTooSmall);
        return 0;
    }
    // Reads in steps of label_width but writes in steps of w, so labels wider than 256 are cut
    // while each still starts at its own place.
    for (std::size_t i = 0; i < count; ++i)
        put_slot(scratch, i, w, text_trim(labels.substr(i * label_width, label_width)));
    // Adding 1 turns the 0-based position into a 1-based one and the -1 for no choice into 0.
    return DLG_POPUP_MENU(std::span<const std::uint8_t>(scratch.data(), count * w), ids, n,
                          static_cast<std::int32_t>(w), right_button) +
           1;
}

}  // namespace drav
