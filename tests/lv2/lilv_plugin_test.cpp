// The LV2 bundle as real hosts see it: loaded from the build tree by lilv,
// its description read back and each of its plug-ins (every entry of the
// bundle's list) run in host blocks of many lengths, at every rate class.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "bundle_plugins.h"
#include "kestrovan/parameters.h"
#include "kestrovan/presets.h"
#include "lilv_host.h"
#include "support/allocation_counter.h"

namespace kestrovan::test {
namespace {

constexpr double kRate = 44100.0;

// One plug-in of the bundle, found by lilv under its URI.
class TBundlePlugin {
protected:
    explicit TBundlePlugin(const TPluginDescription& description)
        : description_(description), world_(KESTROVAN_LV2_BUNDLE), plugin_(world_.Plugin(description_.uri)) {}
    void Found() const {
        ASSERT_NE(plugin_, nullptr) << "no plug-in " << description_.uri << " in " << KESTROVAN_LV2_BUNDLE;
    }

    bool PortHas(const LilvPort* port, const char* predicate, const char* object) const {
        auto p = world_.Uri(predicate);
        auto o = world_.Uri(object);
        LilvNodes* values = lilv_port_get_value(plugin_, port, p.get());
        const bool found = values != nullptr && lilv_nodes_contains(values, o.get());
        lilv_nodes_free(values);
        return found;
    }
    bool IsA(const LilvPort* port, const char* cls) const {
        auto c = world_.Uri(cls);
        return lilv_port_is_a(plugin_, port, c.get());
    }
    bool IsHighQuality() const { return description_.mode == TEffectMode::HighQuality; }
    std::size_t Latency44k() const { return ExpectedLatency(description_, kRate); }

