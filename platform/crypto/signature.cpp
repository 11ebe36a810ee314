/*
 * Verifies a detached Ed25519 signature with OpenSSL. The key text is parsed and its type checked,
 * then both files are mapped and passed to a single verify call, as Ed25519 takes the message
 * whole. IsEd25519PublicKey runs the same key parsing, so a key it accepts is not refused later
 * for its form.
 */
#include "platform/crypto/signature.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "platform/system/unique_fd.h"

namespace wk {
namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Always returns false, so a caller can record the reason and leave in one statement.
bool Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

Pkey ParseKey(const std::string& key) {
    if (key.find("-----BEGIN") != std::string::npos) {
        std::unique_ptr<BIO, BioFree> bio(
            BIO_new_mem_buf(key.data(), static_cast<int>(key.size())));
        if (!bio) return nullptr;
        return Pkey(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    }
    std::string clean;
    for (char c : key)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') clean += c;
    // Base64 comes in groups of four characters. The cap bounds the buffer and keeps the int cast
    // below in range.
    if (clean.empty() || clean.size() % 4 != 0 || clean.size() > 4096) return nullptr;
    std::vector<unsigned char> der(clean.size() / 4 * 3);
    const int n = EVP_DecodeBlock(der.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                                  static_cast<int>(clean.size()));
    if (n < 0) return nullptr;
    // An Ed25519 key of 44 DER bytes is 60 characters with one '='; the decoder reports 45, and
    // the loop below brings len to 44.
    size_t len = static_cast<size_t>(n);
    // EVP_DecodeBlock counts the padding as zero bytes.
    for (size_t i = clean.size(); i > 0 && clean[i - 1] == '=' && len > 0; --i) --len;
    // d2i_PUBKEY moves p past what it parsed, so p must end exactly at the end of the data.
    const unsigned char* p = der.data();
    Pkey k(d2i_PUBKEY(nullptr, &p, static_cast<long>(len)));
    if (k && p != der.data() + len) return nullptr;  // trailing bytes
    return k;
}

Pkey Ed25519Key(const std::string& key) {
    Pkey k = ParseKey(key);
    if (!k || EVP_PKEY_get_id(k.get()) != EVP_PKEY_ED25519) return nullptr;
    return k;
}

// The whole of a regular file, mapped read-only.
class MappedFile {
  public:
    bool Open(const std::string& path) {
        fd_.reset(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        // The check is made on the open descriptor, so it concerns the very file that gets mapped,
        // even if the path is replaced meanwhile.
        struct stat st;
        if (!fd_ || fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        size_ = static_cast<size_t>(st.st_size);
        // mmap refuses a length of zero, so an empty file stays unmapped and data() supplies a
        // valid address for it.
        if (size_ == 0) return true;
        void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_.get(), 0);
        if (p == MAP_FAILED) return false;
        data_ = static_cast<const unsigned char*>(p);
        return true;
    }
    ~MappedFile() {
        if (data_) munmap(const_cast<unsigned char*>(data_), size_);
    }
    const unsigned char* data() const {
        static const unsigned char empty = 0;
        return data_ ? data_ : &empty;
    }
    size_t size() const { return size_; }

  private:
    UniqueFd fd_;
    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace

bool IsEd25519PublicKey(const std::string& key) {
    return Ed25519Key(key) != nullptr;
}

bool VerifyDetachedSignature(const std::string& key, const std::string& file,
                             const std::string& signatureFile, std::string* why) {
    Pkey k = Ed25519Key(key);
    if (!k) return Fail(why, "no usable Ed25519 public key");
    MappedFile sig, data;
    if (!sig.Open(signatureFile)) return Fail(why, "signature file not readable");
    if (sig.size() != 64) return Fail(why, "signature is not 64 bytes");
    if (!data.Open(file)) return Fail(why, "file not readable");
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // The digest argument stays null because Ed25519 does its own hashing.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) != 1)
        return Fail(why, "verifier not available");
    // Only 1 means a match; 0 is a mismatch and negative values are errors, and both are refused.
    if (EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), data.data(), data.size()) != 1)
        return Fail(why, "bad signature");
    return true;
}

}  // namespace wk
