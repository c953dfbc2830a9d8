#include "basictools/perf/PerfLogger.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>

#include "basictools/Resources.h"
#include "basictools/stlutils/StringUtils.h"

namespace {

constexpr int64_t kMaxInt64 = std::numeric_limits<int64_t>::max();
// Duration bounds stay below this so that (value - minimum) * bars never overflows.
constexpr int64_t kMaxDurationBound = kMaxInt64 / Volmane::kPerfMaxBars;

std::mutex& SinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

Volmane::PerfLogger::OutputSink& Sink()
{
    static Volmane::PerfLogger::OutputSink sink;
    return sink;
}

// A setting from the environment when the variable exists (even empty), else from the
// table, else empty.
std::string GetSetting(const Volmane::PerfLogger::ConfTable& table, const char* name)
{
    if (const char* value = std::getenv(name))
        return value;
    auto it = table.find(name);
    return it != table.end() ? it->second : std::string();
}

// Leading integer of the text, like atoi but without overflow.
int32_t ParseInt(const std::string& text)
{
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
}

void SplitNumberAndUnit(const std::string& text, double& number, std::string& unit)
{
    char* end = nullptr;
    number = std::strtod(text.c_str(), &end);
    unit = text.substr(static_cast<size_t>(end - text.c_str()));
}

// Where "log.conf" may be: the resource folders, else beside this module, else in the
// parent of the module's parent folder (the top of a development tree).
std::string FindLogConf()
{
#ifndef VOLMANE_ENGINE_BUILD
    Volmane::Resources* resources = Volmane::Resources::GetInstance();
    resources->Initialise();
    std::string found;
    if (resources->FindFile("log.conf", found, false))
        return found + "log.conf";
#endif
    const std::string module = GetDyLibFullPath();
    if (module.empty())
        return {};
    const std::string folder = stlutils::GetParentFolder(module);
    const std::string candidates[] = {
        folder + "/log.conf",
        stlutils::GetParentFolder(stlutils::GetParentFolder(folder)) + "/log.conf",
    };
    for (const std::string& candidate : candidates) {
        std::ifstream probe(candidate);
        if (probe)
            return candidate;
    }
    return {};
}

const char* const kFillBlockGlyphs[] = {" ",
                                        "\xE2\x96\x81", "\xE2\x96\x82", "\xE2\x96\x83", "\xE2\x96\x84",
                                        "\xE2\x96\x85", "\xE2\x96\x86", "\xE2\x96\x87", "\xE2\x96\x88"};
const char* const kShadedGlyphs[] = {" ", "\xE2\x96\x91", "\xE2\x96\x92", "\xE2\x96\x93", "\xE2\x96\x88"};
const char* const kAsciiGlyphs[] = {" ", "_", ".", ":", "!", "|"};

std::string Centred(const std::string& text, size_t width)
{
    if (text.size() >= width)
        return text;
    const size_t diff = width - text.size();
    const size_t after = diff / 2;
    return std::string(diff - after, ' ') + text + std::string(after, ' ');
}

} // namespace

