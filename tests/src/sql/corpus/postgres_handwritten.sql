-- dialect: postgres
-- Hand-written PostgreSQL DDL and queries in the style of pg_dump.
-- @case ok Set
SET statement_timeout = 0;
-- @case ok Query
SELECT pg_catalog.set_config('search_path', '', false);
-- @case ok CreateTable
CREATE TABLE public.accounts (
    id bigint NOT NULL,
    email character varying(255) NOT NULL,
    balance numeric(12,2) DEFAULT 0.00 NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    tags text[] DEFAULT '{}'::text[],
    profile jsonb,
    kind "char" DEFAULT 'a'::"char",
    score double precision,
    CONSTRAINT accounts_balance_check CHECK ((balance >= (0)::numeric))
);
-- @case ok Other
CREATE SEQUENCE public.accounts_id_seq START WITH 1 INCREMENT BY 1 NO MINVALUE NO MAXVALUE CACHE 1;
-- @case ok AlterTable
ALTER TABLE ONLY public.accounts ALTER COLUMN id SET DEFAULT nextval('public.accounts_id_seq'::regclass);
-- @case ok AlterTable
ALTER TABLE ONLY public.accounts ADD CONSTRAINT accounts_pkey PRIMARY KEY (id);
-- @case ok CreateTable
CREATE TABLE public.transfers (id serial PRIMARY KEY, from_id bigint REFERENCES public.accounts(id) ON DELETE RESTRICT, to_id bigint NOT NULL, amount numeric(12,2), at timestamp without time zone, note text COLLATE "C", UNIQUE (from_id, to_id, at));
-- @case ok AlterTable
ALTER TABLE ONLY public.transfers ADD CONSTRAINT transfers_to_fk FOREIGN KEY (to_id) REFERENCES public.accounts(id) DEFERRABLE INITIALLY DEFERRED;
-- @case ok CreateIndex
CREATE UNIQUE INDEX accounts_email_key ON public.accounts USING btree (lower((email)::text));
-- @case ok CreateIndex
CREATE INDEX CONCURRENTLY IF NOT EXISTS transfers_at_idx ON public.transfers (at DESC NULLS LAST) WHERE amount > 0;
-- @case ok CreateView
CREATE OR REPLACE VIEW public.rich AS SELECT a.id, a.email FROM public.accounts a WHERE a.balance > 1000 ORDER BY a.balance DESC;
-- @case ok Other
CREATE FUNCTION public.touch() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW.created_at := now(); RETURN NEW; END; $$;
-- @case ok Other
COMMENT ON TABLE public.accounts IS 'customer accounts';
-- @case ok AlterTable
ALTER TABLE public.accounts OWNER TO app;
-- @case ok Query
WITH RECURSIVE t(n) AS (VALUES (1) UNION ALL SELECT n + 1 FROM t WHERE n < 10) SELECT sum(n) FROM t;
-- @case ok Query
SELECT id, email ILIKE '%@x.org' AS x, profile->>'name', tags[1], balance::text, count(*) FILTER (WHERE balance > 0) OVER (PARTITION BY kind) FROM public.accounts WHERE created_at > now() - interval '1 day' ORDER BY id NULLS FIRST LIMIT 5 OFFSET 10 FOR UPDATE SKIP LOCKED;
-- @case ok Query
SELECT DISTINCT ON (kind) kind, id FROM public.accounts ORDER BY kind, id DESC;
-- @case ok Update
UPDATE public.accounts a SET balance = a.balance + t.amount FROM public.transfers t WHERE t.to_id = a.id RETURNING a.id;
-- @case ok Delete
DELETE FROM public.transfers USING public.accounts WHERE transfers.from_id = accounts.id AND accounts.email LIKE 'x%';
-- @case ok Query
WITH moved AS (DELETE FROM public.transfers WHERE amount = 0 RETURNING *) SELECT count(*) FROM moved;
-- @case ok Insert
INSERT INTO public.accounts (id, email) VALUES (1, 'a@x.org') ON CONFLICT (id) DO UPDATE SET email = excluded.email RETURNING id;
-- @case ok Truncate
TRUNCATE TABLE ONLY public.transfers RESTART IDENTITY CASCADE;
-- @case ok Drop
DROP TABLE IF EXISTS public.transfers, public.accounts CASCADE;
-- @case ok Show
SHOW search_path;
-- @case ok Explain
EXPLAIN (ANALYZE, BUFFERS) SELECT 1;
-- @case ok Query
SELECT $1::int + 1;
-- @case error Unterminated string literal at Line: 1, Column: 8
SELECT 'unterminated
