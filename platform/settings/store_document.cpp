/*
 * Keeps the settings tree as a flat deque of nodes that name each other by index, so paths are
 * followed in loops from node 0 with each component case-folded. A key holds its values in a
 * vector beside a hash index, and a change to one must be matched in the other before the next
 * lookup. Nodes also point back to their document, so copying or moving one has to relink them.
 * Staged changes are replayed through these same operations.
 */
#include "platform/settings/store_document.h"

#include <algorithm>

#include "platform/text/utf8.h"

namespace wk::store {
namespace {

constexpr size_t kMissing = static_cast<size_t>(-1);

// Calls f with each non-empty component of a "\"-separated path.
template <typename F>
bool ForEachComponent(std::string_view path, F f) {
    size_t start = 0;
    // The test is <= so that the text after the last backslash is looked at too, even when it is
    // empty. "\A\B\" gives an empty piece, "A", "B" and a last empty piece; only "A" and "B" reach
    // f. A false from f ends the walk.
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == path.npos) end = path.size();
        if (end > start && !f(path.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::vector<std::string> SplitKeyPath(std::string_view path) {
    std::vector<std::string> parts;
    ForEachComponent(path, [&](std::string_view p) {
        parts.emplace_back(p);
        return true;
    });
    return parts;
}

std::string JoinKeyPath(const std::vector<std::string>& parts) {
    std::string out = "\\";
    for (const auto& p : parts) {
        out += p;
        out += '\\';
    }
    return out;
}

std::string ResolveKeyPath(const std::string& current, std::string_view key) {
    if (!key.empty() && key.front() == '\\') return JoinKeyPath(SplitKeyPath(key));
    // The join may double a backslash, which the split drops again: "\A\" with "B" becomes "\A\\B"
    // and then "\A\B\". An empty key resolves to current itself.
    return JoinKeyPath(SplitKeyPath(current + "\\" + std::string(key)));
}

// --- keys --------------------------------------------------------------------

std::string Key::Path() const {
    std::vector<const std::string*> names;
    size_t length = 1;
    // The root is its own parent, so the loop has to stop on node 0's address; it would otherwise
    // never end. Names come out deepest first, hence the reverse pass below.
    for (const Key* k = this; k != &doc_->nodes_[0]; k = &doc_->nodes_[k->parent_]) {
        names.push_back(&k->name_);
        length += k->name_.size() + 1;
    }
    std::string out;
    out.reserve(length);
    out += '\\';
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        out += **it;
        out += '\\';
    }
    return out;
}

namespace {

uint64_t NameHash(std::string_view folded) {
    return std::hash<std::string_view>{}(folded);
}

}  // namespace

size_t NameIndex::Find(const std::vector<NamedValue>& values, std::string_view folded) const {
    // Without slots the mask below would wrap round to all ones.
    if (slots_.empty()) return kNone;
    const uint64_t h = NameHash(folded);
    const size_t mask = slots_.size() - 1;
    // Linear probing: the slot count is a power of two, so the mask wraps the position. The loop
    // needs no other end because the table is kept at most half full, and an empty slot is
    // therefore met sooner or later.
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.at == 0) return kNone;
        if (s.hash == h && values[s.at - 1].folded == folded) return s.at - 1;
    }
}

void NameIndex::PlaceOne(uint64_t hash, size_t at) {
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i].at != 0) i = (i + 1) & mask;
    slots_[i] = {hash, static_cast<uint32_t>(at + 1)};
    ++used_;
}

void NameIndex::Place(const std::vector<NamedValue>& values, size_t size) {
    slots_.assign(size, Slot{});
    used_ = 0;
    for (size_t at = 0; at < values.size(); ++at) PlaceOne(NameHash(values[at].folded), at);
}

void NameIndex::Insert(const std::vector<NamedValue>& values) {
    // At most half full, so probes stay short.
    if ((used_ + 1) * 2 > slots_.size()) {
        // Place indexes every value, the new last one included, so PlaceOne must not follow. With
        // 16 slots the eighth value still fits (8 * 2 = 16); the ninth (18) moves the table to 32.
        Place(values, std::max<size_t>(16, slots_.size() * 2));
        return;
    }
    PlaceOne(NameHash(values.back().folded), values.size() - 1);
}

void NameIndex::Rebuild(const std::vector<NamedValue>& values) {
    size_t size = 16;
    while (values.size() * 2 > size) size *= 2;
    Place(values, size);
}

const NamedValue* Key::Find(std::string_view name) const {
    const size_t at = index_.Find(values_, CaseFoldKey(name));
    return at == NameIndex::kNone ? nullptr : &values_[at];
}

NamedValue* Key::FindMutable(std::string_view name) {
    const size_t at = index_.Find(values_, CaseFoldKey(name));
    return at == NameIndex::kNone ? nullptr : &values_[at];
}

void Key::Set(std::string_view name, const RegValue& value) {
    if (NamedValue* v = FindMutable(name)) {
        // The stored name and its position stay as first written; only kind and data change.
        v->value = value;
        return;
    }
    Add({std::string(name), value, {}});
}

bool Key::Add(NamedValue value) {
    // Whatever the caller left in folded is replaced. The lookup has to come before the append,
    // since Insert takes it for granted that the name is not indexed yet.
    value.folded = CaseFoldKey(value.name);
    if (index_.Find(values_, value.folded) != NameIndex::kNone) return false;
    values_.push_back(std::move(value));
    index_.Insert(values_);
    return true;
}

