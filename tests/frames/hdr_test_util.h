// Helpers shared by the header tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "os/clock.h"
#include "support/test_env.h"
#include "support/timeutil.h"

namespace drav::test {

// Line n of a header as a string of 80 characters.
inline std::string hdr_line(const HeaderBuffer& h, int n) {
    return std::string(h.data() + static_cast<std::size_t>(n) * kHdrLineLength, kHdrLineLength);
}

// Overwrite line n of a header with text, blank-padded to 80 characters.
inline void set_hdr_line(HeaderBuffer& h, int n, std::string_view text) {
    text_set(
        std::span<char>(h.data() + static_cast<std::size_t>(n) * kHdrLineLength, kHdrLineLength),
        text);
}

// A text padded with blanks to 80 characters.
inline std::string pad80(std::string s) {
    s.resize(kHdrLineLength, ' ');
    return s;
}

// A fixed world for HDR_INIT: no site, model, user or date-order names, and
// the clock standing at 7 March 2004 09:05:00 (local time = UTC).
class FixedHdrSources : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"TEKO$SITE", "TEKO_SITE", "TEKO$ADMODEL", "TEKO_ADMODEL",
                                 "TEKO$USERNAME", "TEKO_USERNAME", "TEKO$DATE", "TEKO_DATE"})
            env_.unset(name);
        time_text_state_reset();
    }
    void TearDown() override { time_text_state_reset(); }

    drav::testing::EnvGuard env_;
    VirtualClock clock_{epoch_us_from_utc(CivilTime{2004, 3, 7, 9, 5, 0, 0})};
    ScopedClock scoped_clock_{clock_};

    // A fresh default header.
    HeaderBuffer init_header(std::string_view title = "New Frame", int unit = -1) {
        HeaderBuffer h;
        h.fill('#');
        StatusCode status = -99;
        HDR_INIT(unit, h, title, status);
        EXPECT_EQ(status, 0);
        return h;
    }
};

}  // namespace drav::test
