// Workers log while a collector thread collects, as the leader thread does:
// every line comes out once, and the whole log is in time order.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "VerboseTestSupport.hpp"
#include "executors/threads/RuntimeTestSupport.hpp"
#include "support/EmulatedTestBuild.hpp"

using namespace VerboseTest;

namespace {
	::testing::Environment *const backend = ::testing::AddGlobalTestEnvironment(new InitializedBackend());
}

TEST(VerboseStressTest, WorkersLogWhileTheCollectorWrites)
{
	long const tasks = EmulatedTestBuild ? 500 : 20000;
	std::ostringstream written;
	std::ostream *const savedOutput = _output;
	_output = &written;
	onlyArea(&_verboseTaskExecution);
	_verboseAddTask = true;

	RuntimeTest::start();
	std::atomic<bool> stop(false);
	std::thread collector([&] {
		while (!stop.load(std::memory_order_acquire))
			collect(false);
	});
	RuntimeTest::TaskType type;
	long const before = RuntimeTest::disposedTasks.load();
	for (long i = 0; i < tasks; i++)
		RuntimeTest::spawn(type, [] {});
	ASSERT_TRUE(RuntimeTest::waitFor([&] { return RuntimeTest::disposedTasks.load() - before == tasks; }));
	RuntimeTest::stop();
	stop.store(true, std::memory_order_release);
	collector.join();
	collect(true);
	onlyArea(nullptr);
	_output = savedOutput;

	std::map<std::string, int> started, ended;
	long long previous = 0;
	size_t lines = 0;
	std::istringstream text(written.str());
	for (std::string line; std::getline(text, line); lines++) {
		size_t const dot = line.find('.');
		long long const time = std::stoll(line.substr(0, dot)) * 1000000000 + std::stoll(line.substr(dot + 1, 9));
		ASSERT_LE(previous, time) << "line " << lines << ": " << line;
		previous = time;
		size_t at;
		if ((at = line.find(" --> Task ")) != std::string::npos)
			started[line.substr(at + 10)]++;
		else if ((at = line.find(" <-- Task ")) != std::string::npos)
			ended[line.substr(at + 10)]++;
	}
	// Per task: four lines of creation and submission on the creating
	// thread, start and end on a worker, and its destruction.
	EXPECT_EQ(lines, (size_t) tasks * 7);
	EXPECT_EQ(started.size(), (size_t) tasks);
	EXPECT_EQ(started, ended);
	for (auto const &task : started)
		EXPECT_EQ(task.second, 1) << "task " << task.first;
}
