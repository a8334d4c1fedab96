// Tasks created and run by the task model, the scheduler and the worker
// stand-ins, ordered by the dependency engine through register_depinfo.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dependencies/linear-regions-fragmented/DataAccessAccounting.hpp"
#include "dependencies/linear-regions-fragmented/DataAccessRegistration.hpp"
#include "kordo/dependencies.h"
#include "tasks/TaskTestSupport.hpp"

using namespace TaskTest;

namespace {
	::testing::Environment *const runtime = ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment());

	long chainValue;

	struct DependentType : public TaskType {
		DependentType(const char *label, void (*registerDepinfo)(void *, void *, void *)) :
			TaskType(label)
		{
			info.register_depinfo = registerDepinfo;
			info.destroy_args_block = destroyOwnedBody;
			registerType();
		}
	};

	TEST(RuntimeIntegration, ChainAndReadersInProgramOrder)
	{
		// The engine hands tasks to the scheduler and to task disposal.
		DataAccessRegistration::setReadyTaskHandler(nullptr);
		DataAccessRegistration::setRemovableTaskHandler(nullptr);
		DataAccessRegistration::setDelayedReleaseHandler(nullptr);

		static DependentType writer("chain-writer", [](void *, void *, void *handler) {
			kordo_register_readwrite_depinfo(handler, &chainValue, sizeof(chainValue), -1);
		});
		static DependentType reader("chain-reader", [](void *, void *, void *handler) {
			kordo_register_read_depinfo(handler, &chainValue, sizeof(chainValue), -1);
		});
		static TaskType root("integration-root");
		root.info.destroy_args_block = destroyOwnedBody;
		root.registerType();

		const long links = 2000;
		long liveObjects = DataAccessAccounting::liveObjects();
		std::atomic<long> outOfOrder(0);
		std::atomic<bool> done(false);
		chainValue = 0;
		{
			Executor executor(std::max(2u, std::thread::hardware_concurrency()));
			spawn(root, [&] {
				for (long i = 0; i < links; i++) {
					spawn(writer, [i, &outOfOrder] {
						if (chainValue != 2 * i)
							outOfOrder++;
						chainValue++;
					});
					// Readers between writers see the value the writer left.
					spawn(reader, [i, &outOfOrder] {
						if (chainValue != 2 * i + 1)
							outOfOrder++;
					});
					spawn(writer, [i, &outOfOrder] {
						if (chainValue != 2 * i + 1)
							outOfOrder++;
						chainValue++;
					});
				}
				waitForChildren();
				done = true;
			});
			while (!done)
				std::this_thread::yield();
		}
		EXPECT_EQ(outOfOrder.load(), 0);
		EXPECT_EQ(chainValue, 2 * links);
		EXPECT_EQ(DataAccessAccounting::liveObjects(), liveObjects);
	}
}
