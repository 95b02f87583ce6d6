// Runs the benchmarks, then prints each ratio: the peer's time over ours (above 1: ours is
// faster) next to its target ("-" for a row shown beside a headline, without one). Times are CPU times, the best of the repetitions (three unless
// --benchmark_repetitions says otherwise), so that a busy machine disturbs the ratios least.
#include <benchmark/benchmark.h>

#include "best_times.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bitmap_peers.h"

namespace {

struct Ratio {
    std::string ours, peer;
    double target;
};

std::vector<Ratio>& Ratios() {
    static std::vector<Ratio> ratios;
    return ratios;
}


}  // namespace

void AddRatio(const char* ours, const char* peer, double target) { Ratios().push_back({ours, peer, target}); }

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i) repetitionsGiven |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    char repetitions[] = "--benchmark_repetitions=3";
    char reportAggregates[] = "--benchmark_report_aggregates_only=false";
    if (!repetitionsGiven) {
        args.push_back(repetitions);
        args.push_back(reportAggregates);
    }
    argc = int(args.size());
    args.push_back(nullptr);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    BestTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    std::printf("\n%-44s %-34s %8s %8s\n", "ours", "against", "ratio", "target");
    int missed = 0;
    for (const Ratio& r : Ratios()) {
        auto a = collector.best.find(r.ours), b = collector.best.find(r.peer);
        if (a == collector.best.end() || b == collector.best.end()) continue;
        double ratio = b->second / a->second;
        bool met = ratio >= r.target;
        missed += !met;
        const std::string target = r.target > 0 ? std::to_string(r.target).substr(0, 4) : "-";
        std::printf("%-44s %-34s %8.2f %7s%s\n", r.ours.c_str(), r.peer.c_str(), ratio, target.c_str(), met ? "" : "  MISSED");
    }
    if (missed) std::printf("%d ratio(s) below target\n", missed);
    benchmark::Shutdown();
    return 0;
}
