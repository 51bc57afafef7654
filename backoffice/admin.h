// The /admin/ routes that drive a running back office (the demo, scripts): each needs the admin
// token, made at every start and written owner-only beside the database.
#pragma once

#include <httplib.h>

#include <string>

namespace movani::backoffice {

class Server;

// Where the admin token of a database is written: "admin-token" in its folder; "" for a database
// in memory.
std::string adminTokenPath(const std::string& databasePath);
// A new token, written to `path` (owner-only) unless `path` is "".
std::string newAdminToken(const std::string& path);
// True when the request carries `token` as its bearer token.
bool carriesAdminToken(const httplib::Request& request, const std::string& token);

// POST /admin/{retire,wipe,refuse,flag,price,expire-lease,lease-seconds,renew-token,print-test,
// fail,hang,branches-missing} with JSON bodies, and GET /admin/stations.
void addAdminRoutes(httplib::Server& http, Server& server);

} // namespace movani::backoffice
