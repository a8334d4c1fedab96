#ifndef KORDO_JSON_NODE_HPP
#define KORDO_JSON_NODE_HPP

#include <cassert>
#include <istream>
#include <locale>
#include <sstream>
#include <string>
#include <type_traits>

#include <boost/optional.hpp>

#include <boost/property_tree/ptree.hpp>

#include "lowlevel/FatalErrorHandler.hpp"

//! One node of a JSON document held as a Boost property tree: its own data
//! text and an ordered list of labelled children.  Values of T are stored as
//! text through the tree's stream conversion.  Dotted labels are paths
//! ("a.b"); direct labels name a child whole.  No lock: a node belongs to one
//! thread at a time.
template <typename T = double>
class JsonNode {
public:
	typedef boost::property_tree::ptree inner_node_t;

private:
	inner_node_t _node;

	//! The tree's own stream conversion (the whole text must be one value),
	//! written out because the tree's translator trips a false
	//! uninitialised-use warning of the optimiser.
	template <typename V>
	static inline bool convert(const std::string &text, V &output)
	{
		if constexpr (std::is_same<V, std::string>::value) {
			output = text;
			return true;
		} else {
			std::istringstream stream(text);
			stream.imbue(std::locale());
			V value;
			stream >> value;
			if (!stream.eof())
				stream >> std::ws;
			if (stream.fail() || stream.bad() || stream.get() != std::char_traits<char>::eof())
				return false;
			output = value;
			return true;
		}
	}

	//! The first direct child of that label in document order, or null.
	inline const inner_node_t *findDirect(const std::string &label) const
	{
		for (const auto &child : _node) {
			if (child.first == label)
				return &child.second;
		}
		return nullptr;
	}

	inline inner_node_t *findDirect(const std::string &label)
	{
		return const_cast<inner_node_t *>(static_cast<const JsonNode *>(this)->findDirect(label));
	}

public:
	JsonNode() : _node()
	{
	}

	JsonNode(const inner_node_t &node) : _node(node)
	{
	}

	JsonNode(const JsonNode &other) = default;
	JsonNode &operator=(const JsonNode &other) = default;

	inline const inner_node_t &getInnerNode() const
	{
		return _node;
	}

	inline void clear()
	{
		_node.clear();
	}

	//! A direct child with exactly this label exists.
	inline bool childNodeExists(const std::string &label) const
	{
		return _node.find(label) != _node.not_found();
	}

	//! A direct child with this label exists, has no children and holds a
	//! non-empty text.
	inline bool dataExists(const std::string &label) const
	{
		auto it = _node.find(label);
		if (it == _node.not_found())
			return false;
		return it->second.empty() && !it->second.data().empty();
	}

	//! A copy of the child at the dotted path; the caller checks that it
	//! exists first.
	inline JsonNode getChildNode(const std::string &label) const
	{
		return JsonNode(_node.get_child(label));
	}

	//! Appends a copy of the node as a new last child; an existing child of
	//! the same label stays.  The label is not split at dots.
	inline void addChildNode(const std::string &label, const JsonNode &node)
	{
		_node.push_back(inner_node_t::value_type(label, node.getInnerNode()));
	}

	//! Sets the value at the dotted path, creating missing levels.
	inline void addData(const std::string &label, const T &data)
	{
		_node.put(label, data);
	}

	//! Sets the value of an existing direct child.
	inline void replaceData(const std::string &label, const T &data)
	{
		assert(childNodeExists(label) && "childNodeExists(label)");
		_node.put(label, data);
	}

	//! Reads the value at the dotted path as V.  False, with a warning and
	//! the output untouched, when the path is missing or does not convert.
	template <typename V>
	inline bool getData(const std::string &label, V &output) const
	{
		boost::optional<const inner_node_t &> child = _node.get_child_optional(label);
		if (child && convert(child->data(), output))
			return true;
		FatalErrorHandler::warn("Could not convert JSON data with label: ", label);
		return false;
	}

	// Direct-label forms of the dotted operations: the label names one
	// direct child whole, dots included, so any text can be a label.  Where
	// several children share the label, the first in document order is
	// meant.

	//! A copy of the direct child; the caller checks that it exists first.
	inline JsonNode getDirectChildNode(const std::string &label) const
	{
		const inner_node_t *child = findDirect(label);
		assert(child != nullptr && "childNodeExists(label)");
		return JsonNode(*child);
	}

	//! Sets the value of the direct child, appending the child when there is
	//! none; whatever the child held before goes, so that it holds the value
	//! alone.  A text is stored as it is; other values through the tree's
	//! stream conversion.
	template <typename V>
	inline void addDirectData(const std::string &label, const V &data)
	{
		inner_node_t *child = findDirect(label);
		if (child == nullptr)
			child = &_node.push_back(inner_node_t::value_type(label, inner_node_t()))->second;
		child->clear();
		if constexpr (std::is_convertible<V, std::string>::value)
			child->put_value(std::string(data));
		else
			child->put_value(data);
	}

	//! Reads the direct child's value as V, as getData does.
	template <typename V>
	inline bool getDirectData(const std::string &label, V &output) const
	{
		const inner_node_t *child = findDirect(label);
		if (child != nullptr && convert(child->data(), output))
			return true;
		FatalErrorHandler::warn("Could not convert JSON data with label: ", label);
		return false;
	}

	//! Calls function(label, node) for every direct child in document order,
	//! with a copy of the child.
	template <typename F>
	inline void traverseChildrenNodes(F function) const
	{
		for (const auto &child : _node)
			function(child.first, JsonNode(child.second));
	}
};

#endif // KORDO_JSON_NODE_HPP
