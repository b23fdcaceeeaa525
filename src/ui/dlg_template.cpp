/*
 * Builds dialog templates in memory by appending controls in order, finds a control again by its
 * identifier, and gathers radio buttons into runs. Controls appended here have their text cut to
 * the limit first. Their order matters, because the runs are formed by walking it.
 */
#include "ui/dlg_template.h"

#include <utility>

namespace drav {

const DialogControl* DialogTemplate::find(std::int32_t id) const {
    for (const DialogControl& c : controls) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

void dlg_add_wide_string(DialogTemplate& tmpl, DialogControl control) {
    if (control.text.size() > kDlgControlText) control.text.resize(kDlgControlText);
    tmpl.controls.push_back(std::move(control));
}

void dlg_add_control(DialogTemplate& tmpl, std::int32_t id, DialogControlKind kind,
                     std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy,
                     std::string text) {
    DialogControl c;
    c.id = id;
    c.kind = kind;
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    c.text = std::move(text);
    c.tab_stop = kind != DialogControlKind::static_text && kind != DialogControlKind::group_box;
    dlg_add_wide_string(tmpl, std::move(c));
}

std::vector<std::vector<std::int32_t>> dlg_radio_runs(const DialogTemplate& tmpl) {
    std::vector<std::vector<std::int32_t>> runs;
    bool open = false;
    for (const DialogControl& c : tmpl.controls) {
        // Tested before the kind, so a label or box that starts a group closes the run too, while
        // a radio button with the flag closes one run and opens the next.
        if (c.group) open = false;
        if (c.kind != DialogControlKind::radio_button) continue;
        if (!open) {
            runs.emplace_back();
            open = true;
        }
        runs.back().push_back(c.id);
    }
    return runs;
}

DialogMetrics dlg_default_metrics() {
    DialogMetrics m;
    m.text_width = [](std::string_view text) { return static_cast<std::int32_t>(8 * text.size()); };
    m.char_height = 16;
    return m;
}

}  // namespace drav
