// The signature compiler and the registration of the nine models, whose
// compiled records the dump decodes with.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "emu/Messages.hpp"
#include "emu/Model.hpp"

using namespace lumoemu;

namespace {

// The text is global because the sink is a plain function here. It outlives the Quiet object and
// is emptied when the next one is built.
std::string captured;

void capture(const char *line, size_t length, void *)
{
	captured.append(line, length);
}

// Sends messages to "captured" instead of their usual place while in scope. It sets no program
// name, so the expected texts start directly with "ERROR:".
struct Quiet {
	Quiet()
	{
		captured.clear();
		set_message_sink(capture, nullptr);
	}
	~Quiet()
	{
		set_message_sink(nullptr, nullptr);
	}
};

// Builds a signature with n distinct u8 arguments: manyArgs(2) gives "OB.(u8 a0, u8 a1)".
std::string manyArgs(int n)
{
	std::string text = "OB.(";
	for (int i = 0; i < n; i++)
		text += (i ? ", u8 a" : "u8 a") + std::to_string(i);
	return text + ")";
}

} // namespace

// Pairs valid signatures with faulty ones, several of them one step either side of a limit: 255
// characters in all, 16 arguments, and names of 63 characters.
TEST(ModelSignature, CompilesOrNamesTheFault)
{
	const std::string name63(63, 'n');
	// Four arguments are needed to reach the full length, since no name may exceed 63 characters.
	// The text has 211 characters before the last name, so 43 'm' and the closing parenthesis make
	// 255.
	std::string longest = "OB.(u8 " + name63 + ", u8 " + name63 + ", u8 " + name63 + ", u8 ";
	longest += std::string(255 - longest.size() - 1, 'm') + ")";
	ASSERT_EQ(longest.size(), 255u);
	// The third case replaces the parenthesis with "m)", giving 256 characters. Its last name is
	// still only 44 long, so nothing but the total length can be at fault.
	struct {
		std::string signature;
		// Empty: compiles.
		std::string message;
	} cases[] = {
		{"OB.", ""},
		{longest, ""},
		{longest.substr(0, 254) + "m)", "ERROR: ev_spec_compile: signature too long: "},
		{"OB", "ERROR: parse_signature: signature too short: OB"},
		{"O B", "ERROR: parse_signature: invalid MCV: O B"},
		{"OB.(", "ERROR: parse_signature: empty arguments: OB.("},
		{"OB.()", "ERROR: parse_signature: empty arguments: OB.()"},
		{"OB.+", "ERROR: parse_signature: missing jumbo arguments in signature: OB.+"},
		{"OB.x", "ERROR: parse_signature: expecting parenthesis '(' for arguments: OB.x"},
		{"OB.+x", "ERROR: parse_signature: expecting parenthesis '(' for arguments: OB.+x"},
		{manyArgs(16), ""},
		{manyArgs(17), "ERROR: parse_args: too many arguments"},
		{"OB.(u32)", "ERROR: parse_arg: cannot parse name in argument 'u32'"},
		{"OB.(u32 a, )", "ERROR: parse_arg: cannot parse type in argument ' '"},
		{"OB.(f32 a)", "ERROR: parse_type: cannot find matching type for 'f32'"},
		{"OB.(u8 " + std::string(64, 'n') + ")", "ERROR: parse_arg: argument name too long: "},
		{"OB.(u8 " + std::string(63, 'n') + ")", ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.signature);
		Quiet quiet;
		evspec spec;
		int status = ev_spec_compile(spec, c.signature.c_str());
		if (c.message.empty()) {
			EXPECT_EQ(status, 0) << captured;
		} else {
			EXPECT_EQ(status, -1);
			// Some expected messages stop before the part that repeats a long signature, so only
			// the beginning is compared.
			EXPECT_EQ(captured.substr(0, c.message.size()), c.message) << captured;
			// The chain ends with the compiler's own line.
			EXPECT_NE(captured.find("ERROR: ev_spec_compile: "), std::string::npos) << captured;
		}
	}
}

// Offsets count from the start of the payload as it lies in the record. In a jumbo event the
// 4-byte size comes first, so typeid is at 4 and label at 8.
TEST(ModelSignature, OffsetsFollowTheDeclarationOrder)
{
	evspec spec;
	ASSERT_EQ(ev_spec_compile(spec, "6Yc+(u32 typeid, str label)"), 0);
	EXPECT_STREQ(spec.mcv, "6Yc");
	EXPECT_EQ(spec.is_jumbo, 1);
	ASSERT_EQ(spec.nargs, 2);
	EXPECT_EQ(spec.args[0].offset, 4);
	EXPECT_EQ(spec.args[0].size, 4);
	EXPECT_EQ(spec.args[1].offset, 8);
	// A string has no fixed size and is recorded as 0, so payload_size covers only the part before
	// it: 4 bytes of size and 4 of typeid.
	EXPECT_EQ(spec.args[1].size, 0);
	EXPECT_EQ(spec.args[1].type, evspec_str);
	EXPECT_EQ(spec.payload_size, 8);

	// Compiles into the same record on purpose: is_jumbo was 1 and must go back to 0. The sizes 4
	// + 4 + 8 give the payload of 16 bytes.
	ASSERT_EQ(ev_spec_compile(spec, "OHx(i32 cpu, i32 tid, u64 tag)"), 0);
	EXPECT_EQ(spec.is_jumbo, 0);
	EXPECT_EQ(spec.args[2].offset, 8);
	EXPECT_EQ(spec.args[2].type, evspec_u64);
	EXPECT_STREQ(spec.args[2].name, "tag");
	EXPECT_EQ(spec.payload_size, 16);
}

