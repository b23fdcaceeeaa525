// Saving and reading the whole configuration file.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "config/cfgfile.h"
#include "config/configure_apply.h"
#include "config_fixture.h"
#include "corrections/spatial_cmd.h"
#include "os/oserror.h"
#include "shell/cmd_support.h"
#include "shell/logfile_cmd.h"
#include "support/err.h"
#include "ui/errtext.h"

namespace drav {
namespace {

using testing::ConfigTest;
using testing::float_at;
using testing::kRecord;
using testing::record_count;
using testing::record_text;

constexpr std::string_view kFirstTarget = "0    000      2.000   2.000       60.00    0.000";

StatusCode write_texts(const std::vector<std::string>& texts, std::size_t width = 80) {
    std::string flat;
    for (const auto& t : texts) flat += t + std::string(width - t.size(), ' ');
    StatusCode status = -99;
    CFG_WRITE_RECORD(static_cast<std::int32_t>(texts.size()), flat, width, status);
    return status;
}

StatusCode write_raw(std::size_t records, char seed) {
    std::vector<char> raw(records * kRecord);
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<char>(seed + i * 13);
    StatusCode status = -99;
    CFG_WRITE_BLOCKS(raw, static_cast<std::int32_t>(records), status);
    return status;
}

using RowWriter = std::function<void()>;

class CfgFileTest : public ConfigTest {
protected:
    // Write a configuration file: each pair's own records, or what the
    // writer given for its row writes; rows above last_row are left out.
    void craft(const std::string& name, const std::map<int, RowWriter>& rows, int last_row = 62) {
        StatusCode status = -99;
        CFG_OPEN(spec(name), " ", "NEW", status);
        ASSERT_EQ(status, 0);
        for (const CfgPair& pair : cfg_pairs()) {
            if (pair.row > last_row) break;
            const auto custom = rows.find(pair.row);
            if (custom != rows.end())
                custom->second();
            else
                ASSERT_EQ(pair.save(), 0) << pair.save_name;
        }
        CFG_CLOSE(status);
        ASSERT_EQ(status, 0);
    }

