// The graph-file plotter: the directive language, graphs and overlays,
// geometry, drawings and annotations, from lines in memory and from files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot_fixture.h"
#include "support/rdf.h"
#include "support/test_files.h"
#include "support/text.h"
#include "ui/graph_file.h"
#include "ui/plot.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {
namespace {

using testing_support::PlotFixture;

// One recorded plot.
struct Plot {
    // Held as x, y, x, y, so n points take 2n floats.
    std::vector<float> pairs;
    PixelRect area;
    std::int32_t n = 0;
    std::array<float, 4> limits{};
    std::string x_title, y_title, marker;
    // keep is 1 for an overlay on the graph already drawn and 0 for the first plot of a graph, as
    // the cases in GraphsOverlaysAndStops show.
    std::int32_t frame = 0, curve_width = 0, curve_style = 0, grid = 0, ticks = 0, keep = 0;
};

// The sink is a plain function with no fixture to write to, so the records sit in one static list
// shared by the tests. Whoever counts plots must clear it first; SetUp() does so once, and tests
// with several runs do it between them.
std::vector<Plot>& plots() {
    static std::vector<Plot> all;
    return all;
}

// Points and texts are copied into storage the record owns, so it stays readable after run() or
// plot_file() has refilled work_ for the next case.
void record_plot(const GraphPlotCall& c) {
    Plot p;
    p.pairs.assign(c.pairs.begin(), c.pairs.end());
    p.area = {c.x, c.y, c.w, c.h};
    p.n = c.n;
    // The order is x_min, y_min, x_max, y_max, the same as the numbers of the !@!L directive, so a
    // test can compare the two directly.
    p.limits = {c.x_min, c.y_min, c.x_max, c.y_max};
    p.x_title = std::string(c.x_title);
    p.y_title = std::string(c.y_title);
    p.marker = std::string(c.marker);
    p.frame = c.frame_width;
    p.curve_width = c.curve_width;
    p.curve_style = c.curve_style;
    p.grid = c.grid_style;
    p.ticks = c.ticks;
    p.keep = c.keep;
    plots().push_back(p);
}

class GraphFile : public PlotFixture {
protected:
    // The base fixture comes first; then plotter state and old records are dropped, so a test sees
    // only its own plots.
    void SetUp() override {
        PlotFixture::SetUp();
        graph_file_reset();
        plots().clear();
    }
    void TearDown() override {
        graph_file_reset();
        PlotFixture::TearDown();
    }
    // Opt-in: tests that look at pixels, such as PlotsThroughTheXyPlot, leave the sink unset. It
    // has to be called after SetUp() has reset the plotter.
    void record() { grf_set_plot_sink(&record_plot); }

    // Run the lines with room for `points` points.
    void run(const std::vector<std::string>& text, std::int32_t points = 1000) {
        lines_.clear();
        for (const auto& t : text) lines_.emplace_back(t);
        // The fill value -99 marks floats the plotter has not written, which
        // ShortDataLinesKeepThePreviousValues uses to find the end of the stored points.
        work_.assign(2000, -99.0F);
        // The stated size is in bytes: a point is two 4-byte floats, hence points * 8. The array
        // itself holds 2000 floats, so a test may state at most 1000 points without overstating
        // it.
        GRF_PLOT_LINES(std::span<const FixedText<80>>(lines_), static_cast<std::int32_t>(lines_.size()),
                       work_, points * 8, count_, status_);
    }
    // Recorded titles have a fixed width of 80 characters filled with blanks, so expected titles
    // must be filled in the same way.
    static std::string padded(const std::string& s) {
        std::string t = s;
        t.resize(80, ' ');
        return t;
    }

