#pragma once
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QtTest>

namespace sp::test {

// Types the text into an edit box as a user would: the old text is selected
// and erased with a key, and Chinese text arrives from the input method as a
// committed string, so the box's own edit signals fire.
inline void typeText(QLineEdit* e, const QString& text)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    if (text.isEmpty())
        return;
    QInputMethodEvent ev;
    ev.setCommitString(text);
    QCoreApplication::sendEvent(e, &ev);
}

} // namespace sp::test
