// What the help page says of Centre Width, through the real module: the
// level difference is measured against the quieter channel and the last
// entry, 50%, accepts any difference smaller than the quieter channel
// itself, so that a tone at 0.9 on the left and 0.5 on the right counts as
// centre there (and not at 25%, nor at 50% with a difference larger than
// the quieter channel). In Remove mode a centre tone leaves its quieter
// channel silent; any other tone passes unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kestrovan/parameters.h"
#include "kestrovan/timing.h"
#include "plugin/hosted_effect.h"

namespace kestrovan::test {
namespace {

// The value of the Centre Width entry that reads Text.
float CentreWidthEntry(const char* text) {
    const TParameterInfo& p = Parameter(kCentreWidth);
    for (int e = 0; e < p.entries.count; ++e)
        if (std::strcmp(p.entries[e], text) == 0) return EntryToValue(e, p.entries.count);
    ADD_FAILURE() << "no entry " << text;
    return 0.0f;
}

TEST(CentreWidth, AtFiftyPercentAnyDifferenceSmallerThanTheQuieterChannelIsCentre) {
    struct Case {
        float left, right;
        const char* width;
        bool centre;
    };
    const Case cases[] = {
        {0.9f, 0.5f, "50%", true},   // the help page's example
        {0.5f, 0.9f, "50%", true},   // louder on the right
        {0.9f, 0.5f, "25%", false},  // a narrower window
        {1.2f, 0.5f, "50%", false},  // a difference larger than the quieter channel
    };
    constexpr unsigned kRate = 44100;
    constexpr double kPi = 3.14159265358979323846;
    const timing::TRateTiming t = timing::ForRate(kRate);
    const std::size_t frames = 12 * static_cast<std::size_t>(t.transformSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " left, " << c.right << " right at " << c.width);
        HostedEffect effect(kRate);
        effect.Set(kCentreWidth, CentreWidthEntry(c.width));
        std::vector<float> samples(2 * frames);
        for (std::size_t i = 0; i < frames; ++i) {
            const auto s = static_cast<float>(std::sin(2.0 * kPi * 1000.0 * static_cast<double>(i) / kRate));
            samples[2 * i] = c.left * s;
            samples[2 * i + 1] = c.right * s;
        }
        const std::vector<float> input = samples;
        effect.Run(samples, 2 * t.transformSize);  // a direct stream

        // The quieter channel's level out against its level in, once the
        // stream has settled (past the delay and the first blocks).
        const int quieter = c.left < c.right ? 0 : 1;
        const auto delay = static_cast<std::size_t>(t.directLatency);
        double in = 0.0, out = 0.0;
        for (std::size_t i = 4 * static_cast<std::size_t>(t.transformSize); i < frames; ++i) {
            out += static_cast<double>(samples[2 * i + quieter]) * samples[2 * i + quieter];
            in += static_cast<double>(input[2 * (i - delay) + quieter]) * input[2 * (i - delay) + quieter];
        }
        const double ratio = std::sqrt(out / in);
        if (c.centre)
            EXPECT_LT(ratio, 0.01) << "the quieter channel should be taken out";
        else
            EXPECT_NEAR(ratio, 1.0, 0.01) << "the tone should pass unchanged";
    }
}

}  // namespace
}  // namespace kestrovan::test
