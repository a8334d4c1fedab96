#include "Metadata.hpp"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace lumoemu {

namespace {

// Builds the document from the parser's events, refusing a member name that
// its object already holds and nesting past the limit.  The stack holds the
// open containers, innermost last; only the innermost one grows, so the
// pointers to the others stay valid.
class Builder : public nlohmann::json_sax<json> {
	json _root;
	std::vector<json *> _open;
	// Member name of the next value when the innermost container is an object.
	std::string _key;
	bool _failed = false;

	bool put(json value)
	{
		if (_open.empty()) {
			_root = std::move(value);
			return true;
		}
		json &container = *_open.back();
		if (container.is_array()) {
			container.push_back(std::move(value));
			return true;
		}
		if (container.contains(_key)) {
			_failed = true;
			return false;
		}
		container.emplace(_key, std::move(value));
		return true;
	}

	bool open(json empty)
	{
		if (_open.size() >= (size_t) jsonMaxNesting) {
			_failed = true;
			return false;
		}
		if (!put(std::move(empty)))
			return false;
		// The value just put is the last one of its container.
		_open.push_back(_open.empty() ? &_root : &_open.back()->back());
		return true;
	}

public:
	bool null() override
	{
		return put(nullptr);
	}
	bool boolean(bool value) override
	{
		return put(value);
	}
	bool number_integer(number_integer_t value) override
	{
		return put(value);
	}
	bool number_unsigned(number_unsigned_t value) override
	{
		return put(value);
	}
	bool number_float(number_float_t value, const string_t &) override
	{
		return put(value);
	}
	bool string(string_t &value) override
	{
		return put(std::move(value));
	}
	bool binary(binary_t &) override
	{
		_failed = true;
		return false;
	}
	bool start_object(std::size_t) override
	{
		return open(json::object());
	}
	bool key(string_t &value) override
	{
		_key = std::move(value);
		return true;
	}
	bool end_object() override
	{
		_open.pop_back();
		return true;
	}
	bool start_array(std::size_t) override
	{
		return open(json::array());
	}
	bool end_array() override
	{
		_open.pop_back();
		return true;
	}
	bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
	{
		_failed = true;
		return false;
	}

	bool failed() const
	{
		return _failed;
	}

	json take()
	{
		return std::move(_root);
	}
};

} // namespace

std::optional<json> json_parse_with_comments(const char *text, size_t length)
{
	Builder builder;
	bool parsed = false;
	try {
		parsed = json::sax_parse(text, text + length, &builder, nlohmann::detail::input_format_t::json,
			/* strict */ true, /* ignore_comments */ true);
	} catch (const std::exception &) {
		parsed = false;
	}
	if (!parsed || builder.failed())
		return std::nullopt;
	return builder.take();
}

const json *json_dotget(const json &object, const char *key)
{
	const json *current = &object;
	const char *part = key;
	for (;;) {
		if (!current->is_object())
			return nullptr;
		const char *dot = strchr(part, '.');
		size_t length = (dot != nullptr) ? (size_t) (dot - part) : strlen(part);
		auto found = current->find(std::string(part, length));
		if (found == current->end())
			return nullptr;
		current = &*found;
		if (dot == nullptr)
			return current;
		part = dot + 1;
	}
}

std::optional<double> json_dotget_number(const json &object, const char *key)
{
	const json *value = json_dotget(object, key);
	if (value == nullptr || !value->is_number())
		return std::nullopt;
	return value->get<double>();
}

const char *json_dotget_string(const json &object, const char *key)
{
	const json *value = json_dotget(object, key);
	if (value == nullptr || !value->is_string())
		return nullptr;
	return value->get_ref<const json::string_t &>().c_str();
}

int json_number_to_int(double number)
{
	// JSON has no NaN; the guard keeps the conversion defined all the same.
	if (std::isnan(number))
		return 0;
	if (number <= (double) INT_MIN)
		return INT_MIN;
	if (number >= (double) INT_MAX)
		return INT_MAX;
	return (int) number;
}

int json_dotget_int(const json &object, const char *key)
{
	std::optional<double> number = json_dotget_number(object, key);
	return number ? json_number_to_int(*number) : 0;
}

} // namespace lumoemu
