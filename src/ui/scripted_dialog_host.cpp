/*
 * Plays the part of the user for dialogs, with answers queued beforehand by the expect_ functions.
 * Those functions append steps to one queue; a dialog call records what it was asked to show,
 * takes the front step, and turns it into a return value or into callbacks on the request. For
 * dialogs built from a template, a ScriptedDialog holds the control state in memory and calls the
 * dialog procedure synchronously for each reported event. The procedure may move the focus or end
 * the dialog during such a call, so actions check that state again before they go on.
 */
#include "ui/scripted_dialog_host.h"

#include "ui/editor.h"
#include "ui/list_editor.h"
#include "ui/events.h"
#include <algorithm>

namespace drav {

namespace {

const char* type_name(MessageBoxType type) {
    switch (type) {
        case MessageBoxType::warning: return "warning";
        case MessageBoxType::information: return "information";
        case MessageBoxType::ok_cancel: return "ok_cancel";
        case MessageBoxType::yes_no: return "yes_no";
        case MessageBoxType::retry_cancel: return "retry_cancel";
    }
    // Reached only for a value outside the enumerators above, so that an error text can still be
    // built.
    return "?";
}

using CKind = DialogControlKind;

// Check boxes and radio buttons count here because click() accepts them; press_enter() uses a
// narrower test of its own.
bool is_button(CKind k) {
    return k == CKind::check_box || k == CKind::radio_button || k == CKind::push_button ||
           k == CKind::default_button;
}
bool is_list(CKind k) { return k == CKind::drop_list || k == CKind::drop_combo; }

}  // namespace

// ---- ScriptedDialog ------------------------------------------------------------------

ScriptedDialog::ScriptedDialog(DialogTemplate tmpl, DialogProc proc, WindowHandle window)
    : tmpl_(std::move(tmpl)), proc_(std::move(proc)), window_(window) {
    for (const DialogControl& d : tmpl_.controls) {
        Control c;
        c.def = d;
        // The text of a drop list comes from its selection, so the template text is not taken
        // over; until an entry is selected, text() gives an empty string.
        if (d.kind != CKind::drop_list) c.text = d.text;
        controls_.push_back(std::move(c));
    }
}

// The first control with the id wins when ids repeat. The pointer stays valid for the life of the
// dialog, because controls_ is filled in the constructor and not resized afterwards; type(),
// choose() and click() rely on this when they hold it across calls into the procedure.
ScriptedDialog::Control* ScriptedDialog::find(std::int32_t id) {
    for (Control& c : controls_) {
        if (c.def.id == id) return &c;
    }
    return nullptr;
}

const ScriptedDialog::Control* ScriptedDialog::find(std::int32_t id) const {
    for (const Control& c : controls_) {
        if (c.def.id == id) return &c;
    }
    return nullptr;
}

// Tests the template's flags, which do not change after construction, so a control that cannot
// take the focus at the start never can.
bool ScriptedDialog::can_focus(const Control& c) const {
    return c.def.visible && !c.def.disabled && c.def.kind != CKind::static_text &&
           c.def.kind != CKind::group_box;
}

void ScriptedDialog::report(DialogEvent::Kind kind, std::int32_t id) {
    // Once end() has run the procedure hears nothing more, even when it ended the dialog halfway
    // through an action that would report further events.
    if (ended_ || !proc_) return;
    proc_(*this, DialogEvent{kind, id});
}

void ScriptedDialog::start() { report(DialogEvent::Kind::start, 0); }

bool ScriptedDialog::move_focus(std::int32_t id) {
    if (ended_) return false;
    const Control* c = find(id);
    if (c == nullptr || !can_focus(*c)) return false;
    // Focusing the control that already has the focus succeeds without any event.
    if (focus_ == id) return true;
    const std::int32_t old = focus_;
    // The new focus is stored before the old control's focus_out is reported, so that the
    // procedure can take it back from inside that event. Going from 5 to 7, a set_focus(5) during
    // focus_out of 5 leaves focus_ at 5; the test below then fails and 7 gets no focus_in from
    // this call. The result is still true, so callers compare focus_ themselves.
    focus_ = id;
    if (old != 0) report(DialogEvent::Kind::focus_out, old);
    if (focus_ == id) report(DialogEvent::Kind::focus_in, id);
    return true;
}

void ScriptedDialog::focus(std::int32_t id) {
    if (ended_) return;
    if (!move_focus(id)) errors.push_back("control " + std::to_string(id) + " cannot take the focus");
}

void ScriptedDialog::type(std::int32_t id, std::string_view text) {
    if (ended_) return;
    Control* c = find(id);
    if (c == nullptr || (c->def.kind != CKind::edit && c->def.kind != CKind::drop_combo)) {
        errors.push_back("control " + std::to_string(id) + " takes no typing");
        return;
    }
    focus(id);
    // A refused focus, a focus taken back by the procedure, or a dialog ended by it all stop the
    // typing here, before the text changes.
    if (ended_ || focus_ != id) return;
    c->text = std::string(text);
    // Typed text is no longer tied to a list entry, even if it equals one.
    c->selection = -1;
}

void ScriptedDialog::choose(std::int32_t id, std::int32_t index) {
    if (ended_) return;
    Control* c = find(id);
    if (c == nullptr || !is_list(c->def.kind) || index < 0 ||
        index >= static_cast<std::int32_t>(c->items.size())) {
        errors.push_back("control " + std::to_string(id) + " has no entry " + std::to_string(index));
        return;
    }
    focus(id);
    // The index checked above still holds after the procedure has run, since entries can be added
    // but not removed.
    if (ended_ || focus_ != id) return;
    c->selection = index;
    c->text = c->items[static_cast<std::size_t>(index)];
    // Selection and text are both set before the report, so the procedure reads the new entry.
    report(DialogEvent::Kind::selection_changed, id);
}

void ScriptedDialog::click(std::int32_t id) {
    if (ended_) return;
    Control* c = find(id);
    if (c == nullptr || !is_button(c->def.kind)) {
        errors.push_back("control " + std::to_string(id) + " is not a button");
        return;
    }
    focus(id);
    // The click is lost before any check mark changes if the button did not keep the focus.
    if (ended_ || focus_ != id) return;
    if (c->def.kind == CKind::check_box) c->checked = !c->checked;
    if (c->def.kind == CKind::radio_button) {
        // Clears the whole run that holds the button, then sets the one clicked: with 10, 11 and
        // 12 in a run and 10 on, a click on 11 turns all three off and then 11 on. A button found
        // in no run is just switched on.
        for (const std::vector<std::int32_t>& run : dlg_radio_runs(tmpl_)) {
            if (std::find(run.begin(), run.end(), id) == run.end()) continue;
            for (std::int32_t other : run) {
                if (Control* o = find(other)) o->checked = false;
            }
        }
        c->checked = true;
    }
    report(DialogEvent::Kind::clicked, id);
}

void ScriptedDialog::press_enter() {
    const Control* c = find(focus_);
    // A focused check box or radio button does not count, so ENTER there means OK. The same holds
    // with no focus, when the lookup finds no control.
    const bool button = c != nullptr && (c->def.kind == CKind::push_button ||
                                         c->def.kind == CKind::default_button);
    report(DialogEvent::Kind::clicked, button ? focus_ : kDlgIdOk);
}

void ScriptedDialog::press_escape() { report(DialogEvent::Kind::clicked, kDlgIdCancel); }

void ScriptedDialog::tab() {
    if (ended_ || controls_.empty()) return;
    std::size_t at = 0;
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (controls_[i].def.id == focus_) at = i;
    }
    for (std::size_t step = 1; step <= controls_.size(); ++step) {
        // Wraps round past the last control: with four controls and the focus at index 2, the
        // order tried is 3, 0, 1, 2. The last step comes back to the starting control, so a sole
        // tab stop keeps the focus, without events.
        const Control& c = controls_[(at + step) % controls_.size()];
        if (c.def.tab_stop && can_focus(c)) {
            focus(c.def.id);
            return;
        }
    }
}

