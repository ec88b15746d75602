#pragma once
// The benchmark table as usual, and each benchmark's figures (its real time and every counter)
// kept for the summary lines that a benchmark program prints after it: the median of the
// repetitions when the run has several (also when only the aggregates are shown or reported),
// else its one run.

#include <benchmark/benchmark.h>

#include <map>
#include <string>

class FigureReporter : public benchmark::ConsoleReporter {
public:
    FigureReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                m_failures[nameOf(run)] = run.error_message;
                continue;
            }
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            const std::string name = nameOf(run);
            if (!median && m_fromMedian.count(name) != 0)
                continue;
            Figures& figures = m_figures[name];
            figures.realTime = run.GetAdjustedRealTime();
            figures.counters.clear();
            for (auto const& [counterName, counter] : run.counters)
                figures.counters[counterName] = counter.value;
            if (median)
                m_fromMedian[name] = true;
        }
    }

    // Bytes per second of the benchmark named "function" or "function/argument", 0 when it did
    // not run (or counts no bytes).
    double rate(const std::string& name) const
    {
        auto found = m_figures.find(name);
        return found != m_figures.end() ? found->second.counter("bytes_per_second") : 0;
    }
    // Its real time per iteration in the benchmark's unit, 0 when it did not run.
    double realTime(const std::string& name) const
    {
        auto found = m_figures.find(name);
        return found != m_figures.end() ? found->second.realTime : 0;
    }
    // Its counter counterName (as the table shows it), 0 when it did not run or has no such
    // counter.
    double counter(const std::string& name, const std::string& counterName) const
    {
        auto found = m_figures.find(name);
        return found != m_figures.end() ? found->second.counter(counterName) : 0;
    }
    // Whether the benchmark named so ran without error.
    bool ran(const std::string& name) const { return m_figures.count(name) != 0; }
    // Whether it ran and failed (SkipWithError), and with what message.
    bool failed(const std::string& name, std::string* message = nullptr) const
    {
        auto found = m_failures.find(name);
        if (found == m_failures.end())
            return false;
        if (message != nullptr)
            *message = found->second;
        return true;
    }

private:
    struct Figures {
        double realTime = 0;
        std::map<std::string, double> counters;

        double counter(const std::string& counterName) const
        {
            auto found = counters.find(counterName);
            return found != counters.end() ? found->second : 0;
        }
    };

    static std::string nameOf(const Run& run)
    {
        const std::string& args = run.run_name.args;
        return run.run_name.function_name + (args.empty() ? "" : "/" + args);
    }

    std::map<std::string, Figures> m_figures;
    std::map<std::string, bool> m_fromMedian;
    std::map<std::string, std::string> m_failures;
};
