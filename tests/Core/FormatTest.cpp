/*
 * Checks the dollar placeholders of formatString and formatStream. While arguments remain, "$+"
 * writes the next argument, "$*" writes the current one without moving past it, and "$$" writes
 * one dollar sign. Once the arguments are used up, the rest of the format is copied as it stands
 * and any extra arguments are dropped. A lone or unknown placeholder, met while arguments remain,
 * throws after the text before it has been written. A null format puts the stream in its fail
 * state.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "Core/Format.h"
#include "Core/Version.h"

TEST(Format, PlaceholdersAndArguments) {
    EXPECT_EQ(formatString("a$+b", 5), "a5b");
    // "$*" does not consume the 7, so the following "$+" still finds it.
    EXPECT_EQ(formatString("$*-$+", 7), "7-7");
    // "$$" becomes one "$", then "$+" takes the 3.
    EXPECT_EQ(formatString("$$$+", 3), "$3");
    // The second "$+" has no argument left, so it stays as literal text.
    EXPECT_EQ(formatString("x=$+ y=$+", 4), "x=4 y=$+");
    EXPECT_EQ(formatString("n=$+", 1, 2), "n=1");
    EXPECT_EQ(formatString("$+ and $+ and $+", std::string("a"), -3, 4000000000u), "a and -3 and 4000000000");
    EXPECT_EQ(formatString("$+/$+", "dir", std::string("file.dat")), "dir/file.dat");
    // Argument text is never examined for "$".
    EXPECT_EQ(formatString("[CRASH] $+", std::string("cost $+ $$")), "[CRASH] cost $+ $$");
    // Once the arguments are used up the rest is verbatim, dollars included.
    EXPECT_EQ(formatString("$+ $$ $+ $%", 1), "1 $$ $+ $%");
}

TEST(Format, NumbersAndValueTypes) {
    EXPECT_EQ(formatString("$+", 2.0f), "2");
    EXPECT_EQ(formatString("$+", 0.1f), "0.1");
    // Floats use the stream's default six significant digits, so 1/3 prints as 0.333333 and 1e8
    // switches to exponent form.
    EXPECT_EQ(formatString("$+", 1.0f / 3.0f), "0.333333");
    EXPECT_EQ(formatString("$+", 1e8f), "1e+08");
    EXPECT_EQ(formatString("$+", glm::vec3(1.5f, -2, 0)), "(1.5, -2, 0)");
    EXPECT_EQ(formatString("$+", glm::dvec3(0.25, 1, 2)), "(0.25, 1, 2)");
    EXPECT_EQ(formatString("v$+", Version{1, 12, 0}), "v1.12.0");
}

TEST(Format, BadFormatStringKeepsTextWrittenBeforeIt) {
    struct Case {
        const char* format;
        const char* writtenBeforeError;
    };
    // In "$*$", the "$*" writes 1 and the trailing lone "$" is then refused.
    for (const Case& c : {Case{"cost: 5$", "cost: 5"}, Case{"100$%", "100"}, Case{"$*$", "1"}}) {
        std::ostringstream out;
        try {
            formatStream(out, c.format, 1);
            FAIL() << c.format << " should be refused";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "bad format string");
        }
        EXPECT_EQ(out.str(), c.writtenBeforeError) << c.format;
    }
    // Without arguments the same formats are written unchanged.
    std::ostringstream out;
    // With no arguments there is nothing to use up, so the trailing "$" and "$%" are never parsed
    // as placeholders.
    formatStream(out, "cost: 5$");
    formatStream(out, " 100$%");
    EXPECT_EQ(out.str(), "cost: 5$ 100$%");
}

TEST(Format, NullFormatFailsTheStream) {
    std::ostringstream out;
    formatStream(out, nullptr, 1);
    EXPECT_TRUE(out.fail());
}
