// The audit log: the record, its files, the connection to the audit service
// and its reconnection.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "link_fixture.h"
#include "os/clock.h"

namespace drav::test {
namespace {

// Checks how an audit record is worded, which file it is added to, and how it reaches the audit
// service over a socket, with a fixed clock and identity so that whole records can be compared.
// AUDIT_INFO and AUDIT_LOG file their record and also offer it to the service; AUDIT_FILE goes to
// the service alone. The link, the identity, the losses counted so far and the messages already
// given are state shared between calls, so the order of records in a test matters. FakeService
// plays the other end in the same thread.
class AuditTest : public LinkTest {
protected:
    void SetUp() override {
        // The base set-up goes first, so that the clock, identity and directory set below are the
        // ones the test runs with.
        LinkTest::SetUp();
        // Monday 5 February 2024, 13:45:07 local time (offset +1 h).
        host.clock.set_epoch_us(epoch_us_from_utc({2024, 2, 5, 12, 45, 7, 250000}));
        host.clock.set_local_offset_s(3600);
        audit_identity().program_path = "/opt/drav/bin/drav";
        // The blank inside the version is deliberate: it must be gone in the head, which reads
        // 4.1.16.
        audit_identity().product_version = "4.1 .16";
        audit_identity().user_name = "tester";
        // A directory of its own lets dir.list("audit") show just what the audit code created.
        dir.mkdir("audit");
        env.set("DRAV$AUDIT_DIR", (dir / "audit") + "/");
    }

    std::string info_file() { return dir.read("audit/HalvexInstrumentInfo.txt"); }
    std::string log_file() { return dir.read("audit/HalvexInstrumentLog.txt"); }

