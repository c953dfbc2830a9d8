// halvern-fftwisdom OUTPUT: measures the FFT sizes the engine plans and writes FFTW's record of
// the fastest algorithms to OUTPUT, for the plug-in bundle to carry beside the engine library.
#include <cstdio>
#include <exception>

#include "basictools/FFTWorkspace.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    try {
        if (!Volmane::FFTWorkspace::WriteWisdom(argv[1])) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
