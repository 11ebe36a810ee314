#pragma once
// Detached Ed25519 signatures: the 64 signature bytes of a whole file,
// checked against a public key.
#include <string>

namespace wk {

// A public key as the settings hold it: the base64 of its DER
// SubjectPublicKeyInfo ("MCowBQYDK2VwAyEA..."), or the same as a PEM block.
// True when it is a usable Ed25519 key.
bool IsEd25519PublicKey(const std::string& key);

// True when signatureFile holds exactly the 64-byte signature of the whole
// of file by key. Both must be regular files, opened without following a
// symbolic link. Otherwise false, with the reason in *why when given.
bool VerifyDetachedSignature(const std::string& key, const std::string& file,
                             const std::string& signatureFile, std::string* why = nullptr);

}  // namespace wk
