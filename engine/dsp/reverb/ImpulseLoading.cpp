// Turning an impulse name into a running convolver: the callback delivers the samples, they
// are shaped (length, decay, stretch, gain) and converted to the rate the convolution runs
// at, the layout is built, the resource manager builds and registers the convolver, and its
// installation is posted to the audio thread.
#include <libresample.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>

#include "basictools/CLog.h"
#include "basictools/Resources.h"
#include "basictools/platform/Platform.h"
#include "basictools/stlutils/StringUtils.h"
#include "engine/dsp/reverb/ConvolutionReverb.h"
#include "libsndfile/include/sndfile_wrapper.h"

namespace Volmane::dsp {

namespace {

constexpr double kMinimumRatio = 1.0 / 256.0;
constexpr double kMaximumRatio = 256.0;
constexpr float kDecaySlope = -0.115129255f; // -ln(10) / 20: amplitude per dB
constexpr float kDecayCeiling = 20000.0f;    // dB per second
constexpr int kMaxSeconds = 100;
constexpr sf_count_t kChunkFrames = 512;

// Error lines carry their source location: "file:line [function] message".
#define REVERB_LOG_ERROR(expr)                                                                                  \
    VLOG("audio_engine", LOG_ERROR,                                                                            \
         ::stlutils::GetFileName(__FILE__) << ":" << __LINE__ << " [" << __func__ << "] " << expr)

// The canonical form of an existing path; empty when it cannot be resolved.
std::string Canonical(const std::string& path)
{
    if (path.empty())
        return {};
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return {};
    return resolved;
}

bool IsInside(const std::string& path, const std::string& folder)
{
    if (folder.empty() || path.size() <= folder.size())
        return false;
    if (folder == "/")
        return true;
    return path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The product's own folders: its resources folder and the maker's data roots (what the
// system writes, then the shipped copies of $XDG_DATA_DIRS).
std::vector<std::string> ImpulseFolders()
{
    std::vector<std::string> folders;
    Resources* resources = Resources::GetInstance();
    if (!resources)
        return folders;
    const std::string primary = resources->GetResourcesFolder();
    if (!primary.empty())
        folders.push_back(primary);
    if (!resources->GetProgramDataFolder().empty())
        folders.push_back(resources->GetProgramDataFolder() + "/Volmane");
    std::vector<std::string> dirs;
    ::stlutils::SplitString(platform::GetDataDirs(), dirs, ":");
    for (const std::string& dir : dirs) {
        if (!dir.empty() && dir.front() == '/')
            folders.push_back(dir + "/Volmane");
    }
    return folders;
}

// Where an impulse named by data may be read: a relative name is looked up in the product's
// folders; any name, once resolved (links and ".." included), must lie inside one of them.
bool ResolveImpulsePath(const std::string& name, std::string& resolved)
{
    const std::vector<std::string> folders = ImpulseFolders();
    for (const std::string& folder : folders) {
        const std::string root = Canonical(folder);
        if (root.empty())
            continue;
        const std::string candidate = Canonical(name.front() == '/' ? name : folder + "/" + name);
        if (!candidate.empty() && IsInside(candidate, root)) {
            resolved = candidate;
            return true;
        }
    }
    return false;
}

// Reads at most the first 100 seconds of the open file into left (and right for two
// channels).
bool ReadFrames(SndfileWrapper::Library& library, SndfileWrapper::SoundFile& file,
                ConvolutionReverb::ImpulseVector& left, ConvolutionReverb::ImpulseVector& right)
{
    const SF_INFO& info = file.GetInfo();
    const sf_count_t frames = std::min<sf_count_t>(info.frames, sf_count_t(info.samplerate) * kMaxSeconds);
    if (frames < 0)
        return false;
    if (info.channels == 1) {
        left.assign(static_cast<std::size_t>(frames), 0.0f);
        return library.sf_readf_float(file.GetHandle(), left.data(), frames) == frames;
    }
    if (info.channels == 2) {
        left.assign(static_cast<std::size_t>(frames), 0.0f);
        right.assign(static_cast<std::size_t>(frames), 0.0f);
        float scratch[2 * kChunkFrames];
        sf_count_t done = 0;
        while (done < frames) {
            const sf_count_t want = std::min(frames, done + kChunkFrames) - done;
            const sf_count_t got = library.sf_readf_float(file.GetHandle(), scratch, want);
            if (got <= 0)
                break;
            for (sf_count_t i = 0; i < got; ++i) {
                left[static_cast<std::size_t>(done + i)] = scratch[2 * i];
                right[static_cast<std::size_t>(done + i)] = scratch[2 * i + 1];
            }
            done += got;
        }
        return done == frames;
    }
    return false;
}

} // namespace

// ---- the pieces ----

ConvolutionReverb::ConvoEngineConfig ConvolutionReverb::BuildEngineConfig(std::size_t N, std::size_t B,
                                                                          std::size_t headLength,
                                                                          std::span<const PartitionSpec> table)
{
    ConvoEngineConfig config;
    if (N <= headLength) {
        config.headLength = N;
        return config;
    }
    config.headLength = std::max(headLength, 2 * B);
    if (N <= config.headLength)
        return config;
    std::size_t covered = config.headLength;
    for (const PartitionSpec& row : table) {
        for (uint64_t j = 0; j < row.mPartitionCount; ++j) {
            if (j == 0)
                config.partitions.push_back({row.mPartitionSize, 1, row.mThreadIndex});
            else
                ++config.partitions.back().mPartitionCount;
            covered += row.mPartitionSize;
            if (covered >= N)
                return config;
        }
    }
    if (config.partitions.empty()) {
        // No partitions to grow: the head takes the whole impulse.
        config.headLength = N;
        return config;
    }
    while (covered < N) {
        ++config.partitions.back().mPartitionCount;
        covered += config.partitions.back().mPartitionSize;
    }
    return config;
}

int32_t ConvolutionReverb::ChooseResamplingFactor(float rate, uint64_t blockSize, bool allow, float maxRate)
{
    if (!allow || !(rate > maxRate))
        return 0;
    for (int32_t factor : {2, 4, 6, 8}) {
        if (static_cast<uint64_t>(rate) % static_cast<uint64_t>(factor) == 0 && rate / float(factor) <= maxRate) {
            // The engine's blocks must stay whole multiples of 4 frames.
            return blockSize % (4 * static_cast<uint64_t>(factor)) == 0 ? factor : 0;
        }
    }
    return 0;
}

void ConvolutionReverb::ResampleChannel(ImpulseVector& channel, float q)
{
    const std::size_t frames = channel.size();
    if (frames == 0)
        return;
    const uint64_t m = static_cast<uint64_t>(double(q) * double(frames));
    ImpulseVector output;
    if (m > 0) {
        if (frames > std::size_t(INT_MAX) || m > uint64_t(INT_MAX))
            throw std::length_error("impulse too long to convert");
        output.assign(static_cast<std::size_t>(m), 0.0f);
        const double ratio = std::clamp(double(q), kMinimumRatio, kMaximumRatio);
        // libresample has no reset: a fresh converter starts every conversion from its
        // initial state.
        std::unique_ptr<void, void (*)(void*)> converter(resample_open(1, kMinimumRatio, kMaximumRatio),
                                                          [](void* h) {
                                                              if (h)
                                                                  resample_close(h);
                                                          });
        if (!converter)
            throw std::bad_alloc();
        int used = 0;
        resample_process(converter.get(), ratio, channel.data(), static_cast<int>(frames), 1, &used, output.data(),
                         static_cast<int>(m));
    } else {
        output.assign(1, channel.front());
    }
    channel.swap(output);
}

float ConvolutionReverb::ShapeImpulse(ImpulseVector& left, ImpulseVector& right, float impulseRate,
                                      float convolutionRate, const ImpulseShape& shape,
                                      const std::optional<IrDecayData>& decay)
{
    // Length.
    if (shape.lengthFactor != 1.0f) {
        auto shorten = [&shape](ImpulseVector& channel) {
            const double scaled = double(channel.size()) * double(shape.lengthFactor);
            const uint64_t frames = scaled > 1.0 ? static_cast<uint64_t>(scaled) : 1u;
            channel.resize(static_cast<std::size_t>(frames), 0.0f);
        };
        shorten(left);
        if (!right.empty())
            shorten(right);
    }
    // The impulse's own decay slope becomes decayDbPerSecond / decay from its onset on.
    if (decay && shape.decay != 1.0f) {
        const float D = shape.decay <= 0.0f ? kDecayCeiling : std::min(decay->decayDbPerSecond / shape.decay, kDecayCeiling);
        const double onset = std::max(0.0, double(decay->onsetSeconds) * double(impulseRate));
        const std::size_t s = static_cast<std::size_t>(std::min(onset, double(UINT32_MAX)));
        const std::size_t length = std::max(left.size(), right.size());
        const float k = (D - decay->decayDbPerSecond) * (kDecaySlope / impulseRate);
        for (std::size_t i = s; i < length; ++i) {
            const float g = std::exp(float(i - s) * k);
            if (i < left.size())
                left[i] *= g;
            if (i < right.size())
                right[i] *= g;
        }
    }
    // Conversion to the convolution rate, stretched.
    const float q = (convolutionRate / impulseRate) * shape.stretch;
    if (impulseRate > 0.0f && q != 1.0f) {
        ResampleChannel(left, q);
        if (!right.empty())
            ResampleChannel(right, q);
    }
    if (right.empty())
        right = left;
    // Gain; the division keeps the level when the conversion lengthens or shortens the impulse.
    const float gain = std::pow(10.0f, 0.05f * shape.gainDb) / q;
    for (float& x : left)
        x *= gain;
    for (float& x : right)
        x *= gain;
    // Decay without a description: an exponential fade of 5 (1 - decay) nepers per second.
    if (!decay && shape.decay != 1.0f) {
        const double perFrame = -5.0 / double(convolutionRate) * (1.0 - double(shape.decay));
        for (std::size_t i = 0; i < left.size(); ++i) {
            const float g = static_cast<float>(std::exp(perFrame * double(i)));
            left[i] *= g;
            if (i < right.size())
                right[i] *= g;
        }
    }
    return q;
}

bool ConvolutionReverb::LoadImpulseFile(const std::string& name, ImpulseVector& left, ImpulseVector& right,
                                        float& rate)
{
    if (name.empty())
        return false;
    std::string path;
    if (!ResolveImpulsePath(name, path)) {
        REVERB_LOG_ERROR("impulse file refused (not found in the product's folders): " << name);
        return false;
    }
    SndfileWrapper::Library& library = SndfileWrapper::Library::Instance(); // throws when it cannot load
    SndfileWrapper::SoundFile file;
    if (!file.Open(path, SFM_READ)) {
        const char* reason = library.sf_strerror ? library.sf_strerror(nullptr) : "unknown error";
        REVERB_LOG_ERROR("libsndfile error: " << (reason ? reason : ""));
        return false;
    }
    VLOG("audio_engine", LOG_NOTICE, "libsndfile: Opened sample file " << path);
    const bool result = ReadFrames(library, file, left, right);
    rate = static_cast<float>(file.GetInfo().samplerate);
    file.Close();
    return result;
}

// ---- the load ----

void ConvolutionReverb::LoadImpulseLogged(const char* name, std::size_t length, bool force, float rate,
                                          const ImpulseShape& shape, bool fade, uint64_t generation) noexcept
{
    try {
        LoadImpulse(name, length, force, rate, shape, fade, generation);
    } catch (const std::exception& e) {
        try {
            REVERB_LOG_ERROR("impulse load failed, the reverb keeps its convolver: " << e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            REVERB_LOG_ERROR("impulse load failed, the reverb keeps its convolver");
        } catch (...) {
        }
    }
}

void ConvolutionReverb::LoadImpulse(const char* name, std::size_t length, bool force, float rate,
                                    const ImpulseShape& shape, bool fade, uint64_t generation)
{
    std::lock_guard<std::mutex> lock(mLoadMutex);
    if (generation != mGeneration.load())
        return; // asked for before the last Prepare
    if (length > kMaxImpulseName)
        throw std::length_error("impulse name longer than 256 bytes");

    bool shapeChanged = false;
    if (!(shape == mApplied)) {
        mApplied = shape;
        shapeChanged = true;
    }
    const std::string path(name, length);
    if (path.empty() || path.front() == '\0')
        return;
    if (!(path != mImpulsePath || mAppliedRate != rate || force || shapeChanged))
        return;
    mImpulsePath = path;
    mAppliedRate = rate;

    ImpulseVector left;
    ImpulseVector right;
    float impulseRate = 0.0f;
    std::optional<IrDecayData> decay;
    if (!mImpulseCallback)
        throw std::bad_function_call();
    if (!mImpulseCallback(mImpulsePath, left, right, impulseRate, decay) || left.empty())
        return;
    if (!(impulseRate > 0.0f) || !std::isfinite(impulseRate))
        throw std::invalid_argument("impulse without a sample rate");
    if (!right.empty() && right.size() != left.size())
        right.resize(left.size(), 0.0f);

    const uint64_t blockSize = mBlockSize.load();
    const int32_t factor = ChooseResamplingFactor(rate, blockSize, mAllowDownsampling.load(), mMaxProcessingRate.load());
    mDownsampling.store(static_cast<uint64_t>(factor));
    const float convolutionRate = factor ? rate / float(factor) : rate;

    ShapeImpulse(left, right, impulseRate, convolutionRate, shape, decay);

    if (!mMakeEngineConfig)
        throw std::bad_function_call();
    ConvoEngineConfig config = mMakeEngineConfig(left.size(), static_cast<std::size_t>(blockSize), rate);
    std::shared_ptr<Convolver> convolver = mResourceManager.MakeResource<Convolver>(
        std::span<const float>(left), std::span<const float>(right), std::move(config.partitions), config.headLength,
        factor, mThreadInit);
    // Complete before it is published: prepared for the engine's block, reset, all marked.
    ConvolutionEngine& engine = convolver->GetEngine();
    engine.Prepare(convolutionRate, static_cast<uint32_t>(factor ? blockSize / uint64_t(factor) : blockSize));
    engine.Reset(true);

    ConvolutionReverb* self = this;
    // A full queue drops the install; the resource worker then frees the convolver.
    mResourceManager.PostToAudio([self, fade, convolver, generation](bool cancelled) {
        if (!cancelled)
            self->Install(fade, convolver, generation);
    });
}

} // namespace Volmane::dsp

#undef REVERB_LOG_ERROR
