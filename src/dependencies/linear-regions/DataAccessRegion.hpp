#ifndef KORDO_DATA_ACCESS_REGION_HPP
#define KORDO_DATA_ACCESS_REGION_HPP

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <ostream>

//! One contiguous range of memory: the half-open range [start, start + length).
//!
//! A plain value: copied and compared by value, owning nothing, with no
//! synchronisation of its own.  Every operation is inline, constant-time and
//! allocation-free.
//!
//! End addresses are computed as unsigned integers one bit wider than an
//! address (address_value_t), so a region whose last byte is the highest
//! address has a representable end and compares correctly; a plain pointer
//! end would wrap to null there.  Code that compares ends uses the *Value()
//! accessors; getEndAddress() exists for building and printing regions.
class DataAccessRegion {
public:
#if UINTPTR_MAX == UINT32_MAX
	typedef uint64_t address_value_t;
#else
	typedef __uint128_t address_value_t;
#endif
	static_assert(sizeof(address_value_t) > sizeof(uintptr_t), "an end address needs one more bit than an address");

	//! The bounds of two regions, as address values; only the working set of
	//! processIntersectingFragments().
	struct FragmentBoundaries {
		address_value_t _firstStart;
		address_value_t _firstEnd;
		address_value_t _secondStart;
		address_value_t _secondEnd;

		FragmentBoundaries(const DataAccessRegion &first, const DataAccessRegion &second) :
			_firstStart(first.getStartAddressValue()),
			_firstEnd(first.getEndAddressValue()),
			_secondStart(second.getStartAddressValue()),
			_secondEnd(second.getEndAddressValue())
		{
		}
	};

private:
	void *_startAddress;
	size_t _length;

public:
	//! The region [start, end) of two address values; start must not lie
	//! above end, nor start above the highest address.
	static inline DataAccessRegion fromAddressValues(address_value_t start, address_value_t end)
	{
		assert(start <= end);
		return DataAccessRegion(reinterpret_cast<void *>(static_cast<uintptr_t>(start)), static_cast<size_t>(end - start));
	}

	//! The region of length bytes from startAddress.
	DataAccessRegion(void *startAddress, size_t length) :
		_startAddress(startAddress), _length(length)
	{
	}

	//! The region [startAddress, endAddress); endAddress must not lie below
	//! startAddress.
	DataAccessRegion(void *startAddress, void *endAddress) :
		_startAddress(startAddress),
		_length(reinterpret_cast<uintptr_t>(endAddress) - reinterpret_cast<uintptr_t>(startAddress))
	{
		assert(reinterpret_cast<uintptr_t>(startAddress) <= reinterpret_cast<uintptr_t>(endAddress));
	}

	//! The empty region: null start, length 0.
	DataAccessRegion() :
		_startAddress(nullptr), _length(0)
	{
	}

	//! An address as an unsigned integer wide enough for any end address.
	static inline address_value_t addressValue(const void *address)
	{
		return static_cast<address_value_t>(reinterpret_cast<uintptr_t>(address));
	}

	inline void *getStartAddress() const
	{
		return _startAddress;
	}

	//! The stored start pointer itself, for the region maps' key extractors.
	inline void *const &getStartAddressConstRef() const
	{
		return _startAddress;
	}

