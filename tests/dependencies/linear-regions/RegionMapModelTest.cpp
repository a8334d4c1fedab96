// Randomised model check: both region maps against a plain sorted vector of
// intervals.  Every step applies one random operation to the map and to the
// model, then compares the contents and the output of a random walk of each
// kind.  Seeds are fixed; a failure names the seed, the address range and the
// step.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "RegionTestSupport.hpp"
#include "support/EmulatedTestBuild.hpp"

using namespace RegionTest;

namespace {
	// A half-open interval [_start, _end), possibly empty. _id names the item, and _origin the one
	// it was cut from, or -1 for an item that filled a gap.
	struct Item {
		value_t _start;
		value_t _end;
		int _id;
		int _origin;

		DataAccessRegion region() const
		{
			return DataAccessRegion::fromAddressValues(_start, _end);
		}
	};

	//! The reference: intervals sorted by start, walked by brute force.
	struct Model {
		// Sorted by _start with no start repeated. Indexes into it are used as positions in the
		// map too, so both must hold the same order.
		std::vector<Item> _items;

		bool intersects(const Item &item, const DataAccessRegion &r) const
		{
			// Strict, so touching intervals do not count, and neither does an empty one on either
			// side.
			return std::max(item._start, r.getStartAddressValue()) < std::min(item._end, r.getEndAddressValue());
		}

		// Keeps the order but checks nothing; the caller must know that the item fits.
		void add(const Item &item)
		{
			auto position = std::lower_bound(_items.begin(), _items.end(), item, [](const Item &a, const Item &b) { return a._start < b._start; });
			_items.insert(position, item);
		}

		//! Whether [start, end) can join the map without breaking its rules:
		//! a free start address and no shared byte; zero-length items only
		//! outside every item.
		bool admits(value_t start, value_t end) const
		{
			for (const Item &item : _items) {
				if (item._start == start)
					return false;
				// The larger start lies below the smaller end just when the two ranges share a
				// byte.
				if (std::max(item._start, start) < std::min(item._end, end))
					return false;
				// An empty newcomer shares no byte with anything, so the test above lets it
				// through even in the middle of an item; it is refused here. Sitting exactly at an
				// item's end is fine.
				if ((start == end) && (item._start < start) && (start < item._end))
					return false;
				// The mirror case: an empty item already present would end up strictly inside the
				// newcomer.
				if ((item._start == item._end) && (start < item._start) && (item._start < end))
					return false;
			}
			return true;
		}

		// Lets a refusal by admits() be told apart: an empty region at a taken start is still a
		// legal call.
		bool startTaken(value_t start) const
		{
			for (const Item &item : _items) {
				if (item._start == start)
					return true;
			}
			return false;
		}

		// The pointers refer into _items, so they have to be used before the model changes.
		std::vector<const Item *> intersecting(const DataAccessRegion &r) const
		{
			std::vector<const Item *> result;
			for (const Item &item : _items) {
				if (intersects(item, r))
					result.push_back(&item);
			}
			return result;
		}

		//! The calls of processIntersectingAndMissing, as "I" + item label or
		//! "M" + gap.
		template <typename Label>
		std::vector<std::string> walk(const DataAccessRegion &r, Label label, std::vector<DataAccessRegion> *gaps = nullptr) const
		{
			std::vector<std::string> calls;
			auto gap = [&](value_t from, value_t to) {
				calls.push_back("M" + text(DataAccessRegion::fromAddressValues(from, to)));
				if (gaps)
					gaps->push_back(DataAccessRegion::fromAddressValues(from, to));
			};
			// An empty map reports the whole region as one gap, even an empty region, which the
			// general path below would not report at all.
			if (_items.empty()) {
				calls.push_back("M" + text(r));
				if (gaps)
					gaps->push_back(r);
				return calls;
			}
			const value_t start = r.getStartAddressValue(), end = r.getEndAddressValue();
			value_t lastEnd = start;
			for (const Item &item : _items) {
				// Wider than intersects(): an empty item within r is reported, and so is an item
				// with the point of an empty r strictly inside it. With an item [0x10,0x10) and r
				// = [0x0,0x20) the calls are gap [0x0,0x10), the item, gap [0x10,0x20).
				if (!((item._start < end) && ((item._start >= start) || (item._end > start))))
					continue;
				if (lastEnd < item._start)
					gap(lastEnd, item._start);
				// Clamped to the end of r, so an item that sticks out leaves no trailing gap.
				lastEnd = (item._end <= end) ? item._end : end;
				calls.push_back("I" + label(item));
			}
			if (lastEnd < end)
				gap(lastEnd, end);
			return calls;
		}
	};

