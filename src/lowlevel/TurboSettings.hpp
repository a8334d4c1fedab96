#ifndef KORDO_TURBO_SETTINGS_HPP
#define KORDO_TURBO_SETTINGS_HPP

//! The options turbo.enabled and turbo.warmup.  This processor has no turbo
//! mode, so initialize and shutdown do nothing and turbo.enabled is not
//! consulted.
class TurboSettings {
public:
	TurboSettings() = delete;

	//! Main thread, at start-up.
	static void initialize();

	//! Main thread, at shutdown.
	static void shutdown();

	//! The value of turbo.warmup; any thread, also concurrently.
	static bool isWarmupEnabled();

	//! Creates the calling thread's allocator state by one allocation and
	//! release of 4096 bytes.
	static void warmupPhase();
};

#endif // KORDO_TURBO_SETTINGS_HPP
