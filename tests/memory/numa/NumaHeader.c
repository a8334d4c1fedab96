/* The NUMA interface compiles as plain C and links against a variant. */
#include <kordo/numa.h>

int main(void)
{
	kordo_bitmask_t mask;
	kordo_bitmask_clearall(&mask);
	kordo_bitmask_setbit(&mask, 3);
	kordo_bitmask_setbit(&mask, 1);
	kordo_bitmask_clearbit(&mask, 1);
	if (kordo_count_setbits(&mask) != 1 || kordo_bitmask_isbitset(&mask, 3) != 1)
		return 1;
	return 0;
}