bool Key::Erase(std::string_view name) {
    const size_t at = index_.Find(values_, CaseFoldKey(name));
    if (at == NameIndex::kNone) return false;
    values_.erase(values_.begin() + static_cast<ptrdiff_t>(at));
    // Erasing shifts every later value down one position, so the positions in the index are stale
    // and it is built anew.
    index_.Rebuild(values_);
    return true;
}

// --- document ----------------------------------------------------------------

Document::Document() {
    nodes_.emplace_back();
    nodes_[0].doc_ = this;
}

Document::Document(const Document& other) : nodes_(other.nodes_) {
    // The copied nodes still point to the other document; Path() would climb the wrong tree
    // without this.
    Relink();
}

Document& Document::operator=(const Document& other) {
    if (this != &other) {
        nodes_ = other.nodes_;
        Relink();
    }
    return *this;
}

Document::Document(Document&& other) noexcept : nodes_(std::move(other.nodes_)) {
    Relink();
    // A moved-from deque has no promised content, and the other methods count on node 0. The
    // source is therefore left as a valid document with an empty root.
    other.nodes_.clear();
    other.nodes_.emplace_back();
    other.Relink();
}

Document& Document::operator=(Document&& other) noexcept {
    if (this != &other) {
        // The source ends up with this document's old nodes, so both sides need relinking.
        nodes_.swap(other.nodes_);
        Relink();
        other.Relink();
    }
    return *this;
}

void Document::Relink() {
    for (Key& k : nodes_) k.doc_ = this;
}

size_t Document::Walk(std::string_view path) const {
    // A path with no components, such as "" or "\", stays at index 0, so the root is always found.
    size_t at = 0;
    const bool found = ForEachComponent(path, [&](std::string_view part) {
        const auto& children = nodes_[at].children_;
        const auto it = children.find(CaseFoldKey(part));
        if (it == children.end()) return false;
        at = it->second;
        return true;
    });
    return found ? at : kMissing;
}

const Key* Document::FindKey(std::string_view path) const {
    const size_t at = Walk(path);
    return at == kMissing ? nullptr : &nodes_[at];
}

Key* Document::FindKey(std::string_view path) {
    const size_t at = Walk(path);
    return at == kMissing ? nullptr : &nodes_[at];
}

Key& Document::CreateKey(std::string_view path) {
    size_t at = 0;
    ForEachComponent(path, [&](std::string_view part) {
        // nodes_.size() is the index the new node is about to take; for an existing child emplace
        // changes nothing and the old index is used. In a document with only a root, "\A\B" puts A
        // at 1 and B at 2. Appending to a deque leaves earlier nodes where they are, so the map
        // entry and Key pointers held by callers stay valid.
        const auto [it, added] = nodes_[at].children_.emplace(CaseFoldKey(part), nodes_.size());
        if (added) {
            Key& k = nodes_.emplace_back();
            k.doc_ = this;
            k.parent_ = at;
            k.name_ = std::string(part);
        }
        at = it->second;
        return true;
    });
    return nodes_[at];
}

bool Document::DeleteKey(std::string_view path) {
    const size_t at = Walk(path);
    if (at == kMissing) return false;
    // The root has no parent to be unhooked from, so the whole document is replaced. This frees
    // all the nodes, and pointers to any key are dead afterwards.
    if (at == 0) {
        *this = Document();
        return true;
    }
    // Unhooked from its parent, the key and everything below are gone.
    Key& parent = nodes_[nodes_[at].parent_];
    for (auto it = parent.children_.begin(); it != parent.children_.end(); ++it)
        if (it->second == at) {
            parent.children_.erase(it);
            break;
        }
    return true;
}

std::vector<std::string> Document::SubkeyNames(std::string_view path) const {
    std::vector<std::string> names;
    if (const Key* k = FindKey(path))
        for (const auto& [folded, child] : k->children_) names.push_back(nodes_[child].name_);
    return names;
}

std::vector<const Key*> Document::Keys() const {
    std::vector<const Key*> out;
    std::vector<size_t> stack{0};
    while (!stack.empty()) {
        const Key& k = nodes_[stack.back()];
        stack.pop_back();
        out.push_back(&k);
        // Pushed in reverse so that the smallest folded name is popped first: with children A and
        // B, A and everything below it come out before B.
        for (auto it = k.children_.rbegin(); it != k.children_.rend(); ++it)
            stack.push_back(it->second);
    }
    return out;
}

// The document may differ from the one the change was staged against, so replay has to cope:
// SetValue creates a key that is gone, and both deletes do nothing when their target is missing.
void Apply(Document& doc, const Change& c) {
    switch (c.kind) {
        case Change::Kind::CreateKey:
            doc.CreateKey(c.key);
            break;
        case Change::Kind::DeleteKey:
            doc.DeleteKey(c.key);
            break;
        case Change::Kind::SetValue:
            doc.CreateKey(c.key).Set(c.name, c.value);
            break;
        case Change::Kind::DeleteValue:
            if (Key* k = doc.FindKey(c.key)) k->Erase(c.name);
            break;
    }
}

}  // namespace wk::store
