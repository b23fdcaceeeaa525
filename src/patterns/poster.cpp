// POSTER: the menus, the forms and the drawing tools.
#include "patterns/poster.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "corrections/spa_services.h"
#include "frames/conic_geometry.h"
#include "frames/beam_geometry.h"
#include "display/cursors_cmd.h"
#include "display/display_state.h"
#include "display/zoom_cmd.h"
#include "frames/fra_pixels.h"
#include "frames/fra_scale.h"
#include "frames/frame_image.h"
#include "frames/geo.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "frames/integrate_geometry.h"
#include "patterns/peak_table.h"
#include "patterns/plots_cmd.h"
#include "patterns/plots_curve.h"
#include "patterns/raw_trace.h"
#include "shell/app.h"
#include "shell/cmd_support.h"
#include "shell/params.h"
#include "support/scratch_buffer.h"
#include "support/mth.h"
#include "support/rounding.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/brk.h"
#include "ui/editor.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/graph_file.h"
#include "ui/keys.h"
#include "ui/option_menu.h"
#include "ui/plot.h"
#include "ui/screen_areas.h"
#include "ui/unattended.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

// The status a tool gives when its user quits. menu_loop treats it like 0, so quitting a tool
// brings the menu back instead of ending POSTER.
constexpr StatusCode kQuit = 1029;

// Line style, text size and cursor shared by the tools of one visit. POSTER_MENU hands its members
// to them by reference, so a tool starts where the one before it ended.
PosterSession g_session;

// ---- Menus -----------------------------------------------------------------------------

constexpr std::array<OptionMenuRow, 7> kMenuRows{{
    {"", "Exit", "Return to master menu"},
    {"", "Draw", "Draw various objects on screen"},
    {"", "Text", "Position text on screen"},
    {"", "Labels", "Label spots / peaks using hkl, I, d, etc."},
    {"", "Clear", "Clear annotations within rectangular region"},
    {"", "Save", "Save annotations to TRACEO file"},
    {"", "Edit", "Edit, clear, and redraw POSTER annotations"},
}};
// The row order is part of the logic: options count from 1, Exit must stay first because menu_loop
// leaves on 1, and options 2 to 6 index kShapes in POSTER_DRAW. A new row has to be matched there.
constexpr std::array<OptionMenuRow, 7> kDrawRows{{
    {"", "Exit", "Return to master menu"},
    {"", "Dot", "Enter dot mode"},
    {"", "Line", "Enter line mode"},
    {"", "Box", "Enter box mode"},
    {"", "Circle", "Enter circle mode"},
    {"", "Arrow", "Enter arrow mode"},
    {"", "Style", "Toggle line style between solid and dashed lines"},
}};

struct Menus {
    OptionMenu main = option_menu_make("POSTER", kMenuRows);
    OptionMenu draw = option_menu_make("Draw", kDrawRows);
};
// Built on first use and kept for the life of the program; poster_reset assigns a fresh Menus over
// it.
Menus& menus() {
    static Menus m;
    return m;
}

// The menu in the module panel; the option, or -1 when it cannot be shown.
std::int32_t show_menu(OptionMenu& menu, std::string_view title) {
    StatusCode status = 0;
    WIN_SELECT(kWinModulePanel, status);
    std::int32_t viewport = 0;
    WIN_VIEWPORT(kWinMessageLine, viewport, status);
    std::vector<std::uint8_t> scratch(4096);
    return UI_OPTION_MENU(viewport, title, menu.labels, menu.helps, menu.count(),
                          menu.default_option, scratch, static_cast<std::int32_t>(scratch.size()));
}

// The menu loop both menus share: run the option while it gives 0 or 1029
// and no break is pending.
StatusCode menu_loop(OptionMenu& menu, const std::function<std::string()>& title,
                     const std::function<StatusCode(std::int32_t)>& run) {
    // The title is a function and is asked again on each round, because an option can change it:
    // the Draw menu shows the current line style. Exit returns 0, a menu that cannot be shown
    // returns -1, and a failing option or a pending break ends the loop with that option's status.
    for (;;) {
        const std::int32_t option = show_menu(menu, title());
        if (option < 0) return -1;
        if (option <= 1) return 0;
        const StatusCode status = run(option);
        if ((status != 0 && status != kQuit) || BRK_PENDING() != 0) return status;
    }
}

// ---- Forms -----------------------------------------------------------------------------

struct Forms {
    // The text form is blanked by POSTER_ASK_TEXT before it is shown, while POSTER_SAVE shows the
    // save form without refilling it.
    ParamTable<1> text;
    ParamTable<2> save;
    Forms() {
        param_table_fill(text, std::array<ParamRow, 1>{{
                                   {"$1", "Text string",
                                    "Enter text string with which to annotate display frame", " ",
                                    kParamText, kParamAsk | kParamRequired, 0.0F, 0.0F},
                               }});
        param_table_fill(save, std::array<ParamRow, 2>{{
                                   {"$1", "TRACEO file", "Enter file name to store POSTER annotations",
                                    "poster.dat", kParamOutputFile, kParamAsk | kParamRequired,
                                    0.0F, 0.0F},
                                   {"$2", "Append (Y/N)", "Enter \"Y\" to append", "N",
                                    kParamTextYesNo, 0, 0.0F, 0.0F},
                               }});
    }
};
Forms& forms() {
    static Forms f;
    return f;
}

// ---- Drawing in area 1 -------------------------------------------------------------------

struct Area {
    std::int32_t x = 0, y = 0, w = 512, h = 512;
    // The size goes into the recorded lines together with the pixel coordinates, so the two must
    // come from the same area.
    PosterArea size() const { return {static_cast<double>(w), static_cast<double>(h)}; }
};

// Area 1 selected, its rectangle; the overlay colour and write mask.
StatusCode begin_overlay(Area& a) {
    // Callers do V_PUSH first and must V_POP on failure as well as on success. On success the
    // overlay write mask stays set, so a caller has to put the full mask back, through end_tool or
    // with V_SET_WMASK(-1).
    StatusCode status = 0;
    WIN_SELECT(kWinImage, status);
    if (status != 0) return status;
    WIN_AREA_RECT(kWinImage, a.x, a.y, a.w, a.h, status);
    // At least 1 by 1, because area_point clamps to 0 .. w - 1 and std::clamp needs an upper bound
    // that is not below the lower one.
    a.w = std::max(a.w, 1);
    a.h = std::max(a.h, 1);
    V_SET_COLOR(V_OVERLAY_COLOR());
    V_SET_WMASK(V_OVERLAY_MASK());
    return 0;
}

