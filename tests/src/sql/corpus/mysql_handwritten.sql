-- dialect: mysql
-- Hand-written MySQL / MariaDB statements: the data-changing forms the write
-- preview reads, the statements a query tab sends, and statements that fail.
-- @case ok Delete
DELETE FROM t AS x WHERE x.id = 1;
-- @case ok Delete
DELETE LOW_PRIORITY QUICK IGNORE FROM shop.orders WHERE placed_at < NOW() - INTERVAL 30 DAY ORDER BY id LIMIT 1000;
-- @case ok Delete
DELETE t1, t2 FROM t1 INNER JOIN t2 ON t1.id = t2.id WHERE t1.id = 1;
-- @case ok Delete
DELETE FROM t1 USING t1 INNER JOIN t2 ON t1.id = t2.id;
-- @case ok Update
UPDATE t1, t2 SET t1.a = t2.a WHERE t1.id = t2.id;
-- @case ok Update
UPDATE LOW_PRIORITY `orders` SET `total` = `total` * 1.1, note = CONCAT(note, ' (+10%)') WHERE id BETWEEN 1 AND 10 ORDER BY id DESC LIMIT 5;
-- @case ok Insert
REPLACE INTO t (a) VALUES (1);
-- @case ok Insert
INSERT IGNORE INTO t SET a = 1, b = 'x';
-- @case ok Insert
INSERT INTO archive SELECT * FROM orders WHERE placed_at < '2020-01-01';
-- @case ok Query
SELECT SQL_CALC_FOUND_ROWS DISTINCT a.id, b.name AS `the name`, 'lit' "alias" FROM a STRAIGHT_JOIN b USE INDEX (ix_a) ON a.x = b.x WHERE a.flag <=> NULL AND a.j->>'$.k' = 'v' XOR a.n DIV 2 = 1 LIMIT 5, 10;
-- @case ok Query
SELECT @rownum := @rownum + 1 AS n, @@session.sql_mode, _utf8mb4'x' COLLATE utf8mb4_bin, X'4142', 0x4142, b'101', N'nat' FROM dual;
-- @case ok Query
SELECT * FROM t WHERE a REGEXP '^x' OR b NOT RLIKE 'y' OR c LIKE 'a\_%' ESCAPE '\\';
-- @case ok Query
SELECT a FROM t1 UNION SELECT a FROM t2 EXCEPT SELECT a FROM t3 INTERSECT SELECT a FROM t4 ORDER BY a;
-- @case ok Query
(SELECT 1) UNION ALL (SELECT 2) LIMIT 1;
-- @case ok Query
SELECT * FROM t LOCK IN SHARE MODE;
-- @case ok Query
SELECT id INTO @x FROM t LIMIT 1;
-- @case ok Show
SHOW CREATE TABLE `db`.`t`;
-- @case ok Show
SHOW COLUMNS FROM t FROM db LIKE 'a%';
-- @case ok Show
SHOW GLOBAL VARIABLES WHERE Variable_name = 'version';
-- @case ok Show
SHOW FULL PROCESSLIST;
-- @case ok Show
SHOW INDEX FROM t;
-- @case ok Explain
DESC t id;
-- @case ok Explain
EXPLAIN FORMAT=JSON DELETE FROM t WHERE id = 1;
-- @case ok Set
SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED;
-- @case ok Set
SET NAMES utf8mb4 COLLATE utf8mb4_unicode_ci;
-- @case ok Drop
DROP VIEW IF EXISTS v1, v2;
-- @case ok Drop
DROP INDEX ix ON t;
-- @case ok Drop
DROP TEMPORARY TABLE IF EXISTS tmp;
-- @case ok Truncate
TRUNCATE TABLE t PARTITION (p0);
-- @case ok CreateTable
CREATE TABLE t2 LIKE t1;
-- @case ok CreateTable
CREATE TABLE IF NOT EXISTS t3 AS SELECT * FROM t1 WHERE 1 = 0;
-- @case ok CreateTable
CREATE TEMPORARY TABLE tmp (id INT KEY) ENGINE=MEMORY;
-- @case ok AlterTable
ALTER TABLE t CHANGE COLUMN a b INT NOT NULL, RENAME TO t_new;
-- @case ok AlterTable
ALTER TABLE t ADD UNIQUE INDEX uq (email), ADD FULLTEXT KEY ft (body), DROP FOREIGN KEY fk1;
-- @case ok Other
GRANT SELECT, INSERT ON db.* TO 'app'@'%';
-- @case ok Other
START TRANSACTION READ ONLY;
-- @case ok Other
CREATE DATABASE IF NOT EXISTS shop DEFAULT CHARACTER SET utf8mb4;
-- @case ok Other
CREATE USER 'app'@'localhost' IDENTIFIED BY 'secret';
-- @case error Expected: an SQL statement, found: SELEC at Line: 1, Column: 1
SELEC 1;
-- @case error Expected: an expression, found: ; at Line: 1, Column: 22
SELECT * FROM t WHERE;
-- @case error Expected: ), found: ; at Line: 1, Column: 14
SELECT (1 + 2;
-- @case error Expected: end of statement, found: SELECT at Line: 1, Column: 10
SELECT 1 SELECT 2;
-- @case error Expected: end of statement, found: ) at Line: 1, Column: 15
GRANT ALL ON x) TO y;
-- @case ok Query
SELECT "it's" = 'it\'s', `back``tick`;
-- @case error Expected: ), found: ; at Line: 1, Column: 22
CREATE TABLE t (a INT;
-- @case error Expected: TABLE, VIEW, INDEX or another object kind after DROP, found: SOMETHING at Line: 1, Column: 6
DROP SOMETHING x;
-- @case ok Query
SELECT a -- trailing comment
FROM t # hash comment
WHERE b = 1 /* block */;
-- @case empty
/* only a comment */;
