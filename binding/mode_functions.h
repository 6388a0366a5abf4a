// What each mode of the effect binding is made of: plain functions over the
// mode's own state, one table per mode (standard_binding.cpp,
// high_quality_binding.cpp). TEffectBinding checks every argument before it
// calls them, so a mode's functions take the index in range, the value
// within its control's range and Frames from 0 up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kestrovan/effect_binding.h"

namespace kestrovan {

struct TEffectBinding::TModeFunctions {
    // The mode's state for Rate, with Latency and FirstCallAbove filled in;
    // null and a one-line reason in Error when it cannot be made.
    void* (*open)(std::uint32_t rate, TStreaming streaming, const host::EntryPoints* api, std::int32_t& latency,
                  std::int32_t& firstCallAbove, std::string& error);
    void (*close)(void* state);
    void (*setControl)(void* state, int index, float value);
    void (*reset)(void* state);
    void (*process)(void* state, float* interleaved, std::int32_t frames);
};

namespace binding {

extern const TEffectBinding::TModeFunctions kStandardFunctions;
extern const TEffectBinding::TModeFunctions kHighQualityFunctions;

// Each mode's functions, in the order of TEffectMode.
inline const TEffectBinding::TModeFunctions* const kModeFunctions[] = {&kStandardFunctions, &kHighQualityFunctions};
static_assert(sizeof kModeFunctions / sizeof kModeFunctions[0] == static_cast<std::size_t>(kModeCount),
              "functions for every mode of kModes");

}  // namespace binding
}  // namespace kestrovan
