// Helper program of the configuration tests: one process per case, since the
// configuration is read once per process.  Each mode prints what it observed
// on standard output, flushed at once, so that a later fatal error does not
// lose it.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <sched.h>
#include <sys/auxv.h>
#include <thread>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <kordo.h>
#include <kordo/config.h>

#include "lowlevel/TurboSettings.hpp"
#include "support/config/ConfigCentral.hpp"
#include "support/config/ConfigChecker.hpp"
#include "support/config/ConfigVariable.hpp"
#include "support/config/ConfigVariableSet.hpp"
#include "tasks/AddTask.hpp"
#include "tasks/Task.hpp"
#include "version/APICheck.hpp"

// The loader's flag, which the runtime finds by name.
extern "C" {
	__attribute__((visibility("default"))) int _kordo_exit_with_error = 0;
}

namespace {
	void say(const std::string &line)
	{
		std::cout << line << '\n' << std::flush;
	}

	template <typename T>
	std::string show(const T &value)
	{
		std::ostringstream stream;
		stream << std::setprecision(17) << value;
		return stream.str();
	}

	template <typename T>
	void printVariable(const std::string &name)
	{
		ConfigVariable<T> variable(name);
		say(name + "=" + show(variable.getValue()) + " " + show(variable.isPresent()));
	}

	template <typename T>
	void printSet(const std::string &name)
	{
		ConfigVariableSet<T> variable(name);
		std::vector<std::string> items;
		for (const T &item : variable)
			items.push_back(show(item));
		std::sort(items.begin(), items.end());
		std::string joined;
		for (const std::string &item : items)
			joined += (joined.empty() ? "" : ",") + item;
		say(name + "=[" + joined + "] " + show(variable.isPresent()) + " " + show(variable.size()));
	}

	// type:name, with the types of the typed variables.
	int values(int argc, char **argv)
	{
		for (int i = 0; i < argc; i++) {
			const std::string argument = argv[i];
			const size_t colon = argument.find(':');
			const std::string type = argument.substr(0, colon);
			const std::string name = argument.substr(colon + 1);
			if (type == "bool") printVariable<bool>(name);
			else if (type == "int") printVariable<int>(name);
			else if (type == "uint") printVariable<unsigned int>(name);
			else if (type == "float") printVariable<float>(name);
			else if (type == "string") printVariable<std::string>(name);
			else if (type == "memory") printVariable<StringifiedMemorySize>(name);
			else if (type == "list-uint") printSet<unsigned int>(name);
			else if (type == "list-int") printSet<int>(name);
			else if (type == "list-string") printSet<std::string>(name);
			else return 2;
		}
		return 0;
	}

	template <typename T>
	void dumpOption(const std::string &name, bool isList, const char *kind)
	{
		std::string text;
		bool present;
		if (isList) {
			std::vector<T> items;
			present = ConfigCentral::getOptionValue(name, items);
			for (const T &item : items)
				text += (text.empty() ? "" : ",") + show(item);
			text = "[" + text + "]";
		} else {
			T value;
			present = ConfigCentral::getOptionValue(name, value);
			text = show(value);
		}
		say(name + " " + kind + (isList ? "-list " : " ") + show(present) + " " + text);
	}

	// Every registered option: name, kind, whether the file or an override
	// set it, and its effective value.
	int dump()
	{
		for (const std::string &name : ConfigCentral::getOptionNames()) {
			const bool isList = ConfigCentral::isOptionList(name);
			switch (ConfigCentral::getOptionKind(name)) {
				case ConfigOptionType::bool_option: dumpOption<bool>(name, isList, "bool"); break;
				case ConfigOptionType::float_option: dumpOption<double>(name, isList, "float"); break;
				case ConfigOptionType::integer_option: dumpOption<uint64_t>(name, isList, "integer"); break;
				case ConfigOptionType::string_option: dumpOption<std::string>(name, isList, "string"); break;
				case ConfigOptionType::memory_option: {
					StringifiedMemorySize value;
					const bool present = ConfigCentral::getOptionValue(name, value);
					say(name + " memory " + show(present) + " " + show((size_t) value));
					break;
				}
				default: return 2;
			}
		}
		return 0;
	}

	// Each argument goes to kordo_config_assert; "--preinit" stands for the
	// end of pre-initialisation.
	int assertions(int argc, char **argv)
	{
		for (int i = 0; i < argc; i++) {
			if (std::strcmp(argv[i], "--preinit") == 0) {
				ConfigChecker::assertConditions();
				say("preinit");
			} else {
				kordo_config_assert(argv[i]);
				say("asserted");
			}
		}
		return 0;
	}