namespace Volmane {

void SanitiseHistogramSettings(PerfLoggerConf& conf)
{
    conf.m_histoNbBars = std::clamp(conf.m_histoNbBars, 1, kPerfMaxBars);
    conf.m_histoHeight = std::clamp(conf.m_histoHeight, 1, kPerfMaxHeight);
    if (conf.m_histoCharset < PERF_GLYPHS_FILL_BLOCK || conf.m_histoCharset > PERF_GLYPHS_ASCII)
        conf.m_histoCharset = PERF_GLYPHS_FILL_BLOCK;

    float& minLoad = conf.m_histoMinLoad;
    float& maxLoad = conf.m_histoMaxLoad;
    minLoad = std::isfinite(minLoad) ? std::clamp(minLoad, -kPerfMaxLoadBound, kPerfMaxLoadBound) : 0.0f;
    maxLoad = std::isfinite(maxLoad) ? std::clamp(maxLoad, -kPerfMaxLoadBound, kPerfMaxLoadBound) : 1.0f;
    if (minLoad > maxLoad)
        std::swap(minLoad, maxLoad);
    else if (minLoad == maxLoad)
        maxLoad = minLoad + 1.0f;

    int64_t& minDuration = conf.m_histoMinDuration;
    int64_t& maxDuration = conf.m_histoMaxDuration;
    minDuration = std::clamp<int64_t>(minDuration, 0, kMaxDurationBound);
    maxDuration = std::clamp<int64_t>(maxDuration, 0, kMaxDurationBound);
    if (maxDuration < minDuration)
        std::swap(minDuration, maxDuration);
    else if (maxDuration == minDuration) {
        if (maxDuration < kMaxDurationBound)
            maxDuration = minDuration + 1;
        else
            minDuration = maxDuration - 1;
    }
}

// ---------------------------------------------------------------------------------------
// Logger

PerfLogger::PerfLogger()
{
    ConfTable table;
    const std::string path = FindLogConf();
    if (!path.empty()) {
        std::ifstream in(path);
        if (in)
            ReadConf(in, table);
    }
    ApplySettings(table, *this);
}

PerfLogger::~PerfLogger()
{
    m_worker.Stop();
}

void PerfLogger::SetOutputSink(OutputSink sink)
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    Sink() = std::move(sink);
}

void PerfLogger::Print(std::string_view text)
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    if (Sink())
        Sink()(text);
    else
        platform::ConsoleWrite(text);
}

void PerfLogger::ReadConf(std::istream& in, ConfTable& table)
{
    std::string word;
    while (in >> word) {
        std::string rest;
        std::getline(in, rest);
        if (word.size() <= 4 || word[0] == '#' || word[0] == '/' || word.compare(0, 5, "PERF_") != 0)
            continue;
        if (!rest.empty() && rest.back() == '\r')
            rest.pop_back();
        const size_t first = rest.find_first_not_of(" \t");
        rest = first == std::string::npos ? std::string() : rest.substr(first);
        std::string value;
        if (rest.empty() || rest[0] != '"') {
            value = rest.substr(0, rest.find_first_of(" \t#/"));
        } else {
            const size_t close = rest.find('"', 1);
            value = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        }
        table[word] = value;
    }
}

