-- dialect: clickhouse
-- Hand-written ClickHouse statements: cluster-wide DDL, inserts with an input format, interval arithmetic.
-- @case ok CreateTable
CREATE TABLE IF NOT EXISTS db.t ON CLUSTER main (a Int32, b String) ENGINE = MergeTree ORDER BY a;
-- @case ok CreateTable
CREATE TABLE db.t_all ON CLUSTER 'main' AS db.t ENGINE = Distributed(main, db, t, rand());
-- @case ok Drop
DROP TABLE IF EXISTS db.t ON CLUSTER main;
-- @case ok Drop
DROP TABLE db.t ON CLUSTER `main` SYNC;
-- @case ok Truncate
TRUNCATE TABLE IF EXISTS db.t ON CLUSTER main;
-- @case ok AlterTable
ALTER TABLE db.t ON CLUSTER main ADD COLUMN c Nullable(UInt8) AFTER b;
-- @case ok AlterTable
ALTER TABLE db.t ON CLUSTER main DELETE WHERE a < 10;
-- @case ok AlterTable
ALTER TABLE db.t UPDATE b = 'x' WHERE a = 1;
-- @case ok CreateView
CREATE VIEW db.v ON CLUSTER main AS SELECT a FROM db.t;
-- @case ok CreateView
CREATE MATERIALIZED VIEW db.mv ON CLUSTER main TO db.t AS SELECT a, b FROM db.src;
-- @case ok Other
CREATE DATABASE IF NOT EXISTS db ON CLUSTER main;
-- @case ok Other
RENAME TABLE db.a TO db.b ON CLUSTER main;
-- @case ok Insert
INSERT INTO db.t FORMAT JSONEachRow {"a": 1, "b": "x"} {"a": 2, "b": "y;z"}
-- @case ok Insert
INSERT INTO db.t (a, b) FORMAT CSV
1,"x"
2,"y"
-- @case ok Insert
INSERT INTO TABLE db.t FORMAT TabSeparated
-- @case ok Insert
INSERT INTO db.t SETTINGS async_insert = 1 VALUES (1, 'x');
-- @case ok Insert
INSERT INTO db.t FORMAT Values (1, 'x'), (2, 'y');
-- @case ok Insert
INSERT INTO FUNCTION remote('host', db.t) VALUES (1, 'x');
-- @case ok Query
SELECT now() - INTERVAL 1 DAY;
-- @case ok Query
SELECT toDate('2020-01-01') + INTERVAL number DAY FROM numbers(3);
-- @case ok Query
SELECT now() + INTERVAL (1 + 2) HOUR, now() - INTERVAL 90 MINUTE;
-- @case ok Query
SELECT count() FROM db.t WHERE ts > now() - INTERVAL 7 DAY AND ts < now() + INTERVAL '1' HOUR;
-- @case ok Query
SELECT INTERVAL 2 WEEK, INTERVAL -3 MONTH, INTERVAL 1 QUARTER, INTERVAL 5 SECOND;
-- @case ok Query
SELECT toStartOfInterval(ts, INTERVAL 15 MINUTE) AS bucket, count() FROM db.t GROUP BY bucket;
-- @case ok Query
SELECT a FROM db.t FORMAT JSONCompact;
-- @case ok Delete
DELETE FROM db.t ON CLUSTER main WHERE a = 1;
-- @case ok Query
SELECT a, b FROM t ARRAY JOIN arr AS b, [1, 2] AS c LIMIT 3 BY a SETTINGS max_threads = 2;
-- @case ok Query
WITH 5 AS n SELECT number FROM numbers(n) WHERE number IN (1, 2) GROUP BY number WITH TOTALS;
-- @case ok Query
WITH toDate('2020-01-01') AS d, (SELECT max(a) FROM t) AS top, x AS (SELECT 1) SELECT d, top FROM x;
-- @case ok Query
WITH x AS (SELECT 1) SELECT * FROM x;
-- @case ok Query
SELECT now() - INTERVAL '1 day', now() + INTERVAL 1 DAY + INTERVAL 2 HOUR, now() - INTERVAL x * 2 MINUTE FROM t;
-- @case ok Query
SELECT * FROM t WHERE d BETWEEN today() - INTERVAL 30 DAY AND today();
-- @case ok Query
SELECT * FROM t PREWHERE a = 1 WHERE b > 2 ORDER BY a WITH FILL, d DESC WITH FILL FROM today() - INTERVAL 7 DAY TO today() STEP INTERVAL 1 DAY LIMIT 10;
