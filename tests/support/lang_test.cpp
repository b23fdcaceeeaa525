// Language message files (LANG_READ_MESSAGES).
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/err.h"
#include "support/iopen.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace drav {
namespace {

using testing::EnvGuard;
using testing::TempDir;

// Runs LANG_READ_MESSAGES on small message files and checks both the status and the texts left
// behind. The fixture writes this sample into a temporary directory that ZUBR$SYSTEM points to,
// and each test then picks a section through TEKO$LANGUAGE. The sample mixes awkward input on
// purpose: a GERMANY heading before the lower-case german one, a CRLF ending, an empty
// translation, leading blanks and trailing words.
constexpr const char* kFile =
    "! message translations\n"
    "GERMANY\n"
    "\"Input not valid\" \"wrong section\"\n"
    "FRENCH\n"
    "\"Input not valid\" \"Entree invalide\"\n"
    "\"Value too big\" \"Valeur trop grande\"\n"
    "\"Value too small\" \"Valeur trop petite\"\n"
    "german\n"
    "\"Input not valid\" \"Eingabe ungueltig\"\r\n"
    "\"Value too big\" \"\"\n"
    "  \"Value too small\" \"Wert zu klein\" trailing words\n";

class LangTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both the "$" and "_" spellings are cleared so that settings of the host cannot choose
        // the language or directory.
        for (const char* n : {"TEKO$DBGLEVEL", "TEKO_DBGLEVEL", "TEKO$LANGUAGE", "TEKO_LANGUAGE",
                              "ZUBR_SYSTEM"})
            env.unset(n);
        env.set("ZUBR$SYSTEM", dir.path() + "/");
        dir.write("vid_lib.err", kFile);
        err_reset();
        iopen_reset();
        // Distinct starting texts show exactly which slots a read has changed.
        for (std::size_t i = 0; i < texts.size(); ++i) texts[i].set("text " + std::to_string(i));
    }
    void TearDown() override { iopen_reset(); }

    StatusCode read(const char* file, int count) {
        // One array serves as both source and translated texts, so a non-empty translation ends up
        // over the first text of its line.
        return LANG_READ_MESSAGES(file, count, std::span(texts), std::span(texts));
    }
    std::vector<std::string> strings() const {
        std::vector<std::string> out;
        for (const auto& t : texts) out.push_back(t.str());
        return out;
    }

    EnvGuard env;
    TempDir dir;
    std::array<FixedText<60>, 4> texts;
    const std::vector<std::string> unchanged = {"text 0", "text 1", "text 2", "text 3"};
};

TEST_F(LangTest, EnglishReadsNothing) {
    for (const char* language : {"", "   ", "ENGLISH", "english", "EnglishUK"}) {
        if (*language != '\0') {
            env.set("TEKO$LANGUAGE", language);
        } else {
            env.unset("TEKO$LANGUAGE");
        }
        // The file does not exist, so status 0 shows that English or a blank language returns
        // without needing it.
        EXPECT_EQ(read("missing.err", 3), 0) << language;
        EXPECT_EQ(strings(), unchanged);
    }
}

TEST_F(LangTest, TranslationsReplaceTheTexts) {
    // GERMAN must pass over GERMANY, whose text is "wrong section", and match german regardless of
    // case.
    env.set("TEKO$LANGUAGE", "GERMAN");
    EXPECT_EQ(read("vid_lib.err", 3), 0);
    // An empty translation keeps the first text of the line.
    EXPECT_EQ(strings(), (std::vector<std::string>{"Eingabe ungueltig", "Value too big",
                                                    "Wert zu klein", "text 3"}));
    std::int32_t unit = 0;
    EXPECT_EQ(GETLUN(unit), 0);
    EXPECT_EQ(unit, 99);  // the file was closed and its unit given back
}

TEST_F(LangTest, ShortSectionKeepsWhatWasRead) {
    env.set("TEKO$LANGUAGE", "german");
    // The german section holds three lines, so a fourth request ends in 599 while the three
    // results stay stored.
    EXPECT_EQ(read("vid_lib.err", 4), 599);
    EXPECT_EQ(strings(), (std::vector<std::string>{"Eingabe ungueltig", "Value too big",
                                                    "Wert zu klein", "text 3"}));
}

TEST_F(LangTest, MissingLanguageOrFile) {
    env.set("TEKO$LANGUAGE", "SPANISH");
    EXPECT_EQ(read("vid_lib.err", 3), 599);
    EXPECT_EQ(strings(), unchanged);
    env.set("TEKO$LANGUAGE", "GERMAN");
    EXPECT_NE(read("none.err", 3), 0);
    EXPECT_EQ(strings(), unchanged);
}

TEST_F(LangTest, SeparateArraysAndUnterminatedTexts) {
    dir.write("winprm_n.err",
              "FRENCH\n"
              "\"one\" \"un\"\n"
              "\"two \"deux\n"
              "\"unterminated\n"
              "\"a very long English text\" \"une traduction tres longue\"\n");
    env.set("TEKO$LANGUAGE", "FRENCH");
    std::string base(4 * 8, '.');
    std::string translated(4 * 5, '.');
    EXPECT_EQ(LANG_READ_MESSAGES("winprm_n.err", 4, {base.data(), base.size()}, 8,
                                 {translated.data(), translated.size()}, 5),
              0);
    // Slots are 8 wide here and 5 wide below. The unterminated line uses up slot 2 without writing
    // it, and deux, lacking its opening quote, leaves translated slot 1 as dots.
    EXPECT_EQ(base, "one     two     ........a very l");
    EXPECT_EQ(translated, "un   ..........une t");
}

TEST_F(LangTest, CountBeyondTheArraysStoresOnlyWhatFits) {
    env.set("TEKO$LANGUAGE", "FRENCH");
    std::array<FixedText<60>, 2> two{FixedText<60>("a"), FixedText<60>("b")};
    // Three messages are requested but only two slots exist; the third is dropped and the status
    // is still 0.
    EXPECT_EQ(LANG_READ_MESSAGES("vid_lib.err", 3, std::span(two), std::span(two)), 0);
    EXPECT_EQ(two[0].str(), "Entree invalide");
    EXPECT_EQ(two[1].str(), "Valeur trop grande");
}

}  // namespace
}  // namespace drav
