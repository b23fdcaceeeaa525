// Dialogs built in memory: the template of a dialog (its frame and its
// controls, in dialog units), and what a dialog procedure and the host that
// shows the dialog say to each other.
//
// Dialog units: a horizontal unit is a quarter, a vertical unit an eighth of
// the dialog font's character cell.  The layout measures texts in template
// pixels, two to a horizontal dialog unit (a font whose average character is
// 8 template pixels wide and 16 high).
//
// The procedure (for example dlg_form_proc, ui/dlg_form.h) is told what the
// user did through DialogEvent and acts on the dialog through DialogView.
// The host (ui/dialog_host.h) makes the controls from the template, reports
// the events and runs the modal loop until the procedure ends the dialog.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/vlib.h"

namespace drav {

// Identifiers of the two standard buttons; a dialog ended by one of them
// reports its identifier.
constexpr std::int32_t kDlgIdOk = 1;
constexpr std::int32_t kDlgIdCancel = 2;

enum class DialogControlKind : std::uint8_t {
    static_text,     // left-aligned, no word wrap
    edit,            // border, horizontal auto-scroll
    check_box,       // automatic check box; its text is shown beside it
    radio_button,    // automatic radio button
    push_button,
    default_button,  // the default push button (ENTER)
    group_box,       // a frame with a caption around other controls
    drop_list,       // drop-down list: a choice only
    drop_combo,      // drop-down combo: a choice or typed text
};

struct DialogControl {
    std::int32_t id = 0;
    DialogControlKind kind = DialogControlKind::static_text;
    std::int32_t x = 0;  // dialog units, from the dialog's client origin
    std::int32_t y = 0;
    std::int32_t cx = 0;
    std::int32_t cy = 0;  // drop-down lists: the height with the list open
    std::string text;     // at most kDlgControlText characters
    bool visible = true;
    bool disabled = false;
    bool group = false;     // starts a group (radio runs end here)
    bool tab_stop = false;
    bool mnemonic = false;  // "&" marks a mnemonic ("&&" shows one "&")
    bool operator==(const DialogControl&) const = default;
};

constexpr std::size_t kDlgControlText = 132;

struct DialogTemplate {
    std::string title;
    std::int32_t x = 8;  // dialog units from the main window's client origin
    std::int32_t y = 16;
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    std::vector<DialogControl> controls;  // creation order, which is the tab order

    // The control with that identifier, or nullptr.
    const DialogControl* find(std::int32_t id) const;
};

// Append one control (its text cut to kDlgControlText characters).
void dlg_add_wide_string(DialogTemplate& tmpl, DialogControl control);
// Append a control at x, y of size cx, cy (dialog units); every kind but
// static texts and group boxes is a tab stop.
void dlg_add_control(DialogTemplate& tmpl, std::int32_t id, DialogControlKind kind,
                     std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy,
                     std::string text);

// The runs of radio buttons: walking the controls in order, a control with
// `group` ends the run before it, and every radio button joins the current
// run.  Each run lists its identifiers in order.
std::vector<std::vector<std::int32_t>> dlg_radio_runs(const DialogTemplate& tmpl);

// How the host measures texts.
struct DialogMetrics {
    // Width of a text as shown, in template pixels (two to a dialog unit).
    std::function<std::int32_t(std::string_view)> text_width;
    // Character height of the main window's font, in template pixels.
    std::int32_t char_height = 16;
};
// 8 template pixels per character, character height 16.
DialogMetrics dlg_default_metrics();

struct DialogEvent {
    enum class Kind : std::uint8_t {
        start,              // the controls exist; nothing is shown yet
        focus_in,           // control id got the keyboard focus
        focus_out,          // control id lost it
        selection_changed,  // the user picked another entry of list id
        clicked,            // button id was clicked (ESC and the close box click 2)
        timer,              // the timer started by start_timer ran out
    };
    Kind kind = Kind::start;
    std::int32_t id = 0;
};

// What a dialog procedure asks of the dialog being shown.  Identifiers that
// name no control are ignored (queries give empty answers).
class DialogView {
public:
    virtual ~DialogView() = default;

    // The dialog's window (owner of the boxes it raises).
    virtual WindowHandle window() const = 0;
    // The control's text: an edit's or a combo's text, a drop-down list's
    // selected entry, a button's or a static's caption.
    virtual std::string text(std::int32_t id) const = 0;
    virtual void set_text(std::int32_t id, std::string_view text) = 0;
    // Check boxes and radio buttons; setting one does not change the others.
    virtual bool checked(std::int32_t id) const = 0;
    virtual void set_checked(std::int32_t id, bool on) = 0;
    // Drop-down lists and combos.
    virtual std::int32_t list_count(std::int32_t id) const = 0;
    virtual std::string list_item(std::int32_t id, std::int32_t index) const = 0;
    // The selected entry, -1 when none (a combo whose text is not an entry).
    virtual std::int32_t list_selection(std::int32_t id) const = 0;
    virtual void set_list_selection(std::int32_t id, std::int32_t index) = 0;
    // Append an entry; false when the control has no list.
    virtual bool add_list_item(std::int32_t id, std::string_view text) = 0;
    // Move the keyboard focus (the focus events follow before it returns
    // when the dialog is shown).
    virtual void set_focus(std::int32_t id) = 0;
    // Select the whole text of an edit or combo.
    virtual void select_text(std::int32_t id) = 0;
    // Start (or restart) the single timer; a timer event follows once.
    virtual void start_timer(std::int32_t milliseconds) = 0;
    // End the dialog with a result; later events are not reported.
    virtual void end(std::int32_t result) = 0;
};

using DialogProc = std::function<void(DialogView& view, const DialogEvent& event)>;

}  // namespace drav
