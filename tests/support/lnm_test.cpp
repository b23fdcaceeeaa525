// Logical names and the environment.
#include "support/lnm.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "support/test_values.h"

namespace drav {
namespace {

using testing::EnvGuard;

using testing::pad;

struct Translation {
    std::string value;
    StatusCode status;
};

Translation translate(const std::string& name, std::size_t width = 64) {
    std::string value(width, '#');
    StatusCode status = 99;
    LNM_TRANSLATE(name, {value.data(), value.size()}, status);
    return {value, status};
}

// Every test gets its own names under the prefix DRAVT, unset at the start.
class LnmTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* n : {"DRAVT$A", "DRAVT_A", "DRAVT$B", "DRAVT_B", "DRAVT$C", "DRAVT_C", "DRAVTX",
                              "DRAVTY", "DRAVTZ", "TEKO$USERNAME", "TEKO_USERNAME"})
            env.unset(n);
    }
    EnvGuard env;
};

TEST_F(LnmTest, TranslateLevels) {
    // No value: the name itself, status -1.
    EXPECT_EQ(translate("DRAVTX").status, -1);
    EXPECT_EQ(translate("DRAVTX").value, pad("DRAVTX", 64));

    env.set("DRAVTX", "DRAVTY");
    EXPECT_EQ(translate("DRAVTX").value, pad("DRAVTY", 64));
    EXPECT_EQ(translate("DRAVTX").status, 0);

    env.set("DRAVTY", "DRAVTZ");
    env.set("DRAVTZ", "C:\\data\\");
    EXPECT_EQ(translate("DRAVTX").value, pad("C:\\data\\", 64));
    EXPECT_EQ(translate("DRAVTX").status, 0);
    // Trailing blanks of the name are not part of it.
    EXPECT_EQ(translate("DRAVTX      ").value, pad("C:\\data\\", 64));
}

TEST_F(LnmTest, SixteenLevelsAtMost) {
    // A name that names itself stops after 16 levels with its own value.
    env.set("DRAVTX", "DRAVTX");
    EXPECT_EQ(translate("DRAVTX").value, pad("DRAVTX", 64));
    EXPECT_EQ(translate("DRAVTX").status, 0);

    // A chain of 17 names N0 -> N1 -> ... -> N17 stops at the 16th value.
    std::vector<std::string> names;
    for (int i = 0; i <= 17; ++i) names.push_back("DRAVTN" + std::to_string(i));
    for (int i = 0; i < 17; ++i) env.set(names[static_cast<std::size_t>(i)], names[static_cast<std::size_t>(i) + 1]);
    EXPECT_EQ(translate(names[0]).value, pad(names[16], 64));
    EXPECT_EQ(translate(names[1]).value, pad(names[17], 64));
}

TEST_F(LnmTest, UnderscoreRetry) {
    env.set("DRAVT_A", "from underscore");
    EXPECT_EQ(translate("DRAVT$A").value, pad("from underscore", 64));
    EXPECT_EQ(translate("DRAVT$A").status, 0);
    // The "$" form wins when both are set.
    env.set("DRAVT$A", "from dollar");
    EXPECT_EQ(translate("DRAVT$A").value, pad("from dollar", 64));
    // Empty and blank values count as unset: the "_" form is tried.
    env.set("DRAVT$A", "");
    EXPECT_EQ(translate("DRAVT$A").value, pad("from underscore", 64));
    env.set("DRAVT$A", "    ");
    EXPECT_EQ(translate("DRAVT$A").value, pad("from underscore", 64));
    // Both blank: no translation.
    env.set("DRAVT_A", " ");
    EXPECT_EQ(translate("DRAVT$A").status, -1);
    EXPECT_EQ(translate("DRAVT$A").value, pad("DRAVT$A", 64));
    // Every level retries: a chain through "_" forms.
    env.set("DRAVT_A", "DRAVT$B");
    env.set("DRAVT_B", "end");
    EXPECT_EQ(translate("DRAVT$A").value, pad("end", 64));
    // A device name with its colon is a different name.
    EXPECT_EQ(translate("DRAVT$B:").status, -1);
}

TEST_F(LnmTest, FieldWidths) {
    env.set("DRAVTX", "0123456789ABCDEF");
    EXPECT_EQ(translate("DRAVTX", 10).value, "0123456789");
    EXPECT_EQ(translate("DRAVTX", 10).status, 0);
    // No translation: the name, cut to the field.
    EXPECT_EQ(translate("DRAVTY_LONG_NAME", 8).value, "DRAVTY_L");
    // A value of 300 characters is cut to 255.
    const std::string long_value(300, 'v');
    env.set("DRAVTX", long_value);
    EXPECT_EQ(translate("DRAVTX", 300).value, pad(std::string(255, 'v'), 300));
    // An intermediate name longer than the caller's field is followed whole.
    env.set("DRAVTX", "DRAVTY_AN_INTERMEDIATE_NAME");
    env.set("DRAVTY_AN_INTERMEDIATE_NAME", "END");
    EXPECT_EQ(translate("DRAVTX", 8).value, pad("END", 8));
    env.unset("DRAVTY_AN_INTERMEDIATE_NAME");
    // A zero-width field is never written.
    std::string buffer(4, '#');
    StatusCode status = 99;
    LNM_TRANSLATE("DRAVTX", {buffer.data(), 0}, status);
    EXPECT_EQ(buffer, "####");
    EXPECT_EQ(status, 0);
}