// The end of every tool: copy mode, solid lines, the full mask, the
// pointer released and the status line cleared.
StatusCode end_tool(StatusCode status) {
    // Hands the status back unchanged. Figures in exclusive-or must be hidden before this, since
    // erasing them needs the mask and line style they were drawn with.
    V_SET_DRAW_MODE(0);
    V_SET_LINE_STYLE(-1, 1);
    V_SET_WMASK(-1);
    EV_CLIP_POINTER(0, 0, 0, 0, 0);
    CMD_SHOW_MESSAGE(" ");
    return status;
}

// The shape from (x1, y1) to (x2, y2) as the graph-file plotter draws its
// recorded line.
void draw_shape(char shape, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    switch (shape) {
        // A dot is a line one pixel long, so the second point is ignored.
        case 'd': V_LINE(x1, y1, x1 + 1, y1); break;
        case 'l': V_LINE(x1, y1, x2, y2); break;
        case 'b':
        case 'z':
            // The two points may be any opposite corners: the smaller coordinates give the corner
            // and the absolute differences the size. From (30, 40) to (10, 90) this is corner (10,
            // 40), 20 wide and 50 high. The clearing shape 'z' shows the same outline while it is
            // dragged.
            V_RECT(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1));
            break;
        // The first point is passed as it is and the absolute offsets to the second as the two
        // sizes, so dragging left or up gives the same ellipse as dragging right or down.
        case 'e': V_ELLIPSE(x1, y1, std::abs(x2 - x1), std::abs(y2 - y1)); break;
        case 'a': POSTER_ARROW(x1, y1, x2, y2); break;
        default: break;
    }
}

// A figure drawn in exclusive-or: drawn twice it is gone.
struct XorFigure {
    // The function that drew the visible figure. It must capture its coordinates by value: hiding
    // runs it again, and it has to hit exactly the same pixels even though the cursor has moved
    // since.
    std::function<void()> draw;
    bool shown = false;
    void toggle() {
        if (!draw) return;
        // Exclusive-or is switched on for this one drawing and copy mode restored at once, so
        // permanent shapes drawn between two toggles are not affected.
        V_SET_DRAW_MODE(1);
        draw();
        V_SET_DRAW_MODE(0);
        shown = !shown;
    }
    void show(std::function<void()> d) {
        // The old figure is erased with the old function before that is replaced; in the other
        // order its pixels would stay on the screen.
        hide();
        draw = std::move(d);
        toggle();
    }
    void hide() {
        if (shown) toggle();
    }
};

// Where the pointer is in the area, held inside it.
PosterPoint area_point(const Area& a, std::int32_t ex, std::int32_t ey) {
    // Turns screen coordinates into area coordinates. With an area at x 100 and 512 wide, a
    // pointer at 700 gives 511 and one at 50 gives 0.
    return {std::clamp(ex - a.x, 0, a.w - 1), std::clamp(ey - a.y, 0, a.h - 1)};
}

// One event of a tool; the break flag counts as a quit.
struct ToolEvent {
    std::int32_t type = 0, code = 0, x = 0, y = 0;
    // The low bit of the button code decides: an odd code selects, an even one quits.
    bool quit() const { return type == kEventButtonUp && (code & 1) == 0; }
    bool select() const { return type == kEventButtonUp && (code & 1) != 0; }
};
// The position is handed over in area coordinates and converted to screen coordinates before the
// call; the event's x and y come back as screen coordinates, which is why the tools pass them
// through area_point.
ToolEvent next_event(const Area& a, const PosterPoint& at) {
    ToolEvent e;
    e.x = a.x + at.x;
    e.y = a.y + at.y;
    std::int32_t ignored = 0;
    EV_KEYPAD_CURSOR(0.0F, e.type, e.code, e.x, e.y, ignored);
    // Checked after the wait, so an interrupt replaces whatever event arrived and the tools leave
    // by their normal quit path, with their cleanup.
    if (CMD_CHECK_INTERRUPT() != 0) {
        e.type = kEventButtonUp;
        e.code = kButtonRight;
    }
    return e;
}

// Adds to the list what was drawn, in area pixels along with the area's size. The shape letters
// must match those of draw_shape and kShapes, plus 'z' for Clear.
void record_shape(PosterAnnotations& list, const Area& a, char shape, const PosterPoint& p,
                  const PosterPoint& q) {
    const PosterArea s = a.size();
    switch (shape) {
        case 'd': poster_add(list, poster_dot_line(s, p.x, p.y)); break;
        case 'l': poster_add(list, poster_line_line(s, p.x, p.y, q.x, q.y)); break;
        case 'b': poster_add(list, poster_box_line(s, false, p.x, p.y, q.x, q.y)); break;
        // Clearing is recorded as a box line too, with the flag set, so that its place in the
        // order of the list is kept: it wipes what came before it and not what follows.
        case 'z': poster_add(list, poster_box_line(s, true, p.x, p.y, q.x, q.y)); break;
        case 'e': poster_add(list, poster_ellipse_line(s, p.x, p.y, q.x, q.y)); break;
        case 'a': {
            // An arrow is recorded as three plain lines, the shaft and two barbs that start at the
            // first point. The barb ends are rounded exactly as in POSTER_ARROW, so the recorded
            // arrow matches the one on the screen.
            const PosterBarbs b = poster_arrow_barbs(p.x, p.y, q.x, q.y);
            poster_add(list, poster_line_line(s, p.x, p.y, q.x, q.y));
            poster_add(list, poster_line_line(s, p.x, p.y, std::round(b.ax), std::round(b.ay)));
            poster_add(list, poster_line_line(s, p.x, p.y, std::round(b.bx), std::round(b.by)));
            break;
        }
        default: break;
    }
}

}  // namespace

PosterSession& poster_session() { return g_session; }

// Empties the annotations and puts session, menus and forms back to their initial state.
void poster_reset() {
    poster_annotations_reset();
    g_session = PosterSession{};
    menus() = Menus{};
    forms() = Forms{};
}

