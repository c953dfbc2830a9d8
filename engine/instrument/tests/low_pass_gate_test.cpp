#include "engine/instrument/modules/LowPassGate.h"
#include "engine/parameters/EngineParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

void ApplyGateConversions(LowPassGate& ioGate)
{
    for (const EngineParameter& p : kEngineParameters) {
        if (p.owner != ModuleId::Gate1) continue;
        const ParameterConversion& c = p.conversion;
        if (c.kind == ConversionKind::Stepped) ioGate.SetParameterStepCount(p.index, c.positions);
        else if (c.kind != ConversionKind::None)
            ioGate.SetParameterRange(p.index, UnitRecordKind(c.kind), c.start, c.end, c.shape);
    }
    for (uint32_t i : {1u, 3u, 6u, 8u}) ioGate.SetParameter(i, 0.5f);
}

std::vector<float> Render(LowPassGate& g, const std::vector<float>& audio, const std::vector<float>& cv)
{
    std::vector<float> out(audio.size());
    size_t pos = 0;
    while (pos < audio.size()) {
        const size_t n = std::min<size_t>(64, audio.size() - pos);
        std::vector<float> a(audio.begin() + pos, audio.begin() + pos + n), c(cv.begin() + pos, cv.begin() + pos + n), o(n);
        float* ins[2] = {a.data(), c.data()};
        float* outs[1] = {o.data()};
        dsplibv1::ModuleProcessData d;
        d.mInputs = ins; d.mInputCount = 2; d.mOutputs = outs; d.mOutputCount = 1; d.mSampleCount = (int32_t)n;
        g.Process(d);
        std::copy(o.begin(), o.end(), out.begin() + pos);
        pos += n;
    }
    return out;
}

TEST(Explore, Rest)
{
    for (float fs : {44100.f, 48000.f, 96000.f}) {
        for (int mode = 0; mode < 3; ++mode) {
        LowPassGate g; ApplyGateConversions(g); g.SetSampleRate(fs);
            g.SetParameter(0, (mode + 0.5f) / 3.f);
            std::vector<float> z(fs, 0.f);
            auto out = Render(g, z, z);
            double mx = 0; size_t nz = 0; size_t last = 0;
            for (size_t i = 0; i < out.size(); ++i) { mx = std::max(mx, (double)std::fabs(out[i])); if (out[i] != 0) { nz++; last = i; } }
            printf("fs %g mode %d max %g nonzero %zu last %zu first %g %g %g\n", fs, mode, mx, nz, last, out[0], out[1], out[100]);
        }
    }
}

TEST(Explore, Open)
{
    for (float fs : {44100.f, 96000.f}) {
        for (int mode = 0; mode < 3; ++mode) {
          for (float cvv : {0.f, 1.f, 2.f, 5.f, 10.f}) {
            LowPassGate g; ApplyGateConversions(g); g.SetSampleRate(fs);
            g.SetParameter(0, (mode + 0.5f) / 3.f);
            g.SetParameter(5, 1.0f);
            size_t n = fs;
            std::vector<float> a(n), c(n, cvv);
            for (size_t i = 0; i < n; ++i) a[i] = 5.f * std::sin(2 * M_PI * 200 * i / fs);
            auto out = Render(g, a, c);
            double e = 0, ein = 0; for (size_t i = n / 2; i < n; ++i) { e += out[i] * out[i]; ein += a[i] * a[i]; }
            double hf = 0; { for (size_t i = 0; i < n; ++i) a[i] = 5.f * std::sin(2 * M_PI * 5000 * i / fs);
              LowPassGate g2; ApplyGateConversions(g2); g2.SetSampleRate(fs); g2.SetParameter(0, (mode + 0.5f) / 3.f); g2.SetParameter(5, 1.0f);
              auto o2 = Render(g2, a, c); for (size_t i = n / 2; i < n; ++i) hf += o2[i] * o2[i]; }
            printf("fs %g mode %d cv %g gain200 %g gain5k %g led %g\n", fs, mode, cvv, std::sqrt(e / ein), std::sqrt(hf / ein), g.GetParameter(4));
          }
        }
    }
}


TEST(Explore, SilentFloor)
{
    for (float fs : {44100.f, 48000.f, 96000.f, 192000.f}) {
        for (int mode = 0; mode < 3; ++mode) {
          for (float E : {0.f, 0.5f, 1.f}) {
          for (float cvv : {0.f, 2.f, 10.f}) {
            LowPassGate g; ApplyGateConversions(g); g.SetSampleRate(fs);
            g.SetParameter(0, (mode + 0.5f) / 3.f);
            g.SetParameter(5, 1.0f); g.SetParameter(2, E);
            size_t n = fs;
            std::vector<float> a(n, 0.f), c(n, 0.f);
            for (size_t i = n / 4; i < n; ++i) c[i] = cvv;
            auto out = Render(g, a, c);
            double mx1 = 0, mx2 = 0; for (size_t i = 0; i < n; ++i) { if (i < n / 4) mx1 = std::max(mx1, (double)std::fabs(out[i])); else if (i < n/2) mx2 = std::max(mx2, (double)std::fabs(out[i]));}
            double mx3 = 0; for (size_t i = n/2; i < n; ++i) mx3 = std::max(mx3, (double)std::fabs(out[i]));
            printf("fs %g mode %d E %g cv %g restmax %g thump %g settled %g\n", fs, mode, E, cvv, mx1, mx2, mx3);
          }}
        }
    }
}
}
} // namespace
