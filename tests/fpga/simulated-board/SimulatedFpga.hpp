#ifndef KORDO_TESTS_FPGA_SIMULATED_FPGA_HPP
#define KORDO_TESTS_FPGA_SIMULATED_FPGA_HPP

// The simulated board's FPGA and the driver over it: the varda_fpga driver's
// own core (fpga/varda_fpga/core.c) over a user-space table of operations,
// whose device files answer on the simulated board (SimulatedBoard.hpp).
//
// - A physical address space: System RAM (which the driver never maps), and
//   FPGA memory regions (block RAM, queues, the reset register, the board's
//   device-side memory), each a SimulatedMemory at its physical address.
//   Attaching creates the block RAM and a region for each queue, the reset
//   register and the counter that the block names.
// - The free-running counter: each read of its words sees the current value
//   (a start that tests can set, plus the cycles since at its rate: 1 GHz,
//   nanoseconds, unless a running hardware model sets its own frequency).
// - DMA memory: buffers backed only when touched, with 32-bit bus addresses,
//   within a total size cap that tests can set.
// - The capability check (off unless a test turns it on) and the driver's
//   log, which tests read.
//
// Probe runs when the FPGA is attached; every device file that it creates
// goes onto the board at its path.  Remove runs when the last device file,
// open file and mapping are gone (the kernel removes a module only then).
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SimulatedBoard.hpp"
#include "SimulatedMemory.hpp"
#include "core.h"

namespace simboard {

struct FpgaConfig {
	//! The bitstream information, in the device tree's block RAM; none
	//! without a block.
	bool _bitinfo = true;
	std::vector<uint8_t> _block;
	uint64_t _bitinfoAddress = 0xB0000000;
	//! What the version request answers (the driver's 11), so that tests
	//! can show a reader's refusal of another.
	uint32_t _supportedVersion = VF_BITINFO_SUPPORTED_VERSION;
	//! The board's device-side memory, when the device tree names it.
	bool _devMem = false;
	uint64_t _devMemAddress = 0xC0000000;
	uint64_t _devMemSize = 1 << 20;
	//! System RAM: [0, _ramSize).
	uint64_t _ramSize = 0x40000000;
	//! The most DMA memory that can be allocated at once.
	uint64_t _dmaLimit = 64 << 20;
	//! The probe's device-tree lookups answer these errors instead (0: as
	//! configured), and a group of device files can fail to be created.
	int _bitinfoLookupError = 0;
	int _failGroup = -1;
	//! What the capability check answers.
	bool _admin = false;
};

class SimulatedFpga : public std::enable_shared_from_this<SimulatedFpga> {
public:
	struct LogLine {
		vf_log_level _level;
		std::string _text;
	};

	//! Probes the driver over a new FPGA and attaches its device files to
	//! the process's board.  The probe's answer is in probeResult().
	static std::shared_ptr<SimulatedFpga> attach(const FpgaConfig &config);

	~SimulatedFpga();
	SimulatedFpga(const SimulatedFpga &) = delete;
	SimulatedFpga &operator=(const SimulatedFpga &) = delete;

	int probeResult() const { return _probeResult; }
	vf_driver &driver() { return _driver; }

	//! A region of FPGA memory at a physical address.
	void addRegion(uint64_t phys, uint64_t size);
	//! The board's own view of FPGA memory, or null when [phys, phys +
	//! length) is not inside one region.
	uint8_t *fpgaMemory(uint64_t phys, uint64_t length);

	//! The counter's value from now on starts at value.
	void setCounter(uint64_t value);
	//! The counter counts at hertz from now on, from the value it has.
	void setCounterRate(uint64_t hertz);
	uint64_t counter() const;

	//! DMA memory: the board's view of a buffer's bytes by bus address, or
	//! null when they are not inside one live buffer.
	uint8_t *dmaMemory(uint32_t bus, uint64_t length);
	void setDmaLimit(uint64_t bytes);
	size_t liveDmaBuffers() const;
	uint64_t liveDmaBytes() const;

	void setAdmin(bool admin);

	std::vector<LogLine> log() const;
	//! The log's texts joined, for searching.
	std::string logText() const;
	void clearLog();

	// The table of operations (SimulatedFpga.cpp), reached through ctx.
	static const vf_ops Operations;

private:
	explicit SimulatedFpga(const FpgaConfig &config);

	struct Region {
		uint64_t _phys;
		std::shared_ptr<SimulatedMemory> _memory;
	};
	struct DmaBuffer {
		uint64_t _size;
		std::shared_ptr<SimulatedMemory> _memory;
	};

	FpgaConfig _config;
	vf_driver _driver;
	int _probeResult = 0;
	//! The device files on the board; each holds the FPGA, so they are
	//! known here only by address.
	std::vector<std::pair<std::string, const Device *>> _attached;
	//! The board's view of the counter's two words, when the block names one.
	uint8_t *_counterView = nullptr;

	mutable std::mutex _lock;
	std::vector<Region> _regions;
	//! By bus address.
	std::map<uint64_t, DmaBuffer> _dma;
	uint64_t _dmaBytes = 0;
	uint64_t _counterStart = 0, _counterRate = 1000000000;
	std::chrono::steady_clock::time_point _counterEpoch;

	uint64_t counterLocked() const;
	std::vector<LogLine> _log;

	const Region *regionOf(uint64_t phys, uint64_t length) const;
	bool isCounter(uint64_t phys) const;

	friend struct SimulatedFpgaOps;
};

//! The usual board of a test that reads the block: an FPGA with that
//! bitstream information and nothing else, whose version request answers
//! supportedVersion.  Its device files keep it.
std::shared_ptr<SimulatedFpga> attachBitinfo(const std::vector<uint8_t> &block,
	uint32_t supportedVersion = VF_BITINFO_SUPPORTED_VERSION);

} // namespace simboard

#endif // KORDO_TESTS_FPGA_SIMULATED_FPGA_HPP
