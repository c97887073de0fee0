-- dialect: clickhouse
-- The server's SHOW CREATE TABLE output (ClickHouse 18.16) for tables and views of a test database.
-- @case ok CreateTable
CREATE TABLE sqlparser_corpus.events ( id UInt64,  ts DateTime,  day Date DEFAULT toDate(ts),  kind Enum8('it\'s' = -3, 'click' = 1, 'view' = 2),  tags Array(String),  price Nullable(Decimal(10, 2)),  `meta.k` Array(String),  `meta.v` Array(Float64),  fs FixedString(16),  uuid UUID,  t Tuple(String, UInt8),  total Nullable(Decimal(10, 2)) MATERIALIZED price * 2,  label String ALIAS concat('#', toString(id))) ENGINE = MergeTree() PARTITION BY toYYYYMM(day) ORDER BY (id, ts) SAMPLE BY id SETTINGS index_granularity = 8192;
-- @case ok CreateTable
CREATE TABLE sqlparser_corpus.mem ( a Int32,  b String) ENGINE = Memory;
-- @case ok CreateTable
CREATE TABLE sqlparser_corpus.agg ( k String,  n AggregateFunction(uniq, UInt64)) ENGINE = AggregatingMergeTree ORDER BY k SETTINGS index_granularity = 8192;
-- @case ok CreateTable
CREATE TABLE sqlparser_corpus.rep ( k String,  v UInt32,  ver UInt32) ENGINE = ReplacingMergeTree(ver) ORDER BY k SETTINGS index_granularity = 8192;
-- @case ok CreateView
CREATE VIEW sqlparser_corpus.v ( id UInt64,  c UInt64) AS SELECT id, count() AS c FROM sqlparser_corpus.events  WHERE kind = 'click' GROUP BY id;
-- @case ok CreateView
CREATE MATERIALIZED VIEW sqlparser_corpus.mv ( id UInt64,  c UInt64) ENGINE = SummingMergeTree ORDER BY id SETTINGS index_granularity = 8192 AS SELECT id, count() AS c FROM sqlparser_corpus.events  GROUP BY id;
-- @case ok CreateTable
CREATE TABLE sqlparser_corpus.logs ( d Date,  msg String) ENGINE = MergeTree(d, (d, msg), 8192);
