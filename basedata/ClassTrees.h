#pragma once
#include "framework/CodeTreeBase.h"

// The seven classification windows. They differ only in what their definitions
// say (table, kind, queries, captions, messages), so those stand together
// in one table in ClassTrees.cpp; each window is its own class because its
// class name keys its registry entry, its layout and its print template.
namespace sp {

// Customer areas. Area codes are unique over customer and provider areas together.
class TfrmBasAreaC : public TfrmCodeTreeBase {
    Q_OBJECT
public:
    explicit TfrmBasAreaC(QWidget* parent = nullptr);
};

// Provider areas, in the same table as the customer areas.
class TfrmBasAreaP : public TfrmCodeTreeBase {
    Q_OBJECT
public:
    explicit TfrmBasAreaP(QWidget* parent = nullptr);
};

// Customer types. A customer type and a provider type may share a code.
class TfrmBasCType : public TfrmCodeTreeBase {
    Q_OBJECT
public:
    explicit TfrmBasCType(QWidget* parent = nullptr);
};

// Provider types.
class TfrmBasPType : public TfrmCodeTreeBase {
    Q_OBJECT
public:
    explicit TfrmBasPType(QWidget* parent = nullptr);
};

// Item types: no parent code column; "设为基类" in the tree menu makes an entry top-level.
class TfrmBasItemType : public TfrmCodeTreeBase {
    Q_OBJECT
public:
    explicit TfrmBasItemType(QWidget* parent = nullptr);
};

// Stores. A store that is some item's default store stays, stock or not.
class TfrmBasStore : public TfrmCodeTreeBase {
    Q_OBJECT
public:
    explicit TfrmBasStore(QWidget* parent = nullptr);
};

// Departments; a new department is in use from the start.
class TfrmBasDept : public TfrmCodeTreeBase {
    Q_OBJECT
public:
    explicit TfrmBasDept(QWidget* parent = nullptr);
};

} // namespace sp
