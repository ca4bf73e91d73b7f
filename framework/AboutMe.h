#pragma once
#include "framework/Base.h"

class QLabel;

namespace sp {

// "关于": the company name and one button.
class TfrmAboutMe : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmAboutMe(QWidget* parent = nullptr);
    QLabel* lblTitle;

protected:
    void formShow() override;
};

} // namespace sp
