// A statement's prepare and its first execution sent in one write, with both
// replies read after it: one round trip where preparing and then executing
// takes two. Connector/C does this in mariadb_stmt_execute_direct (on a
// server that cannot, it prepares and executes in turn), which has no
// non-blocking form. These two calls give it one in the shape of the
// connector's other non-blocking pairs: start once, then continue with each
// readiness it asks for, every read and write of the execution yielding as
// those of any non-blocking call do.
//
// How: the non-blocking form of mysql_read_query_result runs, on the stack
// the connector keeps for its non-blocking calls, nothing but the
// connection's read_query_result method. For one call the connection is
// pointed at a copy of its methods whose read_query_result puts the
// connection's own methods back and runs the direct execution.
#pragma once

#include <cstddef>
#include <memory>

struct st_mysql_stmt;

namespace zeradeza_client::db::mysql {

// What one direct execution needs while it runs; a session keeps one for
// all its executions, one at a time.
struct DirectExecution;
struct DirectExecutionRelease {
    void operator()(DirectExecution* direct) const;
};
using DirectExecutionSlot = std::unique_ptr<DirectExecution, DirectExecutionRelease>;
DirectExecutionSlot make_direct_execution();

// Starts mariadb_stmt_execute_direct of `sql` on `stmt` (a statement handle
// of a connection opened for non-blocking use). Answers 0 once done, with
// the execution's own result in `result` (0 on success; on failure the
// statement's and the connection's errors tell why), or the readiness to
// wait for before direct_execute_cont. `sql` and `stmt` must outlive the call.
int direct_execute_start(int* result, DirectExecution* direct, st_mysql_stmt* stmt, const char* sql,
                         std::size_t length);
int direct_execute_cont(int* result, DirectExecution* direct, int ready_status);

} // namespace zeradeza_client::db::mysql
