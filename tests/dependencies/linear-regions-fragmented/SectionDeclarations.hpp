#ifndef KORDO_TESTS_SECTION_DECLARATIONS_HPP
#define KORDO_TESTS_SECTION_DECLARATIONS_HPP

// Linear declarations re-expressed as array sections of one to three
// dimensions that name the same bytes, so that a program's accesses can go
// through the multidimensional registration instead of the linear one.

#include <cassert>
#include <cstddef>
#include <vector>

#include "DependencyTestSupport.hpp"
#include "kordo/multidimensional.h"

namespace DependencyTest {
	typedef void (*section1_t)(void *, int, const char *, void *, long, long, long);
	typedef void (*section2_t)(void *, int, const char *, void *, long, long, long, long, long, long);
	typedef void (*section3_t)(void *, int, const char *, void *, long, long, long, long, long, long, long, long, long);

	struct SectionFamily {
		section1_t _one;
		section2_t _two;
		section3_t _three;
	};

#define KORDO_TEST_SECTION_FAMILY(kind) SectionFamily { \
		kordo_register_region_##kind##_depinfo1, kordo_register_region_##kind##_depinfo2, kordo_register_region_##kind##_depinfo3}

	inline SectionFamily sectionFamily(DataAccessType type, bool weak)
	{
		switch (type) {
			case READ_ACCESS_TYPE:
				return weak ? KORDO_TEST_SECTION_FAMILY(weak_read) : KORDO_TEST_SECTION_FAMILY(read);
			case WRITE_ACCESS_TYPE:
				return weak ? KORDO_TEST_SECTION_FAMILY(weak_write) : KORDO_TEST_SECTION_FAMILY(write);
			case READWRITE_ACCESS_TYPE:
				return weak ? KORDO_TEST_SECTION_FAMILY(weak_readwrite) : KORDO_TEST_SECTION_FAMILY(readwrite);
			case CONCURRENT_ACCESS_TYPE:
				assert(!weak);
				return KORDO_TEST_SECTION_FAMILY(concurrent);
			case COMMUTATIVE_ACCESS_TYPE:
				return weak ? KORDO_TEST_SECTION_FAMILY(weak_commutative) : KORDO_TEST_SECTION_FAMILY(commutative);
			default:
				assert(false);
				return SectionFamily {};
		}
	}

	//! Declares each declaration, a whole number of slots of slotSize bytes
	//! of the slots at memory, as one of four section forms chosen by
	//! variant and its position: rows of slots (two dimensions, merged),
	//! half slots of rows (three, merged twice), rows under an outer
	//! dimension of one extent (three, visited once), or one one-dimensional
	//! section per slot.
	inline void declareAsSections(void *handler, const std::vector<Declaration> &declarations, char *memory,
		size_t slotSize, size_t slots, size_t variant)
	{
		const long size = (long) slotSize;
		for (size_t i = 0; i < declarations.size(); i++) {
			const Declaration &declaration = declarations[i];
			const SectionFamily family = sectionFamily(declaration._type, declaration._weak);
			const long first = (long) (((char *) declaration._start - memory) / slotSize);
			const long last = first + (long) (declaration._length / slotSize);
			assert((declaration._length % slotSize) == 0);
			switch ((variant + i) % 4) {
				case 0:
					family._two(handler, 0, "rows", memory, size, 0, size, (long) slots, first, last);
					break;
				case 1:
					family._three(handler, 0, "half rows", memory, size / 2, 0, size / 2, 2, 0, 2, (long) slots, first, last);
					break;
				case 2:
					family._three(handler, 0, "one plane", memory, size, 0, size, (long) slots, first, last, 1, 0, 1);
					break;
				default:
					for (long slot = first; slot < last; slot++)
						family._one(handler, 0, "slot", memory, (long) slots * size, slot * size, (slot + 1) * size);
					break;
			}
		}
	}
}

#endif // KORDO_TESTS_SECTION_DECLARATIONS_HPP