	//! Cuts a sequence of calls where a callback answering false at call
	//! stopAt would end it; returns the walk's expected result.
	bool truncate(std::vector<std::string> &calls, size_t stopAt)
	{
		// stopAt counts from zero, and the call that answers false still takes place. With five
		// calls and stopAt 2, three remain and the walk returns false; with stopAt 5 or more
		// nothing is cut.
		if (stopAt < calls.size()) {
			calls.resize(stopAt + 1);
			return false;
		}
		return true;
	}

	// A window of addresses to run the check in, and the name reported when it fails.
	struct Universe {
		const char *_name;
		value_t _base;
	};

	// 256 slots of 16 bytes; a small window makes random regions meet often.
	const value_t universeSize = 4096;

	//! Random regions in [base, base + universeSize), mostly on 16-byte
	//! slots so that edges often meet, sometimes off them by a few bytes.
	class RegionSource {
		// This engine's sequence is fixed by the C++ standard for a given seed. Adding, removing
		// or reordering a draw changes everything that follows, so a recorded failing step no
		// longer means the same.
		std::mt19937_64 _rng;
		value_t _base;

		value_t point(value_t slot)
		{
			// One point in four gets an offset of 0 to 15 bytes, which is zero again in some of
			// those cases.
			value_t offset = (_rng() % 4 == 0) ? value_t(_rng() % 16) : 0;
			return std::min(_base + slot * 16 + offset, _base + universeSize);
		}

	public:
		RegionSource(uint64_t seed, value_t base) :
			_rng(seed), _base(base)
		{
		}

		uint64_t next(uint64_t bound)
		{
			// bound must not be zero. Taking the remainder, and not a library distribution, keeps
			// results equal between standard libraries.
			return _rng() % bound;
		}

		DataAccessRegion any(value_t maxSlots)
		{
			value_t start = point(next(universeSize / 16));
			// One region in sixteen is empty; the others have between 1 and maxSlots * 16 bytes
			// before being cut at the window's end.
			value_t length = (next(16) == 0) ? 0 : 1 + next(uint64_t(maxSlots) * 16);
			value_t end = std::min(start + length, _base + universeSize);
			return DataAccessRegion::fromAddressValues(start, end);
		}

		//! A region sharing at least one byte with item, which must not be
		//! empty.
		DataAccessRegion overlapping(const Item &item)
		{
			// A byte of item that the result will contain: start is kept at or below it and end
			// above it. The remainder would be taken by zero for an empty item.
			value_t inside = item._start + next(uint64_t(item._end - item._start));
			value_t start = (next(3) == 0) ? item._start : std::max(_base, inside - next(96));
			// In the window at address 0 the subtraction above can pass below zero; should it wrap
			// to a huge value, max() keeps that value and this line brings start back to the
			// chosen byte.
			if (start > inside)
				start = inside;
			// Either the item's own end, so that edges coincide, or up to 96 bytes past the chosen
			// byte.
			value_t end = (next(3) == 0) ? item._end : std::min(_base + universeSize, inside + 1 + next(96));
			return DataAccessRegion::fromAddressValues(start, end);
		}
	};

	//! The intrusive map, owning its elements; labels are "region#id/origin".
	struct IntrusiveSubject {
		// Selects the branches in the shared templates that use operations just one of the two
		// maps is asked for.
		static constexpr bool intrusive = true;

		// Grows for the whole run. Erased elements stay allocated, so a step can still read the
		// one it just removed.
		std::vector<std::unique_ptr<Element>> _elements;
		ElementMap _map;
		// The counter belongs to the caller, which compares it with the id the model predicts.
		int *_nextId;
		std::vector<std::string> _calls;

		explicit IntrusiveSubject(int *nextId) :
			_nextId(nextId)
		{
		}

		~IntrusiveSubject()
		{
			// Unlinks everything while the elements still exist.
			_map.clear();
		}

		// Must produce the same format as the overload for Element, since model and map are
		// compared as strings.
		static std::string label(const Item &item)
		{
			return text(item.region()) + "#" + std::to_string(item._id) + "/" + std::to_string(item._origin);
		}

		static std::string label(const Element &e)
		{
			return text(e.getAccessRegion()) + "#" + std::to_string(e._id) + "/" + std::to_string(e._origin);
		}

