#pragma once
// The settings file on disk: reading, and commits under the cross-process
// store lock (flock on "<file>.lock" beside it), so the program and the
// command-line editor never lose each other's changes.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/settings/store_document.h"
#include "platform/system/unique_fd.h"

namespace wk::store {

// A missing file is an empty store. false with *error when the file cannot
// be read or is not a settings file; it is then reported to the log once.
bool LoadDocument(const std::filesystem::path& file, Document& doc, std::string* error);
// The same, shared and never changed: a file whose bytes are those of the
// last one read or written is not parsed again.
bool LoadSharedDocument(const std::filesystem::path& file, std::shared_ptr<const Document>& doc,
                        std::string* error);

// Re-reads the file under the lock, applies changes in order and replaces
// the file atomically with mode 0600. Throws RegistryError and leaves the
// file as it was when it cannot be read, parsed or written. Returns what
// the file holds now.
std::shared_ptr<const Document> CommitChanges(const std::filesystem::path& file,
                                              const std::vector<Change>& changes);

// Holds the store lock of file for its lifetime.
class StoreLock {
  public:
    explicit StoreLock(const std::filesystem::path& file);  // throws RegistryError
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

  private:
    UniqueFd fd_;
};

}  // namespace wk::store
