// A store scheduler that never runs what it is given: saves wait for the end of the test.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/store/store_service.h"

namespace tovu::testing {

class IdleScheduler final : public store::Scheduler {
  public:
    std::uint64_t schedule(std::chrono::milliseconds, std::function<void()>) override { return ++next_; }
    void cancel(std::uint64_t) override {}

  private:
    std::uint64_t next_ = 0;
};

}  // namespace tovu::testing
