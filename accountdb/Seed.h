#pragma once

namespace sp {
class Database;
}

namespace sp::accountdb {

// System rows every account database needs. Adds what is missing and leaves
// rows that exist as the users edited them, so it also serves upgrades.
void seedSystem(Database& db);
// The reports of the group "报表中心" that are missing, with their
// navigation entries, and on PostgreSQL the role reports run as (part of
// seedSystem).
void seedReports(Database& db);
// The default system parameters (admParam) that are missing.
void seedParameters(Database& db);
// The demonstration data set: departments, stores, units, item types, a few
// hundred items, customers, providers and a few users with rights. The demo
// users' passwords are empty, like the administrator's.
void seedDemo(Database& db);
// The demonstration chart of accounts with cash and bank accounts, income and
// expense items, and the transport modes (part of seedDemo).
void seedDemoAccounts(Database& db);
// The customers' and providers' own details on top of the demo rows: who
// looks after each, contacts, banks, opening balances, partner prices and
// mnemonics. Part of seedDemo.
void seedDemoPartners(Database& db);
// Purchase requests, orders (some confirmed, one closed) and contracts,
// saved and confirmed through the bill service. Part of seedDemo.
void seedDemoPurchase(Database& db);
// Purchase receipts in the three modes drawn on the demo orders, through the
// bill service. Part of seedDemo.
void seedDemoReceipts(Database& db);
// Sales contracts (numbered, one copied) and orders carrying their numbers.
void seedDemoSales(Database& db);
// Purchase invoices over part of the demo receipts (SeedInvoices.cpp).
void seedDemoInvoices(Database& db);
// A few stock-in and stock-out bills written and confirmed through the bill
// service, so the demo has stock on hand and movements. Part of seedDemo.
void seedDemoStock(Database& db);
// Receipts, payments, expenses and other income over the demo partners and
// accounts, through the bill service, most confirmed. Part of seedDemo.
void seedDemoCash(Database& db);

} // namespace sp::accountdb
