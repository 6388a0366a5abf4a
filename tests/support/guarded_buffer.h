// An array between guard markers, for kernels that must read and write only
// their own elements: the data starts Offset elements past the guard, so a
// kernel also meets it off the vector's alignment, and GuardsIntact tells
// whether anything outside was written.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace kestrovan::test {

template <class T>
class Guarded {
public:
    static constexpr std::size_t kGuard = 3;

    // Values, after kGuard + Offset markers and before kGuard markers.
    explicit Guarded(const std::vector<T>& values, std::size_t offset = 0, T marker = DefaultMarker())
        : head_(kGuard + offset),
          count_(values.size()),
          size_(head_ + count_ + kGuard),
          marker_(marker),
          buffer_(new T[size_]) {
        for (std::size_t i = 0; i < size_; ++i) buffer_[i] = marker;
        for (std::size_t i = 0; i < count_; ++i) buffer_[head_ + i] = values[i];
    }
    T* data() { return buffer_.get() + head_; }
    std::vector<T> values() const { return std::vector<T>(buffer_.get() + head_, buffer_.get() + head_ + count_); }
    bool GuardsIntact() const {
        for (std::size_t i = 0; i < size_; ++i) {
            if ((i < head_ || i >= head_ + count_) && !(buffer_[i] == marker_)) return false;
        }
        return true;
    }

private:
    static T DefaultMarker() {
        if constexpr (std::is_same_v<T, bool>) {
            return true;
        } else {
            return static_cast<T>(-12345.5);
        }
    }

    std::size_t head_;
    std::size_t count_;
    std::size_t size_;
    T marker_;
    std::unique_ptr<T[]> buffer_;
};

}  // namespace kestrovan::test
