// The video link: the requests on the wire, the results of an exchange with
// a fake video program, the texts of its statuses, the image file names and
// the VIDEO verb.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frames/franame.h"
#include "instrument/companion_link.h"
#include "instrument/companion_link_fixture.h"
#include "instrument/vid_services.h"
#include "instrument/video_cmd.h"
#include "os/seqpacket.h"
#include "peer/companion_peer.h"
#include "settings/run_modes.h"
#include "shell/cmd_support.h"
#include "shell/grammar.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "support/err.h"
#include "support/iopen.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/option_menu.h"
#include "ui/screen_areas.h"
#include "ui/scripted_dialog_host.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {
namespace {

using namespace testing::peer;

// The request as the video program must receive it, built byte by byte.
std::string expected_request(std::int32_t code, const std::string& path = "", std::int32_t format = 0) {
    // Zero fill supplies the high bytes of the code and format fields and the end of the path.
    // Code 6 thus becomes the bytes 6, 0, 0, 0. The path field runs from byte 4 to byte 259.
    std::string m(kVideoSize, '\0');
    m[0] = static_cast<char>(code);
    // std::string::copy adds no terminator and knows nothing of the field's end, so a path given
    // here must be shorter than 256 bytes to stay clear of the format byte.
    path.copy(m.data() + 4, path.size());
    m[260] = static_cast<char>(format);
    return m;
}

// with_peer runs a call against a fake video program.
class VideoLinkTest : public CompanionLinkTest {
protected:
    VideoLinkTest() : CompanionLinkTest(Role::kVideo, "video") {
        env.set("DRAV$VIDEO_PIPE", "unix:" + socket_path);
        env.unset("DRAV_VIDEO_PIPE");
        // Both spellings of each name are cleared, so a language or image format set in the
        // caller's environment cannot change the texts and file names expected below.
        for (const char* n : {"TEKO$LANGUAGE", "TEKO_LANGUAGE", "TEKO$VIDEOFORMAT", "TEKO_VIDEOFORMAT"})
            env.unset(n);
        // The image format is remembered after its first use, so a value read by an earlier test
        // has to be forgotten here.
        vid_lib_reset();
        iopen_reset();
    }
    ~VideoLinkTest() override {
        vid_lib_reset();
        iopen_reset();
        frame_name_settings_reset();
    }

    // The buffer is fresh on each call, so an empty result does not tell a blank text from an
    // untouched buffer; StatusTexts uses a prefilled one where that matters.
    static std::string text_of(StatusCode status) {
        FixedText<80> text;
        VID_ERROR_TEXT(status, text.span());
        return text.str();
    }

    // Initialised after the base class and before the constructor body, which already puts it into
    // DRAV$VIDEO_PIPE.
    std::string socket_path = peer_path();
};

// ---- The requests on the wire ------------------------------------------------------------

TEST_F(VideoLinkTest, EachRequestIsByteExact) {
    struct Row {
        const char* name;
        std::function<std::int32_t()> send;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"live", VID_SEND_LIVE, expected_request(3)},
        {"freeze", VID_SEND_FREEZE, expected_request(4)},
        {"request 2", VID_SEND_REQUEST2, expected_request(2)},
        {"save tif", [] { return VID_SEND_SAVE_IMAGE("C:\\frames\\a.tif"); },
         expected_request(6, "C:\\frames\\a.tif", 0)},
        {"save R1 tga after bmp", [] { return VID_SEND_SAVE_IMAGE_R1("C:\\x.bmp\\a.tga"); },
         expected_request(1, "C:\\x.bmp\\a.tga", 2)},
        {"case counts", [] { return VID_SEND_SAVE_IMAGE("C:\\A.BMP"); }, expected_request(6, "C:\\A.BMP", 0)},
        {"bmp", [] { return VID_SEND_SAVE_IMAGE("C:\\a.bmp"); }, expected_request(6, "C:\\a.bmp", 1)},
    };
    for (const Row& row : rows) {
        std::int32_t result = -1;
        // Each row is a separate exchange with its own peer. A default Step answers in a way that
        // gives the result 0.
        const std::vector<std::string> log = with_peer({Step{}}, [&] { result = row.send(); });
        EXPECT_EQ(result, 0) << row.name;
        // Stops the test here if nothing arrived, because the next lines index the first message.
        ASSERT_EQ(peer->messages().size(), 1U) << row.name;
        EXPECT_EQ(peer->messages()[0], row.expected) << row.name;
        // rfind with position 0 matches only at the start, so this asks that the log entry does
        // not begin with BAD.
        EXPECT_EQ(log[0].rfind("BAD", 0), std::string::npos) << log[0];
        // The side that sends the request creates the socket file, and must have removed it by the
        // time the call returns.
        EXPECT_FALSE(std::filesystem::exists(socket_path)) << row.name;
    }
}

