// A small LV2 host on lilv, the library real hosts load plug-ins with: it
// finds our bundle in the build tree, instantiates a plug-in by URI and runs
// stereo audio through it in host blocks of given lengths.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lv2_signals.h"

namespace kestrovan::test {

// A URID map that hands out numbers from 1, as hosts' maps do.
class TUridMap {
public:
    TUridMap() { map_ = LV2_URID_Map{this, &TUridMap::Map}; }
    LV2_URID_Map* feature() { return &map_; }
    LV2_URID Id(const char* uri) { return Map(this, uri); }

private:
    static LV2_URID Map(LV2_URID_Map_Handle handle, const char* uri) {
        auto& ids = static_cast<TUridMap*>(handle)->ids_;
        auto [it, added] = ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1));
        return it->second;
    }
    std::map<std::string, LV2_URID> ids_;
    LV2_URID_Map map_{};
};

class TLilvWorld {
public:
    explicit TLilvWorld(const std::string& bundleFolder) : world_(lilv_world_new()) {
        LilvNode* bundle = lilv_new_file_uri(world_, nullptr, bundleFolder.c_str());
        lilv_world_load_bundle(world_, bundle);
        lilv_node_free(bundle);
    }
    ~TLilvWorld() { lilv_world_free(world_); }
    TLilvWorld(const TLilvWorld&) = delete;
    TLilvWorld& operator=(const TLilvWorld&) = delete;

    LilvWorld* get() const { return world_; }

    // The plug-in of that URI, or null.
    const LilvPlugin* Plugin(const char* uri) const {
        LilvNode* node = lilv_new_uri(world_, uri);
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
        lilv_node_free(node);
        return plugin;
    }

    // A node that frees itself.
    std::shared_ptr<LilvNode> Uri(const char* uri) const {
        return std::shared_ptr<LilvNode>(lilv_new_uri(world_, uri), lilv_node_free);
    }

private:
    LilvWorld* world_;
};

// One running instance with its port buffers. Control values are set by
// symbol; each starts at the port's default.
class TLilvInstance {
public:
    // MaxBlock > 0 passes bufsz:maxBlockLength (with a URID map) to the plug-in.
    TLilvInstance(const TLilvWorld& world, const LilvPlugin* plugin, double rate, std::int32_t maxBlock = 0)
        : world_(world), plugin_(plugin), maxBlock_(maxBlock) {
        const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
        values_.assign(ports, 0.0f);
        std::vector<float> defaults(ports);
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
        auto control = world.Uri(LILV_URI_CONTROL_PORT);
        auto input = world.Uri(LILV_URI_INPUT_PORT);
        for (std::uint32_t i = 0; i < ports; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            if (lilv_port_is_a(plugin, port, control.get())) {
                values_[i] = defaults[i];
                const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
                if (lilv_port_is_a(plugin, port, input.get())) indices_[symbol] = i;
                else latencyPort_ = i;
            }
        }
        std::vector<const LV2_Feature*> features;
        if (maxBlock_ > 0) {
            options_[0] = LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, urids_.Id(LV2_BUF_SIZE__maxBlockLength),
                                             sizeof(std::int32_t), urids_.Id(LV2_ATOM__Int), &maxBlock_};
            options_[1] = LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
            mapFeature_ = LV2_Feature{LV2_URID__map, urids_.feature()};
            optionsFeature_ = LV2_Feature{LV2_OPTIONS__options, options_};
            features = {&mapFeature_, &optionsFeature_};
        }
        features.push_back(nullptr);
        instance_ = lilv_plugin_instantiate(plugin, rate, features.data());
        if (instance_ == nullptr) return;
        for (std::uint32_t i = 0; i < ports; ++i) {
            if (i >= 4) lilv_instance_connect_port(instance_, i, &values_[i]);
        }
        lilv_instance_activate(instance_);
    }
    ~TLilvInstance() {
        if (instance_ != nullptr) {
            lilv_instance_deactivate(instance_);
            lilv_instance_free(instance_);
        }
    }
    TLilvInstance(const TLilvInstance&) = delete;
    TLilvInstance& operator=(const TLilvInstance&) = delete;

    bool Loaded() const { return instance_ != nullptr; }
    LilvInstance* get() const { return instance_; }

    void Set(const std::string& symbol, float value) { values_.at(indices_.at(symbol)) = value; }
    float Value(const std::string& symbol) const { return values_.at(indices_.at(symbol)); }
    float* Port(std::uint32_t index) { return &values_.at(index); }
    float Latency() const { return values_.at(latencyPort_); }
    void Activate() { lilv_instance_activate(instance_); }

    // Runs Input through the plug-in in host blocks of the lengths of
    // Blocks, taken in turn (and again from the first while input is left).
    TStereoSignal Run(const TStereoSignal& input, const std::vector<std::uint32_t>& blocks) {
        TStereoSignal output{std::vector<float>(input.size()), std::vector<float>(input.size())};
        // The host's own buffers, sized for the longest block, as hosts do.
        std::uint32_t longest = 1;
        for (std::uint32_t b : blocks) longest = std::max(longest, b);
        std::vector<float> in[2], out[2];
        for (int c = 0; c < 2; ++c) {
            in[c].resize(longest);
            out[c].resize(longest);
        }
        for (int c = 0; c < 2; ++c) {
            lilv_instance_connect_port(instance_, static_cast<std::uint32_t>(c), in[c].data());
            lilv_instance_connect_port(instance_, static_cast<std::uint32_t>(2 + c), out[c].data());
        }
        std::size_t done = 0;
        for (std::size_t k = 0; done < input.size(); ++k) {
            const std::size_t n = std::min<std::size_t>(blocks[k % blocks.size()], input.size() - done);
            std::copy_n(input.left.begin() + static_cast<std::ptrdiff_t>(done), n, in[0].begin());
            std::copy_n(input.right.begin() + static_cast<std::ptrdiff_t>(done), n, in[1].begin());
            lilv_instance_run(instance_, static_cast<std::uint32_t>(n));
            std::copy_n(out[0].begin(), n, output.left.begin() + static_cast<std::ptrdiff_t>(done));
            std::copy_n(out[1].begin(), n, output.right.begin() + static_cast<std::ptrdiff_t>(done));
            done += n;
        }
        return output;
    }

private:
    const TLilvWorld& world_;
    const LilvPlugin* plugin_;
    std::int32_t maxBlock_;
    TUridMap urids_;
    LV2_Options_Option options_[2]{};
    LV2_Feature mapFeature_{}, optionsFeature_{};
    LilvInstance* instance_ = nullptr;
    std::vector<float> values_;
    std::map<std::string, std::uint32_t> indices_;
    std::uint32_t latencyPort_ = 0;
};

}  // namespace kestrovan::test