    StatusCode save(const std::string& name) {
        StatusCode status = -99;
        CFG_SAVE_FILE(spec(name), " ", status);
        return status;
    }
    // Read as a project's configuration (loaded: not its own file), its
    // project record taken too.
    StatusCode read(const std::string& name, const std::string& dflt = " ") {
        StatusCode status = -99;
        cfg_read_loaded_project_file(name, dflt, status);
        return status;
    }
};

// The records of a file's bytes with the two CONFIGURE records (rows 4 and
// 5, records 3 and 4) zeroed: applying a read configuration fills in the
// names that were not set, so those two are not written back as read.  The
// project record's working directory (row 60, the third record from the
// end, text 6) is zeroed too: it is always the directory of the file read.
std::string without_configure(std::string bytes) {
    std::fill(bytes.begin() + 3 * kRecord, bytes.begin() + 5 * kRecord, '\0');
    const std::size_t records = bytes.size() / kRecord;
    if (records >= 3) {
        const std::size_t work_dir = (records - 3) * kRecord + 2 + 5 * 80;
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(work_dir),
                  bytes.begin() + static_cast<std::ptrdiff_t>(work_dir + 80), '\0');
    }
    return bytes;
}

// The pairs whose records differ from the built-in ones, with older layouts
// and both raw runs.
const std::map<int, RowWriter>& unusual_rows() {
    static const std::map<int, RowWriter> rows = {
        {1, [] { EXPECT_EQ(write_texts({"mine._lg", "N", "Y"}), 0); }},
        // Limits as the goniometer module writes them (F7.2).
        {8, [] { EXPECT_EQ(write_texts({"5.00", "1.00", "30.00", "2.00", "0.00", "0.00"}), 0); }},
        // A full run list (the SCAN module reads an older 32-line one as
        // lines 1-32 and writes all 51 back).
        {12, [] { EXPECT_EQ(write_texts(std::vector<std::string>(51, "1    000        5.000      60.00"), 32), 0); }},
        // Multiwire flood table: version 3.1 and its 32 raw records, offsets
        // inside a 1024-pixel frame.
        {29,
         [] {
             EXPECT_EQ(write_texts({"1024_012._fl", "3.100000", "16.000000", "32.000000",
                                    "2.000000", "1024.000000"}),
                       0);
             std::vector<char> raw(32 * kRecord);
             for (std::size_t i = 0; i < 32768; ++i) {
                 const std::uint32_t v = i < 16384 ? 4 * (i % 1024) : 4 * 1024 * (i % 1024);
                 for (std::size_t b = 0; b < 4; ++b) raw[4 * i + b] = static_cast<char>(v >> (8 * b));
             }
             StatusCode status = -99;
             CFG_WRITE_BLOCKS(raw, 32, status);
             EXPECT_EQ(status, 0);
         }},
        // Spatial tables of a 1024 correction (identity grids) as the module
        // writes them: 13 raw records, the last one ending in zero filler.
        {30,
         [] {
             EXPECT_EQ(write_texts({"brass", "5.000000", "512.0000", "511.0000", "12.00000",
                                    "3136.000", "LINEAR", "1024.000", "QUELTAR"}),
                       0);
             std::vector<char> raw(13 * kRecord, 0);
             for (std::size_t t = 0; t < 4; ++t)
                 for (std::size_t r = 0; r < 56; ++r)
                     for (std::size_t k = 0; k < 56; ++k) {
                         const float v = -40.0F + 20.0F * static_cast<float>(t % 2 == 0 ? k : r);
                         std::memcpy(&raw[4 * (t * 3136 + r * 56 + k)], &v, 4);
                     }
             StatusCode status = -99;
             CFG_WRITE_BLOCKS(raw, 13, status);
             EXPECT_EQ(status, 0);
         }},
        {33, [] { EXPECT_EQ(write_texts({"a", "2", "b", "N", "16"}), 0); }},
        {60,
         [] {
             std::vector<std::string> project(17, "?");
             project[1] = "quartz";
             EXPECT_EQ(write_texts(project), 0);
         }},
    };
    return rows;
}

// ---- The record order ---------------------------------------------------------------

TEST(CfgPairsTest, SixtyOnePairsCoverRowsOneToSixtyTwo) {
    const auto pairs = cfg_pairs();
    ASSERT_EQ(pairs.size(), 61u);
    EXPECT_EQ(pairs.front().save_name, "LOGFILE_NEW_SAVE_DEFAULTS");
    EXPECT_EQ(pairs[3].load_name, "CONFIGURE_LOAD_DEFAULTS");
    EXPECT_EQ(pairs[3].row, 5);  // rows 4 and 5
    EXPECT_EQ(pairs.back().save_name, "SCAN_MULTITARGETS_SAVE_DEFAULTS");
    for (std::size_t i = 4; i < pairs.size(); ++i) EXPECT_EQ(pairs[i].row, static_cast<int>(i) + 2);
}

TEST_F(CfgFileTest, AFreshProgramWritesEveryRecordInOrder) {
    ASSERT_EQ(save("golden._sc"), 0);
    const std::string b = dir.read("golden._sc");

    // The count at each 4096 * k; -1 marks a raw record.
    const std::vector<int> golden = {
        3,  3,  4,  45, 9,  3,  3,  6,  3,  3,  20, 51, 11, 11, 4,  6,  5,  5,  6,
        4,  4,  12, 7,  4,  3,  9,  1,  5,  6,
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  // flood tables
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
        9,  -1, -1, -1, -1, -1, -1, -1, -1,
        -1, -1, -1, -1, -1, 8,  1,  5,  3,  6,  12, 4,  7,  4,  8,  1,  1,  1,  7,
        22, 5,  3,  15, 5,  11, 2,  6,  5,  5,  6,  9,  5,  2,  6,  17, 16, 15};
    ASSERT_EQ(b.size(), golden.size() * kRecord);
    for (std::size_t k = 0; k < golden.size(); ++k)
        if (golden[k] >= 0) {
            EXPECT_EQ(record_count(b, k), golden[k]) << "record " << k;
        }

    EXPECT_EQ(record_text(b, 0, 1), "frame._lg");
    EXPECT_EQ(record_text(b, 3, 45), "12.000");        // the distance of SystemConfig
    EXPECT_EQ(record_text(b, 4, 1), "bb.lut");         // the colours record
    EXPECT_EQ(record_text(b, 11, 1, 32), "0    000       10.000    3600.00");
    EXPECT_EQ(record_text(b, 28, 2), "3.100000");      // flood: the multiwire run
    EXPECT_EQ(record_text(b, 61, 6), "3136.000");      // spatial: 13 raw records
    // The raw run: identity tables, inverse x first, grid origin -20, step 10.
    const std::size_t raw = 62 * kRecord;
    EXPECT_EQ(float_at(b, raw), -20.0f);
    EXPECT_EQ(float_at(b, raw + 4), -10.0f);
    EXPECT_EQ(float_at(b, raw + 55 * 4), 530.0f);
    EXPECT_EQ(float_at(b, raw + 3136 * 4 + 56 * 4), -10.0f);  // inverse y, row 2
    EXPECT_EQ(record_text(b, 104, 2), "unknown");      // the project record
    EXPECT_EQ(record_text(b, 106, 1), "NEWFRAM");

    EXPECT_EQ(dir.read("targets.txt"), std::string(kFirstTarget) + "\n");
}

// ---- Reading ----------------------------------------------------------------------

TEST_F(CfgFileTest, EveryPairWritesBackWhatItRead) {
    craft("crafted._sc", unusual_rows());
    EXPECT_EQ(read(spec("crafted._sc")), 0);
    ASSERT_EQ(save("again._sc"), 0);
    EXPECT_TRUE(without_configure(dir.read("again._sc")) ==
                without_configure(dir.read("crafted._sc")));
    // 62 text records, 32 + 13 raw records.
    EXPECT_EQ(dir.read("again._sc").size(), (62 + 45) * kRecord);
}

TEST_F(CfgFileTest, AFileWithoutTheLastThreeRecordsReadsWithoutError) {
    craft("old._sc", {}, 59);
    craft("full._sc", unusual_rows());
    ASSERT_EQ(read(spec("full._sc")), 0);
    EXPECT_EQ(read(spec("old._sc")), 0);
    // Rows 1 to 59 took the old file's records; row 60, missing, took the
    // project form's defaults for a record that cannot be read.
    ASSERT_EQ(save("after._sc"), 0);
    const std::string b = dir.read("after._sc");
    EXPECT_EQ(record_text(b, 0, 1), "frame._lg");
    EXPECT_EQ(record_count(b, 104), 17);
    EXPECT_EQ(record_text(b, 104, 2), "unknown");
}

// What keeps a file from being read as a configuration file, looked at
// without loading anything (start-up says it of the files it is given): the
// files that read - every layout the reader takes, raw runs and a file
// without the last rows included - have none.
TEST_F(CfgFileTest, AFileIsLookedAtWithoutLoadingIt) {
    craft("full._sc", unusual_rows());
    craft("old._sc", {}, 59);
    // The oldest CONFIGURE layout: one record of 35 texts for rows 4 and 5.
    std::vector<std::string> single(35, "1");
    single[26] = "bb.lut";
    craft("older._sc", {{5, [single] { EXPECT_EQ(write_texts(single), 0); }},
                        {11, [] { EXPECT_EQ(write_texts(std::vector<std::string>(18, "x")), 0); }}});
    ASSERT_EQ(save("saved._sc"), 0);
    const std::string whole = dir.read("saved._sc");
    dir.write("cut._sc", whole.substr(0, 1000));
    dir.write("cut_record._sc", whole.substr(0, 20 * kRecord));
    std::string noise(2 * kRecord, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(11 + 37 * i);
    dir.write("noise._sc", noise);
    dir.write("empty._sc", "");
    dir.mkdir("folder._sc");
    ASSERT_EQ(::mkfifo(spec("pipe._sc").c_str(), 0600), 0);
    ASSERT_EQ(read(spec("older._sc")), 0);  // the layouts the walk takes read indeed

    const struct {
        std::string file;
        std::string fault;
    } cases[] = {
        {"saved._sc", ""},
        {"full._sc", ""},
        {"old._sc", ""},
        {"older._sc", ""},
        {"nosuch._sc", "not found"},
        {"folder._sc", "is a directory"},
        {"pipe._sc", "is not a regular file"},
        {"/dev/zero", "is not a regular file"},
        {"empty._sc", "is empty"},
        {"cut._sc", "is damaged (truncated at byte 1000)"},
        {"cut_record._sc", "is damaged (truncated at byte 81920)"},
        {"noise._sc", "is damaged (item 1 (LOGFILE_NEW) unreadable)"},
    };
    for (const auto& c : cases) {
        const std::string file = c.file.front() == '/' ? c.file : spec(c.file);
        EXPECT_EQ(cfg_file_fault(file, " "), c.fault) << c.file;
    }
}

TEST_F(CfgFileTest, OlderLayoutsAreAcceptedAndWrittenBackAsRead) {
    craft("older._sc",
          {{11, [] { EXPECT_EQ(write_texts(std::vector<std::string>(18, "x")), 0); }},
           {45, [] { EXPECT_EQ(write_texts(std::vector<std::string>(12, "1.0")), 0); }}});
    EXPECT_EQ(read(spec("older._sc")), 0);
    ASSERT_EQ(save("again._sc"), 0);
    const std::string b = dir.read("again._sc");
    // The conic integration's older twelve texts come back in its current
    // layout: headings blank, both normalisations "5".
    std::size_t conic = 0;
    for (std::size_t i = 0; i < b.size() / kRecord; ++i)
        if (record_count(b, i) == 22 && record_text(b, i, 2) == "1.0") conic = i;
    ASSERT_NE(conic, 0U);
    EXPECT_EQ(record_text(b, conic, 1), "");
    EXPECT_EQ(record_text(b, conic, 7), "5");
    EXPECT_EQ(record_text(b, conic, 15), "5");
    EXPECT_EQ(record_text(b, conic, 16), "1.0");
    // The SCAN /SINGLERUN record (row 11, record 10) comes back in the
    // present layout too; every other record as read.
    const auto without_rewritten = [conic](std::string bytes) {
        for (const std::size_t r : {std::size_t{10}, conic})
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(r * kRecord),
                      bytes.begin() + static_cast<std::ptrdiff_t>((r + 1) * kRecord), '\0');
        return without_configure(bytes);
    };
    EXPECT_TRUE(without_rewritten(b) == without_rewritten(dir.read("older._sc")));
    EXPECT_EQ(record_count(b, 10), 20);
    EXPECT_EQ(record_text(b, 10, 8), "0.0");
    EXPECT_EQ(record_text(b, 10, 9), "");
    EXPECT_EQ(record_text(b, 10, 10), "x");
}

TEST_F(CfgFileTest, ADamagedSecondConfigureRecordLoadsNeither) {
    craft("damaged._sc", {{5, [] {
                               EXPECT_EQ(write_texts(std::vector<std::string>(45, "new")), 0);
                               EXPECT_EQ(write_texts(std::vector<std::string>(8, "short")), 0);
                           }}});
    EXPECT_EQ(read(spec("damaged._sc")), kCfgParamMismatch);
    ASSERT_EQ(save("again._sc"), 0);
    const std::string b = dir.read("again._sc");
    EXPECT_EQ(record_text(b, 3, 9), "28");  // the built-in texts
    EXPECT_EQ(record_text(b, 4, 1), "bb.lut");
}

TEST_F(CfgFileTest, PairsLoadNothingWithoutAnOpenFile) {
    EXPECT_EQ(LOGFILE_NEW_LOAD_DEFAULTS(), 0);
    EXPECT_EQ(SPATIAL_LOAD_CONFIG(), 0);
    ASSERT_EQ(save("cfg._sc"), 0);
    const std::string b = dir.read("cfg._sc");
    EXPECT_EQ(record_text(b, 0, 1), "frame._lg");
    EXPECT_EQ(b.size(), 107 * kRecord);
}

// A file that opens but does not read whole changes no setting: what a save
// writes afterwards is what it wrote before, and the detail text names the
// file and says what is wrong with it.
struct UnreadCase {
    const char* name;
    std::map<int, RowWriter> rows;
    std::size_t cut_at;  // bytes kept of the crafted file (0: all)
    StatusCode status;   // 0: any failure
    const char* cause;
};

TEST_F(CfgFileTest, AFileThatDoesNotReadWholeChangesNothing) {
    craft("full._sc", unusual_rows());
    ASSERT_EQ(read(spec("full._sc")), 0);
    ASSERT_EQ(save("before._sc"), 0);
    const std::string before = dir.read("before._sc");

    const std::vector<UnreadCase> cases = {
        {"unknown count",
         {{14, [] { EXPECT_EQ(write_texts(std::vector<std::string>(10, "x")), 0); }},
          {15, [] { EXPECT_EQ(write_texts({"DATA", "2", "Y", "N"}), 0); }}},
         0, kCfgParamMismatch, "item 14 (ADD) unreadable"},
        {"unknown flood version",
         {{29, [] { EXPECT_EQ(write_texts({"x._fl", "2.0", "0", "0", "1", "1024"}), 0); }},
          {31, [] { EXPECT_EQ(write_texts(std::vector<std::string>(8, "after")), 0); }}},
         0, kCfgParamMismatch, "item 29 (FLOOD) unreadable"},
        {"unusable spatial record",
         {{30,
           [] {
               EXPECT_EQ(write_texts({"old", "1.0", "1", "1", "1", "3136", "", "512", "KVB"}), 0);
               EXPECT_EQ(write_raw(13, 3), 0);
           }},
          {31, [] { EXPECT_EQ(write_texts(std::vector<std::string>(8, "after")), 0); }}},
         0, kCfgParamMismatch, "item 30 (SPATIAL) unreadable"},
        {"cut inside a record", {{1, [] { EXPECT_EQ(write_texts({"cut._lg", "N", "Y"}), 0); }}},
         20 * kRecord + 1000, 0, "truncated at byte 82920"},
        {"cut at a record's end", {{1, [] { EXPECT_EQ(write_texts({"cut._lg", "N", "Y"}), 0); }}},
         5 * kRecord, 0, "truncated at byte 20480"},
    };
    for (const UnreadCase& c : cases) {
        SCOPED_TRACE(c.name);
        craft("bad._sc", c.rows);
        if (c.cut_at > 0) std::filesystem::resize_file(dir / "bad._sc", c.cut_at);
        pending_error_text_reset();
        const StatusCode st = read(spec("bad._sc"));
        if (c.status != 0) {
            EXPECT_EQ(st, c.status);
        } else {
            EXPECT_NE(st, 0);
        }
        const std::string detail(text_trim(pending_error_text().view()));
        EXPECT_NE(detail.find("bad._sc is damaged (" + std::string(c.cause)), std::string::npos)
            << detail;
        EXPECT_NE(detail.find("no setting changed"), std::string::npos) << detail;
        // Another file than the one saved to keeps its name and place.
        EXPECT_TRUE(std::filesystem::exists(dir / "bad._sc"));
        ASSERT_EQ(save("after._sc"), 0);
        EXPECT_TRUE(without_configure(dir.read("after._sc")) == without_configure(before));
    }
    // The next save still goes to the file read last.
    StatusCode status = -99;
    CFG_SAVE_FILE(" ", " ", status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "full._sc"));
}

