// The model registry: the signature compiler and its messages, the version
// probe, the order of the registry steps and the built-in signature lists.

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "emu/Emu.hpp"
#include "emu/Model.hpp"
#include "emu/Models.hpp"
#include "lumo/emu/EmuTestSupport.hpp"

using namespace lumoemu;

namespace {

// Builds a list of n arguments with distinct names and a comma only between them: args(2) gives
// "u8 a0, u8 a1". The compiler test uses 16, the most it accepts, and 17.
std::string args(int n)
{
	std::string out;
	for (int i = 0; i < n; i++)
		out += (i ? ", u8 a" : "u8 a") + std::to_string(i);
	return out;
}

// One signature and the complete list of messages expected for it, innermost function first. The
// label only identifies the case when a check fails.
struct CompileCase {
	std::string label;
	std::string signature;
	// Empty: compiles.
	std::vector<std::string> errors;
};

// A parse failure is reported once per level, from the function that found it up to
// ev_spec_compile. The 256-character signature is the exception: it is refused before parsing and
// leaves a single line.
TEST(Registry, SignatureCompilerEdgeCases)
{
	// Four arguments of long names: 255 characters, and one more.
	auto longSignature = [](size_t lastName) {
		// The length adds up as "OB.(" 4, the first argument 3 + 58 = 61, three more of 5 + 58 =
		// 63 each, and the closing parenthesis: 4 + 61 + 189 + 1 = 255. A last name of 59 makes it
		// 256.
		std::string out = "OB.(";
		for (size_t i = 0; i < 4; i++)
			out += (i ? ", u8 " : "u8 ") + std::string(i < 3 ? 58 : lastName, (char) ('a' + i));
		return out + ")";
	};
	std::string s255 = longSignature(58);
	std::string s256 = longSignature(59);
	// The two cases only probe the limit if the lengths are exact, so the arithmetic is checked
	// before the table is built.
	ASSERT_EQ(s255.size(), 255u);
	ASSERT_EQ(s256.size(), 256u);
	// With this name the whole signature has 72 characters, far below the signature limit, so the
	// refusal comes from the name length alone. Names of 58 pass in the 255-character case.
	std::string name64(64, 'n');
	std::vector<CompileCase> cases = {
		{"255 characters", s255, {}},
		{"argument name of 64", "OB.(u8 " + name64 + ")",
			{"lumoemu: ERROR: parse_arg: argument name too long: " + name64,
				"lumoemu: ERROR: parse_args: cannot parse argument 'u8 " + name64 + "'",
				"lumoemu: ERROR: parse_signature: cannot parse arguments: OB.(u8 " + name64 + ")",
				"lumoemu: ERROR: ev_spec_compile: cannot parse signature 'OB.(u8 " + name64 + ")'"}},
		{"256 characters", s256, {"lumoemu: ERROR: ev_spec_compile: signature too long: " + s256}},
		{"no arguments", "OB.", {}},
		{"open parenthesis only", "OB.(",
			{"lumoemu: ERROR: parse_signature: empty arguments: OB.(",
				"lumoemu: ERROR: ev_spec_compile: cannot parse signature 'OB.('"}},
		{"empty parentheses", "OB.()",
			{"lumoemu: ERROR: parse_signature: empty arguments: OB.()",
				"lumoemu: ERROR: ev_spec_compile: cannot parse signature 'OB.()'"}},
		{"jumbo without arguments", "OB.+",
			{"lumoemu: ERROR: parse_signature: missing jumbo arguments in signature: OB.+",
				"lumoemu: ERROR: ev_spec_compile: cannot parse signature 'OB.+'"}},
		{"jumbo without parenthesis", "OB.+x",
			{"lumoemu: ERROR: parse_signature: expecting parenthesis '(' for arguments: OB.+x",
				"lumoemu: ERROR: ev_spec_compile: cannot parse signature 'OB.+x'"}},
		{"other fourth character", "OB.x",
			{"lumoemu: ERROR: parse_signature: expecting parenthesis '(' for arguments: OB.x",
				"lumoemu: ERROR: ev_spec_compile: cannot parse signature 'OB.x'"}},
		{"too short", "OB",
			{"lumoemu: ERROR: parse_signature: signature too short: OB",
				"lumoemu: ERROR: ev_spec_compile: cannot parse signature 'OB'"}},
		{"blank in the code", "O .",
			{"lumoemu: ERROR: parse_signature: invalid MCV: O .",
				"lumoemu: ERROR: ev_spec_compile: cannot parse signature 'O .'"}},
		{"16 arguments", "OB.(" + args(16) + ")", {}},
		{"17 arguments", "OB.(" + args(17) + ")",
			{"lumoemu: ERROR: parse_args: too many arguments",
				"lumoemu: ERROR: parse_signature: cannot parse arguments: OB.(" + args(17) + ")",
				"lumoemu: ERROR: ev_spec_compile: cannot parse signature 'OB.(" + args(17) + ")'"}},
		{"unknown type", "OB.(f32 x)",
			{"lumoemu: ERROR: parse_type: cannot find matching type for 'f32'",
				"lumoemu: ERROR: parse_arg: cannot determine type in argument 'f32'",
				"lumoemu: ERROR: parse_args: cannot parse argument 'f32 x'",
				"lumoemu: ERROR: parse_signature: cannot parse arguments: OB.(f32 x)",
				"lumoemu: ERROR: ev_spec_compile: cannot parse signature 'OB.(f32 x)'"}},
		{"missing name", "OB.(u32)",
			{"lumoemu: ERROR: parse_arg: cannot parse name in argument 'u32'",
				"lumoemu: ERROR: parse_args: cannot parse argument 'u32'",
				"lumoemu: ERROR: parse_signature: cannot parse arguments: OB.(u32)",
				"lumoemu: ERROR: ev_spec_compile: cannot parse signature 'OB.(u32)'"}},
	};
	for (const CompileCase &c : cases) {
		// A new capture for each case keeps the messages of earlier cases out of the comparison.
		MessageCapture messages;
		evspec spec = {};
		ev_decl decl = {c.signature.c_str(), "d"};
		int r = ev_spec_compile(&spec, &decl);
		EXPECT_EQ(r, c.errors.empty() ? 0 : -1) << c.label;
		// Whole lists are compared, so an additional message, a missing level or a changed order
		// fails as well as a wrong text.
		EXPECT_EQ(messages.lines(), c.errors) << c.label;
	}
}

// The arguments of a jumbo event start at offset 4, those of a plain event at 0. Each following
// offset is the sum of the sizes before it.
TEST(Registry, JumboOffsetsAndSizes)
{
	MessageCapture messages;
	evspec spec = {};
	ev_decl decl = {"6Yc+(u32 typeid, str label)", "creates"};
	ASSERT_EQ(ev_spec_compile(&spec, &decl), 0);
	EXPECT_STREQ(spec.mcv, "6Yc");
	EXPECT_EQ(spec.is_jumbo, 1);
	ASSERT_EQ(spec.nargs, 2);
	EXPECT_STREQ(spec.args[0].name, "typeid");
	EXPECT_EQ(spec.args[0].offset, 4u);
	EXPECT_EQ(spec.args[0].size, 4u);
	// The string starts after the u32, at 4 + 4 = 8, and counts with size 0, so payload_size
	// covers only the fixed part and stays 8.
	EXPECT_EQ(spec.args[1].type, EV_STR);
	EXPECT_EQ(spec.args[1].offset, 8u);
	EXPECT_EQ(spec.args[1].size, 0u);
	EXPECT_EQ(spec.payload_size, 8u);

	// Without the jumbo's leading 4 bytes the i64 takes 0 to 7 and the i32 starts at 8, which
	// gives a payload of 8 + 4 = 12.
	evspec plain = {};
	ev_decl mark = {"OM[(i64 value, i32 type)", "push"};
	ASSERT_EQ(ev_spec_compile(&plain, &mark), 0);
	EXPECT_EQ(plain.args[1].offset, 8u);
	EXPECT_EQ(plain.payload_size, 12u);
}

// Lists end with a pair of null pointers, so the first case, which holds nothing else, is a model
// without events. The other two fail on an entry, and a second message then names the declaration
// concerned.
TEST(Registry, ModelTablesRefuseDuplicatesAndForeignCodes)
{
	struct Case {
		std::vector<ev_decl> list;
		std::vector<std::string> errors;
	};
	std::vector<Case> cases = {
		{{{nullptr, nullptr}}, {"lumoemu: ERROR: model_evspec_init: no events defined in model test"}},
		{{{"OB.", "a"}, {"OB.", "b"}, {nullptr, nullptr}},
			{"lumoemu: ERROR: model_evspec_init: duplicated MCV OB. in model test",
				"lumoemu: ERROR: model_evspec_init: cannot compile event declaration OB."}},
		{{{"6B.", "a"}, {nullptr, nullptr}},
			{"lumoemu: ERROR: model_evspec_init: bad MCV '6B.' for model test, should start with 'O'",
				"lumoemu: ERROR: model_evspec_init: cannot compile event declaration 6B."}},
	};
	for (Case &c : cases) {
		MessageCapture messages;
		model_spec m = {"test", "1.0.0", 'O', c.list.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
		model_evspec table;
		EXPECT_EQ(model_evspec_init(&table, &m), -1);
		EXPECT_EQ(messages.lines(), c.errors);
	}
}

TEST(Registry, VersionParsing)
{
	struct Case {
		const char *text;
		int64_t major, minor, patch;
		std::string error;
	};
	std::vector<Case> cases = {
		{"1.1.0", 1, 1, 0, ""},
		{"1.1.0-x", 1, 1, 0, ""},
		{"10.20.30.40", 10, 20, 30, ""},
		{"1..0", 0, 0, 0, "lumoemu: ERROR: version_parse: missing minor number: 1..0"},
		{"1.x.0", 0, 0, 0, "lumoemu: ERROR: version_parse: failed to parse minor number: 1.x.0"},
		{"1.-1.0", 0, 0, 0, "lumoemu: ERROR: version_parse: invalid negative minor number: 1.-1.0"},
		{"1.1", 0, 0, 0, "lumoemu: ERROR: version_parse: missing patch number: 1.1"},
	};
	for (const Case &c : cases) {
		MessageCapture messages;
		version_number v = {};
		int r = version_parse(c.text, &v);
		EXPECT_EQ(r, c.error.empty() ? 0 : -1) << c.text;
		if (c.error.empty()) {
			EXPECT_EQ(v.major, c.major) << c.text;
			EXPECT_EQ(v.minor, c.minor) << c.text;
			EXPECT_EQ(v.patch, c.patch) << c.text;
		} else {
			// Guards the index below: without it, a failure that printed nothing would read past
			// the end of an empty list.
			ASSERT_FALSE(messages.lines().empty()) << c.text;
			EXPECT_EQ(messages.lines()[0], c.error);
		}
	}
	MessageCapture messages;
	version_number v;
	std::string longText(64, '1');
	EXPECT_EQ(version_parse(longText.c_str(), &v), -1);
	EXPECT_EQ(messages.lines().at(0), "lumoemu: ERROR: version_parse: version too long: " + longText);
}

// A system of threads that require the lumo model at given versions.
struct ProbeSystem {
	// The threads keep pointers into this vector, so it must not grow or shrink after the
	// constructor. Members are destroyed in reverse order, which makes the emulator go before the
	// threads it lists and the threads before their metadata.
	std::vector<json> metas;
	std::vector<std::unique_ptr<thread>> owned;
	emu e;

	explicit ProbeSystem(std::vector<json> requires) : metas(std::move(requires))
	{
		for (size_t i = 0; i < metas.size(); i++) {
			owned.push_back(std::make_unique<thread>());
			// Names count from 1, so the second entry of a case appears as thread.2 in the
			// expected messages.
			owned.back()->name = "thread." + std::to_string(i + 1);
			owned.back()->meta = &metas[i];
			e.sys.threads.push_back(owned.back().get());
		}
	}
};

// Wraps the requirements as {"lumo": {"require": req}}, the place where the probe looks for them.
// The case without requirements passes a bare object instead, to leave the key out.
json requiring(json req)
{
	json meta = json::object();
	meta["lumo"]["require"] = std::move(req);
	return meta;
}

TEST(Registry, VersionProbeTable)
{
	struct Case {
		const char *label;
		std::vector<json> metas;
		int result;
		std::vector<std::string> errors;
	};
	std::vector<Case> cases = {
		{"older patch", {requiring({{"lumo", "1.0.9"}})}, 1, {}},
		{"same version", {requiring({{"lumo", "1.1.0"}})}, 1, {}},
		{"suffix", {requiring({{"lumo", "1.1.0-x"}})}, 1, {}},
		{"not named", {requiring({{"quav", "2.0.0"}})}, 0, {}},
		{"not a text", {requiring({{"lumo", 1}})}, 0, {}},
		{"newer minor", {requiring({{"lumo", "1.2.0"}})}, -1,
			{"lumoemu: ERROR: should_enable: unsupported lumo model version (want 1.2.0, have 1.1.0) in thread.1",
				"lumoemu: ERROR: model_version_probe: cannot determine if model lumo must be enabled"}},
		{"other major", {requiring({{"lumo", "1.1.0"}}), requiring({{"lumo", "2.0.0"}})}, -1,
			{"lumoemu: ERROR: should_enable: unsupported lumo model version (want 2.0.0, have 1.1.0) in thread.2",
				"lumoemu: ERROR: model_version_probe: cannot determine if model lumo must be enabled"}},
		{"malformed", {requiring({{"lumo", "1.1"}})}, -1,
			{"lumoemu: ERROR: version_parse: missing patch number: 1.1",
				"lumoemu: ERROR: should_enable: cannot parse version 1.1 from thread thread.1",
				"lumoemu: ERROR: model_version_probe: cannot determine if model lumo must be enabled"}},
		{"no requirements", {json::object()}, -1,
			{"lumoemu: ERROR: should_enable: missing 'lumo.require' key in thread thread.1",
				"lumoemu: ERROR: model_version_probe: cannot determine if model lumo must be enabled"}},
	};
	for (Case &c : cases) {
		MessageCapture messages;
		ProbeSystem sys(c.metas);
		EXPECT_EQ(model_version_probe(&model_lumo, &sys.e), c.result) << c.label;
		EXPECT_EQ(messages.lines(), c.errors) << c.label;
	}
}

// Stands in for a model's version probe; 1 reports the model as enabled whatever the emulator
// holds.
int probeYes(emu *)
{
	return 1;
}

int probeFails(emu *)
{
	return -1;
}

// Registration follows the table; probing and the report follow the
// character order.
TEST(Registry, EnabledModelsInCharacterOrder)
{
	// The lists have different lengths so that the event counts in the report can be told apart.
	static const ev_decl listO[] = {{"OB.", "o"}, {nullptr, nullptr}};
	static const ev_decl listD[] = {{"DB.", "d"}, {"DC.", "d"}, {nullptr, nullptr}};
	static const ev_decl list6[] = {{"6B.", "6"}, {nullptr, nullptr}};
	model_spec o = {"oo", "1.0.0", 'O', listO, probeYes, nullptr, nullptr, nullptr, nullptr, nullptr};
	model_spec d = {"dd", "2.0.0", 'D', listD, probeYes, nullptr, nullptr, nullptr, nullptr, nullptr};
	model_spec six = {"six", "3.0.0", '6', list6, probeYes, nullptr, nullptr, nullptr, nullptr, nullptr};
	MessageCapture messages;
	emu e;
	// Registered as O, D, 6, but the characters sort as '6', 'D', 'O', so the report below must
	// come out in the reverse order.
	for (model_spec *m : {&o, &d, &six})
		ASSERT_EQ(model_register(e.models, m), 0);
	EXPECT_EQ(model_register(e.models, &o), -1);
	EXPECT_EQ(messages.lines("ERROR"), std::vector<std::string>{"lumoemu: ERROR: model_register: model O already registered"});
	// Drops the refusal just checked, so the next comparison sees only what model_probe prints.
	messages.clear();
	ASSERT_EQ(model_probe(&e), 0);
	EXPECT_EQ(messages.lines(), (std::vector<std::string>{
		"lumoemu: INFO: the following 3 models are enabled: ",
		"lumoemu: INFO:       six 3.0.0 '6' (1 events)",
		"lumoemu: INFO:        dd 2.0.0 'D' (2 events)",
		"lumoemu: INFO:        oo 1.0.0 'O' (1 events)",
	}));

	model_spec bad = {"bad", "1.0.0", 'K', listO, probeFails, nullptr, nullptr, nullptr, nullptr, nullptr};
	// A separate emulator, so the failing model is the only one probed and its message the only
	// one printed.
	emu other;
	static const ev_decl listK[] = {{"KB.", "k"}, {nullptr, nullptr}};
	// The events of a model must start with its own character, so listO does not fit 'K' and is
	// replaced before registration.
	bad.evlist = listK;
	ASSERT_EQ(model_register(other.models, &bad), 0);
	messages.clear();
	EXPECT_EQ(model_probe(&other), -1);
	EXPECT_EQ(messages.lines(), std::vector<std::string>{"lumoemu: ERROR: model_probe: probe failed for model 'K'"});
}

// Each row leaves out one field. Without a name the message can identify the model only by its
// character; the other two use the name.
TEST(Registry, RegistrationRefusesIncompleteDescriptors)
{
	static const ev_decl list[] = {{"OB.", "o"}, {nullptr, nullptr}};
	struct Case {
		model_spec spec;
		std::string error;
	};
	std::vector<Case> cases = {
		{{nullptr, "1.0.0", 'O', list, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, "model O missing name"},
		{{"x", nullptr, 'O', list, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, "model x missing version"},
		{{"x", "1.0.0", 'O', nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, "model x missing evlist"},
	};
	for (Case &c : cases) {
		MessageCapture messages;
		// All rows use the character 'O', so each gets its own registry and cannot collide with an
		// earlier one.
		emu e;
		EXPECT_EQ(model_register(e.models, &c.spec), -1);
		EXPECT_EQ(messages.lines(), std::vector<std::string>{"lumoemu: ERROR: model_register: " + c.error});
	}
}

// Every built-in list compiles, in table order, with its count; and the
// registry gives the descriptors' tables back when it goes.
TEST(Registry, BuiltInSignatures)
{
	// The rows stand in the order of the models table, because one index walks both.
	struct Expected {
		char id;
		const char *name;
		const char *version;
		int64_t events;
	};
	const Expected expected[] = {
		{'O', "lumo", "1.1.0", 18}, {'6', "kordo", "1.1.0", 67}, {'V', "quav", "2.6.0", 64},
		{'D', "pindo", "1.0.0", 16}, {'T', "dorsk", "1.0.0", 24}, {'M', "mpi", "1.0.0", 98},
		{'K', "kernel", "1.0.0", 2}, {'P', "openmp", "1.2.1", 68}, {'X', "mirtu", "1.0.0", 1},
	};
	{
		MessageCapture messages;
		emu e;
		ASSERT_EQ(models_register(&e), 0) << messages.text();
		int64_t total = 0;
		size_t i = 0;
		for (; models[i] != nullptr; i++) {
			// Stops before expected[i] is read past its nine rows if the table grows; the check of
			// i after the loop catches a table that became shorter.
			ASSERT_LT(i, 9u);
			EXPECT_EQ(models[i]->id, expected[i].id);
			EXPECT_STREQ(models[i]->name, expected[i].name);
			EXPECT_STREQ(models[i]->version, expected[i].version);
			ASSERT_NE(models[i]->evspec, nullptr);
			EXPECT_EQ(models[i]->evspec->nevents, expected[i].events) << models[i]->name;
			total += models[i]->evspec->nevents;
		}
		EXPECT_EQ(i, 9u);
		EXPECT_EQ(total, 358);

		const evspec *ohx = model_evspec_find(model_lumo.evspec, "OHx");
		ASSERT_NE(ohx, nullptr);
		EXPECT_EQ(ohx->payload_size, 16u);
		// Descriptions are kept as written, with the placeholders not filled in. The comparisons
		// are exact, down to the double blank in "stops  allocating memory".
		EXPECT_STREQ(ohx->description, "begins the execution on CPU %{cpu} created from %{tid} with tag %#llx{tag}");
		const evspec *xse = model_evspec_find(model_mirtu.evspec, "Xse");
		ASSERT_NE(xse, nullptr);
		EXPECT_EQ(xse->payload_size, 16u);
		EXPECT_STREQ(model_evspec_find(model_kordo.evspec, "6MA")->description, "stops  allocating memory");
		EXPECT_STREQ(model_evspec_find(model_kordo.evspec, "6W*")->description, "signals another worker to wake up");
		EXPECT_EQ(model_evspec_find(model_kordo.evspec, "6W*")->nargs, 0);
		EXPECT_STREQ(model_evspec_find(model_mpi.evspec, "MUi")->description, "enters MPI_Init()");
		// The code exists in no lumo list, whose events start with 'O'; a lookup that finds
		// nothing returns null.
		EXPECT_EQ(model_evspec_find(model_lumo.evspec, "6W["), nullptr);
		EXPECT_EQ(ev_arg_format(EV_U64), std::string("%llu"));
	}
	// Must stay outside the block: the emulator is destroyed at its end, and only then are the
	// tables gone. The descriptors are globals that outlive it, so a pointer left set would reach
	// whoever registers them next.
	for (size_t i = 0; models[i] != nullptr; i++)
		EXPECT_EQ(models[i]->evspec, nullptr);
}

} // namespace
