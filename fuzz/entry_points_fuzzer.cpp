// Drives the effect through its entry points with a sequence of calls decoded
// from the fuzzer's input: effects made and freed, formats checked and set
// (accepted ones and any other record), parameters stored with any float at
// any index, transforms of any length (below zero too) on noise or on the
// input's own bytes, stops and starts, the dirty flag and the name exports.
//
// Besides what the sanitizers catch, one property is checked: a stream of
// 32-bit floats whose input has only ever been finite noise must come out
// finite, whatever the parameters hold. (Raw input bytes may be NaN or
// infinite, and those samples rightly come out later, delayed.)
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "kestrovan/entry_points.h"

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t Word() {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        return w;
    }
    float Float() {
        const std::uint32_t bits = Word();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // Up to Count bytes of what is left, for raw sample data.
    std::size_t Take(void* to, std::size_t count) {
        const std::size_t n = count < size_ - at_ ? count : size_ - at_;
        if (n > 0) std::memcpy(to, data_ + at_, n);
        at_ += n;
        return n;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// What the harness knows of one effect: enough to tell when its output must
// be finite.
struct Effect {
    void* handle = nullptr;
    bool floatStereo = false;
    bool onlyNoise = true;  // has never been given raw bytes as samples
};

void PutFormat(unsigned char* record, int tag, int channels, std::uint32_t rate, int bits) {
    std::memset(record, 0, 18);
    record[0] = static_cast<unsigned char>(tag);
    record[1] = static_cast<unsigned char>(tag >> 8);
    record[2] = static_cast<unsigned char>(channels);
    for (int i = 0; i < 4; ++i) record[4 + i] = static_cast<unsigned char>(rate >> (8 * i));
    record[14] = static_cast<unsigned char>(bits);
}

// Every frame of work costs time; a run stops transforming beyond this.
constexpr long kFrameBudget = 50000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    std::vector<Effect> effects;
    std::vector<float> buffer;
    std::uint32_t noise = 12345u;
    long frames = 0;

    while (!in.Empty()) {
        const std::uint8_t op = in.Byte();
        const std::uint8_t which = in.Byte();
        Effect* e = effects.empty() ? nullptr : &effects[which % effects.size()];
        switch (op % 10) {
            case 0:
                if (effects.size() < 4) effects.push_back({TamselCreateEffect(), false, true});
                break;
            case 1:
                if (e != nullptr) {
                    TamselFreeEffect(e->handle);
                    *e = effects.back();
                    effects.pop_back();
                }
                break;
            case 2: {
                // A format: mostly an accepted one at a decoded rate, else a raw record.
                unsigned char record[18];
                const std::uint8_t kind = in.Byte();
                const std::uint32_t rate = in.Word();
                if (kind % 4 == 0) {
                    in.Take(record, sizeof record);
                } else {
                    PutFormat(record, kind % 4 == 1 ? 1 : 3, 2, rate, kind % 4 == 1 ? 16 : 32);
                }
                if (e != nullptr) {
                    const bool accepted = TamselCheckInputFormat(e->handle, record) == -1;
                    TamselSetInputFormat(e->handle, record);
                    e->floatStereo = accepted && record[0] == 3;
                }
                break;
            }
            case 3: {
                const auto index = static_cast<std::int8_t>(in.Byte());
                const float value = in.Float();
                if (e != nullptr) TamselSetParameter(e->handle, index % 20, value);
                break;
            }
            case 4:
                if (e != nullptr) {
                    const auto index = static_cast<std::int32_t>(static_cast<std::int8_t>(in.Byte()));
                    (void)TamselGetParameter(e->handle, index);
                    TamselSetParamsDirty(e->handle, in.Byte());
                    (void)TamselGetParamsDirty(e->handle);
                }
                break;
            case 5:
            case 6: {
                // Lengths: short and long ones, and the odd ones (0, below 0).
                const std::uint8_t shape = in.Byte();
                std::int32_t length = static_cast<std::int32_t>(in.Word() & 0x7FFF);
                if (shape % 16 == 0) length = -static_cast<std::int32_t>(in.Word() & 0x7FFFFFFF) - 1;
                if (shape % 16 == 1) length = 0;
                if (shape % 16 == 2) length &= 0x1FF;
                if (e == nullptr) break;
                const std::int32_t valid = length > 0 ? length : 0;
                if (frames + valid > kFrameBudget) break;
                frames += valid;
                buffer.assign(static_cast<std::size_t>(valid) * 2, 0.0f);
                if (shape & 0x80) {
                    // The input's own bytes as samples: any bit pattern.
                    in.Take(buffer.data(), buffer.size() * sizeof(float));
                    e->onlyNoise = false;
                } else {
                    for (float& s : buffer) {
                        noise = noise * 1664525u + 1013904223u;
                        s = static_cast<float>(static_cast<double>(noise >> 8) / 8388608.0 - 1.0);
                    }
                }
                TamselTransformInPlace(e->handle, valid > 0 || (shape & 0x40) ? buffer.data() : nullptr, length);
                if (e->onlyNoise && e->floatStereo) {
                    for (float s : buffer) {
                        if (!std::isfinite(s)) std::abort();
                    }
                }
                break;
            }
            case 7:
                if (e != nullptr) {
                    TamselStopTransform(e->handle);
                    TamselStartTransform(e->handle);
                }
                break;
            case 8: {
                char text[80];
                const auto maxLen = static_cast<std::int32_t>(static_cast<std::int8_t>(in.Byte())) % 79;
                TamselEffectName(text, maxLen);
                TamselEffectDesc(text, maxLen);
                unsigned char guid[16];
                TamselEffectCLSID(guid);
                TamselPropertiesCLSID(guid);
                break;
            }
            default:
                // The null arguments: each must leave everything as it was.
                TamselEffectName(nullptr, 0);
                TamselEffectCLSID(nullptr);
                if (e != nullptr) {
                    (void)TamselCheckInputFormat(e->handle, nullptr);
                    TamselSetInputFormat(e->handle, nullptr);
                    TamselTransformInPlace(e->handle, nullptr, 512);
                }
                break;
        }
    }
    for (Effect& e : effects) TamselFreeEffect(e.handle);
    return 0;
}