	//! start + length.  Wraps to null for a region that ends at the very top
	//! of the address space; compare ends with getEndAddressValue().
	inline void *getEndAddress() const
	{
		return reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(_startAddress) + _length);
	}

	inline address_value_t getStartAddressValue() const
	{
		return addressValue(_startAddress);
	}

	//! start + length without wrapping, also at the top of the address space.
	inline address_value_t getEndAddressValue() const
	{
		return addressValue(_startAddress) + _length;
	}

	inline size_t getSize() const
	{
		return _length;
	}

	//! True only for the null region of length 0; a zero-length region at a
	//! real address is not empty, although it contains no byte.
	inline bool empty() const
	{
		return (_startAddress == nullptr) && (_length == 0);
	}

	inline bool operator==(const DataAccessRegion &other) const
	{
		return (_startAddress == other._startAddress) && (_length == other._length);
	}

	inline bool operator!=(const DataAccessRegion &other) const
	{
		return !(*this == other);
	}

	//! The bytes both regions cover; the empty region (never a zero-length
	//! region at some address) when they share no byte.
	inline DataAccessRegion intersect(const DataAccessRegion &other) const
	{
		if (!intersects(other))
			return DataAccessRegion();
		// The later start, and what is left of each region from there (on
		// address-sized integers, as in intersects()).
		const uintptr_t start = reinterpret_cast<uintptr_t>(_startAddress);
		const uintptr_t otherStart = reinterpret_cast<uintptr_t>(other._startAddress);
		const uintptr_t intersectionStart = (start > otherStart) ? start : otherStart;
		const size_t left = _length - (intersectionStart - start);
		const size_t otherLeft = other._length - (intersectionStart - otherStart);
		return DataAccessRegion(reinterpret_cast<void *>(intersectionStart), (left < otherLeft) ? left : otherLeft);
	}

	//! True when the regions share at least one byte, that is when
	//! intersect(other) is not empty.  Computed on address-sized integers:
	//! the walks of the region maps ask it for every element they meet, and
	//! the wide end values cost several instructions per operation.
	inline bool intersects(const DataAccessRegion &other) const
	{
		const uintptr_t start = reinterpret_cast<uintptr_t>(_startAddress);
		const uintptr_t otherStart = reinterpret_cast<uintptr_t>(other._startAddress);
		if ((_length == 0) || (other._length == 0))
			return false;
		// The later start must lie before the end of the earlier region.
		if (start <= otherStart)
			return otherStart - start < _length;
		return start - otherStart < other._length;
	}

	//! True when every byte of this region lies in other, that is when
	//! intersect(other) == *this.  The empty region is contained in every
	//! region; a zero-length region at a real address in none.  On
	//! address-sized integers, like intersects().
	inline bool fullyContainedIn(const DataAccessRegion &other) const
	{
		if (_length == 0)
			return _startAddress == nullptr;
		const uintptr_t start = reinterpret_cast<uintptr_t>(_startAddress);
		const uintptr_t otherStart = reinterpret_cast<uintptr_t>(other._startAddress);
		if (start < otherStart)
			return false;
		const uintptr_t offset = start - otherStart;
		return (offset <= other._length) && (_length <= other._length - offset);
	}

	//! Splits this region and fragmeterRegion, which must share at least one
	//! byte, into disjoint pieces covering their union: first the
	//! intersection (intersectingProcessor), then the piece before it, then
	//! the piece after it, each going to thisOnlyProcessor or
	//! otherOnlyProcessor after the region that covers it.  Pieces of length
	//! zero are not reported; the callbacks' results are ignored.
	template <typename ThisOnlyProcessorType, typename IntersectingProcessorType, typename OtherOnlyProcessorType>
	inline void processIntersectingFragments(
		const DataAccessRegion &fragmeterRegion,
		ThisOnlyProcessorType thisOnlyProcessor,
		IntersectingProcessorType intersectingProcessor,
		OtherOnlyProcessorType otherOnlyProcessor) const
	{
		FragmentBoundaries boundaries(*this, fragmeterRegion);
		address_value_t intersectionStart = (boundaries._firstStart > boundaries._secondStart) ? boundaries._firstStart : boundaries._secondStart;
		address_value_t intersectionEnd = (boundaries._firstEnd < boundaries._secondEnd) ? boundaries._firstEnd : boundaries._secondEnd;

		assert(intersectionStart < intersectionEnd);

		intersectingProcessor(fromAddressValues(intersectionStart, intersectionEnd));

		if (boundaries._firstStart < intersectionStart) {
			thisOnlyProcessor(fromAddressValues(boundaries._firstStart, intersectionStart));
		} else if (boundaries._secondStart < intersectionStart) {
			otherOnlyProcessor(fromAddressValues(boundaries._secondStart, intersectionStart));
		}

		if (intersectionEnd < boundaries._firstEnd) {
			thisOnlyProcessor(fromAddressValues(intersectionEnd, boundaries._firstEnd));
		} else if (intersectionEnd < boundaries._secondEnd) {
			otherOnlyProcessor(fromAddressValues(intersectionEnd, boundaries._secondEnd));
		}
	}
};

//! Writes start ":" length, e.g. 0x1000:256, with no spaces or line end.
inline std::ostream &operator<<(std::ostream &o, const DataAccessRegion &region)
{
	return o << region.getStartAddress() << ":" << region.getSize();
}

#endif // KORDO_DATA_ACCESS_REGION_HPP
