/*
 * Prints a bitinfo block as text: single values first, then feature marks, the address map, the
 * accelerator table and the text sections. Values come through the bitinfo getters; only the line
 * for an invalid descriptor takes the raw word apart itself. The block is only read and nothing is
 * kept between calls. A bad descriptor costs just its own section, since the report carries on and
 * remembers the failure for its result.
 */
#include "brelva.h"

#include "bitinfo.h"

namespace {

// A line of its own, as puts writes it.
void line(FILE *out, const char *text)
{
	fputs(text, out);
	fputc('\n', out);
}

char mark(const uint32_t *bitinfo, bit_feature_t feature)
{
	return bitinfo_get_feature(bitinfo, feature) ? 'x' : ' ';
}

// The optional parts of the address map: "not enabled" stands for a zero
// address, or for the zero length of a spawn queue.
void optional(FILE *out, const char *name, uint64_t address)
{
	fputs(name, out);
	if (address == 0)
		fputs("not enabled\n", out);
	else
		fprintf(out, "address 0x%llX\n", static_cast<unsigned long long>(address));
}

// The length alone decides: with length 0 the address is not printed, even if it is nonzero.
void queue(FILE *out, const char *name, uint64_t address, uint32_t length)
{
	fputs(name, out);
	if (length == 0)
		fputs("not enabled\n", out);
	else
		fprintf(out, "address 0x%llX length %u\n", static_cast<unsigned long long>(address), length);
}

// The line that takes the place of a table or text that lies outside the block.
void beyond(FILE *out, const uint32_t *bitinfo, const char *name, unsigned word)
{
	// The upper half of the descriptor counts 32-bit words, hence the factor 4, and the lower half
	// counts bytes. For example 0x03FF0008 prints as 8 bytes at byte 4092, which would end at 4100
	// in a 4096-byte block.
	fprintf(out, "Invalid %s descriptor (word %u): %u bytes at byte %u reach beyond the %u-byte block\n", name, word,
		bitinfo[word] & 0xFFFF, 4 * (bitinfo[word] >> 16), static_cast<unsigned>(BITINFO_SIZE));
}

// One text section; 0, or 1 when its descriptor is invalid.
int text(FILE *out, const uint32_t *bitinfo, const char *title, const char *name, unsigned word,
	int (*get)(const uint32_t *, char *))
{
	// A valid text is at most the whole block.
	char copy[BITINFO_SIZE + 1];
	line(out, title);
	// The getter checks the descriptor before it copies, so the buffer above is large enough for
	// whatever it accepts, terminator included.
	if (get(bitinfo, copy) != 0) {
		beyond(out, bitinfo, name, word);
		return 1;
	}
	// Printing stops at the first zero byte, so a text padded with zeros shows without its
	// padding. An empty text gives a blank line.
	line(out, copy);
	return 0;
}

} // namespace

