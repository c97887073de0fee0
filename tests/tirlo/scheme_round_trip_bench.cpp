// The cost of one command round trip through the scheme handler without a
// window: routing, the dispatcher, a command and the answer's headers.
#include "tirlo/scheme/request_handler.hpp"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <benchmark/benchmark.h>

namespace {

class EchoCommand final : public tirlo::Command {
public:
    std::string_view name() const override { return "echo"; }
    asio::awaitable<tirlo::CommandResult> call(tirlo::ContainerRef, tirlo::ByteView args) const override {
        co_return tirlo::Bytes(args.begin(), args.end());
    }
    tirlo::CommandSignature describe(tirlo::TypeCollection&) const override {
        return {"echo", {}, tirlo::TypeDesc::unit()};
    }
};

std::shared_ptr<tirlo::ShellContext> make_shell(std::size_t commands) {
    tirlo::Registry registry;
    // A registry as large as the program's, so the lookup is realistic.
    for (std::size_t i = 0; i < commands; ++i)
        registry.emplace("command_" + std::to_string(i), std::make_unique<EchoCommand>());
    registry.emplace("echo", std::make_unique<EchoCommand>());
    auto shell = std::make_shared<tirlo::ShellContext>();
    shell->dispatcher = std::make_shared<const tirlo::Dispatcher>(tirlo::MiddlewareList{}, std::move(registry));
    shell->container = std::make_shared<const tirlo::Container>();
    return shell;
}

void BM_CommandRoundTrip(benchmark::State& state) {
    auto shell = make_shell(64);
    asio::io_context io;
    const std::vector<std::uint8_t> body{0x91, 0xa5, 'h', 'e', 'l', 'l', 'o'};
    for (auto _ : state) {
        auto answer = asio::co_spawn(
            io, tirlo::scheme::handle_request({"POST", "tirlo://localhost/__cmd/echo", body}, shell), asio::use_future);
        io.restart();
        io.run();
        benchmark::DoNotOptimize(answer.get());
    }
}
BENCHMARK(BM_CommandRoundTrip);

// The same through the multi-threaded runtime, as the window runs it.
void BM_CommandRoundTripOnRuntime(benchmark::State& state) {
    auto shell = make_shell(64);
    shell->runtime = std::make_shared<tirlo::runtime::Runtime>(4);
    const std::vector<std::uint8_t> body{0x91, 0xa5, 'h', 'e', 'l', 'l', 'o'};
    for (auto _ : state) {
        std::promise<tirlo::scheme::Response> done;
        tirlo::scheme::spawn_request(
            shell, {"POST", "tirlo://localhost/__cmd/echo", body},
            [&done](tirlo::scheme::Response response) { done.set_value(std::move(response)); });
        benchmark::DoNotOptimize(done.get_future().get());
    }
}
BENCHMARK(BM_CommandRoundTripOnRuntime)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