// The configuration file the next save replaces is kept beside itself when
// it turns out damaged, before anything can overwrite it.
TEST_F(CfgFileTest, TheOwnDamagedFileIsKeptBesideIt) {
    ASSERT_EQ(save("drav._sc"), 0);
    std::filesystem::resize_file(dir / "drav._sc", 3 * kRecord + 7);
    const std::string damaged = dir.read("drav._sc");
    pending_error_text_reset();
    EXPECT_NE(read(" "), 0);
    const std::string detail(text_trim(pending_error_text().view()));
    EXPECT_EQ(detail, "drav._sc is damaged (truncated at byte 12295): the defaults are used; "
                      "the damaged file is kept as drav._sc.damaged");
    EXPECT_FALSE(std::filesystem::exists(dir / "drav._sc"));
    EXPECT_EQ(dir.read("drav._sc.damaged"), damaged);
}

TEST_F(CfgFileTest, TheTargetListIsReadAndItsStatusDoesNotCount) {
    craft("cfg._sc", {});
    EXPECT_EQ(read(spec("cfg._sc")), 0);  // no targets.txt
    EXPECT_EQ(target_list().lines[0].view(), kFirstTarget);

    dir.write("targets.txt", "1    001      1.000   1.000       10.00    0.000\n");
    EXPECT_EQ(read(spec("cfg._sc")), 0);
    EXPECT_EQ(target_list().lines[0].str(), "1    001      1.000   1.000       10.00    0.000");
    EXPECT_EQ(target_list().lines[1].str(), "");
}

