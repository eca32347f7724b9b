// The binary object format on its own: the peer's files read and written back unchanged, and
// damaged input refused with a message instead of a crash or a huge allocation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/nrbf/reader.h"
#include "platform/nrbf/writer.h"
#include "platform/storage.h"
#include "support/temp_folder.h"

namespace {

using namespace tv::nrbf;

// Both the round-trip test and the cut test walk this list, so a name added here is covered by
// both. The names are files in the shared fixtures folder, without their ending.
const char* const kFixtures[] = {"levels", "levels_reuse", "colors",        "accessories",
                                 "player", "player_blank", "player_unicode"};

// A missing file marks the test as failed and gives an empty string, so the caller goes on without
// an exception.
std::string fixture(const std::string& name) {
  auto bytes = tv::read_whole_file(tvtest::shared_folder() / "nrbf" / "fixtures" / (name + ".qz"));
  EXPECT_TRUE(bytes) << "missing fixture " << name;
  return bytes.value_or("");
}

// The fixture with the first `from` replaced by `to` (the pattern must be there).
std::string patched(const std::string& name, const std::string& from, const std::string& to) {
  std::string s = fixture(name);
  // The first match is the one replaced, so a pattern needs enough neighbouring bytes to pick out
  // the intended place. The replacement may differ in length, which shifts the rest of the file.
  std::size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << "pattern not in " << name;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// Lowest byte first: le32(300) gives 2c 01 00 00. The brace list sets the length to four, so zero
// bytes are kept.
std::string le32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}
// One length byte is enough for the one-letter names used here; in this format lengths above 127
// take more bytes.
std::string lp(const std::string& s) {
  return std::string(1, static_cast<char>(s.size())) + s;
}
// In order: the record byte, the root id 1, the header id -1, and version 1.0 as two numbers. The
// first byte needs an explicit length, since a plain "\x00" literal would give an empty string.
// The "missing root" case swaps this header for one that names root 9.
const std::string kHeader = std::string("\x00", 1) + le32(1) + le32(0xffffffff) + le32(1) + le32(0);

TEST(Nrbf, EveryFixtureIsWrittenBackByteForByte) {
  for (const char* name : kFixtures) {
    std::string bytes = fixture(name);
    Result<Graph> graph = read(bytes);
    ASSERT_TRUE(graph) << name << ": " << graph.error().text();
    // Equal bytes are a stricter demand than an equal graph: ids, record order and null runs must
    // come out as the peer wrote them.
    EXPECT_EQ(write(graph.value()), bytes) << name;
  }
}

TEST(Nrbf, EveryCutOfEveryFixtureIsRefused) {
  for (const char* name : kFixtures) {
    std::string bytes = fixture(name);
    // Runs from the empty input to one byte short of the full file, so even a lost end record has
    // to be noticed.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      Result<Graph> graph = read(std::string_view(bytes).substr(0, n));
      ASSERT_FALSE(graph) << name << " cut to " << n << " bytes was accepted";
      // The reported offset may not lie beyond the bytes that were given.
      EXPECT_LE(graph.error().offset, n) << name << " cut to " << n;
      EXPECT_FALSE(graph.error().message.empty());
    }
  }
}

// bytes is a std::string because the inputs contain zero bytes, which would end a C string early.
struct Damage {
  const char* what;
  std::string bytes;
  const char* message;  // a part of the expected message
};

