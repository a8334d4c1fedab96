/*
 * Turns a board description into calls on the process's board, one line at a time and in file
 * order. A bitinfo line attaches an FPGA, which the dma-limit, kernel and model lines after it
 * then configure; fault lines go straight to the board and need no FPGA. The first bad line stops
 * the reading with its place in the error text, and what earlier lines set up stays.
 */
#include "BoardFile.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "HardwareModel.hpp"
#include "SimulatedFpga.hpp"

namespace simboard {

namespace {

const struct {
	int _error;
	const char *_name;
} errorNames[] = {
	{EPERM, "EPERM"}, {ENOENT, "ENOENT"}, {EINTR, "EINTR"}, {EIO, "EIO"}, {ENXIO, "ENXIO"},
	{EBADF, "EBADF"}, {EAGAIN, "EAGAIN"}, {ENOMEM, "ENOMEM"}, {EACCES, "EACCES"}, {EFAULT, "EFAULT"},
	{EBUSY, "EBUSY"}, {ENODEV, "ENODEV"}, {EINVAL, "EINVAL"}, {ENFILE, "ENFILE"}, {EMFILE, "EMFILE"},
	{ENOTTY, "ENOTTY"}, {ENOSPC, "ENOSPC"}, {ENOSYS, "ENOSYS"},
};

// "boards/a.board" gives "boards", and a bare file name gives ".", so block paths can be joined in
// both cases.
std::string folderOf(const std::string &path)
{
	const size_t slash = path.rfind('/');
	return (slash == std::string::npos) ? std::string(".") : path.substr(0, slash);
}

bool readBytes(const std::string &path, std::vector<uint8_t> &bytes)
{
	std::ifstream file(path, std::ios::binary);
	if (!file)
		return false;
	bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
	return true;
}

// 64 bits whatever long is: accelerator types are 40 bits wide.
bool number64(const std::string &text, uint64_t &value)
{
	if (text.empty())
		return false;
	char *end;
	errno = 0;
	// Base 0 takes decimal, 0x and leading-zero octal. The end pointer must reach the end of the
	// text, so "12x" is refused, and errno reports overflow.
	value = strtoull(text.c_str(), &end, 0);
	return errno == 0 && *end == '\0';
}

bool number(const std::string &text, unsigned long &value)
{
	if (text.empty())
		return false;
	char *end;
	errno = 0;
	value = strtoul(text.c_str(), &end, 0);
	return errno == 0 && *end == '\0';
}

// The process's FPGAs and models: they live as long as the process.
struct ProcessHardware {
	std::vector<uint8_t> _block;
	std::shared_ptr<SimulatedFpga> _fpga;
	std::unique_ptr<HardwareModel> _model;
};

ProcessHardware &processHardware()
{
	// Never deleted, so no destructor takes the hardware away at exit while other code may still
	// use it.
	static ProcessHardware *hardware = new ProcessHardware();
	return *hardware;
}

} // namespace

int errorFromName(const std::string &name)
{
	for (const auto &entry : errorNames) {
		if (name == entry._name)
			return entry._error;
	}
	unsigned long value;
	// Since 0 means "no such error", only 1 to 4095 count as numbers: "5" gives 5, "4096" gives 0.
	return (number(name, value) && value > 0 && value < 4096) ? static_cast<int>(value) : 0;
}

std::string errorName(int error)
{
	for (const auto &entry : errorNames) {
		if (error == entry._error)
			return entry._name;
	}
	return std::to_string(error);
}

bool loadBoardFile(const std::string &path, std::string &error)
{
	std::ifstream file(path);
	if (!file) {
		error = "cannot read the board description " + path;
		return false;
	}
	Board &board = Board::get();
	std::string text;
	// The loop's header counts the line, so blank and comment lines skipped by continue still keep
	// the numbers right.
	for (unsigned lineNumber = 1; std::getline(file, text); ++lineNumber) {
		const std::string where = path + ":" + std::to_string(lineNumber) + ": ";
		const size_t comment = text.find('#');
		if (comment != std::string::npos)
			text.erase(comment);
		std::istringstream line(text);
		std::vector<std::string> words{std::istream_iterator<std::string>(line), std::istream_iterator<std::string>()};
		if (words.empty())
			continue;

		// Stays the default version if the line gives none; the model branch reuses it for the
		// frequency.
		unsigned long value = VF_BITINFO_SUPPORTED_VERSION;
		if (words[0] == "bitinfo" && (words.size() == 2 || (words.size() == 3 && number(words[2], value)))) {
			std::vector<uint8_t> block;
			const std::string blockPath = (words[1][0] == '/') ? words[1] : folderOf(path) + "/" + words[1];
			if (!readBytes(blockPath, block)) {
				error = where + "cannot read the block " + blockPath;
				return false;
			}
			ProcessHardware &hardware = processHardware();
			// A model serves the block it was made for.
			hardware._model.reset();
			// Kept for the model, which is made only when a later kernel or model line asks for
			// it.
			hardware._block = block;
			hardware._fpga = attachBitinfo(block, static_cast<uint32_t>(value));
			continue;
		}

		ProcessHardware &hardware = processHardware();
		uint64_t limit;
		if (words[0] == "dma-limit" && words.size() == 2 && number64(words[1], limit) && hardware._fpga) {
			hardware._fpga->setDmaLimit(limit);
			continue;
		}
		uint64_t type;
		if (words[0] == "kernel" && words.size() == 3 && number64(words[1], type) && hardware._fpga
				&& kernels::byName(words[2])) {
			// Whichever of kernel and model comes first makes the model, and later lines share it.
			if (!hardware._model)
				hardware._model = std::make_unique<HardwareModel>(hardware._fpga, hardware._block);
			hardware._model->registerKernel(type, kernels::byName(words[2]));
			continue;
		}
		if (words[0] == "model" && words.size() <= 2 && hardware._fpga
				&& (words.size() == 1 || number(words[1], value))) {
			if (!hardware._model)
				hardware._model = std::make_unique<HardwareModel>(hardware._fpga, hardware._block);
			hardware._model->setFrequency(words.size() == 2 ? value : 100000000);
			hardware._model->start();
			continue;
		}

		Operation operation;
		unsigned long call;
		if (words[0] == "fault" && words.size() == 5 && operationFromName(words[1], operation)
				&& number(words[3], call) && call > 0 && errorFromName(words[4]) != 0) {
			// "-" becomes an empty path, which stands for any device file.
			board.plan(Fault{operation, (words[2] == "-") ? std::string() : words[2], static_cast<unsigned>(call),
				errorFromName(words[4])});
			continue;
		}
		// Unknown words, wrong word counts, bad numbers and items that lack their bitinfo line all
		// end here.
		error = where + "not a board item: " + text;
		return false;
	}
	return true;
}

} // namespace simboard
