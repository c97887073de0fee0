--
-- PostgreSQL database dump
--

-- Dumped from database version 15.5
-- Dumped by pg_dump version 15.5

SET statement_timeout = 0;
SET lock_timeout = 0;
SET idle_in_transaction_session_timeout = 0;
SET client_encoding = 'UTF8';
SET standard_conforming_strings = on;
SELECT pg_catalog.set_config('search_path', '', false);
SET check_function_bodies = false;
SET xmloption = content;
SET client_min_messages = warning;
SET row_security = off;

--
-- Name: shop; Type: SCHEMA; Schema: -; Owner: app
--

CREATE SCHEMA shop;


ALTER SCHEMA shop OWNER TO app;

--
-- Name: order_status; Type: TYPE; Schema: shop; Owner: app
--

CREATE TYPE shop.order_status AS ENUM (
    'new',
    'paid',
    'shipped'
);


ALTER TYPE shop.order_status OWNER TO app;

--
-- Name: touch_updated_at(); Type: FUNCTION; Schema: shop; Owner: app
--

CREATE FUNCTION shop.touch_updated_at() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
    NEW.updated_at := now();
    RETURN NEW;
END;
$$;


ALTER FUNCTION shop.touch_updated_at() OWNER TO app;

--
-- Name: order_total(bigint); Type: FUNCTION; Schema: shop; Owner: app
--

CREATE FUNCTION shop.order_total(p_order bigint) RETURNS numeric
    LANGUAGE sql STABLE
    AS $_$
    SELECT coalesce(sum(quantity * unit_price), 0) FROM shop.order_lines WHERE order_id = $1;
$_$;


ALTER FUNCTION shop.order_total(p_order bigint) OWNER TO app;

SET default_tablespace = '';

SET default_table_access_method = heap;

--
-- Name: customers; Type: TABLE; Schema: shop; Owner: app
--

CREATE TABLE shop.customers (
    id integer NOT NULL,
    email character varying(255) NOT NULL,
    full_name text,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    updated_at timestamp without time zone
);


ALTER TABLE shop.customers OWNER TO app;

--
-- Name: TABLE customers; Type: COMMENT; Schema: shop; Owner: app
--

COMMENT ON TABLE shop.customers IS 'People who buy things';


--
-- Name: COLUMN customers.email; Type: COMMENT; Schema: shop; Owner: app
--

COMMENT ON COLUMN shop.customers.email IS 'Login; unique without regard to case';


--
-- Name: customers_id_seq; Type: SEQUENCE; Schema: shop; Owner: app
--

CREATE SEQUENCE shop.customers_id_seq
    AS integer
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1;


ALTER TABLE shop.customers_id_seq OWNER TO app;

--
-- Name: customers_id_seq; Type: SEQUENCE OWNED BY; Schema: shop; Owner: app
--

ALTER SEQUENCE shop.customers_id_seq OWNED BY shop.customers.id;


--
-- Name: order_lines; Type: TABLE; Schema: shop; Owner: app
--

CREATE TABLE shop.order_lines (
    order_id bigint NOT NULL,
    line_no smallint NOT NULL,
    product_code character(8) NOT NULL,
    quantity integer DEFAULT 1 NOT NULL,
    unit_price numeric(10,2)
);


ALTER TABLE shop.order_lines OWNER TO app;

--
-- Name: orders; Type: TABLE; Schema: shop; Owner: app
--

CREATE TABLE shop.orders (
    id bigint NOT NULL,
    customer_id integer NOT NULL,
    status shop.order_status DEFAULT 'new'::shop.order_status NOT NULL,
    total numeric(12,2) DEFAULT 0 NOT NULL,
    items jsonb DEFAULT '[]'::jsonb,
    tags text[],
    placed_at timestamp(3) with time zone,
    CONSTRAINT orders_total_check CHECK ((total >= (0)::numeric))
);


ALTER TABLE shop.orders OWNER TO app;

--
-- Name: orders_id_seq; Type: SEQUENCE; Schema: shop; Owner: app
--

ALTER TABLE shop.orders ALTER COLUMN id ADD GENERATED ALWAYS AS IDENTITY (
    SEQUENCE NAME shop.orders_id_seq
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1
);


--
-- Name: products; Type: TABLE; Schema: shop; Owner: app
--

CREATE TABLE shop.products (
    code character(8) NOT NULL,
    title text NOT NULL,
    price double precision,
    "Weight (kg)" real
);


ALTER TABLE shop.products OWNER TO app;

--
-- Name: Audit Events; Type: TABLE; Schema: shop; Owner: app
--

