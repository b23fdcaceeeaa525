// The radial-integration link: the requests on the wire, the results of an
// exchange with a fake radial-integration program, the texts of its
// statuses, the notice listener and SCAN /ACCEPTTARGETS.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "instrument/companion_link.h"
#include "instrument/companion_link_fixture.h"
#include "instrument/gc_services.h"
#include "instrument/instrument_texts.h"
#include "instrument/rad_listener.h"
#include "instrument/rad_services.h"
#include "instrument/scan_cmd.h"
#include "instrument/scan_pause.h"
#include "instrument/target_list.h"
#include "os/seqpacket.h"
#include "peer/companion_peer.h"
#include "settings/run_modes.h"
#include "shell/cmd_support.h"
#include "shell/grammar.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "sim/sim_instrument.h"
#include "support/err.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "ui/errtext.h"

namespace drav {
namespace {

using namespace testing::peer;

// A request as the radial-integration program must receive it, built byte
// by byte.
std::string expected_request(std::int32_t code, std::vector<float> reals, std::int32_t extra,
                             const std::string& text) {
    // The zero fill does two jobs: reals a request leaves out are expected as 0.0, and the text
    // gets its closing NUL without one being written. The point request, for example, sets the
    // reals at bytes 4 and 8, and bytes 12 to 27 must arrive as zeros.
    std::string m(kRadSize, '\0');
    put_i32(m, 0, code);
    // Six reals fill bytes 4 to 27 exactly. A seventh would land on byte 28 and be overwritten by
    // the integer below, so no more than six may be passed.
    for (std::size_t i = 0; i < reals.size(); ++i) put_f32(m, 4 + 4 * i, reals[i]);
    put_i32(m, 28, extra);
    text.copy(m.data() + 32, text.size());
    return m;
}

// with_peer runs a call against a fake radial-integration program.
class RadialLinkTest : public CompanionLinkTest {
protected:
    // The body runs after the member initializers, so both paths are already built when they go
    // into the environment. The base class must come first, since the paths use its peer_path()
    // and dir.
    RadialLinkTest() : CompanionLinkTest(Role::kRadial, "request") {
        env.set("DRAV$RADIAL_REQUEST_PIPE", "unix:" + request_path);
        env.set("DRAV$RADIAL_NOTICE_PIPE", "unix:" + notice_path);
    }
    // Resetting here, before the base class is torn down, keeps a listener left running by a
    // failed test from outliving the paths it was given.
    ~RadialLinkTest() override { rad_listener_reset(); }

    // The buffer starts as "unchanged" so that two outcomes can be told apart: a call that leaves
    // the text alone, as for status 0, and one that blanks it, as for a status of another
    // facility.
    static std::string text_of(StatusCode status) {
        FixedText<80> text("unchanged");
        RAD_ERROR_TEXT(status, text.span());
        return text.str();
    }

