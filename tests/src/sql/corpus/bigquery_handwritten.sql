-- dialect: bigquery
-- Hand-written bigquery DDL in the style of its own exports.
-- @case ok CreateTable
CREATE TABLE `proj.ds.events` (id INT64 NOT NULL, payload STRUCT<a STRING, b ARRAY<INT64>>, ts TIMESTAMP) PARTITION BY DATE(ts) OPTIONS(description="events");
-- @case ok CreateIndex
CREATE UNIQUE INDEX i ON t (a);
