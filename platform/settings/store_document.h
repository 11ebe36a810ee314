#pragma once
// The settings store's content in memory: a tree of keys, each with its
// named values. Key names and value names compare without regard to case,
// and keep the spelling they were first written with. Every operation costs
// time in proportion to the path or the name it is given, so reading a file
// is linear in its size however deep or wide it is.
#include <cstdint>
#include <deque>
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
    std::string folded;  // CaseFoldKey(name), set when the value enters a key
};

class Document;

// Positions of a key's values by folded name: open addressing on the names'
// hashes, so a key of 100,000 values stays compact and its lookups touch
// little memory; names are compared only when their hashes are equal.
class NameIndex {
  public:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    size_t Find(const std::vector<NamedValue>& values, std::string_view folded) const;
    // Indexes the last of values (its name not indexed yet).
    void Insert(const std::vector<NamedValue>& values);
    void Rebuild(const std::vector<NamedValue>& values);

  private:
    struct Slot {
        uint64_t hash = 0;
        uint32_t at = 0;  // position + 1; 0 empty
    };
    void Place(const std::vector<NamedValue>& values, size_t size);
    void PlaceOne(uint64_t hash, size_t at);
    std::vector<Slot> slots_;
    size_t used_ = 0;
};

class Key {
  public:
    // Canonical "\A\B\" as first written (built from the key's parents).
    std::string Path() const;
    const std::string& Name() const { return name_; }
    bool HasSubkeys() const { return !children_.empty(); }
    // In the order they were first written.
    const std::vector<NamedValue>& Values() const { return values_; }

    const NamedValue* Find(std::string_view name) const;
    // Replaces a value of any kind; a new name is appended.
    void Set(std::string_view name, const RegValue& value);
    // Appends a value; false (nothing changed) when its name is taken.
    bool Add(NamedValue value);
    bool Erase(std::string_view name);

  private:
    friend class Document;
    NamedValue* FindMutable(std::string_view name);

    const Document* doc_ = nullptr;
    size_t parent_ = 0;                       // index in the document; the root is its own parent
    std::string name_;                        // "" for the root
    std::map<std::string, size_t> children_;  // folded name -> index
    std::vector<NamedValue> values_;
    NameIndex index_;
};

class Document {
  public:
    Document();
    Document(const Document& other);
    Document& operator=(const Document& other);
    Document(Document&& other) noexcept;
    Document& operator=(Document&& other) noexcept;

    const Key* FindKey(std::string_view path) const;
    Key* FindKey(std::string_view path);
    // The key, created with its missing parents.
    Key& CreateKey(std::string_view path);
    // Removes the key and every key below it; the root stays (emptied).
    bool DeleteKey(std::string_view path);
    // Names of the keys directly below path.
    std::vector<std::string> SubkeyNames(std::string_view path) const;
    // Every key, parents before their children, siblings by folded name.
    std::vector<const Key*> Keys() const;

  private:
    friend class Key;
    void Relink();
    size_t Walk(std::string_view path) const;  // npos when missing

    // Index 0 is the root. A deleted key's nodes stay, unreachable; nodes
    // refer to each other by index, so nothing recurses however deep.
    std::deque<Key> nodes_;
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
