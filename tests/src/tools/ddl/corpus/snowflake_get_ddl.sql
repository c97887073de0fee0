create or replace database SHOP;

create or replace schema PUBLIC;

create or replace TABLE CUSTOMERS (
	ID NUMBER(38,0) NOT NULL autoincrement start 1 increment 1 noorder,
	EMAIL VARCHAR(16777216) NOT NULL,
	PROFILE VARIANT,
	CREATED_AT TIMESTAMP_NTZ(9) DEFAULT CURRENT_TIMESTAMP(),
	unique (EMAIL),
	primary key (ID)
);
create or replace TABLE ORDERS (
	ID NUMBER(38,0) NOT NULL,
	CUSTOMER_ID NUMBER(38,0) NOT NULL,
	TOTAL NUMBER(12,2),
	PLACED_AT TIMESTAMP_LTZ(9),
	primary key (ID),
	foreign key (CUSTOMER_ID) references SHOP.PUBLIC.CUSTOMERS(ID)
)COMMENT='one row per order'
;
create or replace TRANSIENT TABLE ORDER_LINES (
	ORDER_ID NUMBER(38,0) NOT NULL,
	LINE NUMBER(38,0) NOT NULL,
	SKU VARCHAR(40) NOT NULL,
	QTY NUMBER(38,0),
	primary key (ORDER_ID, LINE),
	foreign key (ORDER_ID) references SHOP.PUBLIC.ORDERS(ID)
) cluster by (ORDER_ID);
create or replace view OPEN_ORDERS(
	ID,
	CUSTOMER_ID
) as select id, customer_id from orders where total > 0;
create or replace sequence ORDER_SEQ start with 1 increment by 1 order;
create or replace function ORDER_TOTAL(O NUMBER)
returns NUMBER(38,2)
language SQL
as '
    select sum(qty) from order_lines where order_id = o
';
