#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sched.h>

#include "executors/threads/CPUManager.hpp"
#include "executors/threads/ThreadManager.hpp"
#include "hardware-counters/FakeSystemTree.hpp"
#include "hardware-counters/rapl/RAPLHardwareCounters.hpp"
#include "hardware/HardwareInfo.hpp"
#include "hardware/hwinfo/TopologySource.hpp"
#include "support/SystemRoot.hpp"

namespace {
	std::string slurp(const std::string &path)
	{
		std::ifstream file(path);
		std::ostringstream text;
		text << file.rdbuf();
		return text.str();
	}

	const std::string rule = "-------------------------------\n";
	const std::string header = "STATS   RAPL   PACKAGE IDENTIFIER   JOULES   \n";

	// The back-end over a fake tree, with the package count given by a
	// synthetic topology (one CPU per package, the process on one of them)
	// and the CPU manager pre-initialised over it.
	class RAPLTest : public ::testing::Test {
		cpu_set_t _savedAffinity;
		bool _started = false;

	protected:
		FakeSystemTree _tree;

		//! False (and the test should skip) when the process cannot be
		//! restricted to one CPU.
		bool startWithPackages(int packages)
		{
			sched_getaffinity(0, sizeof(_savedAffinity), &_savedAffinity);
			int first = 0;
			while (first < CPU_SETSIZE && !CPU_ISSET(first, &_savedAffinity))
				first++;
			cpu_set_t one;
			CPU_ZERO(&one);
			CPU_SET(first, &one);
			if (first == CPU_SETSIZE || sched_setaffinity(0, sizeof(one), &one) != 0)
				return false;

			// Enough processing units that the process's CPU is one of them.
			const int cores = (packages == 0) ? first + 1 : first / packages + 1;
			const std::string description = ((packages == 0) ? std::string() : "pack:" + std::to_string(packages) + " ")
				+ "core:" + std::to_string(cores) + " pu:1";
			TopologySource::useSynthetic(description);
			HardwareInfo::initialize();
			ThreadManager::initialize();
			CPUManager::preinitialize();
			SystemRoot::set(_tree.root());
			_started = true;
			return true;
		}

		void TearDown() override
		{
			if (_started) {
				SystemRoot::set("");
				CPUManager::shutdownPhase2();
				ThreadManager::shutdownPhase2();
				HardwareInfo::shutdown();
				TopologySource::useHost();
				sched_setaffinity(0, sizeof(_savedAffinity), &_savedAffinity);
			}
		}

		std::string reportPath() const
		{
			return _tree.path("report.txt");
		}
	};
}

#define START_WITH_PACKAGES(n) \
	if (!startWithPackages(n)) \
		GTEST_SKIP() << "the process cannot be restricted to one CPU"

// A package with sub-domains 0 and 1: three lines, named from the name
// files, joules from microjoules with five decimals in fixed columns.
// Counters above 2^32 are read whole on the 32-bit target too.
TEST_F(RAPLTest, PackageWithTwoSubDomainsReportsThreeLines)
{
	START_WITH_PACKAGES(1);
	_tree.write("proc/cpuinfo", FakeSystemTree::intelCpuinfo);
	_tree.domain(0, -1, "package-0", 5000000000ull);
	_tree.domain(0, 0, "core", 0);
	_tree.domain(0, 1, "uncore", 500000);

	RAPLHardwareCounters *counters = new RAPLHardwareCounters(true, reportPath());
	_tree.setEnergy(0, -1, 5002500000ull);
	_tree.setEnergy(0, 0, 1234567);
	delete counters;

	EXPECT_EQ(slurp(reportPath()), rule + header
		+ "STATS   RAPL   package-0            2.50000  \n"
		+ "STATS   RAPL   core                 1.23457  \n"
		+ "STATS   RAPL   uncore               0.00000  \n"
		+ rule);
}