TEST_F(CfgFileTest, AMissingFileAppliesTheFormValuesAndLoadsNothing) {
    craft("crafted._sc", unusual_rows());
    ASSERT_EQ(read(spec("crafted._sc")), 0);
    StatusCode status = -99;
    CFG_READ_FILE("missing._sc", "DRAV$SYSTEM:", status);
    EXPECT_EQ(status, CONFIGURE_APPLY());
    EXPECT_EQ(cfg_read_state().name.str(), "missing._sc");
    ASSERT_EQ(save("again._sc"), 0);
    EXPECT_TRUE(without_configure(dir.read("again._sc")) ==
                without_configure(dir.read("crafted._sc")));
}

// CONFIGURE /READ of a file that cannot be opened: only an error naming the
// file and its cause, saying that nothing was read (no "Using default
// parameters": none are); the settings, and the name the next blank read
// takes, stay as they were.
TEST_F(CfgFileTest, AMissingFileAskedForByNameIsAnErrorAndChangesNothing) {
    craft("crafted._sc", unusual_rows());
    ASSERT_EQ(read(spec("crafted._sc")), 0);
    const ConfigReadState before = cfg_read_state();
    std::vector<std::string> logged;
    msg_services().log_write = [&logged](TextIn text, std::int32_t) {
        logged.emplace_back(text_trim(text));
        return 0;
    };
    StatusCode status = -99;
    cfg_read_asked_file(spec("missing._sc"), " ", status);
    msg_services_reset();
    EXPECT_TRUE(logged.empty()) << logged.front();
    EXPECT_EQ(status, 2);
    EXPECT_EQ(pending_error_text().str(), spec("missing._sc"));
    EXPECT_EQ(err_status_words(status), "not found: nothing read, no setting changed");
    EXPECT_EQ(cfg_read_state().name.str(), before.name.str());
    ASSERT_EQ(save("again._sc"), 0);
    EXPECT_TRUE(without_configure(dir.read("again._sc")) ==
                without_configure(dir.read("crafted._sc")));
}