void PerfLogger::ApplySettings(const ConfTable& table, PerfLoggerConf& conf)
{
    conf.m_enabled = GetSetting(table, "PERF_LOGGER") == "1";
    conf.m_colors = GetSetting(table, "PERF_LOGGER_COLOR") != "0";
    conf.m_histoName = GetSetting(table, "PERF_HISTO");
    if (conf.m_histoName.empty())
        return;

    const std::string height = GetSetting(table, "PERF_HISTO_HEIGHT");
    const std::string bars = GetSetting(table, "PERF_HISTO_NB_BARS");
    conf.m_histoHeight = height.empty() ? 4 : ParseInt(height);
    conf.m_histoNbBars = bars.empty() ? 10 : ParseInt(bars);
    // The counter table holds kPerfMaxBars bars and the rows divide the counts by the
    // height: other values would overflow the table or divide by zero.
    if (conf.m_histoNbBars < 1 || conf.m_histoNbBars > kPerfMaxBars) {
        conf.m_histoNbBars = std::clamp(conf.m_histoNbBars, 1, kPerfMaxBars);
        Print("PerfLogger error: PERF_HISTO_NB_BARS must be between 1 and " + std::to_string(kPerfMaxBars) +
              ", using " + std::to_string(conf.m_histoNbBars) + ".\n");
    }
    if (conf.m_histoHeight < 1 || conf.m_histoHeight > kPerfMaxHeight) {
        conf.m_histoHeight = std::clamp(conf.m_histoHeight, 1, kPerfMaxHeight);
        Print("PerfLogger error: PERF_HISTO_HEIGHT must be between 1 and " + std::to_string(kPerfMaxHeight) +
              ", using " + std::to_string(conf.m_histoHeight) + ".\n");
    }

    const std::string charset = GetSetting(table, "PERF_HISTO_CHARSET");
    if (charset.empty() || charset == "FillBlock") {
        conf.m_histoCharset = PERF_GLYPHS_FILL_BLOCK;
    } else if (charset == "Shaded") {
        conf.m_histoCharset = PERF_GLYPHS_SHADED;
    } else if (charset == "Ascii") {
        conf.m_histoCharset = PERF_GLYPHS_ASCII;
    } else {
        Print("PerfLogger error: unknown PERF_HISTO_CHARSET : " + charset + "\n");
        conf.m_histoCharset = PERF_GLYPHS_FILL_BLOCK;
    }

    const std::string minText = GetSetting(table, "PERF_HISTO_MIN");
    const std::string maxText = GetSetting(table, "PERF_HISTO_MAX");
    if (minText.empty() || maxText.empty()) {
        Print("PerfLogger error: PERF_HISTO_MIN and PERF_HISTO_MAX are required if PERF_HISTO is not empty.\n");
        conf.m_histoMinLoad = 0.0f;
        conf.m_histoMaxLoad = 1.0f;
        conf.m_histoMinDuration = 0;
        conf.m_histoMaxDuration = 1000000;
        return;
    }
    double minNumber = 0, maxNumber = 0;
    std::string minUnit, maxUnit;
    SplitNumberAndUnit(minText, minNumber, minUnit);
    SplitNumberAndUnit(maxText, maxNumber, maxUnit);
    if (minUnit == "%") {
        if (maxUnit != "%") {
            Print("PerfLogger error: PERF_HISTO_MIN and PERF_HISTO_MAX must have the same unit.\n");
            maxNumber = 100.0;
        }
        conf.m_histoMinLoad = static_cast<float>(minNumber * 0.01);
        conf.m_histoMaxLoad = static_cast<float>(maxNumber * 0.01);
        return;
    }
    int64_t duration = 0;
    conf.m_histoMinDuration = ParseDuration(minNumber, minUnit, duration) ? duration : 0;
    conf.m_histoMaxDuration = ParseDuration(maxNumber, maxUnit, duration) ? duration : 1000000;
}

bool PerfLogger::ParseDuration(double number, const std::string& unit, int64_t& out)
{
    auto tooBig = [&] {
        std::ostringstream text;
        text << "PerfLogger error: " << number << unit << " is too big for a measure duration.\n";
        Print(text.str());
        return false;
    };
    // 2^63: beyond it (either sign, or not a number at all) the conversion to an integer
    // is undefined.
    constexpr double kLimit = 9223372036854775808.0;
    if (!(std::fabs(number) < kLimit))
        return tooBig();
    int64_t multiplier = 0;
    if (unit == "ns")
        multiplier = 1;
    else if (unit == "us")
        multiplier = 1000;
    else if (unit == "ms")
        multiplier = 1000000;
    else if (unit == "s")
        multiplier = 1000000000;
    else {
        Print("PerfLogger error: PERF_HISTO_MIN and PERF_HISTO_MAX must have one of these units: %, ns, us, "
              "ms, s.\n");
        return false;
    }
    const int64_t integer = static_cast<int64_t>(number);
    if (kMaxInt64 / multiplier < integer || std::numeric_limits<int64_t>::min() / multiplier > integer)
        return tooBig();
    out = integer * multiplier;
    return true;
}

std::unique_ptr<PerfRecorder> PerfLogger::CreateRecorder(std::vector<std::string> names)
{
    CRefCountedSingleton<PerfLogger>::Ref hold;
    PerfLogger* logger = CSingleton<PerfLogger>::GetInstance();

    bool histogram = false;
    uint32_t histoIndex = 0;
    if (!logger->m_histoName.empty()) {
        auto it = std::find(names.begin(), names.end(), logger->m_histoName);
        if (it != names.end()) {
            histogram = true;
            histoIndex = static_cast<uint32_t>(it - names.begin());
        }
    }
    auto recorder = std::make_unique<PerfRecorder>(std::move(names), logger->m_enabled, &logger->m_bufferIndex);

    std::lock_guard<std::mutex> lock(logger->m_mutex);
    logger->m_recorders.push_back(recorder.get());
    if (logger->m_recorders.size() == 1)
        logger->StartWorker();
    if (histogram)
        recorder->EnableHistogram(histoIndex, *logger);
    return recorder;
}

