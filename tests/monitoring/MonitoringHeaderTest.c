/* The monitoring header as a C11 program sees it: it compiles alone and as
 * C, and the function links and answers: with the runtime not started (and
 * monitoring off by default), nothing is pending. */

#include <stdio.h>

#include <kordo/monitoring.h>
#include <kordo.h>

int main(void)
{
	double (*function)(void) = kordo_get_predicted_elapsed_time;
	const double elapsed = function();
	if (elapsed != 0.0) {
		fprintf(stderr, "kordo_get_predicted_elapsed_time: %g, expected 0\n", elapsed);
		return 1;
	}
	return 0;
}
