#pragma once
// The settings store's content in memory: keys by path, each with its named
// values. Key paths and value names compare without regard to case, and keep
// the spelling they were first written with.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings/registry.h"

namespace wk::store {

// "\A\B\" from any spelling of a path: components split on "\", empty ones
// dropped. The root is "\".
std::vector<std::string> SplitKeyPath(std::string_view path);
std::string JoinKeyPath(const std::vector<std::string>& parts);
// An absolute key (leading "\") as it is, or one relative to current.
std::string ResolveKeyPath(const std::string& current, std::string_view key);

struct NamedValue {
    std::string name;
    RegValue value;
    mutable std::string folded;  // CaseFoldKey(name), filled on first use
};

struct Key {
    std::string path;                // canonical, as first written
    std::vector<NamedValue> values;  // in the order they were first written

    const NamedValue* Find(std::string_view name) const;
    NamedValue* Find(std::string_view name);
    // Replaces a value of any kind; a new name is appended.
    void Set(std::string_view name, const RegValue& value);
    bool Erase(std::string_view name);
};

class Document {
  public:
    Document();
    const Key* FindKey(std::string_view path) const;
    Key* FindKey(std::string_view path);
    // The key, created with its missing parents.
    Key& CreateKey(std::string_view path);
    // Removes the key and every key below it; the root stays (emptied).
    bool DeleteKey(std::string_view path);
    // Names of the keys directly below path.
    std::vector<std::string> SubkeyNames(std::string_view path) const;
    // Every key, parents before their children.
    std::vector<const Key*> Keys() const;

  private:
    using Folded = std::vector<std::string>;
    static Folded Fold(std::string_view path);
    std::map<Folded, Key> keys_;
};

// One staged change of a Registry, replayed on the file's latest content
// when the Registry commits.
struct Change {
    enum class Kind { CreateKey, DeleteKey, SetValue, DeleteValue } kind;
    std::string key;  // canonical path
    std::string name;
    RegValue value;
};
void Apply(Document& doc, const Change& change);

}  // namespace wk::store
