#pragma once
#include "shell/FormRegistry.h"

#include <QList>
#include <QStringList>
#include <QWidget>

namespace sp::test {

// The main window's tab pages for window tests: each page a plain widget,
// shown as the main window's pages are, so a docked form is shown too.
class TestTabs : public TabHost {
public:
    ~TestTabs() override { qDeleteAll(pages); }
    int pageCount() const override { return int(pages.size()); }
    QWidget* page(int i) const override { return pages.at(i); }
    QString pageCaption(int i) const override { return captions.at(i); }
    QWidget* addPage(const QString& caption) override
    {
        pages << new QWidget;
        pages.last()->resize(1000, 700);
        pages.last()->show();
        captions << caption;
        return pages.last();
    }
    void removePage(QWidget* p) override
    {
        const int i = int(pages.indexOf(p));
        pages.removeAt(i);
        captions.removeAt(i);
        delete p;
    }
    void setCurrentPage(QWidget* p) override { current = p; }
    QWidget* currentPage() const override { return current; }
    QList<QWidget*> pages;
    QStringList captions;
    QWidget* current = nullptr;
};

} // namespace sp::test
