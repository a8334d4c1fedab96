/*
 * Checks that a tree of labelled values survives the trip to and from a JSON file, using real
 * files in a scratch directory that exists for one test only. A test writes text or builds nodes,
 * calls loadData or storeData, and looks at the tree under getRootNode. Loading is a separate step
 * after construction, and the constructor already settles whether there is a file to load.
 * Warnings are expected as exact text, so those tests capture stderr around the failing call.
 */
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/JsonFile.hpp"

namespace {
	class JsonFileTest : public testing::Test {
	protected:
		std::string _directory;

		void SetUp() override
		{
			// mkdtemp overwrites the six X characters in place, so the pattern has to be a
			// writable array.
			char pattern[] = "/tmp/kordo-json-test-XXXXXX";
			ASSERT_NE(mkdtemp(pattern), nullptr);
			_directory = pattern;
		}

		void TearDown() override
		{
			std::string command = "rm -rf '" + _directory + "'";
			ASSERT_EQ(std::system(command.c_str()), 0);
		}

		std::string write(const std::string &name, const std::string &text)
		{
			std::string path = _directory + "/" + name;
			// The temporary stream is destroyed at the end of this statement, which flushes and
			// closes the file before a test opens it.
			std::ofstream(path) << text;
			return path;
		}
	};

	TEST_F(JsonFileTest, LoadReadsNestedDocument)
	{
		JsonFile file(write("a.json", "{\"a\": {\"x\": \"1.5\"}, \"b\": \"\"}"));
		ASSERT_TRUE(file.fileExists());
		file.loadData();
		JsonNode<double> *root = file.getRootNode();
		EXPECT_TRUE(root->childNodeExists("a"));
		EXPECT_FALSE(root->dataExists("a")); // a has children
		EXPECT_FALSE(root->dataExists("b")); // empty text
		EXPECT_FALSE(root->childNodeExists("a.x")); // direct labels are not split
		double x = 0;
		EXPECT_TRUE(root->getChildNode("a").getData("x", x));
		EXPECT_EQ(x, 1.5);
		EXPECT_TRUE(root->getData("a.x", x));
		EXPECT_EQ(x, 1.5);
	}

	TEST_F(JsonFileTest, StoreThenLoadRoundTrip)
	{
		const std::string path = _directory + "/wisdom.json";
		{
			JsonFile file(path);
			EXPECT_FALSE(file.fileExists());
			JsonNode<double> taskType;
			taskType.addData("NORMALIZED_COST", 2.25);
			taskType.addData("nested.level", 3.0);
			file.getRootNode()->addChildNode("task_one", taskType);
			// addChildNode takes its label whole, so the dot in task.two makes no path, while
			// addData above split nested.level into two levels.
			file.getRootNode()->addChildNode("task.two", taskType);
			file.storeData();
		}
		// A second object starts with a tree of its own, so what it shows can only come from the
		// file.
		JsonFile file(path);
		ASSERT_TRUE(file.fileExists());
		file.loadData();
		std::vector<std::pair<std::string, double>> seen;
		file.getRootNode()->traverseChildrenNodes([&](const std::string &label, const JsonNode<double> &node) {
			double cost = 0, level = 0;
			EXPECT_TRUE(node.dataExists("NORMALIZED_COST"));
			EXPECT_TRUE(node.getData("NORMALIZED_COST", cost));
			EXPECT_TRUE(node.getData("nested.level", level));
			EXPECT_EQ(level, 3.0);
			seen.emplace_back(label, cost);
		});
		EXPECT_EQ(seen, (std::vector<std::pair<std::string, double>>{{"task_one", 2.25}, {"task.two", 2.25}}));
	}

	TEST_F(JsonFileTest, ChildrenWithTheSameLabelAreKeptInOrder)
	{
		JsonNode<double> root, first, second;
		first.addData("v", 1.0);
		second.addData("v", 2.0);
		root.addChildNode("t", first);
		root.addChildNode("t", second);
		std::vector<double> values;
		root.traverseChildrenNodes([&](const std::string &label, const JsonNode<double> &node) {
			EXPECT_EQ(label, "t");
			double v = 0;
			node.getData("v", v);
			values.push_back(v);
		});
		EXPECT_EQ(values, (std::vector<double>{1.0, 2.0}));
	}

	TEST_F(JsonFileTest, AddAndReplaceData)
	{
		JsonNode<double> node;
		node.addData("p.q", 1.0);
		EXPECT_TRUE(node.childNodeExists("p"));
		EXPECT_TRUE(node.getChildNode("p").dataExists("q"));
		// Writing to a path that exists changes its value: p.q goes from 1.0 to 4.0, and the old
		// value is not found on reading.
		node.addData("p.q", 4.0);
		node.addData("r", 5.0);
		node.replaceData("r", 6.0);
		double value = 0;
		EXPECT_TRUE(node.getData("p.q", value));
		EXPECT_EQ(value, 4.0);
		EXPECT_TRUE(node.getData("r", value));
		EXPECT_EQ(value, 6.0);

		JsonNode<double> copy(node);
		node.clear();
		EXPECT_FALSE(node.childNodeExists("r"));
		EXPECT_TRUE(copy.childNodeExists("r")); // deep copy
	}

	TEST_F(JsonFileTest, UnconvertibleDataWarnsAndKeepsOutput)
	{
		JsonFile file(write("text.json", "{\"a\": \"fast\"}"));
		file.loadData();
		// Neither failed read may touch the output: 8.0 must outlast both the text that is no
		// number and the absent label.
		double value = 8.0;
		testing::internal::CaptureStderr();
		EXPECT_FALSE(file.getRootNode()->getData("a", value));
		EXPECT_FALSE(file.getRootNode()->getData("missing", value));
		EXPECT_EQ(testing::internal::GetCapturedStderr(),
			"Warning: Could not convert JSON data with label: a\nWarning: Could not convert JSON data with label: missing\n");
		EXPECT_EQ(value, 8.0);
	}

	TEST_F(JsonFileTest, InvalidJsonWarnsAndLeavesRootEmpty)
	{
		const std::string path = write("bad.json", "{\"a\": ");
		JsonFile file(path);
		testing::internal::CaptureStderr();
		file.loadData();
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: JSON error when trying to load data from '" + path + "'\n");
		EXPECT_TRUE(file.getRootNode()->getInnerNode().empty());
	}

	TEST_F(JsonFileTest, FileCreatedAfterConstructionIsNotLoaded)
	{
		const std::string path = _directory + "/late.json";
		JsonFile file(path);
		// The file did not exist when the object was constructed, and loadData goes by that
		// earlier answer.
		write("late.json", "{\"a\": \"1\"}");
		file.loadData();
		EXPECT_FALSE(file.getRootNode()->childNodeExists("a"));
	}

	TEST_F(JsonFileTest, ClearFileEmptiesTreeOnly)
	{
		const std::string path = write("keep.json", "{\"a\": \"1\"}");
		JsonFile file(path);
		file.loadData();
		file.clearFile();
		EXPECT_FALSE(file.getRootNode()->childNodeExists("a"));
		JsonFile again(path);
		again.loadData();
		EXPECT_TRUE(again.getRootNode()->childNodeExists("a"));
	}

	TEST_F(JsonFileTest, StoreIntoMissingDirectoryIsFatal)
	{
		const std::string path = _directory + "/no/such/dir.json";
		JsonFile file(path);
		// The death test runs storeData in a child process and matches its stderr against a
		// regular expression anchored at both ends, so the message must be the whole output.
		EXPECT_DEATH(file.storeData(), "^Error: Unable to create a file in '" + path + "'\n$");
	}
}
