/*
 * Owns the core's host adapter and the bus server built over it, starting the server on
 * construction and tearing both down in Close, which the destructor also runs. The static
 * HandleCommandLine needs no instance.
 */
#include "spooler/automation/spoolerautomation.h"

#include <cstdio>
#include <string>
#include <vector>

#include "spooler/automation/automationserver.h"
#include "spooler/automation/serverswitches.h"

namespace tolver::spooler {

TSpoolerAutomation::TSpoolerAutomation(TSpoolerCore& core)
    : host_(std::make_unique<CoreHost>(core)), server_(std::make_unique<AutomationServer>(host_.get())) {
    QString error;
    if (server_->Start(&error)) return;
    // A failed start is printed unless another spooler holds the bus name; either way the program
    // goes on without serving.
    nameTaken_ = server_->NameTaken();
    if (!nameTaken_) std::fprintf(stderr, "Spooler: no automation server: %s\n", qPrintable(error));
}

TSpoolerAutomation::~TSpoolerAutomation() { Close(); }

void TSpoolerAutomation::Close() {
    if (!server_) return;
    // The results that the closing sequence has just handed out, and the window
    // message, leave before the server does.
    server_->SendPrepareMessage();
    server_->Flush();
    host_->Detach();
    // The server is reset before the host because the server was built over the host's pointer.
    server_.reset();
    host_.reset();
}

int TSpoolerAutomation::HandleCommandLine(const QStringList& args) {
    std::vector<std::string> list;
    for (const QString& a : args) list.push_back(a.toStdString());
    return HandleRegistrationSwitches(ParseServerSwitches(list));
}

}  // namespace tolver::spooler
