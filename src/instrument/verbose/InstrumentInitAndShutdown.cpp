#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include <InstrumentInitAndShutdown.hpp>

#include "InstrumentVerbose.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "support/config/ConfigVariable.hpp"
#include "support/config/ConfigVariableSet.hpp"
#include "system/RuntimeInfo.hpp"

namespace Instrument {
	using namespace Verbose;

	namespace {
		//! The file stream initialize opened, closed by shutdown; null when
		//! the log goes to a standard stream.
		std::ofstream *_outputFile = nullptr;

		std::string lowerCase(std::string const &text)
		{
			std::string result(text);
			for (char &c : result)
				c = (char) std::tolower((unsigned char) c);
			return result;
		}

		bool *flagOf(std::string const &name)
		{
			for (Area const &area : _areas) {
				if (name == area._name)
					return area._flag;
			}
			return nullptr;
		}
	}

	namespace Verbose {
		void applyAreas(std::vector<std::string> const &values)
		{
			// Inclusions first, then exclusions, so that an exclusion wins
			// wherever it stands in the list.
			for (std::string const &value : values) {
				std::string const name = lowerCase(value);
				if (name == "all") {
					for (Area const &area : _areas)
						*area._flag = true;
				} else if (bool *flag = flagOf(name)) {
					*flag = true;
				} else if (name.empty() || name[0] != '!' || flagOf(name.substr(1)) == nullptr) {
					FatalErrorHandler::warn("ignoring unknown '", name, "' verbose instrumentation");
				}
			}
			for (std::string const &value : values) {
				std::string const name = lowerCase(value);
				if (!name.empty() && name[0] == '!') {
					if (bool *flag = flagOf(name.substr(1)))
						*flag = false;
				}
			}
		}

		std::ostream *openOutput(std::string const &path)
		{
			// The standard streams are the process's own: opening their
			// device files anew would truncate a standard error redirected to
			// a file and then write over the program's later lines.
			if (path == "/dev/stderr")
				return &std::cerr;
			if (path == "/dev/stdout")
				return &std::cout;

			std::ofstream *file = new std::ofstream(path, std::ios::out | std::ios::trunc);
			if (!file->is_open()) {
				int const error = errno;
				delete file;
				FatalErrorHandler::warn(
					"cannot open the verbose instrumentation output file '", path, "' (", std::strerror(error),
					"); writing the log to standard error");
				return &std::cerr;
			}
			_outputFile = file;
			return file;
		}
	}

	template <>
	void initialize<Backend>()
	{
		RuntimeInfo::addEntry("instrumentation", "Instrumentation", "verbose");

		ConfigVariableSet<std::string> const areas("instrument.verbose.areas");
		applyAreas(std::vector<std::string>(areas.begin(), areas.end()));

		ConfigVariable<std::string> const outputFile("instrument.verbose.output_file");
		_output = openOutput(outputFile.getValue());

		_concurrentUnorderedListExternSlot = _concurrentUnorderedListSlotManager.getSlot();
	}

	template <>
	void shutdown<Backend>()
	{
		collect(true);
		_output->flush();
		if (_outputFile != nullptr) {
			_outputFile->close();
			delete _outputFile;
			_outputFile = nullptr;
		}
		// Lines logged from here on are collected by nobody.
		_output = nullptr;
	}
}
