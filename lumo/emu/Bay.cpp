#include "Bay.hpp"

#include <cstdint>
#include <new>
#include <utility>

#include "DebugMessage.hpp"

namespace lumoemu {

namespace {

const char *const phaseName[BAY_CB_MAX] = {"dirty", "emit"};

[[gnu::cold, gnu::noinline]] int refuse_dirty(chan *ch)
{
	error("cb_chan_is_dirty", "cannot add dirty channel %s in current bay state", ch->name);
	return -1;
}

// The dirty callback of every registered channel.
int cb_chan_is_dirty(chan *ch, void *arg)
{
	bay_chan *bc = static_cast<bay_chan *>(arg);
	bay *b = bc->owner;
	if (b->state != BAY_READY && b->state != BAY_PROPAGATING_DIRTY)
		return refuse_dirty(ch);
	LUMOEMU_DEBUG("cb_chan_is_dirty", "adding dirty chan %s", ch->name);
	bc->dirty_next = nullptr;
	if (b->dirty_last != nullptr)
		b->dirty_last->dirty_next = bc;
	else
		b->dirty_first = bc;
	b->dirty_last = bc;
	return 0;
}

[[gnu::cold, gnu::noinline]] int fail_callback(bay_chan *bc)
{
	error("propagate_chan", "callback failed for %s", bc->ch->name);
	error("bay_propagate", "propagate_chan failed");
	return -1;
}

// Walks the dirty list, including the channels appended during the walk.
int propagate_phase(bay *b, int type)
{
	// Read once: the walk is the innermost loop of the replay, and the
	// callbacks it calls through pointers could change any global.
	const bool debugging = __builtin_expect(is_debug_enabled != 0, 0);
	for (bay_chan *bc = b->dirty_first; bc != nullptr; bc = bc->dirty_next) {
		if (debugging)
			debug("propagate_chan", "- propagating channel '%s' phase %s", bc->ch->name, phaseName[type]);
		// The next link is read after the call: a callback may append to
		// this list (it never removes itself).
		for (bay_cb *cb = bc->first[type]; cb != nullptr; cb = cb->next) {
			if (debugging)
				debug("propagate_chan", "calling cb %x", (unsigned) (uintptr_t) cb->func);
			if (cb->func(bc->ch, cb->arg) != 0)
				return fail_callback(bc);
		}
	}
	return 0;
}

[[gnu::cold, gnu::noinline]] int fail_flush()
{
	error("bay_propagate", "chan_flush failed");
	return -1;
}

constexpr size_t chanBlockSize = 64;
constexpr size_t cbBlockSize = 128;

// A zeroed record from the last block, or from a new one; null when that
// cannot be allocated.
template <typename T>
T *take_record(std::vector<std::unique_ptr<T[]>> &blocks, size_t &used, size_t blockSize)
{
	if (blocks.empty() || used == blockSize) {
		std::unique_ptr<T[]> block(new (std::nothrow) T[blockSize]());
		if (block == nullptr)
			return nullptr;
		blocks.push_back(std::move(block));
		used = 0;
	}
	return &blocks.back()[used++];
}

} // namespace

int bay_register(bay *b, chan *ch)
{
	if (b->channels.count(ch->name) != 0) {
		error("bay_register", "channel %s already registered", ch->name);
		return -1;
	}
	bay_chan *bc = take_record(b->chanBlocks, b->chanBlockUsed, chanBlockSize);
	if (bc == nullptr) {
		error("bay_register", "calloc failed:");
		return -1;
	}
	bc->ch = ch;
	bc->owner = b;
	b->channels.emplace(ch->name, bc);
	ch->dirty_cb = cb_chan_is_dirty;
	ch->dirty_arg = bc;
	LUMOEMU_DEBUG("bay_register", "registered %s", ch->name);
	return 0;
}

bay_cb *bay_add_cb(bay *b, int type, chan *ch, bay_cb_func_t func, void *arg, int enabled)
{
	bay_chan *bc = find_bay_chan(b, ch->name);
	// Another channel of the same name is not this one.
	if (bc == nullptr || bc->ch != ch) {
		error("bay_add_cb", "cannot find channel %s in bay", ch->name);
		return nullptr;
	}
	bay_cb *cb = take_record(b->cbBlocks, b->cbBlockUsed, cbBlockSize);
	if (cb == nullptr) {
		error("bay_add_cb", "calloc failed");
		return nullptr;
	}
	cb->func = func;
	cb->arg = arg;
	cb->bchan = bc;
	cb->type = type;
	if (enabled)
		bay_enable_cb(cb);
	return cb;
}

void bay_enable_cb(bay_cb *cb)
{
	if (cb->enabled)
		return;
	bay_chan *bc = cb->bchan;
	int type = cb->type;
	cb->prev = bc->last[type];
	cb->next = nullptr;
	if (bc->last[type] != nullptr)
		bc->last[type]->next = cb;
	else
		bc->first[type] = cb;
	bc->last[type] = cb;
	bc->ncallbacks[type]++;
	cb->enabled = 1;
}

void bay_disable_cb(bay_cb *cb)
{
	if (!cb->enabled)
		return;
	bay_chan *bc = cb->bchan;
	int type = cb->type;
	if (cb->prev != nullptr)
		cb->prev->next = cb->next;
	else
		bc->first[type] = cb->next;
	if (cb->next != nullptr)
		cb->next->prev = cb->prev;
	else
		bc->last[type] = cb->prev;
	cb->prev = nullptr;
	cb->next = nullptr;
	bc->ncallbacks[type]--;
	cb->enabled = 0;
}

bay_chan *find_bay_chan(bay *b, const char *name)
{
	auto found = b->channels.find(name);
	return found != b->channels.end() ? found->second : nullptr;
}

int bay_propagate(bay *b)
{
	b->state = BAY_PROPAGATING_DIRTY;
	if (propagate_phase(b, BAY_CB_DIRTY) != 0)
		return -1;
	LUMOEMU_DEBUG("bay_propagate", "<> dirty phase complete");

	b->state = BAY_PROPAGATING_EMIT;
	if (propagate_phase(b, BAY_CB_EMIT) != 0)
		return -1;
	LUMOEMU_DEBUG("bay_propagate", "<> emit phase complete");

	b->state = BAY_FLUSHING;
	for (bay_chan *bc = b->dirty_first; bc != nullptr; bc = bc->dirty_next) {
		if (chan_flush(bc->ch) != 0)
			return fail_flush();
	}

	b->dirty_first = nullptr;
	b->dirty_last = nullptr;
	b->state = BAY_READY;
	return 0;
}

} // namespace lumoemu
