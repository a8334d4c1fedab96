/* The spin-wait hint of FPGA user code's busy loops, one per architecture. */
#ifndef KORDO_FPGA_SPIN_HINT_H
#define KORDO_FPGA_SPIN_HINT_H

static inline void fpgaSpinHint(void)
{
#if defined(__x86_64__) || defined(__i386__)
	__builtin_ia32_pause();
#elif defined(__arm__) || defined(__aarch64__)
	__asm__ __volatile__("yield" ::: "memory");
#else
	__asm__ __volatile__("" ::: "memory");
#endif
}

#endif /* KORDO_FPGA_SPIN_HINT_H */