    std::string request_path = peer_path();
    std::string notice_path = dir / "notice";
};

// ---- The requests on the wire ------------------------------------------------------------

TEST_F(RadialLinkTest, EachRequestIsByteExact) {
    // The call is stored rather than made in the table, because it has to run inside with_peer(),
    // while a fake program is there to receive it.
    struct Row {
        const char* name;
        std::function<StatusCode()> call;
        std::string expected;
    };
    // 255 is the longest text that fits: it takes bytes 32 to 286 of the 288-byte message and
    // leaves byte 287 as its NUL.
    const std::string long_name(255, 'n');
    const std::vector<Row> rows = {
        {"grid", [] { return RAD_SEND_GRID(1.0F, -2.0F, -0.5F, 0.0F, 3.0F, 0.25F); },
         expected_request(1, {1.0F, -2.0F, -0.5F, 0.0F, 3.0F, 0.25F}, 0, "")},
        {"end", [] { return RAD_SEND_END("/data/scan1.rad"); },
         expected_request(3, {}, 0, "/data/scan1.rad")},
        {"point", [] { return RAD_SEND_POINT(2.5F, -1.0F, 123456); },
         expected_request(4, {2.5F, -1.0F}, 123456, "")},
        {"ping", [] { return RAD_PING(); }, expected_request(5, {}, 0, "")},
        {"target start", [] { return RAD_SEND_TARGET_START(-3.0F, 4.5F); },
         expected_request(6, {-3.0F, 4.5F}, 0, "")},
        {"target end", [] { return RAD_SEND_TARGET_END(); }, expected_request(7, {}, 0, "")},
        {"settings", [] { return RAD_SEND_SETTINGS(10.0F, 45.0F, 0.65F, 150.0F, 511.5F, 500.25F, 1024); },
         expected_request(8, {10.0F, 45.0F, 0.65F, 150.0F, 511.5F, 500.25F}, 1024, "")},
        {"background frames", [] { return RAD_SEND_FILENAME("bg_1_001 & 001", 1.0F, 2.0F, 45.0F, 0.65F, 30.0F); },
         expected_request(9, {1.0F, 2.0F, 45.0F, 0.65F, 30.0F}, 0, "bg_1_001 & 001")},
        {"a text of 255 characters", [&] { return RAD_SEND_END(long_name); },
         expected_request(3, {}, 0, long_name)},
    };
    for (const Row& row : rows) {
        // Starting from -1 means that a call which was never made cannot pass for a success.
        StatusCode status = -1;
        const std::vector<std::string> log = with_peer({Step{}}, [&] { status = row.call(); });
        EXPECT_EQ(status, 0) << row.name;
        // Exactly one message per row: a request sent twice, or followed by something else, fails
        // here even if its first bytes are right. The assertion also guards the index below.
        ASSERT_EQ(peer->messages().size(), 1u) << row.name;
        EXPECT_EQ(peer->messages()[0], row.expected) << row.name;
        ASSERT_EQ(log.size(), 1u) << row.name;
        // With start position 0, rfind() can match only at the beginning of the line, so this is a
        // test for the prefix "BAD".
        EXPECT_EQ(log[0].rfind("BAD", 0), std::string::npos) << log[0];
    }
}

// One character more than the longest text that fits: 32 + 256 uses up the 288 bytes and leaves no
// room for the NUL. The text is refused, not cut, and the fake's empty log shows that the refusal
// comes before anything reaches the wire.
TEST_F(RadialLinkTest, ATextThatDoesNotFitIsNeverSent) {
    const std::vector<std::string> log = with_peer(
        {Step{}}, [&] { EXPECT_EQ(RAD_SEND_END(std::string(256, 'a')), kFacRad * 65536 + 2); }, 400);
    EXPECT_TRUE(log.empty());
}

// ---- Results of an exchange ---------------------------------------------------------------

TEST_F(RadialLinkTest, ResultsFollowThePeersAnswer) {
    // The result is the number within the link's facility, which rad_status() turns into a full
    // status. Silence gives 4, while a reply of the wrong length and a closed connection both give
    // 5, so a caller cannot tell those two apart.
    struct Row {
        const char* name;
        Step::Kind kind;
        std::int32_t result;
    };
    const std::array<Row, 5> rows = {{
        {"a whole reply", Step::kReply, 0},
        {"a 100-byte reply", Step::kShort, 5},
        {"a reply longer than 288 bytes", Step::kLong, 5},
        {"no reply within the bound", Step::kNone, 4},
        {"the peer closes without a reply", Step::kClose, 5},
    }};
    for (const Row& row : rows) {
        Step step;
        step.kind = row.kind;
        StatusCode status = -1;
        const std::vector<std::string> log = with_peer({step}, [&] { status = RAD_PING(); });
        EXPECT_EQ(status, rad_status(row.result)) << row.name;
        // The log is the same in the failing rows as in the good one: the ping, code 5, did
        // arrive. The failures therefore come from the reply and not from the sending.
        EXPECT_EQ(log, std::vector<std::string>{"RAD 5"}) << row.name;
        // However the exchange ended, nothing may remain at the request path, which the next row
        // uses again.
        EXPECT_FALSE(std::filesystem::exists(request_path)) << row.name;
    }
}

// Two causes share one status. First no fake is running at all; then one is running, but the
// expected user id is set to one that the test process does not have. In the second case the empty
// log shows that the request was not delivered to the wrong peer.
TEST_F(RadialLinkTest, NoProgramOrAPeerOfAnotherUserTimesOut) {
    StatusCode status = RAD_PING();
    EXPECT_EQ(status, kFacRad * 65536 + 1);
    FixedText<80> text;
    // The general message routine must find the link's text too, not just RAD_ERROR_TEXT(), which
    // the other tests use through text_of().
    MSG_ERROR_TEXT(status, text.span());
    EXPECT_EQ(text.str(), "Timeout while connecting to veldrony program");

    os_socket_set_peer_uid(::getuid() + 1);
    const std::vector<std::string> log = with_peer({Step{}}, [&] { status = RAD_PING(); }, 800);
    EXPECT_EQ(status, kFacRad * 65536 + 1);
    EXPECT_TRUE(log.empty());
}

// The same reply code 1 goes to five kinds of request. After a point or the end it becomes
// kRadUserAbort; after a grid, settings or a ping it is disregarded and the call returns 0. A
// change that treats the code alike everywhere breaks one half of the table.
TEST_F(RadialLinkTest, AReplyCodeIsAnAbortOnlyAfterAPointOrTheEnd) {
    struct Row {
        const char* name;
        std::function<StatusCode()> call;
        StatusCode status;
    };
    const std::vector<Row> rows = {
        {"point", [] { return RAD_SEND_POINT(1.0F, 1.0F, 5); }, kRadUserAbort},
        {"end", [] { return RAD_SEND_END("a.rad"); }, kRadUserAbort},
        {"grid", [] { return RAD_SEND_GRID(0, 1, 1, 0, 1, 1); }, 0},
        {"settings", [] { return RAD_SEND_SETTINGS(1, 2, 3, 4, 5, 6, 7); }, 0},
        {"ping", [] { return RAD_PING(); }, 0},
    };
    for (const Row& row : rows) {
        Step step;
        step.code = 1;
        StatusCode status = -1;
        with_peer({step}, [&] { status = row.call(); });
        EXPECT_EQ(status, row.status) << row.name;
    }
    EXPECT_EQ(text_of(kRadUserAbort), "User abort in veldrony program");
}

TEST_F(RadialLinkTest, StatusTexts) {
    // A status is facility * 65536 + number. Within the link's facility, numbers without a text of
    // their own, here 0 and 8, show the whole status in decimal: 1154 * 65536 + 8 = 75628552. A
    // status of facility 1151 blanks the text, and 0 leaves the buffer as it was.
    const std::vector<std::pair<StatusCode, std::string>> rows = {
        {kFacRad * 65536 + 1, "Timeout while connecting to veldrony program"},
        {kFacRad * 65536 + 2, "Could not create pipe to veldrony program"},
        {kFacRad * 65536 + 3, "Could not create event (veldrony program)"},
        {kFacRad * 65536 + 4, "Client not responing (veldrony program)"},
        {kFacRad * 65536 + 5, "Pipe read error from veldrony program"},
        {kFacRad * 65536 + 6, "Cannot edit list while veldrony program is updating list"},
        {kFacRad * 65536 + 7, "User abort in veldrony program"},
        {kFacRad * 65536 + 8, "RAD_LIB error #  75628552"},
        {kFacRad * 65536, "RAD_LIB error #  75628544"},
        {1151 * 65536 + 1, ""},
        {0, "unchanged"},
    };
    for (const auto& [status, text] : rows) EXPECT_EQ(text_of(status), text) << status;
}

// ---- Checking the incoming messages -----------------------------------------------------------

RadMessage as_message(const std::string& bytes) {
    // The message is zeroed first, so bytes beyond a short string read as NUL, and the smaller of
    // the two sizes keeps a long string from running past the array.
    RadMessage m{};
    std::memcpy(m.data(), bytes.data(), std::min(bytes.size(), m.size()));
    return m;
}

TEST(RadialNoticeTest, TargetsAreCheckedAgainstTheirColumns) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        float x, y, seconds;
        std::int32_t frame;
        const char* frame_text;  // nullptr: not appended
    };
    // The limits follow from the target line's columns. A coordinate has 8 characters with 3
    // decimals: "-999.999" and "9999.990" just fit, while "-1000.000" and "10000.000" need 9. The
    // frame has 6 digits at most and is filled with zeros to at least 3, so 7 gives "007" and 1234
    // stays "1234". Times of 0.05 and 65535 are accepted, 0.04 and 65536 are not. NaN needs its
    // own rows because it compares false with any limit.
    const std::vector<Row> rows = {
        {2.5F, -1.0F, 60.0F, 7, "007"},
        {0.0F, 0.0F, 0.05F, 0, "000"},
        {-999.999F, 9999.99F, 65535.0F, 999999, "999999"},
        {1.0F, 1.0F, 1.0F, 1234, "1234"},
        {nan, 1.0F, 60.0F, 1, nullptr},
        {1.0F, std::numeric_limits<float>::infinity(), 60.0F, 1, nullptr},
        {-1000.0F, 1.0F, 60.0F, 1, nullptr},
        {1.0F, 10000.0F, 60.0F, 1, nullptr},
        {1.0F, 1.0F, 0.04F, 1, nullptr},
        {1.0F, 1.0F, 65536.0F, 1, nullptr},
        {1.0F, 1.0F, nan, 1, nullptr},
        {1.0F, 1.0F, 60.0F, -1, nullptr},
        {1.0F, 1.0F, 60.0F, 1000000, nullptr},
    };
    for (const Row& row : rows) {
        std::string problem;
        const RadNotice n = rad_decode_notice(as_message(notice_18(row.x, row.y, row.seconds, row.frame)), problem);
        if (row.frame_text == nullptr) {
            EXPECT_EQ(n.kind, RadNotice::kIgnore) << row.x << " " << row.y << " " << row.frame;
            // A target that is refused must say why. This is what separates it from an unknown
            // code, which is ignored with the problem text left empty.
            EXPECT_FALSE(problem.empty());
            continue;
        }
        ASSERT_EQ(n.kind, RadNotice::kAppend) << problem;
        EXPECT_EQ(n.frame_number, row.frame_text);
        // Exact comparison is right here: decoding passes the floats on as received, and rounding
        // to the columns comes later, when the line is written.
        EXPECT_EQ(n.x, row.x);
        EXPECT_EQ(n.y, row.y);
        EXPECT_EQ(n.seconds, row.seconds);
    }
}

