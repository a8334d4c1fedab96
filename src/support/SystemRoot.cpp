#include <cassert>

#include "SystemRoot.hpp"

namespace {
	//! Built on first use, so that a static initialiser of any translation
	//! unit may read it.
	std::string &root()
	{
		static std::string value;
		return value;
	}
}

void SystemRoot::set(const std::string &newRoot)
{
	root() = newRoot;
}

const std::string &SystemRoot::get()
{
	return root();
}

std::string SystemRoot::path(const std::string &absolutePath)
{
	assert(!absolutePath.empty() && absolutePath[0] == '/');
	return root() + absolutePath;
}
