// The layout of prompt lists and forms: rows, columns, spans, labels, units,
// width codes, group boxes, radio runs and the styles of the controls.
#include "ui/dlg_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drav {
namespace {

using Kind = DialogControlKind;

// "M" 12 template pixels, every other character 8.
DialogMetrics test_metrics(int char_height = 16) {
    DialogMetrics m;
    m.text_width = [](std::string_view s) {
        std::int32_t w = 0;
        for (char c : s) w += c == 'M' ? 12 : 8;
        return w;
    };
    m.char_height = char_height;
    return m;
}

DlgLayoutField field(std::string label, std::int32_t style, std::int32_t row,
                     std::int32_t kind = kDlgText, std::int32_t width = 0) {
    DlgLayoutField f;
    f.label = std::move(label);
    f.style = style;
    f.row = row;
    f.kind = kind;
    f.width = width;
    f.value = "v";
    return f;
}

const DialogControl& at(const DialogTemplate& t, std::int32_t id) {
    const DialogControl* c = t.find(id);
    if (c == nullptr) {
        ADD_FAILURE() << "no control " << id;
        static DialogControl none;
        return none;
    }
    return *c;
}

// ---- Prompt list ------------------------------------------------------------------------

TEST(PromptListLayout, RowHeightIs11BelowTwentyFieldsElse9) {
    for (const auto& [n, h] : {std::pair{1, 11}, {19, 11}, {20, 9}, {25, 9}}) {
        SCOPED_TRACE(n);
        std::vector<DlgLayoutField> fields(static_cast<std::size_t>(n), field("Label", 2, 0));
        const DialogTemplate t = dlg_prompt_list_template("T", 60, fields);
        EXPECT_EQ(t.cy, n * h + 28);
        EXPECT_EQ(t.cx, 4 * 60 + 136);
        const DialogControl& last = at(t, dlg_value_id(n - 1));
        EXPECT_EQ(last.y, h * (n - 1) + 4);
        EXPECT_EQ(last.cy, h);
        EXPECT_EQ(at(t, kDlgIdOk).y, t.cy - 20);
        EXPECT_EQ(at(t, kDlgIdCancel).x, 60);
        EXPECT_EQ(t.x, 8);
        EXPECT_EQ(t.y, 16);
    }
}

TEST(PromptListLayout, ControlsOfEachKind) {
    std::vector<DlgLayoutField> fields = {field("Name", 2, 0), field("Switch", 2, 0),
                                          field("Required yes/no", 2, 0), field("File", 2, 0)};
    fields[1].kind = kDlgTextOrYesNo;
    fields[1].flags = 0;
    fields[2].kind = kDlgTextOrYesNo;
    fields[2].flags = 2;
    fields[3].kind = kDlgInputFile;
    fields[3].value = "a.raw";
    const DialogTemplate t = dlg_prompt_list_template("Options", 30, fields);

    EXPECT_EQ(t.title, "Options");
    EXPECT_EQ(t.cx, 4 * 30 + 144);  // a "..." button widens the list
    // Two buttons, four labels, four value controls, one "...".
    EXPECT_EQ(t.controls.size(), 11U);

    const DialogControl& label = at(t, dlg_label_id(4, 0));
    EXPECT_EQ(label.kind, Kind::static_text);
    EXPECT_EQ(label.x, 4);
    EXPECT_EQ(label.cx, 128);
    EXPECT_TRUE(label.mnemonic);

    const DialogControl& edit = at(t, dlg_value_id(0));
    EXPECT_EQ(edit.kind, Kind::edit);
    EXPECT_EQ(edit.x, 132);
    EXPECT_EQ(edit.cx, 120);
    EXPECT_TRUE(edit.tab_stop);
    EXPECT_TRUE(edit.group);

    const DialogControl& box = at(t, dlg_value_id(1));
    EXPECT_EQ(box.kind, Kind::check_box);
    EXPECT_EQ(box.text, "Check for yes");
    EXPECT_FALSE(box.group);
    EXPECT_EQ(at(t, dlg_value_id(2)).kind, Kind::edit);

    EXPECT_EQ(at(t, dlg_value_id(3)).text, "a.raw");
    const DialogControl& dots = at(t, dlg_extra_id(4, 3));
    EXPECT_EQ(dots.kind, Kind::push_button);
    EXPECT_EQ(dots.text, "...");
    EXPECT_EQ(dots.x, 4 * 30 + 133);
    EXPECT_EQ(dots.cx, 8);
    EXPECT_EQ(at(t, kDlgIdOk).kind, Kind::default_button);
}

// ---- Text widths --------------------------------------------------------------------------

TEST(DlgTextExtent, AmpersandsAndCount) {
    const DialogMetrics m = dlg_default_metrics();
    const struct {
        const char* text;
        std::int32_t count;
        std::int32_t width;
    } cases[] = {
        {"Name", 4, 32},   {"&Name", 5, 32},     {"R&&D", 4, 24}, {"A&&&B", 5, 24},
        {"Name", 2, 16},   {"", 0, 0},           {"Name", -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dlg_text_extent(m, c.text, c.count), c.width);
    }
    EXPECT_EQ(dlg_text_extent(m, std::string(600, 'x'), 600), 512 * 8);
}

TEST(DlgTextExtent, LargeFontCorrection) {
    EXPECT_EQ(dlg_large_font_correction(test_metrics(16), 10), 0);
    EXPECT_EQ(dlg_large_font_correction(test_metrics(17), 1), 0);
    EXPECT_EQ(dlg_large_font_correction(test_metrics(17), 10), -6);  // (3 - 30) / 4
    EXPECT_EQ(dlg_large_font_correction(test_metrics(20), 4), -2);
}

// ---- Form: one row at a time -------------------------------------------------------------

// Width 60: the span is A = 240 units wide from x0 = 4.
struct FormCase {
    const char* name;
    std::vector<DlgLayoutField> fields;
    std::int32_t field;  // the field whose controls are checked
    // Expected label x and width, control x, y, width and height, extra x and width (0: none).
    std::int32_t label_x, label_w, x, y, w, h, extra_x, extra_w;
};

TEST(FormLayout, ColumnsLabelsUnitsAndWidthCodes) {
    const std::vector<FormCase> cases = {
        // Label "Name": 32 pixels -> 16 + 2.  Column 244 wide: W = 244 - 18 - 4.
        {"one field", {field("Name", 2, 1)}, 0, 4, 18, 22, 17, 222, 12, 0, 0},
        // Two fields on a row: columns of 244 / 2 = 122.
        {"second of two", {field("A", 2, 0), field("Bb", 2, 0)}, 1, 126, 10, 136, 4, 108, 12, 0, 0},
        // A two-column field beside a one-column one: j = 3, columns of 81.
        {"two columns",
         {field("A", 2, 0), field("B", 18, 0)}, 1, 85, 6, 91, 4, 152, 12, 0, 0},
        {"after a two-column field",
         {field("A", 18, 0), field("B", 2, 0)}, 1, 166, 6, 172, 4, 71, 12, 0, 0},
        // Fields on other rows do not share the row's columns.
        {"other rows", {field("A", 2, 0), field("B", 2, 1)}, 1, 4, 6, 10, 17, 234, 12, 0, 0},
        // A unit: E = max(width of "sec", of the unit) / 2 + 2 after the control.
        {"unit", {[] {
             auto f = field("Timeout", 2, 0);
             f.unit = "sec";
             return f;
         }()},
         0, 4, 30, 34, 4, 196, 12, 231, 14},
        {"longer unit", {[] {
             auto f = field("T", 2, 0);
             f.unit = "seconds";
             return f;
         }()},
         0, 4, 6, 10, 4, 204, 12, 215, 30},
        // File fields get a "..." button 12 units wide.
        {"file", {field("File", 2, 0, kDlgOutputFile)}, 0, 4, 18, 22, 4, 210, 12, 233, 12},
        // Width codes: "M" is 12 pixels: 12 * 10 / 2 + 2 = 62; for reals "8" (8 pixels): 42.
        {"left-aligned", {field("N", 2, 0, kDlgText, -10)}, 0, 4, 6, 10, 4, 62, 12, 0, 0},
        {"right-aligned", {field("N", 2, 0, kDlgText, 10)}, 0, 4, 6, 182, 4, 62, 12, 0, 0},
        {"real width", {field("N", 2, 0, kDlgReal, -10)}, 0, 4, 6, 10, 4, 42, 12, 0, 0},
        {"drop-down list", {field("N", 3, 0, kDlgText, -10)}, 0, 4, 6, 10, 4, 71, 61, 0, 0},
        {"drop-down combo", {field("N", 4, 0, kDlgText, -10)}, 0, 4, 6, 10, 4, 73, 61, 0, 0},
        // The form widens to twice its width at most (A = 480).
        {"never wider than W", {field("N", 2, 0, kDlgText, -100)}, 0, 4, 6, 10, 4, 474, 12, 0, 0},
        // A read-only text is 2 units lower; right-aligned, its label moves with it.
        {"read-only", {field("N", 0, 0, kDlgText, 10)}, 0, 176, 6, 182, 6, 62, 11, 0, 0},
        // Controls that show the label themselves have no label width.
        {"check box", {field("Check", 1, 0)}, 0, 4, 0, 4, 4, 240, 11, 0, 0},
        {"push button", {field("Go", 5, 0)}, 0, 4, 0, 4, 4, 240, 11, 0, 0},
        {"radio", {field("One", 7, 0)}, 0, 4, 0, 4, 4, 240, 11, 0, 0},
        {"empty label", {field("", 2, 0)}, 0, 4, 0, 4, 4, 240, 12, 0, 0},
        // The label width of another field's label.
        {"label width reference", {field("Longer label", 2, 0), [] {
             auto f = field("A", 2, 1);
             f.label_ref = 0;
             return f;
         }()},
         1, 4, 50, 54, 17, 190, 12, 0, 0},
    };
    const DialogMetrics m = test_metrics();
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto n = static_cast<std::int32_t>(c.fields.size());
        const DialogTemplate t = dlg_form_template("Form", 60, c.fields, {}, m);
        const DialogControl& label = at(t, dlg_label_id(n, c.field));
        const DialogControl& value = at(t, dlg_value_id(c.field));
        EXPECT_EQ(label.x, c.label_x);
        EXPECT_EQ(label.cx, c.label_w);
        EXPECT_EQ(label.y, 13 * c.fields[static_cast<std::size_t>(c.field)].row + 6);
        EXPECT_EQ(value.x, c.x);
        EXPECT_EQ(value.y, c.y);
        EXPECT_EQ(value.cx, c.w);
        EXPECT_EQ(value.cy, c.h);
        const DialogControl* extra = t.find(dlg_extra_id(n, c.field));
        if (c.extra_w == 0) {
            EXPECT_EQ(extra, nullptr);
        } else if (extra != nullptr) {
            EXPECT_EQ(extra->x, c.extra_x);
            EXPECT_EQ(extra->cx, c.extra_w);
            EXPECT_EQ(extra->y, c.y);
        } else {
            ADD_FAILURE() << "no extra control";
        }
    }
}

