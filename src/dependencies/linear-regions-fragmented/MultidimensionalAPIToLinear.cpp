// The multidimensional registration functions of the C interface: eleven
// access kinds of one to eight dimensions, each cutting its section into
// linear pieces (MultidimensionalAPITraversal.hpp) and declaring every
// piece through the one-dimensional function of its kind.

#include <cstdint>
#include <limits>

#include "DataAccessRegistrationInternals.hpp"
#include "MultidimensionalAPI.hpp"
#include "dependencies/MultidimensionalAPITable.hpp"
#include "dependencies/MultidimensionalAPITraversal.hpp"
#include "kordo/dependencies.h"
#include "kordo/multidimensional.h"
#include "lowlevel/FatalErrorHandler.hpp"
#include "tasks/Task.hpp"

#define KORDO_EXPORT __attribute__((visibility("default")))

namespace {
	using MultidimensionalAPITraversal::Dimension;

	const char *labelOf(void *handler)
	{
		FatalErrorHandler::failIf(handler == nullptr, DataAccessRegistration::nullHandlerMessage);
		return DataAccessRegistration::taskLabel(static_cast<Task *>(handler));
	}

	// The section's errors are the program's, so they get a message, not an
	// assertion.  Out of line: they are never on the path of a good section.
	[[noreturn]] __attribute__((noinline)) void failNegativeSize(void *handler, const char *what, size_t dimension, int64_t size)
	{
		FatalErrorHandler::fail("Task ", labelOf(handler), " declares a ", what, " of negative size ", size,
			" in dimension ", dimension);
	}

	[[noreturn]] __attribute__((noinline)) void failOutsideAddressSpace(void *handler, const char *what)
	{
		FatalErrorHandler::fail("Task ", labelOf(handler), " declares a ", what,
			" whose offsets or lengths do not fit in the address space");
	}

	[[noreturn]] __attribute__((noinline)) void failInvertedRange(void *handler, const char *what, int64_t start, int64_t end)
	{
		FatalErrorHandler::fail("Task ", labelOf(handler), " declares a ", what, " whose innermost range ends at ", end,
			" before it starts at ", start);
	}

	// The start address and length of the linear piece [offset + start,
	// offset + end) of a section at base, or a fatal error when end precedes
	// start or the piece lies outside the address space.
	void linearPiece(void *handler, const char *what, void *base, int64_t offset, int64_t start, int64_t end,
		void *&address, size_t &length)
	{
		if (end < start)
			failInvertedRange(handler, what, start, end);

		int64_t pieceOffset, pieceLength;
		if (!MultidimensionalAPITraversal::add(offset, start, pieceOffset)
			|| __builtin_sub_overflow(end, start, &pieceLength)
			|| ((uint64_t) pieceLength > std::numeric_limits<size_t>::max())
		) {
			failOutsideAddressSpace(handler, what);
		}

		// The start must not wrap around either end of the address space;
		// where its piece ends is register_access's to check.
		const uintptr_t baseAddress = reinterpret_cast<uintptr_t>(base);
		uintptr_t startAddress;
		if (pieceOffset >= 0) {
			if ((uint64_t) pieceOffset > std::numeric_limits<uintptr_t>::max() - baseAddress)
				failOutsideAddressSpace(handler, what);
			startAddress = baseAddress + (uintptr_t) pieceOffset;
		} else {
			// Negating the lowest int64_t would overflow: take the distance
			// in unsigned form.
			const uint64_t distance = 0 - (uint64_t) pieceOffset;
			if (distance > (uint64_t) baseAddress)
				failOutsideAddressSpace(handler, what);
			startAddress = baseAddress - (uintptr_t) distance;
		}

		address = reinterpret_cast<void *>(startAddress);
		length = (size_t) pieceLength;
	}

	typedef void (*linear_registration_t)(void *handler, void *start, size_t length, int symbolIndex);

	//! The access kinds: every piece is exactly the covered bytes of its row.
	template <linear_registration_t REGISTER>
	struct LinearVisitor {
		void *_handler;
		int _symbolIndex;
		void *_base;

		void piece(int64_t offset, const Dimension &dimension, bool)
		{
			void *start;
			size_t length;
			linearPiece(_handler, "section", _base, offset, dimension._start, dimension._end, start, length);
			REGISTER(_handler, start, length, _symbolIndex);
		}

		void negativeSize(size_t dimension, int64_t size)
		{
			failNegativeSize(_handler, "section", dimension, size);
		}

		void overflow()
		{
			failOutsideAddressSpace(_handler, "section");
		}
	};