	int turbo()
	{
		TurboSettings::initialize();
		say("warmup=" + show(TurboSettings::isWarmupEnabled()));
		TurboSettings::warmupPhase();
		TurboSettings::shutdown();
		return 0;
	}

	// Threads race the first construction of the registry and parser, and
	// their conditions race the switch to immediate mode at "pre-init".
	// Every condition holds except the one given as argument (if any), which
	// one thread adds after the switch has been seen: it must fail at once.
	int stress(int argc, char **argv)
	{
		const int threads = 8;
		const int rounds = 2000;
		std::atomic<int> ready(0);
		std::atomic<bool> switched(false);
		std::vector<std::thread> workers;
		for (int t = 0; t < threads; t++) {
			workers.emplace_back([&, t]() {
				ready.fetch_add(1, std::memory_order_relaxed);
				while (ready.load(std::memory_order_relaxed) < threads) {
				}
				ConfigVariable<unsigned int> tasks("throttle.tasks");
				if (tasks.getValue() != 5000000)
					std::abort();
				for (int r = 0; r < rounds; r++)
					kordo_config_assert(r % 2 ? "throttle.tasks>5" : "scheduler.policy==fifo, misc.stack_size>=1M");
				if (t == 0 && argc > 0) {
					while (!switched.load(std::memory_order_acquire)) {
					}
					kordo_config_assert(argv[0]);
				}
			});
		}
		while (ready.load(std::memory_order_relaxed) < threads) {
		}
		ConfigChecker::assertConditions();
		// Release: pairs with the acquire of thread 0 above.
		switched.store(true, std::memory_order_release);
		for (std::thread &worker : workers)
			worker.join();
		say("done");
		return 0;
	}

	// Whether the kernel runs this program in secure execution (set-user-id
	// or set-group-id).
	int secure()
	{
		say("secure=" + show(getauxval(AT_SECURE) != 0));
		return 0;
	}

	std::atomic<long> disposed(0);

	void countDisposal(void *)
	{
		disposed.fetch_add(1, std::memory_order_seq_cst);
	}

	void emptyBody(void *, void *, kordo_address_translation_entry_t *)
	{
	}

	// The runtime started and stopped as a program's entry code does, on
	// the CPUs listed (operating-system numbers, comma-separated), running
	// the given number of tasks.
	int runtime(const char *cpus, long tasks)
	{
		cpu_set_t set;
		CPU_ZERO(&set);
		for (const char *cpu = cpus; *cpu != '\0';) {
			char *end;
			CPU_SET((int) std::strtol(cpu, &end, 10), &set);
			cpu = (*end == ',') ? end + 1 : end;
		}
		if (sched_setaffinity(0, sizeof(set), &set) != 0)
			return 3;

		if (kordo_check_api_versions(&APICheck::_runtimeAPIVersions) != 1)
			return 2;
		kordo_preinit();
		static kordo_task_implementation_info_t implementation;
		static kordo_task_info_t info;
		static kordo_task_invocation_info_t invocation;
		implementation.device_type_id = kordo_host_device;
		implementation.run = emptyBody;
		implementation.task_type_label = "config-probe";
		implementation.declaration_source = "ConfigProbe.cpp";
		info.implementation_count = 1;
		info.implementations = &implementation;
		info.destroy_args_block = countDisposal;
		invocation.invocation_source = "config probe";
		kordo_register_task_info(&info);
		for (long i = 0; i < tasks; i++) {
			Task *task = AddTask::createTask(&info, &invocation, nullptr, 8, 0, 0, false);
			AddTask::submitTask(task, nullptr, false);
		}
		kordo_init();
		while (disposed.load(std::memory_order_seq_cst) < tasks)
			std::this_thread::yield();
		kordo_shutdown();
		say("ran=" + show(disposed.load()));
		return 0;
	}

	// setValue changes one variable object only.
	int setValue()
	{
		ConfigVariable<bool> first("scheduler.priority");
		first.setValue(!first.getValue());
		ConfigVariable<bool> second("scheduler.priority");
		say(show(first.getValue()) + " " + show(first.isPresent()) + " " + show(second.getValue()) + " " + show(second.isPresent()));
		return 0;
	}
}

int main(int argc, char **argv)
{
	if (argc < 2)
		return 2;
	const std::string mode = argv[1];
	if (mode == "values")
		return values(argc - 2, argv + 2);
	if (mode == "dump")
		return dump();
	if (mode == "assert")
		return assertions(argc - 2, argv + 2);
	if (mode == "turbo")
		return turbo();
	if (mode == "stress")
		return stress(argc - 2, argv + 2);
	if (mode == "setvalue")
		return setValue();
	if (mode == "secure")
		return secure();
	if (mode == "runtime" && argc == 4)
		return runtime(argv[2], std::atol(argv[3]));
	return 2;
}
