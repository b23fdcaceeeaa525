// The texts of the message line, at the window's width in both fonts the
// program has (TEKO$BIGFONT or not): whatever writes it (the status line,
// an error report, a menu's help line), a text that does not fit is
// shortened in whole words, with "..." where words were left out, and what
// is drawn is what fits: nothing is cut at the line's right edge or inside
// a word.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "drav_source_dir.h"
#include "shell/cmd_support.h"
#include "ui/errtext.h"
#include "ui/menubar.h"
#include "ui/operator_fixture.h"

namespace drav {
namespace {

using testing_support::OperatorTest;

constexpr std::string_view kMark = "...";

// A part of `shown` (between marks) stands in `text` as whole words: it
// starts and ends at a blank, at the text's ends or at punctuation the mark
// took the place of; a file path (a word with "/") may give up its middle.
bool whole_words_of(std::string_view text, std::string_view shown, std::size_t columns, std::string& why) {
    std::size_t from = 0;
    std::size_t at = 0;
    for (;;) {
        const std::size_t mark = shown.find(kMark, at);
        std::string_view part = shown.substr(at, mark == std::string_view::npos ? std::string_view::npos : mark - at);
        const bool after_mark = at > 0;
        const bool before_mark = mark != std::string_view::npos;
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        if (!part.empty()) {
            const std::size_t p = text.find(part, from);
            if (p == std::string_view::npos) {
                why = "\"" + std::string(part) + "\" is not in the text";
                return false;
            }
            const std::size_t end = p + part.size();
            // The word the part starts or ends in, when it does so inside one.
            const auto inside = [&](std::size_t i) { return i > 0 && i < text.size() && text[i - 1] != ' ' && text[i] != ' '; };
            const auto word_around = [&](std::size_t i) {
                const std::size_t s = text.rfind(' ', i - 1);
                const std::size_t e = text.find(' ', i);
                return text.substr(s == std::string_view::npos ? 0 : s + 1,
                                   (e == std::string_view::npos ? text.size() : e) - (s == std::string_view::npos ? 0 : s + 1));
            };
            // A path, or a word wider than the whole line, which no line
            // shows whole.
            const auto path = [columns](std::string_view w) {
                return w.find_first_of("/\\") != std::string_view::npos || msg_cells(w) > columns;
            };
            if (after_mark && inside(p) && !path(word_around(p))) {
                why = "\"" + std::string(part) + "\" starts inside a word";
                return false;
            }
            // Before the mark the punctuation of the word's end may go.
            if (before_mark && inside(end) && !path(word_around(end)) &&
                text.substr(end).find_first_not_of(",;:.-") != std::string_view::npos &&
                text[end + text.substr(end).find_first_not_of(",;:.-")] != ' ') {
                why = "\"" + std::string(part) + "\" ends inside a word";
                return false;
            }
            from = end;
        }
        if (!before_mark) return true;
        at = mark + kMark.size();
    }
}

// What the program writes on the message line, at its longest: the status
// line while a frame is collected (a long frame path, pre-clear off) and
// after PEAKS, an error report of SPATIAL /UNWARP, a cursor's hint, a menu
// help, and the texts a user's names make long or odd.
struct LineText {
    const char* what;
    std::string text;
    enum Writer { kStatus, kReport, kHelp } writer;
    std::string keeps;  // a part that the line keeps whole at both widths ("" none)
};

const std::vector<LineText>& line_texts() {
    static const std::vector<LineText> texts = {
        {"collecting, short name",
         "Collecting job_1_001.mfrm.  ESC stops after this frame, Ctrl+C now.  Pre-clear off.  Free disk: 123 GB",
         LineText::kStatus, "ESC stops after this frame, Ctrl+C now"},
        {"collecting, long path",
         "Collecting /data/frames/2026/Dec/polymer_A_first_day/polymer_A_first_day_position_30mm_001.mfrm.  "
         "ESC stops after this frame, Ctrl+C now.  Free disk: 123 GB",
         LineText::kStatus, "polymer_A_first_day_position_30mm_001.mfrm"},
        {"after PEAKS /AUTO",
         "PEAKS: 12 peaks fitted in 51 regions (see the PEAKS output); the fit does not describe the curve "
         "in 3 regions (12.500 to 48.250); search stopped at 161.000; 48 without a peak (10.000 to 160.500)",
         LineText::kStatus, "(see the PEAKS output)"},
        {"PEAKS found nothing",
         "PEAKS: no peaks found with FWHM 0.300, PEAKSIG 12.00 (see the PEAKS output); the fit does not "
         "describe the curve in region 3 (12.500 - 14.250)",
         LineText::kStatus, "(see the PEAKS output)"},
        {"SPATIAL /UNWARP of a frame of another size",
         "small512 is 512 x 512, the correction 1024 x 1024:  Frame size does not match spatial correction "
         "size : s @ line   2",
         LineText::kReport, "small512 is 512 x 512"},
        {"a cursor's hint", "Move crosshair w/ mouse; ENTER or L button=quit; ESC or other button=dump pixels; "
                            "CTRL-P=print screen",
         LineText::kStatus, "CTRL-P=print"},
        {"a menu's help",
         "Normalize the intensity of each point by the number of pixels, the solid angle and the "
         "polarisation, as the form's /NORMAL entry chooses",
         LineText::kHelp, "Normalize the intensity"},
        {"a word wider than the line", "Loading " + std::string(120, 'w'), LineText::kStatus, "Loading"},
        {"names beyond ASCII",
         "Loading \xD0\x9E\xD0\xB1\xD1\x80\xD0\xB0\xD0\xB7\xD0\xB5\xD1\x86_\xD0\xBF\xD0\xB5\xD1\x80\xD0\xB2"
         "\xD1\x8B\xD0\xB9.mfrm subtracting the background of the empty cell and dividing by the "
         "transmission measured before",
         LineText::kStatus, "Loading"},
        {"control characters in a name",
         "Loading a\x07\x1b[2Jb\x07\x07\x07.mfrm subtracting the background of the empty cell and dividing "
         "by the transmission",
         LineText::kStatus, "Loading"},
    };
    return texts;
}

class StatusLineTexts : public OperatorTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        OperatorTest::SetUp();
        if (GetParam()) {
            font_.set("TEKO$BIGFONT", "1");
            vlib_reset();
            screen_areas_reset();
            ASSERT_EQ(V_ALLOC_PALETTE(), 0);
            v_install_glyph_provider(std::make_shared<testing_support::CodeGlyphs>());
            StatusCode status = -1;
            WIN_CREATE_ALL(status);
            ASSERT_EQ(status, 0);
        }
        set_command_mode(true);
        // The status line as the program draws it.
        cmd_services_reset();
    }
    // The text as the screen shows it: the glyph codes of its cells.
    static std::string as_cells(std::string_view text) {
        const std::string cells = v_text_cells(text);
        return std::string(text_trim(cells));
    }
    std::string draw(const LineText& t) {
        switch (t.writer) {
            case LineText::kStatus: CMD_SHOW_MESSAGE(t.text); break;
            case LineText::kReport:
                pending_error_text().set(t.text);
                dialogs.message_boxes.clear();
                MSG_REPORT_ERROR(-2, "");
                break;
            case LineText::kHelp: {
                std::int32_t viewport = 0;
                StatusCode st = 0;
                WIN_VIEWPORT(kWinMessageLine, viewport, st);
                dlg_show_help_line(viewport, t.text.c_str());
                break;
            }
        }
        return area_text(kWinMessageLine);
    }
    testing::EnvGuard font_;
};

