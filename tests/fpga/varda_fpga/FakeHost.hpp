#ifndef KORDO_TESTS_FPGA_VARDA_FAKE_HOST_HPP
#define KORDO_TESTS_FPGA_VARDA_FAKE_HOST_HPP

// A table of operations for the driver's core that records what the core
// asks of the kernel and answers what a test sets: physical memory and RAM,
// user copies that can stop short, a counter that moves between reads, DMA
// allocations, mappings, the capability, the log, the device tree's regions
// and the groups of device files.
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core.h"

namespace fpga_test {

class FakeHost {
public:
	static constexpr uint64_t PageSize = 4096;
	static constexpr uint64_t BitinfoAddress = 0xB0000000;

	FakeHost();
	~FakeHost();
	FakeHost(const FakeHost &) = delete;
	FakeHost &operator=(const FakeHost &) = delete;

	static const vf_ops Operations;

	// --- Physical memory ---
	//! Memory the core can map into the kernel, at a physical address.
	void addRegion(uint64_t phys, size_t size);
	uint8_t *memory(uint64_t phys);
	//! System RAM: [start, end).
	std::vector<std::pair<uint64_t, uint64_t>> _ram{{0, 0x40000000}};
	bool _failIoMap = false;
	int _liveIoMaps = 0;

	// --- The counter at _counterAddress: each word read advances it by _counterStep. ---
	uint64_t _counterAddress = 0;
	uint64_t _counter = 0;
	uint64_t _counterStep = 0;
	unsigned _counterWordReads = 0;

	// --- User memory ---
	//! Bytes that user copies may still move; a copy that crosses it stops
	//! there.  A null user pointer never copies.
	size_t _userBudget = SIZE_MAX;

	// --- DMA ---
	bool _failDmaAlloc = false;
	bool _failBufferAlloc = false;
	//! Bus address of the next allocation; 0 gives buffers at address 0.
	uint64_t _nextDma = 0x10000000;
	struct DmaBlock {
		uint64_t _size, _dma;
	};
	std::map<void *, DmaBlock> _dma;
	//! In the order the core freed them.
	std::vector<uint64_t> _freedDma;
	int _liveBuffers = 0;

	// --- Mappings ---
	int _mapError = 0;
	struct MapCall {
		uint64_t _phys, _size;
		bool _dma;
	};
	std::vector<MapCall> _maps;

	bool _admin = false;

	struct LogLine {
		vf_log_level _level;
		std::string _text;
	};
	std::vector<LogLine> _log;
	std::string logText() const;
	bool logged(vf_log_level level, const std::string &text) const;

	// --- The device tree and the device files ---
	//! Per phandle property: the region, or the error the lookup answers.
	struct Lookup {
		int _error;
		uint64_t _phys, _size;
	};
	std::map<std::string, Lookup> _lookups;
	std::set<vf_group> _failGroups;
	//! "+name" for each group added, "-name" for each removed, in order.
	std::vector<std::string> _groupCalls;
	std::set<vf_group> _groups;

	static const char *groupName(vf_group group);

	std::mutex _lock;
};

} // namespace fpga_test

#endif // KORDO_TESTS_FPGA_VARDA_FAKE_HOST_HPP
