// Blocking work in its one form: whatever a job throws comes back as the
// failure text its caller reports, and a job nobody waits for never takes a
// thread, or the process, down with it.
#include "support/blocking_job.hpp"

#include "zc_test/async_run.hpp"
#include "zc_test/eventually.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

namespace zeradeza_client::support {
namespace {

enum class Ending { Answer, Failure, StdException, OtherException };

struct Job {
    Ending ending;
    // The first two endings return normally, one with a value and one with an error; the other two
    // leave by exception.
    std::expected<int, std::string> operator()() const {
        switch (ending) {
        case Ending::Answer:
            return 7;
        case Ending::Failure:
            return std::unexpected(std::string("no such key"));
        case Ending::StdException:
            throw std::runtime_error("disk full");
        case Ending::OtherException:
            // An int does not derive from std::exception and has no what() text, so the fixed
            // BLOCKING_JOB_FAILED text is expected instead.
            throw 42;
        }
        return 0;
    }
};

TEST(RunBlockingJob, GivesTheAnswerOrTheFailureAsText) {
    struct Case {
        Ending ending;
        std::expected<int, std::string> outcome;
    };
    const Case cases[] = {
        {Ending::Answer, 7},
        {Ending::Failure, std::unexpected(std::string("no such key"))},
        {Ending::StdException, std::unexpected(std::string("disk full"))},
        {Ending::OtherException, std::unexpected(std::string(BLOCKING_JOB_FAILED))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ending));
        // Comparing whole expected objects checks both which side is held and its content.
        EXPECT_EQ(zc_test::run_async(run_blocking_job(Job{c.ending})), c.outcome);
    }
}

struct Flag {
    // Shared ownership keeps the flag alive for a job that outlasts the test body.
    std::shared_ptr<std::atomic<bool>> done;
    bool throws = false;
    void operator()() const {
        // Throwing comes before the store, so a throwing job leaves its flag false.
        if (throws) throw std::runtime_error("nobody hears this");
        done->store(true);
    }
};

TEST(StartBlockingJob, RunsWithoutBeingWaitedForAndSurvivesAThrow) {
    auto thrown = std::make_shared<std::atomic<bool>>(false);
    start_blocking_job(Flag{thrown, true});
    auto done = std::make_shared<std::atomic<bool>>(false);
    start_blocking_job(Flag{done, false});
    // The test keeps no handle on the job, so it polls the flag instead of joining.
    EXPECT_TRUE(zc_test::eventually([&done] { return done->load(); }));
    EXPECT_FALSE(thrown->load());
}

} // namespace
} // namespace zeradeza_client::support