    const TPluginDescription& description_;
    TLilvWorld world_;
    const LilvPlugin* plugin_;
};

class Lv2Plugin : public ::testing::TestWithParam<const TPluginDescription*>, protected TBundlePlugin {
protected:
    Lv2Plugin() : TBundlePlugin(*GetParam()) {}
    void SetUp() override { Found(); }
};

// ---- What hosts read ------------------------------------------------------------

// Audio, the mode's controls (the 16 parameters with the editor's entries,
// then the Vocal Balance), latency: as the plug-in list describes them.
TEST_P(Lv2Plugin, PortsComeInTheirOrderWithTheEditorsWords) {
    const std::uint32_t controls = static_cast<std::uint32_t>(description_.controlCount);
    ASSERT_EQ(controls, static_cast<std::uint32_t>(kParameterCount + 1));
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin_), 4u + controls + 1u);
    LilvNode* pluginName = lilv_plugin_get_name(plugin_);
    EXPECT_STREQ(lilv_node_as_string(pluginName), description_.name);
    lilv_node_free(pluginName);
    const char* audio[4] = {"in_left", "in_right", "out_left", "out_right"};
    for (std::uint32_t i = 0; i < 4; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
        EXPECT_TRUE(IsA(port, LILV_URI_AUDIO_PORT)) << i;
        EXPECT_TRUE(IsA(port, i < 2 ? LILV_URI_INPUT_PORT : LILV_URI_OUTPUT_PORT)) << i;
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin_, port)), audio[i]);
    }
    std::vector<float> minimum(4 + controls + 1), maximum(4 + controls + 1), defaults(4 + controls + 1);
    lilv_plugin_get_port_ranges_float(plugin_, minimum.data(), maximum.data(), defaults.data());
    for (const TParameterInfo& p : kParameters) {
        SCOPED_TRACE(p.name);
        const std::uint32_t index = 4u + static_cast<std::uint32_t>(p.index);
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, index);
        EXPECT_TRUE(IsA(port, LILV_URI_CONTROL_PORT));
        EXPECT_TRUE(IsA(port, LILV_URI_INPUT_PORT));
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin_, port)), p.symbol);
        LilvNode* name = lilv_port_get_name(plugin_, port);
        EXPECT_STREQ(lilv_node_as_string(name), p.name);
        lilv_node_free(name);
        if (p.kind == ParameterKind::Switch) {
            EXPECT_EQ(defaults[index], p.defaultValue);
        } else {
            // A list starts on the entry the editor shows for the effect's
            // default, exactly at that entry's value: hosts show a list's
            // value only when it is one of the list's values.
            const int entry = ValueToEntry(p.defaultValue, p.entries.count);
            EXPECT_EQ(defaults[index], EntryToValue(entry, p.entries.count)) << p.entries[entry];
        }
        EXPECT_EQ(minimum[index], 0.0f);
        EXPECT_EQ(maximum[index], 1.0f);

        const bool toggle = p.kind == ParameterKind::Switch;
        EXPECT_EQ(PortHas(port, LV2_CORE__portProperty, LV2_CORE__toggled), toggle);
        EXPECT_EQ(PortHas(port, LV2_CORE__portProperty, LV2_CORE__enumeration), !toggle);

        // One scale point per editor entry, labelled as the editor shows it,
        // at exactly the value that entry selects.
        LilvScalePoints* points = lilv_port_get_scale_points(plugin_, port);
        ASSERT_EQ(points == nullptr ? 0 : static_cast<int>(lilv_scale_points_size(points)), p.entries.count);
        std::vector<bool> seen(static_cast<std::size_t>(p.entries.count), false);
        LILV_FOREACH(scale_points, it, points) {
            const LilvScalePoint* point = lilv_scale_points_get(points, it);
            const float value = lilv_node_as_float(lilv_scale_point_get_value(point));
            const int entry = ValueToEntry(value, p.entries.count);
            ASSERT_GE(entry, 0) << value;
            EXPECT_EQ(value, EntryToValue(entry, p.entries.count));
            EXPECT_STREQ(lilv_node_as_string(lilv_scale_point_get_label(point)), p.entries[entry]);
            seen[static_cast<std::size_t>(entry)] = true;
        }
        lilv_scale_points_free(points);
        for (int e = 0; e < p.entries.count; ++e) EXPECT_TRUE(seen[static_cast<std::size_t>(e)]) << p.entries[e];
    }

    // The Vocal Balance in dB: -20 to +20 where the wrapper centres the
    // voice, -10 to +10 where the high-quality mode takes it.
    const std::uint32_t balanceIndex = 4u + kParameterCount;
    const LilvPort* balance = lilv_plugin_get_port_by_index(plugin_, balanceIndex);
    EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin_, balance)), "vocal_balance");
    LilvNode* balanceName = lilv_port_get_name(plugin_, balance);
    EXPECT_STREQ(lilv_node_as_string(balanceName), "Vocal Balance");
    lilv_node_free(balanceName);
    EXPECT_TRUE(IsA(balance, LILV_URI_CONTROL_PORT));
    EXPECT_TRUE(IsA(balance, LILV_URI_INPUT_PORT));
    EXPECT_EQ(defaults[balanceIndex], 0.0f);
    EXPECT_EQ(minimum[balanceIndex], IsHighQuality() ? -10.0f : -20.0f);
    EXPECT_EQ(maximum[balanceIndex], IsHighQuality() ? 10.0f : 20.0f);
    EXPECT_TRUE(PortHas(balance, "http://lv2plug.in/ns/extensions/units#unit",
                        "http://lv2plug.in/ns/extensions/units#db"));
    EXPECT_FALSE(PortHas(balance, LV2_CORE__portProperty, LV2_CORE__enumeration));

    const LilvPort* latency = lilv_plugin_get_port_by_index(plugin_, 4u + controls);
    EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin_, latency)), "latency");
    EXPECT_TRUE(IsA(latency, LILV_URI_CONTROL_PORT));
    EXPECT_TRUE(IsA(latency, LILV_URI_OUTPUT_PORT));
    EXPECT_TRUE(PortHas(latency, LV2_CORE__portProperty, LV2_CORE__reportsLatency));
    EXPECT_TRUE(PortHas(latency, LV2_CORE__portProperty, LV2_CORE__integer));
    EXPECT_TRUE(lilv_plugin_has_latency(plugin_));
    EXPECT_EQ(lilv_plugin_get_latency_port_index(plugin_), 4u + controls);
}

