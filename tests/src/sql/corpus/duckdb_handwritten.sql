-- dialect: duckdb
-- Hand-written duckdb DDL in the style of its own exports.
-- @case ok CreateTable
CREATE TABLE t (id INTEGER PRIMARY KEY, tags VARCHAR[], s STRUCT(a INTEGER, b VARCHAR), d DECIMAL(18,3));
-- @case ok CreateIndex
CREATE UNIQUE INDEX i ON t (a);