TEST_P(StatusLineTexts, LongTextsAreShortenedInWholeWordsToTheLinesWidth) {
    const std::size_t columns = msg_line_columns();
    ASSERT_EQ(columns, GetParam() ? 86u : 91u);  // 862 / 10 and 827 / 9 pixels
    for (const LineText& t : line_texts()) {
        SCOPED_TRACE(t.what);
        const std::string fitted = t.writer == LineText::kReport ? msg_report_line(t.text, columns)
                                                                 : msg_line_fit(t.text, columns);
        // What is drawn is the fitted text whole, its last cell included.
        EXPECT_EQ(draw(t), as_cells(fitted));
        EXPECT_LE(msg_cells(fitted), columns) << fitted;
        ASSERT_GT(msg_cells(t.text), columns) << "a text that fits tells nothing here";
        // Shortened in words, with the mark, or written short where that made
        // it fit: its end is the text's.
        std::string why;
        if (t.writer == LineText::kStatus && t.keeps == "CTRL-P=print") {
            EXPECT_TRUE(fitted.ends_with("CTRL-P=print screen")) << fitted;
        } else {
            ASSERT_NE(fitted.find(kMark), std::string::npos) << fitted;
            // A report gives up the padding of its numbers first
            // ("line   2" as "line 2").
            std::string words = t.text;
            if (t.writer == LineText::kReport)
                for (std::size_t at = words.find("  "); at != std::string::npos; at = words.find("  ", at))
                    words.erase(at, 1);
            EXPECT_TRUE(whole_words_of(words, fitted, columns, why)) << why << "\n" << fitted;
        }
        EXPECT_NE(fitted.find(t.keeps), std::string::npos) << fitted;
    }
}

// Every text the program's sources hand the status line as it stands (a
// literal of CMD_SHOW_MESSAGE or CMD_SHOW_NOTICE) shows whole, or in whole
// words, at both widths.
TEST_P(StatusLineTexts, EveryLiteralStatusTextFitsInWholeWords) {
    const std::size_t columns = msg_line_columns();
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(DRAV_SOURCE_DIR) + "/src")) {
        if (entry.path().extension() != ".cpp") continue;
        std::ifstream in(entry.path());
        std::stringstream all;
        all << in.rdbuf();
        const std::string source = all.str();
        for (const std::string_view call : {"CMD_SHOW_MESSAGE(", "CMD_SHOW_NOTICE("}) {
            for (std::size_t at = source.find(call); at != std::string::npos; at = source.find(call, at + 1)) {
                // A literal alone between the parentheses.
                std::size_t i = source.find_first_not_of(" \n", at + call.size());
                if (i == std::string::npos || source[i] != '"') continue;
                std::string text;
                bool escaped = false;
                for (++i; i < source.size() && source[i] != '"'; ++i) {
                    escaped = escaped || source[i] == '\\';
                    text += source[i];
                }
                i = source.find_first_not_of(" \n", i + 1);
                if (escaped || i == std::string::npos || source[i] != ')') continue;
                ++seen;
                SCOPED_TRACE(entry.path().filename().string() + ": " + text);
                const std::string fitted = msg_line_fit(text, columns);
                EXPECT_LE(msg_cells(fitted), columns);
                if (fitted == text) continue;
                // Written short, its end the text's; or in whole words with
                // the mark.
                std::string why;
                if (fitted.find(kMark) == std::string::npos || text.find(kMark) != std::string::npos) {
                    const std::string_view last = std::string_view(fitted).substr(fitted.rfind(' ') + 1);
                    EXPECT_TRUE(std::string_view(text).ends_with(last)) << fitted;
                } else {
                    EXPECT_TRUE(whole_words_of(text, fitted, columns, why)) << why;
                }
            }
        }
    }
    EXPECT_GT(seen, 100u);
}

INSTANTIATE_TEST_SUITE_P(BothFonts, StatusLineTexts, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "BigFont" : "Font");
                         });

}  // namespace
}  // namespace drav
