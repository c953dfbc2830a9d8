#pragma once
// Developer aid: measures how long named stretches of the audio work take (or how much of
// the block's real-time budget they use) and prints statistics every report period.
//
// Recording (PerfRecorder::Record, Start, Stop, SetBudget) runs on the audio thread and the
// slot worker threads: it never allocates, locks, waits or does I/O. Everything else
// (creation, destruction, reporting) runs on ordinary threads.
#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "basictools/CSingleton.h"
#include "basictools/platform/Platform.h"
#include "basictools/thread/WorkerThread.h"

class PerfRecorder;

namespace Volmane {

enum PerfGlyphSet : int32_t {
    PERF_GLYPHS_FILL_BLOCK = 0,
    PERF_GLYPHS_SHADED = 1,
    PERF_GLYPHS_ASCII = 2,
};

// Limits of the histogram settings: the counter table holds kPerfMaxBars bars, and the
// row arithmetic needs at least one row.
constexpr int32_t kPerfMaxBars = 20;
constexpr int32_t kPerfMaxHeight = 50;
// Load bounds are fractions of the budget; beyond this they only make the axis unreadable.
constexpr float kPerfMaxLoadBound = 1.0e6f;

// The settings read from the PERF_ environment variables and "log.conf" lines.
struct PerfLoggerConf {
    bool m_enabled = false;             // PERF_LOGGER
    bool m_colors = true;               // PERF_LOGGER_COLOR
    std::string m_histoName;            // PERF_HISTO
    int32_t m_histoNbBars = 10;         // PERF_HISTO_NB_BARS
    int32_t m_histoHeight = 4;          // PERF_HISTO_HEIGHT
    int64_t m_histoMinDuration = 0;     // nanoseconds, PERF_HISTO_MIN
    int64_t m_histoMaxDuration = 1000000; // nanoseconds, PERF_HISTO_MAX
    float m_histoMinLoad = 0.0f;        // fraction of the budget
    float m_histoMaxLoad = 100.0f;      // fraction of the budget (10000 %)
    int32_t m_histoCharset = PERF_GLYPHS_FILL_BLOCK; // PERF_HISTO_CHARSET
};

// Bring histogram settings into ranges the recorder can use: 1 to kPerfMaxBars bars,
// 1 to kPerfMaxHeight rows, finite load bounds, and for both kinds of bounds a minimum
// strictly below the maximum (swapped when reversed, widened when equal).
void SanitiseHistogramSettings(PerfLoggerConf& conf);

class PerfLogger : public CRefCountedSingleton<PerfLogger>, public PerfLoggerConf {
public:
    using ConfTable = std::map<std::string, std::string, std::less<>>;
    // Receives every text the logger prints (reports and configuration errors).
    using OutputSink = std::function<void(std::string_view)>;

    ~PerfLogger() override;

    // A recorder for the given measure names; it keeps the logger alive.
    static std::unique_ptr<PerfRecorder> CreateRecorder(std::vector<std::string> names);

    // Reads the PERF_ lines of a "log.conf" stream into the table (later values win).
    static void ReadConf(std::istream& in, ConfTable& table);
    // Fills the settings from the environment (which wins) and the table.
    static void ApplySettings(const ConfTable& table, PerfLoggerConf& conf);
    // Converts a number and its unit ("ns", "us", "ms", "s") to nanoseconds.
    static bool ParseDuration(double number, const std::string& unit, int64_t& out);

    // Output goes to standard error unless a sink is installed; an empty sink restores it.
    static void SetOutputSink(OutputSink sink);
    static void Print(std::string_view text);

    // One report round: hands the recorders' current buffers over to reporting, then
    // appends their report to text. Answers whether anything was reported. The worker
    // calls it once per period.
    bool RunReportRound(std::string& text);

    static constexpr int64_t kReportPeriodMs = 2000;

private:
    friend class CSingleton<PerfLogger>;
    friend class ::PerfRecorder;

    // The report thread: one round, then a wait of one period that stopping interrupts
    // (so destroying the logger does not wait for the rest of a period).
    class ReportThread : public WorkerThread<ReportThread> {
    public:
        explicit ReportThread(PerfLogger& owner) : m_owner(owner) {}
        ~ReportThread() override { Stop(); }
        void Run();

    private:
        PerfLogger& m_owner;
    };

    PerfLogger();
    void StartWorker(); // with m_mutex held
    void RemoveRecorder(PerfRecorder* recorder);