TEST_F(CfgFileTest, ABlankNameIsDravScWithTheLastDefaultSpec) {
    dir.mkdir("sub");
    ASSERT_EQ(save("sub/drav._sc"), 0);
    ASSERT_EQ(save("sub/cfg._sc"), 0);
    EXPECT_EQ(read("cfg", spec("sub/x._sc")), 0);
    EXPECT_EQ(read(" ", " "), 0);  // sub/drav._sc: there is none in the current directory
    EXPECT_EQ(cfg_read_state().name.str(), "drav._sc");
    EXPECT_EQ(cfg_read_state().default_spec.str(), spec("sub/x._sc"));
}

// The status line names the file read with its folder, also when it was
// named bare and found in the default folder.
TEST_F(CfgFileTest, TheFileReadOrSavedIsShownWithItsFolder) {
    dir.mkdir("sub");
    std::vector<std::string> shown;
    const auto status_line = cmd_services().status_line;
    cmd_services().status_line = [&shown](TextIn text) { shown.emplace_back(text_trim(text)); };
    StatusCode status = -99;
    CFG_SAVE_FILE("cfg", spec("sub/x._sc"), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read("cfg", spec("sub/x._sc")), 0);
    cmd_services().status_line = status_line;
    for (const std::string& said : {"Saving configuration in " + spec("sub/cfg._sc"),
                                    "Reading configuration from " + spec("sub/cfg._sc")})
        EXPECT_NE(std::find(shown.begin(), shown.end(), said), shown.end())
            << said << " in " << ::testing::PrintToString(shown);
}