void PerfLogger::RemoveRecorder(PerfRecorder* recorder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recorders.erase(std::remove(m_recorders.begin(), m_recorders.end(), recorder), m_recorders.end());
}

void PerfLogger::StartWorker()
{
    // Only destruction stops the thread, so a running thread is still reporting.
    if (m_worker.IsRunning())
        return;
    if (m_enabled && m_reportPeriodMs != 0)
        m_worker.Start("PerfLogger");
}

bool PerfLogger::RunReportRound(std::string& text)
{
    // The whole round holds the mutex, so two rounds (or a round and a recorder's removal)
    // never interleave.
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t retiring = m_bufferIndex.load() & 1;
    const uint32_t next = retiring ^ 1;
    for (PerfRecorder* recorder : m_recorders)
        recorder->ResetBuffer(next);
    m_bufferIndex.exchange(next);

    // Recordings that began before the switch finish in the retired buffer.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (PerfRecorder* recorder : m_recorders)
        recorder->WaitForWriters(retiring);

    size_t width = 0;
    for (PerfRecorder* recorder : m_recorders)
        width = std::max(width, recorder->LongestNameLength());
    std::ostringstream out;
    bool printed = false;
    for (PerfRecorder* recorder : m_recorders)
        printed = recorder->Report(m_colors, width, out) || printed;
    if (printed) {
        out << "\n";
        text += out.str();
    }
    return printed;
}

void PerfLogger::ReportThread::Run()
{
    // The thread has named itself "PerfLogger" (WorkerThread::Start).
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop.load()) {
        lock.unlock();
        std::string text;
        if (m_owner.RunReportRound(text))
            Print(text);
        lock.lock();
        m_cv.wait_for(lock, std::chrono::milliseconds(m_owner.m_reportPeriodMs), [this] { return m_stop.load(); });
    }
}

} // namespace Volmane

// ---------------------------------------------------------------------------------------
// Recorder

void PerfRecorder::Entry::ResetDuration()
{
    m_load = false;
    m_min = kMaxInt64;
    m_max = 0;
    m_total = 0;
    m_countA = 0;
    m_countB = 0;
}

void PerfRecorder::Entry::ResetLoad()
{
    m_load = true;
    m_minLoad = std::numeric_limits<double>::max();
    m_maxLoad = 0;
    m_totalLoad = 0;
    m_countA = 0;
    m_countB = 0;
}

PerfRecorder::PerfRecorder(std::vector<std::string> names, bool enabled, std::atomic<uint32_t>* bufferIndex)
    : m_measures(names.size()), m_bufferIndex(bufferIndex), m_measureCount(static_cast<uint32_t>(names.size())),
      m_enabled(enabled)
{
    for (size_t i = 0; i < names.size(); ++i)
        m_measures[i].m_name = std::move(names[i]);
    for (auto& buffer : m_buffers) {
        buffer.resize(m_measureCount);
        for (Entry& entry : buffer)
            entry.ResetDuration();
    }

    // Ticks of the processor counter against the monotonic clock over 10 ms.
    const uint64_t ticks0 = Volmane::platform::ReadTickCounter();
    const int64_t ns0 = Volmane::platform::MonotonicNanoseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const uint64_t ticks1 = Volmane::platform::ReadTickCounter();
    const int64_t ns1 = Volmane::platform::MonotonicNanoseconds();
    const double elapsedTicks = static_cast<double>(ticks1 - ticks0);
    m_microsecondsPerTick = elapsedTicks > 0 ? static_cast<double>(ns1 - ns0) / 1000.0 / elapsedTicks : 0.001;
}

