#include <string>

#include <gtest/gtest.h>

#include "support/JsonNode.hpp"

// The direct-label operations take a label whole, dots included, where the
// dotted ones read it as a path.
TEST(JsonNodeDirectLabelTest, DotsArePartOfTheLabel)
{
	JsonNode<double> node;
	node.addDirectData("a.b", std::string("1.5"));
	EXPECT_TRUE(node.childNodeExists("a.b"));
	EXPECT_FALSE(node.childNodeExists("a"));
	EXPECT_TRUE(node.dataExists("a.b"));

	double value = 0.0;
	EXPECT_TRUE(node.getDirectData("a.b", value));
	EXPECT_EQ(value, 1.5);
	// The dotted read looks for "a", then "b".
	testing::internal::CaptureStderr();
	EXPECT_FALSE(node.getData("a.b", value));
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Could not convert JSON data with label: a.b\n");

	// And the dotted write makes the path.
	node.addData("a.b", 2.0);
	EXPECT_TRUE(node.childNodeExists("a"));
	EXPECT_TRUE(node.getDirectData("a.b", value));
	EXPECT_EQ(value, 1.5);
	EXPECT_TRUE(node.getDirectChildNode("a").getDirectData("b", value));
	EXPECT_EQ(value, 2.0);
}

TEST(JsonNodeDirectLabelTest, SettingReplacesTheValueAndWhatTheChildHeld)
{
	JsonNode<double> member;
	member.addDirectData("x", std::string("1"));
	JsonNode<double> root;
	root.addChildNode("m", member);
	// A value set over a child with members holds the value alone.
	root.addDirectData("m", 3.25);
	EXPECT_TRUE(root.dataExists("m"));
	double value = 0.0;
	EXPECT_TRUE(root.getDirectData("m", value));
	EXPECT_EQ(value, 3.25);

	// Numbers go through the tree's conversion; texts are kept as they are.
	root.addDirectData("t", std::string("9917.6666666666661"));
	std::string text;
	EXPECT_TRUE(root.getDirectData("t", text));
	EXPECT_EQ(text, "9917.6666666666661");
}

// Where a label repeats, the first child in document order is meant.
TEST(JsonNodeDirectLabelTest, FirstOfARepeatedLabel)
{
	JsonNode<double> first, second;
	first.addDirectData("v", std::string("1"));
	second.addDirectData("v", std::string("2"));
	JsonNode<double> root;
	root.addChildNode("same", first);
	root.addChildNode("same", second);
	double value = 0.0;
	EXPECT_TRUE(root.getDirectChildNode("same").getDirectData("v", value));
	EXPECT_EQ(value, 1.0);

	root.addDirectData("same", std::string("3"));
	int count = 0;
	root.traverseChildrenNodes([&](const std::string &label, const JsonNode<double> &child) {
		if (label == "same")
			count++;
		(void) child;
	});
	EXPECT_EQ(count, 2);
	EXPECT_TRUE(root.getDirectData("same", value));
	EXPECT_EQ(value, 3.0);
}

TEST(JsonNodeDirectLabelTest, MissingOrUnreadable)
{
	JsonNode<double> node;
	node.addDirectData("word", std::string("fast"));
	double value = 7.0;
	testing::internal::CaptureStderr();
	EXPECT_FALSE(node.getDirectData("word", value));
	EXPECT_FALSE(node.getDirectData("none", value));
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		"Warning: Could not convert JSON data with label: word\n"
		"Warning: Could not convert JSON data with label: none\n");
	EXPECT_EQ(value, 7.0);
}