// ---- The menus ---------------------------------------------------------------------------

StatusCode POSTER_MENU(std::int32_t) {
    // Annotating is choosing from the menu: nobody can, unattended.
    if (ui_unattended()) return option_menu_unanswered("POSTER", std::span<const std::string_view>{});
    PosterAnnotations& list = poster_annotations();
    poster_start(list);
    // A fresh session for each visit: style, text size and cursor carry over between the tools of
    // one visit, not from one visit to the next.
    g_session = PosterSession{};
    PosterSession& s = g_session;
    return menu_loop(menus().main, [] { return std::string("POSTER"); },
                     [&](std::int32_t option) -> StatusCode {
                         switch (option) {
                             case 2: return POSTER_DRAW(list, s.style, s.cursor);
                             case 3: return POSTER_ASK_TEXT(list, s.size, s.cursor);
                             case 4: return POSTER_LABELS(list, s.size, s.cursor);
                             // Clear is the shape tool with 'z': two corners are picked as for a
                             // box, then the rectangle is blanked instead of outlined.
                             case 5: return POSTER_DRAW_SHAPE('z', s.cursor, s.style, list);
                             // A blank file name makes POSTER_SAVE ask for one with its form.
                             case 6: return POSTER_SAVE(" ", list);
                             case 7: return POSTER_EDIT(list);
                             default: return 0;
                         }
                     });
}

// Runs the Draw menu until Exit, which returns 0 and so leads back to the main menu. The style is
// -1 for solid and 0 for dashed, and is a reference into the session, so it holds for later visits
// to this menu as well.
StatusCode POSTER_DRAW(PosterAnnotations& list, std::int32_t& style, PosterPoint& cursor) {
    static constexpr std::array<char, 5> kShapes{'d', 'l', 'b', 'e', 'a'};
    return menu_loop(
        menus().draw,
        [&style] { return std::string(style == -1 ? "Draw (solid)" : "Draw(dashed)"); },
        [&](std::int32_t option) -> StatusCode {
            // Option 5, Circle, gives kShapes[3], which is 'e'. Whatever is not 2 to 6 falls
            // through to the style toggle, so a new option needs its own test above it.
            if (option >= 2 && option <= 6)
                return POSTER_DRAW_SHAPE(kShapes[static_cast<std::size_t>(option - 2)], cursor,
                                         style, list);
            style = style == -1 ? 0 : -1;
            // The change goes into the list as its own line, because the shape lines that follow
            // carry no style: a replay has to meet the switch at this point.
            poster_add(list, poster_style_line(style));
            return 0;
        });
}

// ---- Shapes --------------------------------------------------------------------------------

void POSTER_ARROW(std::int32_t& x1, std::int32_t& y1, std::int32_t& x2, std::int32_t& y2) {
    // The barbs sit at (x1, y1), so the first point picked is the tip of the arrow and the second
    // its tail.
    const PosterBarbs b = poster_arrow_barbs(x1, y1, x2, y2);
    V_LINE(x1, y1, x2, y2);
    V_LINE(x1, y1, static_cast<std::int32_t>(std::round(b.ax)),
           static_cast<std::int32_t>(std::round(b.ay)));
    V_LINE(x1, y1, static_cast<std::int32_t>(std::round(b.bx)),
           static_cast<std::int32_t>(std::round(b.by)));
}

// The loop has two states. While waiting for the first point a cross follows the pointer; after it
// a rubber-band shape does, and the second point fixes the shape and goes back to the first state.
// It runs until a quit and then returns 0, so many shapes can be drawn in one call.
StatusCode POSTER_DRAW_SHAPE(char shape, PosterPoint& cursor, std::int32_t style,
                             PosterAnnotations& list) {
    Area a;
    V_PUSH();
    StatusCode status = begin_overlay(a);
    if (status != 0) {
        V_POP();
        return status;
    }
    V_SET_LINE_STYLE(style, 1);
    // The cursor left by an earlier tool is pulled inside the area as it is now, before the
    // pointer is set there.
    cursor = area_point(a, a.x + cursor.x, a.y + cursor.y);
    const auto place = [&] {
        // The old confinement is released before the new one is set. The print key runs this
        // again, which restores the confinement, the pointer and the message line.
        EV_CLIP_POINTER(0, 0, 0, 0, 0);
        EV_CLIP_POINTER(1, a.x, a.y, a.w, a.h);
        EV_SET_POINTER(a.x + cursor.x, a.y + cursor.y);
        CMD_SHOW_MESSAGE(kPosterDrawMessage);
    };
    place();
    XorFigure cross, band;
    const auto show_cross = [&] {
        // Copied so that the figure keeps the position it was drawn at; capturing the cursor
        // itself would erase at the new position and leave the old cross behind.
        const PosterPoint c = cursor;
        cross.show([c] { V_CROSS(c.x, c.y, 10, 10); });
    };
    const auto show_band = [&](const PosterPoint& p) {
        const PosterPoint c = cursor;
        band.show([shape, p, c] { draw_shape(shape, p.x, p.y, c.x, c.y); });
    };
    show_cross();
    bool second = false;
    PosterPoint first;
    for (;;) {
        const ToolEvent e = next_event(a, cursor);
        if (e.quit()) break;
        if (e.select()) {
            if (!second) {
                first = cursor;
                if (shape == 'd') {
                    // The cross is taken away before the dot is drawn in copy mode. If it were
                    // still there, its later exclusive-or erase would flip pixels of the dot. A
                    // dot needs one point, so the tool stays in its first state.
                    cross.hide();
                    draw_shape('d', first.x, first.y, first.x, first.y);
                    record_shape(list, a, 'd', first, first);
                    show_cross();
                } else {
                    cross.hide();
                    second = true;
                    show_band(first);
                }
            } else {
                // The band goes first for the same reason: the shape drawn next covers the same
                // pixels, and a later erase would punch it out again.
                band.hide();
                if (shape == 'z') {
                    V_SET_BACKGROUND(0);
                    // The write mask set by begin_overlay confines this to the overlay, so the
                    // frame below keeps its pixels.
                    V_CLEAR(std::min(first.x, cursor.x), std::min(first.y, cursor.y),
                            std::abs(cursor.x - first.x), std::abs(cursor.y - first.y));
                } else {
                    draw_shape(shape, first.x, first.y, cursor.x, cursor.y);
                }
                // Recorded after drawing and before the state goes back, while first and cursor
                // still hold the two points.
                record_shape(list, a, shape, first, cursor);
                second = false;
                show_cross();
            }
        } else if (e.type == kEventMouseMove) {
            cursor = area_point(a, e.x, e.y);
            if (second) show_band(first);
            else show_cross();
        } else if (e.type == kEventKey && e.code == kKeyPrint) {
            place();
        }
    }
    // Quitting with one point picked drops that point: the band is erased and nothing is recorded.
    // Both calls do nothing when the figure is not shown, and they come before end_tool because
    // that resets the mask and the line style.
    cross.hide();
    band.hide();
    end_tool(0);
    V_POP();
    return 0;
}

