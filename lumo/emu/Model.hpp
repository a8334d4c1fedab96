#ifndef LUMO_EMU_MODEL_HPP
#define LUMO_EMU_MODEL_HPP

// The emulator's models as the trace utilities see them: one static
// descriptor per model with its name, version, character and list of event
// signatures, and the registry that compiles those lists into signature
// records, by which an event's payload is decoded.
//
// Signature syntax: the three MCV characters, '+' for a jumbo event, then
// optionally "(type name, ...)" with at most 16 arguments of the types
// below.  Arguments lie packed in the payload in declaration order from
// offset 0 (4 for a jumbo event, after its 32-bit size); a "str" argument is
// a NUL-terminated text of size 0, sensible only last in a jumbo event.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumoemu {

enum evspec_type {
	evspec_u8 = 0,
	evspec_u16 = 1,
	evspec_u32 = 2,
	evspec_u64 = 3,
	evspec_i8 = 4,
	evspec_i16 = 5,
	evspec_i32 = 6,
	evspec_i64 = 7,
	evspec_str = 8,
};

constexpr int evspecMaxArgs = 16;
constexpr size_t evspecMaxName = 64;
constexpr size_t evspecMaxSignature = 256;

struct evspec_arg {
	int size = 0;
	// From the start of the payload.
	int offset = 0;
	int type = 0;
	char name[evspecMaxName] = {};
};

// The compiled form of one signature.
struct evspec {
	char mcv[4] = {};
	int is_jumbo = 0;
	int nargs = 0;
	evspec_arg args[evspecMaxArgs];
	// Sum of the argument sizes, plus 4 for a jumbo event.
	int payload_size = 0;
	const char *description = nullptr;
};

// One entry of a model's list; the list ends with a null signature.
struct ev_decl {
	const char *signature;
	const char *description;
};

// A model's compiled list: the records in list order and an index by MCV.
struct evspec_table {
	std::vector<evspec> records;
	std::unordered_map<std::string, const evspec *> index;
};

struct model_spec {
	const char *name;
	const char *version;
	int id;
	const ev_decl *evlist;
	// Filled by registration.
	evspec_table *evspec;
};

// The nine models, in registration order, ending with a null entry.
extern model_spec *const models[];

// Registered models by character.
struct model_registry {
	model_spec *spec[256] = {};
	int registered[256] = {};
};

// Compiles the descriptor's list into table.  0, or -1 after the chain of
// messages ending with "cannot compile event declaration %s".
int model_evspec_init(evspec_table &table, const model_spec &spec);
// Compiles one signature; the record's description is left to the caller.
// 0 or -1.
int ev_spec_compile(evspec &out, const char *signature);
// The record of an MCV, or null.
const evspec *model_evspec_find(const evspec_table &table, const char *mcv);

// Checks and compiles one descriptor and stores it under its character.
// 0 or -1.
int model_register(model_registry &registry, model_spec &spec);
// Every descriptor of models, in table order; 0, or -1 after "model_register
// failed".
int models_register(model_registry &registry);

} // namespace lumoemu

#endif // LUMO_EMU_MODEL_HPP