TEST(ModelRegistry, RegistersTheNineModelsOnce)
{
	model_registry registry;
	ASSERT_EQ(models_register(registry), 0);
	// The number of events in each model; a model that gains or loses an event needs its entry
	// here changed.
	struct {
		char id;
		const char *name;
		size_t events;
	} expected[] = {
		{'O', "lumo", 18}, {'6', "kordo", 67}, {'V', "quav", 64}, {'D', "pindo", 16}, {'T', "dorsk", 24},
		{'M', "mpi", 98}, {'K', "kernel", 2}, {'P', "openmp", 68}, {'X', "mirtu", 1},
	};
	for (const auto &model : expected) {
		SCOPED_TRACE(model.name);
		// A plain char may be signed, so the id is converted before it is used as an index.
		unsigned char id = (unsigned char) model.id;
		ASSERT_TRUE(registry.registered[id]);
		EXPECT_STREQ(registry.spec[id]->name, model.name);
		EXPECT_EQ(registry.spec[id]->evspec->records.size(), model.events);
	}
	const evspec *tc = model_evspec_find(*registry.spec[(unsigned char) '6']->evspec, "6Tc");
	ASSERT_NE(tc, nullptr);
	EXPECT_STREQ(tc->description, "creates task %{taskid} with type %{typeid}");
	EXPECT_EQ(model_evspec_find(*registry.spec[(unsigned char) '6']->evspec, "6Zz"), nullptr);

	// The descriptors now hold their tables: registering again is refused.
	Quiet quiet;
	// The registry is new, yet the call fails, because the tables hang on the shared model
	// descriptors and not on the registry. It stops at the first model, so only "lumo" is named.
	model_registry again;
	EXPECT_EQ(models_register(again), -1);
	EXPECT_EQ(captured, "ERROR: model_register: model lumo evspec must be NULL\n"
			    "ERROR: models_register: model_register failed\n");
}

// Each broken descriptor must be refused with its exact chain of messages and must leave its slot
// in the registry free.
TEST(ModelRegistry, RefusesBrokenDescriptors)
{
	static const ev_decl ok[] = {{"ZAa", "a"}, {nullptr, nullptr}};
	static const ev_decl none[] = {{nullptr, nullptr}};
	// The signatures differ, but both have the MCV "ZAa". Events are looked up by MCV alone, so
	// this counts as a duplicate.
	static const ev_decl duplicated[] = {{"ZAa", "a"}, {"ZAa(u8 x)", "b"}, {nullptr, nullptr}};
	static const ev_decl foreign[] = {{"YAa", "a"}, {nullptr, nullptr}};
	static const ev_decl broken[] = {{"ZA", "a"}, {nullptr, nullptr}};
	struct {
		model_spec spec;
		std::string message;
	} cases[] = {
		{{nullptr, "1.0.0", 'Z', ok, nullptr}, "ERROR: model_register: model Z missing name\n"},
		{{"z", nullptr, 'Z', ok, nullptr}, "ERROR: model_register: model z missing version\n"},
		{{"z", "1.0.0", 'Z', nullptr, nullptr}, "ERROR: model_register: model z missing evlist\n"},
		{{"z", "1.0.0", 'Z', none, nullptr},
			"ERROR: model_evspec_init: no events defined in model z\n"
			"ERROR: model_register: model_evspec_init failed for model z\n"},
		{{"z", "1.0.0", 'Z', duplicated, nullptr},
			"ERROR: model_evspec_init: duplicated MCV ZAa in model z\n"
			"ERROR: model_evspec_init: cannot compile event declaration ZAa(u8 x)\n"
			"ERROR: model_register: model_evspec_init failed for model z\n"},
		{{"z", "1.0.0", 'Z', foreign, nullptr},
			"ERROR: model_evspec_init: bad MCV 'YAa' for model z, should start with 'Z'\n"
			"ERROR: model_evspec_init: cannot compile event declaration YAa\n"
			"ERROR: model_register: model_evspec_init failed for model z\n"},
		{{"z", "1.0.0", 'Z', broken, nullptr},
			"ERROR: parse_signature: signature too short: ZA\n"
			"ERROR: ev_spec_compile: cannot parse signature 'ZA'\n"
			"ERROR: model_evspec_init: cannot compile event declaration ZA\n"
			"ERROR: model_register: model_evspec_init failed for model z\n"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.message);
		Quiet quiet;
		model_registry registry;
		EXPECT_EQ(model_register(registry, c.spec), -1);
		// The whole text is compared, so an additional message or a changed order of the lines
		// fails the test.
		EXPECT_EQ(captured, c.message);
		EXPECT_FALSE(registry.registered[(unsigned char) 'Z']);
	}

	// A new Quiet empties the text left by the last case, so the comparison below sees only the
	// second registration.
	Quiet quiet;
	model_registry registry;
	model_spec first = {"z", "1.0.0", 'Z', ok, nullptr};
	// Another name does not help: models are registered by their id, and 'Z' is taken by the
	// first.
	model_spec second = {"z2", "1.0.0", 'Z', ok, nullptr};
	ASSERT_EQ(model_register(registry, first), 0);
	EXPECT_EQ(model_register(registry, second), -1);
	EXPECT_EQ(captured, "ERROR: model_register: model Z already registered\n");
	// A table lives as long as its descriptor, here the test's.
	delete first.evspec;
}
