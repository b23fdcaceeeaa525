// The real program idle at its prompt: how often it wakes.
//
//   IdleWakeups/window   the program (build/drav beside this benchmark)
//                        started as a user starts it, on the simulated
//                        instrument, in a temporary home with a project
//                        made by a first run; once it has started, each
//                        iteration leaves it alone for one second and
//                        counts the voluntary context switches of all its
//                        threads (/proc/<pid>/task/*/status): wakeups_per_s.
//                        window 0: offscreen; 1: on the display named by
//                        DISPLAY (skipped without one).  cpu_ms_per_s is
//                        the CPU time it took in that second.
//
// Idle means asleep: a few wake-ups a second at most.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path program_path() { return fs::read_symlink("/proc/self/exe").parent_path() / "drav"; }

// The voluntary context switches of every thread of pid so far.
std::int64_t voluntary_switches(pid_t pid) {
    std::int64_t total = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stoll(line.substr(line.find(':') + 1));
    }
    return total;
}

// User and system CPU time of pid so far, in clock ticks.
std::int64_t cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = close + 2; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += text[i];
        }
    }
    // utime and stime are fields 14 and 15 of the whole line: 12 and 13 here.
    if (fields.size() < 14) return 0;
    return std::stoll(fields[11]) + std::stoll(fields[12]);
}

// A temporary home for the program: every place it writes to is inside it,
// and the project a run started here takes already exists.
struct ProgramHome {
    fs::path root;
    std::vector<std::string> env;

    explicit ProgramHome(bool window) {
        char pattern[] = "/tmp/drav_idle_XXXXXX";
        root = ::mkdtemp(pattern);
        const fs::path home = root / "home";
        fs::create_directories(home / "runtime");
        fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&now, &local);
        char month[32];
        std::strftime(month, sizeof month, "%Y/%b", &local);
        const fs::path project_parent = root / "frames" / month;
        fs::create_directories(project_parent);
        fs::create_directory_symlink(root, project_parent / "unknown0");

        for (char** e = environ; *e != nullptr; ++e) {
            const std::string v = *e;
            if (v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("DISPLAY=", 0) == 0) continue;
            env.push_back(v);
        }
        const std::string r = root.string();
        for (const std::string& v :
             {"DRAV_AUDIT_DIR=" + r, "DRAV_PROJECT=" + r + "/projects.txt", "HOME=" + r + "/home",
              "XDG_DATA_HOME=" + r + "/home/data", "XDG_CONFIG_HOME=" + r + "/home/config",
              "XDG_CACHE_HOME=" + r + "/home/cache", "XDG_RUNTIME_DIR=" + r + "/home/runtime",
              "DRAV_FRAMES=" + r + "/frames/"})
            env.push_back(v);
        if (window) {
            const char* display = std::getenv("DISPLAY");
            env.push_back(std::string("DISPLAY=") + (display ? display : ""));
        } else {
            env.push_back("QT_QPA_PLATFORM=offscreen");
        }
    }
    ~ProgramHome() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Start the program with args; its standard input is in_fd (or
    // /dev/null), its output goes to files in the root.
    pid_t start(const std::vector<std::string>& args, int in_fd) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (in_fd >= 0)
            posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
        else
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const std::string out = (root / "out.txt").string();
        const std::string err = (root / "err.txt").string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, root.c_str());
        const std::string path = program_path().string();
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
};

void BM_IdleWakeups(benchmark::State& state) {
    const bool window = state.range(0) != 0;
    if (window && (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0')) {
        state.SkipWithError("no DISPLAY");
        for (auto _ : state) {
        }
        return;
    }
    ProgramHome home(window);
    // The first run makes the project; the second waits at the prompt, its
    // standard input open and silent.
    if (const pid_t first = home.start({"/COM=EXIT"}, -1); first > 0) {
        int status = 0;
        ::waitpid(first, &status, 0);
    }
    int in[2];
    if (::pipe(in) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    const pid_t pid = home.start({}, in[0]);
    ::close(in[0]);
    if (pid <= 0) {
        ::close(in[1]);
        state.SkipWithError("the program did not start");
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(4));  // start-up
    std::int64_t switches = 0;
    std::int64_t ticks = 0;
    std::int64_t seconds = 0;
    for (auto _ : state) {
        const std::int64_t s0 = voluntary_switches(pid);
        const std::int64_t t0 = cpu_ticks(pid);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        switches += voluntary_switches(pid) - s0;
        ticks += cpu_ticks(pid) - t0;
        ++seconds;
    }
    int status = 0;
    const bool ended_early = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended_early) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(in[1]);
    if (ended_early) state.SkipWithError("the program ended before it was measured");
    const double tick_ms = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    state.counters["wakeups_per_s"] = static_cast<double>(switches) / static_cast<double>(seconds);
    state.counters["cpu_ms_per_s"] = static_cast<double>(ticks) * tick_ms / static_cast<double>(seconds);
}
BENCHMARK(BM_IdleWakeups)->ArgName("window")->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
