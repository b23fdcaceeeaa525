// HELP and ABOUT: the documents and the order they are tried in, the PDF
// viewer, the built-in index, the shipped documents and the About dialog.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "instrument/det_live.h"
#include "settings/system_config.h"
#include "shell/app.h"
#include "shell/cmd_support.h"
#include "shell/help_about.h"
#include "shell/menu_table.h"
#include "shell/system_spawn.h"
#include "shell/version.h"
#include "slam_fixture.h"
#include "support/iopen.h"
#include "support/rdf.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "ui/brk.h"
#include "ui/editor.h"
#include "ui/scripted_dialog_host.h"
#include "ui/unattended.h"

namespace drav::test {
namespace {

using Strings = std::vector<std::string>;
using Launches = std::vector<Strings>;

// The system directory and a PATH of the test's own, a recording launcher
// and a scripted dialog host.
class HelpTest : public SlamTest {
protected:
    void SetUp() override {
        SlamTest::SetUp();
        env.set("DRAV_SYSTEM", sys.path() + "/");
        env.unset("DRAV$SYSTEM");
        env.unset("TEKO_SYSTEM");
        env.set("PATH", bin.path());
        rdf_reset();
        iopen_reset();
        brk_reset();
        pending_error_text_reset();
        spawn_services_reset();
        spawn_services().launch = [this](const std::vector<std::string>& argv, bool wait) {
            launched.push_back(argv);
            EXPECT_FALSE(wait);
            const auto it = failing.find(argv.empty() ? "" : argv[0]);
            return it == failing.end() ? StatusCode{0} : it->second;
        };
    }
    void TearDown() override {
        spawn_services_reset();
        rdf_reset();
        brk_reset();
        pending_error_text_reset();
        SlamTest::TearDown();
    }

    // A PDF viewer the search finds.
    void install_opener() {
        bin.write("xdg-open", "#!/bin/sh\n");
        ::chmod((bin / "xdg-open").c_str(), 0755);
    }
    StatusCode help(const std::string& line = "HELP") {
        EXPECT_GT(command(line), 0) << line;
        std::int32_t mode = 1;
        return HELP_CMD(mode);
    }
    // The user picks line k of the list shown.
    static std::function<void(TextEditor&)> pick(std::size_t k) {
        return [k](TextEditor& e) { e.double_click(k * (kHelpIndexWidth + 2)); };
    }
    static std::function<void(TextEditor&)> key(EdKey k) {
        return [k](TextEditor& e) { e.key(k); };
    }
    std::string path(const std::string& name) const { return sys / name; }
    static std::string pending() { return pending_error_text().str(); }

