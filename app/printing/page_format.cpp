/*
 * Looks paper names up in a fixed list and converts millimetres to points, then writes the result
 * as JSON.
 */
#include "printing/page_format.h"

namespace movani {

double mmToPt(double mm) {
    return mm * 72.0 / 25.4;
}

PageFormat pageFormat(std::string_view paper) {
    if (paper == "a5") return {mmToPt(148), mmToPt(210), mmToPt(20)};
    // This roll is laid out 57 mm wide: 57 * 72 / 25.4 is about 161.6 pt.
    if (paper == "58mm") return {mmToPt(57), std::nullopt, mmToPt(5)};
    if (paper == "80mm") return {mmToPt(80), std::nullopt, mmToPt(5)};
    return {mmToPt(210), mmToPt(297), mmToPt(20)};
}

Json toJson(const PageFormat& format) {
    Json json = Json::object();
    json["width_pt"] = format.widthPt;
    json["height_pt"] = format.heightPt ? Json(*format.heightPt) : Json(nullptr);
    json["margin_pt"] = format.marginPt;
    return json;
}

} // namespace movani
