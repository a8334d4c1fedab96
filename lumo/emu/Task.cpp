/*
 * Keeps the task types, tasks and bodies of a task_info and moves each body between the states
 * Created, Running, Paused and Dead. A type has to exist before its tasks, and a task before
 * task_execute, which creates the body on its first run and pushes it on the caller's body_stack.
 * Pause, resume and end then work on the body at the top of that stack, and a body's own stack
 * pointer is set exactly while it is on one. At the end task_create_vsc_types exports the type
 * labels under numbers hashed from the labels.
 */
#include "Task.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include <uthash.h>

#include "DebugMessage.hpp"
#include "OutputFile.hpp"
#include "Player.hpp"
#include "Vsc.hpp"

namespace lumoemu {

// Derives the number from the label alone, so equal labels get equal numbers whatever their type
// ids. The result lies between 1000 and 2^31 - 1 and therefore fits a positive int, which
// task_create_vsc_types relies on.
uint32_t task_type_gid(const char *label, size_t length)
{
	// The visualiser files of every tool that replays these traces carry
	// the numbers: the hash is uthash's own, never a copy of it.
	unsigned hashv = 0;
	HASH_JEN(label, length, hashv);
	// A hash of 4294967295 plus 666 is 4294967961, which leaves 665 modulo 2^31; being below 1000
	// it becomes 1665.
	uint32_t gid = (uint32_t) (((uint64_t) (uint32_t) hashv + 666u) % (UINT64_C(1) << 31));
	if (gid < 1000)
		gid += 1000;
	return gid;
}

const char *body_state_name(int state)
{
	switch (state) {
	case BODY_ST_CREATED:
		return "Created";
	case BODY_ST_RUNNING:
		return "Running";
	case BODY_ST_PAUSED:
		return "Paused";
	case BODY_ST_DEAD:
		return "Dead";
	default:
		return "(unknown)";
	}
}

// The last element is the top, and an empty stack gives null.
body *body_stack_top(const body_stack *stack)
{
	return stack->bodies.empty() ? nullptr : stack->bodies.back();
}

// Returns the text by value, so two names can be used in one message without sharing a buffer.
body_name_text body_name(const body *b)
{
	body_name_text name;
	snprintf(name.text, sizeof(name.text), "body(id=%u,taskid=%u)", b->id, b->taskid);
	return name;
}

// Makes room in the index for one more task and returns false if memory runs out, in which case
// the old index is untouched.
bool task_table::grow_index()
{
	// At most half full, so that a missing id ends its probe soon.
	size_t capacity = _mask + 1;
	// With 64 slots the test holds up to 31 stored tasks, as 2 * 32 is 64. Adding the 33rd gives
	// 66 and doubles the table to 128.
	if (_slots != nullptr && 2 * (_count + 1) <= capacity)
		return true;
	size_t bigger = _slots == nullptr ? 64 : 2 * capacity;
	// The shift ends as 32 minus the base-2 logarithm of the capacity: 26 for 64 slots and 25 for
	// 128.
	unsigned shift = 32;
	for (size_t c = bigger; c > 1; c >>= 1)
		shift--;
	std::unique_ptr<slot[]> slots(new (std::nothrow) slot[bigger]());
	if (slots == nullptr)
		return false;
	size_t mask = bigger - 1;
	// Entries are placed afresh because their slot depends on the new shift and mask. Position 0
	// marks an empty slot, and the first run has no old table to copy.
	for (size_t i = 0; i < capacity && _slots != nullptr; i++) {
		const slot &s = _slots[i];
		if (s.position == 0)
			continue;
		size_t k = slot_for(s.id, shift, mask);
		while (slots[k].position != 0)
			k = (k + 1) & mask;
		slots[k] = s;
	}
	_slots = std::move(slots);
	_mask = mask;
	_shift = shift;
	return true;
}

// Appends a task without looking for a duplicate id; task_create does that before calling. Null
// means that memory or the 32-bit positions have run out.
task *task_table::add(uint32_t id)
{
	// Positions are stored as the count plus one in 32 bits, so a larger count would wrap to 0 and
	// look like an empty slot.
	if (_count >= UINT32_MAX || !grow_index())
		return nullptr;
	// A new chunk is needed whenever the count is a multiple of the chunk size, the first task
	// included. Tasks stay at their address because growing the chunk list moves just the pointers
	// to the chunks.
	if ((_count & (chunkSize - 1)) == 0) {
		std::unique_ptr<task[]> chunk(new (std::nothrow) task[chunkSize]());
		if (chunk == nullptr)
			return nullptr;
		_chunks.push_back(std::move(chunk));
	}
	task *t = at(_count);
	t->id = id;
	size_t k = slot_of(id);
	// Linear probing with wrap-around. It ends because grow_index keeps at least half of the slots
	// free.
	while (_slots[k].position != 0)
		k = (k + 1) & _mask;
	_slots[k] = {id, (uint32_t) (_count + 1)};
	_count++;
	return t;
}

task *task_find(task_info *info, uint32_t taskid)
{
	return info->tasks.find(taskid);
}

task_type *task_type_find(task_info *info, uint32_t type_id)
{
	auto found = info->typesById.find(type_id);
	return found != info->typesById.end() ? found->second : nullptr;
}

body *body_find(task *t, uint32_t bodyid)
{
	// The first body is stored inside the task and exists before it is in use, so its id means
	// nothing until nbodies is above 0.
	if (t->nbodies == 0)
		return nullptr;
	if (t->first.id == bodyid)
		return &t->first;
	if (t->more == nullptr)
		return nullptr;
	auto found = t->more->find(bodyid);
	return found != t->more->end() ? found->second.get() : nullptr;
}

// The embedded body comes first; the others follow in the map's order, which is unspecified.
std::vector<body *> task_bodies(task *t)
{
	std::vector<body *> bodies;
	if (t->nbodies > 0)
		bodies.push_back(&t->first);
	if (t->more != nullptr)
		for (auto &entry : *t->more)
			bodies.push_back(entry.second.get());
	return bodies;
}

int task_type_create(task_info *info, uint32_t type_id, const char *label)
{
	// A type id can be registered once per task_info, even if the label is the same.
	if (task_type_find(info, type_id) != nullptr) {
		error("task_type_create", "a task type with id %u already exists", type_id);
		return -1;
	}
	std::unique_ptr<task_type> type(new (std::nothrow) task_type());
	if (type == nullptr) {
		error("task_type_create", "calloc failed:");
		return -1;
	}
	if (type_id == 0) {
		error("task_type_create", "invalid task type id %d", (int) type_id);
		return -1;
	}
	type->id = type_id;
	// An empty label is replaced by one built from the id, such as "(unlabeled task type 7)", so
	// unlabelled types get distinct texts to hash.
	if (label[0] == '\0') {
		char unlabeled[64];
		snprintf(unlabeled, sizeof(unlabeled), "(unlabeled task type %u)", type_id);
		type->label = unlabeled;
	} else {
		if (strlen(label) > MAX_TASK_TYPE_LABEL) {
			error("task_type_create", "task type %u label too long", type_id);
			return -1;
		}
		type->label = label;
	}
	type->gid = task_type_gid(type->label.data(), type->label.size());
	LUMOEMU_DEBUG("task_type_create", "new task type created id=%d label=%s", (int) type->id, type->label.c_str());
	// The plain pointer has to be stored before the move on the next line, which leaves type null.
	info->typesById.emplace(type_id, type.get());
	info->types.push_back(std::move(type));
	return 0;
}

int task_create(task_info *info, uint32_t type_id, uint32_t taskid, uint32_t flags)
{
	if (task_find(info, taskid) != nullptr) {
		error("task_create", "task_id %u already exists", taskid);
		return -1;
	}
	// The type is looked up before the task is added, so an unknown type leaves no half-made task
	// in the table.
	task_type *type = task_type_find(info, type_id);
	if (type == nullptr) {
		error("task_create", "unknown type id %u", type_id);
		return -1;
	}
	task *t = info->tasks.add(taskid);
	if (t == nullptr) {
		error("task_create", "calloc failed:");
		return -1;
	}
	t->type = type;
	t->flags = (int) flags;
	LUMOEMU_DEBUG("task_create", "new task created id=%d", (int) taskid);
	return 0;
}

namespace {

// Sets up a body without checking whether the task may have another; create_body does that. The
// first body uses the space inside the task, and later ones are allocated and kept in the map.
body *body_create(task *t, uint32_t bodyid)
{
	std::unique_ptr<body> extra;
	body *b = &t->first;
	if (t->nbodies > 0) {
		if (t->more == nullptr)
			t->more.reset(new (std::nothrow) std::unordered_map<uint32_t, std::unique_ptr<body>>());
		extra.reset(new (std::nothrow) body());
		if (t->more == nullptr || extra == nullptr) {
			error("body_create", "calloc failed:");
			return nullptr;
		}
		b = extra.get();
	}
	b->id = bodyid;
	b->taskid = t->id;
	b->state = BODY_ST_CREATED;
	b->iteration = 0;
	b->owner = t;
	// The task's permissions are copied into the body, and the state checks below read them from
	// there.
	if (t->flags & TASK_FLAG_PAUSE)
		b->flags |= BODY_FLAG_PAUSE;
	if (t->flags & TASK_FLAG_RESURRECT)
		b->flags |= BODY_FLAG_RESURRECT;
	if (t->flags & TASK_FLAG_RELAX_NESTING)
		b->flags |= BODY_FLAG_RELAX_NESTING;
	if (extra != nullptr)
		t->more->emplace(bodyid, std::move(extra));
	t->nbodies++;
	return b;
}

body *create_body(task *t, uint32_t bodyid)
{
	// A task that is not parallel has one body for its whole life. Running it again must use the
	// same body id, which task_execute finds without coming here.
	if (!(t->flags & TASK_FLAG_PARALLEL) && t->nbodies > 0) {
		error("create_body", "cannot create more than one body for non-parallel task %u", t->id);
		return nullptr;
	}
	body *b = body_create(t, bodyid);
	if (b == nullptr) {
		error("create_body", "body_create failed for task %u", t->id);
		return nullptr;
	}
	return b;
}

int body_execute(body_stack *stack, body *b)
{
	switch (b->state) {
	case BODY_ST_DEAD:
		// A dead body may restart if it has the resurrect flag. It goes back to Created with the
		// iteration raised by one, then takes the same path as a new body.
		if (!(b->flags & BODY_FLAG_RESURRECT)) {
			error("body_execute", "%s is not allowed to run again", body_name(b).text);
			return -1;
		}
		b->state = BODY_ST_CREATED;
		b->iteration++;
		LUMOEMU_DEBUG("body_execute", "%s runs again", body_name(b).text);
		break;
	case BODY_ST_PAUSED:
		error("body_execute", "refusing to run %s in Paused state, needs to resume intead", body_name(b).text);
		return -1;
	case BODY_ST_CREATED:
		break;
	default:
		error("body_execute", "%s state must be Created but is %s", body_name(b).text, body_state_name(b->state));
		return -1;
	}
	if (b->stack != nullptr) {
		error("body_execute", "%s stack already set", body_name(b).text);
		return -1;
	}
	body *top = body_stack_top(stack);
	// Nesting over a paused body is normal. Over a running one it needs the relax flag of the new
	// body, and still gives a warning.
	if (top != nullptr && top->state == BODY_ST_RUNNING) {
		if (!(b->flags & BODY_FLAG_RELAX_NESTING)) {
			error("body_execute", "cannot nest %s over %s which is already running", body_name(b).text, body_name(top).text);
			return -1;
		}
		warning("deprecated nesting %s over already running %s", body_name(b).text, body_name(top).text);
	}
	stack->bodies.push_back(b);
	b->stack = stack;
	b->state = BODY_ST_RUNNING;
	LUMOEMU_DEBUG("body_execute", "%s state is now Running, iteration %ld", body_name(b).text, b->iteration);
	return 0;
}

// The stack conditions of pause, resume and end.
int check_on_top(const char *reporter, body_stack *stack, body *b)
{
	// The three tests go from general to specific: on some stack, on this stack, on top of it. The
	// last one means a body can't pause, resume or end while another lies above it.
	if (b->stack == nullptr) {
		error(reporter, "%s stack not set", body_name(b).text);
		return -1;
	}
	if (b->stack != stack) {
		error(reporter, "%s has another stack", body_name(b).text);
		return -1;
	}
	if (body_stack_top(stack) != b) {
		error(reporter, "%s is not on top of the stack", body_name(b).text);
		return -1;
	}
	return 0;
}

int check_state(const char *reporter, body *b, int state)
{
	if (b->state != state) {
		error(reporter, "%s state must be %s but is %s", body_name(b).text, body_state_name(state), body_state_name(b->state));
		return -1;
	}
	return 0;
}

int body_pause(body_stack *stack, body *b)
{
	if (!(b->flags & BODY_FLAG_PAUSE)) {
		error("body_pause", "%s is not allowed to pause", body_name(b).text);
		return -1;
	}
	if (check_state("body_pause", b, BODY_ST_RUNNING) != 0 || check_on_top("body_pause", stack, b) != 0)
		return -1;
	// A paused body stays on the stack. If A pauses and B runs above it, B must end before A can
	// resume, because A has to be on top again.
	b->state = BODY_ST_PAUSED;
	LUMOEMU_DEBUG("body_pause", "%s state is now Paused", body_name(b).text);
	return 0;
}

int body_resume(body_stack *stack, body *b)
{
	if (check_state("body_resume", b, BODY_ST_PAUSED) != 0 || check_on_top("body_resume", stack, b) != 0)
		return -1;
	b->state = BODY_ST_RUNNING;
	LUMOEMU_DEBUG("body_resume", "%s state is now Running", body_name(b).text);
	return 0;
}

int body_end(body_stack *stack, body *b)
{
	if (check_state("body_end", b, BODY_ST_RUNNING) != 0 || check_on_top("body_end", stack, b) != 0)
		return -1;
	b->state = BODY_ST_DEAD;
	// The pop removes b itself, since check_on_top has just shown that it is the top. Clearing the
	// pointer lets body_execute accept the body again if it may be resurrected.
	stack->bodies.pop_back();
	b->stack = nullptr;
	LUMOEMU_DEBUG("body_end", "%s state is now Dead, completed iteration %ld", body_name(b).text, b->iteration);
	return 0;
}

// The lookups of pause, resume and end.
body *find_existing_body(const char *reporter, task *t, uint32_t bodyid)
{
	if (t == nullptr) {
		error(reporter, "task is NULL");
		return nullptr;
	}
	body *b = body_find(t, bodyid);
	if (b == nullptr)
		error(reporter, "cannot find body with id %u in task %u", bodyid, t->id);
	return b;
}

} // namespace

int task_execute(body_stack *stack, task *t, uint32_t bodyid)
{
	if (t == nullptr) {
		error("task_execute", "task is NULL");
		return -1;
	}
	body *b = body_find(t, bodyid);
	// The body is created on demand, so an unknown body id is not an error here, while pause,
	// resume and end demand an existing one.
	if (b == nullptr) {
		b = create_body(t, bodyid);
		if (b == nullptr) {
			error("task_execute", "create_body failed");
			return -1;
		}
	}
	if (body_execute(stack, b) != 0) {
		error("task_execute", "body_execute failed for task %u", t->id);
		return -1;
	}
	LUMOEMU_DEBUG("task_execute", "body %u of task %u executes", b->id, t->id);
	return 0;
}

int task_pause(body_stack *stack, task *t, uint32_t bodyid)
{
	// A null task is reported inside the lookup, so t can be used freely once a body has come
	// back.
	body *b = find_existing_body("task_pause", t, bodyid);
	if (b == nullptr)
		return -1;
	if (body_pause(stack, b) != 0) {
		error("task_pause", "body_pause failed for task %u", t->id);
		return -1;
	}
	LUMOEMU_DEBUG("task_pause", "body %u of task %u pauses", b->id, t->id);
	return 0;
}

int task_resume(body_stack *stack, task *t, uint32_t bodyid)
{
	body *b = find_existing_body("task_resume", t, bodyid);
	if (b == nullptr)
		return -1;
	if (body_resume(stack, b) != 0) {
		error("task_resume", "body_resume failed for task %u", t->id);
		return -1;
	}
	LUMOEMU_DEBUG("task_resume", "body %u of task %u resumes", b->id, t->id);
	return 0;
}

int task_end(body_stack *stack, task *t, uint32_t bodyid)
{
	body *b = find_existing_body("task_end", t, bodyid);
	if (b == nullptr)
		return -1;
	if (body_end(stack, b) != 0) {
		error("task_end", "body_end failed for task %u", t->id);
		return -1;
	}
	LUMOEMU_DEBUG("task_end", "body %u of task %u ends", b->id, t->id);
	return 0;
}

int task_create_vsc_types(vsc_type *type, const task_info *info)
{
	for (const auto &tt : info->types) {
		// Types with equal labels have the same number, so a later one finds the value already
		// there and is skipped.
		vsc_value *present = vsc_find_value(type, (int) tt->gid);
		if (present != nullptr) {
			// The configuration keeps labels as they are written out.
			if (present->label == output_label(tt->label.c_str()))
				continue;
			error("task_create_vsc_types", "collision occurred in task type labels: %s and %s", present->label.c_str(),
				tt->label.c_str());
		}
		if (vsc_add_value(type, (int) tt->gid, tt->label.c_str()) == nullptr) {
			error("task_create_vsc_types", "vsc_add_value failed");
			return -1;
		}
	}
	return 0;
}

// Extracts the type id and label from a jumbo event. Both outputs are written on success alone,
// and the label points into the event's payload, so it must be used or copied while that payload
// is alive.
int task_type_event_read(const emu_ev *ev, const char *reporter, uint32_t *type_id, const char **label)
{
	if (!ev->isJumbo || ev->payloadSize < 4) {
		error(reporter, "expecting a jumbo event");
		return -1;
	}
	// The jumbo data follows its 4-byte size: the type id, then the label
	// with its NUL.  Neither may run past the record.
	const uint8_t *data = ev->payload + 4;
	size_t size = ev->payloadSize - 4;
	// Four bytes of id plus at least the NUL: the smallest accepted payload is 9 bytes, 4 for the
	// size, 4 for the id and 1 for an empty label.
	if (size < 4 + 1) {
		error(reporter, "jumbo data of %zu bytes too short for a type id and a label", size);
		return -1;
	}
	uint32_t id;
	// Copied byte by byte because the payload need not be aligned for a 32-bit read.
	memcpy(&id, data, sizeof(id));
	const char *text = (const char *) data + 4;
	// The search is limited to the bytes after the id, so string functions used on the label later
	// stop inside the event.
	if (memchr(text, '\0', size - 4) == nullptr) {
		error(reporter, "label of task type %u not terminated inside the event", id);
		return -1;
	}
	*type_id = id;
	*label = text;
	return 0;
}

} // namespace lumoemu