void ScriptedDialog::time_out() {
    if (ended_) return;
    if (timer_ < 0) {
        errors.push_back("no timer runs");
        return;
    }
    // Cleared before the report, so that a timer the procedure starts while handling the event is
    // kept.
    timer_ = -1;
    report(DialogEvent::Kind::timer, 0);
}

std::vector<std::string> ScriptedDialog::items(std::int32_t id) const {
    const Control* c = find(id);
    return c != nullptr ? c->items : std::vector<std::string>{};
}

std::string ScriptedDialog::text(std::int32_t id) const {
    const Control* c = find(id);
    if (c == nullptr) return {};
    if (c->def.kind == CKind::drop_list) {
        // A selection of 0 or more is a valid index here, as choose() and set_list_selection()
        // check the range and the list never shrinks.
        return c->selection >= 0 ? c->items[static_cast<std::size_t>(c->selection)] : std::string();
    }
    return c->text;
}

void ScriptedDialog::set_text(std::int32_t id, std::string_view text) {
    Control* c = find(id);
    if (c == nullptr || c->def.kind == CKind::drop_list) return;
    c->text = std::string(text);
    // Text set directly replaces the link to an entry, as typing does.
    if (c->def.kind == CKind::drop_combo) c->selection = -1;
}

bool ScriptedDialog::checked(std::int32_t id) const {
    const Control* c = find(id);
    return c != nullptr && c->checked;
}

