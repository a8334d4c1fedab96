#ifndef KORDO_TESTS_FPGA_STDERR_WRITES_HPP
#define KORDO_TESTS_FPGA_STDERR_WRITES_HPP

// Records what the code under test writes on stderr, one entry per write
// that reaches the stream's file, while it lives.  The stream is unbuffered
// like stderr, so each fprintf is one write.  Not for threads that write on
// stderr meanwhile.
#include <cstdio>
#include <string>
#include <vector>

namespace fpga_test {

class StderrWrites {
	FILE *_saved;
	FILE *_stream;
	std::vector<std::string> _writes;

	static ssize_t record(void *cookie, const char *data, size_t size)
	{
		static_cast<StderrWrites *>(cookie)->_writes.emplace_back(data, size);
		return static_cast<ssize_t>(size);
	}

public:
	StderrWrites()
	{
		cookie_io_functions_t functions{nullptr, record, nullptr, nullptr};
		_stream = fopencookie(this, "w", functions);
		setvbuf(_stream, nullptr, _IONBF, 0);
		_saved = stderr;
		stderr = _stream;
	}
	~StderrWrites()
	{
		stderr = _saved;
		fclose(_stream);
	}
	StderrWrites(const StderrWrites &) = delete;
	StderrWrites &operator=(const StderrWrites &) = delete;

	const std::vector<std::string> &writes() const { return _writes; }
	std::string text() const
	{
		std::string all;
		for (const std::string &write : _writes)
			all += write;
		return all;
	}
};

} // namespace fpga_test

#endif // KORDO_TESTS_FPGA_STDERR_WRITES_HPP
