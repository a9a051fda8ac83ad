/*
 * Checks the three outcomes of readTypedNumber and its dB and ms suffixes, and how
 * acceptsNumberKey filters a keystroke given the text so far.
 */
#include "protocol/typed_number.h"

#include <gtest/gtest.h>

using namespace protocol;

TEST(TypedNumber, OutcomesAndUnits)
{
    struct Case
    {
        const char *text;
        TypedNumber::Outcome outcome;
        double value;
    };
    // Ignored covers empty, leading-dot and lone or misplaced-minus input. NotANumber covers a
    // second dot and letters other than a dB or ms suffix, so "7m" fails while "3dBms" reads 3.
    const Case cases[] = {
        {"", TypedNumber::Ignored, 0},
        {".5", TypedNumber::Ignored, 0},
        {"-", TypedNumber::Ignored, 0},
        {"-.", TypedNumber::Ignored, 0},
        {"5-", TypedNumber::Ignored, 0},
        {"-3.7", TypedNumber::Number, -3.7},
        {"9.5dB", TypedNumber::Number, 9.5},
        {"12", TypedNumber::Number, 12.0},
        {"1.2.3", TypedNumber::NotANumber, 0},
        {"abc", TypedNumber::NotANumber, 0},
        {"-4dB", TypedNumber::Number, -4.0},
        {"12ms", TypedNumber::Number, 12.0},
        {"0.5ms", TypedNumber::Number, 0.5},
        {"3dBms", TypedNumber::Number, 3.0},
        {"7m", TypedNumber::NotANumber, 0},
    };
    for (const Case &c : cases) {
        const TypedNumber got = readTypedNumber(c.text);
        EXPECT_EQ(got.outcome, c.outcome) << c.text;
        if (c.outcome == TypedNumber::Number) {
            EXPECT_EQ(got.value, c.value) << c.text;
        }
    }
}

TEST(TypedNumber, KeyFilter)
{
    // Digits and backspace are accepted, a second dot or a second minus is refused, and a minus
    // typed after "1" is accepted.
    EXPECT_TRUE(acceptsNumberKey("12", '3'));
    EXPECT_TRUE(acceptsNumberKey("1.2", '\b'));
    EXPECT_FALSE(acceptsNumberKey("1.2", '.'));
    EXPECT_FALSE(acceptsNumberKey("-1", '-'));
    EXPECT_TRUE(acceptsNumberKey("1", '-'));
    EXPECT_FALSE(acceptsNumberKey("1", 'a'));
}
