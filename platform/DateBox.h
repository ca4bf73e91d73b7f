#pragma once
// Dates the way clerks type them: a box that takes "2026-11-02",
// "2026/11/2", "20261102", "26.11.2" or "11-02" (this year), applies on
// Enter and on leaving, says "日期格式不正确" for anything else and keeps the
// last good date; a button beside it drops a calendar down.
#include <QDate>
#include <QWidget>
#include <functional>
#include <optional>

class QCalendarWidget;
class QLineEdit;
class QToolButton;

namespace sp {

// The date a typed text means, or nothing. `today` supplies the year (and
// century) the text leaves out.
std::optional<QDate> parseTypedDate(const QString& text, const QDate& today = QDate::currentDate());

// The message for a text that is no date.
QString badDateMessage();

// Shows a calendar popup under `anchor` on `current`; `picked` gets the date
// clicked or chosen with Enter.
void popupCalendar(QWidget* anchor, const QDate& current, const std::function<void(const QDate&)>& picked);

class DateBox : public QWidget {
    Q_OBJECT
public:
    explicit DateBox(QWidget* parent = nullptr);

    QDate date() const { return m_date; }
    // Shows the date without applying it (no dateApplied).
    void setDate(const QDate& date);
    void setDisplayFormat(const QString& format);
    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* calendarButton() const { return m_button; }

    // Applies what is typed: true when it is a date (dateApplied follows
    // when it differs from the shown one), false after saying it is not.
    bool commitText();

signals:
    // The user set a new date: typed and confirmed, or picked in the calendar.
    void dateApplied(const QDate& date);
    // Enter was pressed in the box (after the date was applied).
    void returnPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(const QDate& date);
    void showDate();

    QLineEdit* m_edit;
    QToolButton* m_button;
    QDate m_date;
    QString m_format = QStringLiteral("yyyy-MM-dd");
    bool m_committing = false;
};

} // namespace sp