TEST(RadialNoticeTest, QueueRequestsBecomeQuotedCommandLines) {
    struct Row {
        std::string job, title, sample;
        std::int32_t number;
        const char* line;  // nullptr: not queued
    };
    // The job may not be empty, but title and sample may, and the sample number may be negative.
    // Quotes and control characters cause a refusal in whichever text they stand: a double quote
    // inside the job, for instance, would end the quoted text early and let the rest be read as
    // qualifiers.
    const std::vector<Row> rows = {
        {"scan1", "T", "S", 3,
         "SCAN /MULTITARGETS \"scan1\" /TITLE=\"T\" /SAMPLE=\"S\" /NUMSAMPLE=3 /DISPLAY=31 /REALTIME "
         "/CLEAR /STARTRUN=1 /ENDRUN=512"},
        {"j", "", "", 0,
         "SCAN /MULTITARGETS \"j\" /TITLE=\"\" /SAMPLE=\"\" /NUMSAMPLE=0 /DISPLAY=31 /REALTIME "
         "/CLEAR /STARTRUN=1 /ENDRUN=512"},
        // Qualifiers and script calls inside a text stay text.
        {"a /CLEAR", "@evil", "x!y", -2,
         "SCAN /MULTITARGETS \"a /CLEAR\" /TITLE=\"@evil\" /SAMPLE=\"x!y\" /NUMSAMPLE=-2 "
         "/DISPLAY=31 /REALTIME /CLEAR /STARTRUN=1 /ENDRUN=512"},
        {"", "T", "S", 1, nullptr},
        {"a\"b", "T", "S", 1, nullptr},
        {"ab", "it's", "S", 1, nullptr},
        {"ab", "T", "S\x01", 1, nullptr},
        {"ab", "T\n", "S", 1, nullptr},
    };
    for (const Row& row : rows) {
        std::string problem;
        const RadNotice n = rad_decode_notice(as_message(notice_20(row.job, row.title, row.sample, row.number)), problem);
        if (row.line == nullptr) {
            EXPECT_EQ(n.kind, RadNotice::kIgnore) << row.job << "|" << row.title << "|" << row.sample;
            EXPECT_FALSE(problem.empty());
            continue;
        }
        ASSERT_EQ(n.kind, RadNotice::kQueueLine) << problem;
        EXPECT_EQ(n.line, row.line);
    }

    // Each text ends at its NUL or at the end of its slot.
    std::string m = notice_20("", "", "", 4);
    // The three texts fill their slots to the last byte: job 32 to 111, title 112 to 191, sample
    // 192 to 287. None has a NUL, so a reader that looked only for the NUL would run from the job
    // into the title, and from the sample past the message.
    std::memset(m.data() + 32, 'j', 80);
    std::memset(m.data() + 112, 't', 80);
    std::memset(m.data() + 192, 's', 96);
    std::string problem;
    RadNotice n = rad_decode_notice(as_message(m), problem);
    ASSERT_EQ(n.kind, RadNotice::kQueueLine) << problem;
    // The closing quote directly after the 80th or 96th character proves that each text stopped at
    // its slot's end.
    EXPECT_NE(n.line.find("\"" + std::string(80, 'j') + "\" /TITLE=\"" + std::string(80, 't') +
                          "\" /SAMPLE=\"" + std::string(96, 's') + "\" /NUMSAMPLE=4"),
              std::string::npos);
}

