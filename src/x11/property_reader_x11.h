// Reading a whole X property in pieces, the one reader of the screen list
// and the profile code. The server's answers are checked as they come: a
// piece shorter than asked for while the server says more follows, a type
// or format that changes between pieces, or a piece with no reply ends the
// read as failed; the read stops at the caller's limit exactly, so a
// property that claims to be endless costs limit / piece-size requests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/xcb/x11_api.h"

enum class OvX11PropertyRead {
    failed,     // a piece had no reply, or the server's answers do not fit together
    absent,     // no such property (type None)
    whole,      // every byte of the property
    truncated,  // the property goes on past the limit: its first `limit` bytes
};

// Reads the property that `request` names (its window, or its output, and
// its property and type; its offset and length are the reader's) into
// `result`, at most `limit` bytes (a multiple of 4) in pieces of at most
// `pieceUnits` 4-byte units. With `first`, that piece was already read with
// request.longOffset 0 and request.longLength units (as part of a batch)
// and the reading goes on from there.
OvX11PropertyRead ovX11ReadProperty(ov::platform::X11Api& api, ov::platform::XConnection c,
                                    const ov::platform::XBatch::Property& request, std::size_t limit,
                                    std::uint32_t pieceUnits, ov::platform::XProperty& result,
                                    const ov::platform::XProperty* first = nullptr);
