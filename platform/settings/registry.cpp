/*
 * Gives keyed access to a settings file through an in-memory document, with one key open at a
 * time. Reads look in the current document; writes and deletions change a private copy at once and
 * are also recorded as a list. Closing the key, which opening another key and destruction also do,
 * hands that list to the store to be committed. Reads on the same object therefore see changes
 * that have not yet reached the file.
 */
#include "platform/settings/registry.h"

#include <memory>

#include "platform/settings/store_file.h"
#include "platform/settings/store_format.h"

namespace wk {

using store::Change;

// Holds the document state behind Registry. While open is true, doc is set, which lets the readers
// use it without a check.
struct Registry::Impl {
    std::filesystem::path file = SettingsFile();
    // The file as read, shared with every other reader of the same content;
    // the first staged change gives this Registry a copy of its own.
    std::shared_ptr<const store::Document> doc;
    // Null until a change is staged; from then on doc points to this same copy, so lookups need
    // not know which one they use.
    std::shared_ptr<store::Document> own;
    std::vector<Change> staged;
    bool open = false;

    bool Load() {
        if (doc) return true;
        // OpenKey drops doc alone. A copy left here would make Stage edit a document that lookups
        // no longer use.
        own.reset();
        return store::LoadSharedDocument(file, doc, nullptr);
    }
    // Needs a loaded doc, because the first change copies it. Each change is applied to the copy
    // for later reads and kept in order for Commit.
    void Stage(Change c) {
        if (!own) {
            own = std::make_shared<store::Document>(*doc);
            doc = own;
        }
        store::Apply(*own, c);
        staged.push_back(std::move(c));
    }
    const RegValue* Find(const std::string& path, const std::string& name) const {
        // Reading with no open key is an error, unlike a missing key or value, which gives null.
        // Callers that want a quiet answer test open first.
        if (!open) throw RegistryError("no key is open to read \"" + name + "\"");
        const store::Key* key = doc->FindKey(path);
        if (!key) return nullptr;
        const store::NamedValue* v = key->Find(name);
        return v ? &v->value : nullptr;
    }
    void Commit() {
        if (staged.empty()) return;
        // The list and both documents are let go before the store is called. If the commit throws,
        // the changes are not kept for another try, and the next Load reads the file again.
        auto changes = std::move(staged);
        staged.clear();
        doc.reset();
        own.reset();
        doc = store::CommitChanges(file, changes);
    }
};

namespace {

[[noreturn]] void Wrong(const std::string& path, const std::string& name, const char* what) {
    throw RegistryError("value \"" + name + "\" of " + path + ": " + what);
}

}  // namespace

Registry::Registry() : impl_(new Impl) {}

Registry::~Registry() {
    try {
        CloseKey();
    } catch (...) {
        // CloseKey reported it already; a destructor has no one to tell.
    }
    delete impl_;
}

bool Registry::OpenKey(const std::string& key, bool canCreate) {
    try {
        // Resolved before CloseKey, which clears the path_ that the key may be relative to. If
        // resolving throws, the key opened earlier stays open; any later failure leaves none open.
        const std::string target = store::ResolveKeyPath(path_, key);
        // Commits pending changes first, so that the fresh read below can include them.
        CloseKey();
        impl_->doc.reset();  // read again: another process may have changed it
        if (!impl_->Load()) return false;
        if (!impl_->doc->FindKey(target)) {
            if (!canCreate) return false;
            // The new key exists only in the private copy until the next commit.
            impl_->Stage({Change::Kind::CreateKey, target, {}, {}});
        }
        path_ = target;
        impl_->open = true;
        return true;
    } catch (const std::exception&) {
        return false;  // the store has reported it
    }
}

void Registry::CloseKey() {
    // The key counts as closed before the commit, so a commit that throws still leaves no key
    // open.
    impl_->open = false;
    path_.clear();
    impl_->Commit();
}

// Needs no open key. A document already loaded is used as it is, staged changes included, so this
// may not show what another process has written since.
bool Registry::KeyExists(const std::string& key) {
    const std::string target = store::ResolveKeyPath(path_, key);
    return impl_->Load() && impl_->doc->FindKey(target);
}

bool Registry::DeleteKey(const std::string& key) {
    const std::string target = store::ResolveKeyPath(path_, key);
    // The root key is refused, as is a key that does not exist, so neither stages a change. No
    // open key is needed; the deletion then waits for the next CloseKey, OpenKey or destruction.
    if (target == "\\" || !impl_->Load() || !impl_->doc->FindKey(target)) return false;
    impl_->Stage({Change::Kind::DeleteKey, target, {}, {}});
    return true;
}

bool Registry::ValueExists(const std::string& name) const {
    return impl_->open && impl_->Find(path_, name);
}

std::optional<RegKind> Registry::GetDataType(const std::string& name) const {
    if (!impl_->open) return std::nullopt;
    const RegValue* v = impl_->Find(path_, name);
    return v ? std::optional(v->kind) : std::nullopt;
}

std::vector<std::string> Registry::GetValueNames() const {
    std::vector<std::string> names;
    if (!impl_->open) return names;
    // The open key itself may have been deleted by a staged change; the list is then empty.
    if (const store::Key* key = impl_->doc->FindKey(path_))
        for (const auto& v : key->Values()) names.push_back(v.name);
    return names;
}

std::vector<std::string> Registry::GetKeyNames() const {
    if (!impl_->open) return {};
    return impl_->doc->SubkeyNames(path_);
}

std::string Registry::ReadStringBytes(const std::string& name) const {
    const RegValue* v = impl_->Find(path_, name);
    // A missing string reads as empty, whereas a missing integer or binary value throws.
    if (!v) return "";
    if (v->kind != RegKind::String && v->kind != RegKind::ExpandString)
        Wrong(path_, name, "not a string");
    return v->data;
}

std::string Registry::ReadString(const std::string& name) const {
    std::string s = ReadStringBytes(name);
    // Cuts at the first zero byte: the four bytes a, b, zero, c read as "ab". ReadStringBytes
    // returns all four.
    if (const size_t zero = s.find('\0'); zero != s.npos) s.resize(zero);
    return s;
}

int32_t Registry::ReadInteger(const std::string& name) const {
    const RegValue* v = impl_->Find(path_, name);
    if (!v) Wrong(path_, name, "missing");
    if (v->kind != RegKind::Integer) Wrong(path_, name, "not an integer");
    return v->integer;
}

bool Registry::ReadBool(const std::string& name) const {
    return ReadInteger(name) != 0;
}

double Registry::ReadFloat(const std::string& name) const {
    // ReadBinary throws for a missing value or another kind, so only the length is left to check
    // here.
    const std::string bytes = ReadBinary(name);
    if (bytes.size() != 8) Wrong(path_, name, "not a float (8 bytes)");
    return store::FloatFromBytes(bytes);
}

std::string Registry::ReadBinary(const std::string& name) const {
    const RegValue* v = impl_->Find(path_, name);
    if (!v) Wrong(path_, name, "missing");
    if (v->kind != RegKind::Binary) Wrong(path_, name, "not binary data");
    return v->data;
}

namespace {

RegValue Bytes(RegKind kind, const std::string& data) {
    RegValue v;
    v.kind = kind;
    v.data = data;
    return v;
}

}  // namespace

void Registry::WriteString(const std::string& name, const std::string& bytes) {
    if (!impl_->open) throw RegistryError("no key is open to write \"" + name + "\"");
    // Staged under the open key's path, so the value can be read back at once but is written to
    // the file only on commit.
    impl_->Stage({Change::Kind::SetValue, path_, name, Bytes(RegKind::String, bytes)});
}

void Registry::WriteExpandString(const std::string& name, const std::string& bytes) {
    if (!impl_->open) throw RegistryError("no key is open to write \"" + name + "\"");
    impl_->Stage({Change::Kind::SetValue, path_, name, Bytes(RegKind::ExpandString, bytes)});
}

void Registry::WriteInteger(const std::string& name, int32_t value) {
    if (!impl_->open) throw RegistryError("no key is open to write \"" + name + "\"");
    RegValue v;
    v.kind = RegKind::Integer;
    v.integer = value;
    impl_->Stage({Change::Kind::SetValue, path_, name, v});
}

void Registry::WriteBool(const std::string& name, bool value) {
    // Stored as an integer 1 or 0; ReadBool takes any nonzero integer as true.
    WriteInteger(name, value ? 1 : 0);
}

void Registry::WriteFloat(const std::string& name, double value) {
    WriteBinary(name, store::FloatBytes(value));
}

void Registry::WriteBinary(const std::string& name, const std::string& bytes) {
    if (!impl_->open) throw RegistryError("no key is open to write \"" + name + "\"");
    impl_->Stage({Change::Kind::SetValue, path_, name, Bytes(RegKind::Binary, bytes)});
}

bool Registry::DeleteValue(const std::string& name) {
    // The open test comes first because Find throws without an open key. A missing value stages
    // nothing.
    if (!impl_->open || !impl_->Find(path_, name)) return false;
    impl_->Stage({Change::Kind::DeleteValue, path_, name, {}});
    return true;
}

}  // namespace wk
