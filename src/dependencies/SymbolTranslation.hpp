#ifndef KORDO_SYMBOL_TRANSLATION_HPP
#define KORDO_SYMBOL_TRANSLATION_HPP

#include <cstddef>

#include "kordo/task-info-registration.h"

class ComputePlace;
class Task;

//! The address-translation table a task's body receives: one entry per
//! task argument.
namespace SymbolTranslation {
	//! Entries that the caller's table on its stack holds.
	constexpr int MAX_STACK_SYMBOLS = 20;

	//! The filled table for the task on the compute place (both non-null),
	//! or null for a task type without symbols (tableSize untouched).  Up to
	//! MAX_STACK_SYMBOLS the caller's stackTable is used and tableSize is 0;
	//! beyond, the table comes from the runtime allocator, tableSize is its
	//! size in bytes and the caller frees it with that size after the body.
	kordo_address_translation_entry_t *generateTranslationTable(
		Task *task, ComputePlace *computePlace,
		kordo_address_translation_entry_t *stackTable, size_t &tableSize);
}

#endif // KORDO_SYMBOL_TRANSLATION_HPP
