#include "spooler/cashiersignon.h"

#include <exception>

namespace tolver {

std::int32_t TCashierSignOn::RegisterCashier(std::int32_t NOp, const std::string& Name, bool DoReports,
                                             const std::string& Password) {
    std::string password = Password;
    if (password.empty()) {
        if (const auto* op = setup_.OpList.FindByN<TCashOpProperties>(NOp)) password = op->Password;
    }
    cashierN_ = NOp;
    password_ = password;
    std::int32_t result = -1;
    try {
        receipt_.CloseFirst();
        const auto reports = [&](const std::string& x, const std::string& z) {
            if (!DoReports) return;
            if (!x.empty()) driver_.Call(&ICashDriverAuto::GetXReport, x);
            if (!z.empty()) driver_.Call(&ICashDriverAuto::GetZReport, z);
        };
        reports(setup_.AutoXReportsBefore, setup_.AutoZReportsBefore);
        result = driver_.Call(&ICashDriverAuto::RegOp, NOp, Name, password);
        if (result != -1 && signedOn_) signedOn_();
        driver_.Call(&ICashDriverAuto::ProgramAfterReg, "BeginMsg");
        reports(setup_.AutoXReportsAfter, setup_.AutoZReportsAfter);
    } catch (const std::exception&) {
    }
    return result;
}

std::int32_t TCashierSignOn::UnregisterCashier() {
    cashierN_ = -1;
    password_.clear();
    try {
        receipt_.CloseFirst();
        return driver_.Call(&ICashDriverAuto::UnRegOp);
    } catch (const std::exception&) {
        return -1;
    }
}

bool TCashierSignOn::SignOnAgain() {
    // A receipt open when the link comes back is a customer's, still to be paid as its
    // client says: a sign-on would close it in cash first.
    if (cashierN_ > 0 && receipt_.Open()) return false;
    // The password the cashier signed on with: a client's own, which the cashier list
    // may not hold, would otherwise leave the cashier refused by the register.
    if (cashierN_ > 0) RegisterCashier(cashierN_, "", false, password_);
    return true;
}

void TCashierSignOn::CloseCheckNow() {
    try {
        receipt_.Close(Currency(), TPayType::Cash);
    } catch (const std::exception&) {
    }
}

}  // namespace tolver