// Audacity lists a port's scale points in the order lilv returns them and
// looks a value up as if that order ascended. lilv 0.24 keeps a port's scale
// points in a collection ordered by the address of the record it allocates
// for each point (it compares the pointers), so the order it returns is the
// order of wherever the heap put those records: neither the order of the
// description nor the names of the points decide it (blank nodes, numbered
// names and named URIs all come back in the same heap order). No description
// can therefore make them ascend; this test holds lilv to that order, and
// the README tells Audacity's users what to do. Every point is still there,
// once, with the editor's text at its value (checked above), so a host that
// looks a value up by equality, or sorts the points, shows the right entry.
TEST_P(Lv2Plugin, ScalePointsComeBackInTheOrderOfLilvsRecordsNotOfTheirValues) {
    for (const TParameterInfo& p : kParameters) {
        if (p.kind == ParameterKind::Switch) continue;
        SCOPED_TRACE(p.name);
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, 4u + static_cast<std::uint32_t>(p.index));
        LilvScalePoints* points = lilv_port_get_scale_points(plugin_, port);
        ASSERT_NE(points, nullptr);
        std::vector<std::uintptr_t> records;
        std::vector<float> values;
        LILV_FOREACH(scale_points, it, points) {
            const LilvScalePoint* point = lilv_scale_points_get(points, it);
            records.push_back(reinterpret_cast<std::uintptr_t>(point));
            values.push_back(lilv_node_as_float(lilv_scale_point_get_value(point)));
        }
        lilv_scale_points_free(points);
        EXPECT_TRUE(std::is_sorted(records.begin(), records.end()));
        std::cout << "[ measured ] " << p.name << ": lilv's order of the values "
                  << (std::is_sorted(values.begin(), values.end()) ? "ascends" : "does not ascend") << "\n";
    }
}

// Sets each port value a preset restores into Values, by symbol.
void StorePortValue(const char* symbol, void* data, const void* value, std::uint32_t size, std::uint32_t) {
    auto* values = static_cast<std::map<std::string, float>*>(data);
    if (size == sizeof(float)) (*values)[symbol] = *static_cast<const float*>(value);
}

std::map<std::string, float> PresetValues(const TLilvWorld& world, const LilvNode* preset, TUridMap& urids) {
    lilv_world_load_resource(world.get(), preset);
    LilvState* state = lilv_state_new_from_world(world.get(), urids.feature(), preset);
    std::map<std::string, float> values;
    if (state == nullptr) return values;
    lilv_state_emit_port_values(state, StorePortValue, &values);
    values["(label) "] = 0.0f;
    const char* label = lilv_state_get_label(state);
    values[std::string("(label) ") + (label != nullptr ? label : "")] = 1.0f;
    lilv_state_free(state);
    return values;
}

TEST_P(Lv2Plugin, PresetsAreTheTablesPresets) {
    auto presetClass = world_.Uri(LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related(plugin_, presetClass.get());
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(static_cast<int>(lilv_nodes_size(presets)), kPresetCount);
    TUridMap urids;
    for (const TPreset& preset : kPresets) {
        SCOPED_TRACE(preset.name);
        const std::string uri = std::string(description_.uri) + ":preset:" + preset.symbol;
        auto node = world_.Uri(uri.c_str());
        ASSERT_TRUE(lilv_nodes_contains(presets, node.get()));
        const auto values = PresetValues(world_, node.get(), urids);
        EXPECT_EQ(values.count(std::string("(label) ") + preset.name), 1u);
        // Each control as the tool's preset sets it, a list at exactly the
        // value of the entry the editor shows for the tool's value.
        float tool[kParameterCount];
        preset.Values(tool);
        for (const TParameterInfo& p : kParameters) {
            SCOPED_TRACE(p.symbol);
            ASSERT_EQ(values.count(p.symbol), 1u);
            const float value = values.at(p.symbol);
            if (p.kind == ParameterKind::Switch) {
                EXPECT_EQ(value, tool[p.index]);
            } else {
                const int entry = ValueToEntry(tool[p.index], p.entries.count);
                EXPECT_EQ(value, EntryToValue(entry, p.entries.count)) << p.entries[entry];
            }
        }
    }
    lilv_nodes_free(presets);
}

// ---- How it runs -----------------------------------------------------------------

// Host block lengths: fixed ones from a single frame up past the effect's
// block, and a sequence that changes from call to call.
std::vector<std::uint32_t> RandomBlocks() {
    std::vector<std::uint32_t> blocks;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 64; ++i) {
        seed = seed * 1664525u + 1013904223u;
        blocks.push_back(1 + (seed >> 8) % 3000);
    }
    return blocks;
}

