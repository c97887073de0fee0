/*
 * Generates MySQL and PostgreSQL dumps of a wanted size together with their statement and table
 * counts, and gives a bare one-pass scan over SQL text. Both generators append a whole group of
 * statements per table until the size is reached, so they overshoot by up to one group, and the
 * same size gives the same text. The counts are kept by hand beside the text, so a statement added
 * to or taken from a group needs its number changed too.
 */
#include "zc_test/schema_dump.hpp"

#include <fmt/format.h>

namespace zc_test {

SchemaDump mysql_schema_dump(std::size_t target_bytes) {
    static const char* const TYPES[] = {"int(11) NOT NULL",
                                        "bigint(20) unsigned DEFAULT NULL",
                                        "varchar(255) COLLATE utf8mb4_unicode_ci DEFAULT NULL",
                                        "decimal(12,4) NOT NULL DEFAULT 0.0000",
                                        "datetime NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp()",
                                        "enum('new','open','closed') NOT NULL DEFAULT 'new'",
                                        "text DEFAULT NULL COMMENT 'free text'",
                                        "tinyint(1) NOT NULL DEFAULT 0"};
    SchemaDump dump;
    dump.sql = "-- generated schema dump\n/*!40101 SET NAMES utf8mb4 */;\n\n";
    // The size is tested before each table, so a target no longer than the header gives no tables.
    for (std::size_t t = 0; dump.sql.size() < target_bytes; ++t) {
        std::string& sql = dump.sql;
        sql += fmt::format("DROP TABLE IF EXISTS `table_{}`;\n", t);
        sql += fmt::format("CREATE TABLE `table_{}` (\n  `id` int(11) NOT NULL AUTO_INCREMENT,\n", t);
        // The type list is shifted by one for each table: col_0 is the int type in table_0 and the
        // bigint type in table_1. Fourteen columns over eight types put each type in each table at
        // least once.
        for (std::size_t c = 0; c < 14; ++c)
            sql += fmt::format("  `col_{}` {},\n", c, TYPES[(t + c) % 8]);
        // Under the same condition as the foreign key below, which needs this column. table_0 has
        // no table before it; the others point to the one just before, which the dump has already
        // created.
        if (t > 0) sql += "  `parent_id` int(11) DEFAULT NULL,\n";
        // Ends without a comma, since either the constraint, which brings its own, or the closing
        // bracket comes next.
        sql +=
            "  PRIMARY KEY (`id`),\n  UNIQUE KEY `uq_col_1` (`col_1`),\n  KEY `ix_col_2_col_3` (`col_2`,`col_3`(20))";
        if (t > 0) {
            sql += fmt::format(",\n  CONSTRAINT `fk_{0}` FOREIGN KEY (`parent_id`) REFERENCES `table_{1}` (`id`) "
                               "ON DELETE CASCADE",
                               t, t - 1);
        }
        sql += "\n) ENGINE=InnoDB AUTO_INCREMENT=1 DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;\n";
        sql += fmt::format("CREATE INDEX `ix_{0}_col_4` ON `table_{0}` (`col_4`);\n", t);
        sql += fmt::format("ALTER TABLE `table_{0}` ADD COLUMN `extra` varchar(32) DEFAULT 'x', "
                           "ADD CONSTRAINT `chk_{0}` CHECK (`col_0` >= 0);\n",
                           t);
        sql += fmt::format("CREATE VIEW `view_{0}` AS SELECT `id`, `col_1` AS `c`, COUNT(*) AS `n` FROM `table_{0}` "
                           "WHERE `col_0` > 10 AND `col_2` IN (1, 2, 3) GROUP BY `id`, `col_1`;\n\n",
                           t);
        // Drop, create table, create index, alter and create view; the header's versioned comment
        // is not counted.
        dump.statements += 5;
        ++dump.tables;
    }
    return dump;
}

SchemaDump postgres_schema_dump(std::size_t target_bytes) {
    static const char* const TYPES[] = {"integer NOT NULL",
                                        "bigint",
                                        "character varying(255)",
                                        "numeric(12,4) DEFAULT 0 NOT NULL",
                                        "timestamp with time zone DEFAULT now() NOT NULL",
                                        "text[] DEFAULT '{}'::text[]",
                                        "jsonb",
                                        "boolean DEFAULT false NOT NULL"};
    SchemaDump dump;
    dump.sql = "SET statement_timeout = 0;\nSET client_encoding = 'UTF8';\n"
               "SELECT pg_catalog.set_config('search_path', '', false);\n\n"
               "CREATE FUNCTION public.touch() RETURNS trigger\n    LANGUAGE plpgsql\n    AS $$\nBEGIN\n"
               "    NEW.updated_at := now();\n    RETURN NEW;\nEND;\n$$;\n\n";
    // Two SETs, the SELECT and the function. The semicolons between the $$ marks belong to the
    // function body and end no statement of the dump.
    dump.statements = 4;
    for (std::size_t t = 0; dump.sql.size() < target_bytes; ++t) {
        std::string& sql = dump.sql;
        sql += fmt::format("--\n-- Name: table_{0}; Type: TABLE; Schema: public; Owner: app\n--\n\n"
                           "CREATE TABLE public.table_{0} (\n    id integer NOT NULL,\n",
                           t);
        for (std::size_t c = 0; c < 14; ++c)
            sql += fmt::format("    col_{} {},\n", c, TYPES[(t + c) % 8]);
        // Unlike the MySQL tables, table_0 has parent_id here too; only the foreign key is left
        // out for it.
        sql += "    parent_id integer,\n    CONSTRAINT positive CHECK ((col_0 >= 0))\n);\n\n";
        sql += fmt::format("ALTER TABLE public.table_{} OWNER TO app;\n\n", t);
        sql += fmt::format("COMMENT ON TABLE public.table_{} IS 'generated table';\n\n", t);
        sql += fmt::format("CREATE SEQUENCE public.table_{}_id_seq\n    AS integer\n    START WITH 1\n"
                           "    INCREMENT BY 1\n    NO MINVALUE\n    NO MAXVALUE\n    CACHE 1;\n\n",
                           t);
        sql += fmt::format("ALTER TABLE ONLY public.table_{0} ALTER COLUMN id SET DEFAULT "
                           "nextval('public.table_{0}_id_seq'::regclass);\n\n",
                           t);
        sql += fmt::format("ALTER TABLE ONLY public.table_{0}\n    ADD CONSTRAINT table_{0}_pkey PRIMARY KEY (id);\n\n",
                           t);
        sql += fmt::format("CREATE UNIQUE INDEX table_{0}_col_2_key ON public.table_{0} USING btree (col_2);\n\n", t);
        // Create table, owner, comment, sequence, default, primary key and unique index.
        dump.statements += 7;
        // The foreign key is a statement of its own here, so table_0 has seven and later tables
        // eight: a dump of two tables counts 4 + 7 + 8 = 19.
        if (t > 0) {
            sql +=
                fmt::format("ALTER TABLE ONLY public.table_{0}\n    ADD CONSTRAINT table_{0}_parent_fkey FOREIGN KEY "
                            "(parent_id) REFERENCES public.table_{1}(id) ON DELETE CASCADE;\n\n",
                            t, t - 1);
            ++dump.statements;
        }
        ++dump.tables;
    }
    return dump;
}

// Counts words and semicolons outside quotes: "SELECT 'a;b';" gives 2. Comments and $$ bodies get
// no special treatment, so words in them count as well.
std::size_t bare_scan(std::string_view sql) {
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < sql.size()) {
        char c = sql[i];
        if (c == '\'' || c == '`' || c == '"') {
            std::size_t end = sql.find(c, i + 1);
            // An unclosed quote runs to the end of the text, which ends the loop. A doubled quote
            // reads as two strings side by side, with the same count.
            i = end == std::string_view::npos ? sql.size() : end + 1;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
            // Digits may continue a word but not start one: col_1 is one word, while 10 adds
            // nothing.
            while (i < sql.size() && ((sql[i] >= 'a' && sql[i] <= 'z') || (sql[i] >= 'A' && sql[i] <= 'Z') ||
                                      (sql[i] >= '0' && sql[i] <= '9') || sql[i] == '_'))
                ++i;
            ++count;
        } else {
            // The comparison adds 1 for a semicolon and 0 for other characters.
            count += c == ';';
            ++i;
        }
    }
    return count;
}

} // namespace zc_test
