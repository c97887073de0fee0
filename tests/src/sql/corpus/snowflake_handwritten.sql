-- dialect: snowflake
-- Hand-written snowflake DDL in the style of its own exports.
-- @case ok CreateTable
CREATE OR REPLACE TABLE db.sch.orders (id NUMBER(38,0) NOT NULL AUTOINCREMENT START 1 INCREMENT 1, name VARCHAR(16777216), v VARIANT, ts TIMESTAMP_NTZ(9) DEFAULT CURRENT_TIMESTAMP(), PRIMARY KEY (id)) CLUSTER BY (ts) COMMENT = 'orders';
-- @case ok CreateTable
CREATE TABLE t (a INT, b INT REFERENCES u, CONSTRAINT pk PRIMARY KEY (a));
-- @case ok AlterTable
ALTER TABLE t ADD CONSTRAINT fk FOREIGN KEY (b) REFERENCES u (id);
