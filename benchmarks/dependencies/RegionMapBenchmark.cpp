// Costs of the region maps' hot operations on maps of 10 to 100,000
// regions: insert (and erase back), find, an intersecting walk over eight
// regions, and the split of one region into three (and its repair).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "dependencies/linear-regions/RegionTestSupport.hpp"

namespace {
	// Regions of 0x100 bytes every 0x200 bytes: each has a gap after it.
	const uintptr_t base = 0x100000;
	const uintptr_t stride = 0x200;
	const size_t length = 0x100;

	DataAccessRegion slot(size_t index, uintptr_t offset = 0, size_t size = length)
	{
		return DataAccessRegion(reinterpret_cast<void *>(base + index * stride + offset), size);
	}

	std::vector<size_t> randomIndices(size_t count)
	{
		std::mt19937_64 rng(42);
		std::vector<size_t> result(4096);
		for (size_t &index : result)
			index = rng() % count;
		return result;
	}

	// The tests' map values: an element of the intrusive map, an entry of
	// the owning one.
	using RegionTest::Element;
	using RegionTest::ElementMap;
	using RegionTest::Entry;
	using RegionTest::EntryMap;

	//! An intrusive map of count regions plus spare elements for new pieces.
	struct IntrusiveFixture {
		std::vector<Element> _elements;
		std::vector<Element *> _spare;
		ElementMap _map;

		explicit IntrusiveFixture(size_t count)
		{
			// Reserved: the map holds the elements' addresses.
			_elements.reserve(count + 8);
			for (size_t i = 0; i < count + 8; i++)
				_elements.emplace_back(slot(i), (int) i, (int) i);
			for (size_t i = 0; i < count; i++)
				_map.insert(_elements[i]);
			for (size_t i = count; i < count + 8; i++)
				_spare.push_back(&_elements[i]);
		}

		~IntrusiveFixture()
		{
			_map.clear();
		}
	};

	struct OwningFixture {
		EntryMap _map;

		explicit OwningFixture(size_t count)
		{
			for (size_t i = 0; i < count; i++)
				_map.emplace(slot(i));
		}
	};

	void sizes(benchmark::internal::Benchmark *b)
	{
		b->Arg(10)->Arg(1000)->Arg(100000);
	}
}

static void BM_IntrusiveInsert(benchmark::State &state)
{
	IntrusiveFixture fixture(state.range(0));
	std::vector<size_t> indices = randomIndices(state.range(0));
	Element &extra = *fixture._spare.back();
	size_t i = 0;
	for (auto _ : state) {
		// Into the gap after a random region, then out again.
		extra._region = slot(indices[i++ & 4095], length, 0x80);
		fixture._map.insert(extra);
		fixture._map.erase(extra);
	}
}
BENCHMARK(BM_IntrusiveInsert)->Apply(sizes);

static void BM_OwningInsert(benchmark::State &state)
{
	OwningFixture fixture(state.range(0));
	std::vector<size_t> indices = randomIndices(state.range(0));
	size_t i = 0;
	for (auto _ : state) {
		EntryMap::iterator it = fixture._map.emplace(slot(indices[i++ & 4095], length, 0x80));
		fixture._map.erase(it);
	}
}
BENCHMARK(BM_OwningInsert)->Apply(sizes);

static void BM_IntrusiveFind(benchmark::State &state)
{
	IntrusiveFixture fixture(state.range(0));
	std::vector<size_t> indices = randomIndices(state.range(0));
	size_t i = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(fixture._map.contains(slot(indices[i++ & 4095], 0x40, 0x10)));
}
BENCHMARK(BM_IntrusiveFind)->Apply(sizes);

static void BM_OwningFind(benchmark::State &state)
{
	OwningFixture fixture(state.range(0));
	std::vector<size_t> indices = randomIndices(state.range(0));
	size_t i = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(fixture._map.exists(slot(indices[i++ & 4095], 0x40, 0x10), [](EntryMap::iterator) { return true; }));
}
BENCHMARK(BM_OwningFind)->Apply(sizes);

// A walk over eight regions (fewer on the smallest map), with its gaps.
static void BM_IntrusiveIntersectingWalk(benchmark::State &state)
{
	IntrusiveFixture fixture(state.range(0));
	std::vector<size_t> indices = randomIndices(state.range(0));
	size_t i = 0, visited = 0;
	for (auto _ : state) {
		DataAccessRegion r = slot(indices[i++ & 4095], 0x80, 8 * stride);
		fixture._map.processIntersectingAndMissing(
			r, [&](ElementMap::iterator) { visited++; return true; }, [&](DataAccessRegion) { visited++; return true; });
	}
	benchmark::DoNotOptimize(visited);
	state.counters["calls/walk"] = double(visited) / state.iterations();
}
BENCHMARK(BM_IntrusiveIntersectingWalk)->Apply(sizes);

static void BM_OwningIntersectingWalk(benchmark::State &state)
{
	OwningFixture fixture(state.range(0));
	std::vector<size_t> indices = randomIndices(state.range(0));
	size_t i = 0, visited = 0;
	for (auto _ : state) {
		DataAccessRegion r = slot(indices[i++ & 4095], 0x80, 8 * stride);
		fixture._map.processIntersectingAndMissing(
			r, [&](EntryMap::iterator) { visited++; return true; }, [&](const DataAccessRegion &) { visited++; return true; });
	}
	benchmark::DoNotOptimize(visited);
	state.counters["calls/walk"] = double(visited) / state.iterations();
}
BENCHMARK(BM_OwningIntersectingWalk)->Apply(sizes);

// Splits a random region into three and puts it back together; the owning
// map allocates and releases two nodes each time.
static void BM_IntrusiveFragmentation(benchmark::State &state)
{
	IntrusiveFixture fixture(state.range(0));
	std::vector<size_t> indices = randomIndices(state.range(0));
	size_t i = 0;
	for (auto _ : state) {
		size_t index = indices[i++ & 4095];
		Element &element = fixture._elements[index];
		Element *pieces[2];
		int made = 0;
		fixture._map.fragmentByIntersection(
			fixture._map.iterator_to(element), slot(index, 0x40, 0x40), false,
			[&](const Element &) {
				Element *e = fixture._spare.back();
				fixture._spare.pop_back();
				pieces[made++] = e;
				return e;
			},
			[](Element *, Element *) {});
		for (Element *piece : pieces) {
			fixture._map.erase(piece);
			fixture._spare.push_back(piece);
		}
		element.setAccessRegion(slot(index));
	}
}
BENCHMARK(BM_IntrusiveFragmentation)->Apply(sizes);

static void BM_OwningFragmentation(benchmark::State &state)
{
	OwningFixture fixture(state.range(0));
	std::vector<size_t> indices = randomIndices(state.range(0));
	size_t i = 0;
	for (auto _ : state) {
		size_t index = indices[i++ & 4095];
		const DataAccessRegion inner = slot(index, 0x40, 0x40);
		EntryMap::iterator it;
		// Found by a walk, as the scoreboard does.
		fixture._map.processIntersecting(inner, [&](EntryMap::iterator position) {
			it = fixture._map.fragmentByIntersection(position, inner, false);
			return true;
		});
		EntryMap::iterator before = it;
		--before;
		EntryMap::iterator after = it;
		++after;
		fixture._map.erase(before);
		fixture._map.erase(after);
		it->getAccessRegion() = slot(index);
	}
}
BENCHMARK(BM_OwningFragmentation)->Apply(sizes);