// A width code is kept beside a long label: the form widens until the
// field has its room (a real of 9 digits in a choice list beside a check
// box, in a group box).
TEST(FormLayout, FormWidensForAFieldsWidthCode) {
    auto box = [](std::int32_t members) { return field("Frame && display information", 6, 0, members); };
    const struct {
        const char* name;
        std::vector<DlgLayoutField> fields;
        std::int32_t form_w;  // the dialog's width
        std::int32_t x, w;    // field 1's control
        std::int32_t next_x;  // field 2's control (0: none)
    } cases[] = {
        // "Maximum display counts" takes 92 units; the combo 8 * 9 / 2 + 2 +
        // 11 = 49.  At width 60 the column of 118 leaves it 22; at 74 the
        // column of (296 + 4 - 12 + 4) / 2 = 146 leaves it 50.
        {"beside a long label", {box(2), field("Maximum display counts", 4, 1, kDlgReal, -9),
                                 field("Log scale", 1, 1)},
         4 * 74 + 8, 8 + 92, 49, 8 + 146},
        {"fits as it is", {box(2), field("Max", 4, 1, kDlgReal, -9), field("Log scale", 1, 1)},
         4 * 60 + 8, 8 + 16, 49, 8 + 118},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DialogTemplate t = dlg_form_template("Load", 60, c.fields, {}, test_metrics());
        EXPECT_EQ(t.cx, c.form_w);
        EXPECT_EQ(at(t, dlg_value_id(1)).x, c.x);
        EXPECT_EQ(at(t, dlg_value_id(1)).cx, c.w);
        EXPECT_EQ(at(t, dlg_value_id(2)).x, c.next_x);
    }
}

