// The parameter table that every front end reads: its shape, the presets
// built on it, the inverse of each unit formula, and a new effect holding
// the table's defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "engine/effect.h"
#include "kestrovan/parameters.h"
#include "kestrovan/presets.h"

namespace kestrovan::test {
namespace {

TEST(ParameterTable, ListsTheSixteenParametersInSlotOrderWithTheirDefaultsOnTheirLists) {
    for (int i = 0; i < kParameterCount; ++i) {
        const TParameterInfo& p = kParameters[i];
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.index, i);
        EXPECT_GE(p.defaultValue, 0.0f);
        EXPECT_LE(p.defaultValue, 1.0f);
        switch (p.kind) {
            case ParameterKind::Switch:
                EXPECT_TRUE(p.entries.empty());
                EXPECT_TRUE(p.defaultValue == 0.0f || p.defaultValue == 1.0f);
                break;
            case ParameterKind::Mode:
                EXPECT_EQ(p.entries.count, 2);
                break;
            case ParameterKind::List:
                ASSERT_GE(p.entries.count, 2);
                EXPECT_GE(ValueToEntry(p.defaultValue, p.entries.count), 0);
                break;
        }
        for (int j = 0; j < i; ++j) {
            EXPECT_STRNE(p.symbol, kParameters[j].symbol);
            EXPECT_STRNE(p.option, kParameters[j].option);
        }
    }
}

TEST(ParameterTable, EveryEntryValueShowsItsOwnEntry) {
    for (const TParameterInfo& p : kParameters)
        for (int e = 0; e < p.entries.count; ++e)
            EXPECT_EQ(ValueToEntry(EntryToValue(e, p.entries.count), p.entries.count), e) << p.name << " " << p.entries[e];
}

TEST(ParameterTable, PresetsSelectEntriesThatExist) {
    for (const TPreset& preset : kPresets) {
        SCOPED_TRACE(preset.name);
        for (int i = 0; i < preset.settingCount; ++i) {
            const TParameterInfo& p = kParameters[preset.settings[i].parameter];
            const int count = p.kind == ParameterKind::Switch ? 2 : p.entries.count;
            EXPECT_GE(preset.settings[i].entry, 0) << p.name;
            EXPECT_LT(preset.settings[i].entry, count) << p.name;
        }
        float values[kParameterCount];
        preset.Values(values);
        for (float v : values) EXPECT_TRUE(v >= 0.0f && v <= 1.0f);
    }
}

// Each inverse brings every entry's unit back to the entry's value, within
// a float's rounding (the unit itself was rounded to a float on the way).
TEST(ParameterTable, EachUnitFormulaHasItsInverse) {
    struct Case {
        TKestrovanParameter parameter;
        std::function<float(float)> unit;
        std::function<float(long double)> value;
    };
    const Case cases[] = {
        {kGain, GainDecibels, GainValue},
        {kBassCutoff, BassCutoffFrequency, BassCutoffValue},
        {kTrebleCutoff, TrebleCutoffFrequency, TrebleCutoffValue},
        {kPhaseWindow, [](float x) { return static_cast<float>(PhaseWindowRadians(x) / 3.14159265358979323846L); },
         PhaseWindowValue},
        {kTrackLow, TrackLowFrequency, TrackLowValue},
        {kTrackRange, [](float x) { return static_cast<float>(TrackRangeOctaves(x)); }, TrackRangeValue},
    };
    for (const Case& c : cases) {
        const TParameterInfo& p = kParameters[c.parameter];
        for (int e = 0; e < p.entries.count; ++e) {
            const float x = EntryToValue(e, p.entries.count);
            EXPECT_NEAR(c.value(c.unit(x)), x, 3e-7) << p.name << " " << p.entries[e];
        }
    }
}

// A new effect holds the table's defaults. (Where the effect's band edges
// fall for each setting, the spectral step's tests show.)
TEST(ParameterTable, ANewEffectHoldsTheTablesDefaults) {
    std::unique_ptr<TKestrovan> effect(static_cast<TKestrovan*>(ConstructEffect<TKestrovan>()));
    for (const TParameterInfo& p : kParameters) EXPECT_EQ(effect->ParameterValue(p.index), p.defaultValue) << p.name;
}

}  // namespace
}  // namespace kestrovan::test
