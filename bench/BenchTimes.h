#pragma once
// Each benchmark's time per iteration in seconds, wall and processor, kept while the table
// prints so that a benchmark program can set its figures beside their references: the
// median when the runs are repeated, else the one run.
#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <set>
#include <string>

struct TBenchTime {
    double wall = 0;
    double processor = 0;
};

class TTimesReporter : public benchmark::ConsoleReporter {
public:
    // processorCounter: a counter (milliseconds per iteration) that stands for the processor
    // time, for work that runs in a child process.
    explicit TTimesReporter(std::string processorCounter = {}) : fCounter(std::move(processorCounter)) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const std::string &name = run.run_name.function_name;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!median && (run.run_type != Run::RT_Iteration || fMedians.count(name)))
                continue;
            if (median)
                fMedians.insert(name);
            const double perSecond = benchmark::GetTimeUnitMultiplier(run.time_unit);
            TBenchTime time{run.GetAdjustedRealTime() / perSecond, run.GetAdjustedCPUTime() / perSecond};
            const auto counter = fCounter.empty() ? run.counters.end() : run.counters.find(fCounter);
            if (counter != run.counters.end())
                time.processor = double(counter->second) / 1000.0;
            fTimes[name] = time;
        }
    }

    std::optional<TBenchTime> find(const std::string &name) const
    {
        const auto it = fTimes.find(name);
        return it == fTimes.end() ? std::nullopt : std::optional<TBenchTime>(it->second);
    }

    // a's time over b's; none when either did not run.
    std::optional<TBenchTime> ratio(const std::string &a, const std::string &b) const
    {
        const auto ta = find(a), tb = find(b);
        if (!ta || !tb || tb->wall <= 0)
            return std::nullopt;
        return TBenchTime{ta->wall / tb->wall, tb->processor > 0 ? ta->processor / tb->processor : 0.0};
    }

    const std::map<std::string, TBenchTime> &times() const { return fTimes; }

private:
    std::string fCounter;
    std::map<std::string, TBenchTime> fTimes;
    std::set<std::string> fMedians;
};
