// Tasks created and run by the task model, the scheduler and the worker
// stand-ins, ordered by the dependency engine through register_depinfo.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "dependencies/linear-regions-fragmented/DataAccessAccounting.hpp"
#include "dependencies/linear-regions-fragmented/DataAccessRegistration.hpp"
#include "kordo/dependencies.h"
#include "kordo/multidimensional-release.h"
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

	long releasedData[2];

	//! Waits up to ten seconds for flag; false when it never came.
	bool waitFor(const std::atomic<bool> &flag)
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!flag.load() && (std::chrono::steady_clock::now() < deadline))
			std::this_thread::yield();
		return flag.load();
	}

	long pairSlots[512];
	// The slot of the task being submitted: accesses are declared during
	// the submission, on the submitting thread.
	long *submittedSlot;

	// Each reader is submitted while its writer, running on another worker,
	// releases the slot early: the reader becomes ready there, runs and may
	// be disposed of while its submission is still going on.  The submitter
	// must not touch the task once its accesses are registered (a data race
	// on the task's flags, or a use after free).
	TEST(RuntimeIntegration, SubmissionRacesThePredecessorsRelease)
	{
		DataAccessRegistration::setReadyTaskHandler(nullptr);
		DataAccessRegistration::setRemovableTaskHandler(nullptr);
		DataAccessRegistration::setDelayedReleaseHandler(nullptr);

		static DependentType writer("pair-writer", [](void *, void *, void *handler) {
			kordo_register_write_depinfo(handler, submittedSlot, sizeof(long), -1);
		});
		static DependentType reader("pair-reader", [](void *, void *, void *handler) {
			kordo_register_read_depinfo(handler, submittedSlot, sizeof(long), -1);
		});
		static TaskType root("pair-root");
		root.info.destroy_args_block = destroyOwnedBody;
		root.registerType();

		const long pairs = sizeof(pairSlots) / sizeof(pairSlots[0]);
		long liveObjects = DataAccessAccounting::liveObjects();
		std::atomic<long> wrongValues(0);
		std::atomic<bool> done(false);
		{
			Executor executor(std::max(4u, std::thread::hardware_concurrency()));
			spawn(root, [&] {
				for (long i = 0; i < pairs; i++) {
					long *slot = &pairSlots[i];
					submittedSlot = slot;
					spawn(writer, [slot, i] {
						*slot = i;
						// Releases of several delays meet every point of the
						// reader's submission.
						for (volatile long spin = 0; spin < (i % 32) * 64; spin = spin + 1) {
						}
						kordo_release_write_1(slot, sizeof(long), 0, sizeof(long));
					});
					spawn(reader, [slot, i, &wrongValues] {
						if (*slot != i)
							wrongValues++;
					});
				}
				waitForChildren();
				done = true;
			});
			while (!done)
				std::this_thread::yield();
		}
		EXPECT_EQ(wrongValues.load(), 0);
		EXPECT_EQ(DataAccessAccounting::liveObjects(), liveObjects);
	}

	long splitSlots[512][2];
	long *splitSlot;

	// ReleaseRacesTheSplitOfItsAccess: a writer over two longs ends on a
	// worker while the test's creator submits a reader of the first long
	// only.  The reader's registration splits the writer's access in two,
	// inserting the new piece into the writer's own access map under the
	// writer's lock; the writer's release, on its worker, first looks
	// whether that map is empty, to skip the release of a task without
	// accesses.  That look must take the lock too, or it reads the map's
	// size while the insertion changes it (ThreadSanitizer reports it).
	TEST(RuntimeIntegration, ReleaseRacesTheSplitOfItsAccess)
	{
		DataAccessRegistration::setReadyTaskHandler(nullptr);
		DataAccessRegistration::setRemovableTaskHandler(nullptr);
		DataAccessRegistration::setDelayedReleaseHandler(nullptr);

		static DependentType writer("split-writer", [](void *, void *, void *handler) {
			kordo_register_readwrite_depinfo(handler, splitSlot, 2 * sizeof(long), -1);
		});
		static DependentType reader("split-reader", [](void *, void *, void *handler) {
			kordo_register_read_depinfo(handler, splitSlot, sizeof(long), -1);
		});
		static TaskType root("split-root");
		root.info.destroy_args_block = destroyOwnedBody;
		root.registerType();

		const long pairs = sizeof(splitSlots) / sizeof(splitSlots[0]);
		long liveObjects = DataAccessAccounting::liveObjects();
		std::atomic<long> wrongValues(0);
		std::atomic<bool> done(false);
		{
			Executor executor(std::max(4u, std::thread::hardware_concurrency()));
			spawn(root, [&] {
				for (long i = 0; i < pairs; i++) {
					long *slot = splitSlots[i];
					splitSlot = slot;
					spawn(writer, [slot, i] {
						slot[0] = i;
						slot[1] = i;
						// Ends of several delays meet every point of the
						// reader's registration.
						for (volatile long spin = 0; spin < (i % 32) * 64; spin = spin + 1) {
						}
					});
					spawn(reader, [slot, i, &wrongValues] {
						if (slot[0] != i)
							wrongValues++;
					});
				}
				waitForChildren();
				done = true;
			});
			while (!done)
				std::this_thread::yield();
		}
		EXPECT_EQ(wrongValues.load(), 0);
		EXPECT_EQ(DataAccessAccounting::liveObjects(), liveObjects);
	}

	// Through the exported function, on a worker: the reader of the released
	// half runs while the writer still runs; the reader of the other half
	// waits for the writer's end.
	TEST(RuntimeIntegration, ReleaseLetsInTheReaderOfTheReleasedPartOnly)
	{
		DataAccessRegistration::setReadyTaskHandler(nullptr);
		DataAccessRegistration::setRemovableTaskHandler(nullptr);
		DataAccessRegistration::setDelayedReleaseHandler(nullptr);

		static DependentType writer("release-writer", [](void *, void *, void *handler) {
			kordo_register_write_depinfo(handler, releasedData, sizeof(releasedData), -1);
		});
		static DependentType firstReader("release-first-reader", [](void *, void *, void *handler) {
			kordo_register_read_depinfo(handler, &releasedData[0], sizeof(long), -1);
		});
		static DependentType secondReader("release-second-reader", [](void *, void *, void *handler) {
			kordo_register_read_depinfo(handler, &releasedData[1], sizeof(long), -1);
		});
		static TaskType root("release-root");
		root.info.destroy_args_block = destroyOwnedBody;
		root.registerType();

		long liveObjects = DataAccessAccounting::liveObjects();
		std::atomic<bool> firstRead(false), secondRead(false), done(false);
		bool firstReadInsideWriter = false, secondReadInsideWriter = true;
		long firstSaw = 0, secondSaw = 0;
		releasedData[0] = releasedData[1] = 0;
		{
			Executor executor(std::max(3u, std::thread::hardware_concurrency()));
			spawn(root, [&] {
				spawn(writer, [&] {
					releasedData[0] = 1;
					// A size that plays no part.
					kordo_release_write_1(releasedData, 12345, 0, sizeof(long));
					firstReadInsideWriter = waitFor(firstRead);
					secondReadInsideWriter = secondRead.load();
					releasedData[1] = 2;
				});
				spawn(firstReader, [&] {
					firstSaw = releasedData[0];
					firstRead = true;
				});
				spawn(secondReader, [&] {
					secondSaw = releasedData[1];
					secondRead = true;
				});
				waitForChildren();
				done = true;
			});
			while (!done)
				std::this_thread::yield();
		}
		EXPECT_TRUE(firstReadInsideWriter) << "the reader of the released half waited for the writer's end";
		EXPECT_FALSE(secondReadInsideWriter) << "the reader of the other half ran before the writer ended";
		EXPECT_EQ(firstSaw, 1);
		EXPECT_EQ(secondSaw, 2);
		EXPECT_EQ(DataAccessAccounting::liveObjects(), liveObjects);
	}

	TEST(RuntimeIntegrationDeathTest, ReleaseErrorsAreFatal)
	{
		::testing::FLAGS_gtest_death_test_style = "threadsafe";
		struct DeathCase {
			const char *_name;
			void (*_release)();
			const char *_message;
		};
		const DeathCase cases[] = {
			{"read for readwrite", [] { kordo_release_read_1(releasedData, sizeof(releasedData), 0, sizeof(long)); },
				"Error: The 'release' construct does not currently support the type downgrade of dependencies; "
				"the dependency type specified at that construct must be its complete type"},
			{"end before start", [] { kordo_release_readwrite_1(releasedData, sizeof(releasedData), 8, 0); },
				"Error: Task release-misuse releases a section that ends \\(0\\) before it starts \\(8\\)"},
		};
		for (const DeathCase &c : cases) {
			SCOPED_TRACE(c._name);
			EXPECT_DEATH({
				DataAccessRegistration::setReadyTaskHandler(nullptr);
				DataAccessRegistration::setRemovableTaskHandler(nullptr);
				DataAccessRegistration::setDelayedReleaseHandler(nullptr);
				static DependentType misuse("release-misuse", [](void *, void *, void *handler) {
					kordo_register_readwrite_depinfo(handler, releasedData, sizeof(releasedData), -1);
				});
				static TaskType root("release-misuse-root");
				root.info.destroy_args_block = destroyOwnedBody;
				root.registerType();
				std::atomic<bool> ran(false);
				Executor executor(3);
				// Registration needs a worker's compute place.
				spawn(root, [&] {
					spawn(misuse, [&] {
						c._release();
						ran = true;
					});
				});
				while (!ran)
					std::this_thread::yield();
			}, c._message);
		}
	}
}