		Element *make(const DataAccessRegion &r, int origin)
		{
			// Uses up an id even if the element is then refused by the map; the predictions count
			// on this.
			_elements.emplace_back(new Element(r, (*_nextId)++, origin));
			return _elements.back().get();
		}

		bool insert(const DataAccessRegion &r, int origin)
		{
			Element *e = make(r, origin);
			return _map.insert(*e).second;
		}

		Element &at(size_t index)
		{
			auto it = _map.begin();
			// The n-th element by address; index must be below the size, as the iterator is
			// dereferenced without a check.
			std::advance(it, index);
			return *it;
		}

		auto duplicator()
		{
			return [this](const Element &source) {
				_calls.push_back("dup" + label(source));
				// The copy has the source's current region and origin and is not linked here; by
				// the time the postprocessor sees it, it is expected to have its final region.
				return make(source.getAccessRegion(), source._origin);
			};
		}

		auto postprocessor()
		{
			return [this](Element *fragment, Element *source) {
				_calls.push_back("post" + label(*fragment) + "<-#" + std::to_string(source->_id));
			};
		}

		std::vector<std::string> contents()
		{
			std::vector<std::string> result;
			for (Element &e : _map)
				result.push_back(label(e));
			return result;
		}
	};

	//! The node-owning map; the payload plays the origin, ids are not kept.
	struct OwningSubject {
		static constexpr bool intrusive = false;

		EntryMap _map;
		int *_nextId;

		explicit OwningSubject(int *nextId) :
			_nextId(nextId)
		{
		}

		// Leaves the id out, because an entry has no place to store one.
		static std::string label(const Item &item)
		{
			return text(item.region()) + "=" + std::to_string(item._origin);
		}

		static std::string label(const Entry &e)
		{
			return text(e.getAccessRegion()) + "=" + std::to_string(e._payload);
		}

		bool insert(const DataAccessRegion &r, int origin)
		{
			(*_nextId)++;
			// emplace returns an iterator whether or not it linked a new entry, so the change in
			// size tells the two apart.
			size_t before = _map.size();
			_map.emplace(r, origin);
			return _map.size() != before;
		}

		EntryMap::iterator at(size_t index)
		{
			// Steps one by one from the lowest address; index must be below the size for the
			// result to be dereferenced.
			EntryMap::iterator it = _map.begin();
			while (index--)
				++it;
			return it;
		}

		std::vector<std::string> contents()
		{
			std::vector<std::string> result;
			for (EntryMap::iterator it = _map.begin(); it != _map.end(); ++it)
				result.push_back(label(*it));
			return result;
		}
	};

	template <typename Subject>
	std::vector<std::string> modelContents(const Model &model)
	{
		// Labelled with the subject's own function, so the id is compared only for the map that
		// keeps it.
		std::vector<std::string> result;
		for (const Item &item : model._items)
			result.push_back(Subject::label(item));
		return result;
	}

	//! Applies the keep-or-remove split of item index to the model and
	//! returns the duplicator and postprocessor calls the intrusive map
	//! should make.
	std::vector<std::string> modelSplit(Model &model, size_t index, const DataAccessRegion &fragmenter, bool remove, int &nextId)
	{
		std::vector<std::string> calls;
		// A copy, because the erase and the additions below move the vector's contents. The caller
		// guarantees that item and fragmenter share a byte.
		Item item = model._items[index];
		model._items.erase(model._items.begin() + index);
		const DataAccessRegion intersection = item.region().intersect(fragmenter);
		const value_t is = intersection.getStartAddressValue(), ie = intersection.getEndAddressValue();

		Item kept = item;
		kept._start = is;
		kept._end = ie;
		// The kept piece retains its id and is reported first, as a fragment of itself.
		if (!remove) {
			model.add(kept);
			calls.push_back("post" + IntrusiveSubject::label(kept) + "<-#" + std::to_string(item._id));
		}
		// A kept item has already shrunk when it is duplicated, so the log shows the inner region;
		// a removed one is still seen at full size.
		const std::string seenByDuplicator = "dup" + IntrusiveSubject::label(remove ? item : kept);
		std::vector<std::pair<value_t, value_t>> pieces;
		// Left before right, which decides the ids. Cutting [0x1000,0x1400)#0 by [0x1100,0x1200)
		// with nextId 5 keeps [0x1100,0x1200)#0 and creates [0x1000,0x1100)#5, then
		// [0x1200,0x1400)#6.
		if (item._start < is)
			pieces.push_back({item._start, is});
		if (ie < item._end)
			pieces.push_back({ie, item._end});
		for (auto piece : pieces) {
			Item created{piece.first, piece.second, nextId++, item._origin};
			calls.push_back(seenByDuplicator);
			calls.push_back("post" + IntrusiveSubject::label(created) + "<-#" + std::to_string(item._id));
			model.add(created);
		}
		return calls;
	}