TEST(FormLayout, UnitAndButtonTexts) {
    auto timeout = field("Timeout", 2, 0);
    timeout.unit = "sec";
    const std::vector<DlgLayoutField> fields = {timeout, field("Colour", 2, 1, kDlgColour)};
    const DialogTemplate t = dlg_form_template("F", 60, fields, {}, test_metrics());
    const DialogControl& unit = at(t, dlg_extra_id(2, 0));
    EXPECT_EQ(unit.kind, Kind::static_text);
    EXPECT_EQ(unit.text, "sec");
    EXPECT_FALSE(unit.mnemonic);
    EXPECT_EQ(at(t, dlg_label_id(2, 0)).text, "Timeout");
    const DialogControl& dots = at(t, dlg_extra_id(2, 1));
    EXPECT_EQ(dots.kind, Kind::push_button);
    EXPECT_EQ(dots.text, "...");
    // 2n + 2 controls and one per extra control.
    EXPECT_EQ(t.controls.size(), 2U * 2 + 2 + 2);
}

TEST(FormLayout, LargeFontCorrectsTheTextWidths) {
    auto f = field("Name", 2, 0, kDlgText, -10);
    f.unit = "sec";
    const std::vector<DlgLayoutField> fields = {f};
    const DialogTemplate normal = dlg_form_template("F", 60, fields, {}, test_metrics(16));
    const DialogTemplate large = dlg_form_template("F", 60, fields, {}, test_metrics(20));
    // Label: 4 characters, (3 - 12) / 4 = -2.
    EXPECT_EQ(at(large, dlg_label_id(1, 0)).cx, at(normal, dlg_label_id(1, 0)).cx - 2);
    // Unit "sec": (3 - 9) / 4 = -1.
    EXPECT_EQ(at(large, dlg_extra_id(1, 0)).cx, at(normal, dlg_extra_id(1, 0)).cx - 1);
    // Width code 10: (3 - 30) / 4 = -6.
    EXPECT_EQ(at(large, dlg_value_id(0)).cx, at(normal, dlg_value_id(0)).cx - 6);
}

