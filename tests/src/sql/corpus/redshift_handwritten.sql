-- dialect: redshift
-- Hand-written redshift DDL in the style of its own exports.
-- @case ok CreateTable
CREATE TABLE public.t (id INTEGER IDENTITY(1,1) NOT NULL ENCODE az64, name VARCHAR(256) ENCODE lzo, PRIMARY KEY (id)) DISTSTYLE KEY DISTKEY (id) SORTKEY (name);
-- @case ok AlterTable
ALTER TABLE t ADD CONSTRAINT fk FOREIGN KEY (b) REFERENCES u (id);