	//! The reduction kinds.  A row of the innermost dimension whose range
	//! starts at 0 covers the whole row, as the compiler declares reductions
	//! over rows.  Any other piece covers exactly its range, like the other
	//! kinds: from the row's base for the whole extent, it would take in
	//! bytes the section leaves out (for a merged piece, the rest of the
	//! array), which the task's other declarations or siblings may hold.
	template <bool WEAK>
	struct ReductionVisitor {
		int _reductionOperation;
		int _reductionIndex;
		void *_handler;
		int _symbolIndex;
		void *_base;

		void piece(int64_t offset, const Dimension &dimension, bool merged)
		{
			void *start;
			size_t length;
			if ((dimension._start == 0) && !merged)
				linearPiece(_handler, "reduction", _base, offset, 0, dimension._size, start, length);
			else
				linearPiece(_handler, "reduction", _base, offset, dimension._start, dimension._end, start, length);
			MultidimensionalAPI::registerReduction<WEAK>(_reductionOperation, _reductionIndex, _handler,
				start, length, _symbolIndex);
		}

		void negativeSize(size_t dimension, int64_t size)
		{
			failNegativeSize(_handler, "reduction", dimension, size);
		}

		void overflow()
		{
			failOutsideAddressSpace(_handler, "reduction");
		}
	};

	template <linear_registration_t REGISTER, size_t N>
	void registerSection(void *handler, int symbolIndex, void *base, const long (&dimensions)[N][3])
	{
		LinearVisitor<REGISTER> visitor {handler, symbolIndex, base};
		MultidimensionalAPITraversal::forEachPiece(dimensions, visitor);
	}

	template <bool WEAK, size_t N>
	void registerReductionSection(int reductionOperation, int reductionIndex, void *handler, int symbolIndex,
		void *base, const long (&dimensions)[N][3])
	{
		ReductionVisitor<WEAK> visitor {reductionOperation, reductionIndex, handler, symbolIndex, base};
		MultidimensionalAPITraversal::forEachPiece(dimensions, visitor);
	}
}

//! The access kinds: the name's kind and the one-dimensional function that
//! takes each piece.
#define KORDO_LINEAR_KINDS(KIND) \
	KIND(read, kordo_register_read_depinfo) \
	KIND(write, kordo_register_write_depinfo) \
	KIND(readwrite, kordo_register_readwrite_depinfo) \
	KIND(weak_read, kordo_register_weak_read_depinfo) \
	KIND(weak_write, kordo_register_weak_write_depinfo) \
	KIND(weak_readwrite, kordo_register_weak_readwrite_depinfo) \
	KIND(concurrent, kordo_register_concurrent_depinfo) \
	KIND(commutative, kordo_register_commutative_depinfo) \
	KIND(weak_commutative, kordo_register_weak_commutative_depinfo)

//! The reduction kinds: the name's kind and the declared weakness.
#define KORDO_REDUCTION_KINDS(KIND) \
	KIND(reduction, false) \
	KIND(weak_reduction, true)

#define KORDO_DEFINE_LINEAR(N, kind, registration) \
	KORDO_EXPORT void kordo_register_region_##kind##_depinfo##N( \
		void *handler, int symbol_index, const char *, void *base_address, KORDO_DIMENSION_PARAMETERS_##N) \
	{ \
		const long dimensions[N][3] = {KORDO_DIMENSION_TRIPLES_##N}; \
		registerSection<registration>(handler, symbol_index, base_address, dimensions); \
	}

#define KORDO_DEFINE_REDUCTION(N, kind, weak) \
	KORDO_EXPORT void kordo_register_region_##kind##_depinfo##N( \
		int reduction_operation, int reduction_index, void *handler, int symbol_index, const char *, \
		void *base_address, KORDO_DIMENSION_PARAMETERS_##N) \
	{ \
		const long dimensions[N][3] = {KORDO_DIMENSION_TRIPLES_##N}; \
		registerReductionSection<weak>(reduction_operation, reduction_index, handler, symbol_index, \
			base_address, dimensions); \
	}

#define KORDO_DEFINE_LINEAR_KIND(kind, registration) \
	KORDO_FOR_EACH_DIMENSION_COUNT(KORDO_DEFINE_LINEAR, kind, registration)
#define KORDO_DEFINE_REDUCTION_KIND(kind, weak) \
	KORDO_FOR_EACH_DIMENSION_COUNT(KORDO_DEFINE_REDUCTION, kind, weak)

extern "C" {
	KORDO_LINEAR_KINDS(KORDO_DEFINE_LINEAR_KIND)
	KORDO_REDUCTION_KINDS(KORDO_DEFINE_REDUCTION_KIND)
}
