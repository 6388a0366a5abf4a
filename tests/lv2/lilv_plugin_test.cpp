// The LV2 bundle as real hosts see it: loaded from the build tree by lilv,
// its description read back and its plug-in run in host blocks of many
// lengths.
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
#include <vector>

#include "kestrovan/parameters.h"
#include "kestrovan/presets.h"
#include "lilv_host.h"
#include "support/allocation_counter.h"
#include "lv2/plugin_description.h"

namespace kestrovan::test {
namespace {

using lv2::kKestrovanPlugin;

const char* const kUri = "urn:kestrovan:lv2:kestrovan";
constexpr double kRate = 44100.0;
constexpr std::size_t kLatency44k = 6195;  // one block of 4915 frames plus the transform's 1280

class Lv2Bundle : public ::testing::Test {
protected:
    Lv2Bundle() : world_(KESTROVAN_LV2_BUNDLE), plugin_(world_.Plugin(kUri)) {}
    void SetUp() override { ASSERT_NE(plugin_, nullptr) << "no plug-in " << kUri << " in " << KESTROVAN_LV2_BUNDLE; }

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

    TLilvWorld world_;
    const LilvPlugin* plugin_;
};

// ---- What hosts read ------------------------------------------------------------

TEST_F(Lv2Bundle, PortsComeInTheirOrderWithTheEditorsWords) {
    // Audio, the 16 parameters, Vocal Balance, latency.
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin_), 4u + kParameterCount + 2u);
    const char* audio[4] = {"in_left", "in_right", "out_left", "out_right"};
    for (std::uint32_t i = 0; i < 4; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
        EXPECT_TRUE(IsA(port, LILV_URI_AUDIO_PORT)) << i;
        EXPECT_TRUE(IsA(port, i < 2 ? LILV_URI_INPUT_PORT : LILV_URI_OUTPUT_PORT)) << i;
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin_, port)), audio[i]);
    }
    std::vector<float> minimum(25), maximum(25), defaults(25);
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

    const std::uint32_t balanceIndex = 4u + kParameterCount;
    const LilvPort* balance = lilv_plugin_get_port_by_index(plugin_, balanceIndex);
    EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin_, balance)), "vocal_balance");
    LilvNode* balanceName = lilv_port_get_name(plugin_, balance);
    EXPECT_STREQ(lilv_node_as_string(balanceName), "Vocal Balance");
    lilv_node_free(balanceName);
    EXPECT_TRUE(IsA(balance, LILV_URI_CONTROL_PORT));
    EXPECT_TRUE(IsA(balance, LILV_URI_INPUT_PORT));
    EXPECT_EQ(defaults[balanceIndex], 0.0f);
    EXPECT_EQ(minimum[balanceIndex], -20.0f);
    EXPECT_EQ(maximum[balanceIndex], 20.0f);
    EXPECT_TRUE(PortHas(balance, "http://lv2plug.in/ns/extensions/units#unit",
                        "http://lv2plug.in/ns/extensions/units#db"));
    EXPECT_FALSE(PortHas(balance, LV2_CORE__portProperty, LV2_CORE__enumeration));

    const LilvPort* latency = lilv_plugin_get_port_by_index(plugin_, 4u + kParameterCount + 1u);
    EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin_, latency)), "latency");
    EXPECT_TRUE(IsA(latency, LILV_URI_CONTROL_PORT));
    EXPECT_TRUE(IsA(latency, LILV_URI_OUTPUT_PORT));
    EXPECT_TRUE(PortHas(latency, LV2_CORE__portProperty, LV2_CORE__reportsLatency));
    EXPECT_TRUE(PortHas(latency, LV2_CORE__portProperty, LV2_CORE__integer));
    EXPECT_TRUE(lilv_plugin_has_latency(plugin_));
    EXPECT_EQ(lilv_plugin_get_latency_port_index(plugin_), 4u + kParameterCount + 1u);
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
TEST_F(Lv2Bundle, ScalePointsComeBackInTheOrderOfLilvsRecordsNotOfTheirValues) {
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

TEST_F(Lv2Bundle, PresetsAreTheTablesPresets) {
    auto presetClass = world_.Uri(LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related(plugin_, presetClass.get());
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(static_cast<int>(lilv_nodes_size(presets)), kPresetCount);
    TUridMap urids;
    for (const TPreset& preset : kPresets) {
        SCOPED_TRACE(preset.name);
        const std::string uri = std::string(kUri) + ":preset:" + preset.symbol;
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

class Lv2BlockSizes : public Lv2Bundle, public ::testing::WithParamInterface<TBlockCase> {};

// Both methods off, the effect only transforms and resynthesises: the
// output is the input, delayed by exactly what the latency port says.
TEST_P(Lv2BlockSizes, MethodsOffGiveTheInputDelayedByTheReportedLatency) {
    TLilvInstance instance(world_, plugin_, kRate);
    ASSERT_TRUE(instance.Loaded());
    instance.Set("enable_center_channel_method", 0.0f);
    instance.Set("enable_cepstral_lifter_method", 0.0f);
    const TStereoSignal input = Noise(static_cast<int>(kLatency44k) + 12000, 7);
    const TStereoSignal output = instance.Run(input, GetParam().blocks);
    EXPECT_EQ(instance.Latency(), static_cast<float>(kLatency44k));
    const std::size_t measured = BestDelay(input, output, 30000);
    std::cout << "[ measured ] block " << GetParam().name << ": delay " << measured << " frames, latency port "
              << instance.Latency() << "\n";
    EXPECT_EQ(measured, kLatency44k);
    EXPECT_LT(DelayedDifference(input, output, kLatency44k), 1e-5);
    // Before that, only the transforms' rounding of the silence they start from.
    for (std::size_t n = 0; n < kLatency44k; ++n) ASSERT_LT(std::fabs(output.left[n]), 1e-6f) << n;
}

// The stream is buffered whatever the host's blocks, so with both methods
// on the output is the same, bit for bit, for every way of cutting it.
TEST_P(Lv2BlockSizes, MethodsOnGiveTheSameBitsForEveryBlockSize) {
    const TStereoSignal input = Noise(40000, 11);
    auto run = [&](const std::vector<std::uint32_t>& blocks) {
        TLilvInstance instance(world_, plugin_, kRate);
        EXPECT_TRUE(instance.Loaded());
        instance.Set("enable_cepstral_lifter_method", 1.0f);
        return instance.Run(input, blocks);
    };
    const TStereoSignal reference = run({4915});
    const TStereoSignal output = run(GetParam().blocks);
    ASSERT_TRUE(AllFinite(output));
    for (std::size_t n = 0; n < input.size(); ++n) {
        ASSERT_EQ(std::memcmp(&output.left[n], &reference.left[n], sizeof(float)), 0) << "frame " << n;
        ASSERT_EQ(std::memcmp(&output.right[n], &reference.right[n], sizeof(float)), 0) << "frame " << n;
    }
    // And it did something: the methods changed the input.
    EXPECT_GT(DelayedDifference(input, output, kLatency44k), 0.01);
}

INSTANTIATE_TEST_SUITE_P(HostBlocks, Lv2BlockSizes, ::testing::ValuesIn(BlockCases()),
                         [](const ::testing::TestParamInfo<TBlockCase>& blockCase) {
                             return std::string("Block") + blockCase.param.name;
                         });

// The latency port follows the rate, and the output has exactly that delay.
TEST_F(Lv2Bundle, LatencyFollowsTheSampleRate) {
    const struct {
        double rate;
        std::size_t latency;
    } cases[] = {
        {22050, 6195},  {44100, 6195},   {48000, 6195},   {50000, 6195},   {50001, 12390},
        {96000, 12390}, {100000, 12390}, {100001, 24781}, {192000, 24781},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        TLilvInstance instance(world_, plugin_, c.rate);
        ASSERT_TRUE(instance.Loaded());
        instance.Set("enable_center_channel_method", 0.0f);
        const TStereoSignal input = Noise(static_cast<int>(c.latency) + 6000, 3);
        const TStereoSignal output = instance.Run(input, {512});
        EXPECT_EQ(instance.Latency(), static_cast<float>(c.latency));
        EXPECT_EQ(BestDelay(input, output, c.latency + 1000), c.latency);
        EXPECT_LT(DelayedDifference(input, output, c.latency), 1e-5);
    }
}

TEST_F(Lv2Bundle, RefusesRatesTheEffectCannotCount) {
    for (double rate : {0.0, -44100.0, 0.4, std::numeric_limits<double>::quiet_NaN(), 1e12}) {
        LilvInstance* instance = lilv_plugin_instantiate(plugin_, rate, nullptr);
        EXPECT_EQ(instance, nullptr) << rate;
        if (instance != nullptr) lilv_instance_free(instance);
    }
}

// Levels of the last 16384 frames of the output against the input's, in dB.
struct TLevels {
    double left, right;
};
TLevels LevelChange(const TStereoSignal& input, const TStereoSignal& output) {
    const std::size_t from = output.size() - 16384, to = output.size();
    return {LevelDb(output.left, from, to) - LevelDb(input.left, from - kLatency44k, to - kLatency44k),
            LevelDb(output.right, from, to) - LevelDb(input.right, from - kLatency44k, to - kLatency44k)};
}

TLevels RunTones(const TLilvWorld& world, const LilvPlugin* plugin, const TStereoSignal& input,
                 const std::map<std::string, float>& settings) {
    TLilvInstance instance(world, plugin, kRate);
    EXPECT_TRUE(instance.Loaded());
    for (const auto& [symbol, value] : settings) instance.Set(symbol, value);
    return LevelChange(input, instance.Run(input, {1024}));
}

TEST_F(Lv2Bundle, RemoveTakesTheCentreOutAndIsolateKeepsOnlyIt) {
    const int frames = static_cast<int>(kLatency44k) + 40000;
    const TStereoSignal centred = CentredTone(frames, kRate, 1000.0);
    const TStereoSignal panned = PannedTones(frames, kRate);
    for (float mode : {0.0f, 1.0f}) {
        SCOPED_TRACE(mode == 0.0f ? "Remove" : "Isolate");
        const TLevels c = RunTones(world_, plugin_, centred, {{"mode", mode}});
        const TLevels p = RunTones(world_, plugin_, panned, {{"mode", mode}});
        std::cout << "[ measured ] " << (mode == 0.0f ? "Remove" : "Isolate") << ": centred tone " << c.left
                  << " dB, panned tones " << p.left << " / " << p.right << " dB\n";
        const TLevels& taken = mode == 0.0f ? c : p;
        const TLevels& kept = mode == 0.0f ? p : c;
        EXPECT_LT(taken.left, -20.0);
        EXPECT_LT(taken.right, -20.0);
        EXPECT_NEAR(kept.left, 0.0, 0.5);
        EXPECT_NEAR(kept.right, 0.0, 0.5);
    }
}

// Vocal Balance centres a voice that is louder on one side for the effect
// and gives the mix its balance back: a tone 2 dB louder on the left
// escapes the defaults and is taken out at a balance of 2 dB, and with both
// methods off the scaling undoes itself.
TEST_F(Lv2Bundle, VocalBalanceTakesOutAnOffCentreToneAndUndoesItself) {
    const int frames = static_cast<int>(kLatency44k) + 40000;
    const double louder = std::pow(10.0, 2.0 / 20.0);
    const TStereoSignal offCentre = Tones(frames, kRate, 1000.0, 0.5 * louder, 1000.0, 0.5);
    const TLevels plain = RunTones(world_, plugin_, offCentre, {});
    const TLevels balanced = RunTones(world_, plugin_, offCentre, {{"vocal_balance", 2.0f}});
    std::cout << "[ measured ] tone 2 dB left: " << plain.left << " dB plain, " << balanced.left
              << " dB at a Vocal Balance of 2 dB\n";
    EXPECT_GT(plain.left, -3.0);
    EXPECT_LT(balanced.left, plain.left - 20.0);
    EXPECT_LT(balanced.right, plain.right - 20.0);

    const TStereoSignal noise = Noise(frames, 11);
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

TEST_F(Lv2Bundle, EveryPresetLoadsAndRuns) {
    const int frames = static_cast<int>(kLatency44k) + 40000;
    const TStereoSignal centred = CentredTone(frames, kRate, 1000.0);
    const TStereoSignal panned = PannedTones(frames, kRate);
    TUridMap urids;
    for (const TPreset& preset : kPresets) {
        SCOPED_TRACE(preset.name);
        const std::string uri = std::string(kUri) + ":preset:" + preset.symbol;
        auto node = world_.Uri(uri.c_str());
        auto values = PresetValues(world_, node.get(), urids);
        for (auto it = values.begin(); it != values.end();) it = it->first.rfind("(label)", 0) == 0 ? values.erase(it) : std::next(it);
        ASSERT_EQ(values.size(), static_cast<std::size_t>(kParameterCount));
        const TLevels c = RunTones(world_, plugin_, centred, values);
        const TLevels p = RunTones(world_, plugin_, panned, values);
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
TEST_F(Lv2Bundle, ControlValuesReachTheEffect) {
    const struct {
        float gain;
        double expectedDb;
    } cases[] = {{0.5f, 0.0}, {0.65f, 6.0}, {1.0f, 20.0}, {7.0f, 20.0}, {-3.0f, -20.0},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0}};
    const TStereoSignal input = Noise(static_cast<int>(kLatency44k) + 20000, 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gain);
        TLilvInstance instance(world_, plugin_, kRate);
        instance.Set("enable_center_channel_method", 0.0f);
        instance.Set("gain", 1.0f);
        instance.Run(Noise(3000, 1), {1000});  // the stream starts at +20 dB...
        instance.Set("gain", c.gain);          // ...and goes on at the value under test
        instance.Activate();
        const TStereoSignal output = instance.Run(input, {1000});
        EXPECT_NEAR(LevelChange(input, output).left, c.expectedDb, 0.01);
    }
}

TEST_F(Lv2Bundle, NonFiniteInputBecomesSilenceAndTheStreamGoesOn) {
    TLilvInstance instance(world_, plugin_, kRate);
    instance.Set("enable_cepstral_lifter_method", 1.0f);
    TStereoSignal input = CentredTone(60000, kRate, 440.0);
    for (std::size_t n = 1000; n < 3000; n += 7) {
        input.left[n] = std::numeric_limits<float>::quiet_NaN();
        input.right[n + 1] = n % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    const TStereoSignal output = instance.Run(input, {512});
    EXPECT_TRUE(AllFinite(output));
}

// With the host's bufsz:maxBlockLength below the effect's block, the
// plug-in still gives the same bits.
TEST_F(Lv2Bundle, HostsLongestBlockIsHonoured) {
    const TStereoSignal input = Noise(30000, 13);
    TLilvInstance plain(world_, plugin_, kRate);
    TLilvInstance bounded(world_, plugin_, kRate, 256);
    ASSERT_TRUE(bounded.Loaded());
    const TStereoSignal a = plain.Run(input, {256});
    const TStereoSignal b = bounded.Run(input, {256, 17, 256, 100});
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

TEST_F(Lv2Bundle, RunDoesNotAllocate) {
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
        const long before = AllocationCount();
        lilv_instance_run(instance.get(), 30000);  // long blocks, cut into pieces
        *lifter = 1.0f;
        *gain = 0.7f;
        for (int k = 0; k < 60; ++k) lilv_instance_run(instance.get(), 500);
        EXPECT_EQ(AllocationCount(), before);
    }
}

// ---- What every plug-in of the bundle says about itself -----------------------------

// Who made it and under which licence (hosts list plug-ins by their author),
// and its stereo ports as groups with each channel named left or right, which
// hosts that build a stereo element need (GStreamer takes only such plug-ins).
TEST(Lv2BundlePlugins, NameTheirMaintainerLicenceAndStereoGroups) {
    TLilvWorld world(KESTROVAN_LV2_BUNDLE);
    for (const char* uri : {"urn:kestrovan:lv2:kestrovan", "urn:kestrovan:lv2:kestrovan-hq"}) {
        SCOPED_TRACE(uri);
        const LilvPlugin* plugin = world.Plugin(uri);
        ASSERT_NE(plugin, nullptr);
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

// ---- Kestrovan HQ -----------------------------------------------------------------

// The high-quality mode in the same bundle: the effect's 16 controls and the
// Vocal Balance, a latency (16704 frames per rate class) that
// does not depend on the host's blocks.
class Lv2HighQuality : public ::testing::Test {
protected:
    static constexpr const char* kHighQualityUri = "urn:kestrovan:lv2:kestrovan-hq";
    Lv2HighQuality() : world_(KESTROVAN_LV2_BUNDLE), plugin_(world_.Plugin(kHighQualityUri)) {}
    void SetUp() override { ASSERT_NE(plugin_, nullptr) << "no plug-in " << kHighQualityUri; }

    TLilvWorld world_;
    const LilvPlugin* plugin_;
};

TEST_F(Lv2HighQuality, HasTheSixteenControlsAndTheVocalBalance) {
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin_), 4u + kParameterCount + 2u);
    LilvNode* name = lilv_plugin_get_name(plugin_);
    EXPECT_STREQ(lilv_node_as_string(name), "Kestrovan HQ");
    lilv_node_free(name);
    for (int i = 0; i < kParameterCount; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, 4u + static_cast<std::uint32_t>(i));
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin_, port)), kParameters[i].symbol);
    }
    const LilvPort* balance = lilv_plugin_get_port_by_index(plugin_, 4u + kParameterCount);
    EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin_, balance)), "vocal_balance");
    LilvNode* minimum = nullptr;
    LilvNode* maximum = nullptr;
    LilvNode* standard = nullptr;
    lilv_port_get_range(plugin_, balance, &standard, &minimum, &maximum);
    EXPECT_EQ(lilv_node_as_float(minimum), -10.0f);
    EXPECT_EQ(lilv_node_as_float(maximum), 10.0f);
    EXPECT_EQ(lilv_node_as_float(standard), 0.0f);
    lilv_node_free(minimum);
    lilv_node_free(maximum);
    lilv_node_free(standard);
}

