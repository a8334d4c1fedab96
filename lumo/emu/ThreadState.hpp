#ifndef LUMO_EMU_THREAD_STATE_HPP
#define LUMO_EMU_THREAD_STATE_HPP

// The states of an emulated thread, as its "state" channel holds them (an
// int64 value) and the thread trace shows them.

namespace lumoemu {

enum thread_state {
	TH_ST_UNKNOWN = 0,
	TH_ST_RUNNING = 1,
	TH_ST_PAUSED = 2,
	TH_ST_DEAD = 3,
	TH_ST_COOLING = 4,
	TH_ST_WARMING = 5,
};

// On a CPU; only one thread of a physical CPU may be running.
inline bool thread_state_is_running(long long state)
{
	return state == TH_ST_RUNNING;
}

// Running or about to leave or enter the CPU.
inline bool thread_state_is_active(long long state)
{
	return state == TH_ST_RUNNING || state == TH_ST_COOLING || state == TH_ST_WARMING;
}

} // namespace lumoemu

#endif // LUMO_EMU_THREAD_STATE_HPP
