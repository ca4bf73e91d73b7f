#pragma once
// The purchase invoice's line arithmetic on exact decimals with the shared
// rounding (nearest, halves to even). The quantity is the invoiced one
// (fQtyIV): what is billed, not what was open when the line was drawn.
#include "platform/Decimal.h"

#include <QVariant>

namespace sp::purchase {

// An invoice line's price columns as stored.
struct InvoiceLine {
    Decimal qtyIV, price, priceNT, taxRate, amount, amountNT, tax;
    static InvoiceLine fromValues(const QVariant& qtyIV, const QVariant& price, const QVariant& priceNT,
                                  const QVariant& taxRate, const QVariant& amount, const QVariant& amountNT,
                                  const QVariant& tax);
};

// Invoiced quantity, price or tax rate changed: net price = price / (1 +
// rate/100) to 6 places unless the stored one agrees at 2; amount = price x
// quantity to 2; net amount = amount / (1 + rate/100) to 2 unless the stored
// one agrees at 2 with price x quantity / (1 + rate/100); tax = amount - net
// amount. A rate of -100 % or below changes nothing.
InvoiceLine invoiceOnPrice(InvoiceLine l);
// The net price changed: price = (1 + rate/100) x net price when it differs
// at 6 places; then as invoiceOnPrice.
InvoiceLine invoiceOnNetPrice(InvoiceLine l);
// The tax changed: amount = net amount + tax.
InvoiceLine invoiceOnTax(InvoiceLine l);

} // namespace sp::purchase
