#pragma once
// A stop asked by the system (SIGTERM: a shutdown or `kill`; SIGINT: Ctrl+C in the
// terminal; SIGHUP: the terminal went) runs the program's own way out on the Qt
// event loop, as a user's "exit" would, instead of ending it where it stands. A
// second such signal while the first is handled ends the program at once.

#include <functional>

class QObject;

namespace tolver {

// From now on those signals call stop on the main thread's event loop; the handler
// lives as long as parent. One handler per process.
void StopOnSignals(QObject* parent, std::function<void()> stop);

}  // namespace tolver