    const int64_t m_reportPeriodMs = kReportPeriodMs;
    std::atomic<uint32_t> m_bufferIndex{0};
    std::mutex m_mutex;
    std::vector<PerfRecorder*> m_recorders;
    ReportThread m_worker{*this}; // last: stopped before the members it uses go
};

} // namespace Volmane

// The measures of one client. The client times measure i with Start(i) / Stop(i) (or
// stores ticks in m_measures[i].m_start itself and calls Record), all without locks.
class PerfRecorder {
public:
    static constexpr uint32_t kHistoCounters = 22;
    static constexpr uint32_t kHistoAbove = 20; // samples at or above the maximum
    static constexpr uint32_t kHistoBelow = 21; // samples below the minimum

    struct Measure {
        std::string m_name;
        uint64_t m_start = 0;       // tick count; 0 when not running
        int64_t m_accumulated = 0;  // nanoseconds
        // Above 0 makes it a load measure. Atomic because the report thread reads it when
        // it resets the retired buffer.
        std::atomic<int64_t> m_budget{0};
    };

    struct Entry {
        bool m_load = false;
        int64_t m_min = 0, m_max = 0, m_total = 0;        // duration measure, nanoseconds
        double m_minLoad = 0, m_maxLoad = 0, m_totalLoad = 0; // load measure, fractions
        uint32_t m_countA = 0; // duration: samples; load: samples over budget
        uint32_t m_countB = 0; // load: samples
        void ResetDuration();
        void ResetLoad();
    };

    // bufferIndex selects which of the two buffers is written (the other one is reported).
    PerfRecorder(std::vector<std::string> names, bool enabled, std::atomic<uint32_t>* bufferIndex);
    ~PerfRecorder();
    PerfRecorder(const PerfRecorder&) = delete;
    PerfRecorder& operator=(const PerfRecorder&) = delete;

    // Real-time operations.
    void SetBudget(uint32_t index, int64_t budget) noexcept;
    void Record(uint32_t index, int64_t nanoseconds) noexcept;
    void Start(uint32_t index) noexcept
    {
        if (index < m_measureCount)
            m_measures[index].m_start = Volmane::platform::ReadTickCounter();
    }
    // Records the measure's accumulated time plus the time since Start; answers it.
    int64_t Stop(uint32_t index) noexcept
    {
        if (index >= m_measureCount)
            return 0;
        Measure& m = m_measures[index];
        int64_t ns = m.m_accumulated;
        if (m.m_start != 0) {
            const uint64_t ticks = Volmane::platform::ReadTickCounter() - m.m_start;
            ns += static_cast<int64_t>(static_cast<double>(ticks) * m_microsecondsPerTick * 1000.0);
        }
        Record(index, ns);
        return ns;
    }

    void EnableHistogram(uint32_t index, const Volmane::PerfLoggerConf& settings);

    // Reporting, on the retired buffer (the one not being written).
    bool Report(bool colors, size_t nameWidth, std::ostream& out);
    bool PrintHistogram(const uint32_t* counters, const std::string& name, bool load,
                        std::ostream& out) const;
    static const char* UnitName(int32_t unit);

    // Hand-over between the writers and the report thread.
    void ResetBuffer(uint32_t buffer);      // the report thread, on a buffer nobody writes
    void WaitForWriters(uint32_t buffer) const; // until no recording is in progress there

    void SetMeasureName(uint32_t index, const std::string& name);
    size_t LongestNameLength();
    size_t MeasureCount() const { return m_measureCount; }
    bool IsEnabled() const { return m_enabled; }
    double MicrosecondsPerTick() const { return m_microsecondsPerTick; }

    std::vector<Measure> m_measures;

private:
    uint32_t EnterBuffer() noexcept;
    void LeaveBuffer(uint32_t buffer) noexcept;

    int32_t m_unit = 1; // 0 "ns", 1 "us", 2 "ms"
    std::atomic<uint32_t>* m_bufferIndex;
    std::vector<Entry> m_buffers[2];
    // Recordings in progress per buffer: the report thread reads a buffer only once its
    // count is 0 after the switch.
    std::atomic<uint32_t> m_writers[2] = {0, 0};
    uint32_t m_measureCount = 0;
    std::mutex m_mutex;
    double m_microsecondsPerTick = 0.0;
    bool m_enabled = false;
    uint32_t m_histo[2][kHistoCounters] = {};
    uint32_t m_histoIndex = 0;
    bool m_histoEnabled = false;
    Volmane::PerfLoggerConf m_histoSettings;
    CRefCountedSingleton<Volmane::PerfLogger>::Ref m_loggerRef;
};
