/*
 * Converts between GBK bytes and QString through the C library's iconv, using UTF-8 as the
 * intermediate form in both directions. It also checks bytes for UTF-8 validity with Qt's decoder.
 */
#include "platform/GbkCodec.h"

#include <QStringDecoder>
#include <cerrno>
#include <iconv.h>

namespace sp {
namespace {

QByteArray convert(const char* to, const char* from, const QByteArray& in)
{
    if (in.isEmpty())
        return {};
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    QByteArray out;
    // Four output bytes per input byte plus slack are reserved. The result is cut back afterwards
    // to the bytes actually written.
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    char* dst = out.data();
    size_t dstLeft = static_cast<size_t>(out.size());
    while (srcLeft > 0) {
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        if (r != static_cast<size_t>(-1))
            continue;
        // EILSEQ and EINVAL skip one input byte and write '?'. Any other failure, such as running
        // out of output room, ends the loop and keeps what was already converted.
        if (errno == EILSEQ || errno == EINVAL) {
            // Undecodable byte: replace with '?' and go on, so a damaged text
            // never loses the rest of the string.
            ++src;
            --srcLeft;
            if (dstLeft > 0) {
                *dst++ = '?';
                --dstLeft;
            }
        } else {
            break;
        }
    }
    iconv_close(cd);
    out.resize(static_cast<qsizetype>(dst - out.data()));
    return out;
}

} // namespace

QString fromGbk(const QByteArray& bytes)
{
    return QString::fromUtf8(convert("UTF-8", "GBK", bytes));
}

QByteArray toGbk(const QString& text)
{
    // //TRANSLIT asks iconv to write an approximation for characters GBK lacks rather than
    // stopping at them.
    return convert("GBK//TRANSLIT", "UTF-8", text.toUtf8());
}

bool isValidUtf8(const QByteArray& bytes)
{
    QStringDecoder dec(QStringDecoder::Utf8);
    const QString decoded = dec.decode(bytes);
    Q_UNUSED(decoded);
    return !dec.hasError();
}

} // namespace sp