// ---- Texts --------------------------------------------------------------------------------

StatusCode POSTER_TEXT(PosterAnnotations& list, std::array<std::int32_t, 2>& size,
                       PosterPoint& cursor, TextIn text) {
    // A blank text returns 0 at once, before anything on the display is touched.
    const std::string words(text_trim(text));
    if (words.empty()) return 0;
    Area a;
    V_PUSH();
    StatusCode status = begin_overlay(a);
    if (status != 0) {
        V_POP();
        return status;
    }
    // The cell of one character is measured at size 1 by 1; show_box multiplies it by the chosen
    // size, so it must not be measured at a larger one.
    std::int32_t cw = 0, ch = 0, cd = 0;
    V_SET_TEXT_SIZE(1, 1, 0);
    V_TEXT_EXTENT("M", cw, ch, cd);
    // The working copy of the size, held to 1 to 4 in both directions. The caller's size changes
    // only when the text is placed, so quitting leaves it alone; the cursor, by contrast, is
    // updated with each move.
    std::array<std::int32_t, 2> chosen{std::clamp(size[0], 1, 4), std::clamp(size[1], 1, 4)};
    cursor = area_point(a, a.x + cursor.x, a.y + cursor.y);
    bool sizing = false;
    // The size field: 4 x 4 pixels around the text position, kept inside
    // the area; x gives sx, y upward sy.
    const auto field = [&] {
        return PosterPoint{std::clamp(cursor.x, 0, a.w - 4), std::clamp(cursor.y - 3, 0, a.h - 4)};
    };
    const auto place = [&] {
        EV_CLIP_POINTER(0, 0, 0, 0, 0);
        if (sizing) {
            const PosterPoint f = field();
            EV_CLIP_POINTER(1, a.x + f.x, a.y + f.y, 4, 4);
            // The pointer is put on the pixel that stands for the current size, the inverse of the
            // reading in the mouse branch below. A width of 3 is column 2 of the field; a height
            // of 1 is its bottom row and 4 its top row.
            EV_SET_POINTER(a.x + f.x + chosen[0] - 1, a.y + f.y + 4 - chosen[1]);
        } else {
            EV_CLIP_POINTER(1, a.x, a.y, a.w, a.h);
            EV_SET_POINTER(a.x + cursor.x, a.y + cursor.y);
        }
        CMD_SHOW_MESSAGE(kPosterTextMessage);
    };
    place();
    XorFigure box;
    const auto show_box = [&] {
        // With a cell of 8 by 16, five characters at size 2 by 3 make a box of 80 by 48. It rises
        // from the cursor, which is therefore the lower left corner of the text.
        const std::int32_t w = static_cast<std::int32_t>(words.size()) * cw * chosen[0];
        const std::int32_t h = ch * chosen[1];
        const PosterPoint c = cursor;
        box.show([c, w, h] { V_RECT(c.x, c.y - h, w, h); });
    };
    show_box();
    bool placed = false;
    for (;;) {
        const ToolEvent e = next_event(a, sizing ? field() : cursor);
        if (e.quit()) break;
        if (e.select()) {
            placed = true;
            break;
        }
        if (e.type == kEventMouseMove) {
            if (sizing) {
                const PosterPoint f = field();
                // Column 0 to 3 of the field gives width 1 to 4, and the rows count upward in the
                // same way: row 0, the top one, gives 4. The clamp covers a pointer reported
                // outside the field.
                chosen[0] = std::clamp(e.x - a.x - f.x + 1, 1, 4);
                chosen[1] = std::clamp(a.y + f.y + 4 - e.y, 1, 4);
            } else {
                cursor = area_point(a, e.x, e.y);
            }
            show_box();
        } else if (e.type == kEventKey && e.code == kKeyHelp) {
            // The help key switches between moving the text and sizing it. place() must follow,
            // since the two modes confine the pointer to different rectangles.
            sizing = !sizing;
            place();
        } else if (e.type == kEventKey && e.code == kKeyPrint) {
            place();
        }
    }
    // The outline is erased before the text is drawn, so that the erase cannot flip pixels of the
    // letters.
    box.hide();
    if (placed) {
        // The size line goes in ahead of the text it applies to, and only when the size differs
        // from the one last set. POSTER_LABELS relies on this: it must leave the list at the
        // session's size.
        if (chosen != size) {
            size = chosen;
            poster_add(list, poster_size_line(size[0], size[1]));
        }
        poster_add(list, poster_text_line(a.size(), cursor.x, cursor.y, words));
        V_SET_TEXT_SIZE(size[0], size[1], 0);
        V_TEXT(cursor.x, cursor.y, words, -1, -1);
        V_SET_TEXT_SIZE(1, 1, 0);
    }
    end_tool(0);
    V_POP();
    return 0;
}

StatusCode POSTER_ASK_TEXT(PosterAnnotations& list, std::array<std::int32_t, 2>& size,
                           PosterPoint& cursor) {
    ParamTable<1>& form = forms().text;
    // Blanked so that the text of the previous call is not offered again.
    form.values[0].set(" ");
    CMD_SET_DIALOG_TITLE("Options for Poster Text");
    ParamBlock block = form.block();
    StatusCode status = 0;
    CMD_GET_PARAMS(0, block, status);
    if (status != 0) return status;
    return POSTER_TEXT(list, size, cursor, form.values[0].view());
}

