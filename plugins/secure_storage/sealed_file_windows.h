// The protected store on Windows: the same JSON text of values as on Linux, sealed with DPAPI for
// the current Windows user and kept in one file in the user's application-data folder. The file
// is replaced atomically and written through, so a crash or power cut leaves the old or the new.
#pragma once

#include <optional>
#include <string>

#include "secret_text.h"

namespace movani {

// DPAPI for the current user, bound to this program's own entropy: another Windows user, another
// computer or another program's blob does not open.
std::string sealForUser(const std::string& plain);
// None when Windows refuses to open the blob.
std::optional<std::string> unsealForUser(const std::string& sealed);

// What the file held. A file that cannot be opened for this user (another Windows profile, a
// reset of saved passwords, an edited file) is refused: no values, and the reason for the log.
struct SealedSecrets {
    SecretValues values;
    std::optional<std::string> refused;
};

class SealedSecretFile {
public:
    // `folder` in UTF-8; made on the first save.
    explicit SealedSecretFile(std::string folder);

    const std::string& path() const { return _path; }

    // No file: no values. Throws when the file exists but the disk will not give it.
    SealedSecrets load() const;
    // Seals the values, writes them to a new file with write-through and moves it over the old.
    void save(const SecretValues& values) const;

    // File layout: magic, the DPAPI blob, then the SHA-256 of both, so that any edit is found
    // even where DPAPI would not notice it.
    static constexpr char kMagic[8] = {'M', 'V', 'S', 'E', 'C', 'R', 'T', '1'};
    static constexpr std::size_t kDigestSize = 32;
    // Four keys of a few kilobytes at most; anything much larger is not ours.
    static constexpr std::size_t kMaxFileSize = 1 << 20;

private:
    std::string _folder;
    std::string _path;
};

} // namespace movani
