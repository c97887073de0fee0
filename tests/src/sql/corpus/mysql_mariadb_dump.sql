-- dialect: mysql
-- Statements of a mariadb-dump (MariaDB 10.11, --routines --triggers) of a test database with
-- many column types, keys, a partitioned table, views, a trigger, a procedure and a function;
-- the client's DELIMITER lines are taken out and each statement ends in ';'.
-- @case empty
/*M!999999\- enable the sandbox mode */ 
-- MariaDB dump 10.19  Distrib 10.11.19-MariaDB, for debian-linux-gnu (x86_64)
--
-- Host: localhost    Database: sqlparser_corpus
-- ------------------------------------------------------
-- Server version	10.11.19-MariaDB-0+deb12u1

/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;
-- @case empty
/*!40101 SET @OLD_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS */;
-- @case empty
/*!40101 SET @OLD_COLLATION_CONNECTION=@@COLLATION_CONNECTION */;
-- @case empty
/*!40101 SET NAMES utf8mb4 */;
-- @case ok Other
--
-- Current Database: `sqlparser_corpus`
--

CREATE DATABASE /*!32312 IF NOT EXISTS*/ `sqlparser_corpus` /*!40100 DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci */;
-- @case ok Use
USE `sqlparser_corpus`;
-- @case ok Drop
--
-- Temporary table structure for view `big_orders`
--

DROP TABLE IF EXISTS `big_orders`;
-- @case ok Set
SET @saved_cs_client     = @@character_set_client;
-- @case ok Set
SET character_set_client = utf8mb4;
-- @case ok Set
SET character_set_client = @saved_cs_client;
-- @case ok Drop
--
-- Table structure for table `customers`
--

DROP TABLE IF EXISTS `customers`;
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
-- @case ok Other
--
-- Dumping data for table `customers`
--

LOCK TABLES `customers` WRITE;
-- @case ok Insert
INSERT INTO `customers` VALUES
(1,'a@x.org','Ann',0,NULL,NULL,-5,NULL,NULL,1.5000,'',NULL,'2026-12-13 14:09:40.581927',NULL,NULL,NULL,'x\'y',NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,'active',NULL,'{\"k\": [1, 2]}',NULL,'Ann a@x.org','A@X.ORG'),
(2,'b@x.org','Bob\'s',0,NULL,NULL,-5,NULL,NULL,1.5000,'',NULL,'2026-12-13 14:09:40.581927',NULL,NULL,NULL,'x\'y',NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,'new',NULL,NULL,NULL,'Bob\'s b@x.org','B@X.ORG');
-- @case ok Other
UNLOCK TABLES;
-- @case ok Drop
--
-- Table structure for table `order_items`
--

DROP TABLE IF EXISTS `order_items`;
-- @case ok CreateTable
CREATE TABLE `order_items` (
  `order_id` bigint(20) NOT NULL,
  `line` smallint(6) NOT NULL,
  `sku` varchar(40) NOT NULL,
  `qty` int(11) NOT NULL DEFAULT 1,
  PRIMARY KEY (`order_id`,`line`),
  UNIQUE KEY `uq_sku` (`order_id`,`sku`)
) ENGINE=MyISAM DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
-- @case ok Other
--
-- Dumping data for table `order_items`
--

LOCK TABLES `order_items` WRITE;
-- @case ok Insert
INSERT INTO `order_items` VALUES
(1,1,'SKU-1',2),
(1,2,'SKU-2',1);
-- @case ok Other
UNLOCK TABLES;
-- @case ok Drop
--
-- Table structure for table `orders`
--

DROP TABLE IF EXISTS `orders`;
-- @case ok CreateTable
CREATE TABLE `orders` (
  `id` bigint(20) NOT NULL AUTO_INCREMENT,
  `customer_id` int(10) unsigned NOT NULL,
  `total` decimal(10,2) NOT NULL,
  `placed_at` datetime NOT NULL DEFAULT current_timestamp(),
  `note` varchar(255) DEFAULT 'a\\b "q"',
  PRIMARY KEY (`id`,`placed_at`),
  KEY `fk_c` (`customer_id`),
  CONSTRAINT `fk_orders_customer` FOREIGN KEY (`customer_id`) REFERENCES `customers` (`id`) ON DELETE CASCADE
) ENGINE=InnoDB AUTO_INCREMENT=3 DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
-- @case ok Other
--
-- Dumping data for table `orders`
--

LOCK TABLES `orders` WRITE;
-- @case ok Insert
INSERT INTO `orders` VALUES
(1,1,10.50,'2024-01-01 00:00:00','line1\nline2'),
(2,2,-3.25,'2024-01-02 00:00:00',NULL);
-- @case ok Other
UNLOCK TABLES;
-- @case ok Drop
--
-- Table structure for table `parted`
--

DROP TABLE IF EXISTS `parted`;
-- @case ok CreateTable
CREATE TABLE `parted` (
  `id` int(11) NOT NULL,
  `d` date NOT NULL,
  PRIMARY KEY (`id`,`d`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
 PARTITION BY RANGE (year(`d`))
(PARTITION `p0` VALUES LESS THAN (2020) ENGINE = InnoDB,
 PARTITION `p1` VALUES LESS THAN MAXVALUE ENGINE = InnoDB);
-- @case ok Other
--
-- Dumping data for table `parted`
--

LOCK TABLES `parted` WRITE;
-- @case ok Other
UNLOCK TABLES;
-- @case ok Drop
--
-- Temporary table structure for view `totals`
--

DROP TABLE IF EXISTS `totals`;
-- @case ok Set
SET @saved_cs_client     = @@character_set_client;
-- @case ok Set
SET character_set_client = utf8mb4;
-- @case ok Set
SET character_set_client = @saved_cs_client;
-- @case ok Drop
--
-- Table structure for table `weird name`
--

DROP TABLE IF EXISTS `weird name`;
-- @case ok CreateTable
CREATE TABLE `weird name` (
  `col``tick` int(11) DEFAULT NULL,
  `select` int(11) DEFAULT NULL,
  `from` varchar(3) DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
-- @case ok Other
--
-- Dumping data for table `weird name`
--

LOCK TABLES `weird name` WRITE;
-- @case ok Insert
INSERT INTO `weird name` VALUES
(1,2,'x');
-- @case ok Other
UNLOCK TABLES;
-- @case ok Other
CREATE DEFINER=`root`@`localhost` FUNCTION `twice`(x INT) RETURNS int(11)
    DETERMINISTIC
RETURN x * 2;
-- @case ok Other
CREATE DEFINER=`root`@`localhost` PROCEDURE `count_orders`(IN cid INT, OUT n INT)
BEGIN SELECT COUNT(*) INTO n FROM orders WHERE customer_id = cid; END;
-- @case ok Use
--
-- Current Database: `sqlparser_corpus`
--

USE `sqlparser_corpus`;
