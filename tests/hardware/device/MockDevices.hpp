#ifndef KORDO_TESTS_MOCK_DEVICES_HPP
#define KORDO_TESTS_MOCK_DEVICES_HPP

// Mock device accelerators in the place of the FPGAs: each device's memory
// is a heap in host memory, copies are memcpy (counted, and optionally held
// back for a number of polls of their predicate), the body of a task runs
// on the device's service with its symbols translated into the device heap
// (a broadcast task's part, on the broadcaster's service, when submitted),
// and every step is logged.  The hardware information takes them through
// its FPGA seam, so tasks reach them through the scheduler and their own
// services like FPGA tasks.

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hardware/HardwareInfo.hpp"
#include "hardware/device/Accelerator.hpp"
#include "hardware/device/directory/DeviceDirectory.hpp"
#include "hardware/hwinfo/DeviceInfo.hpp"
#include "tasks/Task.hpp"

namespace DeviceTest {
	//! The symbols a test keeps in a vector, seen as a task's.
	inline TaskSymbols<SymbolRepresentation> viewOf(std::vector<SymbolRepresentation> &symbols)
	{
		return TaskSymbols<SymbolRepresentation>(symbols.data(), symbols.size());
	}

	struct MockConfig {
		size_t devices = 2;
		uint32_t streams = 4;
		size_t heapBytes = 1 << 20;
		//! Polls of a copy's predicate that answer false before it copies.
		unsigned copyDelayPolls = 0;
		size_t pollingPeriodUs = 50;
		bool pinnedPolling = true;
	};

	//! First-fit blocks of a buffer in host memory, 16-byte granules.
	class MockHeap {
		std::vector<unsigned char> _memory;
		//! Offset -> size of the live blocks.
		std::map<size_t, size_t> _blocks;
		std::mutex _lock;

	public:
		static constexpr size_t granule = 16;

		explicit MockHeap(size_t bytes) : _memory(bytes + granule)
		{
		}

		unsigned char *base()
		{
			// The data of a vector is aligned for any fundamental type.
			return _memory.data();
		}

		void *allocate(size_t size)
		{
			size = std::max<size_t>(granule, (size + granule - 1) / granule * granule);
			std::lock_guard<std::mutex> guard(_lock);
			size_t offset = 0;
			for (const auto &block : _blocks) {
				if (block.first - offset >= size)
					break;
				offset = block.first + block.second;
			}
			if (offset + size > _memory.size() - granule)
				return nullptr;
			_blocks[offset] = size;
			return base() + offset;
		}

		bool free(void *address)
		{
			std::lock_guard<std::mutex> guard(_lock);
			return _blocks.erase((size_t) ((unsigned char *) address - base())) == 1;
		}

		size_t liveBlocks()
		{
			std::lock_guard<std::mutex> guard(_lock);
			return _blocks.size();
		}

		size_t usedBytes()
		{
			std::lock_guard<std::mutex> guard(_lock);
			size_t used = 0;
			for (const auto &block : _blocks)
				used += block.second;
			return used;
		}

		bool contains(const void *address)
		{
			return address >= base() && address < base() + _memory.size();
		}
	};

	class MockAccelerator : public Accelerator {
		MockHeap _heap;
		std::mutex _logLock;
		std::vector<std::string> _log;

		void log(const std::string &event)
		{
			std::lock_guard<std::mutex> guard(_logLock);
			_log.push_back(event);
		}

		executor_t copy(const char *kind, std::atomic<long> &counter, void *dst, void *src, size_t size) const
		{
			MockAccelerator *self = const_cast<MockAccelerator *>(this);
			return executor_t([self, kind, &counter, dst, src, size]() -> predicate_t {
				self->copiesStarted++;
				return predicate_t([self, kind, &counter, dst, src, size, remaining = self->copyDelayPolls.load()]() mutable -> bool {
					if (remaining > 0) {
						remaining--;
						return false;
					}
					memmove(dst, src, size);
					counter++;
					self->bytesCopied += (long) size;
					self->log(kind);
					return true;
				});
			});
		}

	public:
		std::atomic<long> copiesIn{0};
		std::atomic<long> copiesOut{0};
		std::atomic<long> copiesBetween{0};
		std::atomic<long> copiesStarted{0};
		std::atomic<long> bytesCopied{0};
		std::atomic<long> bodiesRun{0};
		//! Parts of broadcast tasks submitted here.
		std::atomic<long> submissions{0};
		std::atomic<long> tasksFinished{0};
		std::atomic<long> activations{0};
		std::atomic<unsigned> copyDelayPolls{0};
		//! While set, a body's operation does not complete.
		std::atomic<bool> holdBodies{false};
		//! Set once the service loop has returned.
		std::atomic<bool> loopEnded{false};
		//! The directory the mock registers its tasks with; null: the
		//! runtime's.
		DeviceDirectory *directory = nullptr;

		MockAccelerator(int index, const MockConfig &config) :
			Accelerator(index, kordo_fpga_device, config.streams, config.pollingPeriodUs, config.pinnedPolling),
			_heap(config.heapBytes)
		{
			copyDelayPolls = config.copyDelayPolls;
		}

		MockHeap &heap()
		{
			return _heap;
		}

		std::vector<std::string> events()
		{
			std::lock_guard<std::mutex> guard(_logLock);
			return _log;
		}

		void clearEvents()
		{
			std::lock_guard<std::mutex> guard(_logLock);
			_log.clear();
		}

		long copies() const
		{
			return copiesIn + copiesOut + copiesBetween;
		}

		void setActiveDevice() const override
		{
			const_cast<MockAccelerator *>(this)->activations++;
		}

		int getVendorDeviceId() const override
		{
			return _deviceHandler;
		}