// ---- Save and edit ----------------------------------------------------------------------

StatusCode POSTER_SAVE(TextIn file, const PosterAnnotations& list) {
    // The file says what its annotations were drawn over, so that GRAPH
    // /FILE draws them over the same screen.
    std::int32_t screen = 0;
    WIN_GET_SCREEN_MODE(screen);
    // A file name given by the caller skips the form and writes without appending.
    if (STR_LEN_NONBLANK(file) != 0) return poster_write_file(file, list, false, screen);
    ParamTable<2>& form = forms().save;
    CMD_FRAME_PATTERN(" ");
    CMD_SET_DIALOG_TITLE("Options for Poster Save");
    ParamBlock block = form.block_with_whole_names();
    StatusCode status = 0;
    CMD_GET_PARAMS(0, block, status);
    if (status != 0) return status;
    STR_LEFT_JUSTIFY(form.values[0].span());
    // Only the first character counts, in either case: "y" and "Yes" both append.
    const bool append = STR_COMPARE_NOCASE(text_trim(form.values[1].view()).substr(0, 1), "Y", 1) == 0;
    return poster_write_file(text_trim(param_text(form, 0)), list, append, screen);
}

// Accepts each line of the annotation editor as typed, without checking it.
void POSTER_EDIT_LINE_CB(std::int32_t, TextIn, TextIn, TextOut, TextOut, std::int32_t& reject) {
    reject = 0;
}

// Lets the user edit the recorded lines as text, then wipes the overlay and redraws it from the
// list, so that the screen shows what the list now says.
StatusCode POSTER_EDIT(PosterAnnotations& list) {
    std::int32_t viewport = 0;
    StatusCode status = 0;
    WIN_VIEWPORT(kWinMessageLine, viewport, status);
    std::int32_t count = std::clamp(list.count, 0, kPosterMaxLines);
    std::int32_t current = 0;
    std::array<std::uint8_t, 4> tmpl{};
    // The lines seen as one run of characters, line i starting at 80 * i. The editor works
    // directly on the list's storage; there is no copy to take back afterwards.
    const std::span<char> text(list.lines.front().data(), list.lines.size() * 80);
    const std::int32_t result =
        UI_EDIT_TEXT(viewport, "Poster Annotations", text, kPosterMaxLines, 80, count, 25, 1,
                     current, 0, 0, tmpl, 0, POSTER_EDIT_LINE_CB, nullptr);
    // On a result other than 0 the line count stays as it was and the screen is not redrawn. The
    // quit status brings the menu back.
    if (result != 0) return kQuit;
    list.count = std::clamp(count, 0, kPosterMaxLines);
    Area a;
    V_PUSH();
    status = begin_overlay(a);
    if (status == 0) {
        V_SET_BACKGROUND(0);
        // Blanks the overlay first, because the replay draws over what is there: lines removed in
        // the editor would otherwise stay visible.
        V_CLEAR(0, 0, a.w, a.h);
        std::int32_t taken = 0;
        const std::span<float> work(reinterpret_cast<float*>(ScratchBuffer.data()),
                                    kScratchBufferBytes / sizeof(float));
        // The work area is the shared scratch buffer viewed as floats; the length passed with it
        // is in bytes, capped to fit 32 bits.
        GRF_PLOT_LINES(list.lines, list.count, work,
                       static_cast<std::int32_t>(std::min<std::size_t>(work.size_bytes(), INT32_MAX)),
                       taken, status);
        // The full mask is restored here because this function does not go through end_tool.
        V_SET_WMASK(-1);
    }
    V_POP();
    return status;
}


// ---- Labels ------------------------------------------------------------------------------

