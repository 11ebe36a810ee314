/*
 * Checks, reads and replaces the login values held scrambled in the program key. Each call opens
 * its own Registry object and keeps nothing afterwards. The two single-value readers share
 * ReadStored, while CheckLogin opens the key once and reads three values through it. Standard
 * exceptions from the store end here as result codes.
 */
#include "app/core/credentials.h"

#include <exception>

#include "app/core/globals.h"
#include "app/core/system.h"
#include "platform/settings/registry.h"

namespace wk {

namespace {

// Reads one stored value and unscrambles it; the result codes of the readers.
int ReadUnscrambled(const Registry& reg, const char* name, std::string& text) {
    if (!reg.ValueExists(name)) return -2;
    text = reg.ReadStringBytes(name);
    return ScrambleString(text, -1) == 0 ? 0 : -2;
}

int ReadStored(const char* name, std::string& text) {
    try {
        Registry reg;
        if (!reg.OpenKey(RegKeyPath, false)) return -2;
        return ReadUnscrambled(reg, name, text);
    } catch (const std::exception&) {
        // Keeps a store error apart from -2, a missing or unreadable value; CheckLogin folds both
        // into its single -1.
        return -1;
    }
}

}  // namespace

int CheckLogin(const std::string& user, const std::string& password) {
    try {
        Registry reg;
        if (!reg.OpenKey(RegKeyPath, false)) return -1;
        std::string id, pass, mark;
        if (ReadUnscrambled(reg, "ID", id) != 0) return -1;
        if (ReadUnscrambled(reg, "P", pass) != 0) return -1;
        // The mark takes no part in the comparison below, yet a store without a readable one
        // refuses every login.
        if (ReadUnscrambled(reg, "M", mark) != 0) return -1;
        return (user == id && password == pass) ? 1 : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

int ReadStoredUser(std::string& user) {
    return ReadStored("ID", user);
}
int ReadStoredPassword(std::string& password) {
    return ReadStored("P", password);
}

int StoreScrambledPassword(const std::string& scrambled) {
    try {
        Registry reg;
        if (!reg.OpenKey(RegKeyPath, true)) return -1;
        reg.WriteString("P", scrambled);
        reg.CloseKey();  // the commit; throws when the file was not replaced
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace wk