void ScriptedDialog::set_checked(std::int32_t id, bool on) {
    // Sets this one mark without an event and without touching the others in a radio run, unlike
    // click().
    if (Control* c = find(id)) c->checked = on;
}

std::int32_t ScriptedDialog::list_count(std::int32_t id) const {
    const Control* c = find(id);
    return c != nullptr ? static_cast<std::int32_t>(c->items.size()) : 0;
}

std::string ScriptedDialog::list_item(std::int32_t id, std::int32_t index) const {
    const Control* c = find(id);
    if (c == nullptr || index < 0 || index >= static_cast<std::int32_t>(c->items.size())) return {};
    return c->items[static_cast<std::size_t>(index)];
}

std::int32_t ScriptedDialog::list_selection(std::int32_t id) const {
    const Control* c = find(id);
    // An unknown control and a list with nothing selected both give -1.
    return c != nullptr ? c->selection : -1;
}

void ScriptedDialog::set_list_selection(std::int32_t id, std::int32_t index) {
    Control* c = find(id);
    if (c == nullptr || !is_list(c->def.kind)) return;
    // An index out of range clears the selection but leaves a combo's text as it was. Neither path
    // reports selection_changed, so the procedure can call this without triggering itself.
    if (index < 0 || index >= static_cast<std::int32_t>(c->items.size())) {
        c->selection = -1;
        return;
    }
    c->selection = index;
    c->text = c->items[static_cast<std::size_t>(index)];
}

bool ScriptedDialog::add_list_item(std::int32_t id, std::string_view text) {
    Control* c = find(id);
    if (c == nullptr || !is_list(c->def.kind)) return false;
    // New entries go at the end, which keeps a current selection pointing at the same entry.
    c->items.emplace_back(text);
    return true;
}

// A refusal is ignored here, whereas focus() notes it in errors.
void ScriptedDialog::set_focus(std::int32_t id) { move_focus(id); }

void ScriptedDialog::select_text(std::int32_t id) { selected_ = id; }

// No time is measured: the value is kept until time_out() fires it, another start replaces it or
// end() clears it.
void ScriptedDialog::start_timer(std::int32_t milliseconds) { timer_ = milliseconds; }

void ScriptedDialog::end(std::int32_t result) {
    // The first result stands; later calls change nothing.
    if (ended_) return;
    ended_ = true;
    result_ = result;
    timer_ = -1;
}

// ---- ScriptedDialogHost --------------------------------------------------------------

void ScriptedDialogHost::push_step(std::string kind, std::any step) {
    // The kind string and the type inside the std::any must match what the taking function asks
    // for: take() compares the kind first, then needs the exact step type to get it out.
    steps_.push_back({std::move(kind), std::move(step)});
}

void ScriptedDialogHost::expect_message_box(MessageBoxType type, int answer,
                                            std::optional<std::string> message) {
    push_step("message_box", MessageBoxStep{type, answer, std::move(message)});
}

void ScriptedDialogHost::expect_file_dialog(std::optional<std::string> chosen) {
    push_step("file_dialog", FileDialogStep{std::move(chosen)});
}

void ScriptedDialogHost::expect_colour(std::optional<SystemColour> chosen,
                                       std::function<void(CustomColours&)> edit_custom) {
    push_step("colour", ColourStep{chosen, std::move(edit_custom)});
}

void ScriptedDialogHost::expect_print_dialog(std::optional<std::string> pdf_file) {
    push_step("print_dialog", PrintDialogStep{std::move(pdf_file), std::nullopt});
}