    testing::EnvGuard env;
    testing::TempDir sys;
    testing::TempDir bin;
    Launches launched;
    std::map<std::string, StatusCode> failing;  // programs whose start fails
    ScriptedDialogHost host;
    ScopedDialogHost scoped{host};
};

// ---- The documents --------------------------------------------------------------------

TEST_F(HelpTest, QualifiersChooseTheDocument) {
    struct Case {
        const char* line;
        const char* document;
    };
    const Case cases[] = {
        {"HELP", "dravref"},
        {"HELP /REFERENCE", "dravref"},
        {"HELP /USERSGUIDE", "dravuse"},
        {"help /u", "dravuse"},
        {"HELP /RAD", "dravrad"},
        {"HELP /ERRATA", "draverr"},
        {"HELP /REL", "readme.wnt"},
        {"HELP /RELNOTES /RAD", "dravrad"},  // the table's order, not the line's
        {"HELP /MAP", "dravmap"},
        {"help /m", "dravmap"},
    };
    for (const Case& c : cases) {
        ASSERT_GT(command(c.line), 0) << c.line;
        const std::string doc = detail::help_document([](std::string_view q) {
            FixedText<80> v;
            float x = 0.0F;
            return SLAM_GET_ITEM(q, v.span(), x) != 0;
        });
        EXPECT_EQ(doc, c.document) << c.line;
    }
    EXPECT_EQ(detail::help_short_name(), "drav");
}

struct OrderCase {
    const char* name;
    Strings files;             // in the system directory
    bool opener = false;       // xdg-open on PATH
    Strings failing{};         // programs that cannot be started
    std::string line = "HELP";
    StatusCode status = 0;
    Strings launches{};        // argv joined with "|"; "@" stands for the system directory
    std::string pending{};
    bool index = false;        // ends in the built-in index, which the user leaves
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class HelpOrder : public HelpTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(HelpOrder, FormsAreTriedInOrder) {
    const OrderCase& c = GetParam();
    for (const std::string& f : c.files) sys.write(f, "text\n");
    if (c.opener) install_opener();
    for (const std::string& f : c.failing)
        failing[f == "@dravhelp" ? path("dravhelp") : f == "$xdg-open" ? bin / "xdg-open" : f] = 2;
    // Without a document and a viewer the index comes; the user leaves it.
    if (c.index) host.expect_edit_text(key(EdKey::escape));
    sys.write("dravhelp._tp", "Commands\nnull\n");

    EXPECT_EQ(help(c.line), c.status);
    Strings joined;
    for (const Strings& argv : launched) {
        std::string j;
        for (const std::string& a : argv) {
            std::string s = a;
            if (s.rfind(sys.path() + "/", 0) == 0) s = "@" + s.substr(sys.path().size() + 1);
            if (s == bin / "xdg-open") s = "$xdg-open";
            j += (j.empty() ? "" : "|") + s;
        }
        joined.push_back(j);
    }
    EXPECT_EQ(joined, c.launches);
    std::string shown_pending = pending();
    if (const std::size_t at = shown_pending.find(sys.path() + "/"); at != std::string::npos)
        shown_pending.replace(at, sys.path().size() + 1, "@");
    EXPECT_EQ(shown_pending, c.pending);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(host.remaining(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, HelpOrder,
    ::testing::Values(
        OrderCase{.name = "TextBeforePdf", .files = {"dravref.wnt", "dravref.pdf"}, .opener = true,
                  .launches = {"xdg-open|@dravref.wnt"}},
        OrderCase{.name = "PdfWithTheViewerFound", .files = {"dravref.pdf"}, .opener = true,
                  .launches = {"$xdg-open|@dravref.pdf"}},
        OrderCase{.name = "PdfWithoutAViewer", .files = {"dravref.pdf", "dravref.hlp"},
                  .status = -1, .pending = "PDF viewer xdg-open not found: looked in PATH; the document is @dravref.pdf"},
        OrderCase{.name = "PdfViewerFails", .files = {"dravref.pdf"}, .opener = true,
                  .failing = {"$xdg-open"}, .status = 2,
                  .launches = {"$xdg-open|@dravref.pdf"}, .pending = "xdg-open could not open @dravref.pdf"},
        OrderCase{.name = "TextViewerFailsThenPdf", .files = {"dravref.wnt", "dravref.pdf"},
                  .opener = true, .failing = {"xdg-open"},
                  .launches = {"xdg-open|@dravref.wnt", "$xdg-open|@dravref.pdf"}},
        OrderCase{.name = "WindowsHelpThenOwnViewer", .files = {"dravref.hlp", "dravhelp"},
                  .failing = {"winhlp32"},
                  .launches = {"winhlp32|@dravref.hlp", "@dravhelp|DRAV$SYSTEM:dravhelp._tp"}},
        OrderCase{.name = "OwnViewerFailsThenIndex", .files = {"dravhelp"}, .failing = {"@dravhelp"},
                  .launches = {"@dravhelp|DRAV$SYSTEM:dravhelp._tp"}, .index = true},
        OrderCase{.name = "OtherDocumentsDoNotCount", .files = {"dravuse.wnt", "draverr.pdf"},
                  .index = true},
        OrderCase{.name = "UserGuide", .files = {"dravref.wnt", "dravuse.wnt"},
                  .line = "HELP /USERSGUIDE", .launches = {"xdg-open|@dravuse.wnt"}},
        OrderCase{.name = "ReleaseNotesKeepTheirExtension",
                  .files = {"readme.wnt", "readme.pdf"}, .opener = true,
                  .line = "HELP /RELNOTES", .launches = {"xdg-open|@readme.wnt"}},
        OrderCase{.name = "ReleaseNotesOnlyAsText", .files = {"readme.pdf", "readme.hlp"},
                  .opener = true, .line = "HELP /RELNOTES", .index = true},
        OrderCase{.name = "NamesMatchWithoutCase", .files = {"DRAVREF.WNT"},
                  .launches = {"xdg-open|@DRAVREF.WNT"}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// Each document is opened as itself: without a viewer that starts, its
// plain text is shown inside the program, never the general index.
TEST_F(HelpTest, DocumentShownWhenNoViewerStarts) {
    struct Case {
        const char* line;
        const char* file;
        const char* title;
    };
    const Case cases[] = {
        {"HELP", "dravref.wnt", "HELP on Software reference"},
        {"HELP /USERSGUIDE", "dravuse.wnt", "HELP on User's guide"},
        {"HELP /RAD", "dravrad.wnt", "HELP on Radial integration"},
        {"HELP /ERRATA", "draverr.wnt", "HELP on Errata"},
        {"HELP /RELNOTES", "readme.wnt", "HELP on Release notes"},
    };
    sys.write("dravhelp._tp", "Commands\nnull\n");
    // The PDF form has no viewer either; the text still wins.
    sys.write("dravref.pdf", "%PDF\n");
    for (const Case& c : cases) {
        sys.write(c.file, std::string("first line of ") + c.file + "\n");
        failing["xdg-open"] = 2;
        failing["winhlp32"] = 2;
        std::string shown;
        host.editor_titles.clear();
        host.expect_edit_text([&](TextEditor& e) {
            shown = e.text();
            e.key(EdKey::escape);
        });
        EXPECT_EQ(help(c.line), 0) << c.line;
        EXPECT_EQ(host.editor_titles, Strings{c.title}) << c.line;
        EXPECT_EQ(shown.substr(0, 14 + std::string(c.file).size()),
                  std::string("first line of ") + c.file)
            << c.line;
        EXPECT_EQ(pending(), "") << c.line;
    }
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(host.remaining(), 0U);
}

// Unattended, nobody can read a viewer's window: HELP names the document on
// the standard output and succeeds; ABOUT writes its lines there.
TEST_F(HelpTest, UnattendedHelpAndAboutWriteToStandardOutput) {
    sys.write("readme.wnt", "notes\n");
    system_config_reset();
    system_config().user_name.set("operator");
    for (const char* v : {"TEKO$SITE", "TEKO_SITE"}) env.unset(v);
    ui_set_unattended(true);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(help("HELP /RELNOTES"), 0);
    std::int32_t mode = 1;
    EXPECT_EQ(ABOUT_CMD(mode), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ui_set_unattended(false);
    system_config_reset();
    EXPECT_TRUE(launched.empty());
    EXPECT_EQ(out, "Release notes: " + path("readme.wnt") +
                       "\nDRAV for WNT V4.1.16\nVersion " + std::string(kProductVersion) +
                       "\nSmall-angle X-ray scattering with an area detector\nUser: operator\n"
                       "Site: not set\n");
    EXPECT_EQ(host.remaining(), 0U);
}

TEST_F(HelpTest, PdfViewerPath) {
    std::array<char, 256> buffer;
    buffer.fill('x');
    EXPECT_EQ(HELP_ACROBAT_PATH(buffer, 256), -1);
    EXPECT_EQ(buffer[0], 'x');
    install_opener();
    EXPECT_EQ(HELP_ACROBAT_PATH(buffer, 256), 0);
    EXPECT_EQ(std::string(buffer.data()), bin / "xdg-open");
    // A path that does not fit is not cut.
    std::array<char, 8> small;
    small.fill('x');
    EXPECT_EQ(HELP_ACROBAT_PATH(small, 8), -1);
    EXPECT_EQ(small[0], 'x');
}

// ---- The index ----------------------------------------------------------------------------

TEST_F(HelpTest, IndexParsing) {
    struct Case {
        const char* name;
        std::string text;
        Strings entries;  // title|file
    };
    const std::string long_title(50, 'T');
    const Case cases[] = {
        {"Pairs", "Commands\ncommands\nOverview\nnull\n", {"Commands|commands", "Overview|null"}},
        {"CarriageReturns", "Commands\r\ncommands\r\n", {"Commands|commands"}},
        {"IncompletePairDropped", "Commands\ncommands\nOrphan\n", {"Commands|commands"}},
        {"LastLineWithoutLineEnd", "Commands\ncommands", {"Commands|commands"}},
        {"CutAt40", long_title + "\n" + std::string(45, 'f') + "\n",
         {long_title.substr(0, 40) + "|" + std::string(40, 'f')}},
        {"Empty", "", {"Can't find help index|Can't find help index"}},
        {"OneLine", "Commands\n", {"Can't find help index|Can't find help index"}},
    };
    for (const Case& c : cases) {
        sys.write("idx._tp", c.text);
        FixedText<256> message;
        StatusCode st = 0;
        const RdfChannel ch = RDF_OPEN("idx._tp", "DRAV$SYSTEM:", message.span(), st);
        ASSERT_EQ(st, 0) << c.name;
        Strings got;
        for (const auto& e : detail::help_read_index(ch)) got.push_back(e.title.str() + "|" + e.file.str());
        // Read twice: the index is read again from its start.
        EXPECT_EQ(detail::help_read_index(ch).size(), got.size()) << c.name;
        RDF_CLOSE(ch, st);
        EXPECT_EQ(got, c.entries) << c.name;
    }
}

TEST_F(HelpTest, IndexHoldsAtMost2048Pairs) {
    std::string text;
    for (int i = 0; i < kHelpIndexPairs + 3; ++i) text += "T" + std::to_string(i) + "\nf\n";
    sys.write("idx._tp", text);
    FixedText<256> message;
    StatusCode st = 0;
    const RdfChannel ch = RDF_OPEN("idx._tp", "DRAV$SYSTEM:", message.span(), st);
    const auto entries = detail::help_read_index(ch);
    RDF_CLOSE(ch, st);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kHelpIndexPairs));
    EXPECT_EQ(entries.back().title.str(), "T2047");
}

TEST_F(HelpTest, HeadingsCannotBeOpened) {
    sys.write("dravhelp._tp", "Getting started\nNULL\n");
    host.expect_edit_text(pick(0));            // picking the heading ...
    host.expect_edit_text(key(EdKey::escape));  // ... shows the index again
    EXPECT_EQ(help(), 0);
    EXPECT_EQ(host.editor_titles, (Strings{"HELP INDEX", "HELP INDEX"}));
    EXPECT_TRUE(launched.empty());
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(host.remaining(), 0U);
}

TEST_F(HelpTest, TopicsAreShownAndTheIndexComesBack) {
    sys.write("dravhelp._tp", "Overview\nnull\nCommands\ncommands\nEmpty\nempty\n");
    sys.write("commands._tp", "HELP  opens the documents\nUSER  runs a user task\n");
    sys.write("empty._tp", "");
    std::string shown;
    host.expect_edit_text(pick(1));
    host.expect_edit_text([&](TextEditor& e) {
        shown = e.text();
        EXPECT_FALSE(e.editable());
        e.key(EdKey::escape);  // view only: ESC confirms
    });
    host.expect_edit_text(pick(2));             // an empty topic ...
    host.expect_edit_text(key(EdKey::escape));  // ... returns to the index
    EXPECT_EQ(help(), 0);
    EXPECT_EQ(host.editor_titles,
              (Strings{"HELP INDEX", "HELP on Commands", "HELP INDEX", "HELP INDEX"}));
    EXPECT_EQ(shown.substr(0, 26), "HELP  opens the documents ");
    EXPECT_EQ(shown.size(), 2U * 82U);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(host.remaining(), 0U);
}

TEST_F(HelpTest, BreakInATopicEndsHelp) {
    sys.write("dravhelp._tp", "Commands\ncommands\n");
    sys.write("commands._tp", "text\n");
    host.expect_edit_text(pick(0));
    host.expect_edit_text([](TextEditor& e) {
        BRK_SET(1);
        e.key(EdKey::enter);
    });
    EXPECT_EQ(help(), 0);
    EXPECT_EQ(BRK_PENDING(), 0);  // cleared
    EXPECT_EQ(host.remaining(), 0U);
}

// A document none of whose forms is there is named, with the full name
// looked for, in the log before the index comes.
TEST_F(HelpTest, AMissingDocumentIsNamedBeforeTheIndex) {
    sys.write("dravhelp._tp", "Commands\ncommands\n");
    sys.write("dravref.wnt", "the reference\n");
    Strings logged;
    cmd_services_reset();
    cmd_services().log_write = [&](TextIn text, std::int32_t) {
        logged.emplace_back(text_trim(text));
        return StatusCode{0};
    };
    host.expect_edit_text(key(EdKey::escape));
    EXPECT_EQ(help("HELP /USERSGUIDE"), 0);
    cmd_services_reset();
    EXPECT_EQ(host.editor_titles, Strings{"HELP INDEX"});
    EXPECT_EQ(logged, Strings{"User's guide not found: looked for " + path("dravuse.wnt") +
                              ", .pdf, .hlp"});
    EXPECT_EQ(host.remaining(), 0U);
}

// HELP on a word shows its entry: the reference's block under the verb's
// heading, else the index topic of that title; a word with no entry is
// said so before the index, and no document is opened.
TEST_F(HelpTest, HelpOnAWordShowsItsEntryOrSaysThereIsNone) {
    sys.write("dravref.wnt", "REFERENCE\n\nECHO\n    Write a text.\n    Qualifiers: /OUT=\n\nWAIT\n    Wait.\n");
    sys.write("dravhelp._tp", "Working with data\nnull\n  Scripts\nscripts\n");
    sys.write("scripts._tp", "SCRIPTS\nA script is a text file.\n");
    struct Case {
        const char* line;
        const char* title;  // the editor's first title
        const char* first;  // its first line; nullptr: the index
    };
    const Case cases[] = {
        {"HELP ECHO", "HELP on ECHO", "ECHO"},
        {"HELP echo", "HELP on ECHO", "ECHO"},
        {"HELP scripts", "HELP on Scripts", "SCRIPTS"},
        {"HELP NOSUCHWORD", "HELP INDEX", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        host.editor_titles.clear();
        launched.clear();
        std::string shown;
        host.expect_edit_text([&](TextEditor& e) {
            shown = e.text();
            e.key(EdKey::escape);
        });
        Strings logged;
        cmd_services_reset();
        cmd_services().log_write = [&](TextIn text, std::int32_t) {
            logged.emplace_back(text_trim(text));
            return StatusCode{0};
        };
        EXPECT_EQ(help(c.line), 0);
        cmd_services_reset();
        EXPECT_EQ(host.editor_titles, Strings{c.title});
        EXPECT_TRUE(launched.empty());
        if (c.first != nullptr) {
            EXPECT_EQ(shown.substr(0, std::string(c.first).size() + 1), std::string(c.first) + " ");
            EXPECT_TRUE(logged.empty());
        } else {
            EXPECT_EQ(logged, Strings{"No help on NOSUCHWORD: the index lists the topics"});
        }
    }
    // The verb's block ends at its blank line.
    EXPECT_EQ(host.remaining(), 0U);
}

TEST_F(HelpTest, MissingIndexOrTopic) {
    EXPECT_EQ(help(), 2);
    EXPECT_EQ(pending(), "help index--DRAV$SYSTEM:dravhelp._tp");

    pending_error_text_reset();
    sys.write("dravhelp._tp", "Lost topic\nlost\n");
    host.expect_edit_text(pick(0));
    EXPECT_EQ(help(), 2);
    EXPECT_EQ(pending(), "Lost topic");
    EXPECT_EQ(host.remaining(), 0U);
}

// ---- The shipped documents --------------------------------------------------------------

TEST_F(HelpTest, ShippedIndexNamesExistingTopics) {
    env.set("DRAV_SYSTEM", std::string(app_system_directory()));
    FixedText<256> message;
    StatusCode st = 0;
    const RdfChannel ch = RDF_OPEN("dravhelp._tp", "DRAV$SYSTEM:", message.span(), st);
    ASSERT_EQ(st, 0);
    const auto entries = detail::help_read_index(ch);
    RDF_CLOSE(ch, st);
    ASSERT_GT(entries.size(), 1U);
    int topics = 0;
    for (const auto& e : entries) {
        const std::string file = e.file.str();
        if (file.empty() || file == "null") continue;
        ++topics;
        const RdfChannel t = RDF_OPEN(file, "DRAV$SYSTEM:*._tp", message.span(), st);
        EXPECT_EQ(st, 0) << file;
        RDF_CLOSE(t, st);
    }
    EXPECT_GT(topics, 0);
    for (const char* doc : {"dravref.wnt", "dravuse.wnt", "dravmap.wnt", "dravrad.wnt",
                            "draverr.wnt", "readme.wnt"}) {
        const RdfChannel t = RDF_OPEN(doc, "DRAV$SYSTEM:", message.span(), st);
        EXPECT_EQ(st, 0) << doc;
        RDF_CLOSE(t, st);
    }
}

// The menu map never offers an entry no user level shows: every entry of
// the menu table coded for level 4 or above is marked "(typed)" on its
// line, and the map says how to type PEAKS.
TEST_F(HelpTest, MenuMapMarksTypedOnlyEntries) {
    std::ifstream in(std::string(app_system_directory()) + "/dravmap.wnt");
    ASSERT_TRUE(in.good());
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    int typed = 0;
    for (const MenuTableEntry& e : menu_table_entries()) {
        const std::string_view label = e.label;
        if (label.size() < 3 || label[0] != '.') continue;
        // The level code of the entry's own (last) group.
        std::size_t groups = 0;
        while (groups < 2 && label.size() >= 3 * (groups + 1) && label[3 * groups] == '.') ++groups;
        const char level = label[3 * groups - 1];
        if (!(level >= '4' && level <= '9')) continue;
        ++typed;
        const std::string command(text_trim(e.command));
        bool marked = false;
        for (const std::string& l : lines)
            if (l.size() > command.size() && l.compare(l.size() - command.size(), command.size(), command) == 0 &&
                l.find("(typed)") != std::string::npos)
                marked = true;
        EXPECT_TRUE(marked) << label << " " << command;
    }
    EXPECT_GT(typed, 0);
    bool how = false;
    for (const std::string& l : lines) how = how || l.find("  PEAKS /AUTO ") == 0;
    EXPECT_TRUE(how);

    // The reference's PEAKS entry says it too, and the reference names the
    // command that opens the map.
    std::ifstream ref(std::string(app_system_directory()) + "/dravref.wnt");
    std::string all, peaks;
    bool in_peaks = false;
    for (std::string l; std::getline(ref, l);) {
        all += l + "\n";
        if (!l.empty() && l[0] != ' ') in_peaks = l == "PEAKS";
        if (in_peaks) peaks += l + "\n";
    }
    EXPECT_NE(peaks.find("type it on the command line"), std::string::npos) << peaks;
    EXPECT_NE(all.find("Only the first 500\n    points of a curve are plotted"), std::string::npos);
    EXPECT_NE(all.find("HELP /MAP"), std::string::npos);
}

// Where a user reads about a verb (HELP VERB shows its block of the
// reference, up to the blank line), the verbs whose left-out values take
// those used last say so, and no help text claims a fixed default that a
// remembered value would override.
TEST_F(HelpTest, HelpSaysLeftOutValuesTakeThoseUsedLast) {
    const std::string system = std::string(app_system_directory()) + "/";
    auto read = [&](const std::string& name) {
        std::ifstream in(system + name);
        std::string all;
        for (std::string l; std::getline(in, l);) all += l + "\n";
        return all;
    };
    // Blocks as HELP shows them, their lines joined by single blanks.
    std::map<std::string, std::string> blocks;
    {
        std::istringstream in(read("dravref.wnt"));
        std::string verb;
        for (std::string l; std::getline(in, l);) {
            if (l.empty()) {
                verb.clear();
                continue;
            }
            if (l[0] != ' ') verb = l;
            if (verb.empty()) continue;
            std::istringstream words(l);
            for (std::string w; words >> w;) blocks[verb] += w + " ";
        }
    }
    // Every verb whose parameter table outlives the command.
    const char* const remembering[] = {
        "ADD", "BACKGROUND", "CALIBRATE", "CLEAR", "CONTRAST", "CURSORS", "DETECTOR", "DISPLAY",
        "ECHO", "FLOOD", "FRAME_INFO", "GONIOMETER", "GRAPH", "INTEGRATE", "LOAD", "LOGFILE", "LPA",
        "MASK", "PEAKS", "PLOTS", "PRINT", "RATEMETER", "SAVE", "SCAN", "SMOOTH", "SPATIAL",
        "SURFACE", "SYSTEM", "TRANSMISSION", "WAIT", "ZOOM",
    };
    for (const char* verb : remembering) {
        SCOPED_TRACE(verb);
        ASSERT_TRUE(blocks.contains(verb));
        const std::string& b = blocks[verb];
        EXPECT_NE(b.find("Values left out take those the command used last"), std::string::npos) << b;
        EXPECT_NE(b.find("a command that fails leaves them as they were"), std::string::npos) << b;
        EXPECT_EQ(b.find("default"), std::string::npos) << b;
    }
    // The general texts say it too; the guide names no fixed K.
    for (const char* doc : {"dravref.wnt", "commands._tp"}) {
        std::string joined;
        std::istringstream words(read(doc));
        for (std::string w; words >> w;) joined += w + " ";
        EXPECT_NE(joined.find("used last"), std::string::npos) << doc;
    }
    const std::string rad = read("dravrad.wnt");
    EXPECT_EQ(rad.find("default K"), std::string::npos);
    EXPECT_NE(rad.find("the K used last"), std::string::npos);
}

// ---- ABOUT ----------------------------------------------------------------------------------

TEST_F(HelpTest, AboutShowsUserAndSite) {
    struct Case {
        const char* configured_user;  // SystemConfig's
        const char* configured_site;
        std::optional<std::string> user;  // the environment's
        std::optional<std::string> site;
        const char* user_line;
        const char* site_line;
    };
    const Case cases[] = {
        {"UNKNOWN", "UNKNOWN", std::nullopt, std::nullopt, "not set", "not set"},
        {"", "", std::nullopt, std::nullopt, "not set", "not set"},
        {"UNKNOWN", "UNKNOWN", "operator", "Beamline 2", "operator", "Beamline 2"},
        {"Ada", "Lab 4", "operator", "Beamline 2", "Ada", "Lab 4"},
    };
    for (const Case& c : cases) {
        for (const char* v : {"TEKO$USERNAME", "TEKO_USERNAME", "TEKO$SITE", "TEKO_SITE"}) env.unset(v);
        if (c.user) env.set("TEKO_USERNAME", *c.user);
        if (c.site) env.set("TEKO_SITE", *c.site);
        system_config().user_name.set(c.configured_user);
        system_config().site.set(c.configured_site);
        std::string user_line, site_line, title;
        host.expect_dialog([&](ScriptedDialog& d) {
            user_line = d.text(401);
            site_line = d.text(402);
            title = d.text(403);
            d.click(kDlgIdOk);
        });
        std::int32_t mode = 0;
        EXPECT_EQ(ABOUT_CMD(mode), 0);
        EXPECT_EQ(user_line, c.user_line);
        EXPECT_EQ(site_line, c.site_line);
        EXPECT_EQ(title, "DRAV for WNT V4.1.16");
    }
    system_config_reset();
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(host.remaining(), 0U);
}

// A dialog that cannot be shown (the headless host) fails the command.
TEST_F(HelpTest, AboutWithoutDialogFails) {
    DialogHost* installed = dialog_host_install(nullptr);
    std::int32_t mode = 0;
    EXPECT_EQ(ABOUT_CMD(mode), kDialogNotShown);
    dialog_host_install(installed);
}

}  // namespace
}  // namespace drav::test

namespace drav {
namespace {

// What stops a script is said alike by the status line of a collection with
// its live picture (whose key table gives ESC to the contrast), the scripts
// help and the demonstration loop, which runs such collections: Ctrl+C.
TEST(StopKeys, TheHelpAndTheDemoLoopSayWhatTheLiveDisplaysStatusLineSays) {
    auto words = [](const std::string& file) {
        std::ifstream in(file);
        std::string all;
        for (std::string w; in >> w;) all += w + " ";
        return all;
    };
    const std::string help = words(std::string(app_system_directory()) + "scripts._tp");
    EXPECT_NE(help.find("\"" + std::string(kCollectStopHint) + "\""), std::string::npos) << help;
    EXPECT_NE(help.find("there only Ctrl+C stops the script"), std::string::npos) << help;
    EXPECT_EQ(help.find("whatever the lines do;"), std::string::npos) << help;

    const std::string demo = words(std::string(app_data_directory()) + "drav.slm");
    EXPECT_NE(demo.find("/REALTIME=Y"), std::string::npos) << demo;
    EXPECT_NE(demo.find("Ctrl+C stops it\""), std::string::npos) << demo;
    EXPECT_EQ(demo.find("ESC stops"), std::string::npos) << demo;
}

}  // namespace
}  // namespace drav