TEST_F(VideoLinkTest, ImageFormatFollowsThePath) {
    // The rows fix three rules: the search is case-sensitive, it covers directory names as well as
    // the file name, and .tga outranks .bmp wherever each stands. So x.tga\a.bmp gives 2, and
    // A.BMP falls back to 0.
    EXPECT_EQ(video_image_format("C:\\frames\\a.tif"), 0);
    EXPECT_EQ(video_image_format("C:\\x.bmp\\a.tga"), 2);
    EXPECT_EQ(video_image_format("C:\\A.BMP"), 0);
    EXPECT_EQ(video_image_format("C:\\x.tga\\a.bmp"), 2);
}

TEST_F(VideoLinkTest, APathThatDoesNotFitIsNeverSent) {
    VideoMessage m{};
    // The path field has 256 bytes and one must stay 0 as the terminator: 255 characters fit, 256
    // do not.
    EXPECT_TRUE(video_save_request(6, std::string(255, 'a'), 0, m));
    EXPECT_FALSE(video_save_request(6, std::string(256, 'a'), 0, m));
    // The accepted request before had filled m, so this also shows that a refusal clears the
    // message instead of leaving the old one in it.
    EXPECT_EQ(m, VideoMessage{});
    // The explicit length 3 keeps the zero byte inside the string. A reader of the field would
    // stop at it and see only "a", so such a path is refused.
    EXPECT_FALSE(video_save_request(6, std::string("a\0b", 3), 0, m));

    const std::vector<std::string> log =
        with_peer({Step{}}, [&] { EXPECT_EQ(VID_SEND_SAVE_IMAGE(std::string(256, 'a')), 2); }, 400);
    EXPECT_TRUE(log.empty());
}

// ---- Results of an exchange ---------------------------------------------------------------

TEST_F(VideoLinkTest, ResultsFollowThePeersAnswer) {
    struct Row {
        const char* name;
        Step::Kind kind;
        std::int32_t result;
    };
    // Only a reply of exactly the right size counts as success. Too short, too long, late and
    // absent replies share the result 5, which becomes the read error text once the facility is
    // added.
    const std::array<Row, 5> rows = {{
        {"a whole reply", Step::kReply, 0},
        {"a 100-byte reply", Step::kShort, 5},
        {"a reply longer than 276 bytes", Step::kLong, 5},
        {"no reply within the bound", Step::kNone, 5},
        {"the peer closes without a reply", Step::kClose, 5},
    }};
    for (const Row& row : rows) {
        Step step;
        step.kind = row.kind;
        std::int32_t result = -1;
        const std::vector<std::string> log = with_peer({step}, [&] { result = VID_SEND_LIVE(); });
        EXPECT_EQ(result, row.result) << row.name;
        // The request did arrive in the failing rows too, so the result 5 speaks of the answer and
        // not of the sending.
        EXPECT_EQ(log, std::vector<std::string>{"VIDEO 3"}) << row.name;
        EXPECT_FALSE(std::filesystem::exists(socket_path)) << row.name;
    }
}

TEST_F(VideoLinkTest, NoVideoProgramTimesOut) {
    StatusCode status = 0;
    VID_LIVE(status);
    // VID_LIVE puts facility 1151 above the bare result of the exchange: 1151 * 65536 + 1 =
    // 75431937, where VID_SEND_LIVE alone would return 1.
    EXPECT_EQ(status, 1151 * 65536 + 1);
    FixedText<80> text;
    MSG_ERROR_TEXT(status, text.span());
    EXPECT_EQ(text.str(), "Timeout while connecting to video program");
    EXPECT_FALSE(std::filesystem::exists(socket_path));
}