void ScriptedDialogHost::expect_print_dialog_printer(std::string printer) {
    push_step("print_dialog", PrintDialogStep{std::nullopt, std::move(printer)});
}

void ScriptedDialogHost::expect_print_dialog_as_given() {
    push_step("print_dialog", PrintDialogStep{std::nullopt, std::nullopt, true});
}

bool ScriptedDialogHost::print_dialog(PrinterSetup& printer) {
    // Recorded before the step can select another output, so the list shows the set-up the dialog
    // was opened with.
    print_dialog_files.push_back(printer.pdf_file());
    std::optional<PrintDialogStep> step = take<PrintDialogStep>("print_dialog");
    if (!step) return false;
    // Confirms without touching the printer; it has to come before the tests below, where a step
    // with neither field set means cancel.
    if (step->as_given) return true;
    if (step->pdf_file) {
        printer.select_pdf_file(*step->pdf_file);
        return true;
    }
    if (step->printer) {
        printer.select_printer(*step->printer);
        return true;
    }
    return false;
}

void ScriptedDialogHost::expect_edit_text(std::function<void(TextEditor&)> user) {
    push_step("edit_text", EditTextStep{std::move(user)});
}

int ScriptedDialogHost::edit_text(TextEditor& editor) {
    editor_titles.push_back(editor.title());
    // The step leaves the queue before the user function runs, so dialogs opened by the editor
    // take the steps after it.
    std::optional<EditTextStep> step = take<EditTextStep>("edit_text");
    if (!step) return -1;
    if (step->user) step->user(editor);
    if (!editor.ended()) {
        errors.push_back("the text editor was left open");
        // Ends an editor the step left open, after noting it; the call still returns 0, as the
        // editor was shown.
        editor.press(kEdButtonCancel);
    }
    return 0;
}

void ScriptedDialogHost::expect_edit_list(std::function<void(ListEditor&)> user) {
    push_step("edit_list", EditListStep{std::move(user)});
}

int ScriptedDialogHost::edit_list(ListEditor& editor) {
    editor_titles.push_back(editor.title());
    std::optional<EditListStep> step = take<EditListStep>("edit_list");
    if (!step) return -1;
    if (step->user) step->user(editor);
    if (!editor.ended()) {
        errors.push_back("the list editor was left open");
        editor.end(kDlgIdCancel);
    }
    return 0;
}

bool ScriptedDialogHost::clipboard_text(std::string& text) {
    // On failure the caller's text is left alone. The clipboard uses no step and is not listed in
    // shown.
    if (!clipboard_readable) return false;
    text = clipboard;
    return true;
}

void ScriptedDialogHost::set_clipboard_text(std::string_view text) { clipboard = text; }

void ScriptedDialogHost::expect_button_menu(int choice, std::vector<int> focus,
                                            std::optional<ButtonMenuMove> move) {
    push_step("button_menu", ButtonMenuStep{choice, std::move(focus), move});
}

void ScriptedDialogHost::expect_popup_menu(std::optional<int> choice) {
    push_step("popup_menu", PopupMenuStep{choice});
}

void ScriptedDialogHost::expect_dialog(std::function<void(ScriptedDialog&)> act) {
    push_step("dialog", DialogStep{std::move(act)});
}

int ScriptedDialogHost::template_dialog(const DialogTemplate& tmpl, const DialogProc& proc) {
    // Recorded first, so the count used for the window handle below already includes this dialog:
    // the first gets 0x7D10 + 1 = 0x7D11, and a dialog opened from inside it gets a higher one.
    dialogs.push_back(tmpl);
    std::optional<DialogStep> step = take<DialogStep>("dialog");
    if (!step) return -1;
    ScriptedDialog dialog(tmpl, proc, static_cast<WindowHandle>(0x7D10 + dialogs.size()));
    dialog.start();
    // If the procedure ended the dialog during start, the step still runs, but its focus, click
    // and key actions do nothing.
    if (step->act) step->act(dialog);
    // The dialog's own errors are copied with its title before it goes out of scope, whether or
    // not it ended.
    for (const std::string& e : dialog.errors) errors.push_back("dialog \"" + tmpl.title + "\": " + e);
    if (!dialog.ended()) {
        errors.push_back("dialog \"" + tmpl.title + "\" left open");
        return -1;
    }
    return dialog.result();
}

