#include "platform/DateBox.h"

#include "platform/DialogHost.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace sp {

std::optional<QDate> parseTypedDate(const QString& textIn, const QDate& today)
{
    const QString text = textIn.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    int y = 0, m = 0, d = 0;
    static const QRegularExpression parts(QStringLiteral("^(\\d{1,4})[-/.年](\\d{1,2})[-/.月](\\d{1,2})日?"
                                                         "(?:[ T]\\d{1,2}:\\d{2}(?::\\d{2})?)?$"));
    static const QRegularExpression monthDay(QStringLiteral("^(\\d{1,2})[-/.月](\\d{1,2})日?$"));
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    if (const auto p = parts.match(text); p.hasMatch()) {
        y = p.captured(1).toInt();
        if (p.captured(1).size() <= 2)
            y += today.year() / 100 * 100;
        else if (p.captured(1).size() == 3)
            return std::nullopt;
        m = p.captured(2).toInt();
        d = p.captured(3).toInt();
    } else if (const auto md = monthDay.match(text); md.hasMatch()) {
        y = today.year();
        m = md.captured(1).toInt();
        d = md.captured(2).toInt();
    } else if (digits.match(text).hasMatch() && (text.size() == 8 || text.size() == 6)) {
        // yyyyMMdd or yyMMdd
        const int yl = text.size() == 8 ? 4 : 2;
        y = text.left(yl).toInt() + (yl == 2 ? today.year() / 100 * 100 : 0);
        m = text.mid(yl, 2).toInt();
        d = text.mid(yl + 2, 2).toInt();
    } else {
        return std::nullopt;
    }
    const QDate date(y, m, d);
    if (!date.isValid() || y < 1900 || y > 9999)
        return std::nullopt;
    return date;
}

QString badDateMessage()
{
    return QStringLiteral("日期格式不正确");
}

void popupCalendar(QWidget* anchor, const QDate& current, const std::function<void(const QDate&)>& picked)
{
    auto* frame = new QFrame(anchor, Qt::Popup);
    frame->setObjectName(QStringLiteral("calendarPopup"));
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* lay = new QVBoxLayout(frame);
    lay->setContentsMargins(1, 1, 1, 1);
    auto* cal = new QCalendarWidget(frame);
    cal->setObjectName(QStringLiteral("calendar"));
    cal->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    cal->setFirstDayOfWeek(Qt::Monday);
    cal->setGridVisible(true);
    if (current.isValid())
        cal->setSelectedDate(current);
    lay->addWidget(cal);
    QPointer<QFrame> guard(frame);
    auto choose = [guard, picked](const QDate& d) {
        if (guard)
            guard->close();
        picked(d);
    };
    QObject::connect(cal, &QCalendarWidget::clicked, frame, choose);
    QObject::connect(cal, &QCalendarWidget::activated, frame, choose);
    frame->adjustSize();
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
    if (const QScreen* s = anchor->screen()) {
        const QRect avail = s->availableGeometry();
        at.setX(std::min(at.x(), avail.right() - frame->width()));
        if (at.y() + frame->height() > avail.bottom())
            at.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - frame->height());
    }
    frame->move(at);
    frame->show();
    cal->setFocus();
}

DateBox::DateBox(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edit"));
    m_edit->setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
    m_edit->installEventFilter(this);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("calendarButton"));
    m_button->setText(QStringLiteral("▼"));
    m_button->setToolTip(QStringLiteral("选择日期"));
    m_button->setFocusPolicy(Qt::NoFocus);
    lay->addWidget(m_edit, 1);
    lay->addWidget(m_button);
    setFocusProxy(m_edit);
    const int w = m_edit->fontMetrics().horizontalAdvance(QStringLiteral("2026-12-31")) + 16;
    m_edit->setMinimumWidth(w);
    connect(m_button, &QToolButton::clicked, this, [this] {
        popupCalendar(m_edit, m_date, [this](const QDate& d) {
            apply(d);
            m_edit->setFocus();
        });
    });
    connect(m_edit, &QLineEdit::editingFinished, this, [this] {
        // Enter is handled by the filter; this is leaving the box.
        if (m_edit->isModified())
            commitText();
    });
}

void DateBox::setDate(const QDate& date)
{
    m_date = date;
    showDate();
}

void DateBox::setDisplayFormat(const QString& format)
{
    m_format = format;
    showDate();
}

void DateBox::showDate()
{
    m_edit->setText(m_date.isValid() ? m_date.toString(m_format) : QString());
    m_edit->setModified(false);
}

bool DateBox::commitText()
{
    if (m_committing)
        return true;
    m_committing = true;
    const std::optional<QDate> d = parseTypedDate(m_edit->text(), QDate::currentDate());
    if (!d) {
        DialogRequest r;
        r.message = badDateMessage();
        r.caption = QStringLiteral("提示");
        r.kind = DlgKind::Warning;
        r.buttons = {DlgButton::Ok};
        dialogHost().show(r);
        showDate();
        m_committing = false;
        return false;
    }
    apply(*d);
    m_committing = false;
    return true;
}

void DateBox::apply(const QDate& date)
{
    const bool changed = date != m_date;
    m_date = date;
    showDate();
    if (changed)
        emit dateApplied(date);
}

bool DateBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::FocusIn) {
        // Typing replaces the shown date, as in a date picker.
        QTimer::singleShot(0, m_edit, [e = m_edit] {
            if (e->hasFocus() && !e->isModified())
                e->selectAll();
        });
    }
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (commitText())
                emit returnPressed();
            return true;
        }
        if (k->key() == Qt::Key_Down && (k->modifiers() & Qt::AltModifier)) {
            m_button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace sp
