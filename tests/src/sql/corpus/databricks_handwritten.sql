-- dialect: databricks
-- Hand-written databricks DDL in the style of its own exports.
-- @case ok CreateTable
CREATE TABLE IF NOT EXISTS db.events (id BIGINT, name STRING COMMENT 'n', tags ARRAY<STRING>, m MAP<STRING, INT>) USING DELTA PARTITIONED BY (name) LOCATION '/x' TBLPROPERTIES ('a' = 'b');
-- @case ok AlterTable
ALTER TABLE t ADD CONSTRAINT fk FOREIGN KEY (b) REFERENCES u (id);
