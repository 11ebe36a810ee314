#pragma once
// The user and password of a Basic authorization header, byte for byte:
// a NUL in either is kept, never an end.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace wk::http {

// From the header's value ("Basic dXNlcjpwYXNz"); nothing when it is not
// Basic or its credentials are not base64 of "user:password".
std::optional<std::pair<std::string, std::string>> ParseBasicAuth(std::string_view value);

// The header's value for user:password, as a client sends it.
std::string BasicAuthorization(std::string_view userPassword);

}  // namespace wk::http
