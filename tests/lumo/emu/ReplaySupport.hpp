#ifndef KORDO_TESTS_LUMO_EMU_REPLAY_SUPPORT_HPP
#define KORDO_TESTS_LUMO_EMU_REPLAY_SUPPORT_HPP

// An in-process replay of a trace written by the test writer, for the tests
// of the models.

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "emu/Emu.hpp"
#include "lumo/emu/EmuTestSupport.hpp"
#include "lumo/vistel/VistelCheck.hpp"

// A replay of a fixture trace, kept for inspection.
struct Replay {
	using Thread = testtrace::Thread;

	TempDir dir;
	std::unique_ptr<MessageCapture> messages;
	std::unique_ptr<lumoemu::emu> e = std::make_unique<lumoemu::emu>();
	// The last emu_step result: 1 at the end, -1 after a failure.
	int result = 0;

	explicit Replay(const std::vector<Thread> &threads, std::vector<std::string> options = {})
	{
		setenv("LUMO_CONFIG_DIR", LUMO_SHIPPED_CONFIG_DIR, 1);
		testtrace::writeTrace(dir.path(), threads);
		messages = std::make_unique<MessageCapture>(dir.path());
		std::vector<std::string> args = {"lumoemu"};
		args.insert(args.end(), options.begin(), options.end());
		args.push_back(dir.path());
		std::vector<char *> argv;
		for (std::string &a : args)
			argv.push_back(a.data());
		argv.push_back(nullptr);
		result = lumoemu::emu_init(e.get(), (int) args.size(), argv.data());
		if (result != 0)
			return;
		result = lumoemu::emu_connect(e.get());
		if (result != 0)
			return;
		messages->clear();
		while ((result = lumoemu::emu_step(e.get())) == 0) {
		}
	}

	lumoemu::thread *th(size_t i)
	{
		return e->sys.threads.at(i);
	}

	std::vector<std::string> errors() const
	{
		return messages->lines("ERROR");
	}

	// Finishes the models and writes the traces; the checker's verdict.
	void finishAndCheck(int expectedFinish = 0)
	{
		EXPECT_EQ(lumoemu::emu_finish(e.get()), expectedFinish) << messages->text();
		vistel::CheckResult check = vistel::checkTraceDir(dir.path());
		EXPECT_TRUE(check.ok()) << check.errorText();
	}
};

#endif // KORDO_TESTS_LUMO_EMU_REPLAY_SUPPORT_HPP
