#pragma once
// A stop asked by the system (SIGTERM: a shutdown or `kill`; SIGINT: Ctrl+C in the
// terminal; SIGHUP: the terminal went) runs the program's own way out on the Qt
// event loop, as a user's "exit" would, instead of ending it where it stands. Every
// further such signal runs it again (the way out, once begun, decides what that
// does): no signal ends the program in the middle of it.

#include <functional>

class QObject;

namespace tolver {

// From now on those signals call stop on the main thread's event loop, once for
// each; the handler lives as long as parent. One handler per process.
void StopOnSignals(QObject* parent, std::function<void()> stop);

}  // namespace tolver
