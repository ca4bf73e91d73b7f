#pragma once
#include <QWidget>

class QLabel;

namespace sp {

// The start-up window: borderless, on top, centred, shown while the data
// module and the login come up.
class TfrmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget* parent = nullptr);
    void setCompanyName(const QString& name);
    // Paints at once (the event loop is not running yet at start-up).
    void paintNow();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QLabel* lblCompany = nullptr;
};

} // namespace sp