// ---- Form: height, group boxes, order --------------------------------------------------

TEST(FormLayout, HeightFromTheLowestVisibleRow) {
    const DialogMetrics m = test_metrics();
    const struct {
        const char* name;
        std::vector<DlgLayoutField> fields;
        std::int32_t cy;
    } cases[] = {
        {"row 0", {field("A", 2, 0)}, 13 + 30},
        {"row 3", {field("A", 2, 0), field("B", 2, 3)}, (13 * 9 + 39) / 3 + 30},
        {"hidden rows do not count", {field("A", 2, 1), field("B", -2, 5)}, (13 * 3 + 39) / 3 + 30},
        // A group box counts its members' rows plus one third.
        {"group box", {field("Box", 6, 1, 2), field("A", 2, 2), field("B", 2, 3)},
         (13 * 10 + 39) / 3 + 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DialogTemplate t = dlg_form_template("F", 50, c.fields, {}, m);
        EXPECT_EQ(t.cy, c.cy);
        EXPECT_EQ(t.cx, 4 * 50 + 8);
        EXPECT_EQ(at(t, kDlgIdOk).y, c.cy - 20);
    }
}

TEST(FormLayout, GroupBoxSpansItsMembers) {
    // Two boxes side by side on row 0, each with two members below it, and
    // a field on row 1 of the whole form beside them.
    const std::vector<DlgLayoutField> fields = {
        field("Left", 6, 0, 2), field("A", 2, 1), field("B", 2, 2),
        field("Right", 6, 0, 1, 500), field("C", 2, 1),
    };
    const DialogTemplate t = dlg_form_template("F", 60, fields, {}, test_metrics());
    const std::int32_t n = 5;
    const DialogControl& left = at(t, dlg_value_id(0));
    EXPECT_EQ(left.kind, Kind::group_box);
    EXPECT_EQ(left.text, "Left");
    EXPECT_EQ(left.x, 4);
    EXPECT_EQ(left.cx, 122 - 4);
    EXPECT_EQ(left.cy, 13 * 2 + 15);
    EXPECT_TRUE(left.group);
    EXPECT_FALSE(left.tab_stop);
    // Members: x0 = 4 + 4, A = 122 - 12; alone on their rows in the box.
    const DialogControl& a = at(t, dlg_value_id(1));
    EXPECT_EQ(at(t, dlg_label_id(n, 1)).x, 8);
    EXPECT_EQ(a.x, 8 + 6);
    EXPECT_EQ(a.cx, 114 - 6 - 4);
    // The right box: a width code of 500 halves it.
    const DialogControl& right = at(t, dlg_value_id(3));
    EXPECT_EQ(right.x, 126);
    EXPECT_EQ(right.cx, (122 - 4) * 500 / 1000);
    EXPECT_EQ(right.cy, 13 * 1 + 15);
    const DialogControl& c = at(t, dlg_value_id(4));
    EXPECT_EQ(at(t, dlg_label_id(n, 4)).x, 130);
    EXPECT_EQ(c.cx, 114 - 6 - 4);
}

TEST(FormLayout, FieldBesideAGroupBoxTakesTheNextColumn) {
    // The whole form's span holds every field: on row 1 the box's member is
    // laid out first, so the plain field takes the right column.
    const std::vector<DlgLayoutField> fields = {
        field("Box", 6, 0, 1), field("A", 2, 1), field("B", 2, 1)};
    const DialogTemplate t = dlg_form_template("F", 60, fields, {}, test_metrics());
    EXPECT_EQ(at(t, dlg_label_id(3, 2)).x, 4 + 122);
}

TEST(FormLayout, OrderDecidesColumnsAndTabOrder) {
    const std::vector<DlgLayoutField> fields = {field("A", 2, 0), field("B", 2, 0)};
    const std::vector<std::int32_t> order = {1, 0};
    const DialogTemplate t = dlg_form_template("F", 60, fields, order, test_metrics());
    EXPECT_EQ(at(t, dlg_label_id(2, 1)).x, 4);
    EXPECT_EQ(at(t, dlg_label_id(2, 0)).x, 126);
    // Controls are created in layout order: B's controls before A's.
    std::vector<std::int32_t> ids;
    for (const DialogControl& c : t.controls) ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 503, 501, 502, 500}));
}