TEST_F(CfgFileTest, WithoutInstrumentTheOfflineFileIsPreferred) {
    craft("drav._sc", {});
    craft("drav_offline._sc", {{1, [] { EXPECT_EQ(write_texts({"offline", "N", "N"}), 0); }}});
    run_mode_flags().no_goniometer = -1;
    run_mode_flags().no_detector = -1;

    EXPECT_EQ(read("drav._sc"), 0);
    EXPECT_EQ(cfg_read_state().name.str(), "drav_offline._sc");
    EXPECT_EQ(read("drav_offline._sc"), 0);  // the tag is removed, then put back
    EXPECT_EQ(cfg_read_state().name.str(), "drav_offline._sc");

    std::filesystem::remove(dir / "drav_offline._sc");
    EXPECT_EQ(read("drav._sc"), 0);
    EXPECT_EQ(cfg_read_state().name.str(), "drav._sc");

    // With a detector the plain file is read even when the offline one exists.
    craft("drav_offline._sc", {});
    run_mode_flags().no_detector = 0;
    EXPECT_EQ(read("drav_offline._sc"), 0);
    EXPECT_EQ(cfg_read_state().name.str(), "drav._sc");
}

// ---- Saving -------------------------------------------------------------------------

TEST_F(CfgFileTest, ABlankNameSavesDravScInTheCurrentDirectory) {
    StatusCode status = -99;
    CFG_SAVE_FILE("  ", "ignored:", status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(dir.exists("drav._sc"));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"drav._sc", "targets.txt"}));
}

