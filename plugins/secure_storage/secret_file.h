// The protected store on Linux: one JSON file of text values in the user's application-data
// folder, readable by its owner only, replaced atomically so a crash leaves the old or the new.
#pragma once

#include <map>
#include <string>

namespace movani {

class SecretFile {
public:
    explicit SecretFile(std::string folder);

    const std::string& path() const { return _path; }

    // All values; empty when the file does not exist. Throws when it exists but cannot be read.
    std::map<std::string, std::string> load() const;
    // Writes a temporary file (0600), syncs it, renames it over the old one and syncs the folder.
    void save(const std::map<std::string, std::string>& values) const;

private:
    std::string _folder;
    std::string _path;
};

} // namespace movani
