// The binding against the real libsndfile of the system, loaded at run time: this program
// does not link libsndfile.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "basictools/CLog.h"
#include "basictools/Resources.h"
#include "basictools/platform/Platform.h"
#include "sndfile_wrapper.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnv.h"

namespace fs = std::filesystem;
using Volmane::SndfileWrapper::Library;
using Volmane::SndfileWrapper::SoundFile;

namespace {

// HOME and XDG_* point at an empty temporary tree before the first Resources exists, so
// no product folder holds a libsndfile unless a test puts one there.
class TemporaryHome : public testing::Environment {
public:
    void SetUp() override { home.emplace("sndfile_test"); }
    void TearDown() override { home.reset(); }
    static inline std::optional<testsupport::TempHome> home;
};
[[maybe_unused]] testing::Environment* const g_home = testing::AddGlobalTestEnvironment(new TemporaryHome);

std::string Temp(const std::string& name)
{
    return (*TemporaryHome::home / name).string();
}

int OpenDescriptors()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

void PutLE(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A minimal 16-bit PCM WAV written without libsndfile, with one extra chunk "volm".
std::string MakeWav(const std::vector<int16_t>& interleaved, int channels, int rate, const std::string& extra)
{
    std::string fmt, data, out;
    PutLE(fmt, 1, 2);
    PutLE(fmt, channels, 2);
    PutLE(fmt, rate, 4);
    PutLE(fmt, rate * channels * 2, 4);
    PutLE(fmt, channels * 2, 2);
    PutLE(fmt, 16, 2);
    for (int16_t s : interleaved)
        PutLE(data, static_cast<uint16_t>(s), 2);
    std::string body = "WAVE";
    body += "fmt ";
    PutLE(body, fmt.size(), 4);
    body += fmt;
    body += "volm";
    PutLE(body, extra.size(), 4);
    body += extra;
    body += "data";
    PutLE(body, data.size(), 4);
    body += data;
    out = "RIFF";
    PutLE(out, body.size(), 4);
    return out + body;
}

// sf_open_virtual over a text in memory.
struct MemoryFile {
    std::string bytes;
    sf_count_t position = 0;
};
SF_VIRTUAL_IO MemoryIo()
{
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* user) -> sf_count_t { return static_cast<MemoryFile*>(user)->bytes.size(); };
    io.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t {
        auto* f = static_cast<MemoryFile*>(user);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->position : f->bytes.size();
        f->position = base + offset;
        return f->position;
    };
    io.read = [](void* ptr, sf_count_t count, void* user) -> sf_count_t {
        auto* f = static_cast<MemoryFile*>(user);
        const sf_count_t left = static_cast<sf_count_t>(f->bytes.size()) - f->position;
        const sf_count_t n = count < left ? count : (left > 0 ? left : 0);
        std::memcpy(ptr, f->bytes.data() + f->position, n);
        f->position += n;
        return n;
    };
    io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io.tell = [](void* user) -> sf_count_t { return static_cast<MemoryFile*>(user)->position; };
    return io;
}

// Runs first (declaration order; ctest runs each test in its own process): nothing has
// created the binding yet.
TEST(SndfileBinding, UnloadableLibraryInTheProductFolderFailsAndIsRetried)
{
    Volmane::Resources::GetInstance()->SetResourcesFolder(Temp("res"));
    const std::string folder = Temp("res/../Shared/x86_64-linux");
    fs::create_directories(folder);
    std::ofstream(folder + "/libsndfile.so.1") << "not a library";

    const std::string prefix = "ERROR : unable to load libsndfile at " + folder + "/libsndfile.so.1: ";
    try {
        Library::Instance();
        ADD_FAILURE() << "a broken library must not bind";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
        std::string loaderText;
        EXPECT_EQ(Volmane::platform::LibraryOpen((folder + "/libsndfile.so.1").c_str(), loaderText), nullptr);
        EXPECT_EQ(text.substr(prefix.size()), loaderText);
    }

    // The next use tries again: with the broken copy gone, the system's library binds.
    fs::remove(folder + "/libsndfile.so.1");
    EXPECT_NO_THROW(Library::Instance());
}

TEST(SndfileBinding, ConcurrentFirstUsesShareOneBinding)
{
    std::vector<Library*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &Library::Instance(); });
    for (auto& t : threads)
        t.join();
    for (Library* library : seen)
        EXPECT_EQ(library, seen[0]);
}

