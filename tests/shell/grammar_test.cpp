// The verb grammar and its matching; the items handlers read.
#include "shell/grammar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "shell/slam.h"
#include "shell/slam_script.h"
#include "slam_fixture.h"
#include "support/str.h"

namespace drav::test {
namespace {

// Checks how a command line becomes a grammar row and then items. The first tests call the grammar
// functions directly on the fixed-width table or on a short text of their own. The SlamTest cases
// instead send whole lines through command() or the line queue, then read what that left behind:
// the status, the offending item, the verb and the parameters. The item tests need a matched line
// first, because SLAM_GET_ITEM answers for the line read last. Expected rows are table positions,
// so inserting or moving a grammar row changes the numbers here.
std::string row_text(int row) {
    return std::string(text_trim(grammar_row(CommandGrammar, kGrammarRowLength, kGrammarRowCount, row)));
}

TEST(CommandGrammarTable, Shape) {
    ASSERT_EQ(CommandGrammar.size(), static_cast<std::size_t>(kGrammarRowLength * kGrammarRowCount));
    EXPECT_EQ(row_text(1), "EXIT");
    EXPECT_EQ(row_text(4), "& /LTOGGLE /STOGGLE");
    EXPECT_EQ(row_text(36), "DISPLAY /QUADRANT= /LO= /HI= /X= /Y= /MAG= /AUTOINCREMENT");
    EXPECT_EQ(row_text(70), "& /SYMBOL= /FILENAME= /FORMAT= /SCALE=");
    EXPECT_EQ(row_text(86), "SURFACE /ROTATION= /ELEVATION= /COARSENESS= /LOGSCALE");
    // Rows count from 1, so 0 and 87 are the positions just outside the table; both give an empty
    // text instead of reading past it.
    EXPECT_TRUE(grammar_row(CommandGrammar, kGrammarRowLength, kGrammarRowCount, 87).empty());
    EXPECT_TRUE(grammar_row(CommandGrammar, kGrammarRowLength, kGrammarRowCount, 0).empty());
    // Every full verb name finds its own row: no verb begins another.
    std::set<std::string> verbs;
    int verb_rows = 0;
    for (int r = 1; r <= kGrammarRowCount; ++r) {
        const std::string t = row_text(r);
        // A row starting with "&" continues the verb row above it, so it names no verb of its own
        // and can never be row 1.
        if (t[0] == '&') {
            EXPECT_GT(r, 1);
            continue;
        }
        ++verb_rows;
        // A verb without qualifiers, such as EXIT, has no blank: find gives npos and substr keeps
        // the whole row.
        const std::string verb = t.substr(0, t.find(' '));
        verbs.insert(verb);
        // Starts at a value other than 0, so the check below proves that a successful search sets
        // the status itself.
        StatusCode st = 1;
        EXPECT_EQ(grammar_find_verb(CommandGrammar, kGrammarRowLength, kGrammarRowCount, verb, st), r)
            << verb;
        EXPECT_EQ(st, 0);
    }
    EXPECT_EQ(verb_rows, 46);
    // The set drops duplicates, so a size equal to the row count shows that no verb has two rows.
    EXPECT_EQ(verbs.size(), 46u);
}

TEST(CommandGrammarTable, QualifierSetJoinsContinuationRows) {
    FixedText<kGrammarQualifierSetLength> set;
    // Row 3 is LOGFILE and row 4 its continuation: the "&" is dropped and /LTOGGLE /STOGGLE follow
    // on after a single blank.
    grammar_qualifier_set(CommandGrammar, kGrammarRowLength, kGrammarRowCount, 3, set.span());
    EXPECT_EQ(set.str(),
              "LOGFILE /ON /OFF /NEW /APPEND /SCRON /SCROFF /SCRNEW /LTOGGLE /STOGGLE");
    // The same buffer is used again on purpose: the short "EXIT" must leave nothing of the longer
    // LOGFILE set behind it.
    grammar_qualifier_set(CommandGrammar, kGrammarRowLength, kGrammarRowCount, 1, set.span());
    EXPECT_EQ(set.str(), "EXIT");
    grammar_qualifier_set(CommandGrammar, kGrammarRowLength, kGrammarRowCount, 9, set.span());
    EXPECT_NE(STR_INDEX_NOCASE(set.view(), "/STANDBYNOEXCLUDE"), 0);
}

TEST(CommandGrammarTable, AShortGrammarTextIsNotOverrun) {
    // Row count larger than the text: only whole rows inside it are used.
    const std::string two = std::string("EXIT") + std::string(60, ' ') + "ECHO /OUT=";
    // EXIT and 60 blanks fill one row of 64 characters; the 10 characters of "ECHO /OUT=" are only
    // part of a second row, so ECHO is not found although 85 rows are claimed.
    StatusCode st = 0;
    EXPECT_EQ(grammar_find_verb(two, 64, 85, "EXIT", st), 1);
    EXPECT_EQ(grammar_find_verb(two, 64, 85, "ECHO", st), -1);
    EXPECT_EQ(st, kSlamUnrecognizedCommand);
    // A row length of 0 can hold no row, so even EXIT is not found.
    EXPECT_EQ(grammar_find_verb(two, 0, 85, "EXIT", st), -1);
}

// ---- Matching through the reader -------------------------------------------

struct MatchRow {
    std::string line;
    // The grammar row expected, or -1 when the line is refused.
    int row;
    StatusCode status;
    // The word at fault in the case typed, without its "/"; empty on success.
    std::string item;  // on failure
    std::string verb;  // on success
};

TEST_F(SlamTest, GrammarTable) {
    // An abbreviation counts when just one name begins with it: EX gives EXIT, while E also begins
    // ECHO and is ambiguous. A word longer than the name, as EXITS, matches nothing. The verb is
    // settled before its qualifiers, so XYZZY /NEW reports XYZZY.
    const std::vector<MatchRow> rows = {
        {"DIS /AUTO", 36, 0, "", "DISPLAY"},
        {"dis /ne", -1, kSlamAmbiguousQualifier, "ne", ""},
        {"D", -1, kSlamAmbiguousCommand, "D", ""},
        {"LEVEL", -1, kSlamAmbiguousCommand, "LEVEL", ""},
        {"LEVEL1", 79, 0, "", "LEVEL1"},
        {"level3", 81, 0, "", "LEVEL3"},
        {"DISPLAY /MA=2", 36, 0, "", "DISPLAY"},
        {"DISPLAY /VIDEO", 36, 0, "", "DISPLAY"},
        {"DISPLAY /VID", -1, kSlamAmbiguousQualifier, "VID", ""},
        {"DISPLAY /XYZ", -1, kSlamUnrecognizedQualifier, "XYZ", ""},
        {"DISPLAY /MOVIE+", 36, 0, "", "DISPLAY"},
        {"DISPLAY /MOVIE", -1, kSlamAmbiguousQualifier, "MOVIE", ""},
        // The lines the script recording writes for DISPLAY's options.
        {"DISPLAY /NEXT", 36, 0, "", "DISPLAY"},
        {"DISPLAY /PREV", 36, 0, "", "DISPLAY"},
        {"DISPLAY /MOVIE-", 36, 0, "", "DISPLAY"},
        {"DISPLAY /RNEXT", 36, 0, "", "DISPLAY"},
        {"DISPLAY /RPREV", 36, 0, "", "DISPLAY"},
        {"DISPLAY /RMOVIE+", 36, 0, "", "DISPLAY"},
        {"DISPLAY /RMOVIE-", 36, 0, "", "DISPLAY"},
        {"DISPLAY /RMOVIE", -1, kSlamAmbiguousQualifier, "RMOVIE", ""},
        {"DISPLAY /H=5", 36, 0, "", "DISPLAY"},
        {"DISPLAY /=5", -1, kSlamUnrecognizedQualifier, "=5", ""},
        {"DISPLAY /NEW /NEXT /NE", -1, kSlamAmbiguousQualifier, "NE", ""},
        {"E", -1, kSlamAmbiguousCommand, "E", ""},
        {"EX", 1, 0, "", "EXIT"},
        {"exit", 1, 0, "", "EXIT"},
        {"EXITS", -1, kSlamUnrecognizedCommand, "EXITS", ""},
        {"EC hello", 75, 0, "", "ECHO"},
        {"S", -1, kSlamAmbiguousCommand, "S", ""},
        {"SU", 86, 0, "", "SURFACE"},
        {"SY", 7, 0, "", "SYSTEM"},
        {"P", -1, kSlamAmbiguousCommand, "P", ""},
        {"PL /exp", 67, 0, "", "PLOTS"},
        {"CONFIGURE /WAVE=1.54", 9, 0, "", "CONFIGURE"},
        {"CONFIGURE /STANDBY", -1, kSlamAmbiguousQualifier, "STANDBY", ""},
        {"CONFIGURE /STANDBYI=5", 9, 0, "", "CONFIGURE"},
        {"SCAN /XBEG=1", 24, 0, "", "SCAN"},
        {"GONIOMETER /WAIT", 21, 0, "", "GONIOMETER"},
        {"GONIOMETER /WAI", -1, kSlamAmbiguousQualifier, "WAI", ""},
        {"LOGFILE /LTOG", 3, 0, "", "LOGFILE"},
        // The qualifiers of the forms GRAPH /WRITE and DETECTOR /ADD show;
        // /FILE begins /FILENAME= and is taken in full only.
        {"GRAPH /WRITE t /FILENAME=vecw /FORMAT=TRACEO /APPEND=N /SCALE=2", 50, 0, "", "GRAPH"},
        {"GRAPH /FILE", 50, 0, "", "GRAPH"},
        {"GRAPH /FIL", -1, kSlamAmbiguousQualifier, "FIL", ""},
        {"DETECTOR /ADD /SLAM=@after", 18, 0, "", "DETECTOR"},
        {"XYZZY /NEW", -1, kSlamUnrecognizedCommand, "XYZZY", ""},
        {"EXIT /NOW", -1, kSlamUnrecognizedQualifier, "NOW", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(command(r.line), r.row);
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(item.str(), r.item);
        // Only a match replaces the typed verb by its full name, so a refused line has none to
        // compare.
        if (r.row > 0) {
            EXPECT_EQ(verb(), r.verb);
        }
    }
}

// A path typed without quotes reads as qualifiers: the text of the first
// one that is no qualifier says that such a path must be quoted; another
// unknown qualifier keeps its plain text.
TEST_F(SlamTest, APathWithoutQuotesIsSaidToNeedThem) {
    const struct {
        const char* line;
        const char* item;
        const char* text;
    } rows[] = {
        {"LOAD /data/a/b.mfrm", "data", "Unrecognized qualifier (a path with \"/\" must be quoted)"},
        {"LOAD x /Data/b.mfrm", "Data", "Unrecognized qualifier (a path with \"/\" must be quoted)"},
        // The last part of a relative path: its "/" follows a word.
        {"LOAD nosuch/x.mfrm", "x.mfrm", "Unrecognized qualifier (a path with \"/\" must be quoted)"},
        {"ECHO hi /OUT=nosuch/z.txt", "z.txt", "Unrecognized qualifier (a path with \"/\" must be quoted)"},
        {"DISPLAY /XYZ", "XYZ", "Unrecognized qualifier"},
        {"DISPLAY /XYZ /NEW", "XYZ", "Unrecognized qualifier"},
        {"DISPLAY x /XYZ", "XYZ", "Unrecognized qualifier"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(command(r.line), -1);
        EXPECT_EQ(status, kSlamUnrecognizedQualifier);
        EXPECT_EQ(item.str(), r.item);
        FixedText<80> text;
        // The status is the same in all these rows, so the longer text depends on what the refused
        // line left behind; ask for it before reading another line.
        SLAM_ERROR_TEXT(status, text.span());
        EXPECT_EQ(text.str(), r.text);
    }
}

TEST_F(SlamTest, BlankAndCommentLinesAreReadOver) {
    SLAM_QUEUE_LINE("   ");
    SLAM_QUEUE_LINE("! nothing");
    SLAM_QUEUE_LINE("ECHO x");
    // One call passes over both the blank line and the "!" line and returns the row of ECHO.
    EXPECT_EQ(next(), 75);
    EXPECT_EQ(params(), (std::vector<std::string>{"x"}));
}

TEST_F(SlamTest, ElevenParametersDispatchNothing) {
    // One parameter more than the ten a line may hold.
    EXPECT_EQ(command("ECHO 1 2 3 4 5 6 7 8 9 10 11"), -1);
    EXPECT_EQ(status, kSlamTooManyParams);
    EXPECT_EQ(verb(), "ECHO");  // as typed: no grammar match happened
}

// ---- Items ---------------------------------------------------------------------

struct ItemRow {
    std::string name;
    // 0 when the item was not given, 1 when given, 2 when its value also reads as a number; an
    // empty value counts as the number 0.
    int result;
    std::string value;
    float number;
};

void expect_items(const std::vector<ItemRow>& rows) {
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Both outputs start with values no row expects, so an absent item must be seen to clear
        // them.
        FixedText<80> value("garbage");
        float number = -99.0f;
        EXPECT_EQ(SLAM_GET_ITEM(r.name, value.span(), number), r.result);
        EXPECT_EQ(value.str(), r.value);
        EXPECT_FLOAT_EQ(number, r.number);
    }
}

TEST_F(SlamTest, PositionalItems) {
    // 1:30 reads as 1 * 60 + 30 = 90. Only six parameters are given, so $9 is absent while $0, the
    // tenth, still answers 2.
    ASSERT_EQ(command("ECHO 1:30 abc 2.5 \"1 2\" \"\" -4"), 75);
    expect_items({
        {"$1", 2, "1:30", 90.0f},
        {"$2", 1, "abc", 0.0f},
        {"$3", 2, "2.5", 2.5f},
        {"$4", 2, "1 2", 1.0f},  // the real read takes the first field
        {"$5", 2, "", 0.0f},     // the empty quotes are an empty parameter in its place
        {"$6", 2, "-4", -4.0f},  // and the line goes on after them
        {"$0", 2, "", 0.0f},     // the tenth is always there
        {"$9", 0, "", 0.0f},
        {"$LINE", 1, "ECHO 1:30 abc 2.5 \"1 2\" \"\" -4", 0.0f},
        {"$l", 1, "ECHO 1:30 abc 2.5 \"1 2\" \"\" -4", 0.0f},
        {"$VERB", 1, "ECHO", 0.0f},
        {"$V", 1, "ECHO", 0.0f},
        {"$LINES", 0, "", 0.0f},
        {"", 0, "", 0.0f},
        {"LINE", 0, "", 0.0f},
    });
}

TEST_F(SlamTest, SexagesimalItems) {
    ASSERT_EQ(command("ECHO 1:30:15 2:30 45.5 1:2:3:4 1:x"), 75);
    // 1:30:15 is 3600 + 1800 + 15 = 5415. With four fields the number comes from the first three,
    // 3600 + 120 + 3 = 3723, but the result drops to 1; 1:x gives 0, not a partial value.
    expect_items({
        {"$1", 2, "1:30:15", 5415.0f},
        {"$2", 2, "2:30", 150.0f},
        {"$3", 2, "45.5", 45.5f},
        {"$4", 1, "1:2:3:4", 3723.0f},
        {"$5", 1, "1:x", 0.0f},
    });
}

TEST_F(SlamTest, QualifierItems) {
    ::setenv("T12VAL", "3.5", 1);
    // A name in single quotes is replaced by the environment variable's value, so T12VAL must be
    // set before the line is read. T12NOPE must be unset: its text then stays, quotes included,
    // and is no number.
    ASSERT_EQ(command("DIS /AUTO /MA=2 /QUAD=1:30 /LO=abc /HI= /X='T12VAL' /Y='T12NOPE'"), 36);
    // Items are asked for by full name although the line shortens them, as /MA for /MAG.
    expect_items({
        {"/AUTOINCREMENT", 1, "", 0.0f},
        {"/AUTO", 1, "", 0.0f},
        {"/MAG", 2, "2", 2.0f},
        {"/QUADRANT", 2, "1:30", 90.0f},
        {"/LO", 1, "abc", 0.0f},
        {"/HI", 2, "", 0.0f},
        {"/X", 2, "3.5", 3.5f},
        {"/Y", 1, "'T12NOPE'", 0.0f},
        {"/NEW", 0, "", 0.0f},
        {"/mag", 2, "2", 2.0f},
    });
    ::unsetenv("T12VAL");
}

TEST_F(SlamTest, LaterQualifierMatchesOverrideEarlierOnes) {
    ASSERT_EQ(command("ECHO /OUT=a /OUT=b"), 75);
    expect_items({{"/OUT", 1, "b", 0.0f}});
    // The result follows the last /APPEND, which has no value, hence 1 and not 2, while text and
    // number still come from the first.
    ASSERT_EQ(command("ECHO /APPEND=5 /APPEND"), 75);
    // The second has no "=": present, the earlier value stays.
    expect_items({{"/APPEND", 1, "5", 5.0f}});
}

}  // namespace
}  // namespace drav::test
