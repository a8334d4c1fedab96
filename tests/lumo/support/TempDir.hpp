/*
 * Ties one newly made directory under the system's temporary path to the lifetime of an object.
 */
#ifndef KORDO_TESTS_LUMO_TEMP_DIR_HPP
#define KORDO_TESTS_LUMO_TEMP_DIR_HPP

#include <cstdlib>
#include <filesystem>
#include <string>

// A fresh directory, removed with its contents at the end of the test.
class TempDir {
	std::string _path;

public:
	TempDir()
	{
		std::string pattern = (std::filesystem::temp_directory_path() / "lumo-test-XXXXXX").string();
		// mkdtemp overwrites the X characters in place, so pattern must be writable.
		char *made = mkdtemp(pattern.data());
		_path = (made != nullptr) ? made : "";
	}

	~TempDir()
	{
		std::error_code ignored;
		if (!_path.empty())
			std::filesystem::remove_all(_path, ignored);
	}

	// A copy's destructor would remove the directory while the other object still used it.
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;

	const std::string &path() const
	{
		return _path;
	}

	std::string operator/(const std::string &relative) const
	{
		return _path + "/" + relative;
	}
};

#endif // KORDO_TESTS_LUMO_TEMP_DIR_HPP
