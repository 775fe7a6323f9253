// The allocator benchmarks' common loop. Each iteration frees one of the
// live blocks (picked at random from a pre-drawn plan) and allocates a block
// of a pre-drawn size in its place, so the figure is nanoseconds per
// free/allocate pair with a steady working set. `Ops` names the allocator
// under test: static allocate(u64) and release(void *).
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace alloc_pairs {

constexpr uint32_t kPlanLength = 1 << 20;  // pre-drawn (slot, size) pairs

struct Plan {
    std::vector<uint32_t> slots;
    std::vector<uint32_t> sizes;
};

// Sizes from 16 bytes to `largest`, log-uniform, or uniform up to 16 + 256
// bytes when `small` is set.
inline Plan make_plan(uint64_t largest, bool small, uint32_t live, uint32_t seed) {
    Plan plan;
    plan.slots.resize(kPlanLength);
    plan.sizes.resize(kPlanLength);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> log_size(std::log(16.0), std::log((double)largest));
    for (uint32_t i = 0; i < kPlanLength; ++i) {
        plan.slots[i] = random() % live;
        plan.sizes[i] = small ? 16 + random() % 257 : (uint32_t)std::exp(log_size(random));
    }
    return plan;
}

// Fills `blocks` with the plan's first sizes.
template <class Ops> void fill(const Plan &plan, std::vector<void *> *blocks) {
    for (uint32_t i = 0; i < blocks->size(); ++i) {
        (*blocks)[i] = Ops::allocate(plan.sizes[i]);
        *(volatile uint8_t *)(*blocks)[i] = 1;
    }
}

// One replacement: frees the slot's block and allocates the next size.
template <class Ops> inline void replace(const Plan &plan, uint32_t at, std::vector<void *> *blocks) {
    const uint32_t slot = plan.slots[at];
    Ops::release((*blocks)[slot]);
    void *p = Ops::allocate(plan.sizes[at]);
    *(volatile uint8_t *)p = 1;
    (*blocks)[slot] = p;
}

// The timed loop; returns the plan position it stopped at.
template <class Ops> uint32_t churn(benchmark::State &state, const Plan &plan, std::vector<void *> *blocks) {
    uint32_t at = 0;
    for (auto _ : state) {
        replace<Ops>(plan, at, blocks);
        at = (at + 1) & (kPlanLength - 1);
    }
    state.SetItemsProcessed(state.iterations());
    return at;
}

}  // namespace alloc_pairs
