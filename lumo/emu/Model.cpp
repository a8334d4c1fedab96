/*
 * Compiles the event signatures that models declare into lookup tables, decides which models a
 * trace needs, and runs their operations. The registry is indexed by the model's id byte:
 * registering fills a slot, probing marks it enabled, and the later steps pass over slots that are
 * not enabled. Registration must therefore come first and probing second. A model is normally
 * enabled because the metadata of some thread requires a compatible version of it. An event finds
 * its model through the first character of its MCV.
 */
#include "Model.hpp"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "DebugMessage.hpp"
#include "Emu.hpp"
#include "Messages.hpp"

namespace lumoemu {

namespace {

// A str has size 0 because its type does not fix its length.
struct arg_type_info {
	const char *word;
	size_t size;
	const char *format;
};

const arg_type_info arg_types[] = {
	{"u8", 1, "%u"},
	{"u16", 2, "%u"},
	{"u32", 4, "%u"},
	{"u64", 8, "%llu"},
	{"i8", 1, "%d"},
	{"i16", 2, "%d"},
	{"i32", 4, "%d"},
	{"i64", 8, "%lld"},
	{"str", 0, "%s"},
};
constexpr int numArgTypes = sizeof(arg_types) / sizeof(arg_types[0]);

// The result is an index into arg_types; it is kept as the argument's type and is what
// ev_arg_format takes.
int parse_type(const char *word)
{
	for (int i = 0; i < numArgTypes; i++)
		if (strcmp(arg_types[i].word, word) == 0)
			return i;
	error("parse_type", "cannot find matching type for '%s'", word);
	return -1;
}

// One "type name" piece of an argument list.
int parse_arg(ev_arg *arg, char *piece)
{
	char *save = nullptr;
	char *word = strtok_r(piece, " \t", &save);
	// A piece made only of blanks ends up here, as in "(u8 a, )".
	if (word == nullptr) {
		error("parse_arg", "cannot parse type in argument '%s'", piece);
		return -1;
	}
	char *name = strtok_r(nullptr, " \t", &save);
	if (name == nullptr) {
		error("parse_arg", "cannot parse name in argument '%s'", word);
		return -1;
	}
	// A name of exactly maxArgName characters is refused too, which leaves a place for the NUL
	// that strcpy adds.
	if (strlen(name) >= maxArgName) {
		error("parse_arg", "argument name too long: %s", name);
		return -1;
	}
	int type = parse_type(word);
	if (type < 0) {
		error("parse_arg", "cannot determine type in argument '%s'", word);
		return -1;
	}
	arg->type = type;
	arg->size = arg_types[type].size;
	strcpy(arg->name, name);
	return 0;
}

int parse_args(evspec *spec, char *args)
{
	char *save = nullptr;
	// strtok_r treats a run of separators as one, so empty pieces are skipped and do not count as
	// arguments.
	for (char *piece = strtok_r(args, ",)", &save); piece != nullptr; piece = strtok_r(nullptr, ",)", &save)) {
		if (spec->nargs >= maxEvArgs) {
			error("parse_args", "too many arguments");
			return -1;
		}
		// parse_arg cuts its piece apart, so the message needs an untouched copy. It fits because
		// the piece comes from a signature already shorter than maxSignature.
		char copy[maxSignature];
		strcpy(copy, piece);
		if (parse_arg(&spec->args[spec->nargs], piece) != 0) {
			error("parse_args", "cannot parse argument '%s'", copy);
			return -1;
		}
		spec->nargs++;
	}
	return 0;
}

// Splits a signature such as "ABc+(u32 x)" into the MCV "ABc", the jumbo mark '+' and the argument
// list. The buffer is cut up on the way, hence the copy in full for the messages.
int parse_signature(evspec *spec, char *sig)
{
	size_t n = strlen(sig);
	if (n < 3) {
		error("parse_signature", "signature too short: %s", sig);
		return -1;
	}
	for (int i = 0; i < 3; i++) {
		if (!isgraph((unsigned char) sig[i])) {
			error("parse_signature", "invalid MCV: %s", sig);
			return -1;
		}
	}
	char full[maxSignature];
	strcpy(full, sig);
	memcpy(spec->mcv, sig, 3);
	spec->mcv[3] = '\0';

	char *p = sig + 3;
	if (*p == '+') {
		spec->is_jumbo = 1;
		p++;
		if (*p == '\0') {
			error("parse_signature", "missing jumbo arguments in signature: %s", full);
			return -1;
		}
		if (*p != '(') {
			error("parse_signature", "expecting parenthesis '(' for arguments: %s", full);
			return -1;
		}
	} else if (*p == '\0') {
		// A bare MCV is a complete signature without arguments; only a jumbo event must have some.
		return 0;
	} else if (*p != '(') {
		error("parse_signature", "expecting parenthesis '(' for arguments: %s", full);
		return -1;
	}
	p++;
	if (parse_args(spec, p) != 0) {
		error("parse_signature", "cannot parse arguments: %s", full);
		return -1;
	}
	// "ABc()" arrives here, since the list yields no piece at all.
	if (spec->nargs == 0) {
		error("parse_signature", "empty arguments: %s", full);
		return -1;
	}
	return 0;
}

} // namespace

const char *ev_arg_format(int type)
{
	if (type < 0 || type >= numArgTypes)
		return nullptr;
	return arg_types[type].format;
}

// The spec must be zeroed beforehand: parsing counts nargs up from its current value and sets
// is_jumbo only for a '+'.
int ev_spec_compile(evspec *spec, const ev_decl *decl)
{
	char sig[maxSignature];
	size_t n = strlen(decl->signature);
	if (n >= maxSignature) {
		error("ev_spec_compile", "signature too long: %s", decl->signature);
		return -1;
	}
	memcpy(sig, decl->signature, n + 1);
	if (parse_signature(spec, sig) != 0) {
		error("ev_spec_compile", "cannot parse signature '%s'", decl->signature);
		return -1;
	}
	// Arguments are packed without padding, from 0 or, for a jumbo event, from 4. "ABc+(u32 x, str
	// s)" puts x at 4 and s at 8, and payload_size is 8 because the str adds nothing.
	size_t offset = spec->is_jumbo ? 4 : 0;
	for (int i = 0; i < spec->nargs; i++) {
		spec->args[i].offset = offset;
		offset += spec->args[i].size;
	}
	spec->payload_size = offset;
	spec->description = decl->description;
	return 0;
}

int model_evspec_init(model_evspec *table, const model_spec *model)
{
	const ev_decl *list = model->evlist;
	if (list[0].signature == nullptr) {
		error("model_evspec_init", "no events defined in model %s", model->name);
		return -1;
	}
	size_t count = 0;
	// The list ends at the first entry with a null signature.
	while (list[count].signature != nullptr)
		count++;
	evspec zero;
	memset(&zero, 0, sizeof(zero));
	// byMcv stores pointers into evs, so evs gets its full size here and must not grow afterwards.
	table->evs.assign(count, zero);
	table->byMcv.clear();
	table->nevents = (int64_t) count;
	for (size_t i = 0; i < count; i++) {
		evspec *spec = &table->evs[i];
		if (ev_spec_compile(spec, &list[i]) != 0) {
			error("model_evspec_init", "cannot compile event declaration %s", list[i].signature);
			return -1;
		}
		if (table->byMcv.count(spec->mcv) != 0) {
			error("model_evspec_init", "duplicated MCV %s in model %s", spec->mcv, model->name);
			error("model_evspec_init", "cannot compile event declaration %s", list[i].signature);
			return -1;
		}
		// model_event picks the model by this character, so an event declared under another one
		// would never reach this model.
		if (spec->mcv[0] != (char) model->id) {
			error("model_evspec_init", "bad MCV '%s' for model %s, should start with '%c'", spec->mcv, model->name, model->id);
			error("model_evspec_init", "cannot compile event declaration %s", list[i].signature);
			return -1;
		}
		table->byMcv.emplace(spec->mcv, spec);
	}
	return 0;
}

// Reads at most three characters of mcv, so it need not end in a NUL after them. An unknown event
// and a null table both give null.
const evspec *model_evspec_find(const model_evspec *table, const char *mcv)
{
	if (table == nullptr)
		return nullptr;
	auto found = table->byMcv.find(std::string(mcv, strnlen(mcv, 3)));
	return found != table->byMcv.end() ? found->second : nullptr;
}

// ---- Versions ----

namespace {

const char *const part_names[3] = {"major", "minor", "patch"};

// Converts the text from start up to, but not including, end. It is copied first because strtoll
// needs a NUL to stop at; anything left over, as in "1x", and a number out of range are refused.
int parse_part(const char *text, const char *start, const char *end, const char *what, int64_t *out)
{
	if (start == end) {
		error("version_parse", "missing %s number: %s", what, text);
		return -1;
	}
	std::string digits(start, (size_t) (end - start));
	errno = 0;
	char *stop = nullptr;
	long long v = strtoll(digits.c_str(), &stop, 10);
	if (errno != 0 || stop == digits.c_str() || *stop != '\0') {
		error("version_parse", "failed to parse %s number: %s", what, text);
		return -1;
	}
	if (v < 0) {
		error("version_parse", "invalid negative %s number: %s", what, text);
		return -1;
	}
	*out = (int64_t) v;
	return 0;
}

} // namespace

int version_parse(const char *text, version_number *out)
{
	if (text == nullptr) {
		error("version_parse", "version is NULL");
		return -1;
	}
	if (strlen(text) >= maxVersion) {
		error("version_parse", "version too long: %s", text);
		return -1;
	}
	int64_t parts[3];
	const char *p = text;
	// Major and minor must each end at a '.', while patch ends at '.', '-' or the end of the text.
	// "1.2.3-rc1" gives 1, 2, 3 and ignores the rest; "1.2" parses the 2, then reports the patch
	// number missing.
	for (int i = 0; i < 3; i++) {
		const char *end;
		if (i < 2) {
			end = strchr(p, '.');
			if (end == nullptr) {
				// No separator: the rest is this part and the next is missing.
				if (parse_part(text, p, p + strlen(p), part_names[i], &parts[i]) != 0)
					return -1;
				error("version_parse", "missing %s number: %s", part_names[i + 1], text);
				return -1;
			}
		} else {
			end = p + strcspn(p, ".-");
		}
		if (parse_part(text, p, end, part_names[i], &parts[i]) != 0)
			return -1;
		p = (*end != '\0') ? end + 1 : end;
	}
	// Written only once all three parts are good, so a failure leaves out unchanged.
	out->major = parts[0];
	out->minor = parts[1];
	out->patch = parts[2];
	return 0;
}

namespace {

// Goes through all threads even after one has asked for the model, because each request must be
// compatible. It only ever sets wanted to 1, so the caller must clear it first.
int should_enable(const model_spec *model, const version_number &have, emu *e, int *wanted)
{
	for (thread *th : e->sys.threads) {
		if (th->meta == nullptr) {
			error("should_enable", "missing metadata for thread %s", th->name.c_str());
			return -1;
		}
		const json *req = json_dotget(*th->meta, "lumo.require");
		if (req == nullptr || !req->is_object()) {
			error("should_enable", "missing 'lumo.require' key in thread %s", th->name.c_str());
			return -1;
		}
		auto member = req->find(model->name);
		// A thread that does not name the model, or gives something other than a text, has no say
		// in enabling it.
		if (member == req->end() || !member->is_string())
			continue;
		std::string text = member->get<std::string>();
		version_number want;
		if (version_parse(text.c_str(), &want) != 0) {
			error("should_enable", "cannot parse version %s from thread %s", text.c_str(), th->name.c_str());
			return -1;
		}
		// The major numbers must be equal and the minor wanted may not exceed ours; patch is
		// ignored. With 1.4.0 here, 1.2.9 is accepted, but 1.5.0 and 2.0.0 are refused.
		if (want.major != have.major || want.minor > have.minor) {
			error("should_enable", "unsupported %s model version (want %s, have %s) in %s", model->name, text.c_str(),
				model->version, th->name.c_str());
			return -1;
		}
		*wanted = 1;
	}
	return 0;
}

} // namespace

// Returns 1 to enable the model, 0 to leave it off and -1 on error, the values model_probe expects
// from a probe.
int model_version_probe(const model_spec *model, emu *e)
{
	version_number have;
	if (version_parse(model->version, &have) != 0) {
		error("model_version_probe", "cannot parse version %s", model->version ? model->version : "(null)");
		return -1;
	}
	int wanted = 0;
	if (should_enable(model, have, e, &wanted) != 0) {
		error("model_version_probe", "cannot determine if model %s must be enabled", model->name);
		return -1;
	}
	if (wanted)
		LUMOEMU_DEBUG("model_version_probe", "model %s enabled", model->name);
	else
		LUMOEMU_DEBUG("model_version_probe", "model %s disabled", model->name);
	return wanted;
}

// ---- The registry ----

model_registry::~model_registry()
{
	// The model specs can outlive the registry, which owns the tables they point to. Clearing the
	// pointers leaves none dangling and lets the models be registered again, as model_register
	// insists on a null evspec.
	for (int c = 0; c < 256; c++)
		if (registered[c] && spec[c] != nullptr)
			spec[c]->evspec = nullptr;
}

int model_register(model_registry &reg, model_spec *model)
{
	// A plain char may be negative, so the id is converted to an index from 0 to 255.
	int c = (unsigned char) model->id;
	if (model->name == nullptr) {
		error("model_register", "model %c missing name", model->id);
		return -1;
	}
	if (reg.registered[c]) {
		error("model_register", "model %c already registered", model->id);
		return -1;
	}
	if (model->version == nullptr) {
		error("model_register", "model %s missing version", model->name);
		return -1;
	}
	if (model->evlist == nullptr) {
		error("model_register", "model %s missing evlist", model->name);
		return -1;
	}
	if (model->evspec != nullptr) {
		error("model_register", "model %s evspec must be NULL", model->name);
		return -1;
	}
	auto table = std::make_unique<model_evspec>();
	if (model_evspec_init(table.get(), model) != 0) {
		error("model_register", "model_evspec_init failed for model %s", model->name);
		return -1;
	}
	// The pointer stays valid when the list of tables grows, because only the owning pointers
	// move, not the tables. Nothing in the model or the registry changes before this point, so a
	// failed registration leaves both as they were.
	model->evspec = table.get();
	reg.tables.push_back(std::move(table));
	reg.spec[c] = model;
	reg.registered[c] = 1;
	LUMOEMU_DEBUG("model_register", "registered model %c", model->id);
	return 0;
}

int models_register(model_registry &reg)
{
	// The array of models ends with a null pointer. A failure stops the loop, and models
	// registered before it stay registered.
	for (int i = 0; models[i] != nullptr; i++) {
		if (model_register(reg, models[i]) != 0) {
			error("models_register", "model_register failed");
			return -1;
		}
	}
	return 0;
}

int models_register(emu *e)
{
	return models_register(e->models);
}

int model_probe(emu *e)
{
	model_registry &reg = e->models;
	int nenabled = 0;
	for (int c = 0; c < 256; c++) {
		// A model without a probe is never enabled, not even with -a.
		if (!reg.registered[c] || reg.spec[c]->probe == nullptr)
			continue;
		int r = reg.spec[c]->probe(e);
		if (r < 0) {
			error("model_probe", "probe failed for model '%c'", c);
			return -1;
		}
		// With -a a probe result of 0 is overridden, but a negative one has already ended the run.
		if (r > 0 || e->args.enableAllModels) {
			reg.enabled[c] = 1;
			nenabled++;
		}
	}
	if (nenabled == 0) {
		// This is no error by itself, but the first event would then fail in model_event.
		warning("no models enabled");
		return 0;
	}
	if (e->args.enableAllModels)
		info("all %d models are enabled (-a): ", nenabled);
	else
		info("the following %d models are enabled: ", nenabled);
	for (int c = 0; c < 256; c++) {
		if (!reg.enabled[c])
			continue;
		const model_spec *m = reg.spec[c];
		info(" %8s %s '%c' (%" PRId64 " events)", m->name, m->version, c, m->evspec->nevents);
	}
	return 0;
}

int model_create(emu *e)
{
	model_registry &reg = e->models;
	for (int c = 0; c < 256; c++) {
		// An enabled slot is always a registered one, so its spec can be used without a further
		// check.
		if (!reg.enabled[c] || reg.spec[c]->create == nullptr)
			continue;
		if (reg.spec[c]->create(e) != 0) {
			error("model_create", "create failed for model '%c'", c);
			return -1;
		}
	}
	return 0;
}

int model_connect(emu *e)
{
	model_registry &reg = e->models;
	for (int c = 0; c < 256; c++) {
		if (!reg.enabled[c] || reg.spec[c]->connect == nullptr)
			continue;
		if (reg.spec[c]->connect(e) != 0) {
			error("model_connect", "connect failed for model '%c'", c);
			return -1;
		}
		LUMOEMU_DEBUG("model_connect", "connect for model %c ok", c);
	}
	return 0;
}

int model_event(emu *e)
{
	model_registry &reg = e->models;
	int c = (unsigned char) e->ev->mcv[0];
	// This must come first: the spec of an unregistered slot may not be used, not even for its
	// name in a message.
	if (!reg.registered[c]) {
		error("model_event", "model not registered for event %s", e->ev->mcv);
		return -1;
	}
	const model_spec *m = reg.spec[c];
	if (!reg.enabled[c]) {
		error("model_event", "model %s not enabled for event %s", m->name, e->ev->mcv);
		info("missing call to lumo_thread_require(\"%s\", \"%s\")?", m->name, m->version);
		return -1;
	}
	// An enabled model without an event operation accepts its events and ignores them.
	if (m->event == nullptr)
		return 0;
	if (m->event(e) != 0) {
		error("model_event", "event() failed for '%s' model", m->name);
		return -1;
	}
	return 0;
}

// Unlike create and connect, this goes on after a failure, so every enabled model gets to finish;
// the failure is returned at the end.
int model_finish(emu *e)
{
	model_registry &reg = e->models;
	int failed = 0;
	for (int c = 0; c < 256; c++) {
		if (!reg.enabled[c] || reg.spec[c]->finish == nullptr)
			continue;
		if (reg.spec[c]->finish(e) != 0) {
			error("model_finish", "finish failed for model '%c'", c);
			failed = 1;
		}
	}
	return failed ? -1 : 0;
}

} // namespace lumoemu
