// The protected store's values as one text: a JSON object of text values. Both platforms keep
// this text; Windows seals it before it reaches the disk.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace movani {

using SecretValues = std::map<std::string, std::string>;

std::string secretsToText(const SecretValues& values);
// None when the text is not a JSON object; members that are not text are left out.
std::optional<SecretValues> secretsFromText(const std::string& text);

} // namespace movani
