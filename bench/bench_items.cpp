// The item picker and the item window on 100,000 items with 30,000 stock
// rows, on SQLite and (with SUANPAN_TEST_PG_URI set) PostgreSQL. Prints:
// - the time to give every item its mnemonic at once (GetPinyinS over the table);
// - per keystroke in the picker's name box, the median time from the changed
//   text to the first rows in the grid (and the slowest keystroke);
// - the median opening time of the item window when every item already has
//   its mnemonic (the update of the items without one included).
#include "accountdb/AccountDb.h"
#include "basedata/BasItem.h"
#include "basedata/SelectItem.h"
#include "platform/DataSet.h"
#include "shell/DataModule.h"
#include "shell/InstallDir.h"
#include "shell/Session.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace sp;

namespace {

constexpr int kItems = 100000;
constexpr int kStockRows = 30000;

// Takes the list by value, so sorting leaves the caller's timings in keystroke order. It returns
// index size / 2, e.g. index 22 of the 45 keystroke timings.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// 20 top-level types with 4 sub-types each; items spread over the sub-types
// with names made of common trade words.
void fill(Database& db)
{
    const char* const words[] = {"不锈钢", "螺丝", "轴承", "电阻", "电容", "开关", "电源",
                                 "插座",   "电线", "灯泡", "阀门", "管件", "法兰", "垫片",
                                 "弹簧",   "齿轮", "皮带", "链条", "胶水", "油漆"};
    const char* const kinds[] = {"A型",  "B型",  "加长", "重型",   "精密",
                                 "镀锌", "铜制", "塑料", "耐高温", "防水"};
    db.transact([&] {
        // All items use unit 3, and their stores cycle through the four stores inserted here.
        db.exec(QStringLiteral("insert into BasUnit (fID, fName) values (1, '箱'), (2, '包'), (3, '个')"));
        db.exec(QStringLiteral("insert into BasStore (fID, fCode, fName) values (1, '01', '原料仓'), "
                               "(2, '02', '成品仓'), (3, '03', '配件仓'), (4, '04', '退货仓')"));
        int typeId = 0;
        // Type keys come in blocks of five: top-level type t gets 5(t-1)+1 and its four sub-types
        // the next four keys. For example, type 2 is key 6 with sub-types 7 to 10.
        for (int t = 1; t <= 20; ++t) {
            const int parent = ++typeId;
            const QString code = QStringLiteral("%1").arg(t, 2, 10, QLatin1Char('0'));
            db.exec(
                QStringLiteral("insert into BasItemType (fID, fParentID, fCode, fName) values (?, 0, ?, ?)"),
                {parent, code, QString::fromUtf8(words[t - 1])});
            for (int s = 1; s <= 4; ++s)
                db.exec(QStringLiteral(
                            "insert into BasItemType (fID, fParentID, fCode, fName) values (?, ?, ?, ?)"),
                        {++typeId, parent, QString(code + QString::number(s)),
                         QString(QString::fromUtf8(words[t - 1]) + QString::fromUtf8(kinds[s]))});
        }
        // Rows go in 400 at a time in one multi-row insert each, so the 100,000 items take 250
        // statements binding six values per row.
        constexpr int kBatch = 400;
        for (int from = 1; from <= kItems; from += kBatch) {
            QStringList marks;
            QVariantList params;
            for (int i = from; i < from + kBatch && i <= kItems; ++i) {
                // leaf 0..79 picks one of the 80 sub-types: leaf / 4 is the top-level type's index
                // and leaf % 4 the sub-type within it. For example, i = 7 gives leaf 7 and type
                // 1*5 + 2 + 3 = 10.
                const int leaf = (i % 80);
                const int type = (leaf / 4) * 5 + 2 + leaf % 4;
                marks << QStringLiteral("(?, ?, ?, ?, ?, 3, '个', ?)");
                // The code joins the padded type and the padded key, e.g. i = 7 gives
                // "010-000007". The store is 1 + i % 4, so it cycles through stores 1 to 4.
                params << i
                       << QStringLiteral("%1-%2")
                              .arg(type, 3, 10, QLatin1Char('0'))
                              .arg(i, 6, 10, QLatin1Char('0'))
                       << QString(QString::fromUtf8(kinds[(i / 80) % 10]) +
                                  QString::fromUtf8(words[(i / 7) % 20]) + QString::number(i % 997))
                       << QStringLiteral("M%1").arg(i % 50) << type << 1 + i % 4;
            }
            db.exec(QStringLiteral("insert into BasItem (fID, fCode, fName, fSpec, fTypeID, fUnitID, fUnit, "
                                   "fStoreID) values ") +
                        marks.join(QLatin1Char(',')),
                    params);
        }
        // Stock exists only for the first kStockRows items, one row each, in store 1 + fID % 4
        // with a quantity of fID % 100 + 1, from 1 to 100.
        db.exec(QStringLiteral("insert into InvStorage (fItemID, fStoreID, fUnitID, fBatchNo, fQty) "
                               "select fID, 1 + fID % 4, 3, '', fID % 100 + 1 from BasItem where fID <= ?"),
                {kStockRows});
    });
}

void run(const QString& backend)
{
    test::ScratchDb scratch(backend);
    {
        auto db = scratch.connect();
        accountdb::initialize(*db, false);
        fill(*db);
        QElapsedTimer t;
        t.start();
        // Fills fAss only where it is null or empty, which is every row after a fresh fill, in a
        // single statement.
        db->exec(
            QStringLiteral("update BasItem set fAss = GetPinyinS(fName) where fAss is null or fAss = ''"));
        std::printf("%-10s mnemonics of %d items at once: %.0f ms\n", qPrintable(backend), kItems,
                    double(t.nsecsElapsed()) / 1e6);
        // Refreshes PostgreSQL's planner statistics after the bulk load and before the picker
        // queries run.
        if (db->isPostgres())
            db->exec(QStringLiteral("analyze"));
    }
    dm().open(scratch.uri());
    session().gUserID = 1;
    {
        TfrmSelectItem picker;
        picker.show();
        // Lets the shown picker handle its pending events before the first keystroke is timed.
        QApplication::processEvents();
        // A user typing names letter by letter, then correcting them.
        const QStringList typed = {QStringLiteral("螺"),     QStringLiteral("螺丝"),
                                   QStringLiteral("螺丝1"),  QStringLiteral("螺丝12"),
                                   QStringLiteral("螺丝1"),  QStringLiteral("螺丝"),
                                   QStringLiteral("螺"),     QString(),
                                   QStringLiteral("不"),     QStringLiteral("不锈"),
                                   QStringLiteral("不锈钢"), QStringLiteral("不锈钢9"),
                                   QStringLiteral("x"),      QStringLiteral("%"),
                                   QStringLiteral("加长电")};
        std::vector<double> times;
        // 15 texts over 3 rounds give 45 timings. processEvents after setText lets the queued work
        // from the change run before the clock is read.
        for (int round = 0; round < 3; ++round)
            for (const QString& text : typed) {
                QElapsedTimer t;
                t.start();
                picker.edtName->setText(text);
                QApplication::processEvents();
                times.push_back(double(t.nsecsElapsed()) / 1e6);
            }
        std::printf("%-10s picker keystroke on %d items / %d stock rows: median %.1f ms, slowest %.1f ms "
                    "(%zu keystrokes)\n",
                    qPrintable(backend), kItems, kStockRows, median(times),
                    *std::max_element(times.begin(), times.end()), times.size());
    }
    {
        std::vector<double> times;
        int rows = 0;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            // A new window is made in each run and destroyed at the end of the iteration, so each
            // timing covers construction, show and event processing.
            TfrmBasItem w;
            w.show();
            QApplication::processEvents();
            times.push_back(double(t.nsecsElapsed()) / 1e6);
            // Only the last window's record count is printed.
            rows = w.QBaseInfo->recordCount();
        }
        std::printf(
            "%-10s item window opening on %d items (first type lists %d): median %.0f ms, slowest %.0f ms\n",
            qPrintable(backend), kItems, rows, median(times), *std::max_element(times.begin(), times.end()));
    }
    dm().close();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Serves as the install directory for every backend's run and is removed when main returns.
    QTemporaryDir home;
    setInstallDir(home.path());
    for (const QString& b : test::backends())
        run(b);
    return 0;
}
