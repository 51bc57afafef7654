#include "backoffice/answer_encoding.h"

#include <zlib.h>

#include <stdexcept>

namespace movani::backoffice {
namespace {

// Below this the headers outweigh what compression saves.
constexpr std::size_t kWorthCompressing = 1024;
constexpr int kLevel = 6;

std::string gzip(const std::string& text) {
    z_stream stream{};
    // 15 window bits, +16 for the gzip wrapper.
    if (deflateInit2(&stream, kLevel, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("The answer could not be compressed.");
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int done = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (done != Z_STREAM_END) throw std::runtime_error("The answer could not be compressed.");
    return out;
}

bool takesGzip(const httplib::Request& request) {
    const std::string offered = request.get_header_value("Accept-Encoding");
    return offered.find("gzip") != std::string::npos &&
           offered.find("gzip;q=0") == std::string::npos;
}

} // namespace

void encodeAnswer(const httplib::Request& request, httplib::Response& response) {
    if (response.has_header("Content-Encoding") ||
        response.get_header_value("Content-Type") != "application/json")
        return;
    // The library compresses only the exact type "application/json": with the charset named it
    // sends these bytes as they are, gzipped here or not.
    response.headers.erase("Content-Type");
    response.set_header("Content-Type", "application/json; charset=utf-8");
    response.set_header("Vary", "Accept-Encoding");
    if (response.body.size() >= kWorthCompressing && takesGzip(request)) {
        response.body = gzip(response.body);
        response.set_header("Content-Encoding", "gzip");
    }
}

} // namespace movani::backoffice