PerfRecorder::~PerfRecorder()
{
    if (Volmane::PerfLogger* logger = CSingleton<Volmane::PerfLogger>::GetInstance())
        logger->RemoveRecorder(this);
    // m_loggerRef is released after this, which may destroy the logger.
}

uint32_t PerfRecorder::EnterBuffer() noexcept
{
    // Announce the writer on the buffer, then check that the buffer is still the current
    // one: a report thread that switched in between either sees the announcement and
    // waits, or the check fails here and the write goes to the new buffer.
    for (;;) {
        const uint32_t buffer = m_bufferIndex->load() & 1;
        m_writers[buffer].fetch_add(1);
        if ((m_bufferIndex->load() & 1) == buffer)
            return buffer;
        m_writers[buffer].fetch_sub(1, std::memory_order_release);
    }
}

void PerfRecorder::LeaveBuffer(uint32_t buffer) noexcept
{
    m_writers[buffer].fetch_sub(1, std::memory_order_release);
}

void PerfRecorder::WaitForWriters(uint32_t buffer) const
{
    while (m_writers[buffer & 1].load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
}

void PerfRecorder::SetBudget(uint32_t index, int64_t budget) noexcept
{
    if (index >= m_measureCount)
        return;
    Measure& measure = m_measures[index];
    const int64_t old = measure.m_budget.load(std::memory_order_relaxed);
    const uint32_t buffer = EnterBuffer();
    Entry& entry = m_buffers[buffer][index];
    if (old > 0 && budget <= 0)
        entry.ResetDuration();
    else if (old <= 0 && budget > 0)
        entry.ResetLoad();
    measure.m_budget.store(budget, std::memory_order_relaxed);
    LeaveBuffer(buffer);
}

void PerfRecorder::Record(uint32_t index, int64_t value) noexcept
{
    if (index >= m_measureCount)
        return;
    Measure& measure = m_measures[index];
    measure.m_start = 0;
    measure.m_accumulated = 0;
    if (!m_enabled)
        return;

    const int64_t budget = measure.m_budget.load(std::memory_order_relaxed);
    const bool histogram = m_histoEnabled && index == m_histoIndex;
    const auto bars = static_cast<uint32_t>(m_histoSettings.m_histoNbBars);
    uint32_t bin = kHistoAbove;

    const uint32_t buffer = EnterBuffer();
    Entry& entry = m_buffers[buffer][index];
    if (budget <= 0) {
        // The report thread resets the entries it hands over from the budgets it saw; a
        // budget changed in between must not mix durations into a load entry.
        if (entry.m_load)
            entry.ResetDuration();
        entry.m_min = std::min(entry.m_min, value);
        entry.m_max = std::max(entry.m_max, value);
        // Wraps instead of overflowing on absurd values.
        entry.m_total = static_cast<int64_t>(static_cast<uint64_t>(entry.m_total) + static_cast<uint64_t>(value));
        ++entry.m_countA;
        if (histogram) {
            const int64_t lo = m_histoSettings.m_histoMinDuration;
            const int64_t hi = m_histoSettings.m_histoMaxDuration;
            if (value < lo)
                bin = kHistoBelow;
            else if (value >= hi)
                bin = kHistoAbove;
            else
                bin = static_cast<uint32_t>((value - lo) * static_cast<int64_t>(bars) / (hi - lo));
        }
    } else {
        if (!entry.m_load)
            entry.ResetLoad();
        if (value > budget)
            ++entry.m_countA;
        const double load = static_cast<double>(value) / static_cast<double>(budget);
        entry.m_totalLoad += load;
        entry.m_minLoad = std::min(entry.m_minLoad, load);
        entry.m_maxLoad = std::max(entry.m_maxLoad, load);
        ++entry.m_countB;
        if (histogram) {
            const double lo = m_histoSettings.m_histoMinLoad;
            const double hi = m_histoSettings.m_histoMaxLoad;
            if (load < lo)
                bin = kHistoBelow;
            else if (load >= hi)
                bin = kHistoAbove;
            else
                bin = std::min(static_cast<uint32_t>((load - lo) * bars / (hi - lo)), bars - 1);
        }
    }
    if (histogram)
        ++m_histo[buffer][bin];
    LeaveBuffer(buffer);
}

void PerfRecorder::EnableHistogram(uint32_t index, const Volmane::PerfLoggerConf& settings)
{
    m_histoIndex = index;
    m_histoEnabled = index < m_measureCount;
    m_histoSettings = settings;
    Volmane::SanitiseHistogramSettings(m_histoSettings);
    std::fill(std::begin(m_histo[*m_bufferIndex & 1]), std::end(m_histo[*m_bufferIndex & 1]), 0u);
    // The console takes UTF-8 on this platform: the block glyphs need no code-page switch.
}

void PerfRecorder::ResetBuffer(uint32_t buffer)
{
    buffer &= 1;
    WaitForWriters(buffer);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (uint32_t i = 0; i < m_measureCount; ++i) {
        if (m_measures[i].m_budget.load(std::memory_order_relaxed) > 0)
            m_buffers[buffer][i].ResetLoad();
        else
            m_buffers[buffer][i].ResetDuration();
    }
    std::fill(std::begin(m_histo[buffer]), std::end(m_histo[buffer]), 0u);
}

void PerfRecorder::SetMeasureName(uint32_t index, const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < m_measureCount)
        m_measures[index].m_name = name;
}

