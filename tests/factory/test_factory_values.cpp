/*
 * Checks the factory value conversions against fixed cases: step numbers become display texts,
 * FEQSort and thresholdStep turn values back into steps, and a delay parameter renders its trace
 * line.
 */
#include "factory/factory_frames.h"
#include "factory/factory_values.h"

#include <gtest/gtest.h>

using namespace factory;

TEST(FactoryValues, DisplayTexts)
{
    struct Case
    {
        std::string got, expected;
    };
    const Case cases[] = {
        {pathGainText(121), "0.0dB"},
        {pathGainText(1), "-60.0dB"},
        {pathGainText(141), "10.0dB"},
        {delayText(600), "12.4800ms"},
        {eqGainText(48), "0.0dB"},
        {eqGainText(0), "-24.0dB"},
        {qText(100), "128.00"},
        {qText(35), "3.00"},
        {thresholdText(80), "0.0dB"},
        {ratioText(21), "10.85"},
        {ratioText(22), "Limiter"},
        {ratioText(0), "1.00"},
        {attackText(29), "300ms"},
        {decayText(24), "500ms"},
        {decayText(25), "550ms"},
        {decayText(34), "1000ms"},
        {levelText(20), "0.0dB"},
        {clipLedText(0), "-10.0db"},
        {clipLedText(35), "7.5db"},
        {polarityText(1), "180."},
        {polarityText(0), "0."},
    };
    // Each case is checked even after an earlier one fails, so one run lists every wrong text.
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(FactoryValues, FEQSortAndThreshold)
{
    // By the eqGainText cases, step 0 is -24 dB and step 48 is 0 dB, so steps are 0.5 dB apart:
    // -3.7 dB lies between steps 40 and 41 and the lower one is expected, while +30 and -30 dB
    // clamp to the ends 96 and 0.
    EXPECT_EQ(FEQSort(FEQSortKind::EqGain, -3.7), 40);
    EXPECT_EQ(FEQSort(FEQSortKind::EqGain, 30), 96);
    EXPECT_EQ(FEQSort(FEQSortKind::EqGain, -30), 0);
    EXPECT_EQ(FEQSort(FEQSortKind::PathGain, 9.5), 141);
    EXPECT_EQ(FEQSort(FEQSortKind::PathGain, 9.4), 139);
    EXPECT_EQ(FEQSort(FEQSortKind::PathGain, -70), 1);
    EXPECT_EQ(FEQSort(FEQSortKind::Q, 3.1), 35);
    EXPECT_EQ(FEQSort(FEQSortKind::Q, 2.1), 30); // table[i] <= value < table[i + 1]
    EXPECT_EQ(FEQSort(FEQSortKind::Q, 500), 100);
    EXPECT_EQ(FEQSort(FEQSortKind::Q, 0.1), 0);
    // Step 80 is 0 dB by thresholdText(80); -40 lies below the lowest step and gives 0.
    EXPECT_EQ(thresholdStep(6.5), 92);
    EXPECT_EQ(thresholdStep(-40), 0);
    EXPECT_EQ(thresholdStep(0), 80);
}

TEST(FactoryFrames, TraceLine)
{
    FDelayParameter d;
    d.setDelay(0, 600);
    // The 13-character prefix plus six bytes at three characters each makes 31 characters; the
    // size check says the whole frame has 18 bytes.
    EXPECT_EQ(d.traceText().substr(0, 31), "Send Param :  01 20 03 00 12 00");
    EXPECT_EQ(d.traceText().size(), std::string("Send Param : ").size() + 18 * 3);
}
