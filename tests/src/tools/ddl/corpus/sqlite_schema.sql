CREATE TABLE artists(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE COLLATE NOCASE, born DATE);
CREATE TABLE sqlite_sequence(name,seq);
CREATE TABLE IF NOT EXISTS "Albums"(id INTEGER PRIMARY KEY, artist_id INTEGER NOT NULL REFERENCES artists(id) ON DELETE CASCADE, title VARCHAR(200), price NUMERIC(8,2) DEFAULT 0, cover BLOB, UNIQUE(artist_id, title));
CREATE TABLE [track list]([id] INTEGER, `album` INTEGER REFERENCES albums, seconds INT DEFAULT -1, isrc TEXT, PRIMARY KEY(id, album), FOREIGN KEY(album) REFERENCES "Albums"(id)) WITHOUT ROWID;
CREATE UNIQUE INDEX track_isrc ON "track list"(isrc);
CREATE INDEX albums_title ON Albums(title);
CREATE TABLE plays(track INTEGER, album INTEGER, at TEXT GENERATED ALWAYS AS (datetime('now')) VIRTUAL, FOREIGN KEY (track, album) REFERENCES "track list"(id, album)) STRICT;
CREATE TABLE untyped(a, b, c PRIMARY KEY);
CREATE TABLE tags(name TEXT PRIMARY KEY NOT NULL, parent TEXT REFERENCES tags);
CREATE VIEW album_titles AS SELECT a.name, b.title FROM artists a JOIN Albums b ON b.artist_id = a.id
/* album_titles(name,title) */;
CREATE TRIGGER artists_touch AFTER UPDATE ON artists BEGIN UPDATE artists SET born = born WHERE id = NEW.id; END;
