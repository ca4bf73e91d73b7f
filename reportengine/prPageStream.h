#pragma once
// Generated pages kept as page streams: each page serialised in the template
// layout. Whoever shows or prints pages sees them through PageSource, so a
// store may keep them compressed or spilled to disk.
#include "reportengine/prReport.h"

#include <QByteArray>
#include <QList>

namespace sp::report {

class PageSource {
public:
    virtual ~PageSource() = default;
    virtual int count() const = 0;
    // The stream of page i (0-based).
    virtual QByteArray page(int i) const = 0;
};

// Pages held in memory as they are.
class PageStreamList : public PageSource {
public:
    PageStreamList() = default;
    explicit PageStreamList(QList<QByteArray> pages) : m_pages(std::move(pages)) {}
    void append(const TPRClass& page) { m_pages.append(page.encodePage()); }
    void append(QByteArray stream) { m_pages.append(std::move(stream)); }
    void clear() { m_pages.clear(); }
    int count() const override { return int(m_pages.size()); }
    QByteArray page(int i) const override { return m_pages.value(i); }

private:
    QList<QByteArray> m_pages;
};

} // namespace sp::report
