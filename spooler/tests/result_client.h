#pragma once
// A client of the result relay whose sink records every result, in the order handed.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "spooler/spoolerclient.h"

namespace tolver::testutil {

struct TResultClient : ISpoolerClient {
    struct Sink : ISpoolerSink {
        std::vector<std::pair<int, int>> got;
        void OnCommandResult(std::int32_t id, std::int32_t result) override { got.emplace_back(id, result); }
        // The results handed for id, in order: exactly one when all is well.
        std::vector<int> Results(int id) const {
            std::vector<int> out;
            for (const auto& [i, r] : got)
                if (i == id) out.push_back(r);
            return out;
        }
    };
    std::shared_ptr<Sink> sink = std::make_shared<Sink>();
    std::vector<std::shared_ptr<ISpoolerSink>> Sinks() const override { return {sink}; }
};

}  // namespace tolver::testutil