TEST_F(CfgFileTest, AnOpenFailureStillWritesTheTargetList) {
    EXPECT_EQ(save("no/such/dir/cfg._sc"), 3);
    EXPECT_EQ(dir.read("targets.txt"), std::string(kFirstTarget) + "\n");
}

TEST_F(CfgFileTest, AWriteFailureKeepsTheOldFile) {
    craft("cfg._sc", unusual_rows());
    const std::string old = dir.read("cfg._sc");
    target_list().lines[0].set("7    007      1.000   2.000        3.00    0.000");

    // Files may not grow beyond ten records: record 10 (row 11) fails.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 10 * kRecord;
    auto* previous_handler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const StatusCode status = save("cfg._sc");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous_handler);

    EXPECT_EQ(status, kWinFileTooLarge);  // the status of the failed write
    EXPECT_TRUE(dir.read("cfg._sc") == old);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"cfg._sc", "targets.txt"}));  // no temporary
    EXPECT_EQ(dir.read("targets.txt"), "7    007      1.000   2.000        3.00    0.000\n");
}

TEST_F(CfgFileTest, ASaveReplacesTheOldFileWhole) {
    craft("cfg._sc", unusual_rows());
    ASSERT_EQ(save("cfg._sc"), 0);  // nothing read: built-in records
    const std::string b = dir.read("cfg._sc");
    EXPECT_EQ(b.size(), 107 * kRecord);
    EXPECT_EQ(record_text(b, 0, 1), "frame._lg");
}

}  // namespace
}  // namespace drav
