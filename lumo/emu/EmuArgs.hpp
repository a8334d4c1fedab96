#ifndef LUMO_EMU_EMU_ARGS_HPP
#define LUMO_EMU_EMU_ARGS_HPP

// The emulator's command-line arguments, as far as loading the trace needs
// them.

namespace lumoemu {

struct emu_args {
	// -l: the models run their extra end-of-trace checks.
	int linterMode = 0;
	// -b: the models that offer a breakdown view create it.
	int breakdown = 0;
	// -a: every model whose probe does not fail is enabled.
	int enableAllModels = 0;
	// -c FILE, or null: the clock-offset table.
	const char *clockOffsetFile = nullptr;
	// The first operand.
	const char *tracedir = nullptr;
	// -x FILE, or null: the FPGA task-library information file.
	const char *mirtuFile = nullptr;
};

} // namespace lumoemu

#endif // LUMO_EMU_EMU_ARGS_HPP
