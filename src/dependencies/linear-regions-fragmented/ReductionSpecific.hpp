#ifndef KORDO_REDUCTION_SPECIFIC_HPP
#define KORDO_REDUCTION_SPECIFIC_HPP

#include <cassert>
#include <cstdint>

// The compiler names a reduction by one number: a type (a multiple of 1000)
// plus an operation (below 1000).

typedef int32_t reduction_type_and_operator_index_t;

enum ReductionType {
	RED_TYPE_CHAR = 1000,
	RED_TYPE_SIGNED_CHAR = 2000,
	RED_TYPE_UNSIGNED_CHAR = 3000,
	RED_TYPE_SHORT = 4000,
	RED_TYPE_UNSIGNED_SHORT = 5000,
	RED_TYPE_INT = 6000,
	RED_TYPE_UNSIGNED_INT = 7000,
	RED_TYPE_LONG = 8000,
	RED_TYPE_UNSIGNED_LONG = 9000,
	RED_TYPE_LONG_LONG = 10000,
	RED_TYPE_UNSIGNED_LONG_LONG = 11000,
	RED_TYPE_FLOAT = 12000,
	RED_TYPE_DOUBLE = 13000,
	RED_TYPE_LONG_DOUBLE = 14000,
	RED_TYPE_COMPLEX_FLOAT = 15000,
	RED_TYPE_COMPLEX_DOUBLE = 16000,
	RED_TYPE_COMPLEX_LONG_DOUBLE = 17000,
	RED_TYPE_BOOLEAN = 18000,
	NUM_RED_TYPES = 19000
};

enum ReductionOperation {
	RED_OP_ADDITION = 0,
	RED_OP_PRODUCT = 1,
	RED_OP_BITWISE_AND = 2,
	RED_OP_BITWISE_OR = 3,
	RED_OP_BITWISE_XOR = 4,
	RED_OP_LOGICAL_AND = 5,
	RED_OP_LOGICAL_OR = 6,
	RED_OP_LOGICAL_XOR = 7,
	RED_OP_LOGICAL_NXOR = 8,
	RED_OP_MAXIMUM = 9,
	RED_OP_MINIMUM = 10,
	NUM_RED_OPS = 11
};

//! True for an index of a built-in type with a built-in operation, whose
//! identity the region's current contents can stand for; user-defined
//! reductions answer false.  The index 0 names nothing.
inline bool isBuiltinReduction(reduction_type_and_operator_index_t typeAndOperatorIndex)
{
	assert(typeAndOperatorIndex != 0 && "Unknown reduction type and operator");
	return (typeAndOperatorIndex >= RED_TYPE_CHAR)
		&& (typeAndOperatorIndex < NUM_RED_TYPES)
		&& ((typeAndOperatorIndex % 1000) < NUM_RED_OPS);
}

#endif // KORDO_REDUCTION_SPECIFIC_HPP
