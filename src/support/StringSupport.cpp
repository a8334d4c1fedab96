#include "StringSupport.hpp"

#include <cstdlib>

size_t StringSupport::parseMemory(const char *text)
{
	char *end = nullptr;
	size_t value = (size_t) std::strtoull(text, &end, 0);

	int steps = 0;
	switch (*end) {
		case 'E': case 'e': steps++; [[fallthrough]];
		case 'P': case 'p': steps++; [[fallthrough]];
		case 'T': case 't': steps++; [[fallthrough]];
		case 'G': case 'g': steps++; [[fallthrough]];
		case 'M': case 'm': steps++; [[fallthrough]];
		case 'K': case 'k': steps++; break;
		default: break;
	}

	// One shift of 10 bits per step: a single shift by the whole amount would
	// exceed a 32-bit size_t's width for T, P and E.
	for (int step = 0; step < steps; step++)
		value <<= 10;
	return value;
}

size_t StringSupport::findOperator(const std::string &text, bool isCondition, std::string &op)
{
	if (!isCondition) {
		size_t position = text.find('=');
		if (position != std::string::npos)
			op = "=";
		return position;
	}

	// List order, not position in the text, decides between operators.
	static const char *const conditionOperators[] = {"==", "!=", ">=", "<=", ">", "<"};
	for (const char *candidate : conditionOperators) {
		size_t position = text.find(candidate);
		if (position != std::string::npos) {
			op = candidate;
			return position;
		}
	}
	return std::string::npos;
}