TEST(Nrbf, DamagedInputIsRefusedWithTheReason) {
  // Class A has one member, a, which is again of class A. That lets an object sit inside another
  // to whatever depth the loop below asks for.
  const std::string kClassA = std::string("\x05") + le32(0xffffffff) + lp("A") + le32(1) + lp("a") + "\x04" +
                              lp("A") + le32(2) + le32(2);
  std::string nested = kHeader + "\x0c" + le32(2) + lp("L");
  nested += std::string("\x07") + le32(1) + '\0' + le32(1) + le32(1) + "\x04" + lp("A") + le32(2);
  nested += kClassA;
  // Each round adds one more A as the member of the one before, with ids from -2 down to -101, all
  // taking their layout from object -1. That makes 101 levels, far past the limit of 32.
  for (int i = 0; i < 100; ++i)
    nested += std::string("\x01") + le32(static_cast<std::uint32_t>(-2 - i)) + le32(0xffffffff);

  // Most cases change one spot in a good fixture, so the rest of the file cannot be the cause of
  // the refusal. Literals with a zero byte inside are given a length. The huge string's length
  // holds seven bits a byte, ff ff ff ff 07 being 2147483647, and its "Ann" is a separate literal
  // because "A" would be read as part of the hex escape. The overrunning null run claims 200 slots
  // (c8) instead of 2.
  const Damage cases[] = {
      {"empty", "", "ends inside the header"},
      {"not a stream", "PK\x03\x04", "not a serialisation stream"},
      {"version 2.0", patched("colors", le32(1) + le32(0) + "\x0f", le32(2) + le32(0) + "\x0f"),
       "format version 2.0"},
      {"trailing byte", fixture("colors") + "\x0b", "1 byte(s) after the end record"},
      {"unknown record", patched("colors", "\x0f", "\x30"), "unknown record type 48"},
      {"Boolean 2", patched("colors", std::string("\x01\x01\x00", 3), std::string("\x01\x02\x00", 3)),
       "a Boolean is 0 or 1, found 2"},
      {"Double items",
       patched("colors", std::string("\x14\x00\x00\x00\x01", 5), std::string("\x14\x00\x00\x00\x06", 5)),
       "primitive type 6 (Double) is not supported"},
      {"huge Boolean array", patched("colors", le32(20), le32(0x7fffffff)), "runs past the end of the file"},
      {"huge object array", patched("levels", le32(3) + "\x04", le32(0x7fffffff) + "\x04"),
       "more than the file can hold"},
      {"huge string",
       patched("player", std::string("\x03") + "Ann",
               "\xff\xff\xff\xff\x07"
               "Ann"),
       "runs past the end of the file"},
      {"missing root",
       patched("colors", kHeader, std::string("\x00", 1) + le32(9) + le32(0xffffffff) + le32(1) + le32(0)),
       "root object 9"},
      {"dangling reference",
       patched("accessories", std::string("\x09") + le32(4), std::string("\x09") + le32(77)),
       "reference to object 77"},
      {"same id twice", patched("accessories", std::string("\x0f") + le32(4), std::string("\x0f") + le32(3)),
       "object id 3 used twice"},
      {"null run overruns", patched("levels_reuse", "\x0d\x02", "\x0d\xc8"), "overruns the array"},
      {"class of unknown metadata",
       patched("levels", std::string("\x01") + le32(4) + le32(3), std::string("\x01") + le32(4) + le32(99)),
       "class record 99"},
      {"class of unknown library", patched("player", "r" + le32(2) + "\x01", "r" + le32(5) + "\x01"),
       "library 5 is not defined"},
      {"untyped class record",
       patched("accessories", std::string("\x05") + le32(1), std::string("\x03") + le32(1)),
       "without member types"},
      {"2-dimensional array",
       patched("levels", std::string("\x07") + le32(1) + '\0' + le32(1),
               std::string("\x07") + le32(1) + '\x02' + le32(2)),
       "not supported"},
      {"reference at top level", kHeader + "\x09" + le32(1) + "\x0b", "a reference outside an object"},
      {"end record inside an object", patched("accessories", std::string("\x09") + le32(4), "\x0b"),
       "the end record inside an object"},
      {"nesting without end", nested, "nested deeper than 32"},
  };
  for (const Damage& d : cases) {
    Result<Graph> graph = read(d.bytes);
    ASSERT_FALSE(graph) << d.what << " was accepted";
    // Matching a part of the text leaves the rest of the wording, such as a position, free to
    // change.
    EXPECT_NE(graph.error().text().find(d.message), std::string::npos)
        << d.what << ": " << graph.error().text();
  }
}

TEST(Nrbf, NullRunsMayNotStandForMoreSlotsThanTheFileCanHold) {
  // 2^20 null items in 5 bytes: a million slots from a file of a hundred bytes.
  std::string bytes = kHeader + "\x0c" + le32(2) + lp("L") + "\x07" + le32(1) + '\0' + le32(1) +
                      le32(1 << 20) + "\x04" + lp("A") + le32(2) + "\x0e" + le32(1 << 20) + "\x0b";
  Result<Graph> graph = read(bytes);
  ASSERT_FALSE(graph);
  EXPECT_NE(graph.error().message.find("more than the file can hold"), std::string::npos)
      << graph.error().text();
  // A run that fits the allowance is fine.
  bytes = kHeader + "\x0c" + le32(2) + lp("L") + "\x07" + le32(1) + '\0' + le32(1) + le32(300) + "\x04" +
          lp("A") + le32(2) + "\x0e" + le32(300) + "\x0b";
  // This file is 51 bytes long and declares 300 slots, so the limit is looser than one slot per
  // byte.
  graph = read(bytes);
  ASSERT_TRUE(graph) << graph.error().text();
  // The run is counted as the slots it stands for, not as one item.
  EXPECT_EQ(graph->node(graph->root).count, 300u);
  EXPECT_EQ(write(graph.value()), bytes);
}

