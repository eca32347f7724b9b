#pragma once
// Node names that one file builds and another finds, and child-name paths made from them at
// compile time, so that the builder and the finder share one spelling and a typo fails to compile:
//   inline constexpr NodeName Play{"Play"}, TouchDetect{"TouchDetect"};
//   MakeButton(canvas, Play, ...);                  // builds "Play" with its child "TouchDetect"
//   canvas.find(NodePath<Play, TouchDetect>);       // "Play/TouchDetect"
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane {

struct NodeName {
  std::string_view text;
  constexpr operator std::string_view() const { return text; }
  operator std::string() const { return std::string(text); }
  friend constexpr bool operator==(NodeName a, std::string_view b) { return a.text == b; }
};

namespace detail {
template <const NodeName&... Parts>
struct NodePathText {
  static_assert(sizeof...(Parts) > 0);
  static constexpr std::size_t size = (Parts.text.size() + ...) + sizeof...(Parts) - 1;
  static constexpr std::array<char, size + 1> text = [] {
    std::array<char, size + 1> t{};
    std::size_t at = 0;
    bool first = true;
    auto add = [&](std::string_view part) {
      if (!first) t[at++] = '/';
      first = false;
      for (char c : part) t[at++] = c;
    };
    (add(Parts.text), ...);
    return t;
  }();
};
}  // namespace detail

template <const NodeName&... Parts>
inline constexpr std::string_view NodePath{detail::NodePathText<Parts...>::text.data(),
                                           detail::NodePathText<Parts...>::size};

}  // namespace tolvane