int brelvaReport(const uint32_t *bitinfo, FILE *out)
{
	int status = 0;
	const uint32_t kvg = bitinfo_get_KVG_version(bitinfo);
	fprintf(out, "Bitinfo version: %d\n", static_cast<int>(bitinfo_get_version(bitinfo)));
	// No padding here, unlike brelvaReportUserId: an id of 0x2A prints as 0x2A in this report and
	// as 0x0000002A there.
	fprintf(out, "Bitstream user-id: 0x%X\n", bitinfo_get_bitstream_userid(bitinfo));
	// The word packs three numbers as 10, 11 and 11 bits from the top: 0x00C01002 prints as 3.2.2.
	fprintf(out, "KVG version: %u.%u.%u\n", kvg >> 22, (kvg >> 11) & 0x7FF, kvg & 0x7FF);
	fprintf(out, "Wrapper version: %u\n", bitinfo_get_wrapper_version(bitinfo));
	fprintf(out, "Number of accelerators: %d\n", static_cast<int>(bitinfo_get_acc_count(bitinfo)));
	// The stored value is in Hz, so 156250000 prints as 156.25 MHz.
	fprintf(out, "Board base frequency: %.2f MHz\n",
		static_cast<double>(static_cast<float>(bitinfo_get_board_base_freq(bitinfo)) / 1000000));

	fputs("Dedicated FPGA memory: ", out);
	if (bitinfo_get_memory_size(bitinfo) == 0)
		fputs("not available\n", out);
	else
		fprintf(out, "%u GB\n", bitinfo_get_memory_size(bitinfo));
	fputs("Memory interleaving: ", out);
	if (bitinfo_get_interleaving_stride(bitinfo) == 0)
		fputs("not enabled\n", out);
	else
		fprintf(out, "%u\n", bitinfo_get_interleaving_stride(bitinfo));

	line(out, "\nFeatures:");
	fprintf(out, "[%c] Instrumentation\n", mark(bitinfo, BIT_FEATURE_INST));
	fprintf(out, "[%c] Hardware counter\n", mark(bitinfo, BIT_FEATURE_HWCOUNTER));
	line(out, "Interconnect optimization");
	// One feature bit feeds both lines, so exactly one of them is marked: a clear bit means Area,
	// a set bit Performance.
	fprintf(out, "\t[%c] Area\n", bitinfo_get_feature(bitinfo, BIT_FEATURE_INTERCONNECT_OPT) ? ' ' : 'x');
	fprintf(out, "\t[%c] Performance\n", mark(bitinfo, BIT_FEATURE_INTERCONNECT_OPT));
	line(out, "Drumo Varda Manager");
	fprintf(out, "\t[%c] AXI-Lite\n", mark(bitinfo, BIT_FEATURE_DRVM_AXILITE));
	fprintf(out, "\t[%c] Task creation\n", mark(bitinfo, BIT_FEATURE_DRVM_TASK_CREATE));
	fprintf(out, "\t[%c] Dependencies\n", mark(bitinfo, BIT_FEATURE_DRVM_DEPS));
	fprintf(out, "\t[%c] Lock\n", mark(bitinfo, BIT_FEATURE_DRVM_LOCK));
	fprintf(out, "\t[%c] Spawn queues\n", mark(bitinfo, BIT_FEATURE_SPAWN_Q));
	fprintf(out, "[%c] Power monitor (CMS)\n", mark(bitinfo, BIT_FEATURE_CMS_EN));
	fprintf(out, "[%c] Thermal monitor (sysmon)\n", mark(bitinfo, BIT_FEATURE_SYSMON_EN));
	fprintf(out, "[%c] FARLI\n", mark(bitinfo, BIT_FEATURE_FARLI));
	fprintf(out, "[%c] IMP\n", mark(bitinfo, BIT_FEATURE_IMP));
	fputs("\n", out);

	line(out, "Address map:");
	fprintf(out, "Managed rstn - address 0x%llX\n",
		static_cast<unsigned long long>(bitinfo_get_managed_rstn_addr(bitinfo)));
	// Both command queues are printed as they stand, zeros included; only the entries below can
	// read "not enabled".
	fprintf(out, "CmdIn - address 0x%llX length %u\n", static_cast<unsigned long long>(bitinfo_get_cmd_in_addr(bitinfo)),
		bitinfo_get_cmd_in_len(bitinfo));
	fprintf(out, "CmdOut - address 0x%llX length %u\n",
		static_cast<unsigned long long>(bitinfo_get_cmd_out_addr(bitinfo)), bitinfo_get_cmd_out_len(bitinfo));
	queue(out, "SpawnIn - ", bitinfo_get_spawn_in_addr(bitinfo), bitinfo_get_spawn_in_len(bitinfo));
	queue(out, "SpawnOut - ", bitinfo_get_spawn_out_addr(bitinfo), bitinfo_get_spawn_out_len(bitinfo));
	optional(out, "Hardware counter - ", bitinfo_get_hwcounter_addr(bitinfo));
	optional(out, "DRVM AXI-Lite - ", bitinfo_get_drvm_axilite_addr(bitinfo));
	optional(out, "Power monitor (CMS) - ", bitinfo_get_cms_addr(bitinfo));
	optional(out, "Thermal monitor (sysmon) - ", bitinfo_get_sysmon_addr(bitinfo));

	line(out, "\nmirtu accelerator config:");
	// A valid table fits the block, so it holds at most this many entries.
	bit_acc_type_t types[BITINFO_SIZE / BITINFO_ACC_TYPE_SIZE];
	// The entries may be read only after this call succeeds, because on failure it leaves the
	// array unfilled.
	if (bitinfo_init_acc_types(bitinfo, types) != 0) {
		// The literals 29 to 32 here and below must match the descriptor positions in the Word
		// enum of bitinfo.cpp, or the message would describe a different word from the one that
		// was refused.
		beyond(out, bitinfo, "accelerator type table", 29);
		status = 1;
	} else {
		line(out, "type\t\tcount\tfreq(KHz)\tdescription");
		for (uint32_t k = 0; k < bitinfo_get_acc_type_count(bitinfo); ++k)
			fprintf(out, "%llu\t%u\t%u\t\t%s\n", static_cast<unsigned long long>(types[k].type), types[k].count,
				types[k].freq, types[k].description);
	}

	// Using |= runs each section whatever failed before it, and keeps an earlier 1.
	status |= text(out, bitinfo, "\nkvg command line:", "kvg command line", 30, bitinfo_get_kvg_call);
	status |= text(out, bitinfo, "\nHardware runtime VLNV:", "hardware runtime VLNV", 31, bitinfo_get_hwr_vlnv);
	// A size of zero leaves out the section, title included. An invalid descriptor has a nonzero
	// size, so it still gets reported.
	if (bitinfo_get_notes_size(bitinfo) != 0)
		status |= text(out, bitinfo, "\nbitinfo note:", "bitinfo note", 32, bitinfo_get_notes);
	return status;
}

void brelvaReportUserId(const uint32_t *bitinfo, FILE *out)
{
	fprintf(out, "0x%08X\n", bitinfo_get_bitstream_userid(bitinfo));
}
