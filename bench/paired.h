// Paired timing: each iteration runs qv's decode and then the reference library's decode of the
// same bytes, so both see the same machine state. The benchmark's own time is qv's; the counters
// give the reference's time and the median of the per-iteration ratios. When the program ends,
// every case that ran prints one line
//     ratio CASE QV_MS REFERENCE_MS RATIO
// (medians over all its iterations) for ./bench.sh's closing table.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench_paired {

struct Times {
    std::vector<double> qv, reference, ratio;
};

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The cases in the order they first ran; printed at exit.
class Table {
  public:
    static Table& get() {
        static Table table;
        return table;
    }
    Times& at(const std::string& name) {
        auto found = times_.find(name);
        if (found == times_.end()) {
            order_.push_back(name);
            found = times_.emplace(name, Times{}).first;
        }
        return found->second;
    }
    ~Table() {
        for (const std::string& name : order_) {
            const Times& t = times_[name];
            if (t.qv.empty()) continue;
            std::printf("ratio %s %.2f %.2f %.3f\n", name.c_str(), median(t.qv) * 1000,
                        median(t.reference) * 1000, median(t.ratio));
        }
        std::fflush(stdout);
    }

  private:
    std::vector<std::string> order_;
    std::map<std::string, Times> times_;
};

}  // namespace bench_paired

// Runs the benchmark loop for one case. `ours` and `reference` are callables returning true when
// their decode succeeded; a failure of either ends the case with an error. Register the benchmark
// with ->UseManualTime().
template <class Ours, class Reference>
void bench_RunPaired(benchmark::State& state, const std::string& name, Ours&& ours,
                     Reference&& reference) {
    using Clock = std::chrono::steady_clock;
    bench_paired::Times& table = bench_paired::Table::get().at(name);
    std::vector<double> ratios;
    double referenceTotal = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool oursOk = ours();
        const auto middle = Clock::now();
        const bool referenceOk = reference();
        const auto end = Clock::now();
        if (!oursOk || !referenceOk) {
            state.SkipWithError(oursOk ? "the reference decode failed" : "qv's decode failed");
            break;
        }
        const double qv = std::chrono::duration<double>(middle - start).count();
        const double ref = std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(qv);
        table.qv.push_back(qv);
        table.reference.push_back(ref);
        if (ref > 0) {
            table.ratio.push_back(qv / ref);
            ratios.push_back(qv / ref);
        }
        referenceTotal += ref;
    }
    state.counters["reference_ms"] =
        benchmark::Counter(referenceTotal * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = bench_paired::median(ratios);
}
