/*
 * Tabulates escapeForLog. Control bytes, DEL and bytes that do not form valid UTF-8 become "\xHH",
 * and a backslash is doubled. A message therefore cannot begin a fake log line or carry terminal
 * escapes, while valid characters, including no-break space, pass through unchanged. A C1 control
 * is escaped byte by byte even when it is validly encoded.
 */
#include <gtest/gtest.h>

#include "Core/LogText.h"

namespace {

TEST(LogText, ControlCharactersAndBrokenUtf8AreEscaped) {
    struct Case {
        std::string text;
        std::string logged;
    };
    const Case cases[] = {
        {"plain words: ok!", "plain words: ok!"},
        {"two\nlines", "two\\x0Alines"},
        {"\r[Kettlebrim] [INFO] forged", "\\x0D[Kettlebrim] [INFO] forged"},
        {"\x1b[31mred", "\\x1B[31mred"},
        {"tab\tdel\x7f", "tab\\x09del\\x7F"},
        {std::string("nul\0in", 6), "nul\\x00in"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"c1 \xc2\x9b" "2J", "c1 \\xC2\\x9B2J"},  // U+009B, the 8-bit CSI
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
        {"lone \xff byte", "lone \\xFF byte"},
        {"overlong \xc0\xaf", "overlong \\xC0\\xAF"},
        {"cut \xe2\x82", "cut \\xE2\\x82"},
        {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(escapeForLog(c.text), c.logged) << c.text;
}

}  // namespace
