// Result of a client-layer operation: a value, or the text of a failure.
#ifndef TEVRA_RESULT_HPP
#define TEVRA_RESULT_HPP

#include <string>
#include <utility>
#include <variant>

namespace tevra {

struct Error {
  std::string text;
  // Memory that could not be had (the text then is empty), or more than a
  // result may hold (the text says how much).
  bool out_of_memory = false;
};

template <class T = std::monostate>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  const std::string& error() const { return std::get<1>(state_).text; }
  bool out_of_memory() const { return !ok() && std::get<1>(state_).out_of_memory; }

 private:
  std::variant<T, Error> state_;
};

using Status = Result<std::monostate>;

inline Status success() { return Status(std::monostate{}); }

}  // namespace tevra

#endif
