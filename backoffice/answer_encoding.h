// How the development back office compresses its JSON answers. The HTTP library would pick
// brotli at its highest quality whenever a client offers it, which costs more time per sync
// answer than storing the batch; gzip at a middle level shrinks JSON nearly as well for a
// fraction of that.
#pragma once

#include <httplib.h>

namespace movani::backoffice {

// Gzips a JSON answer of `request` worth compressing when the client takes gzip, and marks any
// JSON answer so the library leaves it as it is. Runs in the route, once the answer is final: the
// library compresses before any later hook would see it.
void encodeAnswer(const httplib::Request& request, httplib::Response& response);

} // namespace movani::backoffice