    // First line of a record under the identity and clock of SetUp. The program name is the last
    // part of the path in capitals, drav giving DRAV.
    static constexpr const char* kHead =
        "DRAV 4.1.16:  Date: Mon 05-Feb-2024  Time: 13:45:07  User: tester\r\n";
};

TEST_F(AuditTest, GoldenRecord) {
    // A record is two lines ending in CR LF: the head, then two blanks, the label, "::" and the
    // text without its trailing blanks.
    EXPECT_EQ(audit_record(kAuditInfo, "Started program    "),
              std::string(kHead) + "  Info:: Started program\r\n");
}

TEST_F(AuditTest, RecordFieldsByTheTable) {
    struct Case {
        const char* name;
        // Runs after the identity has been put back, so a case changes just the value it is about.
        std::function<void()> set;
        std::int32_t category;
        std::string text;
        std::string expected;  // "*" stands for the usual head
    };
    // Longer than the 1023 characters a record keeps of its text.
    const std::string a1100(1100, 'a');
    const Case cases[] = {
        {"log label", [] {}, kAuditLog, "New calibration directory: X", "*  Log:: New calibration directory: X\r\n"},
        {"file label", [] {}, kAuditFile, "/d/f.gfrm", "*  File:: /d/f.gfrm\r\n"},
        {"alert label", [] {}, kAuditAlert, "x", "*  Alert:: x\r\n"},
        {"authorize label", [] {}, kAuditAuthorize, "x", "*  Authorize:: x\r\n"},
        {"unknown category", [] {}, 9, "x", "*  ???:: x\r\n"},
        {"all-blank text", [] {}, kAuditInfo, "      ", "*  Info:: \r\n"},
        {"text cut at 1023", [] {}, kAuditInfo, a1100, "*  Info:: " + std::string(1023, 'a') + "\r\n"},
        {"a NUL ends the text", [] {}, kAuditInfo, std::string("ab\0cd  ", 7), "*  Info:: ab\r\n"},
        {"line ends cannot forge a record", [] {}, kAuditFile,
         "x.raw\r\nDRAV 4.1.16:  Date: ...\r\n  Info:: forged",
         "*  File:: x.raw<CR><LF>DRAV 4.1.16:  Date: ...<CR><LF>  Info:: forged\r\n"},
        {"program name without extension",
         [] { audit_identity().program_path = "/x/y/Drav.exe"; }, kAuditInfo, "t",
         "DRAV 4.1.16:  Date: Mon 05-Feb-2024  Time: 13:45:07  User: tester\r\n  Info:: t\r\n"},
        {"program path without a slash", [] { audit_identity().program_path = "drav"; },
         kAuditInfo, "t",
         "HALVEX 4.1.16:  Date: Mon 05-Feb-2024  Time: 13:45:07  User: tester\r\n  Info:: t\r\n"},
        {"no version", [] { audit_identity().product_version = "  "; }, kAuditInfo, "t",
         "DRAV v?.?.?:  Date: Mon 05-Feb-2024  Time: 13:45:07  User: tester\r\n  Info:: t\r\n"},
        {"long version cut at 15", [] { audit_identity().product_version = "1.2.3.4.5.6.7.8.9"; },
         kAuditInfo, "t",
         "DRAV 1.2.3.4.5.6.7.8:  Date: Mon 05-Feb-2024  Time: 13:45:07  User: tester\r\n  Info:: t\r\n"},
        {"user from TEKO$USERNAME",
         [] {
             // The environment is asked for the user when the identity has none; with neither, the
             // record says "Unknown user".
             audit_identity().user_name = "";
             ::setenv("TEKO$USERNAME", "operator", 1);
         },
         kAuditInfo, "t",
         "DRAV 4.1.16:  Date: Mon 05-Feb-2024  Time: 13:45:07  User: operator\r\n  Info:: t\r\n"},
        {"no user at all", [] { audit_identity().user_name = ""; }, kAuditInfo, "t",
         "DRAV 4.1.16:  Date: Mon 05-Feb-2024  Time: 13:45:07  User: Unknown user\r\n  Info:: t\r\n"},
        {"user with a line feed", [] { audit_identity().user_name = "a\nb"; }, kAuditInfo, "t",
         "DRAV 4.1.16:  Date: Mon 05-Feb-2024  Time: 13:45:07  User: a<LF>b\r\n  Info:: t\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the name that one case sets, so the later cases without a user do not find it.
        env.unset("TEKO$USERNAME");
        audit_identity() = AuditIdentity{"/opt/drav/bin/drav", "4.1 .16", "tester"};
        c.set();
        std::string expected = c.expected;
        // Puts the usual head in place of the star, so the table spells out a head just where it
        // differs.
        if (expected[0] == '*') expected = kHead + expected.substr(1);
        EXPECT_EQ(audit_record(c.category, c.text), expected);
    }
}

TEST_F(AuditTest, VersionField) {
    // The field is 16 wide: the 6 characters of 4.1.16 are followed by 10 blanks.
    FixedText<16> v;
    audit_version(v.span());
    EXPECT_EQ(v.view(), "4.1.16          ");
    // No version at all differs from a blank one: here the build's version steps in, whereas a
    // blank version is written as v?.?.? in a record.
    audit_identity().product_version.reset();
    audit_version(v.span());
    EXPECT_EQ(v.str(), "4.1.16");  // the build's version
}

TEST_F(AuditTest, DateTexts) {
    struct Case {
        CivilTime utc;
        const char* date;
    };
    // The times are UTC and the record shows local time, one hour ahead, so a date can change
    // before UTC midnight does: 22:59:59 stays on 31 December, 23:00:00 is already 1 January.
    const Case cases[] = {
        {{2000, 2, 29, 0, 0, 0, 0}, "Tue 29-Feb-2000"},
        {{2023, 12, 31, 22, 59, 59, 0}, "Sun 31-Dec-2023"},  // 23:59:59 local
        {{2023, 12, 31, 23, 0, 0, 0}, "Mon 01-Jan-2024"},    // past local midnight
        {{1999, 1, 1, 12, 0, 0, 0}, "Fri 01-Jan-1999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        host.clock.set_epoch_us(epoch_us_from_utc(c.utc));
        const std::string r = audit_record(kAuditInfo, "t");
        // Skips the 6 characters of "Date: " and takes the 15 of the date, such as "Tue
        // 29-Feb-2000".
        EXPECT_EQ(r.substr(r.find("Date: ") + 6, 15), c.date);
    }
}

TEST_F(AuditTest, FilesForInfoAndLogOnly) {
    ::testing::internal::CaptureStdout();
    // For Info and Log the result is that of the file, so it is 0 although no service took the
    // record.
    EXPECT_EQ(AUDIT_INFO("Started program   "), 0);
    EXPECT_EQ(AUDIT_LOG("Flood > New: New flood correction: a"), 0);
    EXPECT_EQ(AUDIT_INFO("DRAV-online was started. Full instrument control."), 0);
    EXPECT_EQ(AUDIT_FILE("/data/frame.gfrm"), -1);  // no service: the send's result
    EXPECT_EQ(audit_write(1, kAuditAlert, "alert"), -1);
    ::testing::internal::GetCapturedStdout();

    // The second Info record is added behind the first, and the Log record between them went to
    // the other file.
    EXPECT_EQ(info_file(), std::string(kHead) + "  Info:: Started program\r\n" + kHead +
                               "  Info:: DRAV-online was started. Full instrument control.\r\n");
    EXPECT_EQ(log_file(), std::string(kHead) + "  Log:: Flood > New: New flood correction: a\r\n");
    // The File and Alert records must not have created a file of their own.
    EXPECT_EQ(dir.list("audit"),
              (std::vector<std::string>{"HalvexInstrumentInfo.txt", "HalvexInstrumentLog.txt"}));
}

TEST_F(AuditTest, FileThatCannotBeOpened) {
    // The directory does not exist, so the Info file cannot be opened and the result is -1.
    env.set("DRAV$AUDIT_DIR", dir / "missing");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(AUDIT_INFO("x"), -1);
    ::testing::internal::GetCapturedStdout();
}

TEST_F(AuditTest, FileDirectoryFallsBackAboveTheProgram) {
    // Both spellings of the name must be gone before the fallback is reached.
    env.unset("DRAV$AUDIT_DIR");
    env.unset("DRAV_AUDIT_DIR");
    dir.mkdir("inst/bin");
    // The directory taken is one above the program's: inst/bin/drav gives inst.
    audit_identity().program_path = dir / "inst/bin/drav";
    EXPECT_EQ(audit_file_directory(), dir / "inst");

    // Not writable (or missing): the program's data directory.
    env.set("XDG_DATA_HOME", dir / "xdg");
    // The directory above this program does not exist, so the files go to drav under
    // XDG_DATA_HOME.
    audit_identity().program_path = dir / "gone/bin/drav";
    EXPECT_EQ(audit_file_directory(), dir / "xdg/drav");
    // Permission bits do not stop root from writing, so the check of a directory closed to writing
    // makes sense for other users alone.
    if (::getuid() != 0) {
        audit_identity().program_path = dir / "inst/bin/drav";
        ::chmod((dir / "inst").c_str(), 0555);
        EXPECT_EQ(audit_file_directory(), dir / "xdg/drav");
        ::chmod((dir / "inst").c_str(), 0755);
    }
}

TEST_F(AuditTest, RecordsGoToTheServiceOnOneConnection) {
    FakeService s = FakeService::unix_socket(dir / "audit.sock");
    // The service is already listening when its address is set, so the first record can connect.
    env.set("DRAV$AUDIT_SERVICE", s.address());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(AUDIT_INFO("Started program"), 0);
    const std::string file_record = std::string(kHead) + "  File:: /d/f.gfrm\r\n";
    // A File record returns the bytes sent for the record itself; the greeting sent before it on a
    // new connection is not counted.
    EXPECT_EQ(AUDIT_FILE("/d/f.gfrm"), static_cast<int>(file_record.size()));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    // Accepting after the sends works in one thread: the connection waits in the listening queue
    // and its bytes in the socket buffer.
    const int c = s.accept_one();
    ASSERT_EQ(c, 0);
    // The greeting comes once, ahead of the first record; the second record follows directly on
    // the same connection.
    const std::string expected =
        std::string(kLinkGreeting) + kHead + "  Info:: Started program\r\n" + file_record;
    EXPECT_EQ(s.read(c, expected.size()), expected);
    // No second connection is opened.
    EXPECT_FALSE(s.connection_waiting());
    // The Info record was filed as well.
    EXPECT_EQ(info_file(), std::string(kHead) + "  Info:: Started program\r\n");
}

TEST_F(AuditTest, ReconnectsForTheNextRecordAfterAFailedSend) {
    FakeService s = FakeService::tcp();
    env.set("DRAV$AUDIT_SERVICE", s.address());
    ::testing::internal::CaptureStdout();
    AUDIT_FILE("one");
    const int first = s.accept_one();
    ASSERT_GE(first, 0);
    // Takes the 4 bytes of the greeting and the whole record, so nothing is left unread when the
    // service closes.
    s.read(first, 4 + audit_record(kAuditFile, "one").size());
    s.close_connection(first);

    // The sends on the dead connection fail (TCP may take one send to learn
    // it), closing it; the next record connects again.
    int failed = 0;
    // Tries up to ten times, as the first send after the close may still be accepted by the system
    // and appear to succeed.
    for (int i = 0; i < 10 && failed == 0; ++i)
        if (AUDIT_FILE("lost") == -1) failed = 1;
    ASSERT_EQ(failed, 1);
    // The failed send has closed the link, which is what makes the next record open a new one.
    EXPECT_EQ(audit_link().socket, kNoSocket);
    const std::string record = audit_record(kAuditFile, "two");
    EXPECT_EQ(AUDIT_FILE("two"), static_cast<int>(record.size()));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    const int second = s.accept_one();
    ASSERT_GE(second, 0);
    // The new connection starts with the greeting again, and the lost records are not sent later.
    EXPECT_EQ(s.read(second, 4 + record.size()), std::string(kLinkGreeting) + record);
}

// An audit service that accepts the connection and reads nothing: a record
// waits at most the send time-out, the service is said down once and not
// tried again; the files still get their records.
TEST_F(AuditTest, ServiceThatStopsReadingIsGivenUpOnce) {
    FakeService s = FakeService::unix_socket(dir / "audit.sock");
    env.set("DRAV$AUDIT_SERVICE", s.address());
    // A short limit keeps the test quick, and the same 200 ms must appear in the message and in
    // the count of losses.
    net_set_send_wait_ms(200);
    ::testing::internal::CaptureStdout();
    // Large records fill the socket buffers soon, as nobody reads. The loop below ends at the
    // first record not sent; its limit of 100000 keeps it from running on if that does not happen.
    const std::string text(1000, 'r');
    int records = 0;
    while (records < 100000 && AUDIT_FILE(text) > 0) ++records;
    ASSERT_EQ(s.accept_one(), 0);
    EXPECT_EQ(audit_link().socket, kNoSocket);
    // Each round loses two records for the service, the File record and the Info record, although
    // the Info record still gets into its file and returns 0.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(AUDIT_FILE(text), -1);
        EXPECT_EQ(AUDIT_INFO("still filed"), 0);
    }
    // After a time-out the link is not opened again, unlike after a closed connection; a new try
    // would leave a connection waiting here.
    EXPECT_FALSE(s.connection_waiting());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Audit service \"Halvex_FDA_GLP_LogService\" at " + s.address() +
                  ": connection down (it took nothing for 200 ms); going on without it\n");
    EXPECT_EQ(info_file(), std::string(kHead) + "  Info:: still filed\r\n" + kHead +
                               "  Info:: still filed\r\n" + kHead + "  Info:: still filed\r\n");
    // The record that waited and the six after it are lost, said once.
    EXPECT_EQ(audit_take_losses(),
              std::vector<std::string>{"7 audit records were not sent to the audit service "
                                       "\"Halvex_FDA_GLP_LogService\" (it took nothing for 200 ms)"});
}

TEST_F(AuditTest, ServiceClosingIsNoticedByThePump) {
    FakeService s = FakeService::unix_socket(dir / "audit.sock");
    env.set("DRAV$AUDIT_SERVICE", s.address());
    AUDIT_FILE("one");
    const int first = s.accept_one();
    ASSERT_GE(first, 0);
    s.close_connection(first);
    // The pump closes the link without any record being sent, so "two" goes out at the first try;
    // in the test with a failed send a record is lost to find that out.
    ASSERT_TRUE(pump_until([] { return audit_link().socket == kNoSocket; }));
    const std::string record = audit_record(kAuditFile, "two");
    EXPECT_EQ(AUDIT_FILE("two"), static_cast<int>(record.size()));
    const int second = s.accept_one();
    ASSERT_GE(second, 0);
    EXPECT_EQ(s.read(second, 4 + record.size()), std::string(kLinkGreeting) + record);
}

TEST_F(AuditTest, TextFromTheAuditServiceIsNeverACommand) {
    FakeService s = FakeService::unix_socket(dir / "audit.sock");
    env.set("DRAV$AUDIT_SERVICE", s.address());
    AUDIT_FILE("one");
    const int c = s.accept_one();
    ASSERT_GE(c, 0);
    // Both lines look like commands that a remote link could deliver; on the audit link they must
    // be read and dropped.
    s.send(c, "SLAM: QUIT\r\nABORT\r\n");
    // There is no event to wait for when nothing should happen, so the pump gets 50 turns of about
    // a millisecond to take the text in.
    for (int i = 0; i < 50; ++i) {
        EV_PUMP_MESSAGES();
        ::usleep(1000);
    }
    EXPECT_TRUE(remote_command_queue().lines.empty());
    // The unwanted text is no reason to drop the link either.
    EXPECT_NE(audit_link().socket, kNoSocket);  // still connected
}

TEST_F(AuditTest, FailuresAreReportedOnce) {
    // Not configured: once per run, and the records are still filed.
    ::testing::internal::CaptureStdout();
    // Two records with no service set: the message comes with the first alone, while both are
    // filed.
    AUDIT_INFO("a");
    AUDIT_INFO("b");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "GetTypeByName for \"Halvex_FDA_GLP_LogService\" failed: 2\n");
    EXPECT_EQ(info_file(), std::string(kHead) + "  Info:: a\r\n" + kHead + "  Info:: b\r\n");
}

TEST_F(AuditTest, UnreachableServiceReportedOnceUntilItIsBack) {
    const std::string path = dir / "audit.sock";
    // The address is valid but its socket does not exist yet, so the connection fails until the
    // block below creates it.
    env.set("DRAV$AUDIT_SERVICE", "unix:" + path);
    const std::string failed =
        "Failed to open connection to name \"localhost\" type \"Halvex_FDA_GLP_LogService\"\n";
    ::testing::internal::CaptureStdout();
    AUDIT_FILE("a");
    AUDIT_FILE("b");
    // Before it was ever reached, also said for the user (once a run).
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              failed + "Audit service \"Halvex_FDA_GLP_LogService\": nothing listens at unix:" + path +
                  "; its records go to the audit files only\n");

