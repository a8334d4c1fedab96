#ifndef KORDO_TESTS_LUMO_LUMO_TEST_SUPPORT_HPP
#define KORDO_TESTS_LUMO_LUMO_TEST_SUPPORT_HPP

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <lumo.h>

#include "lumo/support/Child.hpp"

inline std::string procPath(const std::string &root, const std::string &loom, int pid)
{
	return root + "/loom." + loom + "/proc." + std::to_string(pid) + "/";
}

// The thread templates add "/" after a process path that ends in "/".
inline std::string threadPath(const std::string &root, const std::string &loom, int pid, int tid)
{
	return procPath(root, loom, pid) + "/thread." + std::to_string(tid);
}

template <typename T>
std::vector<uint8_t> bytesOf(T value)
{
	std::vector<uint8_t> bytes(sizeof(T));
	memcpy(bytes.data(), &value, sizeof(T));
	return bytes;
}

// An event built the way callers build one: from zeros, with one
// lumo_payload_add per field.
inline lumo_ev makeEvent(const char *mcv, uint64_t clock, const std::vector<std::vector<uint8_t>> &fields = {})
{
	lumo_ev ev;
	memset(&ev, 0, sizeof(ev));
	lumo_ev_set_mcv(&ev, mcv);
	lumo_ev_set_clock(&ev, clock);
	for (const auto &field : fields)
		lumo_payload_add(&ev, field.data(), (int) field.size());
	return ev;
}

// A normal event of exactly size bytes (12, or 14 to 28).
inline lumo_ev eventOfSize(const char *mcv, uint64_t clock, size_t size)
{
	std::vector<std::vector<uint8_t>> fields;
	if (size > 12)
		fields.push_back(std::vector<uint8_t>(size - 12, 0xa5));
	return makeEvent(mcv, clock, fields);
}

inline void expectAbort(const ChildResult &result, const std::string &err)
{
	EXPECT_TRUE(result.aborted) << "exited=" << result.exited << " code=" << result.exitCode;
	EXPECT_EQ(result.err, err);
}

inline void expectClean(const ChildResult &result)
{
	EXPECT_TRUE(result.exited && result.exitCode == 0) << result.err;
}

#endif // KORDO_TESTS_LUMO_LUMO_TEST_SUPPORT_HPP
