// Helpers shared by the header tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"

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

// Installs fixed sources for HDR_INIT: no logical names, user "UNKNOWN", the
// date 03/07/04 and the time 09:05:00, no unit file names; restores the
// defaults afterwards.
class FixedHdrSources : public ::testing::Test {
protected:
    void SetUp() override {
        HdrInitSources& s = hdr_init_sources();
        s.lnm_translate = [](TextIn, TextOut) -> StatusCode { return -1; };
        s.env_user_name = [](TextOut name) { text_set(name, "UNKNOWN"); };
        s.time_date_string = [](TextOut text) { text_set(text, "03/07/04"); };
        s.time_clock_string = [](TextOut text) { text_set(text, "09:05:00"); };
        s.unit_file_name = [](int, TextOut) -> StatusCode { return -1; };
    }
    void TearDown() override { hdr_reset_init_sources(); }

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