// Two packages, each with its own lines, in package order; a sub-domain
// after a missing one is still found.
TEST_F(RAPLTest, TwoPackagesInOrder)
{
	START_WITH_PACKAGES(2);
	_tree.write("proc/cpuinfo", FakeSystemTree::intelCpuinfo);
	_tree.domain(0, -1, "package-0", 0);
	_tree.domain(1, -1, "package-1", 0);
	_tree.domain(1, 2, "dram", 0);

	RAPLHardwareCounters *counters = new RAPLHardwareCounters(true, reportPath());
	_tree.setEnergy(0, -1, 1000000);
	_tree.setEnergy(1, -1, 2000000);
	_tree.setEnergy(1, 2, 3000000);
	delete counters;

	EXPECT_EQ(slurp(reportPath()), rule + header
		+ "STATS   RAPL   package-0            1.00000  \n"
		+ "STATS   RAPL   package-1            2.00000  \n"
		+ "STATS   RAPL   dram                 3.00000  \n"
		+ rule);
}

// Each run appends its report; what the file held stays.
TEST_F(RAPLTest, TwoRunsAppendTwoReports)
{
	START_WITH_PACKAGES(1);
	_tree.intelPackages(1);
	_tree.write("report.txt", "earlier\n");

	const std::string report = rule + header + "STATS   RAPL   package-0            0.00000  \n" + rule;
	delete new RAPLHardwareCounters(true, reportPath());
	delete new RAPLHardwareCounters(true, reportPath());
	EXPECT_EQ(slurp(reportPath()), "earlier\n" + report + report);
}

// With verbose off nothing is written anywhere, yet the counters are read
// at the end as well: a counter that vanished meanwhile is still fatal.
TEST_F(RAPLTest, VerboseOffReadsTwiceAndPrintsNothing)
{
	START_WITH_PACKAGES(1);
	_tree.intelPackages(1);

	::testing::internal::CaptureStdout();
	::testing::internal::CaptureStderr();
	delete new RAPLHardwareCounters(false, reportPath());
	EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
	EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
	EXPECT_NE(access(reportPath().c_str(), F_OK), 0);

	RAPLHardwareCounters *counters = new RAPLHardwareCounters(false, reportPath());
	_tree.remove(FakeSystemTree::zone(0) + "/energy_uj");
	EXPECT_DEATH(delete counters, "^Error: Could not read power counters with RAPL\n$");
	_tree.setEnergy(0, -1, 0);
	delete counters;
}

// The report falls back to standard output, with a warning, when its file
// cannot be created.
TEST_F(RAPLTest, UnwritableReportFileWarnsAndUsesStandardOutput)
{
	START_WITH_PACKAGES(1);
	_tree.intelPackages(1);
	const std::string path = _tree.path("no-such-folder/report.txt");

	RAPLHardwareCounters *counters = new RAPLHardwareCounters(true, path);
	::testing::internal::CaptureStdout();
	::testing::internal::CaptureStderr();
	delete counters;
	EXPECT_EQ(::testing::internal::GetCapturedStderr(),
		"Warning: Could not create or open the verbose file: " + path + ". Using standard output.\n");
	EXPECT_EQ(::testing::internal::GetCapturedStdout(),
		rule + header + "STATS   RAPL   package-0            0.00000  \n" + rule);
}

// A counter that went backwards wrapped at its "max_energy_range_uj": the
// range is added once.  Without that file the difference stays negative.
TEST_F(RAPLTest, WrappedCounterAddsItsRange)
{
	START_WITH_PACKAGES(1);
	_tree.write("proc/cpuinfo", FakeSystemTree::intelCpuinfo);
	_tree.domain(0, -1, "package-0", 262142328850ull);
	_tree.write(FakeSystemTree::zone(0) + "/max_energy_range_uj", "262143328850\n");
	_tree.domain(0, 0, "core", 3000000);

	RAPLHardwareCounters *counters = new RAPLHardwareCounters(true, reportPath());
	_tree.setEnergy(0, -1, 1500000);
	_tree.setEnergy(0, 0, 1000000);
	delete counters;

	EXPECT_EQ(slurp(reportPath()), rule + header
		+ "STATS   RAPL   package-0            2.50000  \n"
		+ "STATS   RAPL   core                 -2.00000 \n"
		+ rule);
}

namespace {
	struct FatalCase {
		const char *label;
		int packages;
		//! Fills the tree.
		std::function<void(FakeSystemTree &)> prepare;
		//! When set, the back-end is created first and this runs before it
		//! is deleted, which must fail.
		std::function<void(FakeSystemTree &)> beforeShutdown;
		const char *message;
	};

