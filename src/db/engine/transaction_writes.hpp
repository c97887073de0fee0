// What an open transaction has written, as its engine reports it, which
// tells what a rollback undoes and what it cannot.
#pragma once

namespace zeradeza_client::db {

// The transaction has opened tables for writing: transactional ones (InnoDB,
// whose changes a rollback undoes) or non-transactional ones (MyISAM, Aria
// without transactions, MEMORY, CSV, which keep each row as written). A
// table counts once a statement opened it for writing, whether or not a row
// then changed.
struct TransactionWrites {
    bool transactional = false;
    bool non_transactional = false;
};

} // namespace zeradeza_client::db
