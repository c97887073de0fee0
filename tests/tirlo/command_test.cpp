/*
 * Checks that a command's coroutine does nothing until it runs, that it ends in bytes or an error,
 * and that describing a command registers the type it names. ReverseCommand reads the bound
 * Counter inside its body, so the test changes the counter around the calls to find out when that
 * body executes.
 */
#include "tirlo/command.hpp"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

namespace {

struct Counter {
    int value = 0;
};

// Answers with the argument bytes reversed, after reading a bound service.
class ReverseCommand final : public tirlo::Command {
public:
    std::string_view name() const override { return "reverse"; }

    asio::awaitable<tirlo::CommandResult> call(tirlo::ContainerRef ctx, tirlo::ByteView args) const override {
        auto counter = ctx->resolve<Counter>();
        if (counter->value < 0) co_return std::unexpected(tirlo::FrameworkError::command("negative"));
        co_return tirlo::Bytes(args.rbegin(), args.rend());
    }

    tirlo::CommandSignature describe(tirlo::TypeCollection& types) const override {
        // The signature below refers to app::Item by its path alone, so the record itself is added
        // here.
        types.add({.kind = tirlo::NamedType::Kind::Record,
                   .type_path = "app::Item",
                   .doc = "",
                   .fields = {},
                   .variants = {}});
        return {"reverse",
                {{"data", tirlo::TypeDesc::list(tirlo::TypeDesc::primitive(tirlo::Primitive::U8))}},
                tirlo::TypeDesc::named("app::Item")};
    }
};

TEST(Command, CallRunsOnlyWhenAwaitedAndYieldsBytesOrError) {
    auto container = std::make_shared<tirlo::Container>();
    // The test keeps its own pointer to the counter, to change the value after the container has
    // become a ContainerRef.
    auto counter = std::make_shared<Counter>();
    container->bind(counter);
    tirlo::ContainerRef frozen = container;
    ReverseCommand command;
    const tirlo::Bytes args{1, 2, 3};

    asio::io_context io;
    auto ok = asio::co_spawn(io, command.call(frozen, args), asio::use_future);
    // Negative only while the second call is created: a body that ran at once would answer with
    // the error.
    counter->value = -1;
    auto failed = asio::co_spawn(io, command.call(frozen, args), asio::use_future);
    counter->value = 0;
    io.run();
    // Both operations were created before any ran, so both saw the counter at 0.
    EXPECT_EQ(ok.get(), (tirlo::Bytes{3, 2, 1}));
    EXPECT_EQ(failed.get(), (tirlo::Bytes{3, 2, 1}));

    counter->value = -1;
    // The first run() ended for want of work and left the context stopped. Without restart() the
    // next run() would return at once and refused.get() would block.
    io.restart();
    auto refused = asio::co_spawn(io, command.call(frozen, args), asio::use_future);
    io.run();
    auto result = refused.get();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display(), "command failed: negative");

    tirlo::TypeCollection types;
    auto signature = command.describe(types);
    EXPECT_EQ(signature.args.at(0).name, "data");
    EXPECT_TRUE(types.contains("app::Item"));
}

} // namespace
