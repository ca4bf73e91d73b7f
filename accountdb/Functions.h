#pragma once

namespace sp {
class Database;
}

namespace sp::accountdb {

// The account database's own SQL functions. GetPinyinS(text) gives the pinyin
// initials of a text (platform/Pinyin.h). On SQLite every connection registers
// it when it opens; on PostgreSQL it is a function of the database over the
// tables admPinyin and admPinyinWord, which this fills when they are
// incomplete. Called when a database is created or upgraded.
void createFunctions(Database& db);

} // namespace sp::accountdb
