// Message boxes and the file and colour choosers.
//
// Two layers: the dialog layer (DLG_..., dlg_...) takes zero-terminated
// texts and talks to the installed DialogHost (ui/dialog_host.h); the calling
// layer (WINPRM_..., UI_FILE_DIALOG) takes the program's fixed-length texts.
// Boxes are owned by the main window and centred on its client area; the
// placement arithmetic is dlg_centre_box, which the hosts apply.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/text.h"
#include "ui/dialog_host.h"
#include "ui/framebuffer.h"

namespace drav {

// ---- Placement ---------------------------------------------------------------------

// The top-left corner (screen coordinates) of a box of box_w x box_h centred
// on client, the owner's client area in screen coordinates: x = client x +
// (client w - box w + 1) / 2 (division truncating), y likewise; then kept on a
// screen of screen_w x screen_h: x at most screen_w - box_w, then at least 0;
// the same for y.
void dlg_centre_box(PixelRect client, int box_w, int box_h, int screen_w, int screen_h, int& x,
                    int& y);

// ---- Message boxes: the dialog layer (texts end at their first NUL) ------------

// Show the box through the dialog host, owned by owner (0: the main window);
// the platform's answer (kDlgOk ... kDlgNo, or kDlgFailed).
int dlg_message_box(WindowHandle owner, const char* message, const char* caption,
                    MessageBoxType type);
// Warning or information icon with OK; the box's answer (kDlgOk once closed).
int DLG_WARNING(const char* message, const char* caption);
int DLG_INFO(const char* message, const char* caption);
// Question with OK and Cancel: 0 for OK, 1 otherwise.
int DLG_OK_CANCEL(const char* message, const char* caption);
// Question with Yes and No: 0 for Yes, 1 otherwise.
int DLG_YES_NO(const char* message, const char* caption);

// ---- Message boxes: the calling layer ---------------------------------------------
// The message is copied into a 1024-character work field and the caption into
// one of 132, each ended after its last non-blank character (longer texts are
// cut there).

int WINPRM_WARNING_BOX(TextIn message, TextIn caption);
int WINPRM_INFO_BOX(TextIn message, TextIn caption);
int WINPRM_OK_CANCEL(TextIn message, TextIn caption);
int WINPRM_YES_NO(TextIn message, TextIn caption);

// ---- File chooser ---------------------------------------------------------------------

// Build the chooser's request from a start spec of the program's grammar
// ("DRAV$FRAMES:*.mfrm", "C:\data\*.raw", "*"): the spec is split after its
// last directory separator ("\" or "/"), else after its last ":"; the part up
// to there is the directory, turned into a path through the logical names
// and the path layer (the current directory when there is none or it gives
// no path); the rest is the pattern.  Filters: "files in (" pattern ")"
// first unless the pattern is "*.*", "*" or empty, then always "all files
// (*.*)".  The name offered is the name part of offered when it holds no
// wildcard.
void dlg_file_request(std::string_view start_spec, std::string_view offered,
                      std::string_view title, bool save, FileDialogRequest& request);

// The chooser: start_spec and title end at their first NUL; buffer holds the
// name offered (NUL-terminated) and receives the chosen path, NUL-terminated,
// in its first size bytes (size held to the buffer).  0 when a file was
// chosen; 1 when the user cancelled, the chooser failed, or the chosen path
// does not fit the buffer (the buffer then unchanged).
int DLG_FILE_DIALOG(const char* start_spec, const char* title, std::span<char> buffer, int size,
                    int save);

// The file chooser of the parameter dialogs.  Returns 0 when a file was
// chosen (its full path in file_name, blank-padded), -1 otherwise (file_name
// then holds the start spec).  status 0 chosen, 1 cancelled, -2 when size is
// not above 0 (file_name then blank).  mode: bit value 2 selects the save
// chooser (callers pass 1 for input files, 3 for output files); bit value 1
// and tmpl are accepted and not used.  A start spec of "*" alone is first
// widened to "*.*", in the caller's field too.  scratch is the work area
// (its first size bytes): it holds the chosen path, which must also fit
// file_name; a longer path counts as a failure of the chooser.
int UI_FILE_DIALOG(TextOut start_spec, TextIn tmpl, TextIn title, std::span<char> scratch,
                   int size, int mode, TextOut file_name, StatusCode& status);

// ---- Colour chooser ----------------------------------------------------------------------

// Kept for the whole run: the chooser's 16 custom colours (initially black,
// dark red, dark green, olive, dark blue, purple, teal, grey, silver, red,
// green, yellow, blue, magenta, cyan, white) and the title of the current
// chooser (at most 67 characters; a longer title is cut).
struct ColourChooserState {
    CustomColours custom{};
    FixedText<67> title;
};
ColourChooserState& colour_chooser_state();
void colour_chooser_reset();

// The chooser owned by the main window, starting at colour (red + 256 green +
// 65536 blue), with the custom colours of the run and the title (ends at its
// first NUL).  0 with the chosen colour in colour and the custom colours as
// the user left them; -1 when cancelled (colour unchanged).
int DLG_CHOOSE_COLOR(const char* title, std::int32_t& colour);

}  // namespace drav