	template <typename Subject>
	void compareWalks(Subject &subject, const Model &model, RegionSource &source)
	{
		auto label = [](const Item &item) { return Subject::label(item); };

		// processIntersecting, possibly stopped early.
		{
			const DataAccessRegion r = source.any(1 + source.next(64));
			SCOPED_TRACE("processIntersecting " + text(r));
			std::vector<std::string> expected;
			for (const Item *item : model.intersecting(r))
				expected.push_back(label(*item));
			// Ranges from 0 to the number of calls plus one, so some walks stop at a random call
			// and others run to the end.
			const size_t stopAt = source.next(expected.size() + 2);
			const bool expectedResult = truncate(expected, stopAt);
			std::vector<std::string> seen;
			bool result = subject._map.processIntersecting(r, [&](auto it) {
				seen.push_back(Subject::label(*it));
				// False exactly on call number stopAt + 1, the last one that truncate() keeps.
				return seen.size() != stopAt + 1;
			});
			EXPECT_EQ(seen, expected);
			EXPECT_EQ(result, expectedResult);

			bool present;
			if constexpr (Subject::intrusive)
				present = subject._map.contains(r);
			else
				present = subject._map.exists(r, [](auto) { return true; });
			// Asks the model again, since expected may have been cut short above.
			EXPECT_EQ(present, !model.intersecting(r).empty());
		}

		// processIntersectingAndMissing, possibly stopped early.
		{
			const DataAccessRegion r = source.any(1 + source.next(64));
			SCOPED_TRACE("processIntersectingAndMissing " + text(r));
			std::vector<std::string> expected = model.walk(r, label);
			const size_t stopAt = source.next(expected.size() + 2);
			const bool expectedResult = truncate(expected, stopAt);
			std::vector<std::string> seen;
			bool result = subject._map.processIntersectingAndMissing(
				r,
				[&](auto it) {
					seen.push_back("I" + Subject::label(*it));
					// Both callbacks count in the same list, so the stop can fall on an entry or
					// on a gap.
					return seen.size() != stopAt + 1;
				},
				[&](const DataAccessRegion &gap) {
					seen.push_back("M" + text(gap));
					return seen.size() != stopAt + 1;
				});
			EXPECT_EQ(seen, expected);
			EXPECT_EQ(result, expectedResult);
		}

		if constexpr (Subject::intrusive) {
			// Includes empty items: processAll goes by the links and not by shared bytes.
			std::vector<std::string> expected = modelContents<Subject>(model);
			const size_t stopAt = source.next(expected.size() + 2);
			const bool expectedResult = truncate(expected, stopAt);
			std::vector<std::string> seen;
			bool result = subject._map.processAll([&](auto it) {
				seen.push_back(Subject::label(*it));
				return seen.size() != stopAt + 1;
			});
			EXPECT_EQ(seen, expected);
			EXPECT_EQ(result, expectedResult);
		}
	}

