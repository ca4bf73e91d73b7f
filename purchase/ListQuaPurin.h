#pragma once
#include "framework/BaseList.h"

namespace sp {

// The list of inspection reports ("质检单列表"), with its own bill name, line
// view and settings file like every list.
class TfrmListQuaPurin : public TfrmBaseList {
    Q_OBJECT
public:
    explicit TfrmListQuaPurin(QWidget* parent = nullptr);

    DataSet* QDept;
};

} // namespace sp
