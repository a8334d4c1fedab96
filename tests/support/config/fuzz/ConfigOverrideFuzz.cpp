// Fuzz target of the override and condition parser: KORDO_CONFIG_OVERRIDE and
// kordo_config_assert texts are split as the runtime splits them, and every
// value is read as each kind of option reads it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/config/ConfigParser.hpp"
#include "support/config/ConfigSupport.hpp"

namespace {
	void readAsEveryKind(const std::string &name, const std::string &value, const std::string &op)
	{
		bool flag;
		double number;
		uint64_t integer;
		std::string text;
		StringifiedMemorySize size;
		(void) ConfigSupport::parseCompletely(value, flag);
		(void) ConfigSupport::parseCompletely(value, number);
		(void) ConfigSupport::parseCompletely(value, integer);
		(void) ConfigSupport::parseCompletely(value, text);
		(void) ConfigSupport::parseCompletely(value, size);
		(void) StringSupport::parseMemory(value.c_str());
		(void) name.size();
		(void) op.size();
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string options((const char *) data, size);
	(void) ConfigParser::splitOptions(options, false, readAsEveryKind);
	(void) ConfigParser::splitOptions(options, true, readAsEveryKind);
	return 0;
}
