// Fuzz target: a "usertask.ini" of any bytes read by the user tasks: the
// menu labels and help lines of tasks 1 to 12 (USER_READ_MENU), every task's
// command and parameter lines (USER_READ_TASK), and the command line made
// from a task's command and its parameter texts (user_task_line).
//
// Console lines are dropped; every fourth input size runs at debug level 3.
// Built and run by tools/fuzz.sh (clang with libFuzzer).  When the
// environment variable DRAV_FUZZ_SEEDS names a directory, the target writes
// a small file there as a seed.
// fuzz-max-len: 8192
#include <stdlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_files.h"
#include "shell/cmd_support.h"
#include "shell/user_tasks.h"
#include "support/rdf.h"
#include "support/text.h"

namespace {

using namespace drav;

constexpr std::int32_t kTasks = 12;

void make_seed() {
    const std::string dir = fuzz::seed_dir();
    if (dir.empty()) return;
    fuzz::write_text(dir + "/usertask.ini",
                     "; site tasks\n\n[1]\nmenu = \"&Calibrate \"\nhelp = \"Calibrate\"\n"
                     "slam = \"@SCRIPTS:cal\"\nparm = \"Run\" \"First frame\"\n"
                     "[2]\nmenu = \"Integrate\"\nslam = \"INTEGRATE /ALL\"\n"
                     "parm = \"A\" \"a\"\nparm = \"B\" \"b\"\n[12]\nmenu=\"last\"\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    make_seed();
    setenv("DRAV_SYSDATA", (fuzz::temp_dir() + "/").c_str(), 1);
    unsetenv("TEKO_SYSDATA");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_console();
    fuzz::debug_level_for(size);
    if (!fuzz::write_bytes(fuzz::temp_file("usertask.ini"), data, size)) return 0;
    user_task_reset();
    rdf_reset();
    pending_error_text_reset();

    std::array<FixedText<40>, kTasks> labels;
    std::array<FixedText<80>, kTasks> helps;
    for (std::size_t i = 0; i < labels.size(); ++i) labels[i].set("Task\tCtrl+F" + std::to_string(i + 1));
    (void)USER_READ_MENU(kTasks, labels, helps);

    for (std::int32_t n = 0; n <= kTasks + 1; ++n) {
        FixedText<256> command;
        std::int32_t count = 0;
        std::array<FixedText<32>, kUserTaskMaxParms> parm_labels;
        std::array<FixedText<80>, kUserTaskMaxParms> prompts;
        (void)USER_READ_TASK(n, command.span(), count, parm_labels, prompts);
        std::string line;
        std::string problem;
        const std::size_t values = count < 0 ? 0 : static_cast<std::size_t>(count);
        (void)detail::user_task_line(
            n, command.view(),
            std::span<const FixedText<80>>(prompts).first(std::min(values, prompts.size())), line,
            problem);
    }
    user_task_reset();
    rdf_reset();
    pending_error_text_reset();
    return 0;
}