struct TBlockCase {
    const char* name;
    std::vector<std::uint32_t> blocks;
};
const std::vector<TBlockCase>& BlockCases() {
    static const std::vector<TBlockCase> cases = {
        {"1", {1}},       {"64", {64}},     {"256", {256}},         {"1000", {1000}},
        {"4096", {4096}}, {"8192", {8192}}, {"random", RandomBlocks()},
    };
    return cases;
}

class Lv2BlockSizes : public ::testing::TestWithParam<std::tuple<const TPluginDescription*, TBlockCase>>,
                      protected TBundlePlugin {
protected:
    Lv2BlockSizes() : TBundlePlugin(*std::get<0>(GetParam())) {}
    void SetUp() override { Found(); }
    const TBlockCase& Blocks() const { return std::get<1>(GetParam()); }
};

// Both methods off, the effect only transforms and resynthesises: the
// output is the input, delayed by exactly what the latency port says, for
// every way of cutting the stream into host blocks.
TEST_P(Lv2BlockSizes, MethodsOffGiveTheInputDelayedByTheReportedLatency) {
    const std::size_t latency = Latency44k();
    TLilvInstance instance(world_, plugin_, kRate);
    ASSERT_TRUE(instance.Loaded());
    instance.Set("enable_center_channel_method", 0.0f);
    instance.Set("enable_cepstral_lifter_method", 0.0f);
    const TStereoSignal input = Noise(static_cast<int>(latency) + 12000, 7);
    const TStereoSignal output = instance.Run(input, Blocks().blocks);
    EXPECT_EQ(instance.Latency(), static_cast<float>(latency));
    const std::size_t measured = BestDelay(input, output, 30000);
    std::cout << "[ measured ] block " << Blocks().name << ": delay " << measured << " frames, latency port "
              << instance.Latency() << "\n";
    EXPECT_EQ(measured, latency);
    EXPECT_LT(DelayedDifference(input, output, latency), 1e-5);
    // Before that, only the transforms' rounding of the silence they start from.
    for (std::size_t n = 0; n < latency; ++n) ASSERT_LT(std::fabs(output.left[n]), 1e-6f) << n;
}

// The stream does not depend on the host's blocks, so with the methods on
// the output is the same, bit for bit, for every way of cutting it.
TEST_P(Lv2BlockSizes, MethodsOnGiveTheSameBitsForEveryBlockSize) {
    const TStereoSignal input = Noise(40000, 11);
    auto run = [&](const std::vector<std::uint32_t>& blocks) {
        TLilvInstance instance(world_, plugin_, kRate);
        EXPECT_TRUE(instance.Loaded());
        instance.Set("enable_cepstral_lifter_method", IsHighQuality() ? 0.0f : 1.0f);
        return instance.Run(input, blocks);
    };
    const TStereoSignal reference = run({4915});
    const TStereoSignal output = run(Blocks().blocks);
    ASSERT_TRUE(AllFinite(output));
    for (std::size_t n = 0; n < input.size(); ++n) {
        ASSERT_EQ(std::memcmp(&output.left[n], &reference.left[n], sizeof(float)), 0) << "frame " << n;
        ASSERT_EQ(std::memcmp(&output.right[n], &reference.right[n], sizeof(float)), 0) << "frame " << n;
    }
    // And it did something: the methods changed the input.
    EXPECT_GT(DelayedDifference(input, reference, Latency44k()), 0.01);
}

