// A fresh data folder per test, with XDG_DATA_HOME pointing at it, and a way
// to run the store's asynchronous operations to completion.
#pragma once

#include "store/meta_store.hpp"
#include "zc_test/async_run.hpp"
#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace zeradeza_client::store::testing {

template <typename T> T run(asio::awaitable<T> operation) {
    return zc_test::run_async(std::move(operation));
}

// The error text of a result, or an empty text when it succeeded.
template <typename Result> std::string error_of(const Result& result) {
    return result ? std::string() : result.error();
}

// A history row as a writer gives it; the file gives its id and ran_at.
inline HistoryEntry history_row(std::string connection_id, std::string database, std::string sql,
                                std::string status = "ok", std::int64_t row_count = 0, std::int64_t elapsed_ms = 0,
                                std::optional<std::string> error = std::nullopt, std::string source = "") {
    HistoryEntry row;
    row.connection_id = std::move(connection_id);
    row.database = std::move(database);
    row.sql = std::move(sql);
    row.status = std::move(status);
    row.row_count = row_count;
    row.elapsed_ms = elapsed_ms;
    row.error = std::move(error);
    row.source = std::move(source);
    return row;
}

// Points XDG_DATA_HOME at a fresh folder in its constructor, so stores that
// derived fixtures hold as members are created inside it.
class StoreTest : public ::testing::Test {
protected:
    StoreTest() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_data_home = zc_test::scratch_dir(std::string("store-") + info->test_suite_name() + "-" + info->name());
        ::setenv("XDG_DATA_HOME", m_data_home.c_str(), 1);
    }

    std::filesystem::path data_home() const { return m_data_home; }

private:
    std::filesystem::path m_data_home;
};

} // namespace zeradeza_client::store::testing
