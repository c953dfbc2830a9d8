#pragma once
// Log lines of the engine bridge. A located line reads "file:line [function] message"; named
// values follow it on lines of their own ("[LOG] ## name = value"). Nothing is composed unless
// the category logs at that level.
#include "basictools/CLog.h"
#include "basictools/stlutils/utils.h"

#define WL_LOG_LOCATED(category, level, expr)                                                      \
    VLOG(category, level,                                                                          \
         ::stlutils::FileNameFromPath(__FILE__, "/\\") << ":" << __LINE__ << " [" << __func__ << "] " << expr)

// A named value of a located line.
#define WL_LOG_VALUE(name, value) "\n[LOG] ## " << name << " = " << value
