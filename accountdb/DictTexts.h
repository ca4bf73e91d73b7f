#pragma once
#include "platform/Database.h"

#include <QString>

// Texts a bill window remembers in a dictionary ("记忆": a payment method, a
// contract clause typed once and offered from then on).
namespace sp::accountdb {

// Adds text (trimmed) to the dictionary with the code dictCode ("PaymentType")
// inside the caller's transaction (its own when there is none), unless the
// dictionary has it already; two users adding the same text at the same
// moment leave one entry. A new entry gets the next numeric code of the
// dictionary. Returns the entry's key (BasDictDet.fID); 0 for an empty text.
// An unknown dictionary is refused with DbError (Refused) "字典不存在: …".
qint64 rememberDictText(Database& db, const QString& dictCode, const QString& text);
// The same, the dictionary named by its key (BasDictMas.fID).
qint64 rememberDictText(Database& db, qint64 dictId, const QString& text);

} // namespace sp::accountdb
