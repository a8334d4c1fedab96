// Commutative tasks through the whole runtime, with real workers on every
// CPU: strong commutative parents whose children update the same bytes
// commutatively and which wait for them in a taskwait.  Every update is a
// plain read, a pause and a plain write, so two at once lose one.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "dependencies/linear-regions-fragmented/CommutativeScoreboard.hpp"
#include "dependencies/linear-regions-fragmented/DataAccessAccounting.hpp"
#include "executors/threads/RuntimeTestSupport.hpp"
#include "kordo.h"
#include "kordo/dependencies.h"

namespace {
	class RuntimeEnvironment : public ::testing::Environment {
	public:
		void SetUp() override
		{
			RuntimeTest::start();
		}

		void TearDown() override
		{
			RuntimeTest::stop();
		}
	};

	::testing::Environment *const runtime = ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment());

	struct alignas(64) Counter {
		long _value;
	};

	Counter counter;

	struct UpdateArgs {
		//! Children to create, each updating the counter, before a taskwait.
		int _children;
		std::atomic<long> *_updates;
	};

	void declareCommutative(void *, void *, void *handler)
	{
		kordo_register_commutative_depinfo(handler, &counter, sizeof(counter), 0);
	}

	void update()
	{
		long value = counter._value;
		for (volatile int spin = 0; spin < 200; spin = spin + 1) {
		}
		counter._value = value + 1;
	}

	void runUpdate(void *argsBlock, void *, kordo_address_translation_entry_t *);

	struct UpdateType {
		kordo_task_implementation_info_t _implementation;
		kordo_task_info_t _info;
		kordo_task_invocation_info_t _invocation;

		UpdateType()
		{
			_implementation = kordo_task_implementation_info_t();
			_implementation.device_type_id = kordo_host_device;
			_implementation.run = runUpdate;
			_implementation.task_type_label = "commutative-update";
			_implementation.declaration_source = "CommutativeRuntimeTest.cpp";
			_info = kordo_task_info_t();
			_info.num_symbols = 1;
			_info.register_depinfo = declareCommutative;
			_info.implementation_count = 1;
			_info.implementations = &_implementation;
			_invocation = kordo_task_invocation_info_t();
			_invocation.invocation_source = "commutative update";
			kordo_register_task_info(&_info);
		}

		void spawn(const UpdateArgs &args)
		{
			void *argsBlock = nullptr;
			void *task = nullptr;
			kordo_create_task(&_info, &_invocation, nullptr, sizeof(UpdateArgs), &argsBlock, &task, 0, 0);
			*(UpdateArgs *) argsBlock = args;
			kordo_submit_task(task);
		}
	};

	UpdateType &updateType()
	{
		static UpdateType type;
		return type;
	}

	void runUpdate(void *argsBlock, void *, kordo_address_translation_entry_t *)
	{
		UpdateArgs args = *(UpdateArgs *) argsBlock;
		update();
		args._updates->fetch_add(1, std::memory_order_relaxed);
		if (args._children == 0)
			return;
		for (int i = 0; i < args._children; i++)
			updateType().spawn(UpdateArgs {0, args._updates});
		kordo_taskwait("children");
		// The children are done and the bytes are still the parent's.
		update();
		args._updates->fetch_add(1, std::memory_order_relaxed);
	}

	// A strong commutative parent holds its bytes at the scoreboard; its
	// children's commutative accesses over the same bytes waited for that
	// hold while the parent waited for them in a taskwait: the program hung.
	// Each round has a parent with children followed by plain commutative
	// updates of the same counter: the children run under their parent's
	// hold, one at a time, and no later update runs while the parent or a
	// child does.  (Commutative updates before the parent are left out: a
	// parent that gets the bytes first waits in its taskwait for their data,
	// and they wait for its hold.)
	TEST(CommutativeRuntime, ParentWaitingForItsCommutativeChildrenFinishes)
	{
		long liveObjects = DataAccessAccounting::liveObjects();
		const int rounds = 20;
		for (int repetition = 0; repetition < 5; repetition++) {
			static RuntimeTest::TaskType rootType;
			std::atomic<long> updates(0);
			std::atomic<bool> done(false);
			counter._value = 0;
			RuntimeTest::spawn(rootType, [&] {
				for (int round = 0; round < rounds; round++) {
					updateType().spawn(UpdateArgs {3, &updates});
					for (int i = 0; i < 10; i++)
						updateType().spawn(UpdateArgs {0, &updates});
					kordo_taskwait("round");
				}
				done = true;
			});
			ASSERT_TRUE(RuntimeTest::waitFor([&] { return done.load(); })) << "repetition " << repetition << ": the program hung";
			EXPECT_EQ(updates.load(), rounds * (5 + 10));
			EXPECT_EQ(counter._value, updates.load()) << "two updates of the counter overlapped";
		}
		EXPECT_EQ(DataAccessAccounting::liveObjects(), liveObjects);
		EXPECT_TRUE(CommutativeScoreboard::empty());
	}
}