int ScriptedDialogHost::message_box(WindowHandle owner, MessageBoxType type,
                                    std::string_view message, std::string_view caption) {
    message_boxes.push_back({owner, type, std::string(message), std::string(caption)});
    std::optional<MessageBoxStep> step = take<MessageBoxStep>("message_box");
    if (!step) return kDlgFailed;
    // A wrong type or a missing text is noted, but the scripted answer is still returned, so the
    // run goes on with the step used up.
    if (step->type != type) {
        errors.push_back(std::string("message box of type ") + type_name(type) +
                         ", the script expects " + type_name(step->type));
    }
    if (step->message && message.find(*step->message) == std::string_view::npos) {
        errors.push_back("message box \"" + std::string(message) + "\" does not hold \"" +
                         *step->message + "\"");
    }
    return step->answer;
}

int ScriptedDialogHost::file_dialog(const FileDialogRequest& request, std::string& chosen) {
    file_dialogs.push_back(request);
    std::optional<FileDialogStep> step = take<FileDialogStep>("file_dialog");
    // No matching step and a scripted cancel look the same to the caller: 1, with chosen
    // untouched.
    if (!step || !step->chosen) return 1;
    chosen = *step->chosen;
    return 0;
}

bool ScriptedDialogHost::choose_colour(WindowHandle owner, std::string_view title,
                                       SystemColour& colour, CustomColours& custom) {
    // Copies the colour and the custom colours as passed in, before the step changes them.
    colour_dialogs.push_back({owner, std::string(title), colour, custom});
    std::optional<ColourStep> step = take<ColourStep>("colour");
    // On a cancel the custom colours stay unedited too, since edit_custom runs only when a colour
    // is chosen.
    if (!step || !step->chosen) return false;
    if (step->edit_custom) step->edit_custom(custom);
    colour = *step->chosen;
    return true;
}

int ScriptedDialogHost::button_menu(const ButtonMenuRequest& request) {
    button_menus.push_back(request);
    std::optional<ButtonMenuStep> step = take<ButtonMenuStep>("button_menu");
    // A choice below 1 returns before any callback runs, as for a menu that never appeared.
    if (!step || step->choice < 1) return -1;
    // Turns a 1-based option into the button's id, so option 1 is buttons[0]; an option out of
    // range is noted and gives no id.
    auto id_of = [&](int option) -> std::optional<int> {
        if (option < 1 || option > static_cast<int>(request.buttons.size())) {
            errors.push_back("button menu has no option " + std::to_string(option));
            return std::nullopt;
        }
        return request.buttons[static_cast<std::size_t>(option - 1)].id;
    };
    // Shown at its place with dialog base units 8 x 16 (two pixels a unit).
    if (request.shown) request.shown(2 * request.x, 2 * request.y, 2 * request.width, 2 * request.height);
    if (request.focus_changed) request.focus_changed(request.focus_id);
    for (int option : step->focus) {
        std::optional<int> id = id_of(option);
        // A bad option is skipped and the remaining focus moves still happen.
        if (id && request.focus_changed) request.focus_changed(*id);
    }
    if (step->move && request.moved)
        request.moved(step->move->x, step->move->y, step->move->base_x, step->move->base_y);
    // Looked up last, so the callbacks have run even when the choice turns out to be out of range
    // and the result is -1.
    std::optional<int> id = id_of(step->choice);
    return id ? *id : -1;
}

void ScriptedDialogHost::popup_menu(const std::vector<std::string>& labels,
                                    const std::vector<std::int32_t>& ids, bool right_button) {
    popup_menus.push_back({labels, ids, right_button});
    std::optional<PopupMenuStep> step = take<PopupMenuStep>("popup_menu");
    if (!step || !step->choice) return;
    const int choice = *step->choice;
    // Checked against ids rather than labels, because the id is what gets sent.
    if (choice < 1 || choice > static_cast<int>(ids.size())) {
        errors.push_back("pop-up menu has no item " + std::to_string(choice));
        return;
    }
    // The command is handed over by a direct call with its step already taken, so a dialog it
    // opens during that call takes the next step.
    main_window_proc(V_GET_HWND(), WindowMessage::kCommand, ids[static_cast<std::size_t>(choice - 1)],
                     0);
}

}  // namespace drav