TEST(SndfileBinding, MissingLibraryGivesTheLoadError)
{
    try {
        Library missing("volmane-missing");
        ADD_FAILURE() << "nothing is named libvolmane-missing.so";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ERROR : unable to load libsndfile at libvolmane-missing.so: libvolmane-missing.so: "
                               "cannot open shared object file: No such file or directory");
    }
}

TEST(SndfileBinding, ResolvesToTheSystemLibsndfileAndBindsEveryExportedName)
{
    EXPECT_EQ(Volmane::Resources::GetInstance()->GetSharedLibraryLoadPath(Volmane::SndfileWrapper::LIBRARY_NAME),
              "libsndfile.so.1");
    Library& library = Library::Instance();
    EXPECT_EQ(&library, &Library::Instance());
    ASSERT_TRUE(library.GetDynamicLibrary().IsLoaded());

    auto* open = library.sf_open.target<SNDFILE* (*)(const char*, int, SF_INFO*)>();
    ASSERT_NE(open, nullptr);
    const std::string from = Volmane::platform::GetModulePathOf(reinterpret_cast<const void*>(*open));
    EXPECT_NE(from.find("/libsndfile.so"), std::string::npos) << from;

    const std::pair<const char*, bool> slots[] = {
        {"sf_open", static_cast<bool>(library.sf_open)},
        {"sf_close", static_cast<bool>(library.sf_close)},
        {"sf_readf_float", static_cast<bool>(library.sf_readf_float)},
        {"sf_seek", static_cast<bool>(library.sf_seek)},
        {"sf_strerror", static_cast<bool>(library.sf_strerror)},
        {"sf_write_sync", static_cast<bool>(library.sf_write_sync)},
        {"sf_writef_float", static_cast<bool>(library.sf_writef_float)},
        {"sf_get_chunk_iterator", static_cast<bool>(library.sf_get_chunk_iterator)},
        {"sf_get_chunk_size", static_cast<bool>(library.sf_get_chunk_size)},
        {"sf_get_chunk_data", static_cast<bool>(library.sf_get_chunk_data)},
        {"sf_open_virtual", static_cast<bool>(library.sf_open_virtual)},
        {"sf_command", static_cast<bool>(library.sf_command)},
        {"sf_readf_short", static_cast<bool>(library.sf_readf_short)},
    };
    for (const auto& [name, bound] : slots)
        EXPECT_TRUE(bound) << name;

    // Windows-only in libsndfile: the slot stays empty and calling it is the caller's error.
    EXPECT_FALSE(library.sf_wchar_open);
    SF_INFO info{};
    EXPECT_THROW(library.sf_wchar_open(L"x.wav", SFM_READ, &info), std::bad_function_call);

    char version[128] = {};
    EXPECT_GT(library.sf_command(nullptr, SFC_GET_LIB_VERSION, version, sizeof(version)), 0);
    EXPECT_EQ(std::string(version).rfind("libsndfile", 0), 0u) << version;
}

TEST(SndfileBinding, WritesAndReadsBackAWav)
{
    Library& library = Library::Instance();
    const std::string path = Temp("round trip.wav");
    constexpr sf_count_t FRAMES = 1000;
    std::vector<float> written(FRAMES * 2);
    for (size_t i = 0; i < written.size(); ++i)
        written[i] = static_cast<float>(i % 200) / 100.0f - 1.0f + (i % 2 ? 0.003f : 0.0f);

    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SoundFile out;
        ASSERT_TRUE(out.Open(path, SFM_WRITE, info)) << library.sf_strerror(nullptr);
        EXPECT_EQ(library.sf_writef_float(out.GetHandle(), written.data(), FRAMES), FRAMES);
        library.sf_write_sync(out.GetHandle());
    } // the owner closes the file

    SoundFile in;
    ASSERT_TRUE(in.Open(path, SFM_READ)) << library.sf_strerror(nullptr);
    EXPECT_EQ(in.GetInfo().frames, FRAMES);
    EXPECT_EQ(in.GetInfo().samplerate, 44100);
    EXPECT_EQ(in.GetInfo().channels, 2);
    EXPECT_EQ(in.GetInfo().format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    std::vector<float> read(FRAMES * 2, 9.0f);
    EXPECT_EQ(library.sf_readf_float(in.GetHandle(), read.data(), FRAMES), FRAMES);
    EXPECT_EQ(read, written);

    EXPECT_EQ(library.sf_seek(in.GetHandle(), 500, SEEK_SET), 500);
    float frame[2] = {};
    EXPECT_EQ(library.sf_readf_float(in.GetHandle(), frame, 1), 1);
    EXPECT_EQ(frame[0], written[1000]);
    EXPECT_EQ(frame[1], written[1001]);
}

