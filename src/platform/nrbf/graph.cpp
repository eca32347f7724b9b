/*
 * Appends entries to the graph's tables and hands back their indices, plain for classes and item
 * types, wrapped in a Value for nodes. A node with slots takes values.size() as its first slot
 * just before the table grows, so its slots are contiguous and start null. A class must be added
 * before an object or struct array of it, because its member count decides how many slots are
 * reserved.
 */
#include "platform/nrbf/graph.h"

namespace tv::nrbf {

std::uint32_t Graph::add_class(ClassInfo info) {
  classes.push_back(std::move(info));
  return static_cast<std::uint32_t>(classes.size() - 1);
}

std::uint32_t Graph::add_item_type(TypeSpec type) {
  item_types.push_back(std::move(type));
  return static_cast<std::uint32_t>(item_types.size() - 1);
}

Value Graph::add_string(std::string text) {
  strings.push_back(std::move(text));
  nodes.push_back({Node::Kind::String, static_cast<std::uint32_t>(strings.size() - 1), 0, 0, 0});
  return Value::node(static_cast<std::uint32_t>(nodes.size() - 1));
}

Value Graph::add_object(std::uint32_t class_index) {
  auto count = static_cast<std::uint32_t>(classes[class_index].members.size());
  nodes.push_back({Node::Kind::Object, class_index, static_cast<std::uint32_t>(values.size()), count, 0});
  values.resize(values.size() + count);
  return Value::node(static_cast<std::uint32_t>(nodes.size() - 1));
}

Value Graph::add_array(std::uint32_t item_type, std::uint32_t count) {
  nodes.push_back({Node::Kind::Array, item_type, static_cast<std::uint32_t>(values.size()), count, 0});
  values.resize(values.size() + count);
  return Value::node(static_cast<std::uint32_t>(nodes.size() - 1));
}

Value Graph::add_struct_array(std::uint32_t class_index, std::uint32_t count) {
  // Three structs of two members take 6 slots, but the node's count stays 3; slot_count()
  // multiplies again.
  std::size_t slots = std::size_t{count} * classes[class_index].members.size();
  nodes.push_back(
      {Node::Kind::StructArray, class_index, static_cast<std::uint32_t>(values.size()), count, 0});
  values.resize(values.size() + slots);
  return Value::node(static_cast<std::uint32_t>(nodes.size() - 1));
}

}  // namespace tv::nrbf
