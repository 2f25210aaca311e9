#pragma once
// The client wrapper of the driver contract: holds the driver's ICashDriverAuto,
// calls any of its members as an ordinary function that raises EOleError (code and
// the driver's text) when the driver reports a failure, and receives the driver's
// events through TDriverEventReceiver (dispatched by DISPID alone, so a driver
// with an events interface of its own is served the same way).
//
// Not connected -> ConnectTo (the driver object that the spooler created) ->
// connected -> Disconnect -> not connected. A member called while not connected
// raises kNotConnected.

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "drivers/contract/cashdriver_tlb.h"
#include "drivers/contract/eventreceiver.h"
#include "platform/com/comptr.h"
#include "platform/com/hresult.h"

namespace tolver {

class TCashDriverAutoClient {
public:
    static constexpr const char* kNotConnected =
        "DefaultInterface is NULL. Component is not connected to Server. You must call 'Connect' or 'ConnectTo' "
        "before this operation";

    TCashDriverAutoClient() = default;
    ~TCashDriverAutoClient();
    TCashDriverAutoClient(const TCashDriverAutoClient&) = delete;
    TCashDriverAutoClient& operator=(const TCashDriverAutoClient&) = delete;

    // The event properties; an empty one ignores its event.
    TDriverEvents& Events() { return events_.Events(); }

    // Connects the sink on the events interface that the driver names, then holds the
    // driver; a previous connection is dropped first.
    void ConnectTo(ICashDriverAuto* driver);
    void Disconnect();
    bool Connected() const { return static_cast<bool>(intf_); }
    ICashDriverAuto* GetDefaultInterface();

    // A member of the contract with its arguments up to its out value, if it has one;
    // returns that value:
    //   Call(&ICashDriverAuto::AddPayArt, Count, SumWithoutNDS, Sum, NArt) -> the command id
    //   Call(&ICashDriverAuto::get_InInteraction) -> bool
    //   Call(&ICashDriverAuto::set_Baud, Baud)
    // A failing result raises EOleError; a text result starts empty.
    template <class... P, class... A>
    auto Call(HRESULT (ICashDriverAuto::*member)(P...), A&&... args) {
        ICashDriverAuto* driver = GetDefaultInterface();
        if constexpr (sizeof...(P) == sizeof...(A)) {
            OleCheck((driver->*member)(std::forward<A>(args)...));
        } else {
            static_assert(sizeof...(P) == sizeof...(A) + 1, "the member's arguments, without its out value");
            std::remove_pointer_t<std::tuple_element_t<sizeof...(P) - 1, std::tuple<P...>>> value{};
            OleCheck((driver->*member)(std::forward<A>(args)..., &value));
            return value;
        }
    }

private:
    ComPtr<ICashDriverAuto> intf_;
    TDriverEventReceiver events_;
};

}  // namespace tolver
