CREATE SCHEMA IF NOT EXISTS `shop-prod.sales` OPTIONS(location="EU");

CREATE TABLE `shop-prod.sales.customers`
(
  id INT64 NOT NULL,
  email STRING NOT NULL,
  profile STRUCT<name STRING, tags ARRAY<STRING>>,
  created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP(),
  PRIMARY KEY (id) NOT ENFORCED
)
OPTIONS(
  description="customers of the shop"
);

CREATE TABLE `shop-prod.sales.orders`
(
  id INT64 NOT NULL,
  customer_id INT64,
  total NUMERIC(12, 2),
  lines ARRAY<STRUCT<sku STRING, qty INT64>>,
  placed_on DATE,
  PRIMARY KEY (id) NOT ENFORCED,
  FOREIGN KEY (customer_id) REFERENCES `shop-prod.sales.customers`(id) NOT ENFORCED
)
PARTITION BY placed_on
CLUSTER BY customer_id
OPTIONS(
  require_partition_filter=true
);

CREATE TABLE sales.refunds
(
  order_id INT64 REFERENCES sales.orders(id) NOT ENFORCED,
  amount BIGNUMERIC,
  reason STRING(200)
);

CREATE VIEW `shop-prod.sales.big_orders` AS SELECT id, total FROM `shop-prod.sales.orders` WHERE total > 1000;
