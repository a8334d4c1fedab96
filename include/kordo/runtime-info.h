#ifndef KORDO_RUNTIME_INFO_H
#define KORDO_RUNTIME_INFO_H

#include <stddef.h>

/*
 * The runtime's list of named facts about itself and its environment, in the
 * order they were added.  Walk it as:
 *   for (it = kordo_runtime_info_begin(); it != kordo_runtime_info_end();
 *        it = kordo_runtime_info_advance(it))
 *       kordo_runtime_info_get(it, &entry);
 * Entries are only added, so the list may grow during a walk; reading
 * kordo_runtime_info_end() again shows the new ones.  Any thread, until
 * kordo_shutdown, after which no entry and no text taken from one may be
 * used.
 */

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	kordo_integer_runtime_info_entry = 0,
	kordo_real_runtime_info_entry = 1,
	kordo_text_runtime_info_entry = 2
} kordo_runtime_info_entry_type_t;

/* One entry; its texts belong to the runtime. */
typedef struct kordo_runtime_info_entry {
	/* Short identifier, lower case with underscores. */
	const char *name;
	/* One human-readable line. */
	const char *description;
	/* Which member of the union holds the value. */
	kordo_runtime_info_entry_type_t type;
	union {
		long integer;
		double real;
		const char *text;
	};
	/* The unit of the value, often the empty text. */
	const char *units;
} kordo_runtime_info_entry_t;

/* An iterator at the first entry. */
void *kordo_runtime_info_begin(void);

/* An iterator one past the last entry added so far. */
void *kordo_runtime_info_end(void);

/* The iterator of the next entry. */
void *kordo_runtime_info_advance(void *runtimeInfoIterator);

/*
 * Copies the entry at the iterator, which must lie before
 * kordo_runtime_info_end(), into *entry (not null).  The copy shares the
 * runtime's texts.
 */
void kordo_runtime_info_get(void *runtimeInfoIterator, kordo_runtime_info_entry_t *entry);

/*
 * Writes the value of *entry (not null) as text into str, at most size bytes
 * with the terminating NUL, and returns the length of the whole text, even
 * when it was cut: integers as "%li", reals as "%f", texts as they are.  An
 * entry of any other type writes nothing and returns 0.
 */
int kordo_snprint_runtime_info_entry_value(char *str, size_t size, const kordo_runtime_info_entry_t *entry);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_RUNTIME_INFO_H */
