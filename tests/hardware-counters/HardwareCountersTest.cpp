#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "hardware-counters/FakeSystemTree.hpp"
#include "hardware/HardwareInfo.hpp"
#include "hardware/hwinfo/TopologySource.hpp"
#include "support/config/ProbeRunner.hpp"

namespace {
	const std::string probe = KORDO_HARDWARE_COUNTERS_PROBE;

	std::string slurp(const std::string &path)
	{
		std::ifstream file(path);
		std::ostringstream text;
		text << file.rdbuf();
		return text.str();
	}

	struct ConfigCase {
		const char *label;
		//! The configuration file; null: the installed default.
		const char *file;
		//! What loadConfiguration enables, in order.
		const char *loaded;
		//! After preinitialize; null when it is fatal.
		const char *state;
		//! Everything preinitialize writes on standard error.
		const char *errors;
	};

	void PrintTo(const ConfigCase &c, std::ostream *stream)
	{
		*stream << c.label;
	}

	const char *const nothing = "papi=0 pqos=0 rapl=0 counters= count=0 area=0";

	// Counters of a library that is not built are dropped with it, so no
	// row ends with counters enabled.
	const std::vector<ConfigCase> configCases = {
		{"Defaults", nullptr, "", nothing, ""},
		{"RaplAlone", "[hardware_counters.rapl]\nenabled = true\n",
			"", "papi=0 pqos=0 rapl=1 counters= count=0 area=0", ""},
		{"PapiCountersInIdentifierOrder",
			"[hardware_counters.papi]\nenabled = true\ncounters = [\"PAPI_TOT_CYC\", \"PAPI_L1_DCM\"]\n",
			"200,259", nothing, "Warning: PAPI library not found, disabling hardware counters.\n"},
		{"PapiWithoutNames", "[hardware_counters.papi]\nenabled = true\n",
			"", nothing, "Warning: PAPI enabled but no counters are enabled in the config file, disabling this backend\n"},
		{"PapiWithMisspeltNames",
			"[hardware_counters.papi]\nenabled = true\ncounters = [\"PAPI_TOT_CYCLES\", \"papi_l1_dcm\", \"PQOS_PERF_EVENT_CYCLES\"]\n",
			"", nothing, "Warning: PAPI enabled but no counters are enabled in the config file, disabling this backend\n"},
		{"PapiCountersListedButDisabled", "[hardware_counters.papi]\nenabled = false\ncounters = [\"PAPI_TOT_CYC\"]\n",
			"", nothing, ""},
		{"PqosCounters",
			"[hardware_counters.pqos]\nenabled = true\ncounters = [\"PQOS_PERF_EVENT_CYCLES\", \"PQOS_MON_EVENT_L3_OCCUP\"]\n",
			"100,105", nothing, "Warning: PQoS library not found, disabling hardware counters.\n"},
		{"PqosWithoutNames", "[hardware_counters.pqos]\nenabled = true\ncounters = []\n",
			"", nothing, "Warning: PQoS enabled but no counters are enabled in the config file, disabling this backend\n"},
		{"PapiAndPqosBothWithCounters",
			"[hardware_counters.papi]\nenabled = true\ncounters = [\"PAPI_L1_DCM\"]\n"
			"[hardware_counters.pqos]\nenabled = true\ncounters = [\"PQOS_PERF_EVENT_CYCLES\"]\n",
			"200,105", nullptr, "Error: PAPI and PQoS are incompatible hardware counter libraries\n"},
		{"PapiWithCountersAndPqosWithout",
			"[hardware_counters.papi]\nenabled = true\ncounters = [\"PAPI_L1_DCM\"]\n"
			"[hardware_counters.pqos]\nenabled = true\n",
			"200", nothing,
			"Warning: PQoS enabled but no counters are enabled in the config file, disabling this backend\n"
			"Warning: PAPI library not found, disabling hardware counters.\n"},
		{"VerboseWithNothingEnabled", "[hardware_counters]\nverbose = true\n",
			"", nothing, "Warning: Hardware Counters verbose mode enabled but no backends available!\n"},
		{"VerboseWithRapl", "[hardware_counters]\nverbose = true\n[hardware_counters.rapl]\nenabled = true\n",
			"", "papi=0 pqos=0 rapl=1 counters= count=0 area=0", ""},
	};

	class HardwareCountersConfigTest : public ::testing::TestWithParam<ConfigCase> {
	protected:
		ProbeRunner _runner;
	};
}

