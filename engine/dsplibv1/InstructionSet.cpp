#include "engine/dsplibv1/InstructionSet.h"

#include <cstdlib>
#include <cstring>

namespace Volmane::dsplibv1 {

namespace {

struct Choice {
    bool avx2 = false;
    bool avx2Fma = false;
};

Choice Detect() noexcept
{
    __builtin_cpu_init(); // may run before libgcc's own constructor
    const char* forced = std::getenv("VOLMANE_INSTRUCTION_SET");
    if (forced != nullptr && std::strcmp(forced, "base") == 0) {
        return {};
    }
    Choice choice;
    choice.avx2 = __builtin_cpu_supports("avx2") != 0;
    choice.avx2Fma = choice.avx2 && __builtin_cpu_supports("fma") != 0;
    return choice;
}

// Made on first use (a static initialiser of another file may ask first), then constant.
const Choice& TheChoice() noexcept
{
    static const Choice choice = Detect();
    return choice;
}

} // namespace

bool UseAvx2() noexcept
{
    return TheChoice().avx2;
}

bool UseAvx2Fma() noexcept
{
    return TheChoice().avx2Fma;
}

} // namespace Volmane::dsplibv1
