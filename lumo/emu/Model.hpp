#ifndef LUMO_EMU_MODEL_HPP
#define LUMO_EMU_MODEL_HPP

// Emulation models and their event signatures.
//
// Every event code (MCV: model, category, value) starts with the character
// of the model that understands it.  A model is one static descriptor: name,
// version, character, the list of its signatures with a description each,
// and up to five operations.  The registry compiles every signature into a
// record that says how to read the event's payload:
//
//   "OAr(i32 cpu, i32 tid)"        two arguments at offsets 0 and 4
//   "6Yc+(u32 typeid, str label)"  jumbo: after the 32-bit size, typeid at
//                                  4 and the NUL-ended label at 8
//
// Types u8 u16 u32 u64 i8 i16 i32 i64 (little-endian) and str (size 0, so
// only last in a jumbo event); at most 16 arguments of names below 64
// characters, signatures below 256.
//
// Registration follows the table's order; probe, create, connect, event and
// finish follow ascending character order.  Single-threaded.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumoemu {

struct emu;

constexpr int maxEvArgs = 16;
constexpr size_t maxSignature = 256;
constexpr size_t maxArgName = 64;
constexpr size_t maxVersion = 64;

enum ev_arg_type {
	EV_U8 = 0,
	EV_U16 = 1,
	EV_U32 = 2,
	EV_U64 = 3,
	EV_I8 = 4,
	EV_I16 = 5,
	EV_I32 = 6,
	EV_I64 = 7,
	EV_STR = 8,
};

// One event of a model: the signature and its description template.
struct ev_decl {
	const char *signature;
	const char *description;
};

struct ev_arg {
	size_t size;
	// From the start of the payload.
	size_t offset;
	int type;
	char name[maxArgName];
};

struct evspec {
	char mcv[4];
	int is_jumbo;
	int nargs;
	ev_arg args[maxEvArgs];
	size_t payload_size;
	const char *description;
};

// The compiled signatures of one model, in list order, and their index.
struct model_evspec {
	std::vector<evspec> evs;
	int64_t nevents = 0;
	std::unordered_map<std::string, const evspec *> byMcv;
};

using model_op = int (*)(emu *e);

struct model_spec {
	const char *name;
	const char *version;
	int id;
	const ev_decl *evlist;
	model_op probe;
	model_op create;
	model_op connect;
	model_op event;
	model_op finish;
	// Filled by registration.
	model_evspec *evspec;
};

// The nine descriptors in table order, ended by null.
extern model_spec *const models[];

struct model_registry {
	model_spec *spec[256] = {};
	int registered[256] = {};
	int enabled[256] = {};
	// Compiled tables of the registered models, freed with the registry (the
	// descriptors' evspec is cleared then).
	std::vector<std::unique_ptr<model_evspec>> tables;

	model_registry() = default;
	model_registry(const model_registry &) = delete;
	model_registry &operator=(const model_registry &) = delete;
	~model_registry();
};

// Default print format of an argument type.
const char *ev_arg_format(int type);

// Compiles one signature; 0 or -1 after the messages.
int ev_spec_compile(evspec *spec, const ev_decl *decl);
int model_evspec_init(model_evspec *table, const model_spec *model);
const evspec *model_evspec_find(const model_evspec *table, const char *mcv);

struct version_number {
	int64_t major;
	int64_t minor;
	int64_t patch;
};
int version_parse(const char *text, version_number *out);

// 1 when a thread requires the model at a compatible version, 0 when none
// requires it, -1 on error.
int model_version_probe(const model_spec *model, emu *e);

int model_register(model_registry &reg, model_spec *model);
// Every descriptor in table order into a registry of its own, for a reader
// of traces without an emulator; the descriptors belong to one registry at a
// time.
int models_register(model_registry &reg);
int models_register(emu *e);
int model_probe(emu *e);
int model_create(emu *e);
int model_connect(emu *e);
int model_event(emu *e);
int model_finish(emu *e);

} // namespace lumoemu

#endif // LUMO_EMU_MODEL_HPP
