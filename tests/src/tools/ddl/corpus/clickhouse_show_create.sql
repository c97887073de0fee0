CREATE TABLE zc_ddl_corpus_events.events ( id UInt64,  at DateTime('UTC'),  user_id UInt32,  kind Enum8('click' = 1, 'view' = 2),  payload Nullable(String),  tags Array(String),  amount Decimal(18, 4) DEFAULT CAST(0, 'Decimal(18, 4)')) ENGINE = MergeTree PARTITION BY toYYYYMM(at) ORDER BY (user_id, at, id) SETTINGS index_granularity = 8192
;

CREATE TABLE zc_ddl_corpus_events.users ( id UInt32,  email String,  score Float64,  meta Tuple(String, Array(UInt8)),  `Display Name` FixedString(16),  created Date MATERIALIZED today()) ENGINE = ReplacingMergeTree ORDER BY id SETTINGS index_granularity = 8192
;

CREATE TABLE zc_ddl_corpus_events.daily ( day Date,  user_id UInt32,  n AggregateFunction(count),  total Decimal(18, 4)) ENGINE = AggregatingMergeTree PRIMARY KEY day ORDER BY (day, user_id) SETTINGS index_granularity = 8192
;

CREATE VIEW zc_ddl_corpus_events.recent ( id UInt64,  at DateTime('UTC'),  user_id UInt32,  kind Enum8('click' = 1, 'view' = 2),  payload Nullable(String),  tags Array(String),  amount Decimal(18, 4)) AS SELECT * FROM zc_ddl_corpus_events.events  WHERE at > (now() - toIntervalDay(1))
;

CREATE MATERIALIZED VIEW zc_ddl_corpus_events.daily_mv TO zc_ddl_corpus_events.daily ( day Date,  user_id UInt32,  n AggregateFunction(count),  total Decimal(38, 4)) AS SELECT toDate(at) AS day, user_id, countState() AS n, sum(amount) AS total FROM zc_ddl_corpus_events.events  GROUP BY day, user_id
;

