#pragma once
// Writes a Graph as a serialisation stream of the binary object format.
#include <string>

#include "platform/nrbf/graph.h"

namespace tv::nrbf {

// Writes what .NET's BinaryFormatter writes for the same graph, byte for byte: the same
// records in the same order with the same ids (objects and arrays breadth-first after their
// parent, structs inline, strings inline at first sight, a library record just before the
// first record that needs it, a class's metadata reused by id). Equal strings must share one
// node to be written once, as the same string instance is in .NET.
//
// The graph must be well formed, as every graph the reader gives is: the root a node, every
// node value in range, primitive slots holding their declared kind (or null, written as 0).
std::string write(const Graph& graph);

}  // namespace tv::nrbf
