// What a generated IN list of 100,000 values costs on the way in: its
// classification and the agent gate (splitting, classifying, the token walk
// and the full parse on the parser thread), each timed and its peak of heap
// memory taken, as ratios to the floor: the plain split of the same text by
// the script splitter, measured right before each in the same iteration.
#include "mcp/agent_sql_gate.hpp"
#include "sql/quoting.hpp"
#include "sql/script/classify.hpp"
#include "sql/script/split.hpp"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>

namespace {

// Heap bytes in use, and the most in use since the last reset; the gate
// parses on a thread of its own, so both are shared.
std::atomic<std::size_t> g_in_use{0};
std::atomic<std::size_t> g_peak{0};

void note_allocation(void* p) {
    if (p == nullptr) return;
    const std::size_t now = g_in_use.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

void* counted_new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    note_allocation(p);
    return p;
}

void counted_delete(void* p) noexcept {
    if (p == nullptr) return;
    g_in_use.fetch_sub(malloc_usable_size(p));
    std::free(p);
}

} // namespace

void* operator new(std::size_t size) {
    return counted_new(size);
}
void* operator new[](std::size_t size) {
    return counted_new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    void* p = std::malloc(size == 0 ? 1 : size);
    note_allocation(p);
    return p;
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
void operator delete(void* p) noexcept {
    counted_delete(p);
}
void operator delete[](void* p) noexcept {
    counted_delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    counted_delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    counted_delete(p);
}

namespace {

using namespace zeradeza_client;

const std::string& in_list() {
    static const std::string sql = [] {
        std::string text = "SELECT id, name FROM customers WHERE id IN (";
        for (int i = 1; i <= 100'000; ++i) {
            if (i > 1) text += ", ";
            text += std::to_string(i * 7);
        }
        return text + ")";
    }();
    return sql;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `work` once; its time, and the most heap it held above what was in
// use before.
template <class Work> std::pair<double, double> measured(Work work) {
    const std::size_t base = g_in_use.load();
    g_peak.store(base);
    const auto start = std::chrono::steady_clock::now();
    work();
    const double seconds = seconds_since(start);
    return {seconds, static_cast<double>(g_peak.load() - base)};
}

template <class Work> void against_the_split(benchmark::State& state, model::Engine engine, Work work) {
    const auto quoting = sql::Quoting::default_mode(engine);
    double time = 0, floor_time = 0, memory = 0, floor_memory = 0;
    for (auto _ : state) {
        auto [split_s, split_bytes] =
            measured([&] { benchmark::DoNotOptimize(sql::script::split_statements(in_list(), quoting)); });
        auto [work_s, work_bytes] = measured([&] { work(quoting); });
        floor_time += split_s;
        floor_memory = std::max(floor_memory, split_bytes);
        time += work_s;
        memory = std::max(memory, work_bytes);
    }
    const auto n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ms"] = time / n * 1e3;
    state.counters["x_floor"] = floor_time > 0 ? time / floor_time : 0;
    state.counters["peak_MB"] = memory / 1e6;
    state.counters["mem_x_floor"] = floor_memory > 0 ? memory / floor_memory : 0;
    state.counters["floor_ms"] = floor_time / n * 1e3;
    state.counters["floor_peak_MB"] = floor_memory / 1e6;
}

void BM_ClassifyInList(benchmark::State& state, model::Engine engine) {
    against_the_split(state, engine, [](const sql::Quoting& quoting) {
        if (sql::script::classify_statement(in_list(), quoting) != sql::script::StatementKind::Read) std::abort();
    });
}
BENCHMARK_CAPTURE(BM_ClassifyInList, MariaDb, model::Engine::MariaDb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ClassifyInList, Sqlite, model::Engine::Sqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AgentGateInList(benchmark::State& state, model::Engine engine) {
    against_the_split(state, engine, [](const sql::Quoting& quoting) {
        if (!mcp::check_agent_sql(sql::SessionReading::known(quoting), in_list())) std::abort();
    });
}
BENCHMARK_CAPTURE(BM_AgentGateInList, MariaDb, model::Engine::MariaDb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AgentGateInList, Sqlite, model::Engine::Sqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