    std::vector<FixedText<80>> lines_;
    std::vector<float> work_;
    // Both start at values no test expects, so a call that fails to set them shows up. They are
    // not set back between runs of one test.
    std::int32_t count_ = -1;
    StatusCode status_ = -99;
};

// One row of the table below: the input lines, the room for points, and the status, line count and
// plots they must give.
struct FileCase {
    const char* what;
    std::vector<std::string> lines;
    std::int32_t points;  // room in the work array
    StatusCode status;
    // Counts lines read, not points, and includes the line that caused a stop: "1 2", "x 3" stops
    // with 2. Comments and skipped lines count too.
    std::int32_t count;
    // Per plot: n, keep and the area.
    std::vector<std::tuple<std::int32_t, std::int32_t, PixelRect>> plots;
};

// Points waiting when a stop occurs are not plotted, but plots already made by !@!P stay. A bad
// drawing directive does not stop at once: the error is held until the next checked line, here the
// data line "1 1" after a comment, and is dropped if the lines end first.
TEST_F(GraphFile, GraphsOverlaysAndStops) {
    record();
    const PixelRect whole{0, 0, kW, kH};
    // View fractions count upwards while pixel rows count downwards. With 640 x 480 pixels,
    // !@!V0,0,1,.5 starts at row 240 and is 240 high; !@!V0,.5,1,1 starts at row 0 and is 241
    // high, so both include row 240. Corners given in reverse are not swapped but shrink to a 2 x
    // 2 area at (638, 478).
    const FileCase cases[] = {
        {"data only", {"1 2", "2 4", "3 9"}, 1000, 0, 3, {{3, 0, whole}}},
        {"letter first", {"X Y", "1 2"}, 1000, -1, 1, {}},
        {"letter after data", {"1 2", "x 3"}, 1000, -1, 2, {}},
        {"overlay after P", {"1 1", "2 2", "!@!P", "3 3", "4 4"}, 1000, 0, 5,
         {{2, 0, whole}, {2, 1, whole}}},
        {"new graph in the lower half",
         {"1 1", "2 2", "!@!P", "!@!N", "!@!V0,0,1,.5", "3 3", "!@!P"}, 1000, 0, 7,
         {{2, 0, whole}, {1, 0, {0, 240, 640, 240}}}},
        {"upper half", {"!@!V0,.5,1,1", "1 1"}, 1000, 0, 2, {{1, 0, {0, 0, 640, 241}}}},
        {"clamped outwards", {"!@!V-1,-1,2,2", "1 1"}, 1000, 0, 2, {{1, 0, whole}}},
        {"clamped inwards", {"!@!V1,1,0,0", "1 1"}, 1000, 0, 2, {{1, 0, {638, 478, 2, 2}}}},
        {"P without points", {"!@!P", "!@!p"}, 1000, 0, 2, {}},
        {"lower-case p plots", {"1 1", "!@!p", "2 2"}, 1000, 0, 3, {{1, 0, whole}, {1, 1, whole}}},
        {"skipped lines", {"!@!Q 5 5", "*junk", "1 2", "1 2 trailing words"}, 1000, 0, 4,
         {{2, 0, whole}}},
        {"comments", {"!@!!Integration method: bin summation", "!@!;x", "; note", "! note", "1 2"},
         1000, 0, 5, {{1, 0, whole}}},
        {"room for one point", {"1 1", "2 2", "3 3", "!@!XT"}, 1, 0, 4, {{1, 0, whole}}},
        {"no room", {"1 1"}, 0, 0, 1, {}},
        {"bad limits", {"1 1", "!@!L a b c d", "2 2"}, 1000, 2064, 2, {}},
        {"bad text size", {"!@!C 1.5 2", "1 1"}, 1000, 2064, 1, {}},
        {"bad view", {"!@!V0,0,x", "1 1"}, 1000, 2064, 1, {}},
        {"bad annotation", {"!@!A 0.5 text", "1 1"}, 1000, 2064, 1, {}},
        {"bad erase stops after the plot check", {"1 1", "!@!Px", "2 2", "!@!E q"}, 1000, 2064, 4,
         {{1, 0, whole}}},
        {"bad drawing goes on to the next checked line", {"!@!DLq", "!@!!c", "1 1", "2 2"}, 1000,
         2064, 3, {}},
        {"bad drawing forgotten at the end", {"1 1", "!@!DLq"}, 1000, 0, 2, {{1, 0, whole}}},
    };
    for (const auto& c : cases) {
        plots().clear();
        run(c.lines, c.points);
        EXPECT_EQ(status_, c.status) << c.what;
        EXPECT_EQ(count_, c.count) << c.what;
        // Fatal on a mismatch, because the loop below indexes both lists with the same k.
        ASSERT_EQ(plots().size(), c.plots.size()) << c.what;
        for (std::size_t k = 0; k < c.plots.size(); ++k) {
            EXPECT_EQ(plots()[k].n, std::get<0>(c.plots[k])) << c.what << " plot " << k;
            EXPECT_EQ(plots()[k].keep, std::get<1>(c.plots[k])) << c.what << " plot " << k;
            EXPECT_EQ(plots()[k].area, std::get<2>(c.plots[k])) << c.what << " plot " << k;
        }
    }
}

// A plot that stops says what is wrong with the line it stopped at.
TEST_F(GraphFile, AStopSaysWhatIsWrongWithItsLine) {
    // Quoted text is cut after 20 characters and followed by three dots, and the blank after the
    // directive letter is left out. For !@!D the shape letter belongs to the quoted arguments,
    // hence "Lq". In that case the words describe the drawing line, although reading stopped at
    // the later "1 1".
    const struct {
        std::vector<std::string> lines;
        const char* words;
    } cases[] = {
        {{"1 2", "x 3"}, "a line may not begin with a letter (\"x 3\")"},
        {{"Intensity against two-theta of the sample"}, "a line may not begin with a letter (\"Intensity against tw...\")"},
        {{"1 1", "!@!L a b c d"}, "the arguments of !@!L are not numbers (\"a b c d\")"},
        {{"!@!C 1.5 2"}, "the arguments of !@!C are not numbers (\"1.5 2\")"},
        {{"!@!DLq", "!@!!c", "1 1"}, "the arguments of !@!D are not numbers (\"Lq\")"},
        {{"1 2", "2 3"}, ""},
    };
    for (const auto& c : cases) {
        run(c.lines, 1000);
        // The last case follows refused ones with no reset in between, so it also shows that a run
        // without errors empties the earlier message.
        EXPECT_EQ(grf_refusal(), c.words) << c.lines.back();
    }
}

// No directive is given, so these are the built-in settings, and the end of the lines alone
// triggers the plot without !@!P.
TEST_F(GraphFile, DefaultsOfAPlainDataFile) {
    record();
    run({"1 2", "2 4"});
    ASSERT_EQ(plots().size(), 1U);
    const Plot& p = plots()[0];
    EXPECT_EQ(p.pairs, (std::vector<float>{1, 2, 2, 4}));
    EXPECT_EQ(p.x_title, padded("X-axis"));
    EXPECT_EQ(p.y_title, padded("Y-axis"));
    EXPECT_EQ(p.marker, "*");
    EXPECT_EQ(p.limits, (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(p.frame, 3);
    EXPECT_EQ(p.curve_width, 2);
    EXPECT_EQ(p.curve_style, -1);
    EXPECT_EQ(p.grid, 2);
    EXPECT_EQ(p.ticks, 10);
    // The curve was plotted with width 2, yet the library's own line style and width read -1 and 1
    // after the run.
    EXPECT_EQ(V_GET_LINE_STYLE(), -1);
    EXPECT_EQ(V_GET_LINE_WIDTH(), 1);
}

TEST_F(GraphFile, SettingsDirectives) {
    record();
    // Letters work in either case. SD gives style 0 with width 2, SN and S0 give width 0, and a
    // bare S returns to style -1 with width 2. A bare G gives grid 2, while a bare M gives a blank
    // marker, not the default star.
    const struct {
        std::vector<std::string> lines;
        std::int32_t grid, width, style;
        std::string marker;
    } cases[] = {
        {{"!@!SD", "!@!G0", "!@!Mo"}, 0, 2, 0, "o"},
        {{"!@!sd", "!@!gn", "!@!mx"}, 0, 2, 0, "x"},
        {{"!@!SN", "!@!GN", "!@!M "}, 0, 0, -1, " "},
        {{"!@!S0", "!@!G", "!@!M"}, 2, 0, -1, " "},
        {{"!@!Sn", "!@!Gy"}, 2, 0, -1, "*"},
        {{"!@!SD", "!@!S"}, 2, 2, -1, "*"},
    };
    for (const auto& c : cases) {
        plots().clear();
        std::vector<std::string> lines = c.lines;
        // Settings alone produce no plot, so a point is added to make them visible in a record.
        lines.push_back("1 1");
        run(lines);
        ASSERT_EQ(plots().size(), 1U);
        EXPECT_EQ(plots()[0].grid, c.grid) << c.lines[0];
        EXPECT_EQ(plots()[0].curve_width, c.width) << c.lines[0];
        EXPECT_EQ(plots()[0].curve_style, c.style) << c.lines[0];
        EXPECT_EQ(plots()[0].marker, c.marker) << c.lines[0];
    }
}

TEST_F(GraphFile, TitlesLimitsAndNewGraphs) {
    record();
    // Three graphs in one run: the first !@!P plots, the second plots an overlay with a changed y
    // title, and after !@!N the last point is plotted by the end of the lines, with keep back at
    // 0.
    run({"!@!XTwo theta (deg)", "!@!Ycounts", "!@!L-50,-50,550,550", "1 1", "!@!P",
         "!@!Yother", "2 2", "!@!P", "!@!N", "!@!L 0 0 0 0", "3 3"});
    ASSERT_EQ(plots().size(), 3U);
    EXPECT_EQ(plots()[0].x_title, padded("Two theta (deg)"));
    EXPECT_EQ(plots()[0].y_title, padded("counts"));
    EXPECT_EQ(plots()[0].limits, (std::array<float, 4>{-50, -50, 550, 550}));
    EXPECT_EQ(plots()[1].keep, 1);
    EXPECT_EQ(plots()[1].y_title, padded("other"));
    EXPECT_EQ(plots()[2].keep, 0);
    EXPECT_EQ(plots()[2].limits, (std::array<float, 4>{0, 0, 0, 0}));
    // Titles take characters 5 to 84 as they stand.
    plots().clear();
    run({"!@!X  spaced", "1 1"});
    EXPECT_EQ(plots()[0].x_title, padded("  spaced"));
}

TEST_F(GraphFile, ShortDataLinesKeepThePreviousValues) {
    record();
    // A blank line repeats the last point, and a missing or empty value keeps its predecessor: "3"
    // gives (3, 2), " , 7" gives (3, 7) and "4," gives (4, 7). "1x 9" adds no point and changes
    // nothing, so eight lines give seven points. Numbers after the second are ignored.
    run({"1.5 2", "", "3", " , 7", "4,", "1x 9", "", "5 6 7 8"});
    ASSERT_EQ(plots().size(), 1U);
    EXPECT_EQ(plots()[0].pairs,
              (std::vector<float>{1.5F, 2, 1.5F, 2, 3, 2, 3, 7, 4, 7, 4, 7, 5, 6}));
    // Points go into the caller's work array.
    EXPECT_EQ(work_[0], 1.5F);
    // Seven points fill floats 0 to 13, so 6 is the last one written and float 14 must be
    // untouched.
    EXPECT_EQ(work_[13], 6.0F);
    EXPECT_EQ(work_[14], -99.0F);
    // Every call starts again from 0.
    plots().clear();
    run({""});
    EXPECT_EQ(plots()[0].pairs, (std::vector<float>{0, 0}));
}

TEST_F(GraphFile, WorkArraySmallerThanItsStatedSize) {
    record();
    std::vector<FixedText<80>> lines = {FixedText<80>("1 1"), FixedText<80>("2 2"),
                                        FixedText<80>("3 3")};
    // Room is the smaller of the stated size and the array: 4000 bytes would be 500 points, but
    // four floats hold two, so the third point is dropped without an error.
    std::vector<float> work(4, 0.0F);  // two points, whatever the size says
    std::int32_t count = 0;
    StatusCode status = 0;
    GRF_PLOT_LINES(lines, 3, work, 4000, count, status);
    ASSERT_EQ(plots().size(), 1U);
    EXPECT_EQ(plots()[0].n, 2);
    // A count beyond the array reads the lines it holds.
    plots().clear();
    GRF_PLOT_LINES(lines, 50, work, 16, count, status);
    EXPECT_EQ(count, 3);
}

// ---- Drawings on the framebuffer -----------------------------------------------------------

TEST_F(GraphFile, DrawingDirectivesUseViewportFractions) {
    // Fractions become pixels from the lower left: x is 0.1 * 640 = 64 and y is 480 * (1 - 0.2) =
    // 384. The end point is (192, 288) by the same rule.
    run({"!@!dL0.1,0.2,0.3,0.4"});
    EXPECT_EQ(status_, 0);
    EXPECT_EQ(px(64, 384), ink());    // 10 % of the width, 20 % of the height up
    EXPECT_EQ(px(128, 336), ink());   // half way
    EXPECT_NE(px(192, 288), ink());   // the end point is not drawn

    const auto before = snapshot();
    run({"!@!DD0.5,0.5,0,0"});
    auto after = snapshot();
    // Counting changed pixels over the whole framebuffer proves the dot is exactly one pixel,
    // which looking at (320, 240) alone would not.
    int changed = 0;
    for (std::size_t i = 0; i < after.size(); ++i) changed += before[i] != after[i] ? 1 : 0;
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(px(320, 240), ink());
    run({"!@!dd0.25,0.25"});  // the shape letter in either case
    EXPECT_EQ(px(160, 360), ink());

    run({"!@!DB0.1,0.9,0.2,0.7"});  // V_RECT(64, 48, 128, 144)
    EXPECT_EQ(px(64, 48), ink());
    // The last pixel inside the box is 64 + 128 - 1 = 191 across and 48 + 144 - 1 = 191 down. The
    // background pixel checked next shows that only the outline is drawn.
    EXPECT_EQ(px(191, 191), ink());
    EXPECT_EQ(px(128, 100), background_);

    run({"!@!DE0.75,0.5,0.1,0.1"});  // centre (480, 240), radii 64 and 48
    // Each radius is a fraction of its own side, so 0.1 is 64 pixels across but 48 down: the
    // ellipse reaches 480 + 64 = 544 and 240 - 48 = 192. Its centre stays unfilled.
    EXPECT_EQ(px(544, 240), ink());
    EXPECT_EQ(px(480, 192), ink());
    EXPECT_EQ(px(480, 240), background_);

    const auto shot = snapshot();
    run({"!@!DX0.1,0.1,0.9,0.9"});  // unknown shape
    EXPECT_EQ(snapshot(), shot);

    // Shapes far larger than any window are drawn as far as they are seen,
    // their bounds never overflow.
    for (const char* line : {"!@!DE 0.2 0.2 0.3 3333333333333333333333", "!@!DE 0.2 0.2 -4e30 4e30",
                             "!@!DB -3e30 3e30 3e30 -3e30", "!@!DL -3e30 0.5 3e30 0.5"}) {
        SCOPED_TRACE(line);
        run({line});
        EXPECT_EQ(status_, 0);
    }
}

TEST_F(GraphFile, DashedLineStyleAppliesToDrawingsAndIsResetAfterwards) {
    run({"!@!SD", "!@!DL0,0.5,0.1,0.5"});  // from (0, 240) to (64, 240), width 2
    EXPECT_EQ(px(0, 240), ink());
    EXPECT_EQ(px(5, 240), ink());
    EXPECT_EQ(px(7, 240), background_);  // the gap after 6 pixels
    // Line state set by a directive must not outlast the run, or whatever is drawn next would be
    // dashed too.
    EXPECT_EQ(V_GET_LINE_STYLE(), -1);
    EXPECT_EQ(V_GET_LINE_WIDTH(), 1);
}

TEST_F(GraphFile, EraseClearsWithTheBackground) {
    V_SET_BACKGROUND(12);
    run({"!@!DL0,0.5,1,0.5", "!@!DB0.1,0.9,0.8,0.2"});
    // The rectangle from (0, 1) to (1, 0) is the whole viewport, so no trace of the line or box
    // may remain.
    run({"!@!e0,1,1,0"});
    const auto shot = snapshot();
    // The framebuffer holds pixel values, not colour indices, so index 12 has to be converted
    // before comparing.
    for (std::uint8_t v : shot) ASSERT_EQ(v, v_pixel_value(12));
}

TEST_F(GraphFile, AnnotationsAreKeptInsideTheViewport) {
    // The y fraction places the bottom of the text: 480 * 0.04 is 19.2, cut to row 19. Cells 14
    // high therefore start at row 5, and the second character starts at x 9.
    run({"!@!A 0 .96 Hello"});  // x 0, bottom at row 19 (cells 9 x 14)
    EXPECT_EQ(status_, 0);
    EXPECT_EQ(px(1, 10), ink());
    EXPECT_EQ(px(10, 6), ink());  // row 1 of the cell starting at row 5
    EXPECT_EQ(drawn_in({0, 19, kW, kH - 19}), 0);

    const auto shot = snapshot();
    // An annotation without text draws nothing and leaves every pixel as it was.
    run({"!@!A 0 .96 ", "!@!A,0.5"});
    EXPECT_EQ(snapshot(), shot);

    // Ten characters of 9 pixels take 90, so the text is moved left to 547 and up to end at 477.
    // The two checks after it confirm that the 3-pixel margins at the right and bottom stay empty.
    run({"!@!A 1 0 Far corner"});  // x 640 -> 640 - 90 - 3; bottom 480 -> 477
    EXPECT_EQ(px(548, 470), ink());
    EXPECT_EQ(drawn_in({637, 0, 3, kH}), 0);
    EXPECT_EQ(drawn_in({0, 477, kW, 3}), 0);

    run({"!@!C2,1", "!@!A 0,0.5,,wide"});  // size 2: cells of 10 x 16
    EXPECT_EQ(px(11, 230), ink());  // second character's ink column
    // The size from !@!C holds only for the run; the drawing state is back at 1 afterwards.
    EXPECT_EQ(drawing_state().text_size, 1);
}

TEST_F(GraphFile, PlotsThroughTheXyPlot) {
    // With no sink set, the real plot is drawn. The view covers rows 0 to 240, so the plot area
    // must end above row 241 and nothing may appear from row 242 down.
    run({"!@!V0,.5,1,1", "1 1", "2 4", "3 9"});
    std::int32_t x, y, w, h;
    PLT_GET_AREA(x, y, w, h);
    EXPECT_GT(x, 0);
    EXPECT_GT(y, 0);
    EXPECT_LT(y + h, 241);
    EXPECT_GT(drawn_in({x, y, w, h}), 0);
    EXPECT_EQ(drawn_in({0, 242, kW, kH - 242}), 0);
}

// ---- From files --------------------------------------------------------------------------------

class GraphFileOnDisk : public GraphFile {
protected:
    void SetUp() override {
        GraphFile::SetUp();
        rdf_reset();
        // Set after GraphFile::SetUp(), which resets the plotter.
        record();
    }
    void TearDown() override {
        rdf_reset();
        GraphFile::TearDown();
    }
    // Unlike run(), the work array is filled with zeros, so unwritten floats cannot be told from
    // stored zeros here.
    void plot_file(const std::string& spec, std::int32_t points = 1000) {
        work_.assign(2000, 0.0F);
        GRF_PLOT_FILE(spec, work_, points * 8, count_, status_);
    }
    testing::TempDir dir_;
};

TEST_F(GraphFileOnDisk, ReadsLinesOfEitherEndingAndTheLastLineWithoutLineFeed) {
    // A last line of blanks without a line feed is neither counted nor plotted, whereas a blank
    // line in memory repeats the last point. In the overlay case the last plot holds only (3, 3),
    // since each plot gets the points read since the one before.
    const struct {
        const char* what;
        std::string bytes;
        std::int32_t count;
        std::vector<float> pairs;
    } cases[] = {
        {"line feeds", "1 1\n2 4\n", 2, {1, 1, 2, 4}},
        {"carriage returns", "!@!XT\r\n1 1\r\n2 4\r\n", 3, {1, 1, 2, 4}},
        {"no final line feed", "1 1\n2 4", 2, {1, 1, 2, 4}},
        {"blank last line without line feed", "1 1\n   ", 1, {1, 1}},
        {"overlay, then the last line", "1 1\n!@!P\n3 3", 3, {3, 3}},
    };
    for (const auto& c : cases) {
        plots().clear();
        dir_.write("graph.dat", c.bytes);
        plot_file(dir_ / "graph.dat");
        EXPECT_EQ(status_, 0) << c.what;
        EXPECT_EQ(count_, c.count) << c.what;
        ASSERT_FALSE(plots().empty()) << c.what;
        EXPECT_EQ(plots().back().pairs, c.pairs) << c.what;
    }
}

TEST_F(GraphFileOnDisk, DefaultExtensionAndLongLines) {
    // The title takes 80 characters after the four of "!@!X": all 76 a's and 4 b's. The other 96
    // b's are dropped and must not spill over as a line of their own, which the single point (5,
    // 6) confirms.
    dir_.write("graph.dat", "!@!X" + std::string(76, 'a') + std::string(100, 'b') + "\n5 6\n");
    plot_file(dir_ / "graph");
    EXPECT_EQ(status_, 0);
    ASSERT_EQ(plots().size(), 1U);
    EXPECT_EQ(plots()[0].x_title, std::string(76, 'a') + "bbbb");
    EXPECT_EQ(plots()[0].pairs, (std::vector<float>{5, 6}));
}

TEST_F(GraphFileOnDisk, OpenFailureDrawsNothing) {
    const auto shot = snapshot();
    plot_file(dir_ / "missing.dat");
    EXPECT_NE(status_, 0);
    // The count is set to 0 even though no line was read; the member started at -1.
    EXPECT_EQ(count_, 0);
    EXPECT_TRUE(plots().empty());
    EXPECT_EQ(snapshot(), shot);
}

TEST_F(GraphFileOnDisk, ChannelsAreClosedOnEveryPath) {
    dir_.write("good.dat", "1 1\n");
    dir_.write("letter.dat", "1 1\nBad\n2 2\n");
    dir_.write("badargs.dat", "!@!L x\n");
    // Each round leaves by three ways: the normal end, a stop at a letter and a stop at bad
    // arguments. More rounds than there are channels means that one left open per round on any of
    // these paths would use them up before the loop ends.
    for (int i = 0; i < kRdfMaxChannels + 5; ++i) {
        plot_file(dir_ / "good.dat");
        ASSERT_EQ(status_, 0) << i;
        plot_file(dir_ / "letter.dat");
        ASSERT_EQ(status_, -1) << i;
        ASSERT_EQ(count_, 2) << i;
        plot_file(dir_ / "badargs.dat");
        ASSERT_EQ(status_, 2064) << i;
    }
}

}  // namespace
}  // namespace drav
