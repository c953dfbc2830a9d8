#include "engine/dsplibv1/InstructionSet.h"

#include <cstdlib>
#include <cstring>

namespace Volmane::dsplibv1 {

namespace detail {

constinit std::atomic<uint8_t> gChoice{0};

} // namespace detail

namespace {

uint8_t Detect() noexcept
{
    __builtin_cpu_init(); // may run before libgcc's own constructor
    const char* forced = std::getenv("VOLMANE_INSTRUCTION_SET");
    if (forced != nullptr && std::strcmp(forced, "base") == 0) {
        return detail::kChoiceMade;
    }
    uint8_t choice = detail::kChoiceMade;
    if (__builtin_cpu_supports("avx2") != 0) {
        choice |= detail::kChoiceAvx2;
        if (__builtin_cpu_supports("fma") != 0) {
            choice |= detail::kChoiceAvx2Fma;
        }
    }
    return choice;
}

// Made when the library is loaded, before any audio thread asks: the block loops then never
// reach the guarded detection below.
[[maybe_unused]] const uint8_t kChoiceAtLoad = detail::MakeChoice();

} // namespace

uint8_t detail::MakeChoice() noexcept
{
    // Detected once (the guard keeps the processor probe to one thread), then published.
    static const uint8_t choice = Detect();
    gChoice.store(choice, std::memory_order_relaxed);
    return choice;
}

} // namespace Volmane::dsplibv1