	template <typename Subject>
	void step(Subject &subject, Model &model, RegionSource &source, int &nextId, std::string &what)
	{
		auto label = [](const Item &item) { return Subject::label(item); };
		// A weighted choice: 35 in 100 insert, 15 erase, 25 split one item, 10 split along a
		// region, 7 erase during a walk and 8 fill gaps. The owning map has no split along a
		// region, so its share goes to erasing during a walk.
		const uint64_t choice = source.next(100);

		// An empty model can only insert; the branches that pick an item would otherwise draw an
		// index below zero items.
		if (choice < 35 || model._items.empty()) {
			const DataAccessRegion r = source.any(1 + source.next(24));
			const value_t start = r.getStartAddressValue(), end = r.getEndAddressValue();
			what = "insert " + text(r);
			if (model.admits(start, end)) {
				// Read before the insert advances the counter. The id doubles as the origin, which
				// the owning map stores as its payload.
				const int id = nextId;
				EXPECT_TRUE(subject.insert(r, id));
				model.add(Item{start, end, id, id});
			} else if (model.startTaken(start) && (start == end)) {
				// Zero length at a taken start: no byte overlaps, so both
				// maps accept the call, and neither links it.
				EXPECT_FALSE(subject.insert(r, nextId));
			}
		} else if (choice < 50) {
			const size_t index = source.next(model._items.size());
			what = "erase " + label(model._items[index]);
			if constexpr (Subject::intrusive) {
				Element &victim = subject.at(index);
				// Alternates between the reference and the pointer form of erase.
				if (source.next(2))
					subject._map.erase(victim);
				else
					subject._map.erase(&victim);
			} else {
				subject._map.erase(subject.at(index));
			}
			model._items.erase(model._items.begin() + index);
		} else if (choice < 75) {
			const size_t index = source.next(model._items.size());
			const Item item = model._items[index];
			// An empty item shares no byte with any fragmenter, and splitting requires an overlap.
			if (item._start == item._end)
				return;
			const DataAccessRegion fragmenter = source.overlapping(item);
			const bool remove = source.next(3) == 0;
			what = std::string("fragmentByIntersection ") + label(item) + " by " + text(fragmenter) + (remove ? " removing" : "");
			// Taken from the copy, because the model is changed before the map is.
			const DataAccessRegion intersection = item.region().intersect(fragmenter);
			if constexpr (Subject::intrusive) {
				// The model counts on its own copy, so the two counters can be compared after the
				// map has made its duplicates.
				int predictedId = nextId;
				std::vector<std::string> expectedCalls = modelSplit(model, index, fragmenter, remove, predictedId);
				subject._calls.clear();
				// Found before the split while index still fits the map; the model has already
				// been rearranged.
				Element &element = subject.at(index);
				auto result = subject._map.fragmentByIntersection(subject._map.iterator_to(element), fragmenter, remove, subject.duplicator(), subject.postprocessor());
				EXPECT_EQ(subject._calls, expectedCalls);
				EXPECT_EQ(nextId, predictedId);
				if (remove) {
					EXPECT_TRUE(result == subject._map.end());
					EXPECT_FALSE(element._links.is_linked());
					EXPECT_EQ(element.getAccessRegion(), item.region());
				} else {
					EXPECT_TRUE(result == subject._map.iterator_to(element));
					EXPECT_EQ(element.getAccessRegion(), intersection);
				}
			} else {
				// Discarded: this map requests no ids when it splits, so nextId must stay as it
				// is.
				int unusedId = nextId;
				modelSplit(model, index, fragmenter, remove, unusedId);
				auto result = subject._map.fragmentByIntersection(subject.at(index), fragmenter, remove);
				if (remove) {
					EXPECT_TRUE(result == subject._map.end());
				} else {
					EXPECT_TRUE(result != subject._map.end());
					// EXPECT_TRUE does not leave the function, so the end iterator has to be kept
					// from being dereferenced.
					if (result != subject._map.end()) {
						EXPECT_EQ(result->getAccessRegion(), intersection);
					}
				}
			}
		} else if (choice < 85 && Subject::intrusive) {
			// The condition above only steers the run; this one keeps the body from being compiled
			// for the owning subject, which has no duplicator.
			if constexpr (Subject::intrusive) {
				const DataAccessRegion r = source.any(1 + source.next(64));
				what = "fragmentIntersecting " + text(r);
				int predictedId = nextId;
				std::vector<std::string> expectedCalls;
				// Ids and not pointers or indexes, because each split moves items in the vector. A
				// split item keeps its id, so it can be found again.
				std::vector<int> split;
				for (const Item *item : model.intersecting(r))
					split.push_back(item->_id);
				for (int id : split) {
					size_t index = std::find_if(model._items.begin(), model._items.end(), [&](const Item &item) { return item._id == id; }) - model._items.begin();
					std::vector<std::string> calls = modelSplit(model, index, r, false, predictedId);
					expectedCalls.insert(expectedCalls.end(), calls.begin(), calls.end());
				}
				subject._calls.clear();
				subject._map.fragmentIntersecting(r, subject.duplicator(), subject.postprocessor());
				EXPECT_EQ(subject._calls, expectedCalls);
				EXPECT_EQ(nextId, predictedId);
				for (const Item &item : model._items) {
					if (item._start != item._end) {
						// The point of the operation: afterwards no item with bytes crosses an
						// edge of r.
						EXPECT_TRUE(item.region().fullyContainedIn(r) || !model.intersects(item, r)) << label(item);
					}
				}
			}
		} else if (choice < 92) {
			const DataAccessRegion r = source.any(1 + source.next(32));
			what = "erase while walking " + text(r);
			std::vector<std::string> expected;
			for (const Item *item : model.intersecting(r))
				expected.push_back(label(*item));
			std::vector<std::string> seen;
			// The callback removes the entry it is standing on, and the walk must still reach the
			// remaining ones.
			EXPECT_TRUE(subject._map.processIntersecting(r, [&](auto it) {
				seen.push_back(Subject::label(*it));
				if constexpr (Subject::intrusive)
					subject._map.erase(*it);
				else
					subject._map.erase(it);
				return true;
			}));
			EXPECT_EQ(seen, expected);
			// The same test that built expected, so precisely the reported items leave the model.
			model._items.erase(std::remove_if(model._items.begin(), model._items.end(), [&](const Item &item) { return model.intersects(item, r); }), model._items.end());
		} else {
			const DataAccessRegion r = source.any(1 + source.next(32));
			what = "fill gaps while walking " + text(r);
			std::vector<DataAccessRegion> gaps;
			// Predicts ids for the inserts in the gap callback, starting where the shared counter
			// stands before the walk.
			int gapId = nextId;
			// Computed before anything is inserted; a filler that the map reported again as an
			// entry would therefore show up as a mismatch.
			std::vector<std::string> expected = model.walk(r, label, &gaps);
			std::vector<std::string> seen;
			EXPECT_TRUE(subject._map.processIntersectingAndMissing(
				r,
				[&](auto it) {
					seen.push_back("I" + Subject::label(*it));
					return true;
				},
				[&](const DataAccessRegion &gap) {
					seen.push_back("M" + text(gap));
					// The result is ignored, since the insert may be refused; origin -1 marks a
					// filler.
					subject.insert(gap, -1);
					return true;
				}));
			EXPECT_EQ(seen, expected);
			// A gap that starts at a zero-length element finds its start taken.
			for (const DataAccessRegion &gap : gaps) {
				// With an empty item at 0x10 and r = [0x0,0x20), the gap [0x0,0x10) is added, but
				// [0x10,0x20) is refused, as 0x10 is taken.
				if (!model.startTaken(gap.getStartAddressValue()))
					model.add(Item{gap.getStartAddressValue(), gap.getEndAddressValue(), gapId, -1});
				// Advances for a refused gap as well, because the attempt used up an id.
				gapId++;
			}
		}
	}