	void PrintTo(const FatalCase &c, std::ostream *stream)
	{
		*stream << c.label;
	}

	const char *const unsupported = "Current architecture not supported by the RAPL Power library";

	const std::vector<FatalCase> fatalCases = {
		{"AnotherVendor", 1, [](FakeSystemTree &tree) {
			tree.intelPackages(1);
			tree.write("proc/cpuinfo", "processor\t: 0\nvendor_id\t: AuthenticAMD\ncpu family\t: 23\n");
		}, nullptr, unsupported},
		{"AnotherFamily", 1, [](FakeSystemTree &tree) {
			tree.intelPackages(1);
			tree.write("proc/cpuinfo", "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 15\n");
		}, nullptr, unsupported},
		{"VendorLineWithoutVendor", 1, [](FakeSystemTree &tree) {
			tree.intelPackages(1);
			tree.write("proc/cpuinfo", "vendor_id\t:\n");
		}, nullptr, unsupported},
		{"NoCpuinfo", 1, [](FakeSystemTree &tree) {
			tree.intelPackages(1);
			tree.remove("proc/cpuinfo");
		}, nullptr, "Could not initialize the RAPL Power library"},
		// An ARM processor names no vendor or family, and has no zones.
		{"NoVendorLineAndNoPackageFolder", 1, [](FakeSystemTree &tree) {
			tree.write("proc/cpuinfo", "processor\t: 0\nBogoMIPS\t: 48.00\nCPU implementer\t: 0x41\nCPU architecture: 7\n");
		}, nullptr, "Could not open the needed files for the RAPL Power library"},
		{"SecondPackageMissing", 2, [](FakeSystemTree &tree) {
			tree.intelPackages(1);
		}, nullptr, "Could not open the needed files for the RAPL Power library"},
		{"NoPackage", 0, [](FakeSystemTree &tree) {
			tree.intelPackages(1);
		}, nullptr, "Current RAPL Power library package topology not supported"},
		{"SeventeenPackages", 17, [](FakeSystemTree &tree) {
			tree.intelPackages(17);
		}, nullptr, "Current RAPL Power library package topology not supported"},
		{"NoEnergyFile", 1, [](FakeSystemTree &tree) {
			tree.intelPackages(1);
			tree.remove(FakeSystemTree::zone(0) + "/energy_uj");
		}, nullptr, "Could not read power counters with RAPL"},
		{"EnergyFileWithoutNumber", 1, [](FakeSystemTree &tree) {
			tree.intelPackages(1);
			tree.write(FakeSystemTree::zone(0) + "/energy_uj", "-5\n");
		}, nullptr, "Could not read power counters with RAPL"},
		{"EnergyFileVanishesBeforeShutdown", 1, [](FakeSystemTree &tree) {
			tree.intelPackages(1);
			tree.domain(0, 0, "core", 0);
		}, [](FakeSystemTree &tree) {
			tree.remove(FakeSystemTree::zone(0, 0) + "/energy_uj");
		}, "Could not read power counters with RAPL"},
	};

	class RAPLFatalTest : public RAPLTest, public ::testing::WithParamInterface<FatalCase> {
	};
}

TEST_P(RAPLFatalTest, StopsWithItsMessage)
{
	const FatalCase &c = GetParam();
	START_WITH_PACKAGES(c.packages);
	c.prepare(_tree);
	const std::string expected = std::string("^Error: ") + c.message + "\n$";
	if (!c.beforeShutdown) {
		EXPECT_DEATH(new RAPLHardwareCounters(true, reportPath()), expected);
		return;
	}
	RAPLHardwareCounters *counters = new RAPLHardwareCounters(true, reportPath());
	c.beforeShutdown(_tree);
	EXPECT_DEATH(delete counters, expected);
	EXPECT_NE(access(reportPath().c_str(), F_OK), 0);
	c.prepare(_tree);
	delete counters;
}

INSTANTIATE_TEST_SUITE_P(RAPL, RAPLFatalTest, ::testing::ValuesIn(fatalCases),
	[](const ::testing::TestParamInfo<FatalCase> &info) { return std::string(info.param.label); });