namespace {

// The label form's second row is adjusted on each call of POSTER_LABELS, which sets its prompt and
// its maximum. The edit form has no required flag, so its text may be left blank.
struct LabelForms {
    ParamTable<3> label;
    ParamTable<1> edit;
    LabelForms() {
        param_table_fill(label, std::array<ParamRow, 3>{{
                                    {"$1", "Label option", "Enter 1=theta, 2=2theta, 3=d, 4=I, 5=hkl",
                                     "1", kParamReal, kParamAsk | kParamRequired, 1.0F, 5.0F},
                                    {"$2", "Data type",
                                     "Enter 1=frame data, 2=raw trace data, 3=peak data", "1",
                                     kParamReal, kParamRequired, 1.0F, 3.0F},
                                    {"$3", "Marker char.", "Enter marker character or space for none",
                                     " ", kParamText, 0, 0.0F, 0.0F},
                                }});
        param_table_fill(edit, std::array<ParamRow, 1>{{
                                   {"$1", "Text string",
                                    "Enter text string with which to annotate display frame", " ",
                                    kParamText, kParamAsk, 0.0F, 0.0F},
                               }});
    }
};
LabelForms& label_forms() {
    static LabelForms f;
    return f;
}

// Degrees per radian: multiply to get degrees, divide to get radians.
constexpr double kDeg = 180.0 / 3.14159265358979323846;

// Bragg's law, d = lambda / (2 sin theta). A wavelength of 1.54 at a two-theta of 60 gives 1.54 /
// (2 * 0.5) = 1.54. At angle 0, where d has no finite value, 9999.9 stands in; a negative angle
// gives a negative d.
double d_spacing(double lambda, double two_theta) {
    const double s = std::sin(two_theta / kDeg / 2.0);
    if (two_theta == 0.0 || s == 0.0) return 9999.9;
    return lambda / (2.0 * s);
}

// What a frame spot needs of its frame, read once.
struct LabelFrame {
    CursorFrame f;
    std::array<float, 4> angles{};
    std::array<float, 2> centre{};  // row from the top
    float distance = 0.0F;         // pixels
    float lambda = 0.0F;
    FraImageSet set;
};

// Collects the header values once before the pointer loop, so that frame_item can run on each move
// without reading the header again. Reading stops at the first failure and that status is
// returned.
StatusCode read_label_frame(std::span<const std::byte> image, LabelFrame& lf) {
    StatusCode status = cursor_read_frame(FrameHeader, lf.f);
    if (status != 0) return status;
    float distance_cm = 0.0F;
    std::array<float, 4> wavelengths{};
    HDR_GET_NUM(FrameHeader, kHdrCenter, std::span<float>(lf.centre), status);
    if (status == 0) HDR_GET_NUM(FrameHeader, kHdrDistanc, std::span<float>(&distance_cm, 1), status);
    if (status == 0) HDR_GET_NUM(FrameHeader, kHdrWavelen, std::span<float>(wavelengths), status);
    if (status != 0) return status;
    lf.lambda = wavelengths[0];
    lf.angles = lf.f.angles;
    // Brings the first angle from 0..360 to -180..180, so 350 becomes -10. This has to happen
    // before the beam geometry is worked out, which takes the angle.
    if (lf.angles[0] > 180.0F) lf.angles[0] -= 360.0F;
    status = cursor_beam_geometry(FrameHeader, lf.f.nrows, lf.centre, distance_cm, lf.angles[0],
                                  lf.distance);
    if (status != 0) return status;
    lf.set = fra_image_set(image, lf.f.nrows, lf.f.ncols, lf.f.npixelb, lf.f.noverfl);
    return 0;
}

// The frame spot under the pointer (px, py pixels of the slot's area).
PosterItem frame_item(const LabelFrame& lf, const DisplaySlot& slot, std::int32_t px,
                      std::int32_t py) {
    // Held above zero because the next lines divide by it.
    const double m = std::max(static_cast<double>(slot.magnification), 1e-6);
    // Centres the screen pixels of an enlarged frame pixel on its coordinate. At magnification 4
    // this is 0.375, so screen pixels 0 to 3 fall at -0.375, -0.125, 0.125 and 0.375 and all round
    // to the same column. At 1 it is 0.
    const double half = (m - 1.0) / (2.0 * m);
    const double x = slot.origin_column + px / m - half;
    const double y = slot.origin_row + py / m - half;
    float ux = static_cast<float>(x), uy = static_cast<float>(y);
    // The angles need the position before unwarping. For a frame not unwarped the displayed point
    // is mapped first; ux and uy serve the geometry, while x and y still pick the displayed pixel
    // below.
    if (!lf.f.unwarped) {
        StatusCode ignored = 0;
        SPA_MAP_DISPLAY_POINT(static_cast<float>(x), static_cast<float>(y), lf.f.ncols, lf.f.zoom,
                              ux, uy, ignored);
    }
    std::array<float, 3> v{};
    // Rows count downward from the top, so the vertical offset is centre minus point to make up
    // positive; the horizontal one is point minus centre.
    GEO_LAB_TO_VECTOR(ux - lf.centre[0], lf.centre[1] - uy, lf.distance, lf.angles, lf.lambda, v);
    const double length = std::sqrt(static_cast<double>(v[0]) * v[0] +
                                    static_cast<double>(v[1]) * v[1] +
                                    static_cast<double>(v[2]) * v[2]);
    PosterItem item;
    // The vector's length is taken as 2 sin(theta) / lambda, so theta is asin(lambda * length /
    // 2). The minimum keeps rounding from pushing the argument above 1, where asin gives no
    // number.
    item.two_theta = 2.0 * std::asin(std::min(1.0, lf.lambda * length / 2.0)) * kDeg;
    item.d = d_spacing(lf.lambda, item.two_theta);
    const std::int32_t col = round_int(x), row = round_int(y);
    // A point that rounds to a pixel outside the frame keeps the item's initial intensity; its
    // angle and d are still given.
    if (col >= 0 && col <= lf.f.ncols - 1 && row >= 0 && row <= lf.f.nrows - 1)
        item.intensity = static_cast<double>(FRA_GET_PIXEL(col, row, lf.f.ncols, lf.set)) *
                             lf.f.linear[0] +
                         lf.f.linear[1];
    // Fractional indices, the vector multiplied by the inverse matrix. They are filled in only
    // when the frame has one; POSTER_LABEL_ITEMS refuses the hkl option otherwise.
    if (lf.f.hkl_on) {
        std::array<float, 3> hkl{};
        MTH_SQMAT_VEC_MUL(v, lf.f.inverse, 3, hkl);
        item.hkl = {hkl[0], hkl[1], hkl[2]};
    }
    return item;
}

// The plot of the curve: its rectangle in the area and its x range; on the
// plots screen x is a scattering-vector scale of two-theta.
struct CurvePlot {
    std::int32_t x0 = 0, y0 = 0, w = 1, h = 1;
    float xmin = 0.0F, ymin = 0.0F, xmax = 0.0F, ymax = 0.0F;
    bool scaled = false;
    float x_limit = 180.0F;  // |x| at most: two-theta, or pixels
    std::int32_t x_code = 0;
    double k_factor = 0.0;
    PlotsConstants constants;
    // Pixel to axis value by straight interpolation: with x0 50, width 400 and a range of 10 to
    // 90, pixel 150 gives 10 + 100 * 80 / 400 = 30. On a scattering-vector axis that value is then
    // turned back into two-theta.
    double two_theta(std::int32_t px, float step) const {
        double v = xmin + static_cast<double>(px - x0) * (static_cast<double>(xmax) - xmin) /
                              std::max(w, 1);
        if (scaled) v = plots_two_theta_of_x(x_code, v, k_factor, constants);
        // Clamped before the conversion to float so that a huge value of the inverse scale stays
        // usable, then snapped to the curve's step, and clamped once more to the axis limit after
        // snapping.
        const float snapped = INTEGRATE_SNAP_TO_STEP(
            static_cast<float>(std::clamp(v, -1.0e6, 1.0e6)), -x_limit, x_limit, step);
        return std::clamp(static_cast<double>(snapped), -static_cast<double>(x_limit),
                          static_cast<double>(x_limit));
    }
};

PosterItem curve_item(const RawTrace& t, double two_theta) {
    PosterItem item;
    item.two_theta = two_theta;
    item.d = d_spacing(t.wavelengths[0], two_theta);
    const std::int32_t n =
        std::clamp(t.range_header.i32(raw_range::kPointCount), 1, kRawMaxPoints);
    const std::int32_t i =
        t.x_step == 0.0F ? 0 : std::clamp(round_int((two_theta - t.x_start) / t.x_step), 0, n - 1);
    item.intensity = t.intensities[static_cast<std::size_t>(i)];
    return item;
}

// Finds the peak nearest to the pointer and returns that peak's own angle, d, intensity and
// indices, not the pointer's position. The comparison is strict, so of two equally near peaks the
// one earlier in the table wins.
PosterItem peak_item(const PeakTable& p, double two_theta) {
    std::int32_t best = 0;
    const std::int32_t n = std::clamp<std::int32_t>(p.peak_count, 1, kPeakMax);
    for (std::int32_t k = 1; k < n; ++k) {
        const auto at = [&](std::int32_t j) {
            return std::abs(p.two_theta[static_cast<std::size_t>(j)] - two_theta);
        };
        if (at(k) < at(best)) best = k;
    }
    const auto b = static_cast<std::size_t>(best);
    PosterItem item;
    item.two_theta = p.two_theta[b];
    item.d = p.d_spacing[b];
    item.intensity = p.intensity[b];
    item.hkl = {static_cast<double>(p.h[b]), static_cast<double>(p.k[b]),
                static_cast<double>(p.l[b])};
    return item;
}

}  // namespace

