-- dialect: sqlite
-- Statements of sqlite3 .dump (SQLite 3.40) of a test database with typed and untyped columns,
-- quoted names in all three styles, WITHOUT ROWID and STRICT tables, indexes, a view and a trigger.
-- @case ok Other
PRAGMA foreign_keys=OFF;
-- @case ok Other
BEGIN TRANSACTION;
-- @case ok CreateTable
CREATE TABLE artists(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE COLLATE NOCASE, born DATE, "rank" REAL DEFAULT 1.5 CHECK ("rank" >= 0));
-- @case ok Insert
INSERT INTO artists VALUES(1,'Ann''s band','1970-01-01',3.5);
-- @case ok Insert
INSERT INTO artists VALUES(2,'Bob',NULL,1.0);
-- @case ok CreateTable
CREATE TABLE albums(id INTEGER PRIMARY KEY, artist_id INTEGER NOT NULL REFERENCES artists(id) ON DELETE CASCADE, title VARCHAR(200), price NUMERIC(8,2) DEFAULT 0, cover BLOB, released TEXT DEFAULT (datetime('now')), UNIQUE(artist_id, title));
-- @case ok Insert
INSERT INTO albums VALUES(1,1,'First',9.9900000000000002131,X'deadbeef','2026-12-13 14:10:31');
-- @case ok Insert
INSERT INTO albums VALUES(2,2,NULL,0,NULL,'2026-12-13 14:10:31');
-- @case ok CreateTable
CREATE TABLE [track list]([id] INTEGER, `album` INTEGER, seconds INT DEFAULT -1, PRIMARY KEY(id, album), FOREIGN KEY(album) REFERENCES albums(id)) WITHOUT ROWID;
-- @case ok Insert
INSERT INTO "track list" VALUES(1,1,200);
-- @case ok CreateTable
CREATE TABLE plays(track INTEGER, at TEXT GENERATED ALWAYS AS (datetime('now')) VIRTUAL, n INTEGER) STRICT;
-- @case ok CreateTable
CREATE TABLE untyped(a, b, c PRIMARY KEY);
-- @case ok Delete
DELETE FROM sqlite_sequence;
-- @case ok Insert
INSERT INTO sqlite_sequence VALUES('artists',2);
-- @case ok CreateIndex
CREATE INDEX idx_albums_title ON albums(title COLLATE NOCASE DESC);
-- @case ok CreateIndex
CREATE UNIQUE INDEX idx_artist_name ON artists(lower(name)) WHERE born IS NOT NULL;
-- @case ok CreateView
CREATE VIEW artist_albums AS SELECT a.name, count(*) AS n FROM artists a LEFT JOIN albums b ON b.artist_id = a.id GROUP BY a.name;
-- @case ok Other
CREATE TRIGGER albums_ai AFTER INSERT ON albums BEGIN UPDATE artists SET "rank" = "rank" + 1 WHERE id = new.artist_id; END;
-- @case ok Other
COMMIT;