CREATE TABLE shop."Audit Events" (
    id bigint NOT NULL,
    customer_id integer,
    happened_at timestamp with time zone DEFAULT CURRENT_TIMESTAMP,
    detail jsonb
);


ALTER TABLE shop."Audit Events" OWNER TO app;

--
-- Name: open_orders; Type: VIEW; Schema: shop; Owner: app
--

CREATE VIEW shop.open_orders AS
 SELECT o.id,
    o.customer_id,
    shop.order_total(o.id) AS total
   FROM shop.orders o
  WHERE (o.status <> 'shipped'::shop.order_status);


ALTER TABLE shop.open_orders OWNER TO app;

--
-- Name: customers id; Type: DEFAULT; Schema: shop; Owner: app
--

ALTER TABLE ONLY shop.customers ALTER COLUMN id SET DEFAULT nextval('shop.customers_id_seq'::regclass);


--
-- Name: Audit Events Audit Events_pkey; Type: CONSTRAINT; Schema: shop; Owner: app
--

ALTER TABLE ONLY shop."Audit Events"
    ADD CONSTRAINT "Audit Events_pkey" PRIMARY KEY (id);


--
-- Name: customers customers_email_key; Type: CONSTRAINT; Schema: shop; Owner: app
--

ALTER TABLE ONLY shop.customers
    ADD CONSTRAINT customers_email_key UNIQUE (email);


--
-- Name: customers customers_pkey; Type: CONSTRAINT; Schema: shop; Owner: app
--

ALTER TABLE ONLY shop.customers
    ADD CONSTRAINT customers_pkey PRIMARY KEY (id);


--
-- Name: order_lines order_lines_pkey; Type: CONSTRAINT; Schema: shop; Owner: app
--

ALTER TABLE ONLY shop.order_lines
    ADD CONSTRAINT order_lines_pkey PRIMARY KEY (order_id, line_no);


--
-- Name: orders orders_pkey; Type: CONSTRAINT; Schema: shop; Owner: app
--

ALTER TABLE ONLY shop.orders
    ADD CONSTRAINT orders_pkey PRIMARY KEY (id);


--
-- Name: products products_pkey; Type: CONSTRAINT; Schema: shop; Owner: app
--

ALTER TABLE ONLY shop.products
    ADD CONSTRAINT products_pkey PRIMARY KEY (code);


--
-- Name: customers_lower_email_idx; Type: INDEX; Schema: shop; Owner: app
--

CREATE UNIQUE INDEX customers_lower_email_idx ON shop.customers USING btree (lower((email)::text));


--
-- Name: orders_customer_id_idx; Type: INDEX; Schema: shop; Owner: app
--

CREATE INDEX orders_customer_id_idx ON shop.orders USING btree (customer_id);


--
-- Name: products_title_key; Type: INDEX; Schema: shop; Owner: app
--

CREATE UNIQUE INDEX products_title_key ON shop.products USING btree (title);


--
-- Name: customers customers_touch; Type: TRIGGER; Schema: shop; Owner: app
--

CREATE TRIGGER customers_touch BEFORE UPDATE ON shop.customers FOR EACH ROW EXECUTE FUNCTION shop.touch_updated_at();


--
-- Name: Audit Events Audit Events_customer_id_fkey; Type: FK CONSTRAINT; Schema: shop; Owner: app
--

ALTER TABLE ONLY shop."Audit Events"
    ADD CONSTRAINT "Audit Events_customer_id_fkey" FOREIGN KEY (customer_id) REFERENCES shop.customers(id) ON DELETE SET NULL;


--
-- Name: order_lines order_lines_order_id_fkey; Type: FK CONSTRAINT; Schema: shop; Owner: app
--

ALTER TABLE ONLY shop.order_lines
    ADD CONSTRAINT order_lines_order_id_fkey FOREIGN KEY (order_id) REFERENCES shop.orders(id) ON DELETE CASCADE;


--
-- Name: order_lines order_lines_product_code_fkey; Type: FK CONSTRAINT; Schema: shop; Owner: app
--

ALTER TABLE ONLY shop.order_lines
    ADD CONSTRAINT order_lines_product_code_fkey FOREIGN KEY (product_code) REFERENCES shop.products(code);


--
-- Name: orders orders_customer_id_fkey; Type: FK CONSTRAINT; Schema: shop; Owner: app
--

ALTER TABLE ONLY shop.orders
    ADD CONSTRAINT orders_customer_id_fkey FOREIGN KEY (customer_id) REFERENCES shop.customers(id) DEFERRABLE INITIALLY DEFERRED;


--
-- Name: SCHEMA shop; Type: ACL; Schema: -; Owner: app
--

GRANT USAGE ON SCHEMA shop TO reporting;


--
-- PostgreSQL database dump complete
--