		void acceleratorServiceLoop() override
		{
			Accelerator::acceleratorServiceLoop();
			loopEnded = true;
		}

		void preRunTask(Task *task) override
		{
			DeviceDirectory *registry = (directory != nullptr) ? directory : DeviceDirectoryInstance::instance;
			registry->register_regions(task);
		}

		void callBody(Task *task) override
		{
			task->getAcceleratorStream()->addOperation(executor_t([this, task]() -> predicate_t {
				const TaskSymbols<SymbolRepresentation> symbols = task->getSymbolInfo();
				std::vector<kordo_address_translation_entry_t> table(symbols.size());
				for (size_t i = 0; i < symbols.size(); i++) {
					const std::shared_ptr<DeviceAllocation> &allocation = symbols[i].getSymbolTranslation();
					if (allocation != nullptr)
						table[i] = {(size_t) allocation->getHostBase(), (size_t) allocation->getDeviceBase()};
				}
				callTaskBody(task, table.data());
				bodiesRun++;
				log("body");
				return predicate_t([this]() -> bool { return !holdBodies.load(); });
			}));
		}

		void finishTaskCleanup(Task *) override
		{
			log("finish");
			tasksFinished++;
		}

		executor_t copy_in(void *dst, void *src, size_t size, void *) const override
		{
			return copy("copy_in", const_cast<MockAccelerator *>(this)->copiesIn, dst, src, size);
		}

		executor_t copy_out(void *dst, void *src, size_t size, void *) const override
		{
			return copy("copy_out", const_cast<MockAccelerator *>(this)->copiesOut, dst, src, size);
		}

		executor_t copy_between(void *dst, int, void *src, int, size_t size, void *) const override
		{
			return copy("copy_between", const_cast<MockAccelerator *>(this)->copiesBetween, dst, src, size);
		}

		//! The broadcaster's submission of its part of a broadcast task:
		//! the body runs at once, with the table of this device's copies.
		void submitDevice(const DeviceEnvironment &environment, const void *argsBlock, const kordo_task_info_t *taskInfo,
			const kordo_address_translation_entry_t *translationTable) const override
		{
			MockAccelerator *self = const_cast<MockAccelerator *>(this);
			taskInfo->implementations[0].run((void *) argsBlock, (void *) &environment,
				(kordo_address_translation_entry_t *) translationTable);
			self->submissions++;
			self->log("submit");
		}

		//! Like a body's operation, held while holdBodies is set.
		predicate_t getDeviceSubmissionFinished(const DeviceEnvironment &) const override
		{
			MockAccelerator *self = const_cast<MockAccelerator *>(this);
			return predicate_t([self]() -> bool {
				if (self->holdBodies.load())
					return false;
				self->log("submitted");
				return true;
			});
		}

		void generateDeviceEvironment(DeviceEnvironment &, const kordo_task_implementation_info_t *) override
		{
		}

		std::pair<void *, bool> accel_allocate(size_t size) override
		{
			void *address = _heap.allocate(size);
			return std::pair<void *, bool>(address, address != nullptr);
		}

		bool accel_free(void *address) override
		{
			return _heap.free(address);
		}
	};

	class MockDeviceInfo : public DeviceInfo {
	public:
		explicit MockDeviceInfo(const MockConfig &config)
		{
			for (size_t i = 0; i < config.devices; i++)
				_accelerators.push_back(new MockAccelerator((int) i, config));
			_deviceCount = config.devices;
			_deviceInitialized = (config.devices > 0);
		}

		~MockDeviceInfo()
		{
			for (Accelerator *accelerator : _accelerators)
				delete accelerator;
		}

		void initializeDeviceServices() override
		{
			for (Accelerator *accelerator : _accelerators)
				accelerator->initializeService();
		}

		void shutdownDeviceServices() override
		{
			for (Accelerator *accelerator : _accelerators)
				accelerator->shutdownService();
		}

		size_t getComputePlaceCount() const override
		{
			return _deviceCount;
		}

		ComputePlace *getComputePlace(int index) const override
		{
			return _accelerators[index]->getComputePlace();
		}

		size_t getMemoryPlaceCount() const override
		{
			return _deviceCount;
		}

		MemoryPlace *getMemoryPlace(int index) const override
		{
			return _accelerators[index]->getMemoryPlace();
		}
	};

	//! What the next MockDeviceInfo is built with.
	inline MockConfig mockConfig;

	inline DeviceInfo *createMockDeviceInfo()
	{
		return new MockDeviceInfo(mockConfig);
	}

	//! Makes the hardware information build mock devices with config at its
	//! next initialize (and FPGA's own after clearMockDevices).
	inline void useMockDevices(const MockConfig &config)
	{
		mockConfig = config;
		HardwareInfo::setFPGADeviceInfoFactory(createMockDeviceInfo);
	}

	inline void clearMockDevices()
	{
		HardwareInfo::setFPGADeviceInfoFactory(nullptr);
	}

	//! Mock device index of the runtime's FPGA entry.
	inline MockAccelerator *mock(size_t index)
	{
		DeviceInfo *info = HardwareInfo::getDeviceInfo(kordo_fpga_device);
		assert(info != nullptr && index < info->getAccelerators().size());
		return static_cast<MockAccelerator *>(info->getAccelerators()[index]);
	}

	//! The device address of host address inside symbol's allocation.
	template <typename T>
	inline T *translate(kordo_address_translation_entry_t *table, int symbol, T *host)
	{
		if (table == nullptr || table[symbol].local_address == 0)
			return host;
		return (T *) ((uintptr_t) host - table[symbol].local_address + table[symbol].device_address);
	}
}

#endif // KORDO_TESTS_MOCK_DEVICES_HPP
