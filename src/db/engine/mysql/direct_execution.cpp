// The direct execution run inside the connector's non-blocking machinery.
#include "db/engine/mysql/direct_execution.hpp"

#include <mysql.h>

#include <type_traits>

namespace zeradeza_client::db::mysql {

struct DirectExecution {
    // First, so that the connection's methods pointer, pointed at it, leads
    // back to the whole.
    st_mariadb_methods methods;
    MYSQL* mysql = nullptr;
    const st_mariadb_methods* own = nullptr;
    MYSQL_STMT* stmt = nullptr;
    const char* sql = nullptr;
    std::size_t length = 0;
    int result = 1;
};

static_assert(std::is_standard_layout_v<DirectExecution>, "the methods must lead back to their execution");

namespace {

// The read_query_result method of the copy: runs on the connector's own
// stack for non-blocking calls, so it keeps to a few words of its own.
int run_direct_execution(MYSQL* mysql) {
    auto* direct = reinterpret_cast<DirectExecution*>(const_cast<st_mariadb_methods*>(mysql->methods));
    // Everything the execution does goes through the connection's own
    // methods, as does all that comes after.
    mysql->methods = direct->own;
    direct->result = mariadb_stmt_execute_direct(direct->stmt, direct->sql, direct->length);
    return direct->result;
}

} // namespace

void DirectExecutionRelease::operator()(DirectExecution* direct) const {
    delete direct;
}

DirectExecutionSlot make_direct_execution() {
    return DirectExecutionSlot(new DirectExecution{});
}

int direct_execute_start(int* result, DirectExecution* direct, MYSQL_STMT* stmt, const char* sql, std::size_t length) {
    MYSQL* mysql = stmt->mysql;
    direct->mysql = mysql;
    direct->own = mysql->methods;
    direct->methods = *mysql->methods;
    direct->methods.db_read_query_result = run_direct_execution;
    direct->stmt = stmt;
    direct->sql = sql;
    direct->length = length;
    direct->result = 1;
    mysql->methods = &direct->methods;
    my_bool failed = 0;
    const int status = mysql_read_query_result_start(&failed, mysql);
    // The method put the connection's own back as it began; one the
    // connector never ran (it could not start the call) is put back here.
    mysql->methods = direct->own;
    if (status == 0) *result = direct->result;
    return status;
}

int direct_execute_cont(int* result, DirectExecution* direct, int ready_status) {
    my_bool failed = 0;
    const int status = mysql_read_query_result_cont(&failed, direct->mysql, ready_status);
    if (status == 0) *result = direct->result;
    return status;
}

} // namespace zeradeza_client::db::mysql
