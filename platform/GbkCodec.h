#pragma once
#include <QByteArray>
#include <QString>

namespace sp {

// GBK (code page 936) conversion at the boundary with stored files: templates,
// connect.ini written by older installations. Uses the C library's iconv so it
// works whether or not Qt was built with ICU.
QString fromGbk(const QByteArray& bytes);
QByteArray toGbk(const QString& text);
// True when the bytes are valid UTF-8 (used to tell a UTF-8 file from a GBK one).
bool isValidUtf8(const QByteArray& bytes);

} // namespace sp
