// Every text of the program's tables that a user reads reads right: the
// status texts of every module, the menu bar's entries and help lines, the
// headings of the help documents.  (The forms' labels, prompts and
// refusals are scanned through the forms themselves: typed_forms_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drav_source_dir.h"
#include "shell/menu_table.h"
#include "support/str.h"
#include "support/text_slips.h"
#include "ui/errtext.h"

namespace drav {
namespace {

using testing::text_slip;

// The scan finds the slips users met.
TEST(TextSlips, FindsTheSlipsUsersMet) {
    const struct {
        const char* text;
        bool slip;
    } cases[] = {
        {"&Quadrant (/QUADRANT): 9 given, allowed range is 0 to 4", true},
        {"Choose a parameters to change", true},
        {"Sample  Name", true},
        {"Profile-fitting program karven not found: looked in KARV$SYSTEM: : SPAWN", true},
        {"Maximum seconds: missing numeric parameter. : t1 @ line   1", true},
        {"Reseting to NO goniometer controller", true},
        {"Go on?(Y or ENTER=YES; N or ESC=NO)", true},
        {"Open & close shutter (Y/N)", false},
        {"Detector Type mismatch between DIZUZ.DLL & DETECTOR.DLL", false},
        {"Bad value : t1 @ line   1", false},
        {"Error @line #   3 in g.dat", false},
        {"index 16384 outside 0..16383", false},
        {"Reading...", false},
        {"  Leading and trailing blanks are the field's  ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(!text_slip(c.text).empty(), c.slip) << c.text;
}

// Every status text of every module, and the program's own, as a report
// shows it.
TEST(TableTexts, EveryStatusTextReadsRight) {
    int texts = 0;
    std::vector<StatusCode> codes;
    for (StatusCode code = 1; code < 1400; ++code) codes.push_back(code);
    for (StatusCode code = 2000; code < 2200; ++code) codes.push_back(code);
    for (const StatusCode facility : {1101, 1102, 1103, 1105, 1106, 1150, 1151, 1152, 1153, 1154, 1155})
        for (StatusCode code = 1; code <= 200; ++code) codes.push_back(facility * 65536 + code);
    for (const StatusCode status : codes) {
        err_set_pending_detail("");
        FixedText<512> text;
        MSG_ERROR_TEXT(status, text);
        const std::string said = text.str();
        if (said.empty() || said.find(" error #") != std::string::npos ||
            said.find("Error Message #") != std::string::npos)
            continue;
        ++texts;
        EXPECT_EQ(text_slip(said), "") << status << ": \"" << said << "\"";
    }
    EXPECT_GT(texts, 200);
}

// Every entry of the menu bar: its label as the menu shows it (its coding
// triples, its key text and its mnemonic aside) and its help line.
TEST(TableTexts, EveryMenuEntryAndHelpLineReadsRight) {
    for (const MenuTableEntry& e : menu_table_entries()) {
        std::string label(e.label);
        std::size_t start = 0;
        while (start + 3 <= label.size() && label[start] == '.') start += 3;
        label = label.substr(start, label.find("\\t") == std::string::npos ? std::string::npos
                                                                            : label.find("\\t") - start);
        const std::string shown = str_label_shown(label);
        EXPECT_EQ(text_slip(shown), "") << "label \"" << e.label << "\"";
        EXPECT_EQ(text_slip(e.help), "") << "help \"" << e.help << "\" of \"" << e.label << "\"";
    }
}

// Every heading of the help documents (a line underlined with "=" or "-",
// and in the reference every verb's line).
TEST(TableTexts, EveryHeadingOfTheHelpReadsRight) {
    int headings = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(DRAV_SOURCE_DIR) + "/data/help")) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".wnt") continue;
        std::ifstream in(entry.path());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            const std::string& under = lines[i + 1];
            const bool underlined = !under.empty() && !lines[i].empty() &&
                                    (under.find_first_not_of('=') == std::string::npos ||
                                     under.find_first_not_of('-') == std::string::npos);
            if (!underlined) continue;
            ++headings;
            EXPECT_EQ(text_slip(lines[i]), "") << name << " line " << i + 1 << ": \"" << lines[i] << "\"";
        }
    }
    EXPECT_GT(headings, 10);
}

}  // namespace
}  // namespace drav
