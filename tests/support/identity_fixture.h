// Counter C1 of the Lekki branch, as enrolment left it: the identity screen and service tests
// share.
#pragma once

#include "state/identity.h"

namespace movani::test {

inline Identity counterC1() {
    Json answer = Json::parse(R"({
      "station": {"id": "st-lek-1", "code": "C1", "name": "Front", "branch_code": "LEK"},
      "device_id": "dev-1", "certificate": {"cert_pem": "", "serial": "01"},
      "authority": {"public_key": "", "key_id": "k-1", "ca_cert_pem": ""}})");
    return Identity::fromEnrollment(answer, "https://bo.example", "mama", "2025-03-01T08:00:00Z");
}

} // namespace movani::test
