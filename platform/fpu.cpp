#include "platform/fpu.h"

#include <atomic>

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace kestrovan::platform {
namespace {

constexpr unsigned short kExceptionMasks = 0x3F;

// The library's default control word; each masking ORs the masks into it and
// keeps the result, exactly as the frame's entry convention asks.
std::atomic<unsigned short> defaultControlWord{0x1332};

}  // namespace

unsigned short DefaultControlWord() { return defaultControlWord.load(std::memory_order_relaxed); }

void MaskFloatingPointExceptions() {
    const unsigned short word =
        static_cast<unsigned short>(defaultControlWord.load(std::memory_order_relaxed) | kExceptionMasks);
    defaultControlWord.store(word, std::memory_order_relaxed);
#if defined(__i386__) || defined(__x86_64__)
    __asm__ __volatile__("fldcw %0" : : "m"(word));
    _mm_setcsr(_mm_getcsr() | _MM_MASK_MASK);
#endif
}

}  // namespace kestrovan::platform
