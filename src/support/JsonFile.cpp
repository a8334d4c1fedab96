/*
 * Moves a property tree between memory and one path on disk. The constructor checks the path and
 * allocates an empty tree, loadData replaces the tree's contents from the file, and storeData
 * truncates the file and writes the tree out.
 */
#include <cassert>
#include <fstream>
#include <locale>
#include <sys/stat.h>

#include <boost/property_tree/json_parser.hpp>

#include "JsonFile.hpp"
#include "lowlevel/FatalErrorHandler.hpp"

JsonFile::JsonFile(const std::string &path) :
	_path(path),
	_fileExists(false),
	_rootNode(nullptr)
{
	struct stat status;
	// Any stat failure, not just a missing file, counts as absent. storeData does not update the
	// flag, so loadData stays a no-op after a first store.
	_fileExists = (stat(_path.c_str(), &status) == 0);
	_rootNode = new JsonNode<double>();
}

JsonFile::~JsonFile()
{
	delete _rootNode;
}

void JsonFile::clearFile()
{
	assert(_rootNode != nullptr);
	_rootNode->clear();
}

void JsonFile::loadData()
{
	if (!_fileExists)
		return;

	// Parsed into a local tree, so a syntax error halfway through leaves the current one intact.
	boost::property_tree::ptree tree;
	try {
		boost::property_tree::read_json(_path, tree, std::locale());
	} catch (const boost::property_tree::json_parser_error &) {
		FatalErrorHandler::warn("JSON error when trying to load data from '", _path, "'");
		return;
	}

	assert(_rootNode != nullptr);
	*_rootNode = JsonNode<double>(tree);
}

void JsonFile::storeData()
{
	std::ofstream file(_path.c_str(), std::ios_base::out | std::ios_base::trunc);
	FatalErrorHandler::failIf(!file.is_open(), "Unable to create a file in '", _path, "'");
	assert(_rootNode != nullptr);

	boost::property_tree::write_json(file, _rootNode->getInnerNode(), true);
	file.flush();
	file.close();
}