TEST(RadialNoticeTest, OtherCodesAreIgnoredQuietly) {
    // The list holds the neighbours of the handled codes 17, 18 and 20, two codes that belong to
    // requests (1 and 5), and -17, which must not be taken for 17.
    for (std::int32_t code : {0, 1, 5, 16, 19, 21, -17}) {
        std::string m(kRadSize, '\0');
        put_i32(m, 0, code);
        std::string problem;
        EXPECT_EQ(rad_decode_notice(as_message(m), problem).kind, RadNotice::kIgnore) << code;
        EXPECT_TRUE(problem.empty());
    }
    // A clear needs nothing but its code; the other bytes are zero.
    std::string m(kRadSize, '\0');
    put_i32(m, 0, 17);
    std::string problem;
    EXPECT_EQ(rad_decode_notice(as_message(m), problem).kind, RadNotice::kClear);
}

// ---- The listener and SCAN /ACCEPTTARGETS ----------------------------------------------------

class RadialListenerTest : public RadialLinkTest {
protected:
    // The target operations are replaced by recorders, so these tests see which operations were
    // called, in which order and with what values, without a target list. The script services are
    // replaced as well, to catch the lines a command writes to a recording.
    RadialListenerTest() {
        rad_target_ops().clear = [this] {
            calls.push_back("clear");
            return StatusCode{0};
        };
        rad_target_ops().append = [this](std::int32_t& run, TextIn frame, float x, float y, float t) {
            char b[96];
            std::snprintf(b, sizeof b, "append run=%d frame=%s x=%.3f y=%.3f t=%.2f", run,
                          std::string(frame).c_str(), static_cast<double>(x), static_cast<double>(y),
                          static_cast<double>(t));
            calls.push_back(b);
            return StatusCode{0};
        };
        slam_reset();
        slam_set_sources(&src);
        cmd_services().script_is_on = [] { return true; };
        cmd_services().script_write = [this](TextIn text) {
            recorded.emplace_back(text_trim(text));
            return StatusCode{0};
        };
    }
    // The recorders capture this object and the command reader was given the address of src. The
    // resets must therefore run in the destructor's body, before the members they refer to are
    // destroyed.
    ~RadialListenerTest() override {
        rad_listener_reset();
        slam_reset();
        cmd_services_reset();
    }

