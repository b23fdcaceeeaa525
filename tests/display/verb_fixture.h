// The display fixture with a command reader and a recording double of the
// script recording: what the tests of a verb that reads its command line
// need.
#pragma once

#include <string>
#include <vector>

#include "display/display_fixture.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"

namespace drav::test {

class VerbFixture : public DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        slam_reset();
        slam_set_sources(&src);
        param_dialog_hook_reset();
        cmd_services().script_is_on = [this] { return recording; };
        cmd_services().script_write = [this](TextIn text) {
            script.emplace_back(text_trim(text));
            return script_status;
        };
    }
    void TearDown() override {
        slam_reset();
        param_dialog_hook_reset();
        DisplayFixture::TearDown();
    }
    // Cut a command line as the command loop does: it becomes the command
    // whose qualifiers and values the verb reads.
    void read_line(const std::string& line) {
        SLAM_QUEUE_LINE(line);
        int kind = 0, position = 0;
        StatusCode st = 0;
        SLAM_READ_COMMAND(kind, position, st);
        EXPECT_EQ(st, 0);
    }

    MemorySlamSources src;
    bool recording = true;
    StatusCode script_status = 0;
    std::vector<std::string> script;
};

}  // namespace drav::test
