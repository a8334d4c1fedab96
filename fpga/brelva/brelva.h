// brelva, the bitstream-information reader: its two reports, apart from the
// start-up in main.cpp so that tests and the fuzz target can call them on
// any block.
#ifndef KORDO_FPGA_BRELVA_H
#define KORDO_FPGA_BRELVA_H

#include <cstdint>
#include <cstdio>

//! Writes the whole information of the 4096-byte block on `out`.  A table
//! or text whose descriptor reaches beyond the block is never read: its
//! section holds one line naming the descriptor instead, and the answer is
//! 1; otherwise 0.  The version is the caller's to check first.
int brelvaReport(const uint32_t *bitinfo, FILE *out);

//! Writes the user id line ("0x%08X") on `out`.
void brelvaReportUserId(const uint32_t *bitinfo, FILE *out);

#endif // KORDO_FPGA_BRELVA_H
