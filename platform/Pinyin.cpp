/*
 * Turns text into pinyin initials. Words from the table of polyphonic words win, and any other Han
 * character gets the initial of ICU's Han-Latin transliteration, kept in a process-wide cache
 * behind a mutex. initials() does the work; words() and characterTable() hand out the same data,
 * and the SQLite function GetPinyinS wraps initials() so SQL gets the same result.
 */
#include "platform/Pinyin.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <memory>
#include <sqlite3.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace sp::pinyin {
namespace {

// The basic block of CJK unified ideographs: every Han character of names
// typed on a Chinese keyboard.
constexpr char32_t kHanFirst = 0x4E00;
constexpr char32_t kHanLast = 0x9FFF;

bool isHan(char32_t ch)
{
    return ch >= kHanFirst && ch <= kHanLast;
}

// Readings of polyphonic characters in the words of trade: banks, places,
// accounting, music and the workshop. The initials, not the readings, are
// what a mnemonic needs.
const char* const kWords[][2] = {
    {"银行", "YH"}, {"行业", "HY"},    {"行情", "HQ"}, {"商行", "SH"}, {"分行", "FH"}, {"支行", "ZH"},
    {"总行", "ZH"}, {"车行", "CH"},    {"琴行", "QH"}, {"同行", "TH"}, {"行长", "HZ"}, {"排行", "PH"},
    {"长沙", "CS"}, {"长春", "CC"},    {"长江", "CJ"}, {"长城", "CC"}, {"长度", "CD"}, {"长期", "CQ"},
    {"长安", "CA"}, {"长虹", "CH"},    {"延长", "YC"}, {"长方", "CF"}, {"长宽", "CK"}, {"长短", "CD"},
    {"长条", "CT"}, {"加长", "JC"},    {"长款", "CK"}, {"长袖", "CX"}, {"长寿", "CS"}, {"重庆", "CQ"},
    {"重复", "CF"}, {"重新", "CX"},    {"重组", "CZ"}, {"重叠", "CD"}, {"重建", "CJ"}, {"厦门", "XM"},
    {"会计", "KJ"}, {"财会", "CK"},    {"调整", "TZ"}, {"调价", "TJ"}, {"空调", "KT"}, {"调节", "TJ"},
    {"调试", "TS"}, {"调色", "TS"},    {"调速", "TS"}, {"调味", "TW"}, {"调压", "TY"}, {"调光", "TG"},
    {"调温", "TW"}, {"协调", "XT"},    {"音乐", "YY"}, {"乐器", "YQ"}, {"乐队", "YD"}, {"乐谱", "YP"},
    {"乐曲", "YQ"}, {"声乐", "SY"},    {"器乐", "QY"}, {"西藏", "XZ"}, {"藏族", "ZZ"}, {"宝藏", "BZ"},
    {"人参", "RS"}, {"海参", "HS"},    {"党参", "DS"}, {"便宜", "PY"}, {"茄子", "QZ"}, {"番茄", "FQ"},
    {"校对", "JD"}, {"校正", "JZ"},    {"校准", "JZ"}, {"校验", "JY"}, {"奇数", "JS"}, {"供给", "GJ"},
    {"给水", "JS"}, {"给排水", "JPS"}, {"弹簧", "TH"}, {"弹性", "TX"}, {"弹力", "TL"}, {"刨床", "BC"},
    {"刨刀", "BD"},
};

// One instance for all threads; the mutex guards the lazily made transliterator and the memo map,
// which also stores '\0' for characters without a reading so they are not transliterated again.
struct Cache {
    QMutex mutex;
    std::unique_ptr<icu::Transliterator> trans;
    QHash<char32_t, char> initials;
    bool failed = false;
};

Cache& cache()
{
    static Cache c;
    return c;
}

char computeInitial(Cache& c, char32_t ch)
{
    // The transliterator is made on first use; failed remembers a failure, so creation is not
    // retried for each character.
    if (!c.trans && !c.failed) {
        UErrorCode status = U_ZERO_ERROR;
        c.trans.reset(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Han-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            c.trans.reset();
        c.failed = !c.trans;
    }
    if (!c.trans)
        return '\0';
    // Transliterates one code point; only the first UTF-16 unit of the result counts, upper-cased
    // when it is a-z, and anything else gives '\0'.
    icu::UnicodeString s(static_cast<UChar32>(ch));
    c.trans->transliterate(s);
    if (s.length() == 0)
        return '\0';
    const UChar first = s.charAt(0);
    if (first >= u'a' && first <= u'z')
        return static_cast<char>(first - u'a' + 'A');
    if (first >= u'A' && first <= u'Z')
        return static_cast<char>(first);
    return '\0';
}

struct WordIndex {
    QHash<QString, QString> byWord;
    int longest = 0;
};

const WordIndex& wordIndex()
{
    // Built once, on first call, from words(); longest bounds the word match in initials().
    static const WordIndex index = [] {
        WordIndex w;
        for (const auto& pair : words()) {
            w.byWord.insert(pair.first, pair.second);
            // Lengths are UTF-16 units, one per character of the basic block.
            w.longest = std::max(w.longest, static_cast<int>(pair.first.size()));
        }
        return w;
    }();
    return index;
}

void sqliteGetPinyinS(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // A SQL NULL argument gives NULL.
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int bytes = sqlite3_value_bytes(argv[0]);
    const QByteArray out = initials(QString::fromUtf8(text, bytes)).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since out is gone once the function returns.
    sqlite3_result_text(ctx, out.constData(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

} // namespace

char initialOf(char32_t ch)
{
    // Non-Han code points return before taking the lock.
    if (!isHan(ch))
        return '\0';
    Cache& c = cache();
    QMutexLocker lock(&c.mutex);
    const auto it = c.initials.constFind(ch);
    if (it != c.initials.cend())
        return it.value();
    // Called under the lock, so one thread at a time uses the transliterator.
    const char initial = computeInitial(c, ch);
    c.initials.insert(ch, initial);
    return initial;
}

const QList<QPair<QString, QString>>& words()
{
    static const QList<QPair<QString, QString>> list = [] {
        QList<QPair<QString, QString>> l;
        for (const auto& w : kWords)
            l.append({QString::fromUtf8(w[0]), QString::fromLatin1(w[1])});
        return l;
    }();
    return list;
}

QList<QPair<QString, QChar>> characterTable()
{
    QList<QPair<QString, QChar>> table;
    // Reserves the whole block; characters without an initial are left out.
    table.reserve(static_cast<qsizetype>(kHanLast - kHanFirst + 1));
    for (char32_t ch = kHanFirst; ch <= kHanLast; ++ch) {
        const char initial = initialOf(ch);
        if (initial != '\0')
            table.append({QString::fromUcs4(&ch, 1), QChar::fromLatin1(initial)});
    }
    return table;
}

QString initials(const QString& text)
{
    const WordIndex& index = wordIndex();
    const QList<uint> chars = text.toUcs4();
    QString out;
    // Stops adding once kMaxLength is reached, but a word can add several letters at once, hence
    // the left() at the end.
    for (qsizetype i = 0; i < chars.size() && out.size() < kMaxLength;) {
        const char32_t ch = chars.at(i);
        // ASCII lower-case is upper-cased, upper-case and digits pass, spaces and punctuation are
        // dropped.
        if (ch < 0x80) {
            if ((ch >= 'a' && ch <= 'z'))
                out += QChar(static_cast<char16_t>(ch - 'a' + 'A'));
            else if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))
                out += QChar(static_cast<char16_t>(ch));
            ++i;
            continue;
        }
        if (!isHan(ch)) {
            ++i;
            continue;
        }
        bool matched = false;
        // Tries the longest word first: at "给排水" the three-character entry matches, adds "JPS" and
        // moves i on by 3.
        for (int len = std::min<qsizetype>(index.longest, chars.size() - i); len >= 2 && !matched; --len) {
            const QString word =
                QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData() + i), len);
            const auto it = index.byWord.constFind(word);
            if (it != index.byWord.cend()) {
                out += it.value();
                i += len;
                matched = true;
            }
        }
        if (matched)
            continue;
        // Without a word match the character gives its own initial, or nothing.
        const char initial = initialOf(ch);
        if (initial != '\0')
            out += QChar::fromLatin1(initial);
        ++i;
    }
    return out.left(kMaxLength);
}

bool registerSqliteFunction(sqlite3* handle)
{
    if (!handle)
        return false;
    // Flagged deterministic, as the result depends only on the argument.
    return sqlite3_create_function_v2(handle, "GetPinyinS", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      &sqliteGetPinyinS, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace sp::pinyin
