-- dialect: mssql
-- Hand-written SQL Server DDL and queries in the style of SSMS scripts.
-- @case ok CreateTable
CREATE TABLE [dbo].[Orders](
	[OrderID] [int] IDENTITY(1,1) NOT NULL,
	[CustomerID] [nchar](5) NULL,
	[OrderDate] [datetime] NULL CONSTRAINT [DF_Orders_OrderDate] DEFAULT (getdate()),
	[Freight] [money] NULL,
	[ShipName] [nvarchar](40) NULL,
	[Notes] [nvarchar](max) NULL,
	[RowVer] [rowversion] NOT NULL,
 CONSTRAINT [PK_Orders] PRIMARY KEY CLUSTERED ([OrderID] ASC) WITH (PAD_INDEX = OFF, STATISTICS_NORECOMPUTE = OFF) ON [PRIMARY]
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY];
-- @case ok AlterTable
ALTER TABLE [dbo].[Orders] WITH CHECK ADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY([CustomerID]) REFERENCES [dbo].[Customers] ([CustomerID]);
-- @case ok AlterTable
ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [FK_Orders_Employees] FOREIGN KEY ([EmployeeID]) REFERENCES [dbo].[Employees] ([EmployeeID]);
-- @case ok CreateIndex
CREATE UNIQUE NONCLUSTERED INDEX [IX_Orders_ShipName] ON [dbo].[Orders] ([ShipName] ASC) INCLUDE ([Freight]);
-- @case ok CreateTable
CREATE TABLE #tmp (id INT PRIMARY KEY, v NVARCHAR(10) NOT NULL DEFAULT N'x');
-- @case ok Query
SELECT TOP (10) o.[OrderID], c.CompanyName FROM dbo.Orders AS o WITH (NOLOCK) INNER JOIN dbo.Customers c ON c.CustomerID = o.CustomerID WHERE o.Freight > @min ORDER BY o.OrderDate DESC;
-- @case ok Query
SELECT o.OrderID, x.total FROM dbo.Orders o CROSS APPLY (SELECT SUM(Freight) AS total FROM dbo.Orders i WHERE i.CustomerID = o.CustomerID) x;
-- @case ok Update
UPDATE TOP (5) dbo.Orders SET Freight = 0;
-- @case ok Delete
DELETE FROM dbo.Orders WHERE OrderID IN (SELECT OrderID FROM #tmp);
-- @case ok Query
SELECT * FROM dbo.Orders ORDER BY OrderID OFFSET 10 ROWS FETCH NEXT 5 ROWS ONLY;
-- @case ok Use
USE [Northwind];
-- @case ok Truncate
TRUNCATE TABLE dbo.Orders;
-- @case ok Drop
DROP TABLE IF EXISTS dbo.Orders;
