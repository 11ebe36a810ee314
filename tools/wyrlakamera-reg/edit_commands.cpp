/*
 * Carries out the list, get, set and delete commands on the settings file and returns the exit
 * code of each. Reading commands load the file into a document of their own and print from it,
 * while changes go through Registry inside Edit, which turns its exceptions into an exit code.
 * Arguments are checked before the file is touched, so bad input changes nothing. Results go to
 * standard output and complaints to standard error.
 */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/settings/registry.h"
#include "platform/settings/store_file.h"
#include "platform/settings/store_format.h"
#include "tools/wyrlakamera-reg/reg_tool.h"

namespace wk::regtool {
namespace {

// Set and the argument loop in main both rely on this list through IsKindOption. A new kind needs
// an entry here and a write branch in Set.
constexpr const char* kKindOptions[] = {"--string", "--expand", "--int",
                                        "--bool",   "--float",  "--binary-hex"};

// The file as it is now; reports and gives false when it is unreadable.
bool Load(store::Document& doc) {
    return store::LoadDocument(SettingsFile(), doc, nullptr);
}

// Relative paths start from the root. List appends subkey names directly to the result, so it
// counts on a closing backslash.
std::string KeyPath(const std::string& arg) {
    return store::ResolveKeyPath("\\", arg);
}

void Print(const std::string& bytes) {
    // Written by length, so a zero byte inside a value does not cut the output short.
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fputc('\n', stdout);
}

bool ParseInt(const std::string& text, int32_t& out) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, out);
    // The whole text must be used up: "12x" stops early and 2147483648 is out of range, so both
    // are refused. from_chars also takes no leading blank or plus sign.
    return !text.empty() && r.ec == std::errc() && r.ptr == end;
}

bool ParseBool(const std::string& text, bool& out) {
    if (text == "1" || text == "true") return (out = true), true;
    if (text == "0" || text == "false") return (out = false), true;
    return false;
}

bool ParseDouble(const std::string& text, double& out) {
    // strtod reads nothing from an empty text and leaves end at its start, which is also its end,
    // so the test below would accept it.
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

// Opens key for writing and runs write; the exit code of the whole edit.
template <typename F>
int Edit(const std::string& key, bool create, F write) {
    // A RegistryError from opening, writing or closing ends up as the same exit code, so the write
    // functions need no handling of their own.
    try {
        Registry reg;
        if (!reg.OpenKey(key, create)) {
            // A failed open does not say why. Loading the file separately tells an unreadable file
            // from a missing key; with create set, a missing key is no explanation, so the store
            // is blamed.
            store::Document doc;
            if (!Load(doc)) return kStoreError;
            return create ? kStoreError : Fail(kNotFound, "no key " + key);
        }
        // The code is kept until the key is closed, so closing also happens when write reports
        // that nothing was found.
        const int code = write(reg);
        reg.CloseKey();
        return code;
    } catch (const RegistryError& e) {
        return Fail(kStoreError, e.what());
    }
}

}  // namespace

// Hands the code back so that callers can report and return in one statement.
int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "wyrlakamera-reg: %s\n", message.c_str());
    return code;
}

bool IsKindOption(const std::string& arg) {
    for (const char* k : kKindOptions)
        if (arg == k) return true;
    return false;
}

int List(const Args& args) {
    if (args.size() != 1) return Fail(kBadInput, "usage: list KEY");
    store::Document doc;
    if (!Load(doc)) return kStoreError;
    const std::string path = KeyPath(args[0]);
    const store::Key* key = doc.FindKey(path);
    if (!key) return Fail(kNotFound, "no key " + path);
    // The lookup needs no null check, since the names come from the same document, which does not
    // change in between.
    for (const auto& name : doc.SubkeyNames(path))
        Print(store::FormatKeyLine(doc.FindKey(path + name + "\\")->Path()));
    for (const auto& v : key->Values()) Print(store::FormatValueLine(v));
    return kOk;
}

int Get(const Args& args) {
    const bool asFloat = args.size() == 3 && args[2] == "--float";
    if (args.size() != 2 && !asFloat) return Fail(kBadInput, "usage: get KEY NAME [--float]");
    store::Document doc;
    if (!Load(doc)) return kStoreError;
    const store::Key* key = doc.FindKey(KeyPath(args[0]));
    // A missing key and a missing value both end as null here and share one message.
    const store::NamedValue* v = key ? key->Find(args[1]) : nullptr;
    if (!v) return Fail(kNotFound, "no value \"" + args[1] + "\" in " + KeyPath(args[0]));
    const RegValue& value = v->value;
    if (asFloat) {
        // Floats are stored as 8 binary bytes, with no kind of their own. Without --float the same
        // value prints as hex.
        if (value.kind != RegKind::Binary || value.data.size() != 8)
            return Fail(kBadInput, "\"" + args[1] + "\" is not a float");
        // The shortest form that reads back to the same double needs at most 24 characters.
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, store::FloatFromBytes(value.data));
        Print(std::string(buf, r.ptr));
        return kOk;
    }
    switch (value.kind) {
        case RegKind::String:
        case RegKind::ExpandString:
            Print(value.data);
            break;
        case RegKind::Integer:
            Print(std::to_string(value.integer));
            break;
        case RegKind::Binary:
            Print(store::HexBytes(value.data));
            break;
    }
    return kOk;
}

int Set(const Args& args) {
    if (args.size() != 4 || !IsKindOption(args[2]))
        return Fail(
            kBadInput,
            "usage: set KEY NAME --string|--expand|--int|--bool|--float|--binary-hex VALUE");
    const std::string& name = args[1];
    const std::string& kind = args[2];
    const std::string& text = args[3];
    int32_t i = 0;
    bool b = false;
    double d = 0;
    std::string bytes;
    // All conversions come before Edit, which creates a missing key; a mistyped number therefore
    // leaves no empty key behind.
    if (kind == "--int" && !ParseInt(text, i))
        return Fail(kBadInput, "not a signed 32-bit integer: " + text);
    if (kind == "--bool" && !ParseBool(text, b))
        return Fail(kBadInput, "not 0, 1, true or false: " + text);
    if (kind == "--float" && !ParseDouble(text, d)) return Fail(kBadInput, "not a number: " + text);
    if (kind == "--binary-hex" && !store::ParseHexBytes(text, bytes))
        return Fail(kBadInput, "not pairs of hex digits: " + text);
    return Edit(KeyPath(args[0]), true, [&](Registry& reg) {
        // The kind was checked against the list above, so exactly one of these writes runs.
        if (kind == "--string") reg.WriteString(name, text);
        if (kind == "--expand") reg.WriteExpandString(name, text);
        if (kind == "--int") reg.WriteInteger(name, i);
        if (kind == "--bool") reg.WriteBool(name, b);
        if (kind == "--float") reg.WriteFloat(name, d);
        if (kind == "--binary-hex") reg.WriteBinary(name, bytes);
        return int{kOk};
    });
}

int Delete(const Args& args) {
    if (args.size() != 2) return Fail(kBadInput, "usage: delete KEY NAME");
    // Opened without create, so deleting from a key that does not exist reports it instead of
    // making it.
    return Edit(KeyPath(args[0]), false, [&](Registry& reg) {
        // Both returns of the lambda must have one type, and Fail gives int.
        if (reg.DeleteValue(args[1])) return int{kOk};
        return Fail(kNotFound, "no value \"" + args[1] + "\" in " + KeyPath(args[0]));
    });
}

}  // namespace wk::regtool
