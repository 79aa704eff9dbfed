/*
 * Fetches one property into a single buffer by looping over requests, each starting where the last
 * piece ended. A first piece the caller already holds replaces the first request and passes
 * through the same checks. Bytes left in the result after a failed read are only the pieces
 * gathered so far, so callers must look at the returned state first.
 */
#include "x11/property_reader_x11.h"

#include <algorithm>

using ov::platform::XProperty;

OvX11PropertyRead ovX11ReadProperty(ov::platform::X11Api& api, ov::platform::XConnection c,
                                    const ov::platform::XBatch::Property& request, std::size_t limit,
                                    std::uint32_t pieceUnits, XProperty& result, const XProperty* first) {
    result = XProperty{};
    const std::size_t limitUnits = limit / 4;
    std::size_t offset = 0;  // in 4-byte units
    bool firstPiece = true;
    for (;;) {
        // The last request shrinks to what the limit leaves: with limit 40 and pieceUnits 8, it
        // asks for 8 units, then 2.
        const auto asked = static_cast<std::uint32_t>(
            firstPiece && first ? request.longLength : std::min<std::size_t>(pieceUnits, limitUnits - offset));
        XProperty piece;
        if (firstPiece && first) {
            piece = *first;
        } else {
            // An output takes precedence over the window when the request names both.
            const bool answered =
                request.output != ov::platform::kXNone
                    ? api.randrGetOutputProperty(c, request.output, request.property, request.type,
                                                 static_cast<std::uint32_t>(offset), asked, false, false, piece)
                    : api.getProperty(c, false, request.window, request.property, request.type,
                                      static_cast<std::uint32_t>(offset), asked, piece);
            if (!answered) return OvX11PropertyRead::failed;
        }
        if (piece.type == ov::platform::kXNone) {
            // Gone between two pieces is no property either.
            result = XProperty{};
            return OvX11PropertyRead::absent;
        }
        if (firstPiece) {
            result.type = piece.type;
            result.format = piece.format;
        } else if (piece.type != result.type || piece.format != result.format) {
            return OvX11PropertyRead::failed;
        }
        firstPiece = false;
        // Widened before multiplying, so a large unit count cannot wrap in 32 bits.
        const std::size_t askedBytes = std::size_t{asked} * 4;
        if (piece.value.size() > askedBytes || result.value.size() + piece.value.size() > limit)
            return OvX11PropertyRead::failed;
        result.value.insert(result.value.end(), piece.value.begin(), piece.value.end());
        if (piece.bytesAfter == 0) return OvX11PropertyRead::whole;
        // More follows: only after a piece as long as asked for.
        if (piece.value.size() != askedBytes || askedBytes == 0) return OvX11PropertyRead::failed;
        offset += asked;
        if (offset >= limitUnits) return OvX11PropertyRead::truncated;
    }
}
