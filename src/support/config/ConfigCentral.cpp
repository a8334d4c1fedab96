/*
 * Builds the process's option table on first use. The constructor registers each option with its
 * kind and default, then limits two numeric options to a range. The shape of the default picks the
 * registerOption overload: a plain value makes a single-valued option, a braced list makes a list
 * option. The static lookups in the header reach the table through getCentral, so whichever runs
 * first triggers the construction.
 */
#include <cstdint>
#include <limits>

#include "ConfigCentral.hpp"

ConfigCentral &ConfigCentral::getCentral()
{
	// Concurrent first callers wait here until one of them has finished the constructor. The
	// constructor must not call getCentral, even indirectly, because re-entering this
	// initialisation is undefined; the register functions therefore work on the members directly.
	static ConfigCentral central;
	return central;
}

// Ranges come last because registerRange asserts that its option is already registered, with the
// same kind and not as a list. Each name may be registered once. With asserts compiled out, a
// repeated single-valued registration would overwrite the descriptor but keep the first default,
// since emplace does not replace, and would list the name twice. The order of the calls is the
// order getOptionNames returns.
ConfigCentral::ConfigCentral() :
	_descriptors(),
	_defaults(),
	_listDefaults(),
	_names()
{
	// The explicit template argument fixes an option's kind, whatever the literal's own type:
	// 240000 is an int but is stored as uint64_t, and a quoted literal becomes a std::string.
	// Readers must ask getOptionValue for that same type.
	typedef std::string text;
	typedef StringifiedMemorySize memory;

	// CPU manager
	registerOption<uint64_t>("cpumanager.busy_iters", 240000);
	registerOption<text>("cpumanager.policy", "default");
	// Empty braces prefer the initializer_list overload, so this is a list option with no default
	// items, not a single value of 0.
	registerOption<uint64_t>("cpumanager.sponge_cpus", {});

	// Devices
	registerOption<bool>("devices.directory", true);
	registerOption<text>("devices.cuda.kernels_folder", "kordo-cuda-kernels");
	registerOption<bool>("devices.cuda.warning_on_incompatible_binary", true);
	registerOption<uint64_t>("devices.cuda.page_size", 32768);
	registerOption<uint64_t>("devices.cuda.streams", 16);
	registerOption<bool>("devices.cuda.prefetch", true);
	registerOption<bool>("devices.cuda.polling.pinned", true);
	registerOption<uint64_t>("devices.cuda.polling.period_us", 1000);
	registerOption<uint64_t>("devices.openacc.default_queues", 64);
	registerOption<uint64_t>("devices.openacc.max_queues", 128);
	registerOption<bool>("devices.openacc.polling.pinned", true);
	registerOption<uint64_t>("devices.openacc.polling.period_us", 1000);
	registerOption<uint64_t>("devices.fpga.alignment", 16);
	registerOption<uint64_t>("devices.fpga.page_size", 32768);
	// 1 << 30 is 1073741824 bytes, the same count parseMemory gives for "1G": G takes three steps
	// of 10 bits.
	registerOption<memory>("devices.fpga.requested_fpga_memory", memory((size_t) 1 << 30));
	registerOption<bool>("devices.fpga.reverse_offload", false);
	registerOption<uint64_t>("devices.fpga.streams", 16);
	registerOption<bool>("devices.fpga.polling.pinned", true);
	registerOption<text>("devices.fpga.mem_sync_type", "sync");
	registerOption<uint64_t>("devices.fpga.polling.period_us", 1000);
	registerOption<bool>("devices.fpga.enable_services", true);
	registerOption<uint64_t>("devices.fpga.num_instr_events", 128);

	// KMR
	registerOption<bool>("kmr.enabled", false);

	// Hardware counters
	registerOption<bool>("hardware_counters.verbose", false);
	registerOption<text>("hardware_counters.verbose_file", "kordo-output-hwcounters.txt");
	registerOption<bool>("hardware_counters.rapl.enabled", false);
	registerOption<bool>("hardware_counters.papi.enabled", false);
	registerOption<text>("hardware_counters.papi.counters", {});
	registerOption<bool>("hardware_counters.pqos.enabled", false);
	registerOption<text>("hardware_counters.pqos.counters", {});

	// Instrumentation
	registerOption<bool>("instrument.ctf.converter.enabled", true);
	registerOption<bool>("instrument.ctf.converter.fast", false);
	registerOption<text>("instrument.ctf.converter.location", "");
	registerOption<text>("instrument.ctf.events.kernel.exclude", {});
	registerOption<text>("instrument.ctf.events.kernel.file", "");
	registerOption<text>("instrument.ctf.events.kernel.presets", {});
	registerOption<text>("instrument.ctf.tmpdir", "");
	registerOption<uint64_t>("instrument.lumo.level", 2);
	registerOption<bool>("instrument.velmo.as_threads", false);
	registerOption<uint64_t>("instrument.velmo.detail_level", 1);
	// A list from the file replaces these eight items as a whole, so a file must repeat those it
	// wants to keep.
	registerOption<text>("instrument.verbose.areas", {
		"all", "!ComputePlaceManagement", "!DependenciesByAccess", "!DependenciesByAccessLinks",
		"!DependenciesByGroup", "!LeaderThread", "!TaskStatus", "!ThreadManagement"});
	registerOption<bool>("instrument.verbose.dump_only_on_exit", false);
	registerOption<text>("instrument.verbose.output_file", "/dev/stderr");
	registerOption<bool>("instrument.verbose.timestamps", true);

	// Loader: read by the loader library only; registered so that one file
	// serves both and passes the check for unknown keys.
	registerOption<bool>("loader.verbose", false);
	registerOption<bool>("loader.warn_envars", true);
	registerOption<text>("loader.library_path", "");
	registerOption<text>("loader.report_prefix", "");

	// Miscellaneous
	registerOption<memory>("misc.stack_size", memory((size_t) 8 << 20));

	// Monitoring
	registerOption<uint64_t>("monitoring.cpuusage_prediction_rate", 100);
	registerOption<bool>("monitoring.enabled", false);
	registerOption<uint64_t>("monitoring.rolling_window", 20);
	registerOption<bool>("monitoring.verbose", true);
	registerOption<text>("monitoring.verbose_file", "output-monitoring.txt");
	registerOption<bool>("monitoring.wisdom", false);

	// NUMA
	registerOption<bool>("numa.discover_pagesize", true);
	registerOption<bool>("numa.report", false);
	registerOption<bool>("numa.scheduling", true);
	// Text, unlike the boolean options around it, because "auto" is neither true nor false;
	// reading it as bool would trip the kind assert in getOptionValue.
	registerOption<text>("numa.tracking", "auto");

	// Scheduler
	registerOption<double>("scheduler.immediate_successor", 1.0);
	registerOption<text>("scheduler.policy", "fifo");
	registerOption<bool>("scheduler.priority", true);

	// Task for
	registerOption<uint64_t>("taskfor.groups", 1);
	registerOption<bool>("taskfor.report", false);

	// Throttle
	registerOption<bool>("throttle.enabled", false);
	// getOptionValue returns false when it hands out this default and true when the file or an
	// override wrote 0, so a reader can tell the two apart.
	registerOption<memory>("throttle.max_memory", memory(0));
	registerOption<uint64_t>("throttle.polling_period_us", 1000);
	registerOption<uint64_t>("throttle.pressure", 70);
	registerOption<uint64_t>("throttle.tasks", 5000000);

	// Turbo
	registerOption<bool>("turbo.enabled", false);
	registerOption<bool>("turbo.warmup", true);

	// Variant choice: read by the loader library.
	registerOption<bool>("version.debug", false);
	// registerRange takes numbers only, so this table holds no set of permitted texts for a string
	// option; it records just the kind and the default.
	registerOption<text>("version.dependencies", "discrete");
	registerOption<text>("version.instrument", "none");

	// Values that mean nothing for the option; they are refused when the
	// configuration is read, not wherever they would misbehave.  (What a
	// worker needs of misc.stack_size is the threading model's to check.)
	// A probability.
	registerRange<double>("scheduler.immediate_successor", 0.0, 1.0);
	// A number of groups of CPUs, read into 32 bits.
	registerRange<uint64_t>("taskfor.groups", 1, std::numeric_limits<uint32_t>::max());
}
