#pragma once
// The stored credentials: "ID" (user name), "P" (password) and "M" (account
// mark) in the program key RegKeyPath, each kept scrambled. The same pair is
// the login of the program, of a peer program and the account at the
// maker's SMS gateway ("WK" + user name). No widgets here.
#include <string>

namespace wk {

// 1 when user and password match the stored ones exactly (all three values
// must be present and unscramble), -1 otherwise.
int CheckLogin(const std::string& user, const std::string& password);

// 0 and the stored text; -2 when the program key or the value is missing or
// does not unscramble (the text then holds what was read); -1 on an error of
// the store. A missing key is a failed read, never an empty success.
int ReadStoredUser(std::string& user);
int ReadStoredPassword(std::string& password);

// Stores an already scrambled password as "P", creating the program key when
// missing. 0 stored; -1 when the key could not be opened or the write failed.
int StoreScrambledPassword(const std::string& scrambled);

// The account name at the maker's SMS gateway.
inline std::string GatewayLogin(const std::string& user) {
    return "WK" + user;
}

}  // namespace wk
