#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "support/Chrono.hpp"

// Only lower bounds on elapsed time (sleeps last at least as long as asked),
// and upper bounds that hold however slow the machine is.

TEST(ChronoTest, AccumulatesAcrossMeasurements)
{
	Chrono chrono;
	EXPECT_EQ(chrono.getAccumulated(), 0u);

	chrono.start();
	std::this_thread::sleep_for(std::chrono::microseconds(1500));
	chrono.stop();
	const size_t first = chrono.getAccumulated();
	EXPECT_GE(first, 1500u);

	chrono.start();
	std::this_thread::sleep_for(std::chrono::microseconds(2000));
	chrono.stop();
	EXPECT_GE(chrono.getAccumulated(), 3500u);
	EXPECT_GE(chrono.getAccumulated(), first + 2000);
	EXPECT_EQ((double) chrono, (double) chrono.getAccumulated());
}

TEST(ChronoTest, StartsFromTheGivenAccumulation)
{
	Chrono chrono(1234);
	EXPECT_EQ(chrono.getAccumulated(), 1234u);
	EXPECT_EQ((double) chrono, 1234.0);

	chrono.start();
	chrono.stop();
	EXPECT_GE(chrono.getAccumulated(), 1234u);
}

TEST(ChronoTest, StopKeepsTheStartPoint)
{
	Chrono chrono;
	chrono.start();
	std::this_thread::sleep_for(std::chrono::milliseconds(1));
	chrono.stop();
	const size_t first = chrono.getAccumulated();
	chrono.stop();
	// The second stop measures from the same start again, so it adds at
	// least what the first one did.
	EXPECT_GE(chrono.getAccumulated(), 2 * first);
}

TEST(ChronoTest, StopWithoutStartMeasuresFromTheEpoch)
{
	const uint64_t before = Chrono::now<uint64_t>();
	Chrono chrono;
	chrono.stop();
	const uint64_t after = Chrono::now<uint64_t, std::chrono::microseconds>();

	EXPECT_GE(chrono.getAccumulated(), before);
	EXPECT_LE(chrono.getAccumulated(), after);
}

TEST(ChronoTest, ContinueAtStopsOneAndStartsTheOther)
{
	const uint64_t begin = Chrono::now<uint64_t>();
	Chrono first;
	Chrono second;

	first.start();
	std::this_thread::sleep_for(std::chrono::milliseconds(1));
	first.continueAt(second);
	const size_t firstTotal = first.getAccumulated();
	std::this_thread::sleep_for(std::chrono::milliseconds(1));
	second.stop();
	const uint64_t elapsed = Chrono::now<uint64_t>() - begin;

	EXPECT_GE(firstTotal, 1000u);
	EXPECT_GE(second.getAccumulated(), 1000u);
	// Had second not been started, it would have measured from the epoch.
	EXPECT_LE(second.getAccumulated(), elapsed);
	EXPECT_LE(firstTotal + second.getAccumulated(), elapsed);
	EXPECT_EQ(first.getAccumulated(), firstTotal);
}

TEST(ChronoTest, NowInDifferentUnitsAgrees)
{
	const uint64_t micros = Chrono::now<uint64_t, std::chrono::microseconds>();
	const uint64_t millis = Chrono::now<uint64_t, std::chrono::milliseconds>();
	const uint64_t microsLater = Chrono::now<uint64_t>();
	EXPECT_GE(millis, micros / 1000);
	EXPECT_LE(millis, microsLater / 1000);
	EXPECT_GE((Chrono::now<uint64_t, std::chrono::nanoseconds>()), microsLater * 1000);
}

namespace {
	uint64_t fakeNow = 0;

	uint64_t fakeClock()
	{
		return fakeNow;
	}
}

// With a clock of its own a test measures exactly: every reading is whole
// microseconds, and measurements chained with continueAt add up to the time
// between the first and the last reading.  The timestamps of now() stay on
// the steady clock.
TEST(ChronoTest, ReplacedClock)
{
	Chrono::setClock(&fakeClock);
	fakeNow = 1000;
	EXPECT_EQ(Chrono::read(), 1000u);

	Chrono chronos[3];
	chronos[0].start();
	for (int i = 1; i <= 30; i++) {
		fakeNow += (uint64_t) i;
		chronos[(i - 1) % 3].continueAt(chronos[i % 3]);
	}
	chronos[30 % 3].stop();
	EXPECT_EQ(chronos[0].getAccumulated() + chronos[1].getAccumulated() + chronos[2].getAccumulated(), 465u);
	EXPECT_EQ(chronos[0].getAccumulated(), 1u + 4 + 7 + 10 + 13 + 16 + 19 + 22 + 25 + 28);

	// A stopwatch that continues at itself loses nothing and goes on.
	Chrono self;
	self.start();
	fakeNow += 5;
	self.continueAt(self);
	fakeNow += 7;
	self.stop();
	EXPECT_EQ(self.getAccumulated(), 12u);

	EXPECT_GT(Chrono::now<uint64_t>(), 0u);
	EXPECT_NE(Chrono::now<uint64_t>(), fakeNow);

	Chrono::setClock(nullptr);
	EXPECT_NE(Chrono::read(), fakeNow);
	const uint64_t steady = Chrono::steadyClock();
	EXPECT_LE(steady, Chrono::read());
}
