#include "platform/TabControl.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace sp {

// The page stack: tells the control when a page comes or goes.
class TabPages : public QTabWidget {
public:
    TabPages(TabControl* owner) : QTabWidget(owner), m_owner(owner) {}

protected:
    void tabInserted(int index) override
    {
        QTabWidget::tabInserted(index);
        m_owner->rebuild();
    }
    void tabRemoved(int index) override
    {
        QTabWidget::tabRemoved(index);
        m_owner->rebuild();
    }

private:
    TabControl* m_owner;
};

// Lays its children out left to right and wraps to a new row when the next
// one does not fit.
class TabStrip : public QWidget {
public:
    explicit TabStrip(QWidget* parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }
    QList<QWidget*> chips;
    int rows = 1;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return arrange(w, false); }
    QSize sizeHint() const override
    {
        int w = 0;
        for (QWidget* c : chips)
            w += c->sizeHint().width();
        return {w, heightForWidth(std::max(width(), 200))};
    }
    QSize minimumSizeHint() const override { return {50, heightForWidth(std::max(width(), 200))}; }

    // Places the chips (or only measures) and returns the height they take.
    int arrange(int width, bool place) const
    {
        int x = 0, y = 0, rowHeight = 0, rowCount = chips.isEmpty() ? 0 : 1;
        for (QWidget* c : chips) {
            const QSize s = c->sizeHint();
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += rowHeight;
                rowHeight = 0;
                ++rowCount;
            }
            if (place)
                c->setGeometry(x, y, s.width(), s.height());
            x += s.width();
            rowHeight = std::max(rowHeight, s.height());
        }
        if (place)
            const_cast<TabStrip*>(this)->rows = rowCount;
        return y + rowHeight;
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        arrange(width(), true);
        updateGeometry();
    }
};

namespace {

// The current tab is the pressed one, in bold.
void markCurrent(QToolButton* b, bool current)
{
    b->setChecked(current);
    QFont f = b->font();
    f.setBold(current);
    b->setFont(f);
}

} // namespace

TabControl::TabControl(QWidget* parent) : QWidget(parent)
{
    m_strip = new TabStrip(this);
    m_strip->setObjectName(QStringLiteral("tabStrip"));
    m_pages = new TabPages(this);
    m_pages->tabBar()->hide();
    m_pages->setDocumentMode(true);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(m_strip);
    box->addWidget(m_pages, 1);
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int current) {
        for (int i = 0; i < m_strip->chips.size(); ++i)
            if (QToolButton* b = tabButton(i))
                markCurrent(b, i == current);
    });
}

QToolButton* TabControl::tabButton(int index) const
{
    QWidget* chip = m_strip->chips.value(index);
    return chip ? chip->findChild<QToolButton*>(QStringLiteral("tabButton")) : nullptr;
}

QToolButton* TabControl::closeButton(int index) const
{
    QWidget* chip = m_strip->chips.value(index);
    return chip ? chip->findChild<QToolButton*>(QStringLiteral("tabClose")) : nullptr;
}

int TabControl::rowCount() const
{
    m_strip->arrange(m_strip->width(), true);
    return m_strip->rows;
}

void TabControl::rebuild()
{
    // Rebuilt whole: a main window holds a few dozen tabs at most. The old
    // chips go later, not here: a chip's own close button is usually what
    // removed the page, and its click is still being handled.
    for (QWidget* chip : std::as_const(m_strip->chips)) {
        chip->hide();
        chip->deleteLater();
    }
    m_strip->chips.clear();
    QTabBar* bar = m_pages->tabBar();
    for (int i = 0; i < m_pages->count(); ++i) {
        auto* chip = new QWidget(m_strip);
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(0, 0, 2, 0);
        row->setSpacing(0);
        auto* b = new QToolButton(chip);
        b->setObjectName(QStringLiteral("tabButton"));
        b->setText(m_pages->tabText(i));
        b->setCheckable(true);
        b->setChecked(i == m_pages->currentIndex());
        b->setAutoRaise(false);
        markCurrent(b, i == m_pages->currentIndex());
        QWidget* page = m_pages->widget(i);
        connect(b, &QToolButton::clicked, this, [this, page] {
            m_pages->setCurrentWidget(page);
            if (QToolButton* self = tabButton(m_pages->indexOf(page)))
                markCurrent(self, true);
        });
        row->addWidget(b);
        // Tabs whose close button the owner took away from the bar cannot be closed here either.
        const bool closable = m_pages->tabsClosable() && bar->tabButton(i, QTabBar::RightSide) != nullptr;
        if (closable) {
            auto* x = new QToolButton(chip);
            x->setObjectName(QStringLiteral("tabClose"));
            x->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
            x->setAutoRaise(true);
            x->setToolTip(QStringLiteral("关闭"));
            connect(x, &QToolButton::clicked, this, [this, page] {
                const int at = m_pages->indexOf(page);
                if (at >= 0)
                    emit m_pages->tabCloseRequested(at);
            });
            row->addWidget(x);
        }
        chip->show();
        m_strip->chips << chip;
    }
    m_strip->arrange(m_strip->width(), true);
    m_strip->updateGeometry();
}

} // namespace sp
