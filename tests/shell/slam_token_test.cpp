// Cutting command lines into verb, parameters and qualifiers; substitutions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shell/slam.h"
#include "shell/slam_script.h"
#include "slam_fixture.h"

namespace drav::test {
namespace {

using Strings = std::vector<std::string>;

struct CutRow {
    std::string line;
    StatusCode status;
    std::string verb;
    Strings params;
    Strings qualifiers;
};

void expect_cut(const CutRow& r, StatusCode status, int kind) {
    SCOPED_TRACE(r.line);
    const SlamLevel& lev = slam_state().current();
    EXPECT_EQ(status, r.status);
    EXPECT_EQ(kind, kSlamKindLine);
    EXPECT_EQ(lev.verb.str(), r.verb);
    Strings p, q;
    for (int i = 0; i < lev.param_count; ++i) p.push_back(lev.params[static_cast<std::size_t>(i)].str());
    for (int i = 0; i < lev.qualifier_count; ++i)
        q.push_back(lev.qualifiers[static_cast<std::size_t>(i)].str());
    EXPECT_EQ(p, r.params);
    EXPECT_EQ(q, r.qualifiers);
}

std::string many(const std::string& word, int n, const std::string& sep) {
    std::string s;
    for (int i = 0; i < n; ++i) s += sep + word + std::to_string(i);
    return s;
}

TEST_F(SlamTest, CutTable) {
    const std::string x_item(kSlamItemText, 'x');
    const std::vector<CutRow> rows = {
        {"LOAD a,b c", 0, "LOAD", {"a", "b", "c"}, {}},
        {"LOAD a,,b\tc", 0, "LOAD", {"a", "b", "c"}, {}},
        {"ECHO \"a, b /c\" d", 0, "ECHO", {"a, b /c", "d"}, {}},
        {"ECHO x\"y z\"w", 0, "ECHO", {"xy zw"}, {}},
        {"DISPLAY /NEW ! a comment /X", 0, "DISPLAY", {}, {"NEW"}},
        {"! only a comment", 0, "", {}, {}},
        {"ECHO a!b c", 0, "ECHO", {"a!b", "c"}, {}},
        {"ECHO a !b c", 0, "ECHO", {"a"}, {}},
        {"DISPLAY/NEW/X=5 /lo=1", 0, "DISPLAY", {}, {"NEW", "X=5", "lo=1"}},
        {"DISPLAY / NEW", 0, "DISPLAY", {"NEW"}, {}},
        {"/NEW DISPLAY", 0, "NEW", {"DISPLAY"}, {}},
        {"ECHO -5 x", 0, "ECHO", {"-5", "x"}, {}},
        {"SCAN /START=-5", 0, "SCAN", {}, {"START=-5"}},
        {"   ", 0, "", {}, {}},
        {"ECHO " + x_item, 0, "ECHO", {x_item}, {}},
        {"ECHO " + x_item + "yz", kSlamItemTooLong, "ECHO", {}, {}},
        {"ECHO" + many("p", 10, " "), 0, "ECHO",
         {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"}, {}},
        {"ECHO" + many("p", 11, " "), kSlamTooManyParams, "ECHO",
         {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"}, {}},
        // A quoted part that never closes runs to the end of the line.
        {"ECHO 'open text, here", 0, "ECHO", {"open text, here"}, {}},
        // Inside double quotes a quote written twice is that quote.
        {"SAVE t /TITLE=\"He said \"\"hi\"\"\" /D=0", 0, "SAVE", {"t"},
         {"TITLE=He said \"hi\"", "D=0"}},
        {"ECHO \"it''s, here\" x", 0, "ECHO", {"it's, here", "x"}, {}},
        {"ECHO \"\"\"\" \"''\" \"\"", 0, "ECHO", {"\"", "'", ""}, {}},
        {"ECHO \"a\"\"\" b", 0, "ECHO", {"a\"", "b"}, {}},
        // Outside double quotes nothing changes: "" is an empty quoted part.
        {"ECHO a\"\"b", 0, "ECHO", {"ab"}, {}},
    };
    for (const auto& r : rows) {
        cut(r.line);
        expect_cut(r, status, kind);
    }
}

// A quote that is not closed takes the rest of the line into its item: the
// reader says which quote did it, so that a report can tell what was read.
// Only a quote that took separators (more items) is named.
TEST_F(SlamTest, AQuoteLeftOpenIsNamedWithItsColumn) {
    struct Row {
        std::string line;
        Strings params;
        std::string quote;  // the quote and its column; empty: none named
    };
    const std::vector<Row> rows = {
        {"LOAD \"/d/a\"b.mfrm\" $null", {"/d/ab.mfrm $null"}, "\" at column 18"},
        {"LOAD \"/d/a'b.mfrm\" $null", {"/d/a'b.mfrm $null"}, "' at column 11"},
        {"LOAD /d/x 'a b", {"a b"}, "' at column 11"},
        {"LOAD \"/d/a'b.mfrm\"", {"/d/a'b.mfrm"}, ""},
        {"LOAD \"/d/none.mfrm", {"/d/none.mfrm"}, ""},
        {"LOAD \"/d/a\"\"b.mfrm\" $null", {"/d/a\"b.mfrm", "$null"}, ""},  // "" is a quote
        {"LOAD \"/d/x y.mfrm\" $null", {"/d/x y.mfrm", "$null"}, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        slam_state().open_quote = "left from before";
        cut(r.line);
        const SlamLevel& lev = slam_state().current();
        Strings p;
        for (int i = 0; i < lev.param_count; ++i) p.push_back(lev.params[static_cast<std::size_t>(i)].str());
        EXPECT_EQ(p, r.params);
        if (r.quote.empty()) {
            EXPECT_EQ(slam_state().open_quote, "");
        } else {
            EXPECT_EQ(slam_state().open_quote,
                      "the " + r.quote + " is not closed, so the rest of the line belongs to its item");
        }
    }
}

TEST_F(SlamTest, TooLongTokenKeepsItsLastCharacterAndIsTheItem) {
    const std::string long_token = std::string(kSlamItemText, 'a') + "Z";
    cut("ECHO " + long_token);
    EXPECT_EQ(status, kSlamItemTooLong);
    // The item with its middle given up for "...", its length and the limit.
    const std::string expected = std::string(38, 'a') + "..." + std::string(38, 'a') + "Z";
    EXPECT_EQ(slam_state().error_item.str(), expected);
    FixedText<256> text;
    SLAM_ERROR_TEXT(status, text.span());
    EXPECT_EQ(text.str(), "Item too long: " + expected + " (257 characters, longer than the 256 it may have)");

    // A quoted qualifier value: named with its "/", the middle given up,
    // the value's length said.
    const std::string path = "/tmp/" + std::string(206, 'e') + "/" + std::string(120, 'd') + ".txt";
    cut("ECHO hi /OUT=\"" + path + "\"");
    EXPECT_EQ(status, kSlamItemTooLong);
    SLAM_ERROR_TEXT(status, text.span());
    EXPECT_EQ(text.str(), "Item too long: /OUT=/tmp/" + std::string(29, 'e') + "..." + std::string(35, 'd') +
                              ".txt (" + std::to_string(path.size()) + " characters, longer than the 256 it may have)");
}

// Items (parameters, qualifier values) hold a whole file spec; names (the
// verb, a qualifier's name) hold 80 characters.  Nothing is cut: an item
// either arrives whole or the line is refused with the limit named.
TEST_F(SlamTest, ItemsHoldAFileSpecNamesEightyCharacters) {
    struct Row {
        std::size_t length;
        bool item_fits;
        bool name_fits;
    };
    const std::vector<Row> rows = {
        {79, true, true},   {80, true, true},   {81, true, false},  {120, true, false},
        {255, true, false}, {256, true, false}, {257, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.length);
        // A path of that length, as the user types it, quoted.
        std::string path = "/d/";
        while (path.size() < r.length) path += 'p';
        // As a parameter and as a qualifier's value.
        for (const auto& [line, item] : {std::pair{"LOAD \"" + path + "\" $NULL", "$1"},
                                         std::pair{"MASK /SAVE=\"" + path + "\"", "/SAVE"}}) {
            SCOPED_TRACE(item);
            cut(line);
            EXPECT_EQ(status, r.item_fits ? 0 : kSlamItemTooLong);
            if (!r.item_fits) {
                FixedText<256> text;
                SLAM_ERROR_TEXT(status, text.span());
                EXPECT_NE(text.str().find("(" + std::to_string(r.length) +
                                          " characters, longer than the 256 it may have)"),
                          std::string::npos)
                    << text.str();
                // A qualifier keeps its "/".
                if (std::string_view(item) == "/SAVE") EXPECT_TRUE(text.str().starts_with("Item too long: /SAVE="));
                continue;
            }
            FileNameText value;
            float number = 0;
            EXPECT_EQ(SLAM_GET_ITEM(item, value.span(), number), 1);
            EXPECT_EQ(value.str(), path);
        }

        const std::string name(r.length, 'Q');
        cut("ECHO /" + name + "=1");
        EXPECT_EQ(status, r.name_fits ? 0 : kSlamItemTooLong);
        cut(name + " x");
        EXPECT_EQ(status, r.name_fits ? 0 : kSlamItemTooLong);
        if (!r.name_fits) {
            FixedText<256> text;
            SLAM_ERROR_TEXT(status, text.span());
            EXPECT_NE(text.str().find("(" + std::to_string(r.length) + " characters, longer than the 80 it may have)"),
                      std::string::npos)
                << text.str();
        }
    }
}

// A caller whose field is shorter than the item gets no cut text: the
// field stays blank and the item counts as given, not as a number.
TEST_F(SlamTest, AnItemLongerThanTheCallersFieldIsNeverCut) {
    const std::string long_item = std::string(100, '1');
    cut("ECHO " + long_item + " /N=" + long_item);
    ASSERT_EQ(status, 0);
    for (const char* name : {"$1", "/N"}) {
        SCOPED_TRACE(name);
        FixedText<80> value("before");
        float number = 5;
        EXPECT_EQ(SLAM_GET_ITEM(name, value.span(), number), 1);
        EXPECT_EQ(value.str(), "");
        EXPECT_EQ(number, 0.0f);
        FixedText<100> wide;
        EXPECT_EQ(SLAM_GET_ITEM(name, wide.span(), number), 2);
        EXPECT_EQ(wide.str(), long_item);
    }
}

TEST_F(SlamTest, FiftyOneQualifiers) {
    cut("ECHO" + many("Q", 50, " /"));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lev().qualifier_count, 50);
    cut("ECHO" + many("Q", 51, " /"));
    EXPECT_EQ(status, kSlamTooManyQualifiers);
    EXPECT_EQ(lev().qualifier_count, 50);
}

TEST_F(SlamTest, MinusAsQualifierCharacter) {
    char old = '?';
    SLAM_SET_SWITCH_CHAR(old, '-');
    EXPECT_EQ(old, ' ');
    const std::vector<CutRow> rows = {
        {"DISPLAY -X=-5 -NEW", 0, "DISPLAY", {}, {"X=-5", "NEW"}},
        {"ECHO -5 -a 3 -2.5", 0, "ECHO", {"-5", "3", "-2.5"}, {"a"}},
        {"ECHO a-b", 0, "ECHO", {"a"}, {"b"}},
        {"ECHO /x", 0, "ECHO", {"/x"}, {}},
    };
    for (const auto& r : rows) {
        cut(r.line);
        expect_cut(r, status, kind);
    }
    char c = ' ';
    SLAM_SWITCH_CHAR(c);
    EXPECT_EQ(c, '-');
    SLAM_SET_SWITCH_CHAR(old, ' ');
    EXPECT_EQ(old, '-');
    SLAM_SWITCH_CHAR(c);
    EXPECT_EQ(c, '/');
}

TEST_F(SlamTest, NextTokenDelimiterAndPosition) {
    const std::string line = "DIS, /AUTO x";
    const std::string seps = " ,/\t";
    int position = 1;
    FixedText<80> token;
    char delimiter = '?';
    StatusCode st = 1;
    SLAM_NEXT_TOKEN(line, position, seps, token.span(), delimiter, st);
    EXPECT_EQ(token.str(), "DIS");
    EXPECT_EQ(delimiter, ' ');
    EXPECT_EQ(position, 5);  // after the comma that ended it
    SLAM_NEXT_TOKEN(line, position, seps, token.span(), delimiter, st);
    EXPECT_EQ(token.str(), "AUTO");
    EXPECT_EQ(delimiter, '/');
    SLAM_NEXT_TOKEN(line, position, seps, token.span(), delimiter, st);
    EXPECT_EQ(token.str(), "x");
    EXPECT_EQ(position, static_cast<int>(line.size()) + 1);
    SLAM_NEXT_TOKEN(line, position, seps, token.span(), delimiter, st);
    EXPECT_EQ(token.str(), "");
    EXPECT_EQ(delimiter, ' ');
    EXPECT_EQ(st, 0);
}

TEST_F(SlamTest, NextTokenWithOtherSeparatorsKeepsBlanks) {
    // Separators "(" and ")": the text inside the parentheses, blanks kept.
    const std::string line = "#IF (%A > 5 )";
    int position = 5;
    FixedText<80> token;
    char delimiter = ' ';
    StatusCode st = 0;
    SLAM_NEXT_TOKEN(line, position, "()", token.span(), delimiter, st);
    EXPECT_EQ(token.str(), "%A > 5");
    EXPECT_EQ(delimiter, '(');
}

// ---- Substitutions ---------------------------------------------------------

class SlamSubstitutionTest : public SlamTest {
protected:
    void SetUp() override {
        SlamTest::SetUp();
        ::setenv("DRAV_T12DIR", "/data/x/  ", 1);
        ::setenv("T12NAME", "value", 1);
        ::unsetenv("T12NAM");
        ::unsetenv("T12NONE");
        ::unsetenv("T12NON");
    }
    void TearDown() override {
        ::unsetenv("DRAV_T12DIR");
        ::unsetenv("T12NAME");
        SlamTest::TearDown();
    }
    std::string token(const std::string& line, StatusCode& st) {
        int position = 1;
        FixedText<80> tok;
        char delimiter = ' ';
        SLAM_NEXT_TOKEN(line, position, " ,/\t", tok.span(), delimiter, st);
        return tok.str();
    }
};

TEST_F(SlamSubstitutionTest, AtLevelZero) {
    SlamLevel& l0 = slam_state().levels[0];
    l0.variables[0].set("7");   // A
    l0.variables[25].set("zz");  // Z
    struct Row {
        std::string text;
        std::string token;
    };
    const std::vector<Row> rows = {
        {"'%A'", "7"},
        {"x'%a'y", "x7y"},
        {"'%z''%A'", "zz7"},
        {"'%1'x", "x"},          // no calling level: nothing
        {"%A", "7"},             // the whole token
        {"X=%a", "X=7"},         // the text after the first "="
        {"%AB", "%AB"},          // not exactly "%" and a letter
        {"'DRAV$T12DIR:'f.mfrm", "/data/x/f.mfrm"},  // "$" retried as "_"; blanks dropped
        {"'T12NONE:'f", "'T12NONE:'f"},              // no translation: unchanged
        {"'x'", "'x'"},                              // too short for a name
        {"\"'%A'\"", "7"},
    };
    for (const auto& r : rows) {
        StatusCode st = 1;
        EXPECT_EQ(token(r.text, st), r.token) << r.text;
        EXPECT_EQ(st, 0) << r.text;
    }
}

TEST_F(SlamSubstitutionTest, ScriptParametersComeFromTheCallingLevel) {
    SlamState& s = slam_state();
    s.levels[0].params[0].set("first");
    s.levels[0].params[9].set("tenth");
    s.levels[0].param_count = 10;
    s.levels[1].variables[1].set("bee");  // B at the script's level
    s.levels[0].variables[1].set("caller");
    s.level = 1;
    struct Row {
        std::string text;
        std::string token;
    };
    const std::vector<Row> rows = {
        {"'%1'", "first"},
        {"'%0'.dat", "tenth.dat"},
        {"'%2'", ""},
        {"%1", "first"},
        {"N=%0", "N=tenth"},
        {"'%B'", "bee"},
        {"%b", "bee"},
    };
    for (const auto& r : rows) {
        StatusCode st = 1;
        EXPECT_EQ(token(r.text, st), r.token) << r.text;
        EXPECT_EQ(st, 0);
    }
}

TEST_F(SlamSubstitutionTest, AtCodeWithoutValueIsUndefined) {
    StatusCode st = 0;
    EXPECT_EQ(token("x'@A'", st), "x'@A'");
    EXPECT_EQ(st, kSlamUndefinedVariable);
    EXPECT_EQ(slam_state().error_item.str(), "x'@A'");
}

TEST_F(SlamSubstitutionTest, SubstitutionThatOverflowsTheTokenIsTooLong) {
    slam_state().levels[0].variables[0].set(std::string(80, 'v'));
    StatusCode st = 0;
    token("X=%A", st);
    EXPECT_EQ(st, kSlamItemTooLong);
}

TEST_F(SlamSubstitutionTest, QuotedParameterIsALogicalName) {
    // The token keeps 'T12NAME' (T12NAM has no translation); the parameter
    // then becomes the translation of T12NAME, or the bare name.
    cut("ECHO 'T12NAME' 'T12NONE' 'T12NAME");
    EXPECT_EQ(params(), (Strings{"value", "T12NONE", "value"}));
}

// Quotes written twice inside double quotes are characters: they open no
// substitution and name no logical name, as item or as a qualifier's value,
// while single quotes written once still do.
TEST_F(SlamSubstitutionTest, QuotesWrittenTwiceAreText) {
    slam_state().levels[0].variables[0].set("7");  // A
    cut("ECHO \"''T12NAME''\" \"''%A''\" \"'T12NAME'\" \"'%A'\" /X=\"''T12NAME''\" /Y='T12NAME'");
    EXPECT_EQ(params(), (Strings{"'T12NAME'", "'%A'", "value", "7"}));
    FixedText<80> value;
    float number = 0.0F;
    EXPECT_EQ(SLAM_GET_ITEM("/X", value.span(), number), 1);
    EXPECT_EQ(value.str(), "'T12NAME'");
    EXPECT_EQ(SLAM_GET_ITEM("/Y", value.span(), number), 1);
    EXPECT_EQ(value.str(), "value");
    // Every text, written as slam_quoted writes it, reads back as itself.
    for (const std::string text : {"He said \"hi\"", "it's", "'T12NAME'", "'%A'", "\"", "''", "a, b / c ! d",
                                   "x;1", "Y", "\"'\"'"}) {
        cut("ECHO " + slam_quoted(text) + " /V=" + slam_quoted(text));
        EXPECT_EQ(params(), Strings{text}) << slam_quoted(text);
        EXPECT_EQ(SLAM_GET_ITEM("/V", value.span(), number), 1);
        EXPECT_EQ(value.str(), text) << slam_quoted(text);
    }
}

// The words a command leaves over are said whole, with the value they
// follow written as one item, so that the user sees how to quote it; words
// that follow no value are said with what the command takes.  A parameter
// asked for counts as taken.
TEST_F(SlamTest, WordsLeftOverAreSaidWithTheValueTheyFollow) {
    const struct {
        const char* line;
        int taken;
        const char* said;  // "" nothing left over
    } cases[] = {
        {"SAVE walk1 /TITLE=First frame", 1,
         "frame: a word left over; a value of several words is quoted: /TITLE=\"First frame\""},
        {"SAVE walk1 /TIT=\"My first\" frame now", 1,
         "frame now: words left over; a value of several words is quoted: /TIT=\"My first frame now\""},
        {"SAVE my first frame", 1, "first frame: words left over; a value of several words is quoted: \"my first frame\""},
        {"SAVE a /TITLE=x y /PARVEN z", 1,
         "y z: words left over; a value of several words is quoted: /TITLE=\"x y\""},
        {"SAVE a /PARVEN b", 1, "b: a word left over; SAVE takes 1 parameter"},
        {"SAVE a /TITLE=\"say \"\"hi\"\"\" b", 1,
         "b: a word left over; a value of several words is quoted: /TITLE=\"say \"\"hi\"\" b\""},
        {"SHUTTER junk \"two words\"", 0, "junk \"two words\": words left over; SAVE takes 1 parameter"},
        {"SAVE walk1 /TITLE=\"First frame\"", 1, ""},
        {"ECHO a b c", -1, ""},
        {"LOAD a b", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        cut(c.line);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(slam_words_left_over(c.taken, "SAVE takes 1 parameter"), c.said);
    }
    // What the command asked for is taken.
    cut("LOAD a b c");
    EXPECT_EQ(slam_params_asked(), 0);
    FixedText<80> value;
    float number = 0.0F;
    SLAM_GET_ITEM("$3", value.span(), number);
    EXPECT_EQ(slam_params_asked(), 3);
    SLAM_GET_ITEM("$0", value.span(), number);
    EXPECT_EQ(slam_params_asked(), 10);
    cut("LOAD a b c");
    EXPECT_EQ(slam_params_asked(), 0);
}

}  // namespace
}  // namespace drav::test