// With the method off the output is the input delayed by exactly what the
// latency port says, at every rate class and for every way of cutting the
// stream into host blocks.
TEST_F(Lv2HighQuality, WithTheMethodOffTheOutputIsTheInputDelayedByTheReportedLatency) {
    const struct {
        double rate;
        std::size_t latency;
        std::vector<std::uint32_t> blocks;
    } cases[] = {{44100, 16704, {1, 100, 4096}}, {48000, 16704, {8192}}, {96000, 33408, {333, 1000}},
                 {192000, 66816, {512}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        TLilvInstance instance(world_, plugin_, c.rate);
        ASSERT_TRUE(instance.Loaded());
        instance.Set("enable_center_channel_method", 0.0f);
        const TStereoSignal input = Noise(static_cast<int>(c.latency) + 9000, 3);
        const TStereoSignal output = instance.Run(input, c.blocks);
        EXPECT_EQ(instance.Latency(), static_cast<float>(c.latency));
        EXPECT_EQ(BestDelay(input, output, c.latency + 1000), c.latency);
        EXPECT_LT(DelayedDifference(input, output, c.latency), 1e-5);
    }
}

// A centred tone goes and hard-panned ones stay; a tone 2 dB louder on the
// left goes too once the Vocal Balance says where it sits.
TEST_F(Lv2HighQuality, RemoveTakesTheCentreOutAtTheVocalBalance) {
    constexpr std::size_t kLatency = 16704;
    const int frames = static_cast<int>(kLatency) + 40000;
    auto change = [&](const TStereoSignal& input, float balance) {
        TLilvInstance instance(world_, plugin_, kRate);
        EXPECT_TRUE(instance.Loaded());
        instance.Set("vocal_balance", balance);
        const TStereoSignal output = instance.Run(input, {1024});
        const std::size_t from = output.size() - 16384, to = output.size();
        return TLevels{LevelDb(output.left, from, to) - LevelDb(input.left, from - kLatency, to - kLatency),
                       LevelDb(output.right, from, to) - LevelDb(input.right, from - kLatency, to - kLatency)};
    };
    const TLevels centred = change(CentredTone(frames, kRate, 1000.0), 0.0f);
    const TLevels panned = change(PannedTones(frames, kRate), 0.0f);
    const TStereoSignal offCentre = Tones(frames, kRate, 1000.0, 0.5, 1000.0, 0.5 * std::pow(10.0, -2.0 / 20.0));
    const TLevels atBalance = change(offCentre, 2.0f);
    const TLevels atCentre = change(offCentre, 0.0f);
    std::cout << "[ measured ] centred tone " << centred.left << " dB, panned tones " << panned.left << " / "
              << panned.right << " dB, 2 dB off centre " << atBalance.left << " dB at its balance, " << atCentre.left
              << " dB at the centre\n";
    EXPECT_LT(centred.left, -30.0);
    EXPECT_LT(centred.right, -30.0);
    EXPECT_NEAR(panned.left, 0.0, 0.5);
    EXPECT_NEAR(panned.right, 0.0, 0.5);
    EXPECT_LT(atBalance.left, -20.0);
    EXPECT_LT(atBalance.right, -20.0);
    EXPECT_GT(atCentre.left, -10.0);
}

// Huge finite input, spikes of +-1e30 and the largest floats (at a Vocal
// Balance that scales one channel up by 10 dB more): the output stays
// finite, and once the spikes have left the long block (its 16384 frames
// after the latency) it is what the same stream without them gives, bit for
// bit, in Remove and in Isolate.
TEST_F(Lv2HighQuality, HugeFiniteInputGivesAFiniteOutputAndTheStreamRecovers) {
    constexpr std::size_t kLatency = 16704;
    constexpr std::size_t kFrom = 20000, kTo = 24000;
    const TStereoSignal clean = Noise(static_cast<int>(kLatency) + 80000, 23);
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
        const std::size_t recovered = kTo + kLatency + 16384 + 1024;
        std::size_t firstDifferent = output.size();
        for (std::size_t n = recovered; n < output.size() && firstDifferent == output.size(); ++n) {
            if (output.left[n] != reference.left[n] || output.right[n] != reference.right[n]) firstDifferent = n;
        }
        EXPECT_EQ(firstDifferent, output.size()) << "the output differs from the clean stream's at frame "
                                                 << firstDifferent << ", recovery was due at " << recovered;
    }
}

TEST_F(Lv2HighQuality, RunDoesNotAllocate) {
    for (double rate : {44100.0, 96000.0, 192000.0}) {
        SCOPED_TRACE(rate);
        TLilvInstance instance(world_, plugin_, rate);
        ASSERT_TRUE(instance.Loaded());
        const TStereoSignal input = Noise(60000, 17);
        std::vector<float> in[2] = {input.left, input.right}, out[2] = {input.left, input.right};
        for (std::uint32_t c = 0; c < 2; ++c) {
            lilv_instance_connect_port(instance.get(), c, in[c].data());
            lilv_instance_connect_port(instance.get(), 2 + c, out[c].data());
        }
        float* balance = instance.Port(4 + kParameterCount);
        float* mode = instance.Port(4 + kMode);
        const long before = AllocationCount();
        lilv_instance_run(instance.get(), 30000);
        *balance = 1.5f;
        *mode = 1.0f;
        for (int k = 0; k < 60; ++k) lilv_instance_run(instance.get(), 500);
        EXPECT_EQ(AllocationCount(), before);
    }
}

}  // namespace
}  // namespace kestrovan::test
