/*
 * Converts an invoice line's stored columns to decimals and recomputes the columns that depend on
 * an edited one. Each function takes the line by value and returns the changed copy.
 * invoiceOnNetPrice derives the gross price and then hands the line to invoiceOnPrice.
 * invoiceOnTax only re-adds the amount.
 */
#include "purchase/InvoiceLineCalc.h"

#include "framework/LineRounding.h"

namespace sp::purchase {
namespace {

Decimal dec(const QVariant& v)
{
    return v.isNull() || !v.isValid() ? Decimal() : Decimal::fromVariant(v);
}

} // namespace

InvoiceLine InvoiceLine::fromValues(const QVariant& qtyIV, const QVariant& price, const QVariant& priceNT,
                                    const QVariant& taxRate, const QVariant& amount, const QVariant& amountNT,
                                    const QVariant& tax)
{
    return {dec(qtyIV), dec(price), dec(priceNT), dec(taxRate), dec(amount), dec(amountNT), dec(tax)};
}

InvoiceLine invoiceOnPrice(InvoiceLine l)
{
    const auto factor = trade::taxFactor(l.taxRate);
    // taxFactor gives no value for a rate it rejects, and the line then comes back exactly as
    // passed in.
    if (!factor)
        return l;
    const Decimal net = l.price.div(*factor, trade::kQuotientScale);
    if (l.priceNT.rounded(2) != net.rounded(2))
        l.priceNT = net.rounded(6);
    const Decimal gross = l.price * l.qtyIV;
    l.amount = gross.rounded(2);
    // The stored net amount is checked against the unrounded gross, but a replacement is divided
    // from the rounded amount. Example: price 11.30, quantity 3 and rate 13 give amount 33.90, net
    // amount 30.00 and tax 3.90.
    if (gross.div(*factor, trade::kQuotientScale).rounded(2) != l.amountNT)
        l.amountNT = l.amount.div(*factor, trade::kQuotientScale).rounded(2);
    l.tax = l.amount - l.amountNT;
    return l;
}

InvoiceLine invoiceOnNetPrice(InvoiceLine l)
{
    const auto factor = trade::taxFactor(l.taxRate);
    if (!factor)
        return l;
    const Decimal gross = *factor * l.priceNT;
    // A typed price that already matches at 6 places is kept. Otherwise the full-precision product
    // is written, and invoiceOnPrice rounds the net price and amounts from it.
    if (l.price.rounded(6) != gross.rounded(6))
        l.price = gross;
    return invoiceOnPrice(l);
}

InvoiceLine invoiceOnTax(InvoiceLine l)
{
    // Net amount and tax stay as typed; only the amount follows them.
    if (l.amountNT + l.tax != l.amount)
        l.amount = l.amountNT + l.tax;
    return l;
}

} // namespace sp::purchase
