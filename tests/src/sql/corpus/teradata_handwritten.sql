-- dialect: teradata
-- Hand-written teradata DDL in the style of its own exports.
-- @case ok CreateTable
CREATE MULTISET TABLE db.t, NO FALLBACK (id INTEGER NOT NULL, name VARCHAR(30) CHARACTER SET LATIN NOT CASESPECIFIC) PRIMARY INDEX (id);
-- @case ok CreateTable
CREATE TABLE t (a INT, b INT REFERENCES u, CONSTRAINT pk PRIMARY KEY (a));