    // Serve notices to the program's listener; the fake's log.
    std::vector<std::string> serve(const std::vector<std::string>& notices, int peer_ms = 3000) {
        std::vector<Step> steps;
        for (const std::string& n : notices) {
            Step s;
            s.notice = n;
            steps.push_back(s);
        }
        // One step is served per notice, and join() waits until the fake has finished, so its log
        // is complete when it is returned. That says nothing about the notices having been
        // applied: this takes rad_apply_messages() or a stop of the listener.
        notice_peer = std::make_unique<CompanionPeer>(Role::kNotice, notice_path, std::move(steps), peer_ms);
        notice_peer->start();
        notice_peer->join();
        return notice_peer->log();
    }

    // SCAN_ACCEPTTARGETS() is handed just a mode, so the line has to go through the command reader
    // first; ON, OFF or a missing argument is then taken from the parsed command.
    StatusCode accept(const std::string& line) {
        SLAM_QUEUE_LINE(line);
        int kind = 0;
        StatusCode status = 0;
        FixedText<256> item;
        EXPECT_GT(SLAM_NEXT_COMMAND(CommandGrammar, kGrammarRowLength, kGrammarRowCount, -1, kind,
                                    item.span(), status),
                  0);
        std::int32_t mode = 1;
        return SCAN_ACCEPTTARGETS(mode);
    }

