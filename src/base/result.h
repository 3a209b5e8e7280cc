// A value or an error text: how every boundary of the shell reports failure.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tovu {

struct Error {
    std::string message;
    int system_error = 0;  // the errno of the system call whose failure this is; 0 when none
};

// Holds exactly one of a T (index 0) or an Error (index 1); the implicit constructors let a
// function return either a value or make_error(...) directly.
template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // value() and the dereferencing operators require ok(); on a failed Result, std::get throws
    // std::bad_variant_access.
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    // The rvalue overload moves the value out of an expiring Result instead of copying it.
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    // These two require a failed Result; on success std::get throws.
    const std::string& error() const { return std::get<1>(state_).message; }
    int system_error() const { return std::get<1>(state_).system_error; }

  private:
    std::variant<T, Error> state_;
};

// With no value to hold, the void form keeps an Error plus a flag; a default-constructed one is
// success, and its error() is an empty message.
template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_.message; }
    int system_error() const { return error_.system_error; }

  private:
    Error error_;
    bool failed_ = false;
};

// A system_error of 0 marks a failure that came from no system call.
inline Error make_error(std::string message, int system_error = 0) {
    return Error{std::move(message), system_error};
}

}  // namespace tovu
