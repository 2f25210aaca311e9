#include "spooler/cashdriverauto.h"

#include "platform/com/hresult.h"

namespace tolver {

TCashDriverAutoClient::~TCashDriverAutoClient() { Disconnect(); }

void TCashDriverAutoClient::ConnectTo(ICashDriverAuto* driver) {
    Disconnect();
    // The receiver advises on the connection point the driver itself names; without
    // it the wrapper stays unconnected.
    events_.Connect(driver);
    intf_ = driver;
}

void TCashDriverAutoClient::Disconnect() {
    if (!intf_) return;
    events_.Disconnect();
    intf_.reset();
}

ICashDriverAuto* TCashDriverAutoClient::GetDefaultInterface() {
    if (!intf_) throw Exception(kNotConnected);
    return intf_.get();
}

}  // namespace tolver