    // The next queued command line and its listener mark.
    std::pair<std::string, bool> next_line() {
        int kind = 0;
        StatusCode status = 0;
        FixedText<512> line;
        SLAM_READ_LINE(line.span(), kind, status);
        // The mark is asked for after the read, as it describes the line that was just read.
        return {std::string(text_trim(line.view())), slam_command_from_listener()};
    }

    static std::string notice_17() {
        std::string m(kRadSize, '\0');
        put_i32(m, 0, 17);
        return m;
    }

    MemorySlamSources src;
    std::vector<std::string> calls;
    std::vector<std::string> recorded;
    std::unique_ptr<CompanionPeer> notice_peer;
};

TEST_F(RadialListenerTest, NoticesAreAnsweredAndAppliedInOrderOnTheMainThread) {
    ASSERT_EQ(RAD_START_LISTENER(), 0);
    EXPECT_TRUE(SCAN_ACCEPTING_TARGETS());
    // Code 99 is one the decoder does not know.
    std::string other(kRadSize, '\0');
    put_i32(other, 0, 99);
    const std::vector<std::string> log =
        serve({notice_17(), notice_18(2.5F, -1.0F, 60.0F, 7), notice_20("scan1", "T", "S", 3),
               notice_18(1.0F, 1.0F, 0.01F, 8), other});
    // An answer confirms receipt, not acceptance: the target with 0.01 seconds and the unknown
    // code are answered like the good notices.
    EXPECT_EQ(log, std::vector<std::string>(5, "ANSWER"));
    EXPECT_TRUE(calls.empty());  // nothing until the main thread applies

    {
        RadApplyDefer defer;  // a command using the target list is running
        rad_apply_messages();
        EXPECT_TRUE(calls.empty());
    }
    // Deferring has postponed the messages and not dropped them: now the clear and the append come
    // through in the order sent. Frame 8 is absent, since its 0.01 seconds are below the shortest
    // time accepted.
    rad_apply_messages();
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "clear", "append run=0 frame=007 x=2.500 y=-1.000 t=60.00"}));
    // The queue request did not go to the target operations. It became a command line in the
    // reader's queue, marked as coming from the listener.
    const auto [line, marked] = next_line();
    EXPECT_EQ(line,
              "SCAN /MULTITARGETS \"scan1\" /TITLE=\"T\" /SAMPLE=\"S\" /NUMSAMPLE=3 /DISPLAY=31 "
              "/REALTIME /CLEAR /STARTRUN=1 /ENDRUN=512");
    EXPECT_TRUE(marked);
    EXPECT_EQ(RAD_STOP_LISTENER(), 0);
    EXPECT_FALSE(SCAN_ACCEPTING_TARGETS());
}

