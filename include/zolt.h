#ifndef ZOLT_H
#define ZOLT_H

/* The application-level interface (zolt_ functions).  Its families are added
 * here as they are built; it stands on the kordo_ interface. */

#include "kordo.h"

#endif /* ZOLT_H */
