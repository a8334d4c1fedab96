#ifndef LUMO_EMU_TASK_HPP
#define LUMO_EMU_TASK_HPP

// Task, body and task-type bookkeeping shared by the tasking models.
//
// A model keeps one task_info per process (its task types and tasks) and one
// body_stack per thread.  A task's body runs on a thread's stack: Created,
// Running, Paused (while still on the stack), Dead (off the stack), and
// Created again when the task may run again.  Every transition checks its
// rules first and changes nothing when one fails, except that a failing
// execute keeps the body it created and a Dead body it already made Created
// again.
//
// A task type's gid is derived from its label alone, so that equal labels
// get equal numbers in every process and trace: the visualiser shows the
// types of all processes under one event type.
//
// Types and tasks are never deleted.  Single-threaded.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumoemu {

struct vsc_type;
struct emu_ev;

enum task_flag {
	TASK_FLAG_PARALLEL = 1,
	TASK_FLAG_RESURRECT = 2,
	TASK_FLAG_PAUSE = 4,
	TASK_FLAG_RELAX_NESTING = 8,
};

enum body_state {
	BODY_ST_CREATED = 1,
	BODY_ST_RUNNING = 2,
	BODY_ST_PAUSED = 3,
	BODY_ST_DEAD = 4,
};

enum body_flag {
	BODY_FLAG_PAUSE = 1,
	BODY_FLAG_RESURRECT = 2,
	BODY_FLAG_RELAX_NESTING = 4,
};

// The longest label a task type keeps.  The runtime writes labels of up to
// 1019 characters (long C++ type names), so the limit is above that.
constexpr size_t MAX_TASK_TYPE_LABEL = 1023;

struct task;
struct body_stack;

struct task_type {
	uint32_t id = 0;
	// 1000 <= gid <= 2147483647.
	uint32_t gid = 0;
	std::string label;
};

struct body {
	uint32_t id = 0;
	uint32_t taskid = 0;
	int flags = 0;
	int state = 0;
	long iteration = 0;
	// The stack it is on while Running or Paused, else null.
	body_stack *stack = nullptr;
	task *owner = nullptr;
};

// "body(id=%u,taskid=%u)", the name messages give a body; formatted only
// when a message needs it, so that a body keeps no text.
struct body_name_text {
	char text[48];
};
body_name_text body_name(const body *b);

struct task {
	uint32_t id = 0;
	task_type *type = nullptr;
	int flags = 0;
	uint32_t nbodies = 0;
	// The body created first, in place: a task that is not parallel has no
	// other.  Meaningful when nbodies > 0.
	body first;
	// The bodies after the first, of parallel tasks only.
	std::unique_ptr<std::unordered_map<uint32_t, std::unique_ptr<body>>> more;
};

// The tasks of a process by id.  Tasks are never deleted, so they sit in
// chunks that never move, in creation order, and the index is an open
// hash table of (id, position) pairs: a lookup touches one or two slots
// and a creation allocates only when a chunk or the index fills up.
class task_table {
public:
	task_table() = default;
	task_table(const task_table &) = delete;
	task_table &operator=(const task_table &) = delete;

	task *find(uint32_t id) const
	{
		if (_count == 0)
			return nullptr;
		for (size_t k = slot_of(id);; k = (k + 1) & _mask) {
			const slot &s = _slots[k];
			if (s.position == 0)
				return nullptr;
			if (s.id == id)
				return at(s.position - 1);
		}
	}

	// A new task of that id, which must be absent, zeroed but for its id;
	// null when memory runs out (nothing changed then).
	task *add(uint32_t id);

	size_t size() const
	{
		return _count;
	}

	// The i-th task created, i < size().
	task *at(size_t i) const
	{
		return &_chunks[i >> chunkBits][i & (chunkSize - 1)];
	}

private:
	static constexpr size_t chunkBits = 10;
	static constexpr size_t chunkSize = size_t(1) << chunkBits;

	struct slot {
		uint32_t id;
		// Place in creation order plus one; 0 for a free slot.
		uint32_t position;
	};

	// Fibonacci hashing: the ids of the runtime are dense runs, which the
	// top bits of the product spread over the table.
	static size_t slot_for(uint32_t id, unsigned shift, size_t mask)
	{
		return (size_t) ((uint64_t) (uint32_t) (id * 2654435769u) >> shift) & mask;
	}

	size_t slot_of(uint32_t id) const
	{
		return slot_for(id, _shift, _mask);
	}

	bool grow_index();

	std::vector<std::unique_ptr<task[]>> _chunks;
	std::unique_ptr<slot[]> _slots;
	size_t _mask = 0;
	// 32 less the bits of the table size.
	unsigned _shift = 32;
	size_t _count = 0;
};

struct task_info {
	task_table tasks;
	std::unordered_map<uint32_t, task_type *> typesById;
	// In creation order.
	std::vector<std::unique_ptr<task_type>> types;
};

struct body_stack {
	// The last entry is the top.
	std::vector<body *> bodies;
};

// The gid of a label as stored (HASH_JEN of its bytes, plus 666, modulo
// 2^31, plus 1000 when below 1000).
uint32_t task_type_gid(const char *label, size_t length);

// "Created", "Running", "Paused", "Dead".
const char *body_state_name(int state);

// The body on top of the stack, or null.
body *body_stack_top(const body_stack *stack);

// Each 0, or -1 after its chain of messages.
int task_type_create(task_info *info, uint32_t type_id, const char *label);
int task_create(task_info *info, uint32_t type_id, uint32_t taskid, uint32_t flags);

task *task_find(task_info *info, uint32_t taskid);
task_type *task_type_find(task_info *info, uint32_t type_id);
body *body_find(task *t, uint32_t bodyid);
// Every body of t, the first created first.
std::vector<body *> task_bodies(task *t);

// t may be null (the caller's lookup failed), which is an error.
int task_execute(body_stack *stack, task *t, uint32_t bodyid);
int task_pause(body_stack *stack, task *t, uint32_t bodyid);
int task_resume(body_stack *stack, task *t, uint32_t bodyid);
int task_end(body_stack *stack, task *t, uint32_t bodyid);

// The type id and label of an event that declares a task type ("6Yc",
// "VYc", "POc"): jumbo data of a 32-bit id and a NUL-ended label, neither
// running past the event, which comes from the trace.  label points into the
// event.  0, or -1 after the messages under reporter.
int task_type_event_read(const emu_ev *ev, const char *reporter, uint32_t *type_id, const char **label);

// Adds every type of info, in creation order, as a value gid with its label;
// a gid already present with the same label is skipped, with another label
// it is a reported collision and a failure.
int task_create_vsc_types(vsc_type *type, const task_info *info);

} // namespace lumoemu

#endif // LUMO_EMU_TASK_HPP