TEST(SndfileBinding, ReadsAWavWrittenWithoutIt)
{
    Library& library = Library::Instance();
    const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1234, -4321, 7};
    const std::string bytes = MakeWav(samples, 2, 22050, "abcd");
    const std::string path = Temp("plain.wav");
    std::ofstream(path, std::ios::binary) << bytes;

    SoundFile file;
    ASSERT_TRUE(file.Open(path, SFM_READ)) << library.sf_strerror(nullptr);
    EXPECT_EQ(file.GetInfo().frames, 4);
    EXPECT_EQ(file.GetInfo().samplerate, 22050);
    EXPECT_EQ(file.GetInfo().format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::vector<short> shorts(samples.size());
    EXPECT_EQ(library.sf_readf_short(file.GetHandle(), shorts.data(), 4), 4);
    EXPECT_EQ(std::vector<int16_t>(shorts.begin(), shorts.end()), samples);

    SF_CHUNK_INFO wanted{};
    std::memcpy(wanted.id, "volm", 4);
    wanted.id_size = 4;
    SF_CHUNK_ITERATOR* it = library.sf_get_chunk_iterator(file.GetHandle(), &wanted);
    ASSERT_NE(it, nullptr);
    SF_CHUNK_INFO chunk{};
    ASSERT_EQ(library.sf_get_chunk_size(it, &chunk), SF_ERR_NO_ERROR);
    ASSERT_EQ(chunk.datalen, 4u);
    char payload[4] = {};
    chunk.data = payload;
    ASSERT_EQ(library.sf_get_chunk_data(it, &chunk), SF_ERR_NO_ERROR);
    EXPECT_EQ(std::string(payload, 4), "abcd");

    // The same bytes from memory.
    MemoryFile memory{bytes};
    SF_VIRTUAL_IO io = MemoryIo();
    SF_INFO info{};
    SNDFILE* virtualFile = library.sf_open_virtual(&io, SFM_READ, &info, &memory);
    ASSERT_NE(virtualFile, nullptr) << library.sf_strerror(nullptr);
    std::vector<float> floats(samples.size());
    EXPECT_EQ(library.sf_readf_float(virtualFile, floats.data(), 4), 4);
    EXPECT_EQ(floats[3], 32767.0f / 32768.0f);
    EXPECT_EQ(floats[4], -1.0f);
    EXPECT_EQ(library.sf_close(virtualFile), 0);
}

TEST(SndfileBinding, OwnerClosesWhatItHeldAndReportsFailedOpens)
{
    Library& library = Library::Instance();
    const std::string a = Temp("a.wav"), b = Temp("b.wav");
    std::ofstream(a, std::ios::binary) << MakeWav({1, 2}, 1, 8000, "");
    std::ofstream(b, std::ios::binary) << MakeWav({3, 4, 5}, 1, 8000, "");

    const int before = OpenDescriptors();
    SoundFile file;
    ASSERT_TRUE(file.Open(a, SFM_READ));
    ASSERT_TRUE(file.Open(b, SFM_READ)); // a is closed first
    EXPECT_EQ(OpenDescriptors(), before + 1);
    EXPECT_EQ(file.GetInfo().frames, 3);

    EXPECT_FALSE(file.Open(Temp("none.wav"), SFM_READ));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_NE(std::string(library.sf_strerror(nullptr)).find("No such file"), std::string::npos)
        << library.sf_strerror(nullptr);
}

TEST(SndfileBinding, ClosingAnEmptyOwnerDoesNothingAndLogsNothing)
{
    testsupport::LogCapture log("LogInRelease 1\naudio_engine debug\n");
    {
        SoundFile file;
        file.Close();
        file.Close();
    }
    VLOG("audio_engine", LOG_ERROR, "marker"); // the sink does see this category's errors
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("marker"), std::string::npos);
}

} // namespace