size_t PerfRecorder::LongestNameLength()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t width = 0;
    for (const Measure& measure : m_measures)
        width = std::max(width, measure.m_name.size());
    return width;
}

const char* PerfRecorder::UnitName(int32_t unit)
{
    switch (unit) {
    case 0:
        return "ns";
    case 2:
        return "ms";
    default:
        return "us";
    }
}

bool PerfRecorder::Report(bool colors, size_t nameWidth, std::ostream& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t retired = (*m_bufferIndex & 1) ^ 1;
    const std::string esc(1, '\x1b');
    const std::string red = colors ? esc + "[1;31m" : "";
    const std::string yellow = colors ? esc + "[1;33m" : "";
    const std::string green = colors ? esc + "[1;32m" : "";
    const std::string reset = colors ? esc + "[0m" : "";
    const int width = static_cast<int>(nameWidth);

    auto display = [this](int64_t ns) {
        for (int32_t step = 0; step < m_unit; ++step)
            ns /= 1000;
        return std::to_string(ns) + UnitName(m_unit);
    };

    bool printed = false;
    for (uint32_t i = 0; i < m_measureCount; ++i) {
        const Entry& e = m_buffers[retired][i];
        const std::string& name = m_measures[i].m_name;
        if (e.m_load && e.m_countB > 0) {
            const double maxPercent = e.m_maxLoad * 100.0;
            const std::string& colour = maxPercent >= 100 ? red
                                        : maxPercent >= 40 ? yellow
                                        : maxPercent >= 10 ? green
                                                           : std::string();
            out << std::fixed << std::setprecision(1) << std::setfill(' ');
            out << colour << std::left << std::setw(width) << name << reset << std::right << "| Avg: " << std::setw(4)
                << e.m_totalLoad / e.m_countB * 100.0 << "%, Min: " << std::setw(4) << e.m_minLoad * 100.0
                << "%, Max: " << colour << std::setw(4) << maxPercent << reset << "%. >100%: " << e.m_countA
                << ", N: " << e.m_countB << ".\n";
            printed = true;
        } else if (!e.m_load && e.m_countA > 0) {
            out << std::setfill(' ') << std::left << std::setw(width) << name << std::right
                << "| Avg: " << display(e.m_total / static_cast<int64_t>(e.m_countA)) << ", Min: " << display(e.m_min)
                << ", Max: " << display(e.m_max) << ", N: " << e.m_countA << ".\n";
            printed = true;
        }
    }
    if (m_histoEnabled) {
        const bool load = m_buffers[retired][m_histoIndex].m_load;
        printed = PrintHistogram(m_histo[retired], m_measures[m_histoIndex].m_name, load, out) || printed;
    }
    return printed;
}

