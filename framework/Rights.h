#pragma once
#include <QString>
#include <array>
#include <optional>

namespace sp {

class Database;

// What the signed-in user may do in one function (a form name such as
// "frmPurOrder" or a report code). Windows start with every switch on.
struct FormRights {
    bool run = true;
    bool add = true;
    bool edit = true;
    bool del = true;
    bool search = true;
    bool print = true;
    bool confirm = true;
    bool unconfirm = true;
    bool finish = true;

    bool operator==(const FormRights&) const = default;
};

// One right column of admUserRight: its name, the caption the rights window
// gives it and the switch of FormRights it fills.
struct RightColumn {
    const char* field;
    const char* caption;
    bool FormRights::*member;
};

// Every right column the program reads, in the order the rights window shows them.
inline constexpr std::array<RightColumn, 9> kRightColumns{{
    {"fRun", "运行", &FormRights::run},
    {"fAdd", "新增", &FormRights::add},
    {"fEdit", "修改", &FormRights::edit},
    {"fDelete", "删除", &FormRights::del},
    {"fSearch", "查询", &FormRights::search},
    {"fPrint", "打印", &FormRights::print},
    {"fConfirm", "审核", &FormRights::confirm},
    {"fUnConfirm", "反审", &FormRights::unconfirm},
    {"fFinish", "结案", &FormRights::finish},
}};

// "fRun, fAdd, ..." in the order of kRightColumns, with an optional alias prefix ("b.").
QString rightColumnList(const QString& prefix = {});

// The form name under which report functions are registered; their rights
// rows are told apart by fCode (the report code).
inline constexpr const char* kReportsForm = "frmReports";

// The user's admUserRight row for the function, looked up by its fForm, or,
// for a report code, by the report function's fCode; every right for the
// administrator; nothing when a non-administrator has no row (callers keep
// what they had).
std::optional<FormRights> loadFormRights(Database& db, int userID, bool isAdmin, const QString& form);

} // namespace sp