TEST_F(LnmTest, BlankName) {
    EXPECT_EQ(translate("").status, -1);
    EXPECT_EQ(translate("").value, pad("", 64));
    EXPECT_EQ(translate("        ").status, -1);
    EXPECT_EQ(translate("        ").value, pad("", 64));

    std::string value = "untouched";
    ENV_GET("    ", {value.data(), value.size()});
    EXPECT_EQ(value, "untouched");
}

TEST_F(LnmTest, TranslateOne) {
    std::string value(16, ' ');
    // Neither form has a value: value stays as the caller left it.
    value = pad("kept", 16);
    LNM_TRANSLATE_ONE("DRAVT$A", {value.data(), value.size()});
    EXPECT_EQ(value, pad("kept", 16));

    env.set("DRAVTX", "DRAVTY");
    env.set("DRAVTY", "deeper");
    value.assign(16, ' ');
    LNM_TRANSLATE_ONE("DRAVTX", {value.data(), value.size()});
    EXPECT_EQ(value, pad("DRAVTY", 16));  // one level only

    env.set("DRAVT_A", "retry");
    value.assign(16, ' ');
    LNM_TRANSLATE_ONE("DRAVT$A", {value.data(), value.size()});
    EXPECT_EQ(value, pad("retry", 16));

    // The retry looks up the name cut to 80 characters.
    const std::string stem = "DRAVT$" + std::string(74, 'Q');  // 80 characters
    const std::string retry = "DRAVT_" + std::string(74, 'Q');
    env.set(retry, "cut");
    value.assign(16, ' ');
    LNM_TRANSLATE_ONE(stem + "RS", {value.data(), value.size()});
    EXPECT_EQ(value, pad("cut", 16));
    env.unset(retry);
}

TEST_F(LnmTest, EnvGet) {
    std::string value(8, '#');
    env.set("DRAVT_C", "underscore value");
    ENV_GET("DRAVT$C   ", {value.data(), value.size()});
    EXPECT_EQ(value, "undersco");
    // Neither set: blank.
    value.assign(8, '#');
    ENV_GET("DRAVTZ", {value.data(), value.size()});
    EXPECT_EQ(value, pad("", 8));
    // No chain: one level.
    env.set("DRAVTX", "DRAVTY");
    env.set("DRAVTY", "deeper");
    value.assign(8, '#');
    ENV_GET("DRAVTX", {value.data(), value.size()});
    EXPECT_EQ(value, pad("DRAVTY", 8));
    // At most 255 characters.
    env.set("DRAVTX", std::string(300, 'w'));
    std::string wide(300, '#');
    ENV_GET("DRAVTX", {wide.data(), wide.size()});
    EXPECT_EQ(wide, pad(std::string(255, 'w'), 300));
}

TEST_F(LnmTest, OsGetenv) {
    env.set("DRAVTX", "abcdef");
    std::array<char, 8> buffer;
    buffer.fill('#');
    StatusCode status = 99;
    OS_GETENV("DRAVTX", buffer.data(), 4, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(buffer.data(), 8), std::string("abc\0####", 8));  // size 4: 3 + NUL

    buffer.fill('#');
    OS_GETENV("DRAVTX", buffer.data(), 8, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(buffer.data(), 8), std::string("abcdef\0\0", 8));

    // Missing, size 0, or a name with "=": -1 and the buffer untouched.
    buffer.fill('#');
    for (auto [name, size] : std::vector<std::pair<const char*, int>>{
             {"DRAVTZ", 8}, {"DRAVTX", 0}, {"DRAVTX", -3}, {"DRAVTX=abc", 8}, {"", 8}}) {
        status = 99;
        OS_GETENV(name, buffer.data(), size, status);
        EXPECT_EQ(status, -1) << name << " " << size;
        EXPECT_EQ(std::string(buffer.data(), 8), "########") << name << " " << size;
    }
    // An existing but empty variable exists.
    env.set("DRAVTY", "");
    OS_GETENV("DRAVTY", buffer.data(), 8, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(buffer.data(), 8), std::string(8, '\0'));
}

TEST_F(LnmTest, UserName) {
    struct Row {
        const char* dollar;  // TEKO$USERNAME, nullptr unset
        const char* under;   // TEKO_USERNAME
        std::string expected;
    };
    const std::vector<Row> rows = {
        {nullptr, nullptr, "UNKNOWN"},
        {nullptr, "jdoe", "jdoe"},
        {"operator", "jdoe", "operator"},
        {"  ", nullptr, "UNKNOWN"},
    };
    for (const auto& r : rows) {
        if (r.dollar) env.set("TEKO$USERNAME", r.dollar); else env.unset("TEKO$USERNAME");
        if (r.under) env.set("TEKO_USERNAME", r.under); else env.unset("TEKO_USERNAME");
        FixedText<32> name("#");
        ENV_USER_NAME(name.span());
        EXPECT_EQ(name.view(), pad(r.expected, 32));
    }
}

}  // namespace
}  // namespace drav
