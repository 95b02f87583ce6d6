// A console reporter that also keeps the best CPU time per iteration of each benchmark over its
// repetitions, from which the binaries print their ratios against the peers.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/notice.h"

class BestTimes : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration) continue;
            const double t = run.GetAdjustedCPUTime();
            auto [it, fresh] = best.emplace(run.run_name.str(), t);
            if (!fresh && t < it->second) it->second = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> best;
};

// A console reporter that keeps the median CPU time per iteration of each benchmark over its
// repetitions (at least three, so one disturbed run moves nothing), in nanoseconds whatever
// unit the benchmark reports in.
class MedianTimes : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                median[run.run_name.str()] = run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> median;
};

// benchmark::Initialize with `runs` repetitions of every benchmark unless the command line
// says how many, so that a busy machine disturbs the best times least.
inline void InitializeRepeated(int argc, char** argv, int runs) {
    std::vector<char*> args(argv, argv + argc);
    bool given = false;
    for (int i = 1; i < argc; ++i) given |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    std::string repetitions = "--benchmark_repetitions=" + std::to_string(runs);
    if (!given) args.push_back(repetitions.data());
    int n = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
}

// The head of a binary's closing table, in the widths PrintRatio writes.
inline void PrintRatioHead() { std::printf("\n%-34s %-34s %8s %7s\n", "ours", "against", "ratio", "target"); }

// One line of a binary's closing table: ours, its peer, the ratio and its target (missed when
// below it).
inline void PrintRatio(const char* ours, const char* peer, double ratio, double target) {
    std::printf("%-34s %-34s %8.3f %7.3f%s\n", ours, peer, ratio, target, ratio >= target ? "" : "  MISSED");
}

// Notices of the library go to stderr instead of waiting for a click.
inline void NoticesToStderr() {
    SetNoticeHandler([](const Notice& n) {
        std::fprintf(stderr, "%s: %s\n", n.caption.c_str(), n.text.c_str());
        return IDOK;
    });
}

// The closing table of a binary that runs one benchmark of ours next to one peer: the ratio of
// their best times (the peer's over ours) under both names.
inline void PrintPeerRatio(const BestTimes& times, const char* ours, const char* peer, const char* oursLabel,
                           const char* peerLabel, double target) {
    auto a = times.best.find(ours), b = times.best.find(peer);
    if (a == times.best.end() || b == times.best.end()) return;
    PrintRatioHead();
    PrintRatio(oursLabel, peerLabel, b->second / a->second, target);
}
