#ifndef KORDO_SYSTEM_ROOT_HPP
#define KORDO_SYSTEM_ROOT_HPP

#include <string>

//! The directory below which the runtime reads the kernel's files ("/proc",
//! "/sys").  It is empty in every real run, so the real files are read;
//! tests point it at a small tree of their own.  Nothing outside the tests
//! sets it: neither the configuration nor the environment can move it.
//!
//! Not thread-safe: set only while no other thread reads kernel files (a
//! test's single-threaded set-up and tear-down).
namespace SystemRoot {
	//! root: a directory without a trailing "/", or empty for the real files.
	void set(const std::string &root);

	//! The current root, empty for the real files.
	const std::string &get();

	//! The file to open for the kernel's absolute path (beginning with "/").
	std::string path(const std::string &absolutePath);
}

#endif // KORDO_SYSTEM_ROOT_HPP
