/*
 * Helpers that read a business record kept as JSON: they compare typed names, look up branches and
 * people, and answer what a person may do. The lookups return pointers into the caller's own
 * record, not copies, and nullptr when nothing matches. Such a pointer lasts only as long as the
 * record and its list stay in place, and through the two person lookups a caller can change the
 * record itself.
 */
#include "backoffice/business.h"

#include <algorithm>
#include <cctype>

#include "core/text.h"

namespace movani::backoffice {

std::string lowerTrimmed(std::string_view text) {
    std::string out(trimmed(text));
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which bytes above 127 become where char is signed.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string tenantIdOf(const Json& business) {
    return requireString(requireObject(business, "tenant"), "id");
}

const Json* branchOf(const Json& business, const std::string& branchId) {
    for (const Json& branch : arrayOr(business, "branches")) {
        if (stringOr(branch, "id") == branchId) return &branch;
    }
    return nullptr;
}

bool worksAt(const Json& person, const std::string& branchId) {
    const Json* branches = member(person, "branches");
    // A missing or non-array "branches" means no restriction, while an empty array matches no
    // branch at all.
    if (branches == nullptr || !branches->is_array()) return true;
    return std::find(branches->begin(), branches->end(), branchId) != branches->end();
}

bool hasCapability(const Json& person, std::string_view capability) {
    auto capabilities = stringsOr(person, "capabilities");
    return std::find(capabilities.begin(), capabilities.end(), capability) != capabilities.end();
}

Json* personByIdentifier(Json& business, std::string_view identifier) {
    std::string wanted = lowerTrimmed(identifier);
    // Without this stop, blank input would equal the blank phone or identifier of some person and
    // return them.
    if (wanted.empty()) return nullptr;
    for (Json& person : business["staff"]) {
        if (lowerTrimmed(stringOr(person, "identifier")) == wanted ||
            lowerTrimmed(stringOr(person, "phone")) == wanted) {
            return &person;
        }
    }
    return nullptr;
}

Json* personById(Json& business, const std::string& userId) {
    for (Json& person : business["staff"]) {
        if (stringOr(person, "user_id") == userId) return &person;
    }
    return nullptr;
}

} // namespace movani::backoffice
