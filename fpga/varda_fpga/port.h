/* SPDX-License-Identifier: GPL-2.0 */
/*
 * What the driver's core takes from its surroundings besides its table of
 * operations: fixed-width types, error numbers, an atomic counter and a
 * mutex.  In the kernel these are the kernel's own; in user space (the
 * core's tests and the simulated board) the C library's.  Nothing else of
 * either side reaches core.c.
 */
#ifndef VARDA_FPGA_PORT_H
#define VARDA_FPGA_PORT_H

#ifdef __KERNEL__

#include <linux/atomic.h>
#include <linux/errno.h>
#include <linux/limits.h>
#include <linux/mutex.h>
#include <linux/types.h>

#ifndef UINT32_MAX
#define UINT32_MAX U32_MAX
#endif
#ifndef UINT64_MAX
#define UINT64_MAX U64_MAX
#endif

#define vf_user __user
#define vf_iomem __iomem
#define VF_PRINTF(f, a) __printf(f, a)

typedef atomic_t vf_counter_t;

static inline void vf_counter_init(vf_counter_t *c)
{
	atomic_set(c, 0);
}

static inline int vf_counter_read(vf_counter_t *c)
{
	return atomic_read(c);
}

/* Increments when below limit, in one atomic step; true when it did. */
static inline bool vf_counter_inc_below(vf_counter_t *c, int limit)
{
	int v = atomic_read(c);

	do {
		if (v >= limit)
			return false;
	} while (!atomic_try_cmpxchg(c, &v, v + 1));
	return true;
}

/* Decrements when above zero; true when it did. */
static inline bool vf_counter_dec_positive(vf_counter_t *c)
{
	return atomic_dec_if_positive(c) >= 0;
}

typedef struct mutex vf_mutex_t;
#define vf_mutex_init(m) mutex_init(m)
#define vf_mutex_destroy(m) mutex_destroy(m)
#define vf_mutex_lock(m) mutex_lock(m)
#define vf_mutex_unlock(m) mutex_unlock(m)

#else /* user space */

#include <errno.h>
#include <pthread.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#define vf_user
#define vf_iomem
#define VF_PRINTF(f, a) __attribute__((format(printf, f, a)))

typedef struct {
	int value;
} vf_counter_t;

static inline void vf_counter_init(vf_counter_t *c)
{
	__atomic_store_n(&c->value, 0, __ATOMIC_SEQ_CST);
}

static inline int vf_counter_read(vf_counter_t *c)
{
	return __atomic_load_n(&c->value, __ATOMIC_SEQ_CST);
}

static inline bool vf_counter_inc_below(vf_counter_t *c, int limit)
{
	int v = __atomic_load_n(&c->value, __ATOMIC_SEQ_CST);

	do {
		if (v >= limit)
			return false;
	} while (!__atomic_compare_exchange_n(&c->value, &v, v + 1, false, __ATOMIC_SEQ_CST,
					      __ATOMIC_SEQ_CST));
	return true;
}

static inline bool vf_counter_dec_positive(vf_counter_t *c)
{
	int v = __atomic_load_n(&c->value, __ATOMIC_SEQ_CST);

	do {
		if (v <= 0)
			return false;
	} while (!__atomic_compare_exchange_n(&c->value, &v, v - 1, false, __ATOMIC_SEQ_CST,
					      __ATOMIC_SEQ_CST));
	return true;
}

typedef pthread_mutex_t vf_mutex_t;
#define vf_mutex_init(m) pthread_mutex_init((m), NULL)
#define vf_mutex_destroy(m) pthread_mutex_destroy(m)
#define vf_mutex_lock(m) pthread_mutex_lock(m)
#define vf_mutex_unlock(m) pthread_mutex_unlock(m)

#endif /* __KERNEL__ */

#endif /* VARDA_FPGA_PORT_H */
