#include "Model.hpp"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>

#include "Messages.hpp"

namespace lumoemu {

namespace {

struct type_entry {
	const char *word;
	int size;
};

const type_entry types[] = {
	{"u8", 1}, {"u16", 2}, {"u32", 4}, {"u64", 8}, {"i8", 1}, {"i16", 2}, {"i32", 4}, {"i64", 8}, {"str", 0},
};

int parse_type(const char *word)
{
	for (size_t i = 0; i < sizeof(types) / sizeof(types[0]); i++) {
		if (strcmp(types[i].word, word) == 0)
			return (int) i;
	}
	error("parse_type", "cannot find matching type for '%s'", word);
	return -1;
}

int parse_arg(evspec &out, char *piece)
{
	// The piece is kept whole for the messages.
	char copy[evspecMaxSignature];
	strcpy(copy, piece);
	char *cursor = nullptr;
	char *word = strtok_r(piece, " \t", &cursor);
	if (word == nullptr) {
		error("parse_arg", "cannot parse type in argument '%s'", copy);
		return -1;
	}
	char *name = strtok_r(nullptr, " \t", &cursor);
	if (name == nullptr) {
		error("parse_arg", "cannot parse name in argument '%s'", copy);
		return -1;
	}
	if (strlen(name) >= evspecMaxName) {
		error("parse_arg", "argument name too long: %s", name);
		return -1;
	}
	int type = parse_type(word);
	if (type < 0) {
		error("parse_arg", "cannot determine type in argument '%s'", copy);
		return -1;
	}
	evspec_arg &arg = out.args[out.nargs];
	arg.type = type;
	arg.size = types[type].size;
	strcpy(arg.name, name);
	out.nargs++;
	return 0;
}

int parse_args(evspec &out, char *text)
{
	char *cursor = nullptr;
	for (char *piece = strtok_r(text, ",)", &cursor); piece != nullptr; piece = strtok_r(nullptr, ",)", &cursor)) {
		if (out.nargs >= evspecMaxArgs) {
			error("parse_args", "too many arguments");
			return -1;
		}
		char copy[evspecMaxSignature];
		strcpy(copy, piece);
		if (parse_arg(out, piece) != 0) {
			error("parse_args", "cannot parse argument '%s'", copy);
			return -1;
		}
	}
	return 0;
}

int parse_signature(evspec &out, char *buffer, const char *signature)
{
	size_t length = strlen(buffer);
	if (length < 3) {
		error("parse_signature", "signature too short: %s", signature);
		return -1;
	}
	for (int i = 0; i < 3; i++) {
		if (!isgraph((unsigned char) buffer[i])) {
			error("parse_signature", "invalid MCV: %s", signature);
			return -1;
		}
		out.mcv[i] = buffer[i];
	}
	out.mcv[3] = '\0';

	char *rest = buffer + 3;
	if (*rest == '+') {
		out.is_jumbo = 1;
		rest++;
		if (*rest == '\0') {
			error("parse_signature", "missing jumbo arguments in signature: %s", signature);
			return -1;
		}
	} else if (*rest == '\0') {
		return 0;
	}
	if (*rest != '(') {
		error("parse_signature", "expecting parenthesis '(' for arguments: %s", signature);
		return -1;
	}
	if (parse_args(out, rest + 1) != 0) {
		error("parse_signature", "cannot parse arguments: %s", signature);
		return -1;
	}
	if (out.nargs == 0) {
		error("parse_signature", "empty arguments: %s", signature);
		return -1;
	}
	return 0;
}

} // namespace

int ev_spec_compile(evspec &out, const char *signature)
{
	out = evspec();
	char buffer[evspecMaxSignature];
	if (strlen(signature) >= sizeof(buffer)) {
		error("ev_spec_compile", "signature too long: %s", signature);
		return -1;
	}
	strcpy(buffer, signature);
	if (parse_signature(out, buffer, signature) != 0) {
		error("ev_spec_compile", "cannot parse signature '%s'", signature);
		return -1;
	}
	int offset = out.is_jumbo ? 4 : 0;
	for (int i = 0; i < out.nargs; i++) {
		out.args[i].offset = offset;
		offset += out.args[i].size;
	}
	out.payload_size = offset;
	return 0;
}

int model_evspec_init(evspec_table &table, const model_spec &spec)
{
	if (spec.evlist[0].signature == nullptr) {
		error("model_evspec_init", "no events defined in model %s", spec.name);
		return -1;
	}
	size_t count = 0;
	while (spec.evlist[count].signature != nullptr)
		count++;
	try {
		table.records.assign(count, evspec());
		table.index.reserve(count);
	} catch (const std::bad_alloc &) {
		errno = ENOMEM;
		error("model_evspec_init", "calloc failed:");
		return -1;
	}

	for (size_t i = 0; i < count; i++) {
		const ev_decl &decl = spec.evlist[i];
		evspec &record = table.records[i];
		if (ev_spec_compile(record, decl.signature) != 0) {
			error("model_evspec_init", "cannot compile event declaration %s", decl.signature);
			return -1;
		}
		record.description = decl.description;
		if (table.index.count(record.mcv) != 0) {
			error("model_evspec_init", "duplicated MCV %s in model %s", record.mcv, spec.name);
			error("model_evspec_init", "cannot compile event declaration %s", decl.signature);
			return -1;
		}
		if (record.mcv[0] != (char) spec.id) {
			error("model_evspec_init", "bad MCV '%s' for model %s, should start with '%c'", record.mcv, spec.name,
				spec.id);
			error("model_evspec_init", "cannot compile event declaration %s", decl.signature);
			return -1;
		}
		table.index.emplace(record.mcv, &record);
	}
	return 0;
}

const evspec *model_evspec_find(const evspec_table &table, const char *mcv)
{
	auto found = table.index.find(mcv);
	return found == table.index.end() ? nullptr : found->second;
}

int model_register(model_registry &registry, model_spec &spec)
{
	unsigned char id = (unsigned char) spec.id;
	if (spec.name == nullptr) {
		error("model_register", "model %c missing name", spec.id);
		return -1;
	}
	if (registry.registered[id]) {
		error("model_register", "model %c already registered", spec.id);
		return -1;
	}
	if (spec.version == nullptr) {
		error("model_register", "model %s missing version", spec.name);
		return -1;
	}
	if (spec.evlist == nullptr) {
		error("model_register", "model %s missing evlist", spec.name);
		return -1;
	}
	if (spec.evspec != nullptr) {
		error("model_register", "model %s evspec must be NULL", spec.name);
		return -1;
	}
	evspec_table *table = new (std::nothrow) evspec_table();
	if (table == nullptr) {
		errno = ENOMEM;
		error("model_register", "calloc failed:");
		return -1;
	}
	if (model_evspec_init(*table, spec) != 0) {
		delete table;
		error("model_register", "model_evspec_init failed for model %s", spec.name);
		return -1;
	}
	// Compiled tables live until the process ends.
	spec.evspec = table;
	registry.spec[id] = &spec;
	registry.registered[id] = 1;
	debug("model_register", "registered model %c", spec.id);
	return 0;
}

int models_register(model_registry &registry)
{
	for (size_t i = 0; models[i] != nullptr; i++) {
		if (model_register(registry, *models[i]) != 0) {
			error("models_register", "model_register failed");
			return -1;
		}
	}
	return 0;
}

} // namespace lumoemu