// One message is too short and one is 10 bytes too long. Neither is answered, and the single clear
// shows that the long one was not cut to size and used, although its first bytes are a valid
// clear. The listener goes on after both and answers the third.
TEST_F(RadialListenerTest, MessagesOfAnotherLengthAreNotAnswered) {
    ASSERT_EQ(RAD_START_LISTENER(), 0);
    const std::vector<std::string> log =
        serve({std::string(100, '\0'), notice_17() + std::string(10, '\0'), notice_17()});
    EXPECT_EQ(log, (std::vector<std::string>{"NO ANSWER", "NO ANSWER", "ANSWER"}));
    rad_apply_messages();
    EXPECT_EQ(calls, std::vector<std::string>{"clear"});
}

TEST_F(RadialListenerTest, StopAppliesWhatWasAnsweredAndNothingAfter) {
    ASSERT_EQ(RAD_START_LISTENER(), 0);
    serve({notice_17()});
    // Stopping applies the answered clear by itself; rad_apply_messages() has not been called yet.
    // Without this, a notice the sender believes accepted would be lost.
    EXPECT_EQ(RAD_STOP_LISTENER(), 0);
    EXPECT_EQ(calls, std::vector<std::string>{"clear"});
    // With the listener gone nobody connects to the fake.
    EXPECT_EQ(serve({notice_17()}, 700), std::vector<std::string>{});
    rad_apply_messages();
    EXPECT_EQ(calls, std::vector<std::string>{"clear"});
}

