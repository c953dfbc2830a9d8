#pragma once
// Located reports: "file.cpp:line [Operation] " before the message, built only when the
// category is enabled at that level. The operation is named by the caller, because template
// instances and helpers would otherwise print their own names.
#include "basictools/CLog.h"
#include "basictools/stlutils/utils.h"

#define JVL_LOG_LOCATED(category, level, operation, expr)                                         \
    VLOG((category), (level),                                                                     \
         ::stlutils::FileNameFromPath(__FILE__, "/\\") << ":" << __LINE__ << " [" << (operation) \
                                                       << "] " << expr)
