// The fixed-step timer driven by a set clock: tick counts per frame, the
// catch-up cap, rate changes and the interpolation factor.
#include <vorn_vulkan/vorn.h>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>

namespace {

std::atomic<u64> clock_ns{0};

u64 SetClock(void *) { return clock_ns.load(); }

class VornTimer : public ::testing::Test {
  protected:
    void SetUp() override {
        clock_ns = 1000000000000ull;  // an arbitrary start well above zero
        vorn_SetClockHook(SetClock, nullptr);
    }
    void TearDown() override { vorn_SetClockHook(nullptr, nullptr); }

    static void Advance(f64 microseconds) { clock_ns += (u64)(i64)(microseconds * 1000.0); }

    // One displayed frame of the calling pattern; returns the ticks run.
    static int Frame(vorn_timer *t) {
        vorn_TimerAccumulate(t);
        int ticks = 0;
        while (vorn_TimerDoUpdate(t)) {
            ++ticks;
            vorn_TimerUnAccumulate(t);
        }
        vorn_TimerSet(t);
        return ticks;
    }
};

TEST_F(VornTimer, MicrosecsReadsTheClockHook) {
    clock_ns = 5000001999ull;
    EXPECT_EQ(vorn_Microsecs(), 5000001ull);
}

TEST_F(VornTimer, SixtyHertzLengths) {
    vorn_timer t;
    ASSERT_EQ(vorn_CreateTimer(&t, 60.0), &t);
    EXPECT_NEAR(vorn_TimerFrameLength(&t), 16666.67, 0.01);
    EXPECT_NEAR(t.max_catch_up, 66666.67, 0.01);
    EXPECT_NEAR(vorn_TimerUpdateTime(&t), 1.0 / 60.0, 1e-12);
    EXPECT_EQ(t.accumulator, 0.0);
}

TEST_F(VornTimer, TicksPerFrame) {
    struct Case {
        f64 rate;
        f64 elapsed_us;  // negative: the clock went backwards
        int ticks;
    };
    const Case cases[] = {
        {60, 10000, 0},    {60, 16667, 1},    {60, 40000, 2},   {60, 5000000, 4},
        {30, 5000000, 4},  {120, 5000000, 4}, {144, 5000000, 4}, {60, -20000, 1},
    };
    for (const Case &c : cases) {
        vorn_timer t;
        vorn_CreateTimer(&t, c.rate);
        Advance(c.elapsed_us);
        EXPECT_EQ(Frame(&t), c.ticks) << c.rate << " Hz after " << c.elapsed_us << " us";
        EXPECT_EQ(vorn_TimerUpdateWasDone(&t), c.ticks > 0);
        EXPECT_LT(vorn_TimerSet(&t), 1.0);
    }
}

TEST_F(VornTimer, AStallIsCappedAtFourTicks) {
    vorn_timer t;
    vorn_CreateTimer(&t, 60.0);
    Advance(5000000);
    vorn_TimerAccumulate(&t);
    EXPECT_EQ(vorn_TimerPendingTicks(&t), 4);
    EXPECT_EQ(t.accumulator, t.max_catch_up);
    int ticks = 0;
    while (vorn_TimerDoUpdate(&t)) {
        ++ticks;
        vorn_TimerUnAccumulate(&t);
    }
    EXPECT_EQ(ticks, 4);
    EXPECT_NEAR(t.total_seconds, 4.0 / 60.0, 1e-12);
    EXPECT_NEAR(t.total_milliseconds, 4000.0 / 60.0, 1e-9);
    // The next frame starts from the stall's end, not from its start.
    Advance(1000);
    EXPECT_EQ(Frame(&t), 0);
}

TEST_F(VornTimer, InterpolationFactorAndLerp) {
    vorn_timer t;
    vorn_CreateTimer(&t, 60.0);
    Advance(25000);  // one tick and a half
    EXPECT_EQ(Frame(&t), 1);
    EXPECT_NEAR(t.interpolation, 0.5, 1e-9);
    EXPECT_NEAR(vorn_TimerLerp(&t), 0.5, 1e-9);

    Advance(5000);  // less than a tick in all: no tick, the factor grows
    EXPECT_EQ(Frame(&t), 0);
    EXPECT_NEAR(vorn_TimerLerp(&t), 0.8, 1e-9);

    Advance(30000);  // two ticks in one frame: drawing uses the newest state
    EXPECT_EQ(Frame(&t), 2);
    EXPECT_NEAR(t.interpolation, 0.6, 1e-9);
    EXPECT_EQ(vorn_TimerLerp(&t), 1.0);
}

TEST_F(VornTimer, SlowingTheRateLosesNoTime) {
    vorn_timer t;
    vorn_CreateTimer(&t, 120.0);
    ASSERT_EQ(vorn_TimerSetUpdateFrequency(&t, 30.0), 1);
    EXPECT_NEAR(t.max_catch_up, 4.0 * 1000000.0 / 30.0, 1e-6);
    // Twenty frames of 50 ms: one second of wall-clock time.
    for (int i = 0; i < 20; ++i) {
        Advance(50000);
        Frame(&t);
    }
    EXPECT_NEAR(t.total_seconds + t.accumulator / 1e6, 1.0, 1e-6);
}

TEST_F(VornTimer, RaisingTheRateCapsAtFourTicksOfTheNewRate) {
    vorn_timer t;
    vorn_CreateTimer(&t, 30.0);
    Advance(10000);
    vorn_TimerAccumulate(&t);
    vorn_TimerSetUpdateFrequency(&t, 120.0);
    EXPECT_EQ(t.accumulator, 10000.0);  // the accumulator stays
    Advance(1000000);
    EXPECT_EQ(Frame(&t), 4);
}

TEST_F(VornTimer, BadRatesAreRefusedAndAZeroedTimerNeverTicks) {
    vorn_timer t;
    for (f64 rate : {0.0, -60.0, std::numeric_limits<f64>::infinity(), std::numeric_limits<f64>::quiet_NaN()}) {
        EXPECT_EQ(vorn_CreateTimer(&t, rate), nullptr) << rate;
        Advance(100000);
        EXPECT_EQ(Frame(&t), 0) << rate;
        EXPECT_EQ(vorn_TimerPendingTicks(&t), 0);
        EXPECT_EQ(vorn_TimerLerp(&t), 0.0);
    }
    vorn_CreateTimer(&t, 60.0);
    EXPECT_EQ(vorn_TimerSetUpdateFrequency(&t, -1.0), 0);
    EXPECT_EQ(vorn_TimerSetUpdateFrequency(&t, 0.0), 0);
    EXPECT_EQ(t.update_rate, 60.0);
    EXPECT_NEAR(vorn_TimerFrameLength(&t), 16666.67, 0.01);
}

}  // namespace