// Starting still succeeds, because the user is checked when a connection is made. The log reads
// "NO ANSWER" and is not empty, as it would be with no listener: the program did connect, then
// dropped the connection.
TEST_F(RadialListenerTest, AServerOfAnotherUserIsNotServed) {
    os_socket_set_peer_uid(::getuid() + 1);
    ASSERT_EQ(RAD_START_LISTENER(), 0);
    // The program drops the connection before reading anything.
    EXPECT_EQ(serve({notice_17()}, 700), std::vector<std::string>{"NO ANSWER"});
    EXPECT_EQ(RAD_STOP_LISTENER(), 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(RadialListenerTest, AcceptTargetsStartsStopsAndToggles) {
    struct Row {
        const char* line;
        bool accepting;
    };
    // The rows depend on their order, since a line without an argument reverses the state left by
    // the row before. An argument that begins with ON in upper or lower case, or is 1, turns
    // accepting on, which is why ONWARD does so too; O, 0, NO and OFF turn it off.
    const std::vector<Row> rows = {
        {"SCAN /ACCEPTTARGETS ON", true},  {"SCAN /ACCEPTTARGETS ON", true},
        {"SCAN /ACCEPTTARGETS OFF", false}, {"SCAN /ACCEPTTARGETS", true},
        {"SCAN /ACCEPTTARGETS", false},    {"SCAN /ACCEPTTARGETS on", true},
        {"SCAN /ACCEPTTARGETS O", false},  {"SCAN /ACCEPTTARGETS On", true},
        {"SCAN /ACCEPTTARGETS 0", false},  {"SCAN /ACCEPTTARGETS 1", true},
        {"SCAN /ACCEPTTARGETS ONWARD", true}, {"SCAN /ACCEPTTARGETS NO", false},
        {"SCAN /ACCEPTTARGETS OFF", false},
    };
    std::vector<std::string> expected_recording;
    for (const Row& row : rows) {
        EXPECT_EQ(accept(row.line), 0) << row.line;
        EXPECT_EQ(SCAN_ACCEPTING_TARGETS(), row.accepting) << row.line;
        // The recording gets the state reached and not the words typed: a bare toggle is written
        // as ON or OFF, so replaying it does not depend on the state at that time.
        expected_recording.push_back(row.accepting ? "SCAN /ACCEPTTARGETS ON" : "SCAN /ACCEPTTARGETS OFF");
    }
    EXPECT_EQ(recorded, expected_recording);

    // ON twice: one listener, so each notice is read once.
    EXPECT_EQ(accept("SCAN /ACCEPTTARGETS ON"), 0);
    EXPECT_EQ(accept("SCAN /ACCEPTTARGETS ON"), 0);
    EXPECT_EQ(serve({notice_17(), notice_17()}), (std::vector<std::string>{"ANSWER", "ANSWER"}));
    EXPECT_EQ(accept("SCAN /ACCEPTTARGETS OFF"), 0);
    // Two notices give two clears, and they have been applied by the time OFF returns, without a
    // call of rad_apply_messages() in this test.
    EXPECT_EQ(calls, (std::vector<std::string>{"clear", "clear"}));
}

// The counterpart of the queued notice: a line that did not come through the listener reads back
// with the mark false, even though its command is the same.
TEST_F(RadialListenerTest, TypedLinesCarryNoListenerMark) {
    SLAM_QUEUE_LINE("SCAN /MULTITARGETS \"x\"");
    EXPECT_EQ(next_line(), std::make_pair(std::string("SCAN /MULTITARGETS \"x\""), false));
}

// ---- The listener on the real target list ----------------------------------------------------

class RadialTargetListTest : public RadialListenerTest {
protected:
    RadialTargetListTest() {
        // The base constructor has just installed the recorders; this puts the real operations
        // back, so notices change the actual target list. The settings below must follow reset(),
        // which would otherwise undo them.
        rad_listener_reset();  // the real target operations
        reset();
        // The goniometer connected, the RSW axis at 12.5.
        run_mode_flags().no_goniometer = 0;
        sim_instrument().controller_open = true;
        sim_instrument().positions[7] = 12.5F;
    }
    ~RadialTargetListTest() override { reset(); }
    static void reset() {
        target_list_reset();
        sim_instrument_reset();
        gc_services_reset();
        run_mode_flags_reset();
    }
};

TEST_F(RadialTargetListTest, ClearAndAppendFillTheListWithTheFramesAndTheRswAngle) {
    // The fourth notice has frame -5 and is refused, so two lines are expected from three targets.
    // Stopping the listener applies the notices before the list is looked at.
    ASSERT_EQ(RAD_START_LISTENER(), 0);
    serve({notice_17(), notice_18(2.5F, -1.0F, 60.0F, 7), notice_18(0.0F, 3.25F, 1.5F, 1234),
           notice_18(1.0F, 1.0F, 60.0F, -5)});
    ASSERT_EQ(RAD_STOP_LISTENER(), 0);

    const TargetList& list = target_list();
    ASSERT_EQ(SCAN_COUNT_TARGETS(), 2);
    struct Row {
        std::size_t line;
        const char* run;
        const char* frame;
        const char* x;
        const char* y;
        const char* time;
    };
    // Lines are indexed from 0, but the run numbers written in them count from 1. Values are
    // right-aligned in their columns: 2.5 becomes "   2.500" in 8 characters and 60 seconds "
    // 60.00" in 12.
    const std::array<Row, 2> rows = {{
        {0, "1", "   007", "   2.500", "  -1.000", "       60.00"},
        {1, "2", "  1234", "   0.000", "   3.250", "        1.50"},
    }};
    for (const Row& row : rows) {
        const std::string text = list.lines[row.line].str();
        // The length is asserted before the columns are cut out, because substr() throws when its
        // start lies beyond the end of the text.
        ASSERT_EQ(text.size(), kTargetLineLength) << text;
        EXPECT_EQ(text_trim(text.substr(0, 4)), row.run) << text;
        EXPECT_EQ(text.substr(5, 6), row.frame) << text;
        EXPECT_EQ(text.substr(11, 8), row.x) << text;
        EXPECT_EQ(text.substr(19, 8), row.y) << text;
        EXPECT_EQ(text.substr(27, 12), row.time) << text;
        // The angle is not part of the notice. It comes from the simulated axis, set to 12.5 in
        // the constructor, and fills the 8 characters from column 40.
        EXPECT_EQ(text.substr(40, 8), "  12.500") << text;
    }
}

// While the listener runs, notices may change the list at the next apply, so the editor is turned
// away with a status of its own, whose text tells the user why.
TEST_F(RadialTargetListTest, TheTargetEditorRefusesWhileAccepting) {
    ASSERT_EQ(RAD_START_LISTENER(), 0);
    std::int32_t mode = 1;
    const StatusCode status = SCAN_EDITTARGETS(mode);
    EXPECT_EQ(status, kRadListBusy);
    EXPECT_EQ(text_of(status), "Cannot edit list while veldrony program is updating list");
}

}  // namespace
}  // namespace drav
