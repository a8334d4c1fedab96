// A trace that uses all nine models at once, replayed by lumoemu as a user
// runs it (in a forked child: the driver keeps process-wide state), with the
// breakdown and the linter, and checked by the project's checker.

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "emu/Emu.hpp"
#include "lumo/emu/ModelTestSupport.hpp"
#include "lumo/support/Child.hpp"
#include "lumo/support/TempDir.hpp"
#include "lumo/vistel/VistelCheck.hpp"

using namespace testtrace;
using namespace modeltest;
namespace fs = std::filesystem;

namespace {

const std::vector<std::pair<std::string, std::string>> allModels = {{"kordo", "1.1.0"}, {"quav", "2.6.0"},
	{"pindo", "1.0.0"}, {"mpi", "1.0.0"}, {"dorsk", "1.0.0"}, {"kernel", "1.0.0"}, {"openmp", "1.2.1"}};

Event u32Event(const char *mcv, uint64_t clock, std::initializer_list<uint32_t> values)
{
	return event(mcv, clock, u32s(values));
}

// One task of each tasking model and a nest of every stack model, from
// clock base on; the types are declared by the caller.
std::vector<Event> workOf(uint64_t base, uint32_t task)
{
	uint64_t c = base;
	return {
		event("6W[", c++),
		u32Event("6Tc", c++, {task, 1}),
		u32Event("6Tx", c++, {task}),
		u32Event("6Te", c++, {task}),
		event("6W]", c++),
		u32Event("VTc", c++, {task, 1}),
		event("VHw", c++),
		u32Event("VTx", c++, {task, 0}),
		jumboEvent("VWC", c++, fields({le<int64_t>((int64_t) task * 10), le<int64_t>(3)})),
		u32Event("VTe", c++, {task, 0}),
		event("VHW", c++),
		u32Event("PPc", c++, {task, 1}),
		event("PH[", c++),
		u32Event("PPx", c++, {task}),
		u32Event("PQx", c++, {1}),
		event("PWs", c++),
		event("PWS", c++),
		u32Event("PQe", c++, {1}),
		u32Event("PPe", c++, {task}),
		event("PH]", c++),
		event("DC[", c++),
		event("MUi", c++),
		event("TLi", c++),
		event("TLI", c++),
		event("MUI", c++),
		event("DC]", c++),
		event("KCO", c++),
		event("KCI", c++),
	};
}

std::vector<Thread> nineModelTrace()
{
	nlohmann::ordered_json hwc = {{"0", {{"name", "cycles"}}}, {"1", {{"name", "instructions"}}}};
	std::vector<Event> first = {jumboEvent("6Yc", 20, typeData(1, "kordo task")),
		jumboEvent("VYc", 21, typeData(1, "quav task")), jumboEvent("POc", 22, typeData(1, "openmp task"))};
	std::vector<Event> work = workOf(100, 1);
	first.insert(first.end(), work.begin(), work.end());
	Thread a = modelThread(allModels, first, 1, 0, 1000);
	Thread b = modelThread(allModels, workOf(300, 2), 2, 1, 1000);
	// Every process declares its own types.
	b.pid = 2;
	std::vector<Event> types = {jumboEvent("6Yc", 20, typeData(1, "kordo task")),
		jumboEvent("VYc", 21, typeData(1, "quav task")), jumboEvent("POc", 22, typeData(1, "openmp task"))};
	b.events.insert(b.events.begin() + 1, types.begin(), types.end());
	for (Thread *t : {&a, &b})
		t->extra = {{"quav.can_breakdown", true}, {"quav.hwc", hwc}};

	// The FPGA instrumentation thread of the first process.
	Thread fpga;
	fpga.tid = 3;
	fpga.cpus = a.cpus;
	fpga.require = {{"mirtu", "1.0.0"}};
	fpga.extra = {{"quav.can_breakdown", true}};
	auto xse = [](uint64_t clock, uint64_t value, uint32_t id, uint32_t type) {
		return event("Xse", clock, fields({le<uint64_t>(value), le<uint32_t>(id), le<uint32_t>(type)}));
	};
	fpga.events = {xse(150, 1, 80, 0), xse(160, 6660, 85, 0), xse(170, 6660, 85, 1), xse(180, 1, 80, 1)};
	return {a, b, fpga};
}

TEST(AllModels, NineModelTraceReplaysWithBreakdownAndLinter)
{
	TempDir dir;
	writeTrace(dir.path(), nineModelTrace());
	ChildResult r = runInChild(
		[&]() {
			std::string name = "lumoemu", b = "-b", l = "-l", path = dir.path();
			char *argv[] = {name.data(), b.data(), l.data(), path.data(), nullptr};
			fflush(stderr);
			_exit(lumoemu::lumoemu_main(4, argv));
		},
		"", {{"LUMO_CONFIG_DIR", LUMO_SHIPPED_CONFIG_DIR}});
	ASSERT_TRUE(r.exited) << r.err;
	EXPECT_EQ(r.exitCode, 0) << r.err;
	EXPECT_NE(r.err.find("lumoemu: INFO: the following 9 models are enabled: "), std::string::npos) << r.err;
	EXPECT_NE(r.err.find("lumoemu: INFO: enabling breakdown for Quav model"), std::string::npos) << r.err;
	EXPECT_NE(r.err.find("lumoemu: INFO: emulation finished ok\n"), std::string::npos) << r.err;
	EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;

	vistel::CheckResult check = vistel::checkTraceDir(dir.path());
	EXPECT_TRUE(check.ok()) << check.errorText();
	for (const char *file : {"kordo-breakdown.vst", "quav-breakdown.vst", "openmp-breakdown.vst",
		     "cfg/thread/quav/hwc-instructions.cfg", "cfg/cpu/quav/hwc-cycles.cfg"})
		EXPECT_TRUE(fs::is_regular_file(dir / file)) << file;
	// Every model's types reach the thread trace's configuration.
	std::string vsc = dir / "thread.vsc";
	for (int type : {35, 10, 11, 13, 30, 25, 20, 45, 50, 51, 52, 99, 200, 201})
		EXPECT_NE(typeBlock(vsc, type), "") << type;
	// The FPGA thread is row 2, after the first process's thread 1: the id,
	// the offloaded task's value, the id again.
	EXPECT_EQ(records(dir / "thread.vst", 2, 99), (Records{{140, 80}, {150, 6660}, {160, 80}, {170, 0}}));
}

} // namespace
