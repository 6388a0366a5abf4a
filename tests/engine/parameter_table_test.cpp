// The parameter table that every front end reads: its shape, the presets
// built on it, the inverse of each unit formula, and a new effect holding
// the table's defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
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

// Every list parameter's plain numbers: the inverse brings each entry's
// number back to the entry's value (within a float's rounding), the range
// runs upward from the number of 0 to that of 1, and every unit spelling is
// in the form a front end compares typed text in (lower case, no spaces),
// or no typed unit could ever match it.
TEST(ParameterTable, EveryListReadsItsNumbersBackAsItsValues) {
    for (const TParameterInfo& p : kParameters) {
        SCOPED_TRACE(p.name);
        if (p.kind != ParameterKind::List) {
            EXPECT_EQ(p.numbers.number, nullptr);
            continue;
        }
        ASSERT_NE(p.numbers.number, nullptr);
        ASSERT_NE(p.numbers.value, nullptr);
        ASSERT_NE(p.numbers.help, nullptr);
        ASSERT_NE(p.numbers.describe, nullptr);
        for (int e = 0; e < p.entries.count; ++e) {
            const float x = EntryToValue(e, p.entries.count);
            EXPECT_NEAR(p.numbers.value(p.numbers.number(x)), x, 3e-7) << p.entries[e];
        }
        const TNumberRange range = NumberRange(p);
        EXPECT_LT(range.low, range.high);
        for (const TUnitSpelling& unit : p.numbers.spellings) {
            if (unit.text == nullptr) continue;
            const std::string text = unit.text;
            EXPECT_FALSE(text.empty());
            for (const char c : text) EXPECT_TRUE(c != ' ' && std::tolower(static_cast<unsigned char>(c)) == c) << text;
            EXPECT_GT(unit.multiply / unit.divide, 0.0L) << text;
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