// Arrays of strings and of objects, which the save classes do not use: what is written reads
// back as the same graph, repeated strings as one object, nulls in runs.
TEST(Nrbf, StringAndObjectArraysRoundTrip) {
  Graph g;
  std::uint32_t any = g.add_item_type(TypeSpec::object());
  std::uint32_t texts = g.add_item_type(TypeSpec::string());
  // Slot 3 here, and slots 1 and 2 of words, are never set and must read back as null.
  Value root = g.add_array(any, 6);
  Value words = g.add_array(texts, 5);
  // One string value is stored in three places, twice in words and once in root, so the reader has
  // to resolve the repeats to the same node.
  Value hello = g.add_string("hello");
  g.set(words, 0, hello);
  g.set(words, 3, hello);
  // An empty string is an object with no text, not a null; the check on w[4] keeps the two apart.
  g.set(words, 4, g.add_string(""));
  g.set(root, 0, words);
  g.set(root, 1, Value::int32(-7));
  g.set(root, 2, hello);
  g.set(root, 4, Value::single(2.5f));
  g.set(root, 5, Value::boolean(true));
  g.root = root;

  std::string bytes = write(g);
  Result<Graph> back = read(bytes);
  ASSERT_TRUE(back) << back.error().text();
  const Graph& r = back.value();
  const Node& top = r.node(r.root);
  ASSERT_EQ(top.count, 6u);
  auto items = r.slots(top);
  EXPECT_EQ(items[1].as_int32(), -7);
  EXPECT_TRUE(items[3].is_null());
  EXPECT_EQ(items[4].as_single(), 2.5f);
  EXPECT_TRUE(items[5].as_bool());
  EXPECT_EQ(r.text(r.node(items[2])), "hello");
  auto w = r.slots(r.node(items[0]));
  ASSERT_EQ(w.size(), 5u);
  EXPECT_EQ(w[0].as_node(), items[2].as_node()) << "a repeated string is one object";
  EXPECT_TRUE(w[1].is_null() && w[2].is_null());
  EXPECT_EQ(w[3].as_node(), w[0].as_node());
  EXPECT_EQ(r.text(r.node(w[4])), "");
  // Writing the graph that was read gives the same bytes, so reading lost nothing the writer
  // needs.
  EXPECT_EQ(write(r), bytes);
}

// A struct boxed in an object array is written whole at top level with a positive id, before
// the negative ids of its fellows in a struct array: it is still a struct when read back.
TEST(Nrbf, AStructWrittenWholeFirstIsStillAStructWhenReadBack) {
  Graph g;
  // The closing true marks the class as a struct, the value_type flag checked after reading.
  std::uint32_t point = g.add_class(
      {"P", "L", {{"x", TypeSpec::of(Primitive::Single)}, {"y", TypeSpec::of(Primitive::Single)}}, true});
  Value root = g.add_array(g.add_item_type(TypeSpec::object()), 2);
  Value boxed = g.add_object(point);
  g.set(boxed, 0, Value::single(1.0f));
  // A struct array keeps its members in one flat row: two points of two members make four slots,
  // so the loop stores (0, 1) and (2, 3).
  Value points = g.add_struct_array(point, 2);
  for (std::uint32_t i = 0; i < 4; ++i) g.set(points, i, Value::single(static_cast<float>(i)));
  g.set(root, 0, boxed);
  g.set(root, 1, points);
  g.root = root;

  std::string bytes = write(g);
  Result<Graph> back = read(bytes);
  ASSERT_TRUE(back) << back.error().text();
  // Goes from the root to its slot 0, the boxed struct, and from that node's type to its class.
  // The flag has to come out true although this object is read before the struct array.
  EXPECT_TRUE(back->classes[back->node(back->slots(back->node(back->root))[0]).type].value_type);
  EXPECT_EQ(write(back.value()), bytes);
}

TEST(Nrbf, IllFormedUtf8BecomesReplacementCharacters) {
  // A byte that cannot start or continue a sequence is replaced by itself, while a valid start
  // that is cut short gives one replacement. So e2 9c becomes one, but c0 af becomes two, since c0
  // can never begin a sequence. The literals around "b" are split because "b" is a hex digit and
  // would join the escape.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"Zo\xc3\xab \xe2\x9c\x93", "Zo\xc3\xab \xe2\x9c\x93"},
      {"a\xff"
       "b",
       "a\xef\xbf\xbd"
       "b"},
      {"\xc3", "\xef\xbf\xbd"},                                  // cut sequence
      {"\xe2\x9c", "\xef\xbf\xbd"},                              // cut sequence: one replacement
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                  // overlong
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a UTF-16 surrogate
      {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // above U+10FFFF
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitized_utf8(in), out) << in;
}

}  // namespace
