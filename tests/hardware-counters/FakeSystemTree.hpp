#ifndef KORDO_TESTS_FAKE_SYSTEM_TREE_HPP
#define KORDO_TESTS_FAKE_SYSTEM_TREE_HPP

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

// A few kernel files in a temporary folder, for the runtime to read in place
// of the real ones (SystemRoot::set(tree.root())).  Removed with the object.
class FakeSystemTree {
	std::string _root;

	void makeParents(const std::string &relativePath)
	{
		for (size_t slash = relativePath.find('/'); slash != std::string::npos; slash = relativePath.find('/', slash + 1))
			mkdir((_root + "/" + relativePath.substr(0, slash)).c_str(), 0700);
	}

public:
	//! The folder of RAPL zones, relative to the root.
	static constexpr const char *powercap = "sys/class/powercap/intel-rapl";

	//! The cpuinfo lines that pass the RAPL check.
	static constexpr const char *intelCpuinfo = "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\n";

	FakeSystemTree()
	{
		char pattern[] = "/tmp/kordo-system-root-XXXXXX";
		const char *made = mkdtemp(pattern);
		_root = (made != nullptr) ? made : "";
	}

	~FakeSystemTree()
	{
		const std::string command = "rm -rf '" + _root + "'";
		if (std::system(command.c_str()) != 0) {
		}
	}

	FakeSystemTree(const FakeSystemTree &) = delete;
	FakeSystemTree &operator=(const FakeSystemTree &) = delete;

	const std::string &root() const
	{
		return _root;
	}

	std::string path(const std::string &relativePath) const
	{
		return _root + "/" + relativePath;
	}

	//! Writes the file (and its folders), replacing what it held.
	void write(const std::string &relativePath, const std::string &text)
	{
		makeParents(relativePath);
		std::ofstream(path(relativePath)) << text;
	}

	void remove(const std::string &relativePath)
	{
		unlink(path(relativePath).c_str());
	}

	//! The folder of package p's zone (subdomain -1) or of its sub-domain,
	//! relative to the root.
	static std::string zone(int package, int subdomain = -1)
	{
		std::string folder = std::string(powercap) + "/intel-rapl:" + std::to_string(package);
		if (subdomain >= 0)
			folder += "/intel-rapl:" + std::to_string(package) + ":" + std::to_string(subdomain);
		return folder;
	}

	//! A zone with its name and its energy counter in microjoules.
	void domain(int package, int subdomain, const std::string &name, unsigned long long energy)
	{
		write(zone(package, subdomain) + "/name", name + "\n");
		setEnergy(package, subdomain, energy);
	}

	void setEnergy(int package, int subdomain, unsigned long long energy)
	{
		write(zone(package, subdomain) + "/energy_uj", std::to_string(energy) + "\n");
	}

	//! One Intel processor and, per package, its own zone only, every
	//! counter at 0.
	void intelPackages(int packages)
	{
		write("proc/cpuinfo", intelCpuinfo);
		for (int p = 0; p < packages; p++)
			domain(p, -1, "package-" + std::to_string(p), 0);
	}
};

#endif // KORDO_TESTS_FAKE_SYSTEM_TREE_HPP
