#include "engine/instrument/modules/ComplexOscPartOne.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <vector>
#include <cmath>
using namespace Volmane;
using namespace Volmane::HalvernEngine;

static void Run(ComplexOscPartOne& m, std::vector<float>& o0, std::vector<float>& o1, float k0, float k1, float k2, int n) {
    o0.assign(n, 0); o1.assign(n, 0);
    std::vector<float> i0(n, k0), i1(n, k1), i2(n, k2);
    float* ins[3] = {i0.data(), i1.data(), i2.data()};
    for (int s = 0; s < n; s += 256) {
        int c = std::min(256, n - s);
        float* ii[3] = {ins[0] + s, ins[1] + s, ins[2] + s};
        float* oo[2] = {o0.data() + s, o1.data() + s};
        dsplibv1::ModuleProcessData d; d.mInputs = ii; d.mInputCount = 3; d.mOutputs = oo; d.mOutputCount = 2; d.mSampleCount = c;
        m.Process(d);
    }
}
static double Freq(const std::vector<float>& x, float fs) {
    double mean = 0; for (float v : x) mean += v; mean /= x.size();
    int first = -1, last = -1, count = 0;
    for (size_t i = 1; i < x.size(); ++i) if (x[i-1] < mean && x[i] >= mean) { if (first < 0) first = i; last = i; ++count; }
    if (count < 2) return 0; return (count - 1) * fs / double(last - first);
}
TEST(Probe, Print) {
    for (float fs : {48000.f, 96000.f}) {
    ComplexOscPartOne m; m.SetSampleRate(fs);
    m.SetParameter(7, 1.0f); // keyboard
    std::vector<float> o0, o1;
    Run(m, o0, o1, 0, 0, 0, 64);
    for (int i = 0; i < 8; ++i) printf("%d %g %g\n", i, o0[i], o1[i]);
    for (float pa : {0.f, 0.5f, 1.f}) for (float off : {0.f, 0.5f, 1.f}) for (float k : {0.f, 1.2f, 2.4f, 6.0f}) {
        m.SetParameter(0, pa); m.SetParameter(3, off);
        Run(m, o0, o1, k, 0, 0, int(fs));
        std::vector<float> tail(o0.begin() + fs/2, o0.end());
        float mn=1e9,mx=-1e9; bool fin=true; for(float v:tail){mn=std::min(mn,v);mx=std::max(mx,v); fin &= std::isfinite(v);}
        printf("fs %g pa %g off %g k %g freq %g range %g..%g fin %d\n", fs, pa, off, k, Freq(tail, fs), mn, mx, fin);
    }
    }
}