TEST_F(VideoLinkTest, APeerOfAnotherUserIsNotServed) {
    // Makes the connecting peer appear to belong to another user. It is then treated as if nobody
    // had connected: the result is 1, as in a timeout, and it never sees the request.
    os_socket_set_peer_uid(::getuid() + 1);
    std::int32_t result = -1;
    const std::vector<std::string> log = with_peer({Step{}}, [&] { result = VID_SEND_LIVE(); }, 800);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(log.empty());
}

TEST_F(VideoLinkTest, TheSocketFileIsOnlyReplacedWhenItIsAStaleSocketOfOurs) {
    // A stale socket of ours is removed and the exchange goes on.
    {
        ServiceAddress a;
        ASSERT_EQ(os_parse_service_address("unix:" + socket_path, a), 0);
        SocketHandle stale = kNoSocket;
        ASSERT_EQ(os_seqpacket_listen(a, stale), 0);
        os_socket_close(stale);  // leaves the file behind
        ASSERT_TRUE(std::filesystem::exists(socket_path));
        std::int32_t result = -1;
        with_peer({Step{}}, [&] { result = VID_SEND_FREEZE(); });
        EXPECT_EQ(result, 0);
    }
    // A file or a link is left alone and nothing is sent.
    dir.write("video", "keep");
    EXPECT_EQ(VID_SEND_LIVE(), 2);
    EXPECT_EQ(dir.read("video"), "keep");
    // The plain file has to go first, since create_symlink fails on a name that exists.
    std::filesystem::remove(socket_path);
    std::filesystem::create_symlink(dir / "target", socket_path);
    EXPECT_EQ(VID_SEND_LIVE(), 2);
    // The link's target is never created here, so exists() would follow the link and report false;
    // is_symlink looks at the link itself.
    EXPECT_TRUE(std::filesystem::is_symlink(socket_path));
    // A TCP address cannot show the peer's user id.
    env.set("DRAV$VIDEO_PIPE", "tcp:5000");
    EXPECT_EQ(VID_SEND_LIVE(), 2);
}

TEST_F(VideoLinkTest, WithoutALogicalNameTheChannelIsInThePrivateDirectory) {
    env.unset("DRAV$VIDEO_PIPE");
    env.set("XDG_RUNTIME_DIR", dir.path());
    ServiceAddress a;
    ASSERT_EQ(companion_channel_address("DRAV$VIDEO_PIPE", "kelvane_pipe_molva_to_scopix_1.0", a), 0);
    EXPECT_EQ(a.path, dir / "drav/kelvane_pipe_molva_to_scopix_1.0");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "drav").c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: access for the
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700U);
    // A directory open to others is refused.
    ::chmod((dir / "drav").c_str(), 0755);
    EXPECT_EQ(companion_channel_address("DRAV$VIDEO_PIPE", "x", a), 5);
}

// ---- Saving an image -------------------------------------------------------------------------

