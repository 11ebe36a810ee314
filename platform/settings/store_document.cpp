#include "platform/settings/store_document.h"

#include <algorithm>

#include "platform/text/utf8.h"

namespace wk::store {

std::vector<std::string> SplitKeyPath(std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == path.npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string JoinKeyPath(const std::vector<std::string>& parts) {
    std::string out = "\\";
    for (const auto& p : parts) out += p + "\\";
    return out;
}

std::string ResolveKeyPath(const std::string& current, std::string_view key) {
    if (!key.empty() && key.front() == '\\') return JoinKeyPath(SplitKeyPath(key));
    return JoinKeyPath(SplitKeyPath(current + "\\" + std::string(key)));
}

const NamedValue* Key::Find(std::string_view name) const {
    const std::string folded = CaseFoldKey(name);
    for (const auto& v : values) {
        if (v.folded.empty()) v.folded = CaseFoldKey(v.name);
        if (v.folded == folded) return &v;
    }
    return nullptr;
}

NamedValue* Key::Find(std::string_view name) {
    return const_cast<NamedValue*>(static_cast<const Key*>(this)->Find(name));
}

void Key::Set(std::string_view name, const RegValue& value) {
    if (NamedValue* v = Find(name))
        v->value = value;
    else
        values.push_back({std::string(name), value, {}});
}

bool Key::Erase(std::string_view name) {
    const NamedValue* v = Find(name);
    if (!v) return false;
    values.erase(values.begin() + (v - values.data()));
    return true;
}

Document::Document() {
    keys_[{}].path = "\\";
}

Document::Folded Document::Fold(std::string_view path) {
    Folded f = SplitKeyPath(path);
    for (auto& p : f) p = CaseFoldKey(p);
    return f;
}

const Key* Document::FindKey(std::string_view path) const {
    const auto it = keys_.find(Fold(path));
    return it == keys_.end() ? nullptr : &it->second;
}

Key* Document::FindKey(std::string_view path) {
    return const_cast<Key*>(static_cast<const Document*>(this)->FindKey(path));
}

Key& Document::CreateKey(std::string_view path) {
    const auto parts = SplitKeyPath(path);
    Folded folded;
    Key* key = &keys_.at({});
    for (const auto& part : parts) {
        const std::string parentPath = key->path;
        folded.push_back(CaseFoldKey(part));
        key = &keys_[folded];
        if (key->path.empty()) key->path = parentPath + part + "\\";
    }
    return *key;
}

bool Document::DeleteKey(std::string_view path) {
    const Folded f = Fold(path);
    if (f.empty()) {
        keys_.clear();
        keys_[{}].path = "\\";
        return true;
    }
    auto it = keys_.find(f);
    if (it == keys_.end()) return false;
    // Children sort directly after their parent.
    while (it != keys_.end() && it->first.size() >= f.size() &&
           std::equal(f.begin(), f.end(), it->first.begin()))
        it = keys_.erase(it);
    return true;
}

std::vector<std::string> Document::SubkeyNames(std::string_view path) const {
    const Folded f = Fold(path);
    std::vector<std::string> names;
    for (auto it = keys_.upper_bound(f); it != keys_.end(); ++it) {
        if (it->first.size() < f.size() || !std::equal(f.begin(), f.end(), it->first.begin()))
            break;
        if (it->first.size() == f.size() + 1) names.push_back(SplitKeyPath(it->second.path).back());
    }
    return names;
}

std::vector<const Key*> Document::Keys() const {
    std::vector<const Key*> out;
    for (const auto& [folded, key] : keys_) out.push_back(&key);
    return out;
}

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
