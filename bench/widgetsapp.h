#pragma once
// The application of a benchmark that shows widgets (bench/benchapp.h): offscreen
// unless a platform is named.

#include <stdlib.h>

#include <QApplication>
#include <cstdlib>

#include "bench/benchapp.h"

namespace tolver::bench {

inline QApplication& WidgetsApp() {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return TheApp<QApplication>();
}

}  // namespace tolver::bench
