// The real program driven by a fake instrument service: started online in
// command mode, it connects, greets, runs the remote commands it receives
// and ends on a remote QUIT.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "os/fake_service.h"
#include "support/test_files.h"
#include "drav_source_dir.h"

extern char** environ;

namespace drav {
namespace {

using testing::FakeService;
using testing::TempDir;

// The program binary: built beside the test executables.
std::string program_binary() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string self(buffer, static_cast<std::size_t>(n));
    return self.substr(0, self.rfind('/') + 1) + "drav";
}

// The environment of the test without the names the run sets itself.
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
    static const char* const kDropped[] = {"DRAV_INSTRUMENT_SERVICE=", "DRAV$INSTRUMENT_SERVICE=",
                                           "DRAV_AUDIT_SERVICE=",      "DRAV$AUDIT_SERVICE=",
                                           "DRAV_AUDIT_DIR=",          "DRAV$AUDIT_DIR=",
                                           "TEKO_DBGLEVEL=",           "TEKO$DBGLEVEL=",
                                           "DRAV_SIM_FAULT=",          "QT_QPA_PLATFORM=",
                                           "DRAV_PROJECT=",            "DRAV$PROJECT=",
                                           "TEKO_PROJECT=",            "TEKO$PROJECT=",
                                           "DRAV_FRAMES=",             "DRAV$FRAMES=",
                                           "DRAV_SYSTEM=",             "DRAV$SYSTEM=",
                                           "DRAV_CALIB=",              "DRAV$CALIB=",
                                           "HOME=",                    "XDG_DATA_HOME=",
                                           "XDG_CONFIG_HOME=",         "XDG_CACHE_HOME="};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool dropped = false;
        for (const char* d : kDropped)
            if (entry.rfind(d, 0) == 0) dropped = true;
        if (!dropped) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Wait for the child at most limit_ms; kill it when it is still running.
// Returns its wait status, or -1 when it had to be killed.
int wait_bounded(pid_t pid, int limit_ms) {
    int status = 0;
    for (int waited = 0; waited < limit_ms; waited += 10) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        if (r < 0) return -1;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

TEST(RemoteEndToEndTest, ProgramRunsRemoteCommandsAndQuits) {
    const std::string drav = program_binary();
    ASSERT_EQ(::access(drav.c_str(), X_OK), 0) << "the program is not built: " << drav;

    TempDir root;
    root.mkdir("run");
    FakeService service = FakeService::unix_socket(root / "svc");
    // The program's own documents and defaults, copied: other runs may use
    // the shipped ones now.
    std::filesystem::copy(std::string(DRAV_SOURCE_DIR) + "/data/help", root / "system",
                          std::filesystem::copy_options::recursive);

    const std::vector<std::string> env = child_environment({
        "DRAV_INSTRUMENT_SERVICE=" + service.address(),
        "DRAV_AUDIT_DIR=" + root.path(),
        "QT_QPA_PLATFORM=offscreen",
        // Everything the run writes stays in its temporary directory: the
        // project database, the frames root of start-up's project, the
        // user's data directory.
        "DRAV_SYSTEM=" + (root / "system") + "/",
        "DRAV_PROJECT=" + (root / "projects.txt"),
        "DRAV_FRAMES=" + (root / "frames") + "/",
        "HOME=" + (root / "home"),
        "XDG_DATA_HOME=" + (root / "home"),
        "XDG_CONFIG_HOME=" + (root / "home"),
        "XDG_CACHE_HOME=" + (root / "home"),
    });
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::string arg0 = drav;
    std::string arg1 = "/COM=ECHO started";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, (root / "run").c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (root / "out.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (root / "err.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, drav.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);

    // The control connection, its greeting, then the data connection.
    const int control = service.accept_one(60000);
    const int data = control >= 0 ? service.accept_one(10000) : -1;
    std::string greeting;
    std::string data_text;
    bool running_after_echo = false;
    if (control >= 0 && data >= 0) {
        greeting = service.read(control, 4, 10000);
        // A harmless command first: once it was taken the queue is empty
        // ("TSQ 0") and the program waits for more.
        service.send(control, "SLAM: ECHO remote\r\n");
        for (int i = 0; i < 600 && data_text.find("TSQ 0\r\n") == std::string::npos; ++i)
            data_text += service.read(data, 1, 100);
        int st = 0;
        running_after_echo = ::waitpid(pid, &st, WNOHANG) == 0;
        service.send(control, "SLAM: QUIT\r\n");
    }
    const int status = wait_bounded(pid, 60000);
    const std::string status_lines = control >= 0 ? service.read_now(control) : std::string();

    ASSERT_GE(control, 0) << "no connection; stderr: " << root.read("err.txt");
    EXPECT_EQ(greeting, std::string("L\r\n\0", 4));
    ASSERT_GE(data, 0);
    ASSERT_NE(status, -1) << "the program did not end; stderr: " << root.read("err.txt");
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << root.read("err.txt");
    EXPECT_NE(data_text.find("TSQ 0\r\n"), std::string::npos);
    EXPECT_TRUE(running_after_echo);
    // Status lines came on the control connection.
    EXPECT_FALSE(status_lines.empty());
    EXPECT_EQ(status_lines.substr(status_lines.size() - std::min<std::size_t>(2, status_lines.size())),
              "\r\n");
    // A first start (no project database, an empty home) reports no error
    // to the remote client either.
    for (const char* error : {"Error number", "Unable", "Can't", "Invalid", "Not available",
                              "Unknown Error"}) {
        EXPECT_EQ(status_lines.find(error), std::string::npos) << error << " in " << status_lines;
        EXPECT_EQ(data_text.find(error), std::string::npos) << error << " in " << data_text;
    }
    // The audit files went where the run said.
    EXPECT_NE(root.read("HalvexInstrumentInfo.txt").find("  Info:: Started program\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace drav