bool PerfRecorder::PrintHistogram(const uint32_t* counters, const std::string& name, bool load,
                                  std::ostream& out) const
{
    const char* const* glyphs = kFillBlockGlyphs;
    uint32_t glyphCount = 9;
    if (m_histoSettings.m_histoCharset == Volmane::PERF_GLYPHS_SHADED) {
        glyphs = kShadedGlyphs;
        glyphCount = 5;
    } else if (m_histoSettings.m_histoCharset == Volmane::PERF_GLYPHS_ASCII) {
        glyphs = kAsciiGlyphs;
        glyphCount = 6;
    }

    const uint32_t most = *std::max_element(counters, counters + kHistoCounters);
    if (most == 0)
        return false;
    if (!name.empty())
        out << name << ":\n";

    // Settings are sanitised when the histogram is enabled; clamp again so that nothing
    // here can divide by zero or run past the counters.
    const auto bars = static_cast<uint32_t>(std::clamp(m_histoSettings.m_histoNbBars, 1, Volmane::kPerfMaxBars));
    const auto height = static_cast<uint32_t>(std::max(m_histoSettings.m_histoHeight, 1));
    const uint32_t rows = std::min(most, height);
    const uint32_t perRow = most / rows;

    // Axis labels at the bar boundaries.
    std::vector<std::string> labels;
    std::string unit;
    if (load) {
        const double lo = m_histoSettings.m_histoMinLoad;
        const double hi = m_histoSettings.m_histoMaxLoad;
        for (uint32_t b = 0; b <= bars; ++b)
            labels.push_back(std::to_string(std::llround((lo + (hi - lo) * b / bars) * 100.0)));
        unit = "%";
    } else {
        const int64_t lo = m_histoSettings.m_histoMinDuration;
        const int64_t hi = m_histoSettings.m_histoMaxDuration;
        for (uint32_t b = 0; b <= bars; ++b) {
            int64_t value = lo + (hi - lo) * static_cast<int64_t>(b) / static_cast<int64_t>(bars);
            for (int32_t step = 0; step < m_unit; ++step)
                value /= 1000;
            labels.push_back(std::to_string(value));
        }
        unit = UnitName(m_unit);
    }
    const size_t labelWidth = std::max(labels.front().size(), labels.back().size());
    const std::string mostText = std::to_string(most);
    const int margin = static_cast<int>(std::max(mostText.size() + 1, unit.size() + 2));

    auto cell = [&](uint32_t counter, uint32_t row) {
        const int64_t d = static_cast<int64_t>(counter) - static_cast<int64_t>(row) * perRow;
        uint32_t glyph = 0;
        if (d <= 0)
            glyph = 0;
        else if (d >= static_cast<int64_t>(perRow))
            glyph = glyphCount - 1;
        else
            glyph = std::max<uint32_t>(static_cast<uint32_t>(glyphCount * d / perRow), row == 0 ? 1 : 0);
        std::string text;
        for (size_t k = 0; k < labelWidth; ++k)
            text += glyphs[glyph];
        return text;
    };

    for (uint32_t r = rows; r-- > 0;) {
        out << std::right << std::setfill(' ') << std::setw(margin) << (r == rows - 1 ? mostText + "|" : "|");
        out << cell(counters[kHistoBelow], r);
        for (uint32_t b = 0; b < bars; ++b)
            out << ' ' << cell(counters[b], r);
        out << ' ' << cell(counters[kHistoAbove], r) << "|\n";
    }

    out << std::right << std::setfill(' ') << std::setw(margin) << (unit + " |");
    out << std::string((labelWidth % 2 == 0 ? 1 : 0) + (labelWidth + 1) / 2, ' ');
    for (uint32_t b = 0; b < bars; ++b)
        out << Centred(labels[b], labelWidth) << ' ';
    out << Centred(labels[bars], labelWidth) << std::string((labelWidth + 1) / 2, ' ') << "|\n";
    return true;
}