std::string poster_label_text(std::int32_t option, std::int32_t data_type, const PosterItem& item) {
    std::string text;
    switch (option) {
        case 1: text = str_fixed(item.two_theta / 2.0, 10, 3); break;
        case 2: text = str_fixed(item.two_theta, 10, 3); break;
        // The smaller d is, the more decimals it gets: three above 2, four above 1 and up to 2,
        // five from 1 down. A d of 1.5 is shown as 1.5000.
        case 3: text = str_fixed(item.d, 10, item.d > 2.0 ? 3 : item.d > 1.0 ? 4 : 5); break;
        case 4: text = str_fixed(item.intensity, 10, 1); break;
        case 5:
            // Peaks have integer indices, printed three wide; the other data give fractional ones
            // with one decimal. The fixed widths leave blanks between the three numbers.
            for (double v : item.hkl)
                text += data_type == kLabelPeaks ? peak_integer(round_int(v), 3) : str_fixed(v, 5, 1);
            break;
        default: break;
    }
    // Drops the padding in front but keeps the blanks inside, which separate h, k and l. An
    // unknown option has produced no text and gives an empty string.
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// Checks that the data asked for is on the screen, then follows the pointer with a cross and shows
// the label for each position until a select or a quit. The label is emptied at the start and the
// cursor changed only on a select, so a refused or abandoned call returns a blank label and the
// old cursor.
StatusCode POSTER_LABEL_ITEMS(PosterPoint& cursor, std::int32_t option, std::int32_t data_type,
                              std::span<const std::byte> image, TextOut label) {
    text_set(label, "");
    std::int32_t mode = 0;
    WIN_GET_SCREEN_MODE(mode);
    const RawTrace& t = raw_trace();
    const PeakTable& peaks = peak_table();
    const bool plotted = mode != kScreenImage && t.plot_window > 0;
    const std::int32_t slot = display_state().current_slot;
    // A raw curve holds angles and intensities, no indices, so hkl is refused for it.
    if (data_type == kLabelCurve && option == 5) {
        CMD_SET_ERROR("Inconsistent input parameters");
        return -1;
    }
    // The slot range is checked here because slot - 1 indexes the table of slots further down.
    if (data_type == kLabelFrame && (mode != kScreenImage || slot < 1 || slot > kDisplaySlots))
        return kNoFrameDisplayed;
    if (data_type == kLabelCurve && (!plotted || (t.present & 1) == 0)) {
        CMD_SET_ERROR("A raw data pattern must be displayed first");
        return -1;
    }
    if (data_type == kLabelPeaks && (!plotted || peaks.peak_count < 1)) {
        CMD_SET_ERROR("A raw data pattern must be displayed first or no peak data in memory");
        return -1;
    }
    // A curve in pixels has no angle: no theta, no d-spacing.
    const bool pixels = data_type != kLabelFrame && raw_x_in_pixels(t.axis_kind);
    if (pixels && (option == 1 || option == 3)) {
        CMD_SET_ERROR("The curve's x is in pixels: it has no theta or d-spacing to label");
        return -1;
    }

    LabelFrame lf;
    if (data_type == kLabelFrame) {
        // The frame is read before any window is selected or the pointer confined, so these
        // failures can return without cleanup.
        if (const StatusCode s = read_label_frame(image, lf); s != 0) return s;
        if (option == 5 && !lf.f.hkl_on) return kNoOrientationMatrix;
    }
    // A frame spot is picked in the area of its slot, a curve or peak in the plot window. The
    // cursor is kept relative to the image area, so both rectangles are needed to convert between
    // the two.
    const std::int32_t area_id = data_type == kLabelFrame ? slot : t.plot_window;
    StatusCode status = 0;
    std::int32_t ix = 0, iy = 0, iw = 0, ih = 0, ax = 0, ay = 0, aw = 0, ah = 0;
    WIN_AREA_RECT(kWinImage, ix, iy, iw, ih, status);
    WIN_AREA_RECT(area_id, ax, ay, aw, ah, status);
    if (status == 0) WIN_SELECT(area_id, status);
    if (status != 0) return status;
    aw = std::max(aw, 1);
    ah = std::max(ah, 1);
    CurvePlot plot;
    // The limit of 180 is for angles; an x in pixels can go far beyond it.
    if (pixels) plot.x_limit = 1.0e6F;
    if (data_type != kLabelFrame) {
        PLT_GET_AREA(plot.x0, plot.y0, plot.w, plot.h);
        PLT_GET_RANGE(plot.xmin, plot.ymin, plot.xmax, plot.ymax);
        const PlotsCurve& pc = plots_curve();
        // The axis needs inverting only on the plots screen, once a plot has been made (the scale
        // is -1 before that) and when it is not drawn against the curve's own x. In the other
        // cases the plot's x is used directly.
        if (mode == kScreenPlots && pc.x_scale >= 0 && !plots_own_axis(pc.symbol)) {
            plot.scaled = true;
            plot.x_code = pc.x_scale;
            plot.k_factor = plots_k_factor(pc.symbol, t.wavelengths[0]);
            float a = 1.0F, b = 1.0F, g = 1.0F;
            PLOTS_PLOT_GET_CONSTANTS(a, b, g);
            plot.constants = PlotsConstants{a, b, g};
        }
    }
    const DisplaySlot shown =
        data_type == kLabelFrame ? display_slots().slot[static_cast<std::size_t>(slot - 1)]
                                 : DisplaySlot{};

    // The pointer in the item's area.
    PosterPoint p{std::clamp(cursor.x + ix - ax, 0, aw - 1), std::clamp(cursor.y + iy - ay, 0, ah - 1)};
    std::string text;
    // Works out the item under p and its label, keeping the text for the select that may follow:
    // what is returned is what the message line last showed.
    const auto compute = [&] {
        PosterItem item;
        if (data_type == kLabelFrame) item = frame_item(lf, shown, p.x, p.y);
        else if (data_type == kLabelCurve) item = curve_item(t, plot.two_theta(p.x, t.x_step));
        else item = peak_item(peaks, plot.two_theta(p.x, t.x_step));
        text = poster_label_text(option, data_type, item);
        CMD_SHOW_MESSAGE(std::string(kPosterLabelMessage) + text);
    };
    const auto place = [&] {
        EV_CLIP_POINTER(0, 0, 0, 0, 0);
        EV_CLIP_POINTER(1, ax, ay, aw, ah);
        EV_SET_POINTER(ax + p.x, ay + p.y);
    };
    V_PUSH();
    V_SET_COLOR(V_OVERLAY_COLOR());
    place();
    XorFigure cross;
    const auto show_cross = [&] {
        const PosterPoint c = p;
        cross.show([c] { V_CROSS(c.x, c.y, 20, 20); });
    };
    show_cross();
    compute();
    const Area a{ax, ay, aw, ah};
    for (;;) {
        const ToolEvent e = next_event(a, p);
        if (e.quit()) {
            // Leaves by the same cleanup as a select; the status then keeps the label blank and
            // the cursor unchanged.
            status = kQuit;
            break;
        }
        if (e.select()) break;
        if (e.type == kEventMouseMove) {
            p = area_point(a, e.x, e.y);
            // The cross moves at once; the short wait and the flush then let a burst of moves
            // pass, so that the costlier label is computed for one position instead of for each
            // event.
            show_cross();
            TIME_SLEEP(0.1F);
            EV_FLUSH();
            compute();
        } else if (e.type == kEventKey && e.code == kKeyPrint) {
            place();
            compute();
        }
    }
    cross.hide();
    end_tool(status);
    V_POP();
    if (status == 0) {
        // Back from the item's area to the image area. With the image at x 0 and the item's area
        // at 256, a pointer at 44 gives 300.
        cursor = {p.x + ax - ix, p.y + ay - iy};
        text_set(label, text);
    }
    return status;
}

// Four steps: ask what to label, pick the item, draw and record the optional marker, then let the
// user edit the text and place it with POSTER_TEXT. A failure or quit ends the sequence at that
// step; a marker drawn by then stays on the screen and in the list.
StatusCode POSTER_LABELS(PosterAnnotations& list, std::array<std::int32_t, 2>& size,
                         PosterPoint& cursor) {
    ParamTable<3>& form = label_forms().label;
    FixedText<20> title;
    APP_TITLE(title.span());
    // Under a title that begins with ROSK, frame data is the only type offered. The maximum is set
    // along with the prompt, so that the form's range agrees with what it says.
    const bool only_frames = STR_COMPARE_NOCASE(title.view(), "ROSK", 4) == 0;
    form.prompts[1].set(only_frames ? "Enter 1=frame data, only option"
                                    : "Enter 1=frame data, 2=raw trace data, 3=peak data");
    form.maxima[1] = only_frames ? 1.0F : 3.0F;
    CMD_SET_DIALOG_TITLE("Options for Poster Label");
    ParamBlock block = form.block();
    StatusCode status = 0;
    CMD_GET_PARAMS(0, block, status);
    if (status != 0) return status;
    // The form holds real numbers, so the codes are rounded: 4.6 counts as 5.
    const std::int32_t option = round_int(form.numbers[0]);
    const std::int32_t data_type = round_int(form.numbers[1]);
    const std::string_view marker_field = form.values[2].view();
    // Only the first character of the field is used; an empty or blank field means no marker.
    const char marker = marker_field.empty() ? ' ' : marker_field.front();

    FixedText<80> label;
    PosterPoint at = cursor;
    status = POSTER_LABEL_ITEMS(at, option, data_type, frame_image_bytes(), label.span());
    if (status != 0) return status;
    cursor = at;

    if (marker != ' ') {
        Area a;
        V_PUSH();
        status = begin_overlay(a);
        if (status == 0) {
            const std::string m(1, marker);
            const bool sized = size != std::array<std::int32_t, 2>{1, 1};
            V_SET_TEXT_SIZE(1, 1, 0);
            std::int32_t w = 0, h = 0, s = 0;
            V_TEXT_EXTENT(m, w, h, s);
            // Drawn with alignment 0, 0, centred on the spot, unlike POSTER_TEXT, which uses -1,
            // -1. The recorded line gives a lower left position instead, hence the shift by half
            // the measured size.
            V_TEXT(at.x, at.y, m, 0, 0);
            // The marker is recorded at size 1 by 1, and the session's size is set again after it.
            // Without the second size line later texts would replay too small, because POSTER_TEXT
            // records a size only when it changes. At 1 by 1 neither line is needed.
            if (sized) poster_add(list, poster_size_line(1, 1));
            poster_add(list, poster_text_line(PosterArea{512.0, 512.0}, at.x - (w + 1) / 2,
                                              at.y + (h + s) / 2, m));
            if (sized) poster_add(list, poster_size_line(size[0], size[1]));
            // No end_tool here, so the full mask is put back by hand.
            V_SET_WMASK(-1);
        }
        V_POP();
        if (status != 0) return status;
    }

    ParamTable<1>& edit = label_forms().edit;
    // The computed label is the starting text and can be changed freely. If it is left blank,
    // POSTER_TEXT returns 0 without placing anything.
    edit.values[0].set(label.view());
    CMD_SET_DIALOG_TITLE("Options for Poster Edit Label");
    ParamBlock eblock = edit.block();
    CMD_GET_PARAMS(0, eblock, status);
    if (status != 0) return status;
    return POSTER_TEXT(list, size, cursor, edit.values[0].view());
}

}  // namespace drav
