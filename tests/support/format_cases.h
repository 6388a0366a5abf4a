// Which WAVEFORMATEX records a module's effect accepts, checked through its
// entry point as a host asks: one table row per record.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "support/module.h"

namespace kestrovan::test {

struct FormatCase {
    int tag, channels;
    unsigned rate;
    int bits;
    std::int32_t accepted;  // -1 accepted, 0 refused
};

inline void ExpectFormatAcceptance(EntryPoints& api, std::initializer_list<FormatCase> cases) {
    void* effect = api.TamselCreateEffect();
    for (const FormatCase& c : cases) {
        const WaveFormatRecord format(c.tag, c.channels, c.rate, c.bits);
        EXPECT_EQ(api.TamselCheckInputFormat(effect, format.data()), c.accepted)
            << "tag " << c.tag << ", " << c.channels << " channels, " << c.rate << " Hz, " << c.bits << " bits";
    }
    api.TamselFreeEffect(effect);
}

}  // namespace kestrovan::test