TEST(FormLayout, StylesHideDisableAndGroup) {
    const std::vector<DlgLayoutField> fields = {
        field("Name", 2, 0, kDlgInputFile),  // 0: group (first field)
        field("One", 7, 1),                  // 1: radio after a non-radio: group
        field("Two", 7, 1),                  // 2: in the run
        field("Hidden", -2, 2, kDlgColour),  // 3: non-radio after a radio: group; hidden
        field("Off", 34, 3, kDlgOutputFile), // 4: disabled edit
        field("Three", 39, 4),               // 5: disabled radio: group
    };
    const DialogTemplate t = dlg_form_template("F", 60, fields, {}, test_metrics());
    const std::int32_t n = 6;
    const bool groups[] = {true, true, false, true, false, true};
    for (std::int32_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(at(t, dlg_value_id(i)).group, groups[i]);
        EXPECT_FALSE(at(t, dlg_label_id(n, i)).group);
    }
    EXPECT_FALSE(at(t, dlg_value_id(3)).visible);
    EXPECT_FALSE(at(t, dlg_label_id(n, 3)).visible);
    EXPECT_FALSE(at(t, dlg_extra_id(n, 3)).visible);
    EXPECT_TRUE(at(t, dlg_value_id(4)).disabled);
    EXPECT_TRUE(at(t, dlg_extra_id(n, 4)).disabled);
    EXPECT_FALSE(at(t, dlg_label_id(n, 4)).disabled);
    EXPECT_EQ(at(t, dlg_value_id(5)).kind, Kind::radio_button);
    EXPECT_TRUE(at(t, dlg_value_id(5)).disabled);
    EXPECT_EQ(at(t, dlg_value_id(1)).text, "One");
    EXPECT_TRUE(at(t, dlg_value_id(1)).mnemonic);
    EXPECT_FALSE(at(t, dlg_value_id(0)).mnemonic);

    const auto runs = dlg_radio_runs(t);
    ASSERT_EQ(runs.size(), 2U);
    EXPECT_EQ(runs[0], (std::vector<std::int32_t>{501, 502}));
    EXPECT_EQ(runs[1], (std::vector<std::int32_t>{505}));
}

TEST(FormLayout, StyleCodes) {
    const struct {
        std::int32_t style;
        std::int32_t control;
        bool two, disabled, hidden, unit;
    } cases[] = {
        {0, kFormReadOnly, false, false, false, true},
        {2, kFormEdit, false, false, false, true},
        {4, kFormDropCombo, false, false, false, true},
        {5, kFormPushButton, false, false, false, false},
        {18, kFormEdit, true, false, false, false},
        {34, kFormEdit, false, true, false, true},
        {36, kFormDropCombo, false, true, false, true},
        {-2, kFormEdit, false, false, true, false},
        {-50, kFormEdit, true, true, true, false},
        {12, kFormReadOnly, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(dlg_form_control(c.style), c.control);
        EXPECT_EQ(dlg_form_two_columns(c.style), c.two);
        EXPECT_EQ(dlg_form_disabled(c.style), c.disabled);
        EXPECT_EQ(dlg_form_hidden(c.style), c.hidden);
        EXPECT_EQ(dlg_form_takes_unit(c.style), c.unit);
    }
}

TEST(FormLayout, GroupBoxCountBeyondTheFieldsIsHeld) {
    const std::vector<DlgLayoutField> fields = {field("Box", 6, 0, 99), field("A", 2, 4)};
    const DialogTemplate t = dlg_form_template("F", 60, fields, {}, test_metrics());
    EXPECT_EQ(at(t, dlg_value_id(0)).cy, 13 * 4 + 15);
}

}  // namespace
}  // namespace drav
