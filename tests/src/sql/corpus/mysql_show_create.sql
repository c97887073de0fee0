-- dialect: mysql
-- The server's own SHOW CREATE output (MariaDB 10.11) for the objects of the same test database.
-- @case ok CreateView
CREATE ALGORITHM=UNDEFINED DEFINER=`root`@`localhost` SQL SECURITY DEFINER VIEW `big_orders` AS select `o`.`id` AS `id`,`c`.`name` AS `name`,`o`.`total` AS `total` from (`orders` `o` join `customers` `c` on(`c`.`id` = `o`.`customer_id`)) where `o`.`total` > 5 WITH CASCADED CHECK OPTION;
-- @case ok CreateView
CREATE ALGORITHM=UNDEFINED DEFINER=`root`@`localhost` SQL SECURITY INVOKER VIEW `totals` AS select `orders`.`customer_id` AS `customer_id`,sum(`orders`.`total`) AS `s`,count(0) AS `n` from `orders` group by `orders`.`customer_id` having `s` > 0;
-- @case ok Other
CREATE DEFINER=`root`@`localhost` TRIGGER trg_orders_bi BEFORE INSERT ON orders FOR EACH ROW BEGIN
  IF NEW.total < 0 THEN SET NEW.note = CONCAT('refund: ', IFNULL(NEW.note, '')); END IF;
  SET NEW.placed_at = COALESCE(NEW.placed_at, NOW());
END;
-- @case ok Other
CREATE DEFINER=`root`@`localhost` PROCEDURE `count_orders`(IN cid INT, OUT n INT)
BEGIN SELECT COUNT(*) INTO n FROM orders WHERE customer_id = cid; END;
-- @case ok Other
CREATE DEFINER=`root`@`localhost` FUNCTION `twice`(x INT) RETURNS int(11)
    DETERMINISTIC
RETURN x * 2;
-- @case ok CreateTable
CREATE TABLE `parted` (
  `id` int(11) NOT NULL,
  `d` date NOT NULL,
  PRIMARY KEY (`id`,`d`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
 PARTITION BY RANGE (year(`d`))
(PARTITION `p0` VALUES LESS THAN (2020) ENGINE = InnoDB,
 PARTITION `p1` VALUES LESS THAN MAXVALUE ENGINE = InnoDB);
-- @case ok CreateTable
CREATE TABLE `customers` (
  `id` int(10) unsigned NOT NULL AUTO_INCREMENT,
  `email` varchar(190) NOT NULL,
  `name` varchar(100) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT NULL COMMENT 'display name',
  `tiny` tinyint(1) NOT NULL DEFAULT 0,
  `small` smallint(5) unsigned zerofill DEFAULT NULL,
  `medium` mediumint(9) DEFAULT NULL,
  `big` bigint(20) DEFAULT -5,
  `f` float(7,3) DEFAULT NULL,
  `d` double DEFAULT NULL,
  `dec1` decimal(12,4) DEFAULT 1.5000,
  `bitf` bit(8) DEFAULT b'101',
  `born` date DEFAULT NULL,
  `seen` datetime(6) DEFAULT current_timestamp(6) ON UPDATE current_timestamp(6),
  `ts` timestamp NULL DEFAULT NULL,
  `t` time(3) DEFAULT NULL,
  `y` year(4) DEFAULT NULL,
  `c` char(3) DEFAULT 'x''y',
  `bin` binary(16) DEFAULT NULL,
  `vb` varbinary(255) DEFAULT NULL,
  `tt` tinytext DEFAULT NULL,
  `txt` text DEFAULT NULL,
  `mt` mediumtext DEFAULT NULL,
  `lt` longtext DEFAULT NULL,
  `blb` blob DEFAULT NULL,
  `lb` longblob DEFAULT NULL,
  `status` enum('new','active','it''s') NOT NULL DEFAULT 'new',
  `flags` set('a','b','c') DEFAULT NULL,
  `doc` longtext CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT NULL CHECK (json_valid(`doc`)),
  `geo` point DEFAULT NULL,
  `full_name` varchar(301) GENERATED ALWAYS AS (concat(`name`,' ',`email`)) VIRTUAL,
  `upper_email` varchar(190) GENERATED ALWAYS AS (ucase(`email`)) STORED,
  PRIMARY KEY (`id`),
  UNIQUE KEY `email` (`email`),
  KEY `idx_name` (`name`(20),`born` DESC),
  FULLTEXT KEY `ft_txt` (`txt`),
  CONSTRAINT `chk_tiny` CHECK (`tiny` >= 0)
) ENGINE=InnoDB AUTO_INCREMENT=3 DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='people who buy';
-- @case ok CreateTable
CREATE TABLE `weird name` (
  `col``tick` int(11) DEFAULT NULL,
  `select` int(11) DEFAULT NULL,
  `from` varchar(3) DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