TEST_F(VideoLinkTest, SaveImageSendsTheWholePathOfTheSpec) {
    // 80 non-blank characters in an 80-character field: all 80 are sent.
    std::string spec = dir.path() + "/";
    // Pads the name to exactly 80 characters whatever the length of the temporary directory: a
    // prefix of 21 takes 55 letters and the 4 of ".bmp". The prefix may be at most 76 long, or the
    // unsigned subtraction wraps.
    spec += std::string(80 - spec.size() - 4, 'n') + ".bmp";
    ASSERT_EQ(spec.size(), 80U);
    const std::string field = spec;
    StatusCode status = -1;
    std::vector<std::string> log = with_peer({Step{}}, [&] { VID_SAVE_IMAGE(field, status); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(log, std::vector<std::string>{"VIDEO 6 format=1 path=" + spec});
    EXPECT_EQ(field, spec);

    // A drive letter is the path its logical name gives; the format is the spec's.
    env.set("Q", dir.path());
    // The field's trailing blanks are dropped and its backslashes become slashes before the path
    // is sent.
    log = with_peer({Step{}}, [&] { VID_SAVE_IMAGE_R1("Q:\\video\\a.tga        ", status); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(log, std::vector<std::string>{"VIDEO 1 format=2 path=" + dir.path() + "/video/a.tga"});
}

TEST_F(VideoLinkTest, ARefusedSpecSendsNothing) {
    StatusCode status = 0;
    // The status is 206 as it stands, without facility 1151, because the spec fails before an
    // exchange begins.
    std::vector<std::string> log = with_peer({Step{}}, [&] { VID_SAVE_IMAGE("/" + std::string(300, 'x'), status); }, 400);
    EXPECT_EQ(status, 206);
    EXPECT_TRUE(log.empty());
    env.unset("Z");
    env.unset("z");
    // Not even request 2 goes out: the spec is resolved before the first of the two exchanges.
    log = with_peer({Step{}}, [&] { VID_SEND_2_THEN_SAVE("Z:\\a.tif", status); }, 400);
    EXPECT_EQ(status, 3);
    EXPECT_TRUE(log.empty());
}

TEST_F(VideoLinkTest, TwoThenSaveSendsTheSaveOnlyAfterASuccess) {
    StatusCode status = -1;
    Step two_ok;
    std::vector<std::string> log =
        with_peer({two_ok, Step{}}, [&] { VID_SEND_2_THEN_SAVE(dir / "a.tif", status); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"VIDEO 2", "VIDEO 1 format=0 path=" + (dir / "a.tif")}));

    Step two_short;
    two_short.kind = Step::kShort;
    // The second Step stays unused. The short answer to request 2 ends the call with that
    // exchange's status, so no image is saved after a failed first step.
    log = with_peer({two_short, Step{}}, [&] { VID_SEND_2_THEN_SAVE(dir / "a.tif", status); }, 1000);
    EXPECT_EQ(status, 1151 * 65536 + 5);
    EXPECT_EQ(log, std::vector<std::string>{"VIDEO 2"});
}

// ---- Texts ------------------------------------------------------------------------------------

TEST_F(VideoLinkTest, StatusTexts) {
    EXPECT_EQ(text_of(1151 * 65536 + 5), "Pipe read error from video program");
    EXPECT_EQ(text_of(1151 * 65536 + 6), "Auto Z alignment failed (see video program)");
    // A code without a text of its own is shown as the whole status: 75431936 + 7.
    EXPECT_EQ(text_of(1151 * 65536 + 7), "VID_LIB error #  75431943");
    EXPECT_EQ(text_of(1154 * 65536 + 1), "");
    FixedText<20> untouched("keep");
    // Status 0 must leave the caller's buffer as it was, hence the prefilled text.
    VID_ERROR_TEXT(0, untouched.span());
    EXPECT_EQ(untouched.str(), "keep");
}

TEST_F(VideoLinkTest, TranslationsAreReadOnceAtTheFirstUse) {
    env.set("TEKO$LANGUAGE", "GERMAN");
    env.set("ZUBR$SYSTEM", dir.path() + "/");
    const std::string head = "GERMAN\n\"Timeout while connecting to video program\" ";
    // The file holds the language, then pairs of English text and translation. Only the first pair
    // is filled, so status 2 below keeps its English text.
    dir.write("vid_lib.err", head + "\"Zeit abgelaufen\"\n\"\" \"\"\n\"\" \"\"\n\"\" \"\"\n\"\" \"\"\n\"\" \"\"\n");
    EXPECT_EQ(text_of(1151 * 65536 + 1), "Zeit abgelaufen");
    EXPECT_EQ(text_of(1151 * 65536 + 2), "Could not create pipe to video program");
    dir.write("vid_lib.err", head + "\"Anders\"\n");
    EXPECT_EQ(text_of(1151 * 65536 + 1), "Zeit abgelaufen");
}

// ---- Image file names ------------------------------------------------------------------------

TEST_F(VideoLinkTest, SnapshotNames) {
    struct Row {
        const char* videoformat;  // nullptr: not set
        int old_names;
        const char* device;
        const char* directory;
        std::string expected;
    };
    // Only 1 and 2 choose another format, leading blanks allowed; unset, unknown or non-numeric
    // values give jpg. The device may come with or without its colon and the directory with or
    // without slashes.
    const std::vector<Row> rows = {
        {nullptr, 0, "D", "video", "D:/video/ylid000_3.jpg"},
        {"1", 0, "D:", "/video/", "D:/video/ylid000_3.bmp"},
        {" 2", 0, "", "", "ylid000_3.tga"},
        {"7", 0, "D", "video", "D:/video/ylid000_3.jpg"},
        {"bmp", 1, "D", "video", "D:/video/ylid0003.jpg"},
    };
    for (const Row& row : rows) {
        // Without this reset the format read for the first row would hold for the others.
        vid_lib_reset();
        frame_name_settings_reset();
        frame_name_settings().old_names = row.old_names;
        if (row.videoformat != nullptr) env.set("TEKO$VIDEOFORMAT", row.videoformat);
        else env.unset("TEKO$VIDEOFORMAT");
        FixedText<80> name;
        // In these rows the run takes the place of the base's last digit: ylid0001 with run 3
        // becomes ylid000_3, or ylid0003 with old_names set.
        VID_SNAPSHOT_NAME(row.device, row.directory, "ylid0001", "3", "ignored", name.span());
        EXPECT_EQ(name.str(), row.expected) << row.expected;
    }
    // The format is read once per run.
    env.set("TEKO$VIDEOFORMAT", "1");
    FixedText<80> name;
    // The last row left jpg as the remembered format, so the 1 set just now has no effect. An
    // empty run leaves the base as it is.
    VID_SNAPSHOT_NAME("", "", "a", "", "", name.span());
    EXPECT_EQ(name.str(), "a.jpg");
    // The base is cut after its last directory separator; a run that is not a
    // number gives zeros.
    frame_name_settings().old_names = 0;
    VID_SNAPSHOT_NAME("", "", "[x]ylid0001", "?", "", name.span());
    EXPECT_EQ(name.str(), "[x]ylid000_0.jpg");
}

// ---- VIDEO ------------------------------------------------------------------------------------

class VideoCmdTest : public VideoLinkTest {
protected:
    VideoCmdTest() {
        vlib_reset();
        viewport_reset();
        screen_areas_reset();
        button_menu_reset();
        slam_reset();
        slam_set_sources(&src);
        SLAM_SET_PROMPT("DRAV>");
        BRK_SET(0);
    }
    ~VideoCmdTest() override {
        EXPECT_TRUE(host.errors.empty()) << host.errors.front();
        // An answer left over means that the menu was shown fewer times than the test expected.
        EXPECT_EQ(host.remaining(), 0u);
        slam_reset();
        button_menu_reset();
        BRK_SET(0);
    }

    StatusCode run(const std::string& line) {
        // The command reader has to take the verb off the queued line first; VIDEO_MENU then finds
        // the qualifiers that follow it.
        SLAM_QUEUE_LINE(line);
        int kind = 0;
        StatusCode status = 0;
        FixedText<256> item;
        EXPECT_GT(SLAM_NEXT_COMMAND(CommandGrammar, kGrammarRowLength, kGrammarRowCount, -1, kind,
                                    item.span(), status),
                  0);
        std::int32_t mode = 1;
        return VIDEO_MENU(mode);
    }

    MemorySlamSources src;
    ScriptedDialogHost host;
    // Declared after host, which it refers to, so it is destroyed first.
    ScopedDialogHost scoped{host};
};

TEST_F(VideoCmdTest, TheLastQualifierWinsAndRunsOnce) {
    StatusCode status = -1;
    // Two answers are on offer, so a second request would appear in the log if /LIVE were sent as
    // well.
    const std::vector<std::string> log = with_peer({Step{}, Step{}}, [&] { status = run("VIDEO /LIVE /FREEZE"); }, 800);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(log, std::vector<std::string>{"VIDEO 4"});
    EXPECT_EQ(run("VIDEO /LIVE"), 1151 * 65536 + 1);  // nobody listening
    // The message names the program and where it was looked for.
    EXPECT_EQ(pending_error_text().str(),
              "Video program not found: looked in DRAV$VIDEO_PIPE (unix:" + socket_path + ")");
}

TEST_F(VideoCmdTest, AFailurePickedFromTheMenuEndsItUnlessTheBreakFlagIsSet) {
    host.expect_button_menu(2);  // Live, no video program
    EXPECT_EQ(run("VIDEO"), 1151 * 65536 + 1);
    ASSERT_FALSE(host.button_menus.empty());
    EXPECT_EQ(host.button_menus[0].title, "VIDEO");

    // With the break flag set, the failure of Still brings the menu back, and Exit then ends it
    // with status 0. Had the failure ended it, the answer for Exit would remain and the
    // destructor's check would fail.
    host.expect_button_menu(3);  // Still
    host.expect_button_menu(1);  // Exit
    BRK_SET(1);
    EXPECT_EQ(run("VIDEO"), 0);
    // The menu uses up the break flag, so it does not reach the next command.
    EXPECT_EQ(BRK_PENDING(), 0);
}

}  // namespace
}  // namespace drav