// The latency port follows the rate class, and the output has exactly that
// delay.
TEST_P(Lv2Plugin, LatencyFollowsTheSampleRate) {
    for (double rate : {22050.0, 44100.0, 48000.0, 50000.0, 50001.0, 96000.0, 100000.0, 100001.0, 192000.0}) {
        SCOPED_TRACE(rate);
        const std::size_t latency = ExpectedLatency(description_, rate);
        TLilvInstance instance(world_, plugin_, rate);
        ASSERT_TRUE(instance.Loaded());
        instance.Set("enable_center_channel_method", 0.0f);
        const TStereoSignal input = Noise(static_cast<int>(latency) + 6000, 3);
        const TStereoSignal output = instance.Run(input, {512});
        EXPECT_EQ(instance.Latency(), static_cast<float>(latency));
        EXPECT_EQ(BestDelay(input, output, latency + 1000), latency);
        EXPECT_LT(DelayedDifference(input, output, latency), 1e-5);
    }
}

TEST_P(Lv2Plugin, RefusesRatesTheEffectCannotCount) {
    for (double rate : {0.0, -44100.0, 0.4, std::numeric_limits<double>::quiet_NaN(), 1e12}) {
        LilvInstance* instance = lilv_plugin_instantiate(plugin_, rate, nullptr);
        EXPECT_EQ(instance, nullptr) << rate;
        if (instance != nullptr) lilv_instance_free(instance);
    }
}

// Levels of the last 16384 frames of the output against the input's Latency
// frames before, in dB.
struct TLevels {
    double left, right;
};
TLevels LevelChange(const TStereoSignal& input, const TStereoSignal& output, std::size_t latency) {
    const std::size_t from = output.size() - 16384, to = output.size();
    return {LevelDb(output.left, from, to) - LevelDb(input.left, from - latency, to - latency),
            LevelDb(output.right, from, to) - LevelDb(input.right, from - latency, to - latency)};
}

class Lv2Signals : public Lv2Plugin {
protected:
    TLevels RunTones(const TStereoSignal& input, const std::map<std::string, float>& settings) {
        TLilvInstance instance(world_, plugin_, kRate);
        EXPECT_TRUE(instance.Loaded());
        for (const auto& [symbol, value] : settings) instance.Set(symbol, value);
        return LevelChange(input, instance.Run(input, {1024}), Latency44k());
    }
    int Frames() const { return static_cast<int>(Latency44k()) + 40000; }
};

TEST_P(Lv2Signals, RemoveTakesTheCentreOutAndIsolateKeepsOnlyIt) {
    const TStereoSignal centred = CentredTone(Frames(), kRate, 1000.0);
    const TStereoSignal panned = PannedTones(Frames(), kRate);
    for (float mode : {0.0f, 1.0f}) {
        SCOPED_TRACE(mode == 0.0f ? "Remove" : "Isolate");
        const TLevels c = RunTones(centred, {{"mode", mode}});
        const TLevels p = RunTones(panned, {{"mode", mode}});
        std::cout << "[ measured ] " << (mode == 0.0f ? "Remove" : "Isolate") << ": centred tone " << c.left
                  << " dB, panned tones " << p.left << " / " << p.right << " dB\n";
        const TLevels& taken = mode == 0.0f ? c : p;
        const TLevels& kept = mode == 0.0f ? p : c;
        // The high-quality mode takes a centred tone out further.
        const double atMost = mode == 0.0f && IsHighQuality() ? -30.0 : -20.0;
        EXPECT_LT(taken.left, atMost);
        EXPECT_LT(taken.right, atMost);
        EXPECT_NEAR(kept.left, 0.0, 0.5);
        EXPECT_NEAR(kept.right, 0.0, 0.5);
    }
}

