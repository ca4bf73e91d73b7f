#pragma once
#include <QIcon>
#include <QScrollArea>
#include <QVariant>

class QToolButton;
class QVBoxLayout;

namespace sp {

// An explorer-style navigation bar: a column of group headers, each of which
// folds out a list of buttons with small images. Clicking a header opens or
// closes its group; several groups may be open at once. Buttons carry a
// value of the caller's choosing, handed back by buttonClicked().
class OutlookBar : public QScrollArea {
    Q_OBJECT
public:
    explicit OutlookBar(QWidget* parent = nullptr);
    ~OutlookBar() override;

    void clear();
    // Appends a collapsed group; returns its index.
    int addGroup(const QString& caption, int imageIndex);
    // Appends a button to the group; returns it.
    QToolButton* addButton(int group, const QString& caption, int imageIndex, const QVariant& data);

    int groupCount() const { return int(m_groups.size()); }
    QString groupCaption(int group) const;
    int groupImage(int group) const;
    int buttonCount(int group) const;
    QToolButton* button(int group, int index) const;
    QToolButton* header(int group) const;
    int buttonImage(int group, int index) const;
    QVariant buttonData(int group, int index) const;
    void setExpanded(int group, bool expanded);
    bool isExpanded(int group) const;

    // The small image of an index (the bar's own image list).
    static QIcon imageFor(int index);

signals:
    void buttonClicked(const QVariant& data);

private:
    struct Group {
        QToolButton* header = nullptr;
        QWidget* body = nullptr;
        QVBoxLayout* bodyLayout = nullptr;
        int image = 0;
        QList<QToolButton*> buttons;
    };
    QWidget* m_content;
    QVBoxLayout* m_layout;
    QList<Group> m_groups;
};

} // namespace sp