// Each row in two fresh processes: what the configuration enables, then
// what pre-initialisation leaves and says.
TEST_P(HardwareCountersConfigTest, Preinitialize)
{
	const ConfigCase &c = GetParam();
	const std::string file = (c.file != nullptr) ? _runner.writeFile(c.file) : std::string();
	const char *config = (c.file != nullptr) ? file.c_str() : nullptr;

	ProbeResult loaded = _runner.run(probe, config, nullptr, {"load"});
	ASSERT_TRUE(loaded.exited && loaded.status == 0) << loaded.err;
	EXPECT_EQ(loaded.out, std::string("loaded=") + c.loaded + "\n");

	ProbeResult result = _runner.run(probe, config, nullptr, {"preinit"});
	EXPECT_EQ(result.err, c.errors);
	if (c.state != nullptr) {
		EXPECT_TRUE(result.exited && result.status == 0);
		EXPECT_EQ(result.out, std::string(c.state) + "\n");
	} else {
		// Stopped before any back-end could exist.
		EXPECT_FALSE(result.exited);
		EXPECT_EQ(result.status, SIGABRT);
		EXPECT_EQ(result.out, "");
	}
}

INSTANTIATE_TEST_SUITE_P(HardwareCounters, HardwareCountersConfigTest, ::testing::ValuesIn(configCases),
	[](const ::testing::TestParamInfo<ConfigCase> &info) { return std::string(info.param.label); });

namespace {
	class HardwareCountersRunTest : public ::testing::Test {
	protected:
		ProbeRunner _runner;
		FakeSystemTree _tree;
		size_t _packages = 0;

		void SetUp() override
		{
			// The runtime reads the real topology: the tree gets a zone for
			// each of its packages.
			TopologySource::useHost();
			HardwareInfo::initialize();
			_packages = HardwareInfo::getNumPhysicalPackages();
			HardwareInfo::shutdown();
			if (_packages == 0 || _packages > 16)
				GTEST_SKIP() << "the host has " << _packages << " packages";
			_tree.intelPackages((int) _packages);
		}

		std::string expectedReport() const
		{
			std::string report = "-------------------------------\nSTATS   RAPL   PACKAGE IDENTIFIER   JOULES   \n";
			for (size_t p = 0; p < _packages; p++) {
				std::string name = "package-" + std::to_string(p);
				name.resize(20, ' ');
				report += "STATS   RAPL   " + name + (p == 0 ? " 3.00000  \n" : " 0.00000  \n");
			}
			return report + "-------------------------------\n";
		}
	};
}

// The whole life cycle with RAPL over a fake tree: created at start-up,
// updates off a worker (the main thread) and on one do nothing, and the
// report goes to the default file of the working folder at shutdown, one
// more with each run.
TEST_F(HardwareCountersRunTest, RaplRunAppendsItsReport)
{
	const std::string config = _runner.writeFile("[hardware_counters]\nverbose = true\n[hardware_counters.rapl]\nenabled = true\n");
	const std::string started = "started papi=0 pqos=0 rapl=1 counters= count=0 area=0\n";
	const std::string stopped = "stopped papi=0 pqos=0 rapl=0 counters= count=0 area=0\n";
	for (int run = 1; run <= 2; run++) {
		_tree.setEnergy(0, -1, 0);
		ProbeResult result = _runner.run(probe, config.c_str(), nullptr, {"run", _tree.root(), _runner.directory()});
		EXPECT_TRUE(result.exited && result.status == 0) << result.err;
		EXPECT_EQ(result.err, "");
		EXPECT_EQ(result.out, started + "main-thread updates done, task counts=1\nworker updates done=1\n" + stopped);
	}
	EXPECT_EQ(slurp(_runner.directory() + "/kordo-output-hwcounters.txt"), expectedReport() + expectedReport());
}

// With verbose off the run is the same and writes no report.
TEST_F(HardwareCountersRunTest, RaplRunWithoutVerboseWritesNothing)
{
	ProbeResult result = _runner.run(probe, nullptr, "hardware_counters.rapl.enabled=true", {"run", _tree.root(), _runner.directory()});
	EXPECT_TRUE(result.exited && result.status == 0) << result.err;
	EXPECT_EQ(result.err, "");
	EXPECT_NE(access((_runner.directory() + "/kordo-output-hwcounters.txt").c_str(), F_OK), 0);
}

// A real run reads the real kernel files: a machine without the power-capping
// zones (this one, the target) stops at start-up with the fatal message for
// its processor.
TEST(HardwareCountersRealRun, RaplWithoutPowerCappingIsFatal)
{
	if (access("/sys/class/powercap/intel-rapl/intel-rapl:0", F_OK) == 0)
		GTEST_SKIP() << "this machine has RAPL";
	ProbeRunner runner;
	ProbeResult result = runner.run(probe, nullptr, "hardware_counters.rapl.enabled=true", {"run", "-", runner.directory()});
	EXPECT_FALSE(result.exited);
	EXPECT_EQ(result.status, SIGABRT);
	EXPECT_EQ(result.out, "");
	EXPECT_TRUE(result.err == "Error: Current architecture not supported by the RAPL Power library\n"
		|| result.err == "Error: Could not open the needed files for the RAPL Power library\n") << result.err;
}
