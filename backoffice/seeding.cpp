/*
 * Prepares demo data in two separate ways from one parsed seed: seededBusinesses makes the records
 * to store, with secrets hashed, and signInLines makes text that shows them in the clear.
 * signInLines therefore needs the seed as read, since the stored form no longer holds the
 * passwords and PINs.
 */
#include "backoffice/seeding.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "backoffice/authority.h"
#include "backoffice/business.h"

namespace movani::backoffice {
namespace {

Json businessList(const Json& seed) {
    // A seed without a businesses member is itself the single business. Callers get a copy, so
    // editing it leaves the seed as it was.
    return seed.contains("businesses") ? seed["businesses"] : Json::array({seed});
}

} // namespace

std::vector<Json> seededBusinesses(const Json& seed) {
    std::vector<Json> out;
    for (Json business : businessList(seed)) {
        tenantIdOf(business);
        // Indexing adds a null staff member when there is none, and looping over null does
        // nothing.
        for (Json& person : business["staff"]) {
            if (auto password = optionalString(person, "password")) {
                person["password_hash"] = hashPassword(*password);
                person.erase("password");
            }
            if (auto pin = optionalString(person, "pin")) {
                person["pin_verifier"] = makePinVerifier(*pin);
            }
            // Outside the test, so the member goes whatever the test found; erasing an absent key
            // does nothing.
            person.erase("pin");
        }
        // Overrides any revision in the seed; packBody sends this number as pack_version.
        business["revision"] = 1;
        out.push_back(std::move(business));
    }
    return out;
}

Json readSeedFile(const std::string& path) {
    std::ifstream file(path);
    if (!file) throw std::runtime_error("Cannot read the seed file " + path + ".");
    std::stringstream text;
    text << file.rdbuf();
    try {
        return parseJson(text.str());
    } catch (const FormatError& error) {
        throw std::runtime_error("The seed file " + path + " is not JSON: " + error.what());
    }
}

std::vector<std::string> signInLines(const Json& seed) {
    std::vector<std::string> lines;
    for (const Json& biz : businessList(seed)) {
        const Json& tenant = objectOr(biz, "tenant");
        lines.push_back("Business \"" + stringOr(tenant, "name") +
                        "\", web name: " + stringOr(tenant, "slug", stringOr(tenant, "id")));
        for (const Json& person : arrayOr(biz, "staff")) {
            bool manager = hasCapability(person, kManageStations);
            std::string line = std::string(manager ? "  manager " : "  cashier ") +
                               stringOr(person, "name") + ": " + stringOr(person, "identifier") +
                               " / password " + stringOr(person, "password") + " / PIN " +
                               stringOr(person, "pin", "(none)");
            if (!stringOr(person, "otp_secret").empty()) {
                line += " / one-time code secret " + stringOr(person, "otp_secret");
            }
            lines.push_back(line);
        }
    }
    return lines;
}

} // namespace movani::backoffice