	// The same operations at both ends of the address range and at its midpoint, 1 << 63 for an
	// 8-byte uintptr_t. The cast comes before the shift, as the shift would not fit in an int.
	const std::vector<Universe> universes = {
		{"low addresses", 0},
		{"middle addresses", value_t(1) << (sizeof(uintptr_t) * 8 - 1)},
		{"top of the address space", topOfAddressSpace() - universeSize},
	};
	const std::vector<uint64_t> seeds = {1, 2, 3, 0x5eed};
	// Each step compares the whole map and its walks with the model, which
	// the emulator runs some twenty times slower: there a third of the steps,
	// still in every universe and for every seed.
	const int steps = EmulatedTestBuild ? 1000 : 3000;

	template <typename Subject>
	void runModelCheck()
	{
		for (const Universe &universe : universes) {
			for (uint64_t seed : seeds) {
				SCOPED_TRACE("seed " + std::to_string(seed) + ", " + universe._name);
				// Declared before subject, which holds a pointer to it, so it is also destroyed
				// later.
				int nextId = 0;
				Subject subject(&nextId);
				Model model;
				RegionSource source(seed, universe._base);
				std::string what;
				for (int i = 0; i < steps; i++) {
					step(subject, model, source, nextId, what);
					// Placed after the step because what is filled in there; it labels the
					// comparisons that follow.
					SCOPED_TRACE("step " + std::to_string(i) + ": " + what);
					// Contents come first and end the check if they differ, as comparing walks
					// over different contents would only add noise.
					ASSERT_EQ(subject.contents(), modelContents<Subject>(model));
					ASSERT_EQ(subject._map.size(), model._items.size());
					compareWalks(subject, model, source);
					// The EXPECT checks in the step and the walks let the loop continue; stopping
					// here leaves the first failing step as the one reported.
					if (::testing::Test::HasFailure())
						return;
				}
			}
		}
	}
}

TEST(RegionMapModelTest, IntrusiveMapMatchesTheModel)
{
	runModelCheck<IntrusiveSubject>();
}

// Uses the same seeds, yet not the same operations as the test above: the extra processAll check
// draws from the generator for the intrusive map only, so the sequences drift apart after the
// first step.
TEST(RegionMapModelTest, OwningMapMatchesTheModel)
{
	runModelCheck<OwningSubject>();
}