// A tone 2 dB louder on the left escapes the defaults and is taken out at a
// Vocal Balance of 2 dB (the wrapper centres it for the effect, or the
// high-quality mode takes that balance for the centre); with both methods
// off the balance changes nothing.
TEST_P(Lv2Signals, VocalBalanceTakesOutAnOffCentreToneAndUndoesItself) {
    const double louder = std::pow(10.0, 2.0 / 20.0);
    const TStereoSignal offCentre = Tones(Frames(), kRate, 1000.0, 0.5 * louder, 1000.0, 0.5);
    const TLevels plain = RunTones(offCentre, {});
    const TLevels balanced = RunTones(offCentre, {{"vocal_balance", 2.0f}});
    std::cout << "[ measured ] tone 2 dB left: " << plain.left << " dB plain, " << balanced.left
              << " dB at a Vocal Balance of 2 dB\n";
    EXPECT_GT(plain.left, -10.0);
    EXPECT_LT(balanced.left, -20.0);
    EXPECT_LT(balanced.right, -20.0);

    const TStereoSignal noise = Noise(Frames(), 11);
    for (float decibels : {6.0f, -6.0f, 20.0f}) {
        SCOPED_TRACE(decibels);
        TLilvInstance off(world_, plugin_, kRate), scaled(world_, plugin_, kRate);
        for (TLilvInstance* instance : {&off, &scaled}) instance->Set("enable_center_channel_method", 0.0f);
        scaled.Set("vocal_balance", decibels);
        const TStereoSignal a = off.Run(noise, {1024}), b = scaled.Run(noise, {1024});
        double worst = 0.0;
        for (std::size_t n = 0; n < a.size(); ++n) {
            worst = std::max(worst, std::fabs(static_cast<double>(a.left[n]) - b.left[n]));
            worst = std::max(worst, std::fabs(static_cast<double>(a.right[n]) - b.right[n]));
        }
        EXPECT_LE(worst, 1e-6);
    }
}

TEST_P(Lv2Signals, EveryPresetLoadsAndRuns) {
    const TStereoSignal centred = CentredTone(Frames(), kRate, 1000.0);
    const TStereoSignal panned = PannedTones(Frames(), kRate);
    TUridMap urids;
    for (const TPreset& preset : kPresets) {
        SCOPED_TRACE(preset.name);
        const std::string uri = std::string(description_.uri) + ":preset:" + preset.symbol;
        auto node = world_.Uri(uri.c_str());
        auto values = PresetValues(world_, node.get(), urids);
        for (auto it = values.begin(); it != values.end();) it = it->first.rfind("(label)", 0) == 0 ? values.erase(it) : std::next(it);
        ASSERT_EQ(values.size(), static_cast<std::size_t>(kParameterCount));
        const TLevels c = RunTones(centred, values);
        const TLevels p = RunTones(panned, values);
        std::cout << "[ measured ] preset \"" << preset.name << "\": centred tone " << c.left << " dB, panned tones "
                  << p.left << " / " << p.right << " dB\n";
        const bool isolate = values.at("mode") > 0.5f;
        EXPECT_LT(isolate ? p.left : c.left, -20.0);
        EXPECT_NEAR(isolate ? c.left : p.left, 0.0, 0.5);
        EXPECT_NEAR(isolate ? c.right : p.right, 0.0, 0.5);
    }
}

// A changed control reaches the effect before the block it comes with; a
// value outside the port's range acts as the nearest end, and not a number
// as the default.
TEST_P(Lv2Signals, ControlValuesReachTheEffect) {
    const struct {
        float gain;
        double expectedDb;
    } cases[] = {{0.5f, 0.0}, {0.65f, 6.0}, {1.0f, 20.0}, {7.0f, 20.0}, {-3.0f, -20.0},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0}};
    const TStereoSignal input = Noise(static_cast<int>(Latency44k()) + 20000, 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gain);
        TLilvInstance instance(world_, plugin_, kRate);
        instance.Set("enable_center_channel_method", 0.0f);
        instance.Set("gain", 1.0f);
        instance.Run(Noise(3000, 1), {1000});  // the stream starts at +20 dB...
        instance.Set("gain", c.gain);          // ...and goes on at the value under test
        instance.Activate();
        const TStereoSignal output = instance.Run(input, {1000});
        EXPECT_NEAR(LevelChange(input, output, Latency44k()).left, c.expectedDb, 0.01);
    }
}

