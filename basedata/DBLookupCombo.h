#pragma once
// The drop-down moved to the framework, where the trade bills' partner
// drop-downs need it; the master-data windows keep including it from here.
#include "framework/DBLookupCombo.h"
