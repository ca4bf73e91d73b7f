#pragma once
// The purchase receipt's and the inspection report's line arithmetic, on
// exact decimals with the shared rounding (nearest, halves to even).
#include "platform/Decimal.h"

#include <QVariant>

namespace sp::purchase {

// A receipt line's price columns as stored.
struct ReceiptLine {
    Decimal qty, price, priceNT, taxRate, amount, amountNT, tax;
    static ReceiptLine fromValues(const QVariant& qty, const QVariant& price, const QVariant& priceNT,
                                  const QVariant& taxRate, const QVariant& amount, const QVariant& amountNT,
                                  const QVariant& tax);
};

// Quantity, price or tax rate changed: net price = price / (1 + rate/100) to
// 4 places (a stored one equal at 4 places stays), amount = price x quantity
// to 2, net amount = amount / (1 + rate/100) to 2, tax = amount - net amount.
// A rate of -100 % or below changes nothing.
ReceiptLine receiptOnPrice(ReceiptLine l);
// The net price changed: price = (1 + rate/100) x net price to 4 places when
// it differs at 4 places; then as receiptOnPrice.
ReceiptLine receiptOnNetPrice(ReceiptLine l);
// The tax changed: amount = net amount + tax.
ReceiptLine receiptOnTax(ReceiptLine l);
// Calculated: the tax in the amount to 2 places, and the discounted price
// (discount % of the price) to 6.
Decimal receiptTax(const QVariant& amount, const QVariant& taxRate);
Decimal discountPrice(const QVariant& discount, const QVariant& price);

// An inspection line: amount = cost price x passed quantity to 6 places,
// failed = submitted - passed.
struct InspectionLine {
    Decimal amount, failed;
};
InspectionLine inspectionLine(const QVariant& priceCost, const QVariant& submitted, const QVariant& passed);

} // namespace sp::purchase
