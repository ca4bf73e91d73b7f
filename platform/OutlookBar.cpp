/*
 * A scrollable column of collapsible groups, each a checkable bold header button above a hidden
 * body of flat tool buttons. Groups and buttons are addressed by their position in m_groups and in
 * each group's buttons list. Toggling a header calls setExpanded, which shows or hides the body
 * and turns the arrow. Clicking a button emits buttonClicked with the data stored on it as a
 * property.
 */
#include "platform/OutlookBar.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace sp {
namespace {

// Property names under which each button keeps its image index and the caller's data.
constexpr char kImageProperty[] = "imageIndex";
constexpr char kDataProperty[] = "navData";

} // namespace

OutlookBar::OutlookBar(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("outlookBar"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("outlookContent"));
    m_content->setAutoFillBackground(true);
    QPalette pal = m_content->palette();
    pal.setColor(QPalette::Window, Qt::white);
    m_content->setPalette(pal);
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    // The stretch stays the last layout item, keeping the groups packed at the top; addGroup
    // inserts before it.
    m_layout->addStretch(1);
    setWidget(m_content);
}

OutlookBar::~OutlookBar() = default;

void OutlookBar::clear()
{
    // Deleting the body also deletes its buttons, its Qt children; the stretch stays in the
    // layout.
    for (Group& g : m_groups) {
        delete g.header;
        delete g.body;
    }
    m_groups.clear();
}

QIcon OutlookBar::imageFor(int index)
{
    // A small set of distinct pictures: standard file and folder images
    // tinted by the index, so neighbouring buttons look different.
    static const QStyle::StandardPixmap kBase[] = {
        QStyle::SP_FileIcon,
        QStyle::SP_DirIcon,
        QStyle::SP_FileDialogDetailedView,
        QStyle::SP_DriveHDIcon,
        QStyle::SP_ComputerIcon,
        QStyle::SP_FileDialogInfoView,
        QStyle::SP_DialogSaveButton,
        QStyle::SP_FileDialogListView,
        QStyle::SP_DesktopIcon,
        QStyle::SP_TrashIcon,
        QStyle::SP_DirHomeIcon,
        QStyle::SP_FileDialogContentsView,
    };
    constexpr int kCount = int(sizeof(kBase) / sizeof(kBase[0]));
    // Negative indexes count as 0. Pictures cycle every 12 indexes; from 12 on, a translucent hue
    // fills only the picture's opaque pixels, e.g. index 13 is the folder image with hue 13*47%360
    // = 251.
    const int i = index < 0 ? 0 : index;
    QPixmap pm = QApplication::style()->standardIcon(kBase[i % kCount]).pixmap(16, 16);
    if (i >= kCount) {
        QPainter p(&pm);
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.fillRect(pm.rect(), QColor::fromHsv((i * 47) % 360, 160, 220, 90));
    }
    return QIcon(pm);
}

int OutlookBar::addGroup(const QString& caption, int imageIndex)
{
    Group g;
    g.image = imageIndex;
    g.header = new QToolButton(m_content);
    g.header->setObjectName(QStringLiteral("navGroup%1").arg(m_groups.size()));
    g.header->setText(caption);
    g.header->setCheckable(true);
    g.header->setChecked(false);
    g.header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    g.header->setArrowType(Qt::RightArrow);
    g.header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    g.header->setProperty(kImageProperty, imageIndex);
    QFont f = g.header->font();
    f.setBold(true);
    g.header->setFont(f);
    g.body = new QWidget(m_content);
    g.body->setObjectName(QStringLiteral("navGroupBody%1").arg(m_groups.size()));
    g.bodyLayout = new QVBoxLayout(g.body);
    g.bodyLayout->setContentsMargins(8, 2, 2, 4);
    g.bodyLayout->setSpacing(0);
    g.body->setVisible(false);
    // count()-1 is the stretch's position, so the header lands there and the body right after it.
    const int at = m_layout->count() - 1; // before the stretch
    m_layout->insertWidget(at, g.header);
    m_layout->insertWidget(at + 1, g.body);
    const int index = int(m_groups.size());
    // The group's position is captured by value and is the id the caller gets back.
    connect(g.header, &QToolButton::toggled, this, [this, index](bool on) { setExpanded(index, on); });
    m_groups.push_back(g);
    return index;
}

QToolButton* OutlookBar::addButton(int group, const QString& caption, int imageIndex, const QVariant& data)
{
    // group must be a position returned by addGroup.
    Group& g = m_groups[group];
    auto* b = new QToolButton(g.body);
    b->setObjectName(QStringLiteral("navButton%1_%2").arg(group).arg(g.buttons.size()));
    b->setText(caption);
    b->setIcon(imageFor(imageIndex));
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setProperty(kImageProperty, imageIndex);
    b->setProperty(kDataProperty, data);
    // The data is read at click time, so a later change to the property is what gets emitted.
    connect(b, &QToolButton::clicked, this, [this, b] { emit buttonClicked(b->property(kDataProperty)); });
    g.bodyLayout->addWidget(b);
    g.buttons.push_back(b);
    return b;
}

QString OutlookBar::groupCaption(int group) const
{
    return m_groups.at(group).header->text();
}

int OutlookBar::groupImage(int group) const
{
    return m_groups.at(group).image;
}

int OutlookBar::buttonCount(int group) const
{
    return int(m_groups.at(group).buttons.size());
}

QToolButton* OutlookBar::button(int group, int index) const
{
    return m_groups.at(group).buttons.at(index);
}

QToolButton* OutlookBar::header(int group) const
{
    return m_groups.at(group).header;
}

int OutlookBar::buttonImage(int group, int index) const
{
    return button(group, index)->property(kImageProperty).toInt();
}

QVariant OutlookBar::buttonData(int group, int index) const
{
    return button(group, index)->property(kDataProperty);
}

void OutlookBar::setExpanded(int group, bool expanded)
{
    Group& g = m_groups[group];
    g.body->setVisible(expanded);
    g.header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    // Called directly, setChecked emits toggled, which calls back here; the second call finds the
    // state already matching and stops.
    if (g.header->isChecked() != expanded)
        g.header->setChecked(expanded);
}

bool OutlookBar::isExpanded(int group) const
{
    // Expansion is the header's checked state.
    return m_groups.at(group).header->isChecked();
}

} // namespace sp
