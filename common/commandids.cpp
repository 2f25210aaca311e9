/*
 * Keeps the process's one id source in a file-local pointer; installing returns the replaced one
 * for restoring.
 */
#include "common/commandids.h"

namespace tolver {

namespace {
ICommandIdSource* g_source = nullptr;
}

ICommandIdSource* CommandIdSource() { return g_source; }

ICommandIdSource* SetCommandIdSource(ICommandIdSource* source) {
    ICommandIdSource* previous = g_source;
    g_source = source;
    return previous;
}

}  // namespace tolver