    {
        // Lives for this block alone; when it ends the service is gone, and the path is removed so
        // that later connections are refused.
        FakeService s = FakeService::unix_socket(path);
        const std::string record = audit_record(kAuditFile, "c");
        // A failed connection is not final: the next record tries again and succeeds, and "a" and
        // "b" are not sent late.
        EXPECT_EQ(AUDIT_FILE("c"), static_cast<int>(record.size()));
        const int c = s.accept_one();
        ASSERT_GE(c, 0);
        EXPECT_EQ(s.read(c, 4 + record.size()), std::string(kLinkGreeting) + record);
    }
    ::unlink(path.c_str());
    // Down again: reported again, once.
    ::testing::internal::CaptureStdout();
    AUDIT_FILE("d");  // the send fails: the connection is closed
    // This record tries to connect and fails, which is reported anew because "c" got through in
    // between; "f" then fails silently.
    AUDIT_FILE("e");
    AUDIT_FILE("f");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), failed);
}

// Records that a configured service did not get, or their file did not
// take, are counted and said once, with how many; a run without an audit
// service loses nothing.
TEST_F(AuditTest, LostRecordsAreSaidOnceWithHowMany) {
    // Full path of the Info file, needed to put a pipe in its place and to name it in the expected
    // text.
    const std::string info = dir / "audit/HalvexInstrumentInfo.txt";
    const std::string service = " not sent to the audit service \"Halvex_FDA_GLP_LogService\" (";
    const struct {
        const char* what;
        std::function<void()> set;
        // What audit_take_losses() should return; empty when no service is set, as such records
        // count as filed and not as lost.
        std::vector<std::string> said;
    } cases[] = {
        {"no audit service", [] {}, {}},
        {"an address that is none", [this] { env.set("DRAV_AUDIT_SERVICE", "foo:bar"); },
         {"3 audit records were" + service + "its address is no service address)"}},
        {"nobody listening", [this] { env.set("DRAV_AUDIT_SERVICE", "unix:" + (dir / "none.sock")); },
         {"3 audit records were" + service + "nothing listens at unix:" + (dir / "none.sock") + ")"}},
        {"the Info file a pipe",
         [&info] { ASSERT_EQ(::mkfifo(info.c_str(), 0600), 0); },
         {"2 audit records were not written to " + info + " (not a regular file)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case without the losses and messages of the one before, so the counts do not
        // add up.
        reset_all();
        env.unset("DRAV_AUDIT_SERVICE");
        // The cases before leave a regular file here, and mkfifo fails on a path that exists.
        std::filesystem::remove(info);
        c.set();
        ::testing::internal::CaptureStdout();
        // Three records, two of them Info: a service that cannot be reached misses all 3, while a
        // bad Info file misses 2, since "two" is a File record and has no file.
        AUDIT_INFO("one");
        AUDIT_FILE("two");
        AUDIT_INFO("three");
        ::testing::internal::GetCapturedStdout();
        // Taking the losses also clears them, which the second call below confirms.
        EXPECT_EQ(audit_take_losses(), c.said);
        EXPECT_TRUE(audit_take_losses().empty());  // said once
    }
}

// A service that closed its connection misses the records until the next
// connection succeeds; that connection says how many.
TEST_F(AuditTest, RecordsMissedWhileTheServiceWasAwayAreSaidWhenItIsBack) {
    const std::string path = dir / "audit.sock";
    env.set("DRAV$AUDIT_SERVICE", "unix:" + path);
    {
        FakeService s = FakeService::unix_socket(path);
        AUDIT_FILE("one");
        const int first = s.accept_one();
        ASSERT_GE(first, 0);
        s.close_connection(first);
        // The pump notices the close before any further record, so the losses start with "two" and
        // carry the cause "it closed the connection".
        ASSERT_TRUE(pump_until([] { return audit_link().socket == kNoSocket; }));
    }
    ::unlink(path.c_str());
    ::testing::internal::CaptureStdout();
    AUDIT_FILE("two");
    AUDIT_FILE("three");
    ::testing::internal::GetCapturedStdout();
    // Failed tries to reconnect are counted in silence; the note waits for a connection that
    // succeeds.
    EXPECT_TRUE(ev_take_remote_notes().empty());
    FakeService back = FakeService::unix_socket(path);
    // This record connects and is sent, so the note counts the two before it and not this one.
    AUDIT_FILE("four");
    EXPECT_EQ(ev_take_remote_notes(),
              std::vector<std::string>{"2 audit records were not sent to the audit service "
                                       "\"Halvex_FDA_GLP_LogService\" (it closed the connection)"});
    // The note has used up the count, so the same losses are not told again by this way.
    EXPECT_TRUE(audit_take_losses().empty());
}

// A configured service with nothing listening is said at the first record
// (the program's start), once, with its address and the cause; a service
// not configured is not.
TEST_F(AuditTest, AServiceWithNothingListeningIsSaidWithItsAddress) {
    const std::string tail = "; its records go to the audit files only";
    const std::string head = "Audit service \"Halvex_FDA_GLP_LogService\": ";
    const struct {
        std::string address;  // "" none
        std::vector<std::string> said;
    } cases[] = {
        {"", {}},
        {"unix:" + (dir / "nosuch.sock"), {head + "nothing listens at unix:" + (dir / "nosuch.sock") + tail}},
        {"tcp:1", {head + "nothing listens at tcp:1" + tail}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // The message is given once a run, so without a reset the later addresses would stay
        // silent.
        reset_all();
        if (c.address.empty())
            env.unset("DRAV_AUDIT_SERVICE");
        else
            env.set("DRAV_AUDIT_SERVICE", c.address);
        ::testing::internal::CaptureStdout();
        // Both records fail to reach the service, but the expected list has one entry: the second
        // adds no note.
        AUDIT_INFO("Started program");
        AUDIT_INFO("two");
        ::testing::internal::GetCapturedStdout();
        // The notes are meant for the user and come by their own queue, apart from the console
        // output discarded above.
        EXPECT_EQ(ev_take_remote_notes(), c.said);
    }
}

TEST_F(AuditTest, PeerOfAnotherUserGetsNoRecords) {
    FakeService s = FakeService::unix_socket(dir / "audit.sock");
    env.set("DRAV$AUDIT_SERVICE", s.address());
    // Makes the other end appear to belong to a user other than the one running the test.
    os_socket_set_peer_uid(::getuid() + 1);
    ::testing::internal::CaptureStdout();
    // The connection is refused before the record goes out, so the result is -1 as with no
    // service.
    EXPECT_EQ(AUDIT_FILE("secret"), -1);
    ::testing::internal::GetCapturedStdout();
    // The service still sees a connection, since the user can be checked only once it is made; it
    // then finds it closed.
    const int c = s.accept_one();
    ASSERT_GE(c, 0);
    EXPECT_TRUE(s.peer_closed(c));
    EXPECT_EQ(audit_link().socket, kNoSocket);
}

}  // namespace
}  // namespace drav::test
