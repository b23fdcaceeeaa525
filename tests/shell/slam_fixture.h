// A command reader fed from memory, reset before and after every test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/grammar.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"

namespace drav::test {

class SlamTest : public ::testing::Test {
protected:
    void SetUp() override {
        slam_reset();
        slam_set_sources(&src);
        SLAM_SET_PROMPT("DRAV>");
    }
    void TearDown() override { slam_reset(); }

    // SLAM_NEXT_COMMAND with the program's grammar.
    int next(int echo_unit = -1) {
        item.clear();
        return SLAM_NEXT_COMMAND(CommandGrammar, kGrammarRowLength, kGrammarRowCount, echo_unit,
                                 kind, item.span(), status);
    }
    // Queue one line and read the command it gives.
    int command(const std::string& line) {
        SLAM_QUEUE_LINE(line);
        return next();
    }
    // Queue one line and cut it (no grammar).
    void cut(const std::string& line) {
        SLAM_QUEUE_LINE(line);
        int position = 0;
        SLAM_READ_COMMAND(kind, position, status);
    }

    static SlamLevel& lev() { return slam_state().current(); }
    static std::string verb() { return lev().verb.str(); }
    static std::vector<std::string> params() {
        std::vector<std::string> v;
        for (int i = 0; i < lev().param_count; ++i) v.push_back(lev().params[static_cast<std::size_t>(i)].str());
        return v;
    }
    static std::vector<std::string> qualifiers() {
        std::vector<std::string> v;
        for (int i = 0; i < lev().qualifier_count; ++i)
            v.push_back(lev().qualifiers[static_cast<std::size_t>(i)].str());
        return v;
    }

    MemorySlamSources src;
    int kind = 0;
    StatusCode status = 0;
    FixedText<256> item;
};

}  // namespace drav::test
