// Configuration-file helpers of the record tests: open and close a file in
// a test directory and write a record of given texts (80 characters each).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/cfgstore.h"

namespace drav::test {

inline void cfg_record_open(const std::string& path, const char* mode) {
    StatusCode st = 0;
    CFG_OPEN(path, " ", mode, st);
    ASSERT_EQ(st, 0);
}

inline void cfg_record_close() {
    StatusCode st = 0;
    CFG_CLOSE(st);
}

inline void cfg_record_texts(const std::vector<std::string>& list) {
    std::string flat;
    for (const std::string& s : list) {
        std::string t = s;
        t.resize(80, ' ');
        flat += t;
    }
    StatusCode st = -1;
    CFG_WRITE_RECORD(static_cast<std::int32_t>(list.size()), flat, 80, st);
    ASSERT_EQ(st, 0);
}

}  // namespace drav::test
