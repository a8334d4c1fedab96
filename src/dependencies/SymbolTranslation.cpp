/*
 * Chooses storage for a task's address-translation table by its symbol count, then has the
 * dependency registration fill it.
 */
#include <cassert>

#include "SymbolTranslation.hpp"
#include "dependencies/linear-regions-fragmented/DataAccessRegistration.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"
#include "tasks/Task.hpp"

kordo_address_translation_entry_t *SymbolTranslation::generateTranslationTable(
	Task *task, ComputePlace *computePlace,
	kordo_address_translation_entry_t *stackTable, size_t &tableSize
) {
	assert(task != nullptr);
	assert(computePlace != nullptr);
	assert(stackTable != nullptr);

	const int numSymbols = task->getTaskInfo()->num_symbols;
	if (numSymbols == 0)
		return nullptr;

	kordo_address_translation_entry_t *table = stackTable;
	// Exactly 20 symbols still use the caller's table; 21 allocate 21 entries, and the nonzero
	// tableSize tells the caller to free them.
	if (numSymbols <= MAX_STACK_SYMBOLS) {
		tableSize = 0;
	} else {
		tableSize = sizeof(kordo_address_translation_entry_t) * (size_t) numSymbols;
		table = (kordo_address_translation_entry_t *) MemoryAllocator::alloc(tableSize);
	}

	// Both storage choices meet here, so table must already have room for numSymbols entries.
	DataAccessRegistration::translateReductionAddresses(task, computePlace, table, numSymbols);
	return table;
}
