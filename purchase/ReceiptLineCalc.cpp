/*
 * Computes receipt and inspection line values from QVariants turned into Decimals. Each
 * recalculation takes a line by value and returns the adjusted copy. The net-price path goes
 * through the price path, and every division uses the shared quotient scale before the final
 * rounding.
 */
#include "purchase/ReceiptLineCalc.h"

#include "framework/LineRounding.h"

namespace sp::purchase {
namespace {

Decimal dec(const QVariant& v)
{
    // A null or invalid value becomes a default Decimal rather than going through fromVariant.
    return v.isNull() || !v.isValid() ? Decimal() : Decimal::fromVariant(v);
}

} // namespace

ReceiptLine ReceiptLine::fromValues(const QVariant& qty, const QVariant& price, const QVariant& priceNT,
                                    const QVariant& taxRate, const QVariant& amount, const QVariant& amountNT,
                                    const QVariant& tax)
{
    return {dec(qty), dec(price), dec(priceNT), dec(taxRate), dec(amount), dec(amountNT), dec(tax)};
}

ReceiptLine receiptOnPrice(ReceiptLine l)
{
    const auto factor = trade::taxFactor(l.taxRate);
    if (!factor)
        return l;
    // Worked example with a factor of 1.13 (rate 13): a price of 11.30 and a quantity of 3 give a
    // net price of 10.0000, an amount of 33.90, a net amount of 30.00 and a tax of 3.90.
    const Decimal net = l.price.div(*factor, trade::kQuotientScale).rounded(4);
    // A stored net price equal at 4 places is kept with its extra digits.
    if (l.priceNT.rounded(4) != net)
        l.priceNT = net;
    l.amount = (l.price * l.qty).rounded(2);
    l.amountNT = l.amount.div(*factor, trade::kQuotientScale).rounded(2);
    l.tax = l.amount - l.amountNT;
    return l;
}

ReceiptLine receiptOnNetPrice(ReceiptLine l)
{
    const auto factor = trade::taxFactor(l.taxRate);
    if (!factor)
        return l;
    const Decimal gross = (*factor * l.priceNT).rounded(4);
    if (l.price.rounded(4) != gross)
        l.price = gross;
    const Decimal keptNet = l.priceNT;
    l = receiptOnPrice(l);
    // receiptOnPrice would otherwise replace the typed net price with one rounded from the gross
    // price.
    l.priceNT = keptNet; // what the user typed stays
    return l;
}

ReceiptLine receiptOnTax(ReceiptLine l)
{
    if (l.amountNT + l.tax != l.amount)
        l.amount = l.amountNT + l.tax;
    return l;
}

Decimal receiptTax(const QVariant& amount, const QVariant& taxRate)
{
    const Decimal rate = dec(taxRate);
    const auto factor = trade::taxFactor(rate);
    if (!factor)
        return Decimal();
    // With an amount of 113 and a rate of 13 (factor 1.13): 113 / 1.13 gives 100, times 0.13 gives
    // a tax of 13.00.
    return (dec(amount).div(*factor, trade::kQuotientScale) * rate.div(Decimal(100), trade::kQuotientScale))
        .rounded(2);
}

Decimal discountPrice(const QVariant& discount, const QVariant& price)
{
    return (dec(discount).div(Decimal(100), trade::kQuotientScale) * dec(price)).rounded(6);
}

InspectionLine inspectionLine(const QVariant& priceCost, const QVariant& submitted, const QVariant& passed)
{
    return {(dec(priceCost) * dec(passed)).rounded(6), dec(submitted) - dec(passed)};
}

} // namespace sp::purchase
