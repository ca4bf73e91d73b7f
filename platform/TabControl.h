#pragma once
#include <QTabWidget>
#include <QWidget>

class QToolButton;

namespace sp {

class TabStrip;

// A page control whose tabs wrap into as many rows as they need, so that a
// dozen open windows stay readable side by side; Qt's own tab bar only
// scrolls. The pages live in an ordinary QTabWidget (pages()), whose own bar
// is hidden and still holds the tabs' texts and buttons: code adds, removes
// and switches pages through it as usual, and the strip above follows.
// Every tab but those whose close button was taken away (tabBar()->
// setTabButton(i, QTabBar::RightSide, nullptr)) has a close button.
class TabControl : public QWidget {
    Q_OBJECT
public:
    explicit TabControl(QWidget* parent = nullptr);
    QTabWidget* pages() const { return m_pages; }
    // The button of tab i in the strip (tests click it).
    QToolButton* tabButton(int index) const;
    QToolButton* closeButton(int index) const;
    // The number of rows the tabs take at the current width.
    int rowCount() const;
    // Builds the strip again from the pages (after a tab's text or buttons changed).
    void rebuild();

private:
    QTabWidget* m_pages;
    TabStrip* m_strip;
};

} // namespace sp
