/*
 * Offers a verb's options as a grid of buttons and runs the one picked. option_menu_run first
 * looks for a qualifier that names an option, and otherwise loops over a menu: WINPRM_BUTTON_MENU
 * packs labels and helps into equal slots of a scratch area, and DLG_BUTTON_MENU unpacks them,
 * builds a request and gives it to the dialog host. While the host shows the menu, its callbacks
 * use g_state, which carries the help texts, the kept position and the rectangle shown. Option
 * numbers count from 1, and option 1 is the button that carries the cancel id.
 */
#include "ui/option_menu.h"

#include <algorithm>
#include <cstring>

#include "ui/shell_calls.h"
#include "ui/brk.h"
#include "ui/events.h"
#include "ui/screen_areas.h"
#include "ui/menubar.h"
#include "ui/unattended.h"
#include "support/err.h"

namespace drav {

namespace {

ButtonMenuState g_state;

constexpr std::string_view kNoSpace = "Not enough space in scratch array";
constexpr std::int32_t kMaxSubmenuEntries = 50;

// The text of slot index: up to its first NUL or the slot's end.
std::string_view slot_text(std::span<const std::uint8_t> area, std::size_t index,
                           std::size_t stride) {
    if (stride == 0 || index >= area.size() / stride) return {};
    const char* p = reinterpret_cast<const char*>(area.data() + index * stride);
    // The search stops at the slot's end: a text that fills its slot has no NUL, and reading on
    // would run into the next one.
    const void* nul = std::memchr(p, '\0', stride);
    return {p, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - p) : stride};
}

// Copy text into slot index, ended with a NUL when the slot has room.
void put_slot(std::span<std::uint8_t> area, std::size_t offset, std::size_t room,
              std::string_view text) {
    // The offset is in bytes, and the caller must have checked that offset + room lies inside
    // area. Zeroing the rest removes what an earlier menu left in the slot.
    std::uint8_t* slot = area.data() + offset;
    const std::size_t n = std::min(text.size(), room);
    std::memcpy(slot, text.data(), n);
    std::memset(slot + n, 0, room - n);
}

bool in_set(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// First position (0-based) of label whose character is neither a blank nor
// in set; npos when none.
std::size_t first_not_in(std::string_view label, std::string_view set) {
    for (std::size_t i = 0; i < label.size(); ++i)
        if (label[i] != ' ' && !in_set(label[i], set)) return i;
    return std::string_view::npos;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Append c after the set's last non-blank character, while there is room.
void add_to_set(FixedText<128>& set, char c) {
    const std::size_t end = text_trim(set.view()).size();
    if (end < set.size()) set[end] = c;
}

// The dialog's callbacks run inside the toolkit's delivery of an event
// (the focus moves on a button's press): they draw without pumping.
void show_option_help(int id) {
    const EvDispatchScope in_delivery;
    if (id == g_state.focus_id) return;
    g_state.focus_id = id;
    int option = 0;
    if (id == kDlgIdCancel) option = 1;
    // Button kButtonMenuFirstId + 2 is option 3. kButtonMenuFirstId itself is given to no button,
    // since option 1 uses kDlgIdCancel.
    if (id > kButtonMenuFirstId) option = id - kButtonMenuFirstId + 1;
    if (option < 1 || option > static_cast<int>(g_state.helps.size())) return;
    dlg_show_help_line(g_state.viewport, g_state.helps[static_cast<std::size_t>(option - 1)].c_str());
}

void keep_position(int x, int y, int base_x, int base_y) {
    const EvDispatchScope in_delivery;
    if (base_x <= 0 || base_y <= 0) return;
    // Converts to the units of the button template, 4 to a base width and 8 to a base height, so
    // the next menu is requested at the same place: with a base of 8 by 16, position 200, 320
    // becomes 100, 160.
    g_state.x = x * 4 / base_x;
    g_state.y = y * 8 / base_y;
}

void keep_shown(int x, int y, int w, int h) {
    const EvDispatchScope in_delivery;
    g_state.shown_x = x;
    g_state.shown_y = y;
    g_state.shown_w = std::max(w, 0);
    g_state.shown_h = std::max(h, 0);
    if (g_state.loop_shown) {
        // Calling a copy keeps the function alive even if the callback replaces or clears
        // loop_shown.
        const std::function<void()> shown = g_state.loop_shown;
        shown();
    }
}

}  // namespace

ButtonMenuState& button_menu_state() { return g_state; }

void button_menu_reset() { g_state = ButtonMenuState{}; }

// Gives the height that a running loop's menu takes from the top of the given area; 0 when the two
// do not overlap in x, when the menu ends above the area, or when it would take more than half. A
// menu at y 100, 150 high, over an area at y 50, 600 high, gives 100 + 150 - 50 = 200, within the
// limit of 300. Were the area 300 high, the limit would be 150 and the result 0.
std::int32_t button_menu_room(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    const ButtonMenuState& s = g_state;
    if (s.loops <= 0 || s.shown_w <= 0 || s.shown_h <= 0 || w <= 0 || h <= 0) return 0;
    const long long left = std::max<long long>(x, s.shown_x);
    const long long right = std::min<long long>(static_cast<long long>(x) + w,
                                                static_cast<long long>(s.shown_x) + s.shown_w);
    const long long bottom = static_cast<long long>(s.shown_y) + s.shown_h - y;
    if (left >= right || bottom <= 0 || bottom > h / 2) return 0;
    return static_cast<std::int32_t>(bottom);
}

// ---- Layout --------------------------------------------------------------------------

void dlg_button_menu_grid(std::int32_t n, std::int32_t& rows, std::int32_t& columns) {
    rows = 0;
    columns = 0;
    if (n < 1) return;
    // Finds the largest r whose square is at most n, then rounds the columns up. n = 7 gives 2
    // rows and 4 columns; n = 10 gives 3 and 4.
    std::int32_t r = 1;
    while (static_cast<std::int64_t>(r + 1) * (r + 1) <= n) ++r;
    // From 17 on, a count that is no perfect square gets one more row: 17 gives 5 rows of 4 rather
    // than 4 rows of 5.
    if (r > 3 && r * r < n) ++r;
    rows = r;
    columns = (r + n - 1) / r;
}

std::string dlg_add_mnemonic(TextIn label, MnemonicSet& used) {
    const std::string_view text = text_trim(label);
    const std::string_view set = used.set.view();
    // Up to three tries, each skipping blanks. The first ignores the set's first four characters
    // and counts only if it lands on the label's first letter; the second takes the first
    // character outside the whole set; the third, for labels with nothing left, ignores the set's
    // first six.
    std::size_t p = first_not_in(text, set.substr(4));
    if (p != 0) p = first_not_in(text, set);
    if (p == std::string_view::npos) p = first_not_in(text, set.substr(6));
    if (p == std::string_view::npos) return std::string(text);
    // Both cases are reserved, because a mnemonic key does not tell them apart. Once "Plot" has
    // taken P, "Print" moves on to a later letter, giving "P&rint" when r is free.
    add_to_set(used.set, upper(text[p]));
    add_to_set(used.set, lower(text[p]));
    std::string result(text.substr(0, p));
    result += '&';
    result.append(text.substr(p));
    return result;
}

ButtonMenuRequest dlg_button_menu_template(std::string_view title,
                                           const std::vector<std::string>& labels,
                                           std::int32_t default_option) {
    const auto n = static_cast<std::int32_t>(labels.size());
    std::int32_t rows = 0, columns = 0;
    dlg_button_menu_grid(n, rows, columns);
    ButtonMenuRequest r;
    r.title = std::string(title);
    r.x = g_state.x;
    r.y = g_state.y;
    r.width = 64 * columns;
    r.height = 20 * rows;
    const std::int32_t focus = (default_option < 2 || default_option > n) ? 1 : default_option;
    for (std::int32_t i = 0; i < n; ++i) {
        DialogButton b;
        // The first button carries the cancel id, so a cancel answer and a press on it both come
        // back as option 1.
        b.id = i == 0 ? kDlgIdCancel : kButtonMenuFirstId + i;
        // Cells are 64 by 20 and filled row by row. With 6 options in 3 columns, i = 5 lands at x
        // = 4 + 64 * 2 = 132 and y = 2 + 20 = 22.
        b.x = 4 + 64 * (i % columns);
        b.y = 2 + 20 * (i / columns);
        b.w = 56;
        b.h = 16;
        b.caption = labels[static_cast<std::size_t>(i)];
        b.default_button = i + 1 == focus;
        if (b.default_button) r.focus_id = b.id;
        r.buttons.push_back(std::move(b));
    }
    return r;
}

// ---- The dialog layer ------------------------------------------------------------------

std::int32_t DLG_BUTTON_MENU(std::int32_t viewport, const char* title, std::int32_t n,
                             std::int32_t default_option, std::span<const std::uint8_t> labels,
                             std::span<const std::uint8_t> helps, std::int32_t stride) {
    if (n < 1 || stride < 1) return -1;
    const auto count = static_cast<std::size_t>(n);
    const auto width = static_cast<std::size_t>(stride);
    if (labels.size() / width < count || helps.size() / width < count) return -1;
    std::vector<std::string> captions;
    g_state.viewport = viewport;
    g_state.n = n;
    g_state.default_option = default_option;
    // Resetting the focus makes the first report of a new menu draw its help even when it names
    // the button focused last.
    g_state.focus_id = -1;
    g_state.helps.clear();
    for (std::size_t i = 0; i < count; ++i) {
        captions.emplace_back(slot_text(labels, i, width));
        g_state.helps.emplace_back(slot_text(helps, i, width));
    }
    ButtonMenuRequest request =
        dlg_button_menu_template(title != nullptr ? title : "", captions, default_option);
    // g_state has to be filled before the host is called, as these callbacks read it while the
    // menu is up.
    request.focus_changed = show_option_help;
    request.moved = keep_position;
    request.shown = keep_shown;
    const int id = dialog_host().button_menu(request);
    if (id >= 0) dlg_show_help_line(viewport, " ");
    g_state.helps.clear();
    if (id == kDlgIdCancel) return 1;
    if (id > kButtonMenuFirstId && id < kButtonMenuFirstId + n) return id - kButtonMenuFirstId + 1;
    return -1;
}

// ---- The calling layer -----------------------------------------------------------------

std::int32_t WINPRM_BUTTON_MENU(std::int32_t viewport, TextIn title, TextIn labels,
                                std::size_t label_width, TextIn helps, std::size_t help_width,
                                std::int32_t n, std::int32_t& default_option,
                                std::span<std::uint8_t> scratch, std::int32_t scratch_size,
                                TextOut error_text) {
    text_blank(error_text);
    const std::string_view t = text_trim(title);
    const std::int64_t size =
        std::min<std::int64_t>(std::max(scratch_size, 0), static_cast<std::int64_t>(scratch.size()));
    const std::int64_t count = std::max(n, 0);
    // Two separate tests follow: the stated scratch_size must reach needed, and the part of it
    // that scratch really has must hold what is written below. For 4 options and a title of 6
    // characters, needed is 960 + 12 + 22 = 994.
    const std::int64_t needed = 240 * count + 2 * static_cast<std::int64_t>(t.size()) + 22;
    const std::int64_t used =
        2 * count * static_cast<std::int64_t>(kButtonMenuSlot) + static_cast<std::int64_t>(t.size()) + 1;
    if (std::max<std::int64_t>(scratch_size, 0) < needed || size < used) {
        text_set(error_text, kNoSpace);
        return -1;
    }
    if (n < 1 || label_width < 1 || help_width < 1 ||
        labels.size() / label_width < static_cast<std::size_t>(n) ||
        helps.size() / help_width < static_cast<std::size_t>(n))
        return -1;

    const auto c = static_cast<std::size_t>(n);
    // One set serves the whole menu, so that later labels avoid the letters earlier ones took.
    MnemonicSet mnemonics;
    for (std::size_t i = 0; i < c; ++i) {
        const std::string label = dlg_add_mnemonic(labels.substr(i * label_width, label_width), mnemonics);
        // Labels fill slots 0 to n - 1, helps n to 2n - 1, and the title follows; the two parts of
        // area passed on below rely on this order.
        put_slot(scratch, i * kButtonMenuSlot, kButtonMenuSlot, label);
        put_slot(scratch, (c + i) * kButtonMenuSlot, kButtonMenuSlot,
                 text_trim(helps.substr(i * help_width, help_width)));
    }
    const std::size_t title_at = 2 * c * kButtonMenuSlot;
    put_slot(scratch, title_at, t.size() + 1, t);
    const std::string title_text(t);

    const std::span<const std::uint8_t> area(scratch.data(), title_at);
    std::int32_t r = DLG_BUTTON_MENU(viewport, title_text.c_str(), n, default_option,
                                     area.first(c * kButtonMenuSlot),
                                     area.subspan(c * kButtonMenuSlot), static_cast<std::int32_t>(kButtonMenuSlot));
    // Keeps the pick as the next default; option 1, which also stands for cancel, leaves the old
    // one.
    if (r > 1 && r <= n) default_option = r;
    if (r < 1) r = -1;
    return r;
}

std::int32_t UI_OPTION_MENU(std::int32_t viewport, TextIn title,
                            std::span<const FixedText<32>> labels,
                            std::span<const FixedText<64>> helps, std::int32_t n,
                            std::int32_t& default_option, std::span<std::uint8_t> scratch,
                            std::int32_t scratch_size) {
    FixedText<128> error_text;
    return WINPRM_BUTTON_MENU(viewport, title, labels, helps, n, default_option, scratch,
                              scratch_size, error_text.span());
}

namespace {
// The verb and the qualifier of the option last chosen (by its qualifier
// or from the menu).
std::string g_chosen_verb;
std::string g_chosen_option;

void note_chosen(const OptionMenu& menu, std::int32_t choice) {
    // Option 2 maps to qualifier 0, because option 1 has none; lower choices record the verb with
    // an empty option.
    const std::size_t k = static_cast<std::size_t>(choice >= 2 ? choice - 2 : 0);
    g_chosen_verb = menu.title;
    g_chosen_option = choice >= 2 && k < menu.qualifiers.size() ? std::string(text_trim(menu.qualifiers[k].view()))
                                                                 : std::string();
}
}  // namespace

std::string option_menu_chosen(std::string_view verb) {
    return text_trim(verb) == g_chosen_verb ? g_chosen_option : std::string();
}

std::int32_t option_menu_qualifier(const OptionMenu& menu) {
    std::int32_t choice = 0;
    // The loop does not stop at a hit, so the last qualifier present wins: with the first and
    // third given, the answer is 4. The value and number read are not used.
    for (std::size_t i = 0; i < menu.qualifiers.size(); ++i) {
        FixedText<80> value;
        float number = 0.0F;
        if (ui_command_item_seam(menu.qualifiers[i].view(), value.span(), number) != 0)
            choice = static_cast<std::int32_t>(i) + 2;
    }
    // A result of 0 is noted as well, which clears the option of an earlier run.
    note_chosen(menu, choice);
    return choice;
}

std::int32_t option_menu_choose(OptionMenu& menu, std::int32_t viewport,
                                std::span<std::uint8_t> scratch) {
    const std::int32_t choice = option_menu_qualifier(menu);
    if (choice != 0) return choice;
    const std::int32_t picked =
        UI_OPTION_MENU(viewport, menu.title, menu.labels, menu.helps, menu.count(), menu.default_option, scratch,
                       static_cast<std::int32_t>(scratch.size()));
    note_chosen(menu, picked);
    return picked;
}

// Shows one menu, or two in a row, and returns the 1-based place in the full list. Levels 0 and 1
// make the first menu, and the 2s right after a 1 are its submenu. With levels 0, 1, 2, 2, 0 the
// first menu holds entries 1, 2 and 5; picking its second opens entries 3 and 4, and picking the
// second there returns 4. default_option counts within the first menu, not the full list.
std::int32_t UI_SUBMENUS(std::int32_t viewport, TextIn title,
                         std::span<const FixedText<32>> labels,
                         std::span<const FixedText<64>> helps,
                         std::span<const std::int32_t> levels, std::int32_t n,
                         std::int32_t& default_option, std::span<std::uint8_t> scratch,
                         std::int32_t scratch_size) {
    if (n < 1 || n > kMaxSubmenuEntries) return -1;
    const auto count = static_cast<std::size_t>(n);
    if (labels.size() < count || helps.size() < count || levels.size() < count) return -1;

    FixedText<128> error_text;
    auto show = [&](const std::vector<std::size_t>& entries, std::int32_t& dflt) {
        std::vector<FixedText<32>> l;
        std::vector<FixedText<64>> h;
        for (std::size_t e : entries) {
            l.push_back(labels[e]);
            h.push_back(helps[e]);
        }
        return WINPRM_BUTTON_MENU(viewport, title, std::span<const FixedText<32>>(l),
                                  std::span<const FixedText<64>>(h),
                                  static_cast<std::int32_t>(entries.size()), dflt, scratch,
                                  scratch_size, error_text.span());
    };

    std::vector<std::size_t> first;
    for (std::size_t i = 0; i < count; ++i)
        if (levels[i] == 0 || levels[i] == 1) first.push_back(i);
    if (first.empty()) return -1;
    const std::int32_t r = show(first, default_option);
    if (r < 1) return -1;
    const std::size_t chosen = first[static_cast<std::size_t>(r - 1)];
    if (levels[chosen] != 1) return static_cast<std::int32_t>(chosen) + 1;

    std::vector<std::size_t> members;
    for (std::size_t i = chosen + 1; i < count && levels[i] == 2; ++i) members.push_back(i);
    if (members.empty()) return static_cast<std::int32_t>(chosen) + 1;
    std::int32_t second_default = 1;
    const std::int32_t r2 = show(members, second_default);
    if (r2 < 1) return -1;
    return static_cast<std::int32_t>(members[static_cast<std::size_t>(r2 - 1)]) + 1;
}

OptionMenu option_menu_make(std::string_view title, std::span<const OptionMenuRow> rows) {
    OptionMenu m;
    m.title = std::string(title);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Row 0 gets no qualifier, which is why qualifier i belongs to option i + 2.
        if (i > 0) m.qualifiers.emplace_back(rows[i].qualifier);
        m.labels.emplace_back(rows[i].label);
        m.helps.emplace_back(rows[i].help);
    }
    return m;
}

StatusCode option_menu_unanswered(std::string_view verb, std::span<const FixedText<16>> qualifiers) {
    std::vector<std::string_view> names;
    // The reference matters: the views point into the caller's array, and a copied element would
    // leave them dangling.
    for (const FixedText<16>& q : qualifiers) names.push_back(q.view());
    return option_menu_unanswered(verb, std::span<const std::string_view>(names));
}

StatusCode option_menu_unanswered(std::string_view verb, std::span<const std::string_view> qualifiers) {
    const std::string head = std::string(text_trim(verb)) + " needs one of its options";
    const std::size_t room = kNoOneToAnswerWords - kNoOneToAnswer.size() - 2;
    std::string list;
    for (const std::string_view q : qualifiers) {
        const std::string_view name = text_trim(q);
        if (name.empty()) continue;
        // In the test below, 2 stands for " (" and 6 for ", ..." plus ")", which leaves space to
        // close the sentence after a cut.
        const std::string next = (list.empty() ? "" : ", ") + std::string(name);
        // Room is kept for ", ...".
        if (head.size() + 2 + list.size() + next.size() + 6 > room) {
            list += ", ...";
            break;
        }
        list += next;
    }
    // A menu no qualifier picks from (POSTER's) is the verb's only way.
    err_set_pending_detail(ui_no_one_to_answer(list.empty() ? std::string(text_trim(verb)) + " works from its menu"
                                                            : head + " (" + list + ")"));
    return -1;
}

StatusCode option_menu_run(OptionMenu& menu, const std::function<StatusCode(std::int32_t option)>& run,
                           const std::function<void()>& shown) {
    constexpr StatusCode kCancelled = 1029;
    std::int32_t option = option_menu_qualifier(menu);
    if (option != 0) return run(option);
    if (ui_unattended()) return option_menu_unanswered(menu.title, menu.qualifiers);

    // At the 240 bytes per option that WINPRM_BUTTON_MENU asks for, this takes at most 16 options:
    // 17 would need 4080 + 22 and more for the title.
    std::vector<std::uint8_t> scratch(4096);
    // While the loop runs, what its options draw leaves the menu its rows.
    struct Running {
        // Counted rather than flagged, so a menu loop started by an option does not end the outer
        // one's claim; the destructor covers the different returns below.
        Running() { ++g_state.loops; }
        ~Running() { --g_state.loops; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    } running;
    for (;;) {
        StatusCode status = 0;
        WIN_SELECT(11, status);
        std::int32_t viewport = 0;
        WIN_VIEWPORT(kWinMessageLine, viewport, status);
        // Only for this loop's own menu: not for the menus its options show
        // (POSTER's from PEAKS), which would take other rows.
        g_state.loop_shown = shown;
        option = option_menu_choose(menu, viewport, scratch);
        g_state.loop_shown = nullptr;
        // Cancel and a menu that could not be shown both end the verb with 0.
        if (option <= 1) return 0;
        status = run(option);
        // An error ends the loop unless a break is pending: an option broken off that way leads
        // back to the menu.
        if (status != 0 && status != kCancelled && BRK_PENDING() == 0) return status;
        // Clearing the break keeps it from carrying over into the next option.
        BRK_SET(0);
    }
}

}  // namespace drav
