/* The multidimensional registration and lint hooks as a C11 program sees
 * them: the headers compile as C through the umbrella header, and every
 * function of the families has the declared type and links. */

#include <stdio.h>

#include <kordo.h>

typedef void (*section_t)(void);

#define SECTION_FAMILY(name) \
	(section_t) name##1, (section_t) name##2, (section_t) name##3, (section_t) name##4, \
	(section_t) name##5, (section_t) name##6, (section_t) name##7, (section_t) name##8

int main(void)
{
	/* The table's casts hide the types: these pointers check one member of
	 * each shape against its header. */
	void (*access)(void *, int, const char *, void *, long, long, long) = kordo_register_region_read_depinfo1;
	void (*reduction)(int, int, void *, int, const char *, void *, long, long, long, long, long, long) =
		kordo_register_region_weak_reduction_depinfo2;
	void (*lint)(void *, long, long, long) = kordo_lint_register_region_readwrite_1;
	section_t families[] = {
		SECTION_FAMILY(kordo_register_region_read_depinfo),
		SECTION_FAMILY(kordo_register_region_write_depinfo),
		SECTION_FAMILY(kordo_register_region_readwrite_depinfo),
		SECTION_FAMILY(kordo_register_region_weak_read_depinfo),
		SECTION_FAMILY(kordo_register_region_weak_write_depinfo),
		SECTION_FAMILY(kordo_register_region_weak_readwrite_depinfo),
		SECTION_FAMILY(kordo_register_region_concurrent_depinfo),
		SECTION_FAMILY(kordo_register_region_commutative_depinfo),
		SECTION_FAMILY(kordo_register_region_weak_commutative_depinfo),
		SECTION_FAMILY(kordo_register_region_reduction_depinfo),
		SECTION_FAMILY(kordo_register_region_weak_reduction_depinfo),
		SECTION_FAMILY(kordo_lint_register_region_read_),
		SECTION_FAMILY(kordo_lint_register_region_write_),
		SECTION_FAMILY(kordo_lint_register_region_readwrite_),
	};
	size_t i;

	if ((access == NULL) || (reduction == NULL) || (lint == NULL))
		return 1;
	for (i = 0; i < sizeof(families) / sizeof(families[0]); i++) {
		if (families[i] == NULL)
			return 1;
	}
	/* The hooks may be called anywhere, with anything. */
	kordo_lint_register_region_write_2(NULL, -1, 5, 2, 0, 0, 0);
	printf("%u multidimensional functions linked\n", (unsigned) (sizeof(families) / sizeof(families[0])));
	return 0;
}