TEST_P(Lv2Plugin, NonFiniteInputBecomesSilenceAndTheStreamGoesOn) {
    TLilvInstance instance(world_, plugin_, kRate);
    instance.Set("enable_cepstral_lifter_method", IsHighQuality() ? 0.0f : 1.0f);
    TStereoSignal input = CentredTone(60000, kRate, 440.0);
    for (std::size_t n = 1000; n < 3000; n += 7) {
        input.left[n] = std::numeric_limits<float>::quiet_NaN();
        input.right[n + 1] = n % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    const TStereoSignal output = instance.Run(input, {512});
    EXPECT_TRUE(AllFinite(output));
}

// Huge finite input, spikes of +-1e30 and the largest floats (at a Vocal
// Balance that scales one channel up by 10 dB more): the output stays
// finite, and once the spikes have left the blocks (a long block of the
// high-quality mode after the latency) it is what the same stream without
// them gives, bit for bit, in Remove and in Isolate.
TEST_P(Lv2Plugin, HugeFiniteInputGivesAFiniteOutputAndTheStreamRecovers) {
    constexpr std::size_t kFrom = 20000, kTo = 24000;
    const TStereoSignal clean = Noise(static_cast<int>(Latency44k()) + 80000, 23);
    TStereoSignal spiked = clean;
    for (std::size_t n = kFrom; n < kTo; n += 5) {
        spiked.left[n] = n % 2 ? 1e30f : -1e30f;
        spiked.right[n + 2] = n % 3 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
    }
    for (const float mode : {0.0f, 1.0f}) {
        SCOPED_TRACE(mode);
        auto run = [&](const TStereoSignal& input) {
            TLilvInstance instance(world_, plugin_, kRate);
            EXPECT_TRUE(instance.Loaded());
            instance.Set("vocal_balance", 10.0f);
            instance.Set("mode", mode);
            return instance.Run(input, {512, 100, 4096});
        };
        const TStereoSignal reference = run(clean);
        const TStereoSignal output = run(spiked);
        EXPECT_TRUE(AllFinite(output));
        const std::size_t recovered = kTo + Latency44k() + 16384 + 1024;
        std::size_t firstDifferent = output.size();
        for (std::size_t n = recovered; n < output.size() && firstDifferent == output.size(); ++n) {
            if (output.left[n] != reference.left[n] || output.right[n] != reference.right[n]) firstDifferent = n;
        }
        EXPECT_EQ(firstDifferent, output.size()) << "the output differs from the clean stream's at frame "
                                                 << firstDifferent << ", recovery was due at " << recovered;
    }
}

// With the host's bufsz:maxBlockLength below the effect's block, the
// plug-in still gives the same bits.
TEST_P(Lv2Plugin, HostsLongestBlockIsHonoured) {
    const TStereoSignal input = Noise(30000, 13);
    TLilvInstance plain(world_, plugin_, kRate);
    TLilvInstance bounded(world_, plugin_, kRate, 256);
    ASSERT_TRUE(bounded.Loaded());
    const TStereoSignal a = plain.Run(input, {256});
    const TStereoSignal b = bounded.Run(input, {256, 17, 256, 100});
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

TEST_P(Lv2Plugin, RunDoesNotAllocate) {
    for (double rate : {44100.0, 96000.0, 192000.0}) {
        SCOPED_TRACE(rate);
        TLilvInstance instance(world_, plugin_, rate);
        ASSERT_TRUE(instance.Loaded());
        const TStereoSignal input = Noise(60000, 17);
        // Host buffers, allocated before the count starts.
        std::vector<float> in[2] = {input.left, input.right}, out[2] = {input.left, input.right};
        for (std::uint32_t c = 0; c < 2; ++c) {
            lilv_instance_connect_port(instance.get(), c, in[c].data());
            lilv_instance_connect_port(instance.get(), 2 + c, out[c].data());
        }
        // The controls changed while it runs, found before the count starts.
        float* lifter = instance.Port(4 + kEnableLifter);
        float* gain = instance.Port(4 + kGain);
        float* mode = instance.Port(4 + kMode);
        float* balance = instance.Port(4 + kParameterCount);
        const long before = AllocationCount();
        lilv_instance_run(instance.get(), 30000);  // long blocks, cut into pieces
        *lifter = 1.0f;
        *gain = 0.7f;
        *mode = 1.0f;
        *balance = 1.5f;
        for (int k = 0; k < 60; ++k) lilv_instance_run(instance.get(), 500);
        lilv_instance_activate(instance.get());
        lilv_instance_run(instance.get(), 700);
        EXPECT_EQ(AllocationCount(), before);
    }
}

// ---- What every plug-in of the bundle says about itself -----------------------------

// Who made it and under which licence (hosts list plug-ins by their author),
// and its stereo ports as groups with each channel named left or right, which
// hosts that build a stereo element need (GStreamer takes only such plug-ins).
TEST_P(Lv2Plugin, NamesItsMaintainerLicenceAndStereoGroups) {
    const TLilvWorld& world = world_;
    const LilvPlugin* plugin = plugin_;
    {
        LilvNode* author = lilv_plugin_get_author_name(plugin);
        ASSERT_NE(author, nullptr);
        EXPECT_STREQ(lilv_node_as_string(author), "Kestrovan developers");
        lilv_node_free(author);
        auto licence = world.Uri("http://usefulinc.com/ns/doap#license");
        LilvNodes* licences = lilv_plugin_get_value(plugin, licence.get());
        ASSERT_EQ(licences == nullptr ? 0u : lilv_nodes_size(licences), 1u);
        EXPECT_STREQ(lilv_node_as_uri(lilv_nodes_get_first(licences)), "http://opensource.org/licenses/MIT");
        lilv_nodes_free(licences);

        auto group = world.Uri(LV2_PORT_GROUPS__group);
        auto designation = world.Uri(LV2_CORE__designation);
        auto rdfType = world.Uri("http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
        const char* const channels[4] = {LV2_PORT_GROUPS__left, LV2_PORT_GROUPS__right, LV2_PORT_GROUPS__left,
                                         LV2_PORT_GROUPS__right};
        std::string groups[2];
        for (std::uint32_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            LilvNode* portGroup = lilv_port_get(plugin, port, group.get());
            LilvNode* channel = lilv_port_get(plugin, port, designation.get());
            ASSERT_NE(portGroup, nullptr);
            ASSERT_NE(channel, nullptr);
            EXPECT_STREQ(lilv_node_as_uri(channel), channels[i]);
            std::string& seen = groups[i / 2];
            if (seen.empty()) seen = lilv_node_as_uri(portGroup);
            EXPECT_EQ(seen, lilv_node_as_uri(portGroup)) << "both channels of a side in one group";
            auto groupClass = world.Uri(i < 2 ? LV2_PORT_GROUPS__InputGroup : LV2_PORT_GROUPS__OutputGroup);
            auto stereo = world.Uri(LV2_PORT_GROUPS__StereoGroup);
            EXPECT_TRUE(lilv_world_ask(world.get(), portGroup, rdfType.get(), groupClass.get()));
            EXPECT_TRUE(lilv_world_ask(world.get(), portGroup, rdfType.get(), stereo.get()));
            lilv_node_free(portGroup);
            lilv_node_free(channel);
        }
        EXPECT_NE(groups[0], groups[1]);
        for (const auto& [predicate, expected] : {std::pair{LV2_PORT_GROUPS__mainInput, groups[0]},
                                                  std::pair{LV2_PORT_GROUPS__mainOutput, groups[1]}}) {
            auto p = world.Uri(predicate);
            LilvNodes* main = lilv_plugin_get_value(plugin, p.get());
            ASSERT_NE(main, nullptr) << predicate;
            EXPECT_EQ(lilv_node_as_uri(lilv_nodes_get_first(main)), expected);
            lilv_nodes_free(main);
        }
    }
}

std::string PluginName(const ::testing::TestParamInfo<const TPluginDescription*>& test) { return TestName(*test.param); }
INSTANTIATE_TEST_SUITE_P(Bundle, Lv2Plugin, ::testing::ValuesIn(BundlePlugins()), PluginName);
INSTANTIATE_TEST_SUITE_P(HostBlocks, Lv2BlockSizes,
                         ::testing::Combine(::testing::ValuesIn(BundlePlugins()), ::testing::ValuesIn(BlockCases())),
                         [](const auto& test) {
                             return TestName(*std::get<0>(test.param)) + "Block" + std::get<1>(test.param).name;
                         });
INSTANTIATE_TEST_SUITE_P(Bundle, Lv2Signals, ::testing::ValuesIn(BundlePlugins()), PluginName);

}  // namespace
}  // namespace kestrovan::test
