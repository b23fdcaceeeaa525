// Program entry: the console file, the simulated instrument's clock, the
// window system, the main program.
#include "os/file_replace.h"
#include "program/main_program.h"
#include "program/wiring.h"
#include "qt/program_qt.h"
#include "shell/app.h"
#include "shell/args.h"
#include "sim/sim_instrument.h"

int main(int argc, char** argv) {
    drav::program_bind();
    // A run of commands goes on while the disk takes the files it replaced.
    drav::os_replace_set_behind(true);
    drav::args_store(argc, argv);
    drav::APP_OPEN_STDOUT();
    drav::sim_install_time_scale();
    drav::gui::run_with_qt(argc, argv, drav::MAIN_PROGRAM);
    drav::APP_CLOSE_STDOUT();
    return drav::main_program_state().exit_status;
}
