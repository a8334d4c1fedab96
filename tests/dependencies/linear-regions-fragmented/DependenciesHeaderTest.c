/* The registration functions as a C11 program sees them: the header
 * compiles as C through the umbrella header, each function has the
 * declared type, and every one links. */

#include <stdio.h>

#include <kordo.h>

typedef void (*linear_registration_t)(void *handler, void *start, size_t length, int symbolIndex);
typedef void (*reduction_registration_t)(int, int, void *, int, const char *, void *, long, long, long);

int main(void)
{
	linear_registration_t linear[] = {
		kordo_register_read_depinfo,
		kordo_register_write_depinfo,
		kordo_register_readwrite_depinfo,
		kordo_register_weak_read_depinfo,
		kordo_register_weak_write_depinfo,
		kordo_register_weak_readwrite_depinfo,
		kordo_register_concurrent_depinfo,
		kordo_register_commutative_depinfo,
		kordo_register_weak_commutative_depinfo,
	};
	reduction_registration_t reductions[] = {
		kordo_register_region_reduction_depinfo1,
		kordo_register_region_weak_reduction_depinfo1,
	};
	size_t i;

	for (i = 0; i < sizeof(linear) / sizeof(linear[0]); i++) {
		if (linear[i] == NULL)
			return 1;
	}
	for (i = 0; i < sizeof(reductions) / sizeof(reductions[0]); i++) {
		if (reductions[i] == NULL)
			return 1;
	}
	printf("registration functions linked\n");
	return 0;
}
